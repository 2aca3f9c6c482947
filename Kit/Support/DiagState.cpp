// The DiagState table: each number's SQLSTATE in the ODBC 3 and ODBC 2 forms,
// its standard text, and the reverse lookup from an SQLSTATE.
#include "Kit/Support/DiagState.h"

namespace Simba {
namespace Support {

namespace {

// One row of the state table; its number must equal its own index, which is checked below.
struct StateRow {
    DiagState number;
    const char* odbc3;
    const char* odbc2;
    const char* origin;
    const char* text;
};

// Row 0 is the success state. It is put first so that the rows from SqlStates.def start at number
// 1.
constexpr StateRow kStates[] = {
    {0, "00000", "00000", "ISO 9075", ""},
#define ZV_SQLSTATE(number, name, odbc3, odbc2, origin, text) {number, odbc3, odbc2, origin, text},
#include "Kit/Support/SqlStates.def"
#undef ZV_SQLSTATE
};

constexpr DiagState kStateCount = static_cast<DiagState>(sizeof(kStates) / sizeof(kStates[0]));

// The rows are the numbers in order, so a number is its row.
constexpr bool NumbersInOrder()
{
    for (DiagState i = 0; i < kStateCount; ++i)
        if (kStates[i].number != i) return false;
    return true;
}
// Because this check holds at compile time, the lookups below index kStates by the state number
// directly instead of searching.
static_assert(NumbersInOrder(), "SqlStates.def lists the numbers 1, 2, 3, ... in order");
static_assert(kStateCount == DIAG_LAST_STATE + 1, "DIAG_LAST_STATE is the last number of SqlStates.def");

}  // namespace

const char* GetSqlState(DiagState in_state)
{
    // Negative or past-the-end numbers fall back to the general-error SQLSTATE.
    if (in_state < 0 || in_state >= kStateCount) return "HY000";
    return kStates[in_state].odbc3;
}

const char* GetOdbc2SqlState(DiagState in_state)
{
    if (in_state < 0 || in_state >= kStateCount) return "S1000";
    return kStates[in_state].odbc2;
}

const char* GetStandardText(SqlStateId in_state)
{
    // Unlike GetSqlState, number 0 is also excluded here, so it gets the general-error text and
    // not row 0's empty text.
    if (in_state <= 0 || in_state >= kStateCount) return "General error";
    return kStates[in_state].text;
}

const char* GetSubclassOrigin(SqlStateId in_state)
{
    if (in_state <= 0 || in_state >= kStateCount) return "ODBC 3.0";
    return kStates[in_state].origin;
}

std::string MapSqlStateToOdbc2(const std::string& in_odbc3State)
{
    // This is a linear scan over every row, row 0 included, so "00000" maps to "00000"; the first
    // matching row wins.
    for (DiagState i = 0; i < kStateCount; ++i) {
        if (in_odbc3State == kStates[i].odbc3) return kStates[i].odbc2;
    }
    // An unlisted HY state keeps its subclass: "HY123" becomes "S1123".
    if (in_odbc3State.size() == 5 && in_odbc3State.compare(0, 2, "HY") == 0) return "S1" + in_odbc3State.substr(2);
    return in_odbc3State;
}
DiagState GetDiagStateForSqlState(const std::string& in_sqlState)
{
    // The scan starts at 1, so "00000" gives -1 rather than 0.
    for (DiagState i = 1; i < kStateCount; ++i) {
        if (in_sqlState == kStates[i].odbc3) return i;
    }
    return -1;
}

// A string shorter than two characters never matches.
bool IsWarningSqlState(const std::string& in_sqlState) { return in_sqlState.compare(0, 2, "01") == 0; }

}  // namespace Support
}  // namespace Simba

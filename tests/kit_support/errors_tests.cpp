// Tests of the DiagState table in both SQLSTATE forms and of ErrorException.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Kit/Support/DiagState.h"
#include "Kit/Support/ErrorException.h"

using namespace Simba::Support;

namespace {

// One row of the table: a diagnostic state number with the SQLSTATE expected in ODBC 3 form and in
// ODBC 2 form. The two forms often agree, as 16 gives "07002" both ways, but 55 gives "42000" and
// "37000".
struct StateCase {
    DiagState state;
    const char* odbc3;
    const char* odbc2;
};

// Googletest calls this to print a parameter, so a failing row shows its number and ODBC 3 text
// instead of raw bytes.
void PrintTo(const StateCase& c, std::ostream* os) { *os << c.state << " " << c.odbc3; }

// The fixture adds nothing; the instantiation below runs the test once per row.
class DiagStateTable : public ::testing::TestWithParam<StateCase> {};

// Each row is checked four ways: number to each text, ODBC 3 text back to the number, and ODBC 3
// text straight to the ODBC 2 text.
TEST_P(DiagStateTable, MapsToBothSqlStateForms)
{
    const StateCase& c = GetParam();
    EXPECT_STREQ(GetSqlState(c.state), c.odbc3);
    EXPECT_STREQ(GetOdbc2SqlState(c.state), c.odbc2);
    // Each listed ODBC 3 text must lead back to its own number, so two rows sharing a text would
    // fail here.
    EXPECT_EQ(GetDiagStateForSqlState(c.odbc3), c.state);
    // Row 37 needs "22018" to become "22005" here as well as through GetOdbc2SqlState, so the two
    // routes must agree.
    EXPECT_EQ(MapSqlStateToOdbc2(c.odbc3), c.odbc2);
}

// The numbers the driver, parser and setup raise, and the states the ODBC layer raises.
INSTANTIATE_TEST_SUITE_P(
    Numbers, DiagStateTable,
    ::testing::Values(
        StateCase{16, "07002", "07002"}, StateCase{18, "07006", "07006"}, StateCase{21, "08001", "08001"},
        StateCase{27, "21000", "21000"}, StateCase{28, "21S01", "21S01"}, StateCase{30, "22001", "22001"},
        StateCase{32, "22003", "22003"}, StateCase{35, "22012", "22012"}, StateCase{36, "22015", "22015"},
        StateCase{37, "22018", "22005"}, StateCase{38, "22019", "22019"}, StateCase{39, "22025", "22025"},
        StateCase{47, "28000", "28000"}, StateCase{50, "3D000", "3D000"}, StateCase{54, "40003", "08S01"},
        StateCase{55, "42000", "37000"}, StateCase{56, "42S01", "S0001"}, StateCase{57, "42S02", "S0002"},
        StateCase{58, "42S11", "S0011"}, StateCase{59, "42S12", "S0012"}, StateCase{61, "42S22", "S0022"},
        StateCase{63, "HY000", "S1000"}, StateCase{64, "HY001", "S1001"}, StateCase{66, "HY004", "S1004"},
        StateCase{95, "HY105", "S1105"}, StateCase{101, "HYC00", "S1C00"},
        StateCase{DIAG_STR_RIGHT_TRUNC_WARNING, "01004", "01004"}, StateCase{DIAG_OPT_VAL_CHANGED, "01S02", "01S02"},
        StateCase{DIAG_FRACTIONAL_TRUNC, "01S07", "01S07"}, StateCase{DIAG_INVALID_DESC_INDEX, "07009", "S1002"},
        StateCase{DIAG_COMM_LINK_FAILURE, "08S01", "08S01"}, StateCase{DIAG_INDICATOR_VAR_REQUIRED, "22002", "22002"},
        StateCase{DIAG_DATETIME_FIELD_OVERFLOW, "22008", "22008"},
        StateCase{DIAG_INVALID_CURSOR_STATE, "24000", "24000"},
        StateCase{DIAG_INVALID_USE_OF_NULL_PTR, "HY009", "S1009"}, StateCase{DIAG_FUNC_SQNCE_ERR, "HY010", "S1010"},
        StateCase{DIAG_INVALID_ATTR_VALUE, "HY024", "S1009"}, StateCase{DIAG_INVALID_STR_OR_BUF_LEN, "HY090", "S1090"},
        StateCase{DIAG_INVALID_ATTR_OPT, "HY092", "S1092"}, StateCase{DIAG_INVALID_INFO_TYPE, "HY096", "S1096"},
        StateCase{DIAG_FETCH_TYPE_OUT_OF_RANGE, "HY106", "S1106"}, StateCase{DIAG_TIMEOUT_EXPIRED, "HYT00", "S1T00"},
        StateCase{DIAG_DRIVER_NOT_SUPPORT_FUNC, "IM001", "IM001"},
        StateCase{DIAG_NON_CHAR_BIN_DATA_IN_PIECES, "HY019", "22003"},
        StateCase{DIAG_INVALID_USE_OF_AUTO_ALLOC_DESC, "HY017", "S1017"}),
    [](const ::testing::TestParamInfo<StateCase>& i) { return std::string("state_") + std::to_string(i.param.state); });

// Numbers outside the table, whether negative or too large, fall back to the general error.
TEST(DiagState, UnknownNumbersAreGeneralErrors)
{
    EXPECT_STREQ(GetSqlState(-1), "HY000");
    EXPECT_STREQ(GetSqlState(10000), "HY000");
    EXPECT_STREQ(GetOdbc2SqlState(10000), "S1000");
    // An unknown text gives -1 as its number and passes through the ODBC 2 mapping unchanged.
    EXPECT_EQ(GetDiagStateForSqlState("ZZZZZ"), -1);
    EXPECT_EQ(MapSqlStateToOdbc2("ZZZZZ"), "ZZZZZ");
    // Only these two texts are checked: 01004 counts as a warning and HY000 does not.
    EXPECT_TRUE(IsWarningSqlState("01004"));
    EXPECT_FALSE(IsWarningSqlState("HY000"));
}

TEST(DiagState, StandardTextsAndUnlistedOdbc2Forms)
{
    EXPECT_STREQ(GetStandardText(DIAG_INVALID_STR_OR_BUF_LEN), "Invalid string or buffer length");
    EXPECT_STREQ(GetStandardText(DIAG_INCONSISTENT_DESC_INFO), "Inconsistent descriptor information");
    EXPECT_STREQ(GetStandardText(DIAG_INVALID_TRANSACT_OPCODE), "Invalid transaction operation code");
    // A number past the table takes the general-error text, in line with the HY000 fallback above.
    EXPECT_STREQ(GetStandardText(static_cast<SqlStateId>(10000)), "General error");
    // An unlisted HY text still maps by swapping HY for S1, so "HY999" becomes "S1999". A bare
    // "HY" and the unlisted "42S99" come back as given.
    EXPECT_EQ(MapSqlStateToOdbc2("HY999"), "S1999");
    EXPECT_EQ(MapSqlStateToOdbc2("HY"), "HY");
    EXPECT_EQ(MapSqlStateToOdbc2("42S99"), "42S99");
}

TEST(DiagState, SubclassOriginsFollowTheOdbcList)
{
    // ODBC names the subclasses it added to the standard's classes; its own
    // classes HY and IM are its own throughout.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"01004", "ISO 9075"}, {"01S00", "ODBC 3.0"}, {"01S02", "ODBC 3.0"}, {"01S08", "ISO 9075"},
        {"07009", "ISO 9075"}, {"07S01", "ODBC 3.0"}, {"08S01", "ODBC 3.0"}, {"22001", "ISO 9075"},
        {"25S03", "ODBC 3.0"}, {"42000", "ISO 9075"}, {"42S22", "ODBC 3.0"}, {"HY000", "ODBC 3.0"},
        {"HY117", "ODBC 3.0"}, {"HYT01", "ODBC 3.0"}, {"IM009", "ODBC 3.0"}, {"IM012", "ODBC 3.0"}};
    // The streamed state text names the failing row in any message.
    for (const auto& [state, origin] : cases) {
        const DiagState listed = GetDiagStateForSqlState(state);
        // ASSERT_GT stops at the first text with no number, so -1 never reaches GetSubclassOrigin.
        ASSERT_GT(listed, 0) << state;
        EXPECT_STREQ(GetSubclassOrigin(static_cast<SqlStateId>(listed)), origin) << state;
    }
}

TEST(ErrorExceptionTest, DiagStateFormCarriesEveryField)
{
    // Row 3 and column 7 are given explicitly. The next checks expect this state as 47 and
    // DRIVER_ERROR as component 101.
    ErrorException e(DIAG_INVALID_AUTH_SPEC, DRIVER_ERROR, u"DSIReqSettingNotFound",
                     std::vector<simba_wstring>{u"Host"}, 3, 7);
    EXPECT_EQ(e.GetDiagState(), 47);
    // Built from a number, the exception holds no state text; GetSqlState derives "28000" from the
    // table.
    EXPECT_FALSE(e.HasSqlStateText());
    EXPECT_EQ(e.GetSqlState(), "28000");
    EXPECT_EQ(e.GetComponentId(), 101);
    EXPECT_EQ(e.GetMessageKey(), simba_wstring("DSIReqSettingNotFound"));
    ASSERT_EQ(e.GetMessageParams().size(), 1u);
    EXPECT_EQ(e.GetMessageParams()[0], simba_wstring("Host"));
    EXPECT_EQ(e.GetRowNumber(), 3);
    EXPECT_EQ(e.GetColumnNumber(), 7);
    // what() is the message key followed by its parameters in parentheses.
    EXPECT_STREQ(e.what(), "DSIReqSettingNotFound (Host)");
    // The copy must carry its own parameter list.
    ErrorException copy(e);
    EXPECT_EQ(copy.GetMessageParams()[0], simba_wstring("Host"));
}

TEST(ErrorExceptionTest, SqlStateTextIsKeptAndDefaultsAreNone)
{
    // Built from a text, the exception keeps the text and finds its number by reverse lookup.
    // Without row and column arguments, both default to -1.
    ErrorException e(simba_wstring("08S01"), DRIVER_ERROR, u"ConnectionFailedOnWrongParam",
                     std::vector<simba_wstring>{u"server says no"});
    EXPECT_TRUE(e.HasSqlStateText());
    EXPECT_EQ(e.GetSqlState(), "08S01");
    EXPECT_EQ(e.GetDiagState(), DIAG_COMM_LINK_FAILURE);
    EXPECT_EQ(e.GetRowNumber(), -1);
    EXPECT_EQ(e.GetColumnNumber(), -1);
    ErrorException im(simba_wstring("IM001"), 101, u"ResultsFailedOnError");
    EXPECT_EQ(im.GetSqlState(), "IM001");
    // IM001 is the same in both forms.
    EXPECT_EQ(im.GetOdbc2SqlState(), "IM001");
    // A malformed state text cannot become a malformed SQLSTATE.
    ErrorException bad(simba_wstring("2800"), 101, u"x");
    // "2800" has only four characters and falls back to HY000.
    EXPECT_EQ(bad.GetSqlState(), "HY000");
}

// The derived exceptions must be catchable as ErrorException and as std::exception.
TEST(ErrorExceptionTest, DerivedExceptionsAreErrorExceptions)
{
    try {
        throw InvalidArgumentException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, u"InvalidArgument",
                                       std::vector<simba_wstring>{u"file.cpp", u"74"});
    } catch (const ErrorException& e) {
        EXPECT_EQ(e.GetComponentId(), SUPPORT_ERROR);
        EXPECT_EQ(e.GetMessageParams().size(), 2u);
    }
    try {
        throw InvalidOperationException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, u"InvalidOperation");
    } catch (const std::exception& e) {
        // With no parameters, what() is the message key alone.
        EXPECT_STREQ(e.what(), "InvalidOperation");
    }
}

TEST(ErrorExceptionTest, MessageTextOverridesLookup)
{
    ErrorException e(DIAG_GENERAL_ERROR, DRIVER_ERROR, u"ClientError");
    // No message text is held until SetMessageText supplies one.
    EXPECT_FALSE(e.HasMessageText());
    e.SetMessageText(u"socket closed");
    EXPECT_TRUE(e.HasMessageText());
    EXPECT_EQ(e.GetMessageText(), simba_wstring("socket closed"));
}

}  // namespace

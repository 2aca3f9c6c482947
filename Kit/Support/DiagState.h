// The kit's diagnostic states: a DiagState is a number that the kit maps to
// an SQLSTATE (ODBC 3 form, or ODBC 2 form for ODBC 2 applications).
#pragma once

#include <string>

#include "Kit/Support/Types.h"

namespace Simba {
namespace Support {

typedef simba_int32 DiagState;

// Named states (the number is what matters; the names follow the SQLSTATE).
enum SqlStateId : DiagState {
#define ZV_SQLSTATE(number, name, odbc3, odbc2, origin, text) name = number,
#include "Kit/Support/SqlStates.def"
#undef ZV_SQLSTATE
};
const DiagState DIAG_LAST_STATE = 119;

// The five-character ODBC 3 SQLSTATE of a state; "HY000" for an unknown number.
const char* GetSqlState(DiagState in_state);
// The ODBC 2 SQLSTATE of a state ("S1000" for HY000, "37000" for 42000, ...).
const char* GetOdbc2SqlState(DiagState in_state);
// The ODBC 2 form of an ODBC 3 SQLSTATE text: the listed states map as the
// list says, other HYxxx states to S1xxx; the rest are returned unchanged.
std::string MapSqlStateToOdbc2(const std::string& in_odbc3State);
// The standard text of a listed state.
const char* GetStandardText(SqlStateId in_state);
// What SQL_DIAG_SUBCLASS_ORIGIN reports for a listed state: "ISO 9075" or
// "ODBC 3.0".
const char* GetSubclassOrigin(SqlStateId in_state);
// The DiagState whose ODBC 3 SQLSTATE is in_sqlState; -1 when none.
DiagState GetDiagStateForSqlState(const std::string& in_sqlState);
// True for the warning classes 01xxx.
bool IsWarningSqlState(const std::string& in_sqlState);

}  // namespace Support
}  // namespace Simba

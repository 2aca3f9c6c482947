// Diagnostic records of one handle, the error the layer raises, and the
// SQLSTATE helpers.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "Kit/Support/DiagState.h"

namespace Simba {
namespace ODBC {

// The states the layer raises, by name (DIAG_INVALID_CURSOR_STATE, ...).
using Support::SqlStateId;
#define ZV_SQLSTATE(number, name, odbc3, odbc2, origin, text) using Support::name;
#include "Kit/Support/SqlStates.def"
#undef ZV_SQLSTATE

struct DiagRecord {
    std::string state;  // ODBC 3 SQLSTATE, five characters
    SQLINTEGER native = 0;
    std::string message;  // UTF-8, with the "[vendor][driver]" prefix
    SQLLEN row = SQL_NO_ROW_NUMBER;
    SQLINTEGER column = SQL_NO_COLUMN_NUMBER;
};

class DiagList {
public:
    void Clear()
    {
        records.clear();
        errorCursor = 0;
        returnCode = SQL_SUCCESS;
    }

    void Add(DiagRecord r) { records.push_back(std::move(r)); }

    std::vector<DiagRecord> records;
    size_t errorCursor = 0;  // SQLError dequeues from here
    SQLRETURN returnCode = SQL_SUCCESS;
};

// An error the ODBC layer raises itself.
struct OdbcError {
    SqlStateId state;
    std::string message;  // empty: the standard text of the state
    SQLINTEGER column = SQL_NO_COLUMN_NUMBER;
    SQLLEN row = SQL_NO_ROW_NUMBER;
};

[[noreturn]] void Throw(SqlStateId state, const std::string& message = std::string());

// The standard text of an ODBC 3 SQLSTATE; "General error" for one not listed.
const char* StandardStateText(const std::string& state);

// "ISO 9075" for states of the SQL standard classes, "ODBC 3.0" otherwise.
const char* ClassOrigin(const std::string& state);
const char* SubclassOrigin(const std::string& state);

}  // namespace ODBC
}  // namespace Simba

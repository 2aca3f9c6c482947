// Statement operations shared by the statement, catalog and connection code.
#pragma once

#include "Kit/ODBC/Statement.h"

#include <functional>

namespace Simba {
namespace ODBC {

void CloseCursorInternal(Statement& s);
void ResetStatement(Statement& s);
// Frees a statement: closes its cursor and drops it from the registry.
void FreeStatement(Statement& s);
// Frees every statement of a connection (SQLDisconnect, SQLFreeHandle).
void FreeStatements(Connection& c);
SQLRETURN FetchRowset(Statement& s, SQLULEN arraySize, SQLUSMALLINT* statusArray, SQLULEN* rowsFetched);

// Runs a call that waits on the server: SQLCancel from another thread and
// SQL_ATTR_QUERY_TIMEOUT end it. A stopped call runs onStop (under the
// statement lock) and fails with HY008, or HYT00 after the time-out, with
// one record whatever the body raised.
SQLRETURN RunStoppable(Statement& s, const std::function<SQLRETURN()>& body, const std::function<void()>& onStop);
// Starts a new stop signal in the DSI statement before a statement is sent;
// a cancel that came earlier in the call raises it at once.
void StartStopSignal(Statement& s);

}  // namespace ODBC
}  // namespace Simba

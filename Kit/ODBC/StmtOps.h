// Statement operations shared by the statement, catalog and connection code.
#pragma once

#include "Kit/ODBC/Handles.h"

#include <functional>

namespace Simba {
namespace ODBC {

void CloseCursorInternal(Statement& s);
void ResetStatement(Statement& s);
SQLRETURN FetchRowset(Statement& s, SQLULEN arraySize, SQLUSMALLINT* statusArray, SQLULEN* rowsFetched);

// Runs a call that waits on the server: SQLCancel from another thread and
// SQL_ATTR_QUERY_TIMEOUT end it. A stopped call runs onStop (under the
// statement lock) and fails with HY008, or HYT00 after the time-out, with
// one record whatever the body raised.
SQLRETURN RunStoppable(Statement& s, const std::function<SQLRETURN()>& body, const std::function<void()>& onStop);
// Starts a new stop signal in the DSI statement before a statement is sent;
// a cancel that came earlier in the call raises it at once.
void StartStopSignal(Statement& s);

namespace Bridge {
// Creates the statement's executor for text (the statement is sent here).
void Prepare(Statement& s, const std::string& text);
// Creates a new executor for the statement's text when the previous one
// has been run already.
void Reprepare(Statement& s);
// Waits for the first rows (or a cancel); opens s.rows.
void Execute(Statement& s);
void CancelExecutor(DSI::IStatement* stmt, DSI::IQueryExecutor* e);
}  // namespace Bridge

}  // namespace ODBC
}  // namespace Simba

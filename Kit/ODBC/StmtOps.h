// Statement operations shared by the statement, catalog and connection code.
#pragma once

#include "Kit/ODBC/Handles.h"

namespace Simba {
namespace ODBC {

void CloseCursorInternal(Statement& s);
void ResetStatement(Statement& s);
SQLRETURN FetchRowset(Statement& s, SQLULEN arraySize, SQLUSMALLINT* statusArray, SQLULEN* rowsFetched);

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

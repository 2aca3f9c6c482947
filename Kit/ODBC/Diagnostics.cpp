// SQLGetDiagRec, SQLGetDiagField and SQLError over a handle's records, with the
// standard texts and class origins of the SQLSTATEs.
#include "Kit/ODBC/Diagnostics.h"

#include "Kit/ODBC/Api.h"
#include "Kit/ODBC/AppBuffer.h"
#include "Kit/ODBC/Connection.h"
#include "Kit/ODBC/Dispatch.h"
#include "Kit/ODBC/Statement.h"

#include <cstring>

namespace Simba {
namespace ODBC {

// The dispatchers catch this OdbcError, and RecordCurrentException in Dispatch turns it into a
// diagnostic record on the handle that ran the call.
void Throw(SqlStateId state, const std::string& message) { throw OdbcError{state, message}; }

const char* StandardStateText(const std::string& state)
{
    // The SQLSTATE string is looked up for its listed id, and that id's standard text is returned.
    return Support::GetStandardText(static_cast<SqlStateId>(Support::GetDiagStateForSqlState(state)));
}

const char* ClassOrigin(const std::string& s)
{
    // Only the two-character class decides: "HY000" and "IM002" give "ODBC 3.0", while "42S02" or
    // a string shorter than two characters gives "ISO 9075".
    if (s.size() >= 2 && (s.compare(0, 2, "HY") == 0 || s.compare(0, 2, "IM") == 0)) return "ODBC 3.0";
    return "ISO 9075";
}

const char* SubclassOrigin(const std::string& s)
{
    // A state the table does not list (a non-positive result) takes the origin of its class
    // instead.
    const Support::DiagState listed = Support::GetDiagStateForSqlState(s);
    return listed > 0 ? Support::GetSubclassOrigin(static_cast<SqlStateId>(listed)) : ClassOrigin(s);
}

// ---- diagnostics API ------------------------------------------------------------

namespace Api {

namespace {
std::string StateFor(const Handle& h, const DiagRecord& r)
{
    // Records hold ODBC 3 states, so a handle whose version is ODBC 2 sees each state mapped when
    // it is read.
    return h.odbcVersion == SQL_OV_ODBC2 ? Support::MapSqlStateToOdbc2(r.state) : r.state;
}
}  // namespace

SQLRETURN GetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT rec, OutStr state, SQLINTEGER* native, OutStr msg,
                     SQLSMALLINT* textLen)
{
    const HandleType t = static_cast<HandleType>(type);
    // DispatchKeepingDiag leaves the records in place, so reading them does not clear what is
    // being read.
    return DispatchKeepingDiag<Handle>(handle, t, HandleLock::Take, [&](Handle& h) -> SQLRETURN {
        // Record numbers start at 1, and record n is records[n - 1].
        if (rec <= 0 || msg.cap < 0) return SQL_ERROR;
        if (static_cast<size_t>(rec) > h.diag.records.size()) return SQL_NO_DATA;
        const DiagRecord& r = h.diag.records[static_cast<size_t>(rec - 1)];
        SQLLEN total = 0;
        // The state buffer is taken to hold six characters, five plus a terminator, which is
        // twelve bytes when wide; its truncation is not reported.
        AppBuffer::String(StateFor(h, r), state.wide, state.buf, 6 * (state.wide ? 2 : 1), nullptr);
        if (native) *native = r.native;
        // msg.cap counts characters, so it is scaled to bytes by unit, and the byte total is
        // scaled back; a wide buffer of cap 10 offers 20 bytes.
        SQLLEN unit = msg.wide ? 2 : 1;
        bool truncated = AppBuffer::String(r.message, msg.wide, msg.buf, msg.cap * unit, &total);
        AppBuffer::Length(textLen, total / unit);
        // Only a cut-off message turns the result into SQL_SUCCESS_WITH_INFO.
        return truncated ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
    });
}

SQLRETURN GetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT rec, SQLSMALLINT field, SQLPOINTER v,
                       SQLSMALLINT bufLen, SQLSMALLINT* strLen, bool wide)
{
    const HandleType t = static_cast<HandleType>(type);
    return DispatchKeepingDiag<Handle>(handle, t, HandleLock::Take, [&](Handle& h) -> SQLRETURN {
        const DiagList& d = h.diag;
        // Unlike in GetDiagRec, bufLen is passed through unscaled, and the length reported is not
        // divided by a unit.
        auto putText = [&](const std::string& s) -> SQLRETURN {
            if (bufLen < 0) return SQL_ERROR;
            SQLLEN total = 0;
            bool truncated = AppBuffer::String(s, wide, v, bufLen, &total);
            AppBuffer::Length(strLen, total);
            return truncated ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
        };
        // Header fields come first, because they ignore rec and must answer even when no record
        // exists.
        switch (field) {
        case SQL_DIAG_NUMBER:
            AppBuffer::Value<SQLINTEGER>(v, static_cast<SQLINTEGER>(d.records.size()));
            return SQL_SUCCESS;
        case SQL_DIAG_RETURNCODE: AppBuffer::Value<SQLRETURN>(v, d.returnCode); return SQL_SUCCESS;
        case SQL_DIAG_ROW_COUNT:
        case SQL_DIAG_CURSOR_ROW_COUNT:
            // The layer counts no rows here.
            if (type != SQL_HANDLE_STMT) return SQL_ERROR;
            AppBuffer::Value<SQLLEN>(v, 0);
            return SQL_SUCCESS;
        case SQL_DIAG_DYNAMIC_FUNCTION:
            if (type != SQL_HANDLE_STMT) return SQL_ERROR;
            return putText("");
        case SQL_DIAG_DYNAMIC_FUNCTION_CODE:
            if (type != SQL_HANDLE_STMT) return SQL_ERROR;
            AppBuffer::Value<SQLINTEGER>(v, SQL_DIAG_UNKNOWN_STATEMENT);
            return SQL_SUCCESS;
        default: break;
        }
        // Record fields need a valid 1-based rec; one past the last record gives SQL_NO_DATA, as
        // in GetDiagRec.
        if (rec <= 0) return SQL_ERROR;
        if (static_cast<size_t>(rec) > d.records.size()) return SQL_NO_DATA;
        const DiagRecord& r = d.records[static_cast<size_t>(rec - 1)];
        switch (field) {
        case SQL_DIAG_SQLSTATE: return putText(StateFor(h, r));
        case SQL_DIAG_NATIVE: AppBuffer::Value<SQLINTEGER>(v, r.native); return SQL_SUCCESS;
        case SQL_DIAG_MESSAGE_TEXT: return putText(r.message);
        case SQL_DIAG_CLASS_ORIGIN: return putText(ClassOrigin(r.state));
        case SQL_DIAG_SUBCLASS_ORIGIN: return putText(SubclassOrigin(r.state));
        case SQL_DIAG_CONNECTION_NAME: return putText("");
        // The server name is the DSN of the connection itself or of a statement's connection;
        // environment and descriptor handles get an empty string.
        case SQL_DIAG_SERVER_NAME: {
            std::string server;
            if (auto* c = dynamic_cast<Connection*>(&h))
                server = c->dsn;
            else if (auto* s = dynamic_cast<Statement*>(&h))
                server = s->conn->dsn;
            return putText(server);
        }
        case SQL_DIAG_COLUMN_NUMBER:
            if (type != SQL_HANDLE_STMT) return SQL_ERROR;
            AppBuffer::Value<SQLINTEGER>(v, r.column);
            return SQL_SUCCESS;
        case SQL_DIAG_ROW_NUMBER:
            if (type != SQL_HANDLE_STMT) return SQL_ERROR;
            AppBuffer::Value<SQLLEN>(v, r.row);
            return SQL_SUCCESS;
        default: return SQL_ERROR;
        }
    });
}

SQLRETURN Error(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, OutStr state, SQLINTEGER* native, OutStr msg,
                SQLSMALLINT* textLen)
{
    // The most specific non-null handle wins: a statement over a connection over an environment.
    SQLHANDLE handle = stmt ? stmt : dbc ? dbc : env;
    HandleType type = stmt ? HandleType::Stmt : dbc ? HandleType::Dbc : HandleType::Env;
    return DispatchKeepingDiag<Handle>(handle, type, HandleLock::Take, [&](Handle& h) -> SQLRETURN {
        DiagList& d = h.diag;
        // errorCursor dequeues one record per call and is reset by Clear at the handle's next
        // dispatched call; once it passes the last record, the state reads "00000" with
        // SQL_NO_DATA.
        if (d.errorCursor >= d.records.size()) {
            AppBuffer::String("00000", state.wide, state.buf, 6 * (state.wide ? 2 : 1), nullptr);
            return SQL_NO_DATA;
        }
        const DiagRecord& r = d.records[d.errorCursor++];
        AppBuffer::String(StateFor(h, r), state.wide, state.buf, 6 * (state.wide ? 2 : 1), nullptr);
        if (native) *native = r.native;
        SQLLEN unit = msg.wide ? 2 : 1;
        SQLLEN total = 0;
        // A negative capacity is clamped to zero here, where GetDiagRec returns SQL_ERROR for it.
        bool truncated = AppBuffer::String(r.message, msg.wide, msg.buf, (msg.cap < 0 ? 0 : msg.cap) * unit, &total);
        AppBuffer::Length(textLen, total / unit);
        return truncated ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
    });
}

}  // namespace Api
}  // namespace ODBC
}  // namespace Simba

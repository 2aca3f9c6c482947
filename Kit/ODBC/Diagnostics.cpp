#include "Kit/ODBC/Diagnostics.h"

#include "Kit/ODBC/Api.h"
#include "Kit/ODBC/AppBuffer.h"
#include "Kit/ODBC/Connection.h"
#include "Kit/ODBC/Dispatch.h"
#include "Kit/ODBC/Statement.h"

#include <cstring>

namespace Simba {
namespace ODBC {

void Throw(const char* state, const std::string& message)
{
    throw OdbcError{state, message};
}

namespace {
struct StateText {
    const char* state;
    const char* text;
};
const StateText kStateTexts[] = {
    {"01000", "General warning"},
    {"01004", "String data, right truncated"},
    {"01S00", "Invalid connection string attribute"},
    {"01S02", "Option value changed"},
    {"01S07", "Fractional truncation"},
    {"07005", "Prepared statement not a cursor-specification"},
    {"07006", "Restricted data type attribute violation"},
    {"07009", "Invalid descriptor index"},
    {"08001", "Client unable to establish connection"},
    {"08002", "Connection name in use"},
    {"08003", "Connection does not exist"},
    {"08S01", "Communication link failure"},
    {"22002", "Indicator variable required but not supplied"},
    {"22003", "Numeric value out of range"},
    {"22007", "Invalid datetime format"},
    {"22008", "Datetime field overflow"},
    {"22018", "Invalid character value for cast specification"},
    {"24000", "Invalid cursor state"},
    {"25000", "Invalid transaction state"},
    {"28000", "Invalid authorization specification"},
    {"3D000", "Invalid catalog name"},
    {"42000", "Syntax error or access violation"},
    {"HY000", "General error"},
    {"HY001", "Memory allocation error"},
    {"HY003", "Invalid application buffer type"},
    {"HY004", "Invalid SQL data type"},
    {"HY007", "Associated statement is not prepared"},
    {"HY008", "Operation canceled"},
    {"HY009", "Invalid use of null pointer"},
    {"HY010", "Function sequence error"},
    {"HY011", "Attribute cannot be set now"},
    {"HY016", "Cannot modify an implementation row descriptor"},
    {"HY017", "Invalid use of an automatically allocated descriptor handle"},
    {"HY024", "Invalid attribute value"},
    {"HY090", "Invalid string or buffer length"},
    {"HY091", "Invalid descriptor field identifier"},
    {"HY092", "Invalid attribute/option identifier"},
    {"HY096", "Invalid information type"},
    {"HY097", "Column type out of range"},
    {"HY098", "Scope type out of range"},
    {"HY099", "Nullable type out of range"},
    {"HY100", "Uniqueness option type out of range"},
    {"HY101", "Accuracy option type out of range"},
    {"HY103", "Invalid retrieval code"},
    {"HY104", "Invalid precision or scale value"},
    {"HY105", "Invalid parameter type"},
    {"HY106", "Fetch type out of range"},
    {"HY107", "Row value out of range"},
    {"HY109", "Invalid cursor position"},
    {"HY110", "Invalid driver completion"},
    {"HY111", "Invalid bookmark value"},
    {"HYC00", "Optional feature not implemented"},
    {"HYT00", "Timeout expired"},
    {"HYT01", "Connection timeout expired"},
    {"IM001", "Driver does not support this function"},
    {"IM008", "Dialog failed"},
};

struct StateMap {
    const char* v3;
    const char* v2;
};
const StateMap kOdbc2States[] = {
    {"07005", "24000"}, {"07009", "S1002"}, {"42000", "37000"}, {"42S01", "S0001"},
    {"42S02", "S0002"}, {"42S11", "S0011"}, {"42S12", "S0012"}, {"42S21", "S0021"},
    {"42S22", "S0022"}, {"HY019", "22003"}, {"HY024", "S1009"}, {"HY007", "S1010"},
    {"HYT00", "S1T00"}, {"HYT01", "S1T00"}, {"HYC00", "S1C00"}, {"22007", "22008"},
};
}  // namespace

const char* StandardStateText(const std::string& state)
{
    for (const auto& s : kStateTexts)
        if (state == s.state) return s.text;
    return "General error";
}

std::string Odbc2State(const std::string& s)
{
    for (const auto& m : kOdbc2States)
        if (s == m.v3) return m.v2;
    if (s.size() == 5 && s[0] == 'H' && s[1] == 'Y') return "S1" + s.substr(2);
    return s;
}

const char* ClassOrigin(const std::string& s)
{
    if (s.size() >= 2 && (s.compare(0, 2, "HY") == 0 || s.compare(0, 2, "IM") == 0)) return "ODBC 3.0";
    return "ISO 9075";
}

const char* SubclassOrigin(const std::string& s)
{
    static const char* odbcSubclasses[] = {"01S00", "01S01", "01S02", "01S06", "01S07", "07S01", "08S01",
                                           "21S01", "21S02", "25S01", "25S02", "25S03", "42S01", "42S02",
                                           "42S11", "42S12", "42S21", "42S22", "HY095", "HY097", "HY098",
                                           "HY099", "HY100", "HY101", "HY105", "HY107", "HY109", "HY110",
                                           "HY111", "HYT00", "HYT01", "IM001", "IM002", "IM003", "IM004",
                                           "IM005", "IM006", "IM007", "IM008", "IM010", "IM011", "IM012"};
    for (const char* o : odbcSubclasses)
        if (s == o) return "ODBC 3.0";
    return ClassOrigin(s);
}

// ---- diagnostics API ------------------------------------------------------------

namespace Api {

namespace {
std::string StateFor(const Handle& h, const DiagRecord& r)
{
    return h.odbcVersion == SQL_OV_ODBC2 ? Odbc2State(r.state) : r.state;
}
}  // namespace

SQLRETURN GetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT rec, OutStr state, SQLINTEGER* native, OutStr msg,
                     SQLSMALLINT* textLen)
{
    const HandleType t = static_cast<HandleType>(type);
    return DispatchKeepingDiag<Handle>(handle, t, HandleLock::Take, [&](Handle& h) -> SQLRETURN {
        if (rec <= 0 || msg.cap < 0) return SQL_ERROR;
        if (static_cast<size_t>(rec) > h.diag.records.size()) return SQL_NO_DATA;
        const DiagRecord& r = h.diag.records[static_cast<size_t>(rec - 1)];
        SQLLEN total = 0;
        AppBuffer::String(StateFor(h, r), state.wide, state.buf, 6 * (state.wide ? 2 : 1), nullptr);
        if (native) *native = r.native;
        SQLLEN unit = msg.wide ? 2 : 1;
        bool truncated = AppBuffer::String(r.message, msg.wide, msg.buf, msg.cap * unit, &total);
        AppBuffer::Length(textLen, total / unit);
        return truncated ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
    });
}

SQLRETURN GetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT rec, SQLSMALLINT field, SQLPOINTER v,
                       SQLSMALLINT bufLen, SQLSMALLINT* strLen, bool wide)
{
    const HandleType t = static_cast<HandleType>(type);
    return DispatchKeepingDiag<Handle>(handle, t, HandleLock::Take, [&](Handle& h) -> SQLRETURN {
        const DiagList& d = h.diag;
        auto putText = [&](const std::string& s) -> SQLRETURN {
            if (bufLen < 0) return SQL_ERROR;
            SQLLEN total = 0;
            bool truncated = AppBuffer::String(s, wide, v, bufLen, &total);
            AppBuffer::Length(strLen, total);
            return truncated ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
        };
        switch (field) {
        case SQL_DIAG_NUMBER: AppBuffer::Value<SQLINTEGER>(v, static_cast<SQLINTEGER>(d.records.size())); return SQL_SUCCESS;
        case SQL_DIAG_RETURNCODE: AppBuffer::Value<SQLRETURN>(v, d.returnCode); return SQL_SUCCESS;
        case SQL_DIAG_ROW_COUNT:
            if (type != SQL_HANDLE_STMT) return SQL_ERROR;
            AppBuffer::Value<SQLLEN>(v, d.rowCount);
            return SQL_SUCCESS;
        case SQL_DIAG_CURSOR_ROW_COUNT:
            if (type != SQL_HANDLE_STMT) return SQL_ERROR;
            AppBuffer::Value<SQLLEN>(v, d.cursorRowCount);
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
        case SQL_DIAG_SERVER_NAME: {
            std::string server;
            if (auto* c = dynamic_cast<Connection*>(&h)) server = c->dsn;
            else if (auto* s = dynamic_cast<Statement*>(&h)) server = s->conn->dsn;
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
    SQLHANDLE handle = stmt ? stmt : dbc ? dbc : env;
    HandleType type = stmt ? HandleType::Stmt : dbc ? HandleType::Dbc : HandleType::Env;
    return DispatchKeepingDiag<Handle>(handle, type, HandleLock::Take, [&](Handle& h) -> SQLRETURN {
        DiagList& d = h.diag;
        if (d.errorCursor >= d.records.size()) {
            AppBuffer::String("00000", state.wide, state.buf, 6 * (state.wide ? 2 : 1), nullptr);
            return SQL_NO_DATA;
        }
        const DiagRecord& r = d.records[d.errorCursor++];
        AppBuffer::String(StateFor(h, r), state.wide, state.buf, 6 * (state.wide ? 2 : 1), nullptr);
        if (native) *native = r.native;
        SQLLEN unit = msg.wide ? 2 : 1;
        SQLLEN total = 0;
        bool truncated = AppBuffer::String(r.message, msg.wide, msg.buf, (msg.cap < 0 ? 0 : msg.cap) * unit, &total);
        AppBuffer::Length(textLen, total / unit);
        return truncated ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
    });
}

}  // namespace Api
}  // namespace ODBC
}  // namespace Simba

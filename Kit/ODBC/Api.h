// The C++ side of every ODBC entry point. Narrow and wide forms share one
// implementation: string arguments arrive as StrArg, string results leave
// through OutStr.
#pragma once

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <string>
#include <vector>

namespace Simba {
namespace ODBC {

class Handle;

// A string argument: UTF-8 (narrow) or UTF-16 (wide) with an ODBC length.
struct StrArg {
    const void* p = nullptr;
    SQLINTEGER len = SQL_NTS;
    bool wide = false;

    bool IsNull() const { return p == nullptr; }
    // The text as UTF-8; raises HY090 for an invalid length. Narrow text is
    // UTF-8 whatever the locale: other bytes raise 22018 naming the argument
    // (name, as the ODBC function names it), with the offending byte and its
    // offset unless the argument is secret. Wide text is UTF-16: a surrogate
    // without its other half raises 22018 the same way.
    std::string Get(const char* name, bool secret = false) const;
    // The text unchecked, for a caller that checks its parts
    // (RequireWellFormed); a lone surrogate of wide text is kept as bytes
    // that are not UTF-8.
    std::string Raw() const;
    // Whether a NUL lies inside the given length.
    bool HasNul() const;

private:
    std::string Text(size_t& lone) const;
};

// Raises 22018 unless text is valid UTF-8; what names the text in the
// message ("The argument StatementText"); showWhere adds the offending
// byte and its offset.
void RequireUtf8(const std::string& text, const std::string& what, bool showWhere);
// The same for a part of an argument read with Raw(), without a place inside
// it: wide says the argument was UTF-16 (a lone surrogate is what fails).
void RequireWellFormed(const std::string& text, const std::string& what, bool wide);

inline StrArg A(const SQLCHAR* p, SQLINTEGER len) { return StrArg{p, len, false}; }
inline StrArg W(const SQLWCHAR* p, SQLINTEGER len) { return StrArg{p, len, true}; }

// A string result buffer. cap is in characters when capInChars, else bytes;
// the reported length is in the same unit.
struct OutStr {
    void* buf = nullptr;
    SQLLEN cap = 0;
    bool wide = false;
    bool capInChars = true;
};

// Writes s into out; on truncation records 01004. Returns the full length
// in out's unit.
SQLLEN PutString(Handle& h, const std::string& s, const OutStr& out);

namespace Api {

SQLRETURN AllocHandle(SQLSMALLINT type, SQLHANDLE in, SQLHANDLE* out);
SQLRETURN FreeHandle(SQLSMALLINT type, SQLHANDLE h);
SQLRETURN FreeStmt(SQLHSTMT h, SQLUSMALLINT option);
SQLRETURN SetEnvAttr(SQLHENV h, SQLINTEGER attr, SQLPOINTER v, SQLINTEGER len);
SQLRETURN GetEnvAttr(SQLHENV h, SQLINTEGER attr, SQLPOINTER v, SQLINTEGER bufLen, SQLINTEGER* strLen);
SQLRETURN SetConnectAttr(SQLHDBC h, SQLINTEGER attr, SQLPOINTER v, SQLINTEGER len, bool wide);
SQLRETURN GetConnectAttr(SQLHDBC h, SQLINTEGER attr, SQLPOINTER v, SQLINTEGER bufLen, SQLINTEGER* strLen, bool wide);
SQLRETURN SetStmtAttr(SQLHSTMT h, SQLINTEGER attr, SQLPOINTER v, SQLINTEGER len, bool wide);
SQLRETURN GetStmtAttr(SQLHSTMT h, SQLINTEGER attr, SQLPOINTER v, SQLINTEGER bufLen, SQLINTEGER* strLen, bool wide);

// The rows of the attribute tables of SQLSetConnectAttr/SQLGetConnectAttr and
// SQLSetStmtAttr/SQLGetStmtAttr: the attribute, the form of its value,
// whether it can be set, and whether it takes only its fixed value.
enum class AttrForm { Number, Pointer, Text };
struct AttrRow {
    SQLINTEGER attr;
    AttrForm form;
    bool settable;
    bool fixedOnly;
    SQLULEN fixed;
};
std::vector<AttrRow> ConnectAttrRows();
std::vector<AttrRow> StmtAttrRows();

SQLRETURN Connect(SQLHDBC h, StrArg dsn, StrArg uid, StrArg pwd);
SQLRETURN DriverConnect(SQLHDBC h, SQLHWND wnd, StrArg in, OutStr out, SQLSMALLINT* outLen, SQLUSMALLINT completion);
SQLRETURN BrowseConnect(SQLHDBC h, StrArg in, OutStr out, SQLSMALLINT* outLen);
SQLRETURN Disconnect(SQLHDBC h);
SQLRETURN GetInfo(SQLHDBC h, SQLUSMALLINT type, SQLPOINTER v, SQLSMALLINT bufLen, SQLSMALLINT* strLen, bool wide);
SQLRETURN GetFunctions(SQLHDBC h, SQLUSMALLINT id, SQLUSMALLINT* supported);
SQLRETURN NativeSql(SQLHDBC h, StrArg in, OutStr out, SQLINTEGER* outLen);
SQLRETURN EndTran(SQLSMALLINT handleType, SQLHANDLE h, SQLSMALLINT completion);

SQLRETURN GetTypeInfo(SQLHSTMT h, SQLSMALLINT type);
SQLRETURN Prepare(SQLHSTMT h, StrArg sql);
SQLRETURN Execute(SQLHSTMT h);
SQLRETURN ExecDirect(SQLHSTMT h, StrArg sql);
SQLRETURN NumResultCols(SQLHSTMT h, SQLSMALLINT* count);
SQLRETURN DescribeCol(SQLHSTMT h, SQLUSMALLINT col, OutStr name, SQLSMALLINT* nameLen, SQLSMALLINT* type, SQLULEN* size,
                      SQLSMALLINT* digits, SQLSMALLINT* nullable);
SQLRETURN ColAttribute(SQLHSTMT h, SQLUSMALLINT col, SQLUSMALLINT field, SQLPOINTER charAttr, SQLSMALLINT bufLen,
                       SQLSMALLINT* strLen, SQLLEN* numAttr, bool wide);
SQLRETURN BindCol(SQLHSTMT h, SQLUSMALLINT col, SQLSMALLINT cType, SQLPOINTER ptr, SQLLEN bufLen, SQLLEN* ind);
SQLRETURN Fetch(SQLHSTMT h);
SQLRETURN FetchScroll(SQLHSTMT h, SQLSMALLINT orientation, SQLLEN offset);
SQLRETURN ExtendedFetch(SQLHSTMT h, SQLUSMALLINT orientation, SQLLEN offset, SQLULEN* rowCount, SQLUSMALLINT* status);
SQLRETURN GetData(SQLHSTMT h, SQLUSMALLINT col, SQLSMALLINT cType, SQLPOINTER ptr, SQLLEN bufLen, SQLLEN* ind);
SQLRETURN RowCount(SQLHSTMT h, SQLLEN* count);
SQLRETURN MoreResults(SQLHSTMT h);
SQLRETURN CloseCursor(SQLHSTMT h);
SQLRETURN Cancel(SQLHSTMT h);
SQLRETURN NumParams(SQLHSTMT h, SQLSMALLINT* count);
SQLRETURN BindParameter(SQLHSTMT h);
SQLRETURN GetCursorName(SQLHSTMT h, OutStr out, SQLSMALLINT* outLen);
SQLRETURN SetCursorName(SQLHSTMT h, StrArg name);

enum class CatalogCall {
    Tables,
    Columns,
    PrimaryKeys,
    ForeignKeys,
    Statistics,
    SpecialColumns,
    Procedures,
    ProcedureColumns,
    TablePrivileges,
    ColumnPrivileges
};
struct CatalogArgs {
    StrArg s[6];
    SQLUSMALLINT n1 = 0, n2 = 0, n3 = 0;  // statistics: unique, reserved; special columns: id type, scope, nullable
};
SQLRETURN Catalog(SQLHSTMT h, CatalogCall call, const CatalogArgs& args);
// The calls of the catalog table, in its order.
std::vector<CatalogCall> CatalogCalls();

SQLRETURN GetDiagRec(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT rec, OutStr state, SQLINTEGER* native, OutStr msg,
                     SQLSMALLINT* textLen);
SQLRETURN GetDiagField(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT rec, SQLSMALLINT field, SQLPOINTER v,
                       SQLSMALLINT bufLen, SQLSMALLINT* strLen, bool wide);
SQLRETURN Error(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, OutStr state, SQLINTEGER* native, OutStr msg,
                SQLSMALLINT* textLen);

SQLRETURN GetDescField(SQLHDESC h, SQLSMALLINT rec, SQLSMALLINT field, SQLPOINTER v, SQLINTEGER bufLen,
                       SQLINTEGER* strLen, bool wide);
SQLRETURN SetDescField(SQLHDESC h, SQLSMALLINT rec, SQLSMALLINT field, SQLPOINTER v, SQLINTEGER bufLen, bool wide);
SQLRETURN GetDescRec(SQLHDESC h, SQLSMALLINT rec, OutStr name, SQLSMALLINT* nameLen, SQLSMALLINT* type,
                     SQLSMALLINT* subType, SQLLEN* length, SQLSMALLINT* precision, SQLSMALLINT* scale,
                     SQLSMALLINT* nullable);
SQLRETURN SetDescRec(SQLHDESC h, SQLSMALLINT rec, SQLSMALLINT type, SQLSMALLINT subType, SQLLEN length,
                     SQLSMALLINT precision, SQLSMALLINT scale, SQLPOINTER data, SQLLEN* stringLength,
                     SQLLEN* indicator);
SQLRETURN CopyDesc(SQLHDESC src, SQLHDESC dst);

}  // namespace Api
}  // namespace ODBC
}  // namespace Simba

// The exported ODBC entry points. Each one only forwards into Api; nothing
// here may throw.
#include "Kit/ODBC/Api.h"

using namespace Simba::ODBC;
using Simba::ODBC::A;
using Simba::ODBC::W;

#define ZV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
OutStr OutA(SQLCHAR* b, SQLLEN cap) { return OutStr{b, cap, false, true}; }
OutStr OutW(SQLWCHAR* b, SQLLEN cap) { return OutStr{b, cap, true, true}; }
}  // namespace

ZV_EXPORT SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT t, SQLHANDLE in, SQLHANDLE* out)
{
    return Api::AllocHandle(t, in, out);
}
ZV_EXPORT SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT t, SQLHANDLE h) { return Api::FreeHandle(t, h); }
ZV_EXPORT SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT h, SQLUSMALLINT o) { return Api::FreeStmt(h, o); }
ZV_EXPORT SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV h, SQLINTEGER a, SQLPOINTER v, SQLINTEGER l)
{
    return Api::SetEnvAttr(h, a, v, l);
}
ZV_EXPORT SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV h, SQLINTEGER a, SQLPOINTER v, SQLINTEGER b, SQLINTEGER* l)
{
    return Api::GetEnvAttr(h, a, v, b, l);
}

ZV_EXPORT SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC h, SQLINTEGER a, SQLPOINTER v, SQLINTEGER l)
{
    return Api::SetConnectAttr(h, a, v, l, false);
}
ZV_EXPORT SQLRETURN SQL_API SQLSetConnectAttrW(SQLHDBC h, SQLINTEGER a, SQLPOINTER v, SQLINTEGER l)
{
    return Api::SetConnectAttr(h, a, v, l, true);
}
ZV_EXPORT SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC h, SQLINTEGER a, SQLPOINTER v, SQLINTEGER b, SQLINTEGER* l)
{
    return Api::GetConnectAttr(h, a, v, b, l, false);
}
ZV_EXPORT SQLRETURN SQL_API SQLGetConnectAttrW(SQLHDBC h, SQLINTEGER a, SQLPOINTER v, SQLINTEGER b, SQLINTEGER* l)
{
    return Api::GetConnectAttr(h, a, v, b, l, true);
}
ZV_EXPORT SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT h, SQLINTEGER a, SQLPOINTER v, SQLINTEGER l)
{
    return Api::SetStmtAttr(h, a, v, l, false);
}
ZV_EXPORT SQLRETURN SQL_API SQLSetStmtAttrW(SQLHSTMT h, SQLINTEGER a, SQLPOINTER v, SQLINTEGER l)
{
    return Api::SetStmtAttr(h, a, v, l, true);
}
ZV_EXPORT SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT h, SQLINTEGER a, SQLPOINTER v, SQLINTEGER b, SQLINTEGER* l)
{
    return Api::GetStmtAttr(h, a, v, b, l, false);
}
ZV_EXPORT SQLRETURN SQL_API SQLGetStmtAttrW(SQLHSTMT h, SQLINTEGER a, SQLPOINTER v, SQLINTEGER b, SQLINTEGER* l)
{
    return Api::GetStmtAttr(h, a, v, b, l, true);
}

ZV_EXPORT SQLRETURN SQL_API SQLConnect(SQLHDBC h, SQLCHAR* d, SQLSMALLINT dl, SQLCHAR* u, SQLSMALLINT ul, SQLCHAR* p,
                                       SQLSMALLINT pl)
{
    return Api::Connect(h, A(d, dl), A(u, ul), A(p, pl));
}
ZV_EXPORT SQLRETURN SQL_API SQLConnectW(SQLHDBC h, SQLWCHAR* d, SQLSMALLINT dl, SQLWCHAR* u, SQLSMALLINT ul,
                                        SQLWCHAR* p, SQLSMALLINT pl)
{
    return Api::Connect(h, W(d, dl), W(u, ul), W(p, pl));
}
ZV_EXPORT SQLRETURN SQL_API SQLDriverConnect(SQLHDBC h, SQLHWND w, SQLCHAR* in, SQLSMALLINT inl, SQLCHAR* out,
                                             SQLSMALLINT cap, SQLSMALLINT* outl, SQLUSMALLINT c)
{
    return Api::DriverConnect(h, w, A(in, inl), OutA(out, cap), outl, c);
}
ZV_EXPORT SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC h, SQLHWND w, SQLWCHAR* in, SQLSMALLINT inl, SQLWCHAR* out,
                                              SQLSMALLINT cap, SQLSMALLINT* outl, SQLUSMALLINT c)
{
    return Api::DriverConnect(h, w, W(in, inl), OutW(out, cap), outl, c);
}
ZV_EXPORT SQLRETURN SQL_API SQLBrowseConnect(SQLHDBC h, SQLCHAR* in, SQLSMALLINT inl, SQLCHAR* out, SQLSMALLINT cap,
                                             SQLSMALLINT* outl)
{
    return Api::BrowseConnect(h, A(in, inl), OutA(out, cap), outl);
}
ZV_EXPORT SQLRETURN SQL_API SQLBrowseConnectW(SQLHDBC h, SQLWCHAR* in, SQLSMALLINT inl, SQLWCHAR* out, SQLSMALLINT cap,
                                              SQLSMALLINT* outl)
{
    return Api::BrowseConnect(h, W(in, inl), OutW(out, cap), outl);
}
ZV_EXPORT SQLRETURN SQL_API SQLDisconnect(SQLHDBC h) { return Api::Disconnect(h); }

ZV_EXPORT SQLRETURN SQL_API SQLGetInfo(SQLHDBC h, SQLUSMALLINT t, SQLPOINTER v, SQLSMALLINT b, SQLSMALLINT* l)
{
    return Api::GetInfo(h, t, v, b, l, false);
}
ZV_EXPORT SQLRETURN SQL_API SQLGetInfoW(SQLHDBC h, SQLUSMALLINT t, SQLPOINTER v, SQLSMALLINT b, SQLSMALLINT* l)
{
    return Api::GetInfo(h, t, v, b, l, true);
}
ZV_EXPORT SQLRETURN SQL_API SQLGetFunctions(SQLHDBC h, SQLUSMALLINT id, SQLUSMALLINT* s)
{
    return Api::GetFunctions(h, id, s);
}
ZV_EXPORT SQLRETURN SQL_API SQLGetTypeInfo(SQLHSTMT h, SQLSMALLINT t) { return Api::GetTypeInfo(h, t); }
ZV_EXPORT SQLRETURN SQL_API SQLGetTypeInfoW(SQLHSTMT h, SQLSMALLINT t) { return Api::GetTypeInfo(h, t); }

ZV_EXPORT SQLRETURN SQL_API SQLPrepare(SQLHSTMT h, SQLCHAR* s, SQLINTEGER l) { return Api::Prepare(h, A(s, l)); }
ZV_EXPORT SQLRETURN SQL_API SQLPrepareW(SQLHSTMT h, SQLWCHAR* s, SQLINTEGER l) { return Api::Prepare(h, W(s, l)); }
ZV_EXPORT SQLRETURN SQL_API SQLExecute(SQLHSTMT h) { return Api::Execute(h); }
ZV_EXPORT SQLRETURN SQL_API SQLExecDirect(SQLHSTMT h, SQLCHAR* s, SQLINTEGER l) { return Api::ExecDirect(h, A(s, l)); }
ZV_EXPORT SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT h, SQLWCHAR* s, SQLINTEGER l)
{
    return Api::ExecDirect(h, W(s, l));
}
ZV_EXPORT SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT h, SQLSMALLINT* c) { return Api::NumResultCols(h, c); }
ZV_EXPORT SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT h, SQLUSMALLINT c, SQLCHAR* n, SQLSMALLINT cap, SQLSMALLINT* nl,
                                           SQLSMALLINT* t, SQLULEN* s, SQLSMALLINT* d, SQLSMALLINT* nu)
{
    return Api::DescribeCol(h, c, OutA(n, cap), nl, t, s, d, nu);
}
ZV_EXPORT SQLRETURN SQL_API SQLDescribeColW(SQLHSTMT h, SQLUSMALLINT c, SQLWCHAR* n, SQLSMALLINT cap, SQLSMALLINT* nl,
                                            SQLSMALLINT* t, SQLULEN* s, SQLSMALLINT* d, SQLSMALLINT* nu)
{
    return Api::DescribeCol(h, c, OutW(n, cap), nl, t, s, d, nu);
}
ZV_EXPORT SQLRETURN SQL_API SQLColAttribute(SQLHSTMT h, SQLUSMALLINT c, SQLUSMALLINT f, SQLPOINTER ca, SQLSMALLINT b,
                                            SQLSMALLINT* l, SQLLEN* na)
{
    return Api::ColAttribute(h, c, f, ca, b, l, na, false);
}
ZV_EXPORT SQLRETURN SQL_API SQLColAttributeW(SQLHSTMT h, SQLUSMALLINT c, SQLUSMALLINT f, SQLPOINTER ca, SQLSMALLINT b,
                                             SQLSMALLINT* l, SQLLEN* na)
{
    return Api::ColAttribute(h, c, f, ca, b, l, na, true);
}
ZV_EXPORT SQLRETURN SQL_API SQLBindCol(SQLHSTMT h, SQLUSMALLINT c, SQLSMALLINT t, SQLPOINTER p, SQLLEN b, SQLLEN* i)
{
    return Api::BindCol(h, c, t, p, b, i);
}
ZV_EXPORT SQLRETURN SQL_API SQLFetch(SQLHSTMT h) { return Api::Fetch(h); }
ZV_EXPORT SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT h, SQLSMALLINT o, SQLLEN off)
{
    return Api::FetchScroll(h, o, off);
}
ZV_EXPORT SQLRETURN SQL_API SQLExtendedFetch(SQLHSTMT h, SQLUSMALLINT o, SQLLEN off, SQLULEN* n, SQLUSMALLINT* s)
{
    return Api::ExtendedFetch(h, o, off, n, s);
}
ZV_EXPORT SQLRETURN SQL_API SQLGetData(SQLHSTMT h, SQLUSMALLINT c, SQLSMALLINT t, SQLPOINTER p, SQLLEN b, SQLLEN* i)
{
    return Api::GetData(h, c, t, p, b, i);
}
ZV_EXPORT SQLRETURN SQL_API SQLRowCount(SQLHSTMT h, SQLLEN* n) { return Api::RowCount(h, n); }
ZV_EXPORT SQLRETURN SQL_API SQLMoreResults(SQLHSTMT h) { return Api::MoreResults(h); }
ZV_EXPORT SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT h) { return Api::CloseCursor(h); }
ZV_EXPORT SQLRETURN SQL_API SQLCancel(SQLHSTMT h) { return Api::Cancel(h); }
ZV_EXPORT SQLRETURN SQL_API SQLNumParams(SQLHSTMT h, SQLSMALLINT* n) { return Api::NumParams(h, n); }
ZV_EXPORT SQLRETURN SQL_API SQLBindParameter(SQLHSTMT h, SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLULEN,
                                             SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*)
{
    return Api::BindParameter(h);
}
ZV_EXPORT SQLRETURN SQL_API SQLNativeSql(SQLHDBC h, SQLCHAR* in, SQLINTEGER inl, SQLCHAR* out, SQLINTEGER cap,
                                         SQLINTEGER* outl)
{
    return Api::NativeSql(h, A(in, inl), OutA(out, cap), outl);
}
ZV_EXPORT SQLRETURN SQL_API SQLNativeSqlW(SQLHDBC h, SQLWCHAR* in, SQLINTEGER inl, SQLWCHAR* out, SQLINTEGER cap,
                                          SQLINTEGER* outl)
{
    return Api::NativeSql(h, W(in, inl), OutW(out, cap), outl);
}
ZV_EXPORT SQLRETURN SQL_API SQLGetCursorName(SQLHSTMT h, SQLCHAR* n, SQLSMALLINT cap, SQLSMALLINT* l)
{
    return Api::GetCursorName(h, OutA(n, cap), l);
}
ZV_EXPORT SQLRETURN SQL_API SQLGetCursorNameW(SQLHSTMT h, SQLWCHAR* n, SQLSMALLINT cap, SQLSMALLINT* l)
{
    return Api::GetCursorName(h, OutW(n, cap), l);
}
ZV_EXPORT SQLRETURN SQL_API SQLSetCursorName(SQLHSTMT h, SQLCHAR* n, SQLSMALLINT l)
{
    return Api::SetCursorName(h, A(n, l));
}
ZV_EXPORT SQLRETURN SQL_API SQLSetCursorNameW(SQLHSTMT h, SQLWCHAR* n, SQLSMALLINT l)
{
    return Api::SetCursorName(h, W(n, l));
}
ZV_EXPORT SQLRETURN SQL_API SQLEndTran(SQLSMALLINT t, SQLHANDLE h, SQLSMALLINT c) { return Api::EndTran(t, h, c); }

// Catalog functions.
#define ZV_CAT3(P, c, cl, s, sl, t, tl)                                                                                \
    Api::CatalogArgs a;                                                                                                \
    a.s[0] = P(c, cl);                                                                                                 \
    a.s[1] = P(s, sl);                                                                                                 \
    a.s[2] = P(t, tl)

ZV_EXPORT SQLRETURN SQL_API SQLTables(SQLHSTMT h, SQLCHAR* c, SQLSMALLINT cl, SQLCHAR* s, SQLSMALLINT sl, SQLCHAR* t,
                                      SQLSMALLINT tl, SQLCHAR* y, SQLSMALLINT yl)
{
    ZV_CAT3(A, c, cl, s, sl, t, tl);
    a.s[3] = A(y, yl);
    return Api::Catalog(h, Api::CatalogCall::Tables, a);
}
ZV_EXPORT SQLRETURN SQL_API SQLTablesW(SQLHSTMT h, SQLWCHAR* c, SQLSMALLINT cl, SQLWCHAR* s, SQLSMALLINT sl,
                                       SQLWCHAR* t, SQLSMALLINT tl, SQLWCHAR* y, SQLSMALLINT yl)
{
    ZV_CAT3(W, c, cl, s, sl, t, tl);
    a.s[3] = W(y, yl);
    return Api::Catalog(h, Api::CatalogCall::Tables, a);
}
ZV_EXPORT SQLRETURN SQL_API SQLColumns(SQLHSTMT h, SQLCHAR* c, SQLSMALLINT cl, SQLCHAR* s, SQLSMALLINT sl, SQLCHAR* t,
                                       SQLSMALLINT tl, SQLCHAR* n, SQLSMALLINT nl)
{
    ZV_CAT3(A, c, cl, s, sl, t, tl);
    a.s[3] = A(n, nl);
    return Api::Catalog(h, Api::CatalogCall::Columns, a);
}
ZV_EXPORT SQLRETURN SQL_API SQLColumnsW(SQLHSTMT h, SQLWCHAR* c, SQLSMALLINT cl, SQLWCHAR* s, SQLSMALLINT sl,
                                        SQLWCHAR* t, SQLSMALLINT tl, SQLWCHAR* n, SQLSMALLINT nl)
{
    ZV_CAT3(W, c, cl, s, sl, t, tl);
    a.s[3] = W(n, nl);
    return Api::Catalog(h, Api::CatalogCall::Columns, a);
}
ZV_EXPORT SQLRETURN SQL_API SQLPrimaryKeys(SQLHSTMT h, SQLCHAR* c, SQLSMALLINT cl, SQLCHAR* s, SQLSMALLINT sl,
                                           SQLCHAR* t, SQLSMALLINT tl)
{
    ZV_CAT3(A, c, cl, s, sl, t, tl);
    return Api::Catalog(h, Api::CatalogCall::PrimaryKeys, a);
}
ZV_EXPORT SQLRETURN SQL_API SQLPrimaryKeysW(SQLHSTMT h, SQLWCHAR* c, SQLSMALLINT cl, SQLWCHAR* s, SQLSMALLINT sl,
                                            SQLWCHAR* t, SQLSMALLINT tl)
{
    ZV_CAT3(W, c, cl, s, sl, t, tl);
    return Api::Catalog(h, Api::CatalogCall::PrimaryKeys, a);
}
ZV_EXPORT SQLRETURN SQL_API SQLForeignKeys(SQLHSTMT h, SQLCHAR* c, SQLSMALLINT cl, SQLCHAR* s, SQLSMALLINT sl,
                                           SQLCHAR* t, SQLSMALLINT tl, SQLCHAR* fc, SQLSMALLINT fcl, SQLCHAR* fs,
                                           SQLSMALLINT fsl, SQLCHAR* ft, SQLSMALLINT ftl)
{
    ZV_CAT3(A, c, cl, s, sl, t, tl);
    a.s[3] = A(fc, fcl);
    a.s[4] = A(fs, fsl);
    a.s[5] = A(ft, ftl);
    return Api::Catalog(h, Api::CatalogCall::ForeignKeys, a);
}
ZV_EXPORT SQLRETURN SQL_API SQLForeignKeysW(SQLHSTMT h, SQLWCHAR* c, SQLSMALLINT cl, SQLWCHAR* s, SQLSMALLINT sl,
                                            SQLWCHAR* t, SQLSMALLINT tl, SQLWCHAR* fc, SQLSMALLINT fcl, SQLWCHAR* fs,
                                            SQLSMALLINT fsl, SQLWCHAR* ft, SQLSMALLINT ftl)
{
    ZV_CAT3(W, c, cl, s, sl, t, tl);
    a.s[3] = W(fc, fcl);
    a.s[4] = W(fs, fsl);
    a.s[5] = W(ft, ftl);
    return Api::Catalog(h, Api::CatalogCall::ForeignKeys, a);
}
ZV_EXPORT SQLRETURN SQL_API SQLStatistics(SQLHSTMT h, SQLCHAR* c, SQLSMALLINT cl, SQLCHAR* s, SQLSMALLINT sl,
                                          SQLCHAR* t, SQLSMALLINT tl, SQLUSMALLINT u, SQLUSMALLINT r)
{
    ZV_CAT3(A, c, cl, s, sl, t, tl);
    a.n1 = u;
    a.n2 = r;
    return Api::Catalog(h, Api::CatalogCall::Statistics, a);
}
ZV_EXPORT SQLRETURN SQL_API SQLStatisticsW(SQLHSTMT h, SQLWCHAR* c, SQLSMALLINT cl, SQLWCHAR* s, SQLSMALLINT sl,
                                           SQLWCHAR* t, SQLSMALLINT tl, SQLUSMALLINT u, SQLUSMALLINT r)
{
    ZV_CAT3(W, c, cl, s, sl, t, tl);
    a.n1 = u;
    a.n2 = r;
    return Api::Catalog(h, Api::CatalogCall::Statistics, a);
}
ZV_EXPORT SQLRETURN SQL_API SQLSpecialColumns(SQLHSTMT h, SQLUSMALLINT id, SQLCHAR* c, SQLSMALLINT cl, SQLCHAR* s,
                                              SQLSMALLINT sl, SQLCHAR* t, SQLSMALLINT tl, SQLUSMALLINT sc,
                                              SQLUSMALLINT nu)
{
    ZV_CAT3(A, c, cl, s, sl, t, tl);
    a.n1 = id;
    a.n2 = sc;
    a.n3 = nu;
    return Api::Catalog(h, Api::CatalogCall::SpecialColumns, a);
}
ZV_EXPORT SQLRETURN SQL_API SQLSpecialColumnsW(SQLHSTMT h, SQLUSMALLINT id, SQLWCHAR* c, SQLSMALLINT cl, SQLWCHAR* s,
                                               SQLSMALLINT sl, SQLWCHAR* t, SQLSMALLINT tl, SQLUSMALLINT sc,
                                               SQLUSMALLINT nu)
{
    ZV_CAT3(W, c, cl, s, sl, t, tl);
    a.n1 = id;
    a.n2 = sc;
    a.n3 = nu;
    return Api::Catalog(h, Api::CatalogCall::SpecialColumns, a);
}
ZV_EXPORT SQLRETURN SQL_API SQLProcedures(SQLHSTMT h, SQLCHAR* c, SQLSMALLINT cl, SQLCHAR* s, SQLSMALLINT sl,
                                          SQLCHAR* t, SQLSMALLINT tl)
{
    ZV_CAT3(A, c, cl, s, sl, t, tl);
    return Api::Catalog(h, Api::CatalogCall::Procedures, a);
}
ZV_EXPORT SQLRETURN SQL_API SQLProceduresW(SQLHSTMT h, SQLWCHAR* c, SQLSMALLINT cl, SQLWCHAR* s, SQLSMALLINT sl,
                                           SQLWCHAR* t, SQLSMALLINT tl)
{
    ZV_CAT3(W, c, cl, s, sl, t, tl);
    return Api::Catalog(h, Api::CatalogCall::Procedures, a);
}
ZV_EXPORT SQLRETURN SQL_API SQLProcedureColumns(SQLHSTMT h, SQLCHAR* c, SQLSMALLINT cl, SQLCHAR* s, SQLSMALLINT sl,
                                                SQLCHAR* t, SQLSMALLINT tl, SQLCHAR* n, SQLSMALLINT nl)
{
    ZV_CAT3(A, c, cl, s, sl, t, tl);
    a.s[3] = A(n, nl);
    return Api::Catalog(h, Api::CatalogCall::ProcedureColumns, a);
}
ZV_EXPORT SQLRETURN SQL_API SQLProcedureColumnsW(SQLHSTMT h, SQLWCHAR* c, SQLSMALLINT cl, SQLWCHAR* s, SQLSMALLINT sl,
                                                 SQLWCHAR* t, SQLSMALLINT tl, SQLWCHAR* n, SQLSMALLINT nl)
{
    ZV_CAT3(W, c, cl, s, sl, t, tl);
    a.s[3] = W(n, nl);
    return Api::Catalog(h, Api::CatalogCall::ProcedureColumns, a);
}
ZV_EXPORT SQLRETURN SQL_API SQLTablePrivileges(SQLHSTMT h, SQLCHAR* c, SQLSMALLINT cl, SQLCHAR* s, SQLSMALLINT sl,
                                               SQLCHAR* t, SQLSMALLINT tl)
{
    ZV_CAT3(A, c, cl, s, sl, t, tl);
    return Api::Catalog(h, Api::CatalogCall::TablePrivileges, a);
}
ZV_EXPORT SQLRETURN SQL_API SQLTablePrivilegesW(SQLHSTMT h, SQLWCHAR* c, SQLSMALLINT cl, SQLWCHAR* s, SQLSMALLINT sl,
                                                SQLWCHAR* t, SQLSMALLINT tl)
{
    ZV_CAT3(W, c, cl, s, sl, t, tl);
    return Api::Catalog(h, Api::CatalogCall::TablePrivileges, a);
}
ZV_EXPORT SQLRETURN SQL_API SQLColumnPrivileges(SQLHSTMT h, SQLCHAR* c, SQLSMALLINT cl, SQLCHAR* s, SQLSMALLINT sl,
                                                SQLCHAR* t, SQLSMALLINT tl, SQLCHAR* n, SQLSMALLINT nl)
{
    ZV_CAT3(A, c, cl, s, sl, t, tl);
    a.s[3] = A(n, nl);
    return Api::Catalog(h, Api::CatalogCall::ColumnPrivileges, a);
}
ZV_EXPORT SQLRETURN SQL_API SQLColumnPrivilegesW(SQLHSTMT h, SQLWCHAR* c, SQLSMALLINT cl, SQLWCHAR* s, SQLSMALLINT sl,
                                                 SQLWCHAR* t, SQLSMALLINT tl, SQLWCHAR* n, SQLSMALLINT nl)
{
    ZV_CAT3(W, c, cl, s, sl, t, tl);
    a.s[3] = W(n, nl);
    return Api::Catalog(h, Api::CatalogCall::ColumnPrivileges, a);
}

// Diagnostics.
ZV_EXPORT SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT t, SQLHANDLE h, SQLSMALLINT r, SQLCHAR* st, SQLINTEGER* n,
                                          SQLCHAR* m, SQLSMALLINT cap, SQLSMALLINT* l)
{
    return Api::GetDiagRec(t, h, r, OutA(st, 6), n, OutA(m, cap), l);
}
ZV_EXPORT SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT t, SQLHANDLE h, SQLSMALLINT r, SQLWCHAR* st, SQLINTEGER* n,
                                           SQLWCHAR* m, SQLSMALLINT cap, SQLSMALLINT* l)
{
    return Api::GetDiagRec(t, h, r, OutW(st, 6), n, OutW(m, cap), l);
}
ZV_EXPORT SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT t, SQLHANDLE h, SQLSMALLINT r, SQLSMALLINT f, SQLPOINTER v,
                                            SQLSMALLINT b, SQLSMALLINT* l)
{
    return Api::GetDiagField(t, h, r, f, v, b, l, false);
}
ZV_EXPORT SQLRETURN SQL_API SQLGetDiagFieldW(SQLSMALLINT t, SQLHANDLE h, SQLSMALLINT r, SQLSMALLINT f, SQLPOINTER v,
                                             SQLSMALLINT b, SQLSMALLINT* l)
{
    return Api::GetDiagField(t, h, r, f, v, b, l, true);
}
ZV_EXPORT SQLRETURN SQL_API SQLError(SQLHENV e, SQLHDBC d, SQLHSTMT s, SQLCHAR* st, SQLINTEGER* n, SQLCHAR* m,
                                     SQLSMALLINT cap, SQLSMALLINT* l)
{
    return Api::Error(e, d, s, OutA(st, 6), n, OutA(m, cap), l);
}
ZV_EXPORT SQLRETURN SQL_API SQLErrorW(SQLHENV e, SQLHDBC d, SQLHSTMT s, SQLWCHAR* st, SQLINTEGER* n, SQLWCHAR* m,
                                      SQLSMALLINT cap, SQLSMALLINT* l)
{
    return Api::Error(e, d, s, OutW(st, 6), n, OutW(m, cap), l);
}

// Descriptors.
ZV_EXPORT SQLRETURN SQL_API SQLGetDescField(SQLHDESC h, SQLSMALLINT r, SQLSMALLINT f, SQLPOINTER v, SQLINTEGER b,
                                            SQLINTEGER* l)
{
    return Api::GetDescField(h, r, f, v, b, l, false);
}
ZV_EXPORT SQLRETURN SQL_API SQLGetDescFieldW(SQLHDESC h, SQLSMALLINT r, SQLSMALLINT f, SQLPOINTER v, SQLINTEGER b,
                                             SQLINTEGER* l)
{
    return Api::GetDescField(h, r, f, v, b, l, true);
}
ZV_EXPORT SQLRETURN SQL_API SQLSetDescField(SQLHDESC h, SQLSMALLINT r, SQLSMALLINT f, SQLPOINTER v, SQLINTEGER b)
{
    return Api::SetDescField(h, r, f, v, b, false);
}
ZV_EXPORT SQLRETURN SQL_API SQLSetDescFieldW(SQLHDESC h, SQLSMALLINT r, SQLSMALLINT f, SQLPOINTER v, SQLINTEGER b)
{
    return Api::SetDescField(h, r, f, v, b, true);
}
ZV_EXPORT SQLRETURN SQL_API SQLGetDescRec(SQLHDESC h, SQLSMALLINT r, SQLCHAR* n, SQLSMALLINT cap, SQLSMALLINT* nl,
                                          SQLSMALLINT* t, SQLSMALLINT* st, SQLLEN* len, SQLSMALLINT* p, SQLSMALLINT* sc,
                                          SQLSMALLINT* nu)
{
    return Api::GetDescRec(h, r, OutA(n, cap), nl, t, st, len, p, sc, nu);
}
ZV_EXPORT SQLRETURN SQL_API SQLGetDescRecW(SQLHDESC h, SQLSMALLINT r, SQLWCHAR* n, SQLSMALLINT cap, SQLSMALLINT* nl,
                                           SQLSMALLINT* t, SQLSMALLINT* st, SQLLEN* len, SQLSMALLINT* p,
                                           SQLSMALLINT* sc, SQLSMALLINT* nu)
{
    return Api::GetDescRec(h, r, OutW(n, cap), nl, t, st, len, p, sc, nu);
}
ZV_EXPORT SQLRETURN SQL_API SQLCopyDesc(SQLHDESC s, SQLHDESC d) { return Api::CopyDesc(s, d); }

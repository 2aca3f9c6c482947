// The exported ODBC entry points. Each one only forwards into Api; nothing
// here may throw.
#include "Kit/ODBC/Api.h"

#include <type_traits>

using namespace Simba::ODBC;

// extern "C" keeps the names unmangled, and default visibility keeps them exported even when the
// library hides symbols by default, so each entry point can be found by its ODBC name.
#define ZV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// String arguments and result buffers (sized in characters) of either form.
StrArg In(const SQLCHAR* p, SQLINTEGER len) { return A(p, len); }
// These overloads go by the pointer's character type, so a body written once with CH* picks A for
// SQLCHAR and W for SQLWCHAR. The length stays in characters and goes on unchanged; SQLSMALLINT
// lengths widen to SQLINTEGER here.
StrArg In(const SQLWCHAR* p, SQLINTEGER len) { return W(p, len); }
// The two Out overloads differ only in the third field, false here and true for SQLWCHAR. cap is
// the caller's count in characters, taken as SQLLEN so that both SQLSMALLINT and SQLINTEGER
// capacities fit.
OutStr Out(SQLCHAR* b, SQLLEN cap) { return OutStr{b, cap, false, true}; }
OutStr Out(SQLWCHAR* b, SQLLEN cap) { return OutStr{b, cap, true, true}; }
}  // namespace

// The narrow and the wide form of an entry point share one body:
// ZV_EXPORT_AW(NAME, (params), {body}) defines NAME in NarrowEntry and NAME##W
// in WideEntry, where CH is the character type and kWide says which form was
// called. The functions are extern "C", so the namespaces stay out of their
// symbols; since sql.h's declarations do not check a definition in a
// namespace, a static_assert holds both to them.
namespace NarrowEntry {
using CH = SQLCHAR;
// Bodies pass this where the value is an untyped SQLPOINTER, as with attributes and info values.
// There In and Out cannot see from the type which character form the caller used.
constexpr bool kWide = false;
}  // namespace NarrowEntry
namespace WideEntry {
using CH = SQLWCHAR;
constexpr bool kWide = true;
}  // namespace WideEntry

// The body goes in __VA_ARGS__ rather than a named parameter because braces do not shield commas
// from the preprocessor: a body such as ZV_CAT3(c, cl, ...) would otherwise split into extra
// arguments. It is expanded twice, once in each namespace, so CH and kWide take that namespace's
// values.
#define ZV_EXPORT_AW(NAME, PARAMS, ...)                                                                                \
    namespace NarrowEntry {                                                                                            \
    ZV_EXPORT SQLRETURN SQL_API NAME PARAMS __VA_ARGS__                                                                \
    }                                                                                                                  \
    namespace WideEntry {                                                                                              \
    ZV_EXPORT SQLRETURN SQL_API NAME##W PARAMS __VA_ARGS__                                                             \
    }                                                                                                                  \
    static_assert(std::is_same<decltype(&::NAME), decltype(&NarrowEntry::NAME)>::value &&                              \
                      std::is_same<decltype(&::NAME##W), decltype(&WideEntry::NAME##W)>::value,                        \
                  #NAME " has the type sql.h declares");

// Entry points with no character argument or value have a single form and are written out without
// ZV_EXPORT_AW; the output handle pointer goes on as given.
ZV_EXPORT SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT t, SQLHANDLE in, SQLHANDLE* out)
{
    return Api::AllocHandle(t, in, out);
}
// An unknown handle type is answered by Api::FreeHandle: HY092 on a live handle, else
// SQL_INVALID_HANDLE.
ZV_EXPORT SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT t, SQLHANDLE h) { return Api::FreeHandle(t, h); }
ZV_EXPORT SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT h, SQLUSMALLINT o) { return Api::FreeStmt(h, o); }
// Environment attribute values are integers carried in v itself, so there is no wide form; l is
// passed on, though Api::SetEnvAttr leaves it unnamed.
ZV_EXPORT SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV h, SQLINTEGER a, SQLPOINTER v, SQLINTEGER l)
{
    return Api::SetEnvAttr(h, a, v, l);
}
// Api::GetEnvAttr writes an SQLINTEGER into v whatever b says, and sizeof(SQLINTEGER) into l.
ZV_EXPORT SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV h, SQLINTEGER a, SQLPOINTER v, SQLINTEGER b, SQLINTEGER* l)
{
    return Api::GetEnvAttr(h, a, v, b, l);
}

// v may hold an integer or point at a string, so the form that was called travels as kWide instead
// of through In and Out.
ZV_EXPORT_AW(SQLSetConnectAttr, (SQLHDBC h, SQLINTEGER a, SQLPOINTER v, SQLINTEGER l),
             { return Api::SetConnectAttr(h, a, v, l, kWide); })
ZV_EXPORT_AW(SQLGetConnectAttr, (SQLHDBC h, SQLINTEGER a, SQLPOINTER v, SQLINTEGER b, SQLINTEGER* l),
             { return Api::GetConnectAttr(h, a, v, b, l, kWide); })
ZV_EXPORT_AW(SQLSetStmtAttr, (SQLHSTMT h, SQLINTEGER a, SQLPOINTER v, SQLINTEGER l),
             { return Api::SetStmtAttr(h, a, v, l, kWide); })
ZV_EXPORT_AW(SQLGetStmtAttr, (SQLHSTMT h, SQLINTEGER a, SQLPOINTER v, SQLINTEGER b, SQLINTEGER* l),
             { return Api::GetStmtAttr(h, a, v, b, l, kWide); })

ZV_EXPORT_AW(SQLConnect, (SQLHDBC h, CH* d, SQLSMALLINT dl, CH* u, SQLSMALLINT ul, CH* p, SQLSMALLINT pl),
             { return Api::Connect(h, In(d, dl), In(u, ul), In(p, pl)); })
ZV_EXPORT_AW(SQLDriverConnect,
             (SQLHDBC h, SQLHWND w, CH* in, SQLSMALLINT inl, CH* out, SQLSMALLINT cap, SQLSMALLINT* outl,
              SQLUSMALLINT c),
             { return Api::DriverConnect(h, w, In(in, inl), Out(out, cap), outl, c); })
ZV_EXPORT_AW(SQLBrowseConnect, (SQLHDBC h, CH* in, SQLSMALLINT inl, CH* out, SQLSMALLINT cap, SQLSMALLINT* outl),
             { return Api::BrowseConnect(h, In(in, inl), Out(out, cap), outl); })
ZV_EXPORT SQLRETURN SQL_API SQLDisconnect(SQLHDBC h) { return Api::Disconnect(h); }

// The same holds for info values: b and l are passed as given, and the string form reaches Api
// only through kWide.
ZV_EXPORT_AW(SQLGetInfo, (SQLHDBC h, SQLUSMALLINT t, SQLPOINTER v, SQLSMALLINT b, SQLSMALLINT* l),
             { return Api::GetInfo(h, t, v, b, l, kWide); })
ZV_EXPORT SQLRETURN SQL_API SQLGetFunctions(SQLHDBC h, SQLUSMALLINT id, SQLUSMALLINT* s)
{
    // id may name one function or ask for a whole table of them; s is passed as given for Api to
    // fill.
    return Api::GetFunctions(h, id, s);
}
// A wide form exists although t is no string. Both expansions reach the same call, and the body
// does not use kWide.
ZV_EXPORT_AW(SQLGetTypeInfo, (SQLHSTMT h, SQLSMALLINT t), { return Api::GetTypeInfo(h, t); })

ZV_EXPORT_AW(SQLPrepare, (SQLHSTMT h, CH* s, SQLINTEGER l), { return Api::Prepare(h, In(s, l)); })
ZV_EXPORT SQLRETURN SQL_API SQLExecute(SQLHSTMT h) { return Api::Execute(h); }
// Here the statement text's length is SQLINTEGER, against SQLSMALLINT for names elsewhere; both go
// through the same In overloads.
ZV_EXPORT_AW(SQLExecDirect, (SQLHSTMT h, CH* s, SQLINTEGER l), { return Api::ExecDirect(h, In(s, l)); })
ZV_EXPORT SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT h, SQLSMALLINT* c) { return Api::NumResultCols(h, c); }
// The column name is written through Out with cap in characters; nl, t, s, d and nu are passed on
// as given for Api to fill.
ZV_EXPORT_AW(SQLDescribeCol,
             (SQLHSTMT h, SQLUSMALLINT c, CH* n, SQLSMALLINT cap, SQLSMALLINT* nl, SQLSMALLINT* t, SQLULEN* s,
              SQLSMALLINT* d, SQLSMALLINT* nu),
             { return Api::DescribeCol(h, c, Out(n, cap), nl, t, s, d, nu); })
ZV_EXPORT_AW(SQLColAttribute,
             (SQLHSTMT h, SQLUSMALLINT c, SQLUSMALLINT f, SQLPOINTER ca, SQLSMALLINT b, SQLSMALLINT* l, SQLLEN* na),
             { return Api::ColAttribute(h, c, f, ca, b, l, na, kWide); })
ZV_EXPORT SQLRETURN SQL_API SQLBindCol(SQLHSTMT h, SQLUSMALLINT c, SQLSMALLINT t, SQLPOINTER p, SQLLEN b, SQLLEN* i)
{
    // There is one form only: the C type t, not the entry point, says how the buffer p is read.
    return Api::BindCol(h, c, t, p, b, i);
}
ZV_EXPORT SQLRETURN SQL_API SQLFetch(SQLHSTMT h) { return Api::Fetch(h); }
// The orientation o and the offset off are passed on unchanged; each fetch call has its own Api
// function.
ZV_EXPORT SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT h, SQLSMALLINT o, SQLLEN off)
{
    return Api::FetchScroll(h, o, off);
}
// This is the ODBC 2 fetch: n and s are the row count and row status outputs, handed to Api as
// given.
ZV_EXPORT SQLRETURN SQL_API SQLExtendedFetch(SQLHSTMT h, SQLUSMALLINT o, SQLLEN off, SQLULEN* n, SQLUSMALLINT* s)
{
    return Api::ExtendedFetch(h, o, off, n, s);
}
// Like BindCol, this has a single form: the C type t decides how p is filled.
ZV_EXPORT SQLRETURN SQL_API SQLGetData(SQLHSTMT h, SQLUSMALLINT c, SQLSMALLINT t, SQLPOINTER p, SQLLEN b, SQLLEN* i)
{
    return Api::GetData(h, c, t, p, b, i);
}
// RowCount, MoreResults, CloseCursor and Cancel take only the statement, plus an output for the
// count.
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
// Both the input text and the output buffer use this call's SQLINTEGER lengths; outl gets the
// length Api reports.
ZV_EXPORT_AW(SQLNativeSql, (SQLHDBC h, CH* in, SQLINTEGER inl, CH* out, SQLINTEGER cap, SQLINTEGER* outl),
             { return Api::NativeSql(h, In(in, inl), Out(out, cap), outl); })
ZV_EXPORT_AW(SQLGetCursorName, (SQLHSTMT h, CH* n, SQLSMALLINT cap, SQLSMALLINT* l),
             { return Api::GetCursorName(h, Out(n, cap), l); })
ZV_EXPORT_AW(SQLSetCursorName, (SQLHSTMT h, CH* n, SQLSMALLINT l), { return Api::SetCursorName(h, In(n, l)); })
ZV_EXPORT SQLRETURN SQL_API SQLEndTran(SQLSMALLINT t, SQLHANDLE h, SQLSMALLINT c) { return Api::EndTran(t, h, c); }

// Catalog functions. Most take only names: catalog, schema and table, and
// for some one more name.
#define ZV_CAT3(c, cl, s, sl, t, tl)                                                                                   \
    Api::CatalogArgs a;                                                                                                \
    a.s[0] = In(c, cl);                                                                                                \
    a.s[1] = In(s, sl);                                                                                                \
    a.s[2] = In(t, tl)
// clang-format off
#define ZV_CATALOG_NAMES3(NAME, CALL)                                                                                  \
    ZV_EXPORT_AW(NAME, (SQLHSTMT h, CH* c, SQLSMALLINT cl, CH* s, SQLSMALLINT sl, CH* t, SQLSMALLINT tl), {            \
        ZV_CAT3(c, cl, s, sl, t, tl);                                                                                  \
        return Api::Catalog(h, Api::CatalogCall::CALL, a);                                                             \
    })
// ZV_CAT3 declares the local CatalogArgs a and leaves off its last semicolon. Each body ends that
// statement and then fills further fields: s[3] here, s[3] to s[5] for SQLForeignKeys, and n1 to
// n3 for the numeric options of SQLStatistics and SQLSpecialColumns. Every catalog call then goes
// to the single Api::Catalog, told apart by CatalogCall.
#define ZV_CATALOG_NAMES4(NAME, CALL)                                                                                  \
    ZV_EXPORT_AW(NAME,                                                                                                 \
                 (SQLHSTMT h, CH* c, SQLSMALLINT cl, CH* s, SQLSMALLINT sl, CH* t, SQLSMALLINT tl, CH* n,              \
                  SQLSMALLINT nl), {                                                                                   \
        ZV_CAT3(c, cl, s, sl, t, tl);                                                                                  \
        a.s[3] = In(n, nl);                                                                                            \
        return Api::Catalog(h, Api::CatalogCall::CALL, a);                                                             \
    })
// clang-format on

ZV_CATALOG_NAMES4(SQLTables, Tables)
ZV_CATALOG_NAMES4(SQLColumns, Columns)
ZV_CATALOG_NAMES3(SQLPrimaryKeys, PrimaryKeys)
ZV_EXPORT_AW(SQLForeignKeys,
             (SQLHSTMT h, CH* c, SQLSMALLINT cl, CH* s, SQLSMALLINT sl, CH* t, SQLSMALLINT tl, CH* fc, SQLSMALLINT fcl,
              CH* fs, SQLSMALLINT fsl, CH* ft, SQLSMALLINT ftl),
             {
                 ZV_CAT3(c, cl, s, sl, t, tl);
                 a.s[3] = In(fc, fcl);
                 a.s[4] = In(fs, fsl);
                 a.s[5] = In(ft, ftl);
                 return Api::Catalog(h, Api::CatalogCall::ForeignKeys, a);
             })
ZV_EXPORT_AW(SQLStatistics,
             (SQLHSTMT h, CH* c, SQLSMALLINT cl, CH* s, SQLSMALLINT sl, CH* t, SQLSMALLINT tl, SQLUSMALLINT u,
              SQLUSMALLINT r),
             {
                 ZV_CAT3(c, cl, s, sl, t, tl);
                 a.n1 = u;
                 a.n2 = r;
                 return Api::Catalog(h, Api::CatalogCall::Statistics, a);
             })
ZV_EXPORT_AW(SQLSpecialColumns,
             (SQLHSTMT h, SQLUSMALLINT id, CH* c, SQLSMALLINT cl, CH* s, SQLSMALLINT sl, CH* t, SQLSMALLINT tl,
              SQLUSMALLINT sc, SQLUSMALLINT nu),
             {
                 ZV_CAT3(c, cl, s, sl, t, tl);
                 a.n1 = id;
                 a.n2 = sc;
                 a.n3 = nu;
                 return Api::Catalog(h, Api::CatalogCall::SpecialColumns, a);
             })
ZV_CATALOG_NAMES3(SQLProcedures, Procedures)
ZV_CATALOG_NAMES4(SQLProcedureColumns, ProcedureColumns)
ZV_CATALOG_NAMES3(SQLTablePrivileges, TablePrivileges)
ZV_CATALOG_NAMES4(SQLColumnPrivileges, ColumnPrivileges)

// Diagnostics.
ZV_EXPORT_AW(SQLGetDiagRec,
             (SQLSMALLINT t, SQLHANDLE h, SQLSMALLINT r, CH* st, SQLINTEGER* n, CH* m, SQLSMALLINT cap, SQLSMALLINT* l),
             { return Api::GetDiagRec(t, h, r, Out(st, 6), n, Out(m, cap), l); })
ZV_EXPORT_AW(SQLGetDiagField,
             (SQLSMALLINT t, SQLHANDLE h, SQLSMALLINT r, SQLSMALLINT f, SQLPOINTER v, SQLSMALLINT b, SQLSMALLINT* l),
             { return Api::GetDiagField(t, h, r, f, v, b, l, kWide); })
ZV_EXPORT_AW(SQLError,
             (SQLHENV e, SQLHDBC d, SQLHSTMT s, CH* st, SQLINTEGER* n, CH* m, SQLSMALLINT cap, SQLSMALLINT* l),
             { return Api::Error(e, d, s, Out(st, 6), n, Out(m, cap), l); })

// Descriptors.
ZV_EXPORT_AW(SQLGetDescField, (SQLHDESC h, SQLSMALLINT r, SQLSMALLINT f, SQLPOINTER v, SQLINTEGER b, SQLINTEGER* l),
             { return Api::GetDescField(h, r, f, v, b, l, kWide); })
ZV_EXPORT_AW(SQLSetDescField, (SQLHDESC h, SQLSMALLINT r, SQLSMALLINT f, SQLPOINTER v, SQLINTEGER b),
             { return Api::SetDescField(h, r, f, v, b, kWide); })
ZV_EXPORT_AW(SQLGetDescRec,
             (SQLHDESC h, SQLSMALLINT r, CH* n, SQLSMALLINT cap, SQLSMALLINT* nl, SQLSMALLINT* t, SQLSMALLINT* st,
              SQLLEN* len, SQLSMALLINT* p, SQLSMALLINT* sc, SQLSMALLINT* nu),
             { return Api::GetDescRec(h, r, Out(n, cap), nl, t, st, len, p, sc, nu); })
ZV_EXPORT SQLRETURN SQL_API SQLSetDescRec(SQLHDESC h, SQLSMALLINT r, SQLSMALLINT t, SQLSMALLINT st, SQLLEN len,
                                          SQLSMALLINT p, SQLSMALLINT sc, SQLPOINTER d, SQLLEN* sl, SQLLEN* ind)
{
    // This call carries no character data, so it has one form; d, sl and ind are pointers handed
    // on unchanged.
    return Api::SetDescRec(h, r, t, st, len, p, sc, d, sl, ind);
}
// s is the source and d the target descriptor, in the order ODBC gives them.
ZV_EXPORT SQLRETURN SQL_API SQLCopyDesc(SQLHDESC s, SQLHDESC d) { return Api::CopyDesc(s, d); }

// Handle checks of the driver itself: the test driver is loaded without the
// Driver Manager, so every pointer reaches the driver as the application
// gave it.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The entry points the tests call, each by its name without "SQL".
// clang-format off
#define ZV_DRIVER_API(X)                                                                      \
    X(AllocHandle) X(FreeHandle) X(SetEnvAttr) X(GetEnvAttr) X(DriverConnect) X(Disconnect) \
    X(GetConnectAttr) X(NumResultCols) X(Fetch) X(GetStmtAttr) X(GetDescField) X(GetDiagRec)          \
    X(GetFunctions) X(SetConnectAttr) X(ExecDirect) X(EndTran) X(FreeStmt)
// clang-format on

struct DriverApi {
    // Handle from dlopen of the driver library; Load and the SQLGetFunctions test both look
    // symbols up in it directly.
    void* lib = nullptr;
// One member per entry of ZV_DRIVER_API, typed from the sql.h declaration of SQL<name>, so every
// call through it is checked against the header's signature.
#define ZV_API_POINTER(name) decltype(&::SQL##name) name = nullptr;
    ZV_DRIVER_API(ZV_API_POINTER)
#undef ZV_API_POINTER

    template<class F> void Load(F& f, const char* name)
    {
        // A failed ASSERT_NE returns only from Load, so SetUpTestSuite still loads the remaining
        // names and each missing symbol is reported by its own name.
        f = reinterpret_cast<F>(dlsym(lib, name));
        ASSERT_NE(f, nullptr) << name;
    }
};

class HandleCheck : public ::testing::Test {
protected:
    // Shared by every test of the suite and filled once in SetUpTestSuite, so the tests and the
    // static Calls lambdas reach the driver through the same pointers.
    static DriverApi api;
    // Fresh handles for each test, made in SetUp; a test that frees one itself must null it so
    // TearDown skips it.
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    SQLHSTMT stmt = nullptr;
    SQLHDESC desc = nullptr;

    static void SetUpTestSuite()
    {
        // The driver library is found only through this variable; without it the suite fails
        // before any entry point is looked up.
        const char* path = std::getenv("ZV_KIT_TEST_DRIVER");
        ASSERT_NE(path, nullptr);
        // RTLD_NOW makes an unresolved symbol fail here instead of at first call; RTLD_LOCAL keeps
        // the driver's symbols out of the global scope, so they are reached only through api.lib.
        api.lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(api.lib, nullptr) << dlerror();
// "SQL" #name joins into one literal, so Fetch looks up "SQLFetch".
#define ZV_API_LOAD(name) api.Load(api.name, "SQL" #name);
        ZV_DRIVER_API(ZV_API_LOAD)
#undef ZV_API_LOAD
    }

    void SetUp() override
    {
        // The ODBC version is set on the environment before the connection is allocated, because
        // ODBC 3 refuses to allocate a connection on an environment without a version.
        ASSERT_EQ(SQL_SUCCESS, api.AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env));
        ASSERT_EQ(SQL_SUCCESS,
                  api.SetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
        ASSERT_EQ(SQL_SUCCESS, api.AllocHandle(SQL_HANDLE_DBC, env, &dbc));
        // SQL_SUCCEEDED also accepts SQL_SUCCESS_WITH_INFO, so the connect may return with info.
        SQLRETURN rc =
            api.DriverConnect(dbc, nullptr, (SQLCHAR*)"DSN=zvtest", SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        ASSERT_TRUE(SQL_SUCCEEDED(rc));
        ASSERT_EQ(SQL_SUCCESS, api.AllocHandle(SQL_HANDLE_STMT, dbc, &stmt));
        // An explicit descriptor allocated on the connection; it is the live descriptor handed to
        // the descriptor calls.
        ASSERT_EQ(SQL_SUCCESS, api.AllocHandle(SQL_HANDLE_DESC, dbc, &desc));
    }

    // Frees in reverse order of allocation; desc and stmt are checked because a test may already
    // have freed them and set them to null.
    void TearDown() override
    {
        if (desc) api.FreeHandle(SQL_HANDLE_DESC, desc);
        if (stmt) api.FreeHandle(SQL_HANDLE_STMT, stmt);
        api.Disconnect(dbc);
        api.FreeHandle(SQL_HANDLE_DBC, dbc);
        api.FreeHandle(SQL_HANDLE_ENV, env);
    }

    // Reads the statement's implicit row descriptor; the statement owns it, so the first test uses
    // it as a descriptor that dies when its statement is freed.
    SQLHDESC ImplicitRowDesc(SQLHSTMT s)
    {
        SQLHDESC ird = nullptr;
        EXPECT_EQ(SQL_SUCCESS, api.GetStmtAttr(s, SQL_ATTR_IMP_ROW_DESC, &ird, 0, nullptr));
        return ird;
    }

    struct Call {
        std::string name;
        SQLSMALLINT type;  // of the handle it takes
        // Makes one call on the given handle, with out-arguments valid enough that only the handle
        // can cause SQL_INVALID_HANDLE.
        std::function<SQLRETURN(SQLHANDLE)> run;
    };
    // Calls on each kind of handle; the last one frees the descriptor it is given.
    static std::vector<Call> Calls()
    {
        // SQLFreeHandle must stay last: on the live descriptor it succeeds and frees it, so any
        // call after it would run on a freed handle.
        return {
            {"SQLGetEnvAttr", SQL_HANDLE_ENV,
             [](SQLHANDLE h) {
                 SQLINTEGER v;
                 return api.GetEnvAttr(h, SQL_ATTR_ODBC_VERSION, &v, 0, nullptr);
             }},
            {"SQLGetConnectAttr", SQL_HANDLE_DBC,
             [](SQLHANDLE h) {
                 SQLUINTEGER v;
                 return api.GetConnectAttr(h, SQL_ATTR_AUTOCOMMIT, &v, 0, nullptr);
             }},
            {"SQLFetch", SQL_HANDLE_STMT, [](SQLHANDLE h) { return api.Fetch(h); }},
            {"SQLNumResultCols", SQL_HANDLE_STMT,
             [](SQLHANDLE h) {
                 SQLSMALLINT n;
                 return api.NumResultCols(h, &n);
             }},
            {"SQLGetDiagRec", SQL_HANDLE_STMT,
             [](SQLHANDLE h) {
                 SQLCHAR state[6], text[64];
                 SQLINTEGER native;
                 SQLSMALLINT len;
                 // The handle type passed is always STATEMENT, so a handle of another kind must be
                 // caught by the driver's own type check.
                 return api.GetDiagRec(SQL_HANDLE_STMT, h, 1, state, &native, text, sizeof text, &len);
             }},
            {"SQLGetDescField", SQL_HANDLE_DESC,
             [](SQLHANDLE h) {
                 SQLSMALLINT n;
                 // Record 0 holds the header fields, where SQL_DESC_COUNT lives, so the call is
                 // valid on any descriptor.
                 return api.GetDescField(h, 0, SQL_DESC_COUNT, &n, 0, nullptr);
             }},
            {"SQLFreeHandle", SQL_HANDLE_DESC, [](SQLHANDLE h) { return api.FreeHandle(SQL_HANDLE_DESC, h); }},
        };
    }
};

DriverApi HandleCheck::api;

TEST_F(HandleCheck, OnlyLiveHandlesOfTheRightTypeAreServed)
{
    // Builds three handles that were valid once: a freed statement, the implicit descriptor it
    // owned, and a freed explicit descriptor.
    SQLHSTMT freedStmt = nullptr;
    ASSERT_EQ(SQL_SUCCESS, api.AllocHandle(SQL_HANDLE_STMT, dbc, &freedStmt));
    SQLHDESC freedIrd = ImplicitRowDesc(freedStmt);
    ASSERT_EQ(SQL_SUCCESS, api.FreeHandle(SQL_HANDLE_STMT, freedStmt));
    SQLHDESC freedDesc = nullptr;
    ASSERT_EQ(SQL_SUCCESS, api.AllocHandle(SQL_HANDLE_DESC, dbc, &freedDesc));
    ASSERT_EQ(SQL_SUCCESS, api.FreeHandle(SQL_HANDLE_DESC, freedDesc));
    // Static so its bytes are all zero and its address stays fixed; zeros + 128 points into memory
    // whose every byte is zero.
    alignas(64) static char zeros[4096] = {};
    long onStack[64] = {};

    // Pointers that were never handles, or no longer are; each call must return SQL_INVALID_HANDLE
    // on every one.
    const std::vector<std::pair<std::string, SQLHANDLE>> invalid = {
        {"null", nullptr},
        {"zeroed memory", zeros + 128},
        {"stack memory", onStack + 8},
        {"unmapped address", reinterpret_cast<SQLHANDLE>(std::uintptr_t{0x10})},
        {"inside a statement", static_cast<char*>(stmt) + 64},
        {"freed statement", freedStmt},
        {"descriptor of a freed statement", freedIrd},
        {"freed descriptor", freedDesc},
    };
    const std::vector<std::pair<SQLSMALLINT, SQLHANDLE>> live = {
        {SQL_HANDLE_ENV, env}, {SQL_HANDLE_DBC, dbc}, {SQL_HANDLE_STMT, stmt}, {SQL_HANDLE_DESC, desc}};
    for (const auto& call : Calls()) {
        // The invalid handles are tried before the live ones, so the freeing call reaches the live
        // descriptor only after all other checks.
        for (const auto& [what, h] : invalid) EXPECT_EQ(SQL_INVALID_HANDLE, call.run(h)) << call.name << " on " << what;
        for (const auto& [type, h] : live) {
            // A live handle of another kind must be refused; one of the matching kind must pass
            // the handle check, though the call may still fail for another reason.
            if (type != call.type)
                EXPECT_EQ(SQL_INVALID_HANDLE, call.run(h)) << call.name << " on handle type " << type;
            else
                EXPECT_NE(SQL_INVALID_HANDLE, call.run(h)) << call.name;
        }
    }
    // desc was freed by the SQLFreeHandle call in the loop, so it now has to be rejected, even
    // with a null output pointer.
    EXPECT_EQ(SQL_INVALID_HANDLE, api.GetDescField(desc, 0, SQL_DESC_COUNT, nullptr, 0, nullptr));
    // Keeps TearDown from freeing the descriptor a second time.
    desc = nullptr;  // freed by the last call
}

TEST_F(HandleCheck, UnknownHandleTypeOnALiveHandleIsRecordedThere)
{
    const std::vector<std::pair<std::string, SQLHANDLE>> live = {
        {"environment", env}, {"connection", dbc}, {"statement", stmt}, {"descriptor", desc}};
    for (const auto& [what, h] : live) {
        for (const char* call : {"SQLAllocHandle", "SQLFreeHandle"}) {
            SQLHANDLE out = nullptr;
            // 99 is used as a handle type that no call accepts.
            SQLRETURN rc = std::string(call) == "SQLAllocHandle" ? api.AllocHandle(99, h, &out) : api.FreeHandle(99, h);
            // The handle is live, so the driver must answer SQL_ERROR and record a diagnostic, not
            // return SQL_INVALID_HANDLE.
            EXPECT_EQ(SQL_ERROR, rc) << call << " on the " << what;
            SQLCHAR state[6] = {0}, text[128];
            SQLINTEGER native;
            SQLSMALLINT len;
            // The diagnostic is read from the handle it was recorded on, under that handle's real
            // type, found by matching h against the fixture's handles.
            SQLSMALLINT type = h == env    ? SQL_HANDLE_ENV
                               : h == dbc  ? SQL_HANDLE_DBC
                               : h == stmt ? SQL_HANDLE_STMT
                                           : SQL_HANDLE_DESC;
            ASSERT_EQ(SQL_SUCCESS, api.GetDiagRec(type, h, 1, state, &native, text, sizeof text, &len))
                << call << " on the " << what;
            EXPECT_STREQ("HY092", reinterpret_cast<char*>(state)) << call << " on the " << what;
        }
    }
    SQLHANDLE out = nullptr;
    // With a null handle there is nowhere to record HY092, so the unknown type must give
    // SQL_INVALID_HANDLE.
    EXPECT_EQ(SQL_INVALID_HANDLE, api.AllocHandle(99, nullptr, &out));
    EXPECT_EQ(SQL_INVALID_HANDLE, api.FreeHandle(99, nullptr));
}

TEST_F(HandleCheck, StatementFreedWhileAnotherThreadCalls)
{
    // 200 rounds give the free many chances to land at different points inside a concurrent
    // SQLNumResultCols.
    for (int round = 0; round < 200; ++round) {
        SQLHSTMT s = nullptr;
        ASSERT_EQ(SQL_SUCCESS, api.AllocHandle(SQL_HANDLE_STMT, dbc, &s));
        std::atomic<bool> started{false};
        std::atomic<int> bad{0};
        std::thread prober([&] {
            for (int k = 0; k < 100000; ++k) {
                SQLSMALLINT n;
                SQLRETURN rc = api.NumResultCols(s, &n);
                // Set only after a call has returned, so the free below starts once the prober is
                // surely calling into the driver.
                started = true;
                // The first SQL_INVALID_HANDLE shows the free was seen; the prober stops there.
                if (rc == SQL_INVALID_HANDLE) return;
                // Before the free the only allowed answer is SQL_ERROR, since nothing was executed
                // on the statement; any other result counts as bad.
                if (rc != SQL_ERROR) ++bad;  // nothing prepared: HY010
            }
        });
        while (!started) std::this_thread::yield();
        // The free races with the prober's calls still in flight.
        ASSERT_EQ(SQL_SUCCESS, api.FreeHandle(SQL_HANDLE_STMT, s));
        prober.join();
        EXPECT_EQ(0, bad.load());
        // A null output pointer shows the freed handle is refused before any argument is used.
        EXPECT_EQ(SQL_INVALID_HANDLE, api.NumResultCols(s, nullptr));
    }
}

// Every ODBC function by its name and SQLGetFunctions id (SQLColAttributes,
// the ODBC 2 name of id 6, left out).
// clang-format off
#define ZV_ODBC_FUNCTIONS(X)                                                                                        \
    X(SQLAllocConnect, SQL_API_SQLALLOCCONNECT) X(SQLAllocEnv, SQL_API_SQLALLOCENV)                                 \
    X(SQLAllocHandle, SQL_API_SQLALLOCHANDLE) X(SQLAllocStmt, SQL_API_SQLALLOCSTMT)                                 \
    X(SQLBindCol, SQL_API_SQLBINDCOL) X(SQLBindParam, SQL_API_SQLBINDPARAM) X(SQLCancel, SQL_API_SQLCANCEL)         \
    X(SQLCancelHandle, SQL_API_SQLCANCELHANDLE) X(SQLCloseCursor, SQL_API_SQLCLOSECURSOR)                           \
    X(SQLColAttribute, SQL_API_SQLCOLATTRIBUTE) X(SQLColumns, SQL_API_SQLCOLUMNS) X(SQLConnect, SQL_API_SQLCONNECT) \
    X(SQLCopyDesc, SQL_API_SQLCOPYDESC) X(SQLDataSources, SQL_API_SQLDATASOURCES)                                   \
    X(SQLDescribeCol, SQL_API_SQLDESCRIBECOL) X(SQLDisconnect, SQL_API_SQLDISCONNECT)                               \
    X(SQLEndTran, SQL_API_SQLENDTRAN) X(SQLError, SQL_API_SQLERROR) X(SQLExecDirect, SQL_API_SQLEXECDIRECT)         \
    X(SQLExecute, SQL_API_SQLEXECUTE) X(SQLFetch, SQL_API_SQLFETCH) X(SQLFetchScroll, SQL_API_SQLFETCHSCROLL)       \
    X(SQLFreeConnect, SQL_API_SQLFREECONNECT) X(SQLFreeEnv, SQL_API_SQLFREEENV)                                     \
    X(SQLFreeHandle, SQL_API_SQLFREEHANDLE) X(SQLFreeStmt, SQL_API_SQLFREESTMT)                                     \
    X(SQLGetConnectAttr, SQL_API_SQLGETCONNECTATTR) X(SQLGetConnectOption, SQL_API_SQLGETCONNECTOPTION)             \
    X(SQLGetCursorName, SQL_API_SQLGETCURSORNAME) X(SQLGetData, SQL_API_SQLGETDATA)                                 \
    X(SQLGetDescField, SQL_API_SQLGETDESCFIELD) X(SQLGetDescRec, SQL_API_SQLGETDESCREC)                             \
    X(SQLGetDiagField, SQL_API_SQLGETDIAGFIELD) X(SQLGetDiagRec, SQL_API_SQLGETDIAGREC)                             \
    X(SQLGetEnvAttr, SQL_API_SQLGETENVATTR) X(SQLGetFunctions, SQL_API_SQLGETFUNCTIONS)                             \
    X(SQLGetInfo, SQL_API_SQLGETINFO) X(SQLGetStmtAttr, SQL_API_SQLGETSTMTATTR)                                     \
    X(SQLGetStmtOption, SQL_API_SQLGETSTMTOPTION) X(SQLGetTypeInfo, SQL_API_SQLGETTYPEINFO)                         \
    X(SQLNumResultCols, SQL_API_SQLNUMRESULTCOLS) X(SQLParamData, SQL_API_SQLPARAMDATA)                             \
    X(SQLPrepare, SQL_API_SQLPREPARE) X(SQLPutData, SQL_API_SQLPUTDATA) X(SQLRowCount, SQL_API_SQLROWCOUNT)         \
    X(SQLSetConnectAttr, SQL_API_SQLSETCONNECTATTR) X(SQLSetConnectOption, SQL_API_SQLSETCONNECTOPTION)             \
    X(SQLSetCursorName, SQL_API_SQLSETCURSORNAME) X(SQLSetDescField, SQL_API_SQLSETDESCFIELD)                       \
    X(SQLSetDescRec, SQL_API_SQLSETDESCREC) X(SQLSetEnvAttr, SQL_API_SQLSETENVATTR)                                 \
    X(SQLSetParam, SQL_API_SQLSETPARAM) X(SQLSetStmtAttr, SQL_API_SQLSETSTMTATTR)                                   \
    X(SQLSetStmtOption, SQL_API_SQLSETSTMTOPTION) X(SQLSpecialColumns, SQL_API_SQLSPECIALCOLUMNS)                   \
    X(SQLStatistics, SQL_API_SQLSTATISTICS) X(SQLTables, SQL_API_SQLTABLES) X(SQLTransact, SQL_API_SQLTRANSACT)     \
    X(SQLBulkOperations, SQL_API_SQLBULKOPERATIONS) X(SQLBrowseConnect, SQL_API_SQLBROWSECONNECT)                   \
    X(SQLColumnPrivileges, SQL_API_SQLCOLUMNPRIVILEGES) X(SQLDescribeParam, SQL_API_SQLDESCRIBEPARAM)               \
    X(SQLDriverConnect, SQL_API_SQLDRIVERCONNECT) X(SQLDrivers, SQL_API_SQLDRIVERS)                                 \
    X(SQLExtendedFetch, SQL_API_SQLEXTENDEDFETCH) X(SQLForeignKeys, SQL_API_SQLFOREIGNKEYS)                         \
    X(SQLMoreResults, SQL_API_SQLMORERESULTS) X(SQLNativeSql, SQL_API_SQLNATIVESQL)                                 \
    X(SQLNumParams, SQL_API_SQLNUMPARAMS) X(SQLParamOptions, SQL_API_SQLPARAMOPTIONS)                               \
    X(SQLPrimaryKeys, SQL_API_SQLPRIMARYKEYS) X(SQLProcedureColumns, SQL_API_SQLPROCEDURECOLUMNS)                   \
    X(SQLProcedures, SQL_API_SQLPROCEDURES) X(SQLSetPos, SQL_API_SQLSETPOS)                                         \
    X(SQLSetScrollOptions, SQL_API_SQLSETSCROLLOPTIONS) X(SQLTablePrivileges, SQL_API_SQLTABLEPRIVILEGES)           \
    X(SQLBindParameter, SQL_API_SQLBINDPARAMETER) X(SQLAllocHandleStd, SQL_API_SQLALLOCHANDLESTD)
// clang-format on

TEST_F(HandleCheck, GetFunctionsClaimsExactlyTheExportedFunctions)
{
    struct Function {
        const char* name;
        SQLUSMALLINT id;
    };
// #name stringizes the function, e.g. {"SQLFetch", SQL_API_SQLFETCH}.
#define ZV_FUNCTION_ROW(name, id) {#name, id},
    const Function functions[] = {ZV_ODBC_FUNCTIONS(ZV_FUNCTION_ROW)};
#undef ZV_FUNCTION_ROW
    // Bitmap of SQL_API_ODBC3_ALL_FUNCTIONS_SIZE words, 16 function ids in each.
    SQLUSMALLINT bits[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE] = {};
    ASSERT_EQ(SQL_SUCCESS, api.GetFunctions(dbc, SQL_API_ODBC3_ALL_FUNCTIONS, bits));
    size_t claimed = 0;
    for (const Function& f : functions) {
        const bool exported = dlsym(api.lib, f.name) != nullptr;
        // 2 is neither SQL_TRUE nor SQL_FALSE, so a call that never writes one fails the check
        // below.
        SQLUSMALLINT one = 2;
        ASSERT_EQ(SQL_SUCCESS, api.GetFunctions(dbc, f.id, &one));
        // Both the bitmap and the single-id answer must match whether the library exports the
        // symbol.
        EXPECT_EQ(exported, SQL_FUNC_EXISTS(bits, f.id) == SQL_TRUE) << f.name;
        EXPECT_EQ(exported ? SQL_TRUE : SQL_FALSE, one) << f.name;
        claimed += exported ? 1 : 0;
    }
    // No id outside the table is claimed.
    size_t bitsSet = 0;
    // Every id the bitmap can hold: SIZE * 16 of them, from 0 up.
    for (SQLUSMALLINT id = 0; id < SQL_API_ODBC3_ALL_FUNCTIONS_SIZE * 16; ++id)
        bitsSet += SQL_FUNC_EXISTS(bits, id) == SQL_TRUE ? 1 : 0;
    // Each listed id is distinct, so any bit beyond the claimed ones is an id outside the table.
    EXPECT_EQ(claimed, bitsSet);
    EXPECT_TRUE(SQL_FUNC_EXISTS(bits, SQL_API_SQLSETDESCREC));
}

// Without the Driver Manager, a rollback on the environment reaches the
// driver, which answers for every connection of it.
TEST_F(HandleCheck, RollbackOnTheEnvironmentAnswersForItsConnections)
{
    // Returns the SQLSTATE of the environment's first diagnostic record; state starts zeroed so
    // the string ends even if nothing is written.
    auto envState = [&] {
        SQLCHAR state[6] = {0}, text[512];
        SQLINTEGER native;
        SQLSMALLINT len;
        api.GetDiagRec(SQL_HANDLE_ENV, env, 1, state, &native, text, sizeof text, &len);
        return std::string(reinterpret_cast<char*>(state));
    };
    // Autocommit off keeps a transaction open on the connection after the statement runs.
    ASSERT_EQ(SQL_SUCCESS, api.SetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0));
    ASSERT_EQ(SQL_SUCCESS, api.ExecDirect(stmt, (SQLCHAR*)"ROWS 1", SQL_NTS));
    // The environment rollback is expected to succeed while "ROWS 1" is open on the statement.
    EXPECT_EQ(SQL_SUCCESS, api.EndTran(SQL_HANDLE_ENV, env, SQL_ROLLBACK));
    ASSERT_EQ(SQL_SUCCESS, api.FreeStmt(stmt, SQL_CLOSE));
    ASSERT_EQ(SQL_SUCCESS, api.ExecDirect(stmt, (SQLCHAR*)"NOCOLS", SQL_NTS));
    // After "NOCOLS", the same environment rollback must fail, leaving HYC00 on the environment.
    EXPECT_EQ(SQL_ERROR, api.EndTran(SQL_HANDLE_ENV, env, SQL_ROLLBACK));
    EXPECT_EQ("HYC00", envState());
    // 7 is neither SQL_COMMIT nor SQL_ROLLBACK, so HY012 is recorded.
    EXPECT_EQ(SQL_ERROR, api.EndTran(SQL_HANDLE_ENV, env, 7));
    EXPECT_EQ("HY012", envState());
    // A commit, then rollbacks on the environment and on the connection, must all succeed.
    EXPECT_EQ(SQL_SUCCESS, api.EndTran(SQL_HANDLE_ENV, env, SQL_COMMIT));
    EXPECT_EQ(SQL_SUCCESS, api.EndTran(SQL_HANDLE_ENV, env, SQL_ROLLBACK));
    EXPECT_EQ(SQL_SUCCESS, api.EndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK));
}

}  // namespace

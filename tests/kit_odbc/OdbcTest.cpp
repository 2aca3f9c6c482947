// The ODBC layer through the unixODBC Driver Manager and the canned test
// driver: handles and states, attributes, diagnostics, conversions, pieces,
// block cursors, catalogs, connecting, narrow and wide forms, cancel.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#include <sqlspi.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Copies exactly n UTF-16 units without looking for a terminator, widening each SQLWCHAR to
// char16_t. A caller can therefore compare a cut piece, such as the 3 units in front of a
// terminator, or text that holds no NUL at all.
std::u16string U16(const SQLWCHAR* w, size_t n)
{
    std::u16string s;
    for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char16_t>(w[i]));
    return s;
}

// Turns UTF-16 text into a NUL-terminated SQLWCHAR vector, so that data() can be passed with
// SQL_NTS. The vector must outlive the call that reads it, which is why callers keep it in a named
// local.
std::vector<SQLWCHAR> W(const std::u16string& s)
{
    std::vector<SQLWCHAR> v(s.begin(), s.end());
    v.push_back(0);
    return v;
}

// The first diagnostic record of a handle. rc keeps SQLGetDiagRec's own return and defaults to
// SQL_NO_DATA, so a test can tell that a handle holds no record at all; state and message are then
// empty.
struct Diag {
    std::string state;
    std::string message;
    SQLRETURN rc = SQL_NO_DATA;
};

// Reads record 1 only; a test that expects several records walks them itself. The 6-byte state
// buffer holds the five-character SQLSTATE and its NUL. A message that does not fit comes back cut
// with SQL_SUCCESS_WITH_INFO, which still counts as success here, so the fields are filled either
// way.
Diag FirstDiag(SQLSMALLINT type, SQLHANDLE h)
{
    Diag d;
    SQLCHAR state[6] = {0};
    SQLCHAR msg[1024] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    d.rc = SQLGetDiagRec(type, h, 1, state, &native, msg, sizeof msg, &len);
    if (SQL_SUCCEEDED(d.rc)) {
        d.state = reinterpret_cast<char*>(state);
        d.message = reinterpret_cast<char*>(msg);
    }
    return d;
}

// Joins state and message with a space for failure output. With no record, both parts are empty
// and the text is a single blank.
std::string Describe(SQLSMALLINT type, SQLHANDLE h)
{
    Diag d = FirstDiag(type, h);
    return d.state + " " + d.message;
}

// SetUp gives each test a fresh environment and connection handle. stmt is allocated only by
// Connect or by the test itself, and connected records whether TearDown must disconnect. Tests
// that free or disconnect handles on their own clear these members, so TearDown does not act on
// those handles again.
class Odbc : public ::testing::Test {
protected:
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    bool connected = false;

    // Every test starts as an ODBC 3 application; Reinit switches a test to ODBC 2.
    void SetUp() override { Init(SQL_OV_ODBC3); }

    // The version must be set on the environment before a connection handle is allocated from it,
    // so these three calls have to stay in this order.
    void Init(SQLINTEGER version)
    {
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env));
        ASSERT_EQ(SQL_SUCCESS, SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                             reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(version)), 0));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc));
    }

    // Frees children before parents: the statement, then the session, then the connection and
    // environment handles. Null handles and an unconnected dbc are skipped, so a test that stopped
    // before connecting is torn down without calls on handles it never made.
    void TearDown() override
    {
        if (stmt) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (connected) SQLDisconnect(dbc);
        if (dbc) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
    }

    // TearDown frees the handles but does not clear the members, so they are reset here before
    // Init fills them again. Without this, the test's own TearDown at the end would free the old
    // handles a second time.
    void Reinit(SQLINTEGER version)
    {
        TearDown();
        stmt = SQL_NULL_HSTMT;
        dbc = SQL_NULL_HDBC;
        env = SQL_NULL_HENV;
        connected = false;
        Init(version);
    }

    // Connects with SQL_DRIVER_NOPROMPT and no window, so a missing setting fails instead of
    // prompting. The completed connection string is copied to out, and connected is set, only on
    // success, so TearDown disconnects only a live connection. The return code goes back to the
    // test, failures included.
    SQLRETURN DriverConnect(const std::string& cs, std::string* out = nullptr)
    {
        SQLCHAR buf[1024];
        SQLSMALLINT len = 0;
        SQLRETURN rc =
            SQLDriverConnect(dbc, nullptr, (SQLCHAR*)cs.c_str(), SQL_NTS, buf, sizeof buf, &len, SQL_DRIVER_NOPROMPT);
        if (SQL_SUCCEEDED(rc)) {
            connected = true;
            if (out) *out = reinterpret_cast<char*>(buf);
        }
        return rc;
    }

    // The common path: connect through the zvtest DSN (or the given string), then allocate the
    // statement most tests use. A failed connect is reported with the connection's first
    // diagnostic.
    void Connect(const std::string& cs = "DSN=zvtest")
    {
        SQLRETURN rc = DriverConnect(cs);
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << Describe(SQL_HANDLE_DBC, dbc);
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt));
    }

    // A column-wise block of n rows: ids as bigints and names as 8-byte texts,
    // with the row status array and the fetched count.
    void BindIdsAndNames(SQLULEN n, SQLBIGINT* ids, SQLLEN* idInd, char (*names)[8], SQLLEN* nameInd,
                         SQLUSMALLINT* status, SQLULEN* fetched)
    {
        // Integer attribute values travel in the SQLPOINTER argument, hence the cast of n. Every
        // later fetch writes the status and fetched pointers, so the caller's arrays must outlive
        // the cursor.
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)n, 0));
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, status, 0));
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, fetched, 0));
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_SBIGINT, ids, 0, idInd));
        // The buffer length is one 8-byte name cell. With column-wise binding this length is also
        // the step from one row's cell to the next, so a name of more than 7 bytes is cut.
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 2, SQL_C_CHAR, names, sizeof names[0], nameInd));
    }

    void Exec(const std::string& sql)
    {
        // SQL_SUCCESS_WITH_INFO is also accepted. A failure is reported with the statement text
        // and its first diagnostic.
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << sql << ": " << Describe(SQL_HANDLE_STMT, stmt);
    }

    std::string GetText(SQLUSMALLINT col)
    {
        char buf[4096];
        SQLLEN ind = 0;
        // Reads the whole cell as narrow text into 4096 bytes. Errors and NULL come back as marker
        // strings in angle brackets, so a comparison with the expected value fails with readable
        // output instead of stopping the test.
        SQLRETURN rc = SQLGetData(stmt, col, SQL_C_CHAR, buf, sizeof buf, &ind);
        if (!SQL_SUCCEEDED(rc)) return "<error " + Describe(SQL_HANDLE_STMT, stmt) + ">";
        if (ind == SQL_NULL_DATA) return "<null>";
        return buf;
    }

    // One value of a one-row statement.
    std::string Scalar(const std::string& sql)
    {
        // Closes any open cursor first, since a new statement cannot start while one is open
        // (24000). It closes again after reading, so the handle is ready for the next call. Only
        // SQL_SUCCESS from the fetch counts; an empty result gives "<fetch>".
        SQLFreeStmt(stmt, SQL_CLOSE);
        if (!SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS)))
            return "<exec " + Describe(SQL_HANDLE_STMT, stmt) + ">";
        if (SQLFetch(stmt) != SQL_SUCCESS) return "<fetch>";
        std::string v = GetText(1);
        SQLFreeStmt(stmt, SQL_CLOSE);
        return v;
    }

    // Only for information types that answer with a string: the 512-byte buffer starts zeroed and
    // is read up to its NUL.
    std::string Info(SQLUSMALLINT type)
    {
        char buf[512] = {0};
        SQLSMALLINT len = 0;
        SQLRETURN rc = SQLGetInfo(dbc, type, buf, sizeof buf, &len);
        if (!SQL_SUCCEEDED(rc)) return "<error " + Describe(SQL_HANDLE_DBC, dbc) + ">";
        return buf;
    }

    // Collects one column of every remaining row. It stops at the first fetch that is not
    // SQL_SUCCESS, which is SQL_NO_DATA or a row with a warning. It then closes the cursor so the
    // statement can run again.
    std::vector<std::string> Column(SQLUSMALLINT col)
    {
        std::vector<std::string> out;
        while (SQLFetch(stmt) == SQL_SUCCESS) out.push_back(GetText(col));
        SQLFreeStmt(stmt, SQL_CLOSE);
        return out;
    }
};

// ---- handles and states ---------------------------------------------------

TEST_F(Odbc, FunctionSequenceAndCursorStates)
{
    Connect();
    // No statement yet.
    EXPECT_EQ(SQL_ERROR, SQLFetch(stmt));
    // Nothing was prepared or executed on this handle, so both SQLFetch and SQLExecute are out of
    // sequence.
    EXPECT_EQ("HY010", FirstDiag(SQL_HANDLE_STMT, stmt).state);
    EXPECT_EQ(SQL_ERROR, SQLExecute(stmt));
    EXPECT_EQ("HY010", FirstDiag(SQL_HANDLE_STMT, stmt).state);
    SQLLEN rows = 0;
    // Without a statement SQLRowCount fails too; its state is not checked here.
    EXPECT_EQ(SQL_ERROR, SQLRowCount(stmt, &rows));

    // ROWS n answers n rows of two columns: an id counting from 1 and a name "row1", "row2" and so
    // on, as the block cursor tests below show. Here there are 3 rows.
    Exec("ROWS 3");
    // A cursor is open: another statement may not start on the handle.
    EXPECT_EQ(SQL_ERROR, SQLExecDirect(stmt, (SQLCHAR*)"ROWS 1", SQL_NTS));
    EXPECT_EQ("24000", FirstDiag(SQL_HANDLE_STMT, stmt).state);
    // Before the first fetch there is no row to read.
    char buf[16];
    SQLLEN ind;
    EXPECT_EQ(SQL_ERROR, SQLGetData(stmt, 1, SQL_C_CHAR, buf, sizeof buf, &ind));
    EXPECT_EQ("24000", FirstDiag(SQL_HANDLE_STMT, stmt).state);
    EXPECT_EQ(SQL_SUCCESS, SQLRowCount(stmt, &rows));
    // A result set reports a row count of -1, since the query affected no rows.
    EXPECT_EQ(-1, rows);

    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
    // Column 0 is the bookmark column, and bookmarks are off by default. It therefore counts as a
    // bad column number (07009), just like column 3, which lies past the two columns of ROWS 3.
    EXPECT_EQ(SQL_ERROR, SQLGetData(stmt, 0, SQL_C_CHAR, buf, sizeof buf, &ind));
    EXPECT_EQ("07009", FirstDiag(SQL_HANDLE_STMT, stmt).state);
    EXPECT_EQ(SQL_ERROR, SQLGetData(stmt, 3, SQL_C_CHAR, buf, sizeof buf, &ind));
    EXPECT_EQ("07009", FirstDiag(SQL_HANDLE_STMT, stmt).state);
    SQLCHAR name[32];
    SQLSMALLINT nl, type, digits, nullable;
    SQLULEN size;
    EXPECT_EQ(SQL_ERROR, SQLDescribeCol(stmt, 9, name, sizeof name, &nl, &type, &size, &digits, &nullable));
    EXPECT_EQ("07009", FirstDiag(SQL_HANDLE_STMT, stmt).state);
    // The cursor is forward-only, so any direction other than next is refused with HY106.
    EXPECT_EQ(SQL_ERROR, SQLFetchScroll(stmt, SQL_FETCH_PRIOR, 0));
    EXPECT_EQ("HY106", FirstDiag(SQL_HANDLE_STMT, stmt).state);

    // These fetches bring rows 2 and 3. After the last row SQL_NO_DATA repeats rather than
    // failing, and the cursor stays open until it is closed.
    EXPECT_EQ(SQL_SUCCESS, SQLFetch(stmt));
    EXPECT_EQ(SQL_SUCCESS, SQLFetch(stmt));
    EXPECT_EQ(SQL_NO_DATA, SQLFetch(stmt));
    EXPECT_EQ(SQL_NO_DATA, SQLFetch(stmt));
    EXPECT_EQ(SQL_SUCCESS, SQLCloseCursor(stmt));
    // The second close finds no open cursor, so it is an invalid cursor state.
    EXPECT_EQ(SQL_ERROR, SQLCloseCursor(stmt));
    EXPECT_EQ("24000", FirstDiag(SQL_HANDLE_STMT, stmt).state);
    // With the cursor closed there is no further result set to move to.
    EXPECT_EQ(SQL_NO_DATA, SQLMoreResults(stmt));
}

TEST_F(Odbc, PreparedStatementRunsAgainOnEveryExecute)
{
    Connect();
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)"ROWS 2", SQL_NTS));
    SQLSMALLINT cols = 0;
    // SQLNumResultCols answers after SQLPrepare alone, before any execute: ROWS 2 reports its two
    // columns.
    ASSERT_EQ(SQL_SUCCESS, SQLNumResultCols(stmt, &cols));
    EXPECT_EQ(2, cols);
    SQLSMALLINT params = -1;
    EXPECT_EQ(SQL_SUCCESS, SQLNumParams(stmt, &params));
    EXPECT_EQ(0, params);
    // Column closes the cursor after reading, which lets the second SQLExecute start. With the
    // cursor still open, the execute would be refused just as SQLExecDirect is above with 24000.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << Describe(SQL_HANDLE_STMT, stmt);
        EXPECT_EQ((std::vector<std::string>{"1", "2"}), Column(1)) << "round " << round;
    }
}

TEST_F(Odbc, StatementWithoutColumnsLeavesNoCursor)
{
    Connect();
    // NOCOLS is a statement without a result set. In the rollback tests it is also the statement
    // that counts as a change of data.
    Exec("NOCOLS");
    SQLSMALLINT cols = -1;
    ASSERT_EQ(SQL_SUCCESS, SQLNumResultCols(stmt, &cols));
    EXPECT_EQ(0, cols);
    SQLLEN rows = 0;
    // SQLRowCount answers for a statement without columns; the count itself is not checked.
    EXPECT_EQ(SQL_SUCCESS, SQLRowCount(stmt, &rows));
    // No result set means no cursor, so fetching is an invalid cursor state (24000) rather than
    // SQL_NO_DATA.
    EXPECT_EQ(SQL_ERROR, SQLFetch(stmt));
    EXPECT_EQ("24000", FirstDiag(SQL_HANDLE_STMT, stmt).state);
    // The handle takes the next statement at once.
    Exec("ROWS 1");
    EXPECT_EQ(SQL_SUCCESS, SQLFetch(stmt));
}

TEST_F(Odbc, FailedCloseLeavesAWarningAndAClosedCursor)
{
    Connect();
    // The CLOSEFAILS word makes the test driver fail when the cursor is closed. SQLCloseCursor
    // still ends the cursor, and reports the failure as a general warning (01000) with
    // SQL_SUCCESS_WITH_INFO rather than as an error.
    Exec("ROWS 2 CLOSEFAILS");
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLCloseCursor(stmt));
    Diag d = FirstDiag(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ("01000", d.state);
    EXPECT_NE(std::string::npos, d.message.find("fails to close the cursor")) << d.message;
    EXPECT_EQ(SQL_ERROR, SQLFetch(stmt));  // no cursor
    // The handle takes a new statement at once, so the failed close left no cursor behind.
    Exec("ROWS 1");
    EXPECT_EQ(SQL_SUCCESS, SQLFetch(stmt));
}

TEST_F(Odbc, FreedStatementAndDisconnectFreesStatements)
{
    Connect();
    SQLHSTMT other;
    // other is freed while its cursor is open. The Driver Manager then answers SQL_INVALID_HANDLE
    // for the stale value, which shows the open cursor did not prevent the free.
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &other));
    ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(other, (SQLCHAR*)"ROWS 5", SQL_NTS));
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(other));
    ASSERT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_STMT, other));
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLFetch(other));
    // Disconnect with an open cursor frees it; the statement handle is gone.
    Exec("ROWS 5");
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
    // SQLDisconnect succeeds with stmt's cursor open and frees stmt. stmt is therefore cleared, so
    // TearDown does not free it again, and Connect allocates a fresh one.
    ASSERT_EQ(SQL_SUCCESS, SQLDisconnect(dbc));
    connected = false;
    stmt = SQL_NULL_HSTMT;
    Connect();
    EXPECT_EQ("1", Scalar("ROWS 1"));
}

TEST_F(Odbc, StatementTextWithNulIsRefused)
{
    Connect();
    // sizeof text - 1 drops only the final terminator. The length of 20 therefore counts LASTSQL
    // (7), the embedded NUL (1) and the 12 bytes behind it.
    const char text[] = "LASTSQL\0 WHERE x = 1";
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)text, sizeof text - 1);
    EXPECT_EQ(SQL_ERROR, rc);
    // HY090 (invalid length) with a message naming NUL: the text is refused rather than cut at the
    // NUL.
    EXPECT_EQ("HY090", FirstDiag(SQL_HANDLE_STMT, stmt).state);
    EXPECT_NE(std::string::npos, FirstDiag(SQL_HANDLE_STMT, stmt).message.find("NUL"));
    // SQLPrepare applies the same check.
    EXPECT_EQ(SQL_ERROR, SQLPrepare(stmt, (SQLCHAR*)text, sizeof text - 1));
    // A length that stops before the NUL is fine.
    EXPECT_EQ(SQL_SUCCESS, SQLExecDirect(stmt, (SQLCHAR*)text, 7));
    // LASTSQL answers one row whose first column is the statement text received, here exactly the
    // 7 bytes given.
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
    EXPECT_EQ("LASTSQL", GetText(1));
}

TEST_F(Odbc, CursorNamesUnbindAndNativeSql)
{
    Connect();
    SQLCHAR name[64];
    SQLSMALLINT len = 0;
    // Only the SQL_CUR prefix of the default cursor name is checked.
    ASSERT_EQ(SQL_SUCCESS, SQLGetCursorName(stmt, name, sizeof name, &len));
    EXPECT_EQ(0, std::strncmp(reinterpret_cast<char*>(name), "SQL_CUR", 7));
    ASSERT_EQ(SQL_SUCCESS, SQLSetCursorName(stmt, (SQLCHAR*)"orders_cursor", SQL_NTS));
    ASSERT_EQ(SQL_SUCCESS, SQLGetCursorName(stmt, name, sizeof name, &len));
    EXPECT_STREQ("orders_cursor", reinterpret_cast<char*>(name));
    SQLHSTMT other;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &other));
    // Cursor names are compared without regard to case. The upper-case spelling on a second
    // statement of the same connection is therefore a duplicate (3C000).
    EXPECT_EQ(SQL_ERROR, SQLSetCursorName(other, (SQLCHAR*)"ORDERS_CURSOR", SQL_NTS));
    EXPECT_EQ("3C000", FirstDiag(SQL_HANDLE_STMT, other).state);
    SQLFreeHandle(SQL_HANDLE_STMT, other);

    SQLINTEGER v = 0;
    SQLLEN ind = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_SLONG, &v, 0, &ind));
    // The binding is removed before the execute, so the fetch leaves v at 0 instead of writing row
    // 1's id.
    ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_UNBIND));
    Exec("ROWS 1");
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
    EXPECT_EQ(0, v);

    SQLCHAR out[64];
    SQLINTEGER outLen = 0;
    // outLen is 17, the number of characters in "SELECT {fn NOW()}".
    ASSERT_EQ(SQL_SUCCESS, SQLNativeSql(dbc, (SQLCHAR*)"SELECT {fn NOW()}", SQL_NTS, out, sizeof out, &outLen));
    EXPECT_EQ(17, outLen);
}

TEST_F(Odbc, NativeSqlGivesTheDataStoresTextUnderTheBufferRules)
{
    Connect();
    // The canned store writes statements in upper case.
    SQLCHAR out[64];
    SQLINTEGER outLen = 0;
    // The test driver's native form is the upper-cased text, with the same 17 characters.
    ASSERT_EQ(SQL_SUCCESS, SQLNativeSql(dbc, (SQLCHAR*)"select {fn now()}", SQL_NTS, out, sizeof out, &outLen));
    EXPECT_STREQ("SELECT {FN NOW()}", reinterpret_cast<char*>(out));
    EXPECT_EQ(17, outLen);
    // Cut to the buffer, with the whole length.
    SQLCHAR small[8];
    // An 8-character text into an 8-byte buffer: 7 characters fit with the NUL, the call warns
    // with 01004, and outLen still reports the full 8.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLNativeSql(dbc, (SQLCHAR*)"select 1", 8, small, sizeof small, &outLen));
    EXPECT_EQ("01004", FirstDiag(SQL_HANDLE_DBC, dbc).state);
    EXPECT_STREQ("SELECT ", reinterpret_cast<char*>(small));
    EXPECT_EQ(8, outLen);
    // A null output buffer of length 0 asks only for the length: 6 for "rows 2".
    ASSERT_EQ(SQL_SUCCESS, SQLNativeSql(dbc, (SQLCHAR*)"rows 2", SQL_NTS, nullptr, 0, &outLen));
    EXPECT_EQ(6, outLen);
    // Wide: lengths in characters.
    auto in = W(u"select 'd\u00e9j\u00e0'");
    SQLWCHAR wout[6];
    // Wide lengths are in characters. The text has 13: "select", a blank, and the quoted word of 4
    // characters with its 2 quotes. The 6-character buffer takes 5 of them plus the terminator.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLNativeSqlW(dbc, in.data(), SQL_NTS, wout, 6, &outLen));
    EXPECT_EQ(13, outLen);
    EXPECT_EQ(u"SELEC", U16(wout, 5));
    EXPECT_EQ(0, wout[5]);
    // The store's refusal, and bad arguments.
    EXPECT_EQ(SQL_ERROR, SQLNativeSql(dbc, (SQLCHAR*)"error", SQL_NTS, out, sizeof out, &outLen));
    // The word "error" makes the test driver refuse the statement (42000). The message quotes the
    // text in its upper-cased native form.
    Diag d = FirstDiag(SQL_HANDLE_DBC, dbc);
    EXPECT_EQ("42000", d.state);
    EXPECT_NE(std::string::npos, d.message.find("refuses the statement ERROR")) << d.message;
    // A negative buffer length is refused with HY090.
    EXPECT_EQ(SQL_ERROR, SQLNativeSql(dbc, (SQLCHAR*)"select 1", SQL_NTS, out, -1, &outLen));
    EXPECT_EQ("HY090", FirstDiag(SQL_HANDLE_DBC, dbc).state);
}

TEST_F(Odbc, RollbackAfterAStatementThatMayChangeDataIsRefused)
{
    Connect();
    // Every rollback in this test goes through the connection handle.
    auto rollback = [&] { return SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK); };
    // HYC00 with this text is how the driver refuses to undo a change it has already applied.
    auto refused = [&](SQLSMALLINT type, SQLHANDLE h) {
        Diag d = FirstDiag(type, h);
        EXPECT_EQ("HYC00", d.state);
        EXPECT_NE(std::string::npos, d.message.find("applied already; this data source has no transactions"))
            << d.message;
    };
    // Auto-commit (the default): every statement is committed as it runs.
    Exec("NOCOLS");
    // Even after NOCOLS, which counts as a change, nothing is pending in auto-commit mode.
    EXPECT_EQ(SQL_SUCCESS, rollback());

    // From here on statements are no longer committed one by one. The driver tracks whether
    // anything that may change data has been sent since the last commit.
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0));
    // Queries and catalog calls change nothing.
    Exec("ROWS 2");
    ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_CLOSE));
    ASSERT_EQ(SQL_SUCCESS, SQLTables(stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_CLOSE));
    // The cursors are closed first. Only a query and a catalog call lie behind this rollback, and
    // neither marked the connection.
    EXPECT_EQ(SQL_SUCCESS, rollback());

    // A change: refused, also again, through SQLTransact and on the
    // environment, until a commit.
    Exec("NOCOLS");
    // The first refusal; the next one shows that the mark survives it.
    EXPECT_EQ(SQL_ERROR, rollback());
    refused(SQL_HANDLE_DBC, dbc);
    EXPECT_EQ(SQL_ERROR, rollback());
    // SQLTransact with a null environment acts on the connection and meets the same refusal.
    EXPECT_EQ(SQL_ERROR, SQLTransact(SQL_NULL_HENV, dbc, SQL_ROLLBACK));
    refused(SQL_HANDLE_DBC, dbc);
    // On the environment handle the rollback reaches this connection too, and it fails.
    EXPECT_EQ(SQL_ERROR, SQLEndTran(SQL_HANDLE_ENV, env, SQL_ROLLBACK));
    // A commit clears the mark. After it, rollbacks on both the connection and the environment
    // succeed.
    EXPECT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
    EXPECT_EQ(SQL_SUCCESS, rollback());
    EXPECT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_ENV, env, SQL_ROLLBACK));

    // Prepared is sent; executed again after a commit, sent again.
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)"NOCOLS", SQL_NTS));
    // The refusal comes before any SQLExecute: preparing NOCOLS alone marked the connection.
    EXPECT_EQ(SQL_ERROR, rollback());
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt));
    EXPECT_EQ(SQL_SUCCESS, SQLTransact(SQL_NULL_HENV, dbc, SQL_COMMIT));
    // Each execute counts as a new change: the execute after a commit marks the connection again.
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt));
    EXPECT_EQ(SQL_ERROR, rollback());

    // Turning auto-commit on commits.
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0));
    // The rollback succeeds right after auto-commit is switched off again, because switching it on
    // cleared the mark.
    EXPECT_EQ(SQL_SUCCESS, rollback());

    // A new connection starts with nothing to roll back.
    Exec("NOCOLS");
    // The statement is freed and cleared before the disconnect so that TearDown leaves it alone.
    // Connect then allocates a new one.
    ASSERT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_STMT, stmt));
    stmt = SQL_NULL_HSTMT;
    ASSERT_EQ(SQL_SUCCESS, SQLDisconnect(dbc));
    connected = false;
    Connect();
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0));
    EXPECT_EQ(SQL_SUCCESS, rollback());

    // An ODBC 2 application gets the ODBC 2 state.
    Reinit(SQL_OV_ODBC2);
    Connect();
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0));
    Exec("NOCOLS");
    // S1C00 is the ODBC 2 spelling of HYC00, chosen because Reinit set the ODBC 2 version.
    EXPECT_EQ(SQL_ERROR, SQLTransact(SQL_NULL_HENV, dbc, SQL_ROLLBACK));
    EXPECT_EQ("S1C00", FirstDiag(SQL_HANDLE_DBC, dbc).state);
}

// The data store tells as it sends a statement whether it may change data:
// one that fails once sent marks the connection all the same, one refused
// before it is sent marks nothing; in auto-commit mode nothing is marked.
TEST_F(Odbc, RollbackFollowsWhatTheDataStoreToldAsItSent)
{
    Connect();
    auto rollback = [&] { return SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK); };
    // Closes the cursor only after a success, since a failed statement leaves no cursor.
    auto run = [&](const char* sql) {
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
        if (SQL_SUCCEEDED(rc)) SQLFreeStmt(stmt, SQL_CLOSE);
        return rc;
    };
    // In auto-commit mode even a statement that is sent and then fails marks nothing.
    EXPECT_EQ(SQL_ERROR, run("NOCOLS FAILS"));
    EXPECT_EQ(SQL_SUCCESS, rollback());

    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0));
    // ERROR is refused before it is sent, whether executed or prepared, so the connection is not
    // marked.
    EXPECT_EQ(SQL_ERROR, run("ERROR"));
    EXPECT_EQ(SQL_ERROR, SQLPrepare(stmt, (SQLCHAR*)"ERROR 5", SQL_NTS));
    EXPECT_EQ(SQL_SUCCESS, rollback());
    // NOCOLS FAILS is sent and then fails with HY000. The data store said as it sent it that it
    // may change data, so the connection is marked despite the error.
    EXPECT_EQ(SQL_ERROR, run("NOCOLS FAILS"));
    EXPECT_EQ("HY000", FirstDiag(SQL_HANDLE_STMT, stmt).state);
    EXPECT_EQ(SQL_ERROR, rollback());
    EXPECT_EQ("HYC00", FirstDiag(SQL_HANDLE_DBC, dbc).state);
    EXPECT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
    // SQLPrepare also sends the statement, so its failure after sending marks the connection again
    // after the commit.
    EXPECT_EQ(SQL_ERROR, SQLPrepare(stmt, (SQLCHAR*)"NOCOLS FAILS", SQL_NTS));
    EXPECT_EQ(SQL_ERROR, rollback());
}

// ---- attributes --------------------------------------------------------------

TEST_F(Odbc, StatementAttributesTheDriverCannotHonour)
{
    Connect();
    // Only a forward-only cursor exists. A request for a static cursor is replaced with 01S02
    // (option value changed), and reading back shows the type actually in use.
    SQLRETURN rc = SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_STATIC, 0);
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, rc);
    EXPECT_EQ("01S02", FirstDiag(SQL_HANDLE_STMT, stmt).state);
    SQLULEN v = 99;
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, &v, 0, nullptr));
    EXPECT_EQ(SQL_CURSOR_FORWARD_ONLY, v);
    // Lock concurrency is likewise accepted with a warning rather than refused.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, (SQLPOINTER)SQL_CONCUR_LOCK, 0));
    // A scrollable cursor is refused outright with HYC00 instead of being replaced.
    EXPECT_EQ(SQL_ERROR, SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_SCROLLABLE, (SQLPOINTER)SQL_SCROLLABLE, 0));
    EXPECT_EQ("HYC00", FirstDiag(SQL_HANDLE_STMT, stmt).state);
    // SQL_ATTR_MAX_ROWS is honoured.
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, (SQLPOINTER)2, 0));
    // Under SQL_ATTR_MAX_ROWS of 2, only 2 of the 5 rows are delivered.
    Exec("ROWS 5");
    EXPECT_EQ(2u, Column(1).size());
    // Parameters are not supported.
    SQLINTEGER p = 1;
    SQLLEN pl = 0;
    // Parameter binding is refused with HYC00, optional feature not implemented.
    EXPECT_EQ(SQL_ERROR, SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &p, 0, &pl));
    EXPECT_EQ("HYC00", FirstDiag(SQL_HANDLE_STMT, stmt).state);
}

// An attribute value given to SQLSetStmtAttr or SQLSetConnectAttr and what follows.
struct AttrCase {
    const char* what;
    SQLINTEGER attr;
    SQLULEN value;
    SQLRETURN rc;
    const char* state;     // of the first record, "" for none
    SQLULEN readBack = 0;  // statements: what SQLGetStmtAttr answers after the call
};

TEST_F(Odbc, StatementAttributesSetAndReadBack)
{
    Connect();
    // The cases run in order on one statement, and readBack is what the attribute holds after each
    // call. A refused value therefore reads back whatever an earlier row set: "row array size 0"
    // reads 5 because the row before it set 5. Reordering the rows changes what they must expect.
    const AttrCase cases[] = {
        {"row array size", SQL_ATTR_ROW_ARRAY_SIZE, 5, SQL_SUCCESS, "", 5},
        {"row array size 0", SQL_ATTR_ROW_ARRAY_SIZE, 0, SQL_ERROR, "HY024", 5},
        {"row bind type", SQL_ATTR_ROW_BIND_TYPE, 24, SQL_SUCCESS, "", 24},
        {"max rows", SQL_ATTR_MAX_ROWS, 7, SQL_SUCCESS, "", 7},
        {"query timeout", SQL_ATTR_QUERY_TIMEOUT, 3, SQL_SUCCESS, "", 3},
        {"noscan", SQL_ATTR_NOSCAN, SQL_NOSCAN_ON, SQL_SUCCESS, "", SQL_NOSCAN_ON},
        {"keyset size", SQL_ATTR_KEYSET_SIZE, 4, SQL_SUCCESS, "", 4},
        {"metadata id", SQL_ATTR_METADATA_ID, 5, SQL_SUCCESS, "", SQL_TRUE},
        {"insensitive cursor", SQL_ATTR_CURSOR_SENSITIVITY, SQL_INSENSITIVE, SQL_SUCCESS, "", SQL_INSENSITIVE},
        {"sensitive cursor", SQL_ATTR_CURSOR_SENSITIVITY, SQL_SENSITIVE, SQL_ERROR, "HYC00", SQL_INSENSITIVE},
        {"unspecified cursor", SQL_ATTR_CURSOR_SENSITIVITY, SQL_UNSPECIFIED, SQL_SUCCESS, "", SQL_UNSPECIFIED},
        {"no event by default", SQL_ATTR_ASYNC_STMT_EVENT, 0, SQL_SUCCESS, "", 0},
        {"an event", SQL_ATTR_ASYNC_STMT_EVENT, 0x1000, SQL_ERROR, "HYC00", 0},
        {"forward-only cursor", SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_FORWARD_ONLY, SQL_SUCCESS, "",
         SQL_CURSOR_FORWARD_ONLY},
        {"maximum length", SQL_ATTR_MAX_LENGTH, 10, SQL_SUCCESS_WITH_INFO, "01S02", 0},
        {"retrieve data off", SQL_ATTR_RETRIEVE_DATA, SQL_RD_OFF, SQL_SUCCESS_WITH_INFO, "01S02", SQL_RD_ON},
        {"simulated cursor", SQL_ATTR_SIMULATE_CURSOR, SQL_SC_UNIQUE, SQL_SUCCESS_WITH_INFO, "01S02",
         SQL_SC_NON_UNIQUE},
        {"bookmarks", SQL_ATTR_USE_BOOKMARKS, SQL_UB_VARIABLE, SQL_ERROR, "HYC00", SQL_UB_OFF},
        {"automatic IPD", SQL_ATTR_ENABLE_AUTO_IPD, SQL_TRUE, SQL_ERROR, "HYC00", SQL_FALSE},
    };
    // Any nonzero metadata id, such as 5, reads back as SQL_TRUE. "maximum length" is accepted
    // with 01S02 yet reads back 0, so no limit is kept.
    for (const AttrCase& c : cases) {
        EXPECT_EQ(c.rc, SQLSetStmtAttr(stmt, c.attr, reinterpret_cast<SQLPOINTER>(c.value), 0)) << c.what;
        // An empty expected state means no record at all. Each call clears the records left by the
        // one before it, and FirstDiag leaves the state empty when it finds none.
        EXPECT_EQ(c.state, FirstDiag(SQL_HANDLE_STMT, stmt).state) << c.what;
        // 12345 is a sentinel that no case expects, so a get that writes nothing is caught.
        SQLULEN v = 12345;
        ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, c.attr, &v, 0, nullptr)) << c.what;
        EXPECT_EQ(c.readBack, v) << c.what;
    }
    // A pointer attribute reads back as the pointer.
    SQLULEN fetched = 0;
    // A pointer attribute is read back through a SQLPOINTER and must equal the address that was
    // given.
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0));
    SQLPOINTER p = nullptr;
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &p, 0, nullptr));
    EXPECT_EQ(static_cast<SQLPOINTER>(&fetched), p);
    // The cursor attributes cannot change while a cursor is open; the
    // implementation descriptors cannot be replaced.
    Exec("ROWS 2");
    // Concurrency is a cursor attribute. It cannot change while ROWS 2's cursor is open (24000);
    // the next line closes that cursor.
    EXPECT_EQ(SQL_ERROR, SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, (SQLPOINTER)SQL_CONCUR_READ_ONLY, 0));
    EXPECT_EQ("24000", FirstDiag(SQL_HANDLE_STMT, stmt).state);
    SQLFreeStmt(stmt, SQL_CLOSE);
    // The implementation row descriptor belongs to the statement and cannot be replaced (HY017).
    EXPECT_EQ(SQL_ERROR, SQLSetStmtAttr(stmt, SQL_ATTR_IMP_ROW_DESC, nullptr, 0));
    EXPECT_EQ("HY017", FirstDiag(SQL_HANDLE_STMT, stmt).state);
    // A read-only attribute is not one that can be set.
    EXPECT_EQ(SQL_ERROR, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_NUMBER, (SQLPOINTER)3, 0));
    // SQL_ATTR_ROW_NUMBER can only be read, and 9999 is not an attribute at all; both give HY092.
    EXPECT_EQ("HY092", FirstDiag(SQL_HANDLE_STMT, stmt).state);
    EXPECT_EQ(SQL_ERROR, SQLSetStmtAttr(stmt, 9999, nullptr, 0));
    EXPECT_EQ("HY092", FirstDiag(SQL_HANDLE_STMT, stmt).state);
}

TEST_F(Odbc, ConnectionAttributesTheDriverOnlyTakes)
{
    Connect();
    // Only the return and first SQLSTATE are checked here. The login timeout is refused because
    // the connection is already made (HY011). Values the driver cannot honour are either refused
    // with HYC00 or, like the isolation level, replaced with 01S02. The "off" value of each such
    // feature (no event, no token, no transaction) is accepted.
    const AttrCase cases[] = {
        {"autocommit 7", SQL_ATTR_AUTOCOMMIT, 7, SQL_ERROR, "HY024"},
        {"login timeout when connected", SQL_ATTR_LOGIN_TIMEOUT, 5, SQL_ERROR, "HY011"},
        {"isolation level", SQL_ATTR_TXN_ISOLATION, SQL_TXN_SERIALIZABLE, SQL_SUCCESS_WITH_INFO, "01S02"},
        {"access mode 9", SQL_ATTR_ACCESS_MODE, 9, SQL_ERROR, "HY024"},
        {"connection timeout 0", SQL_ATTR_CONNECTION_TIMEOUT, 0, SQL_SUCCESS, ""},
        {"asynchronous execution", SQL_ATTR_ASYNC_ENABLE, SQL_ASYNC_ENABLE_ON, SQL_ERROR, "HYC00"},
        {"asynchronous functions off", SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE, SQL_ASYNC_DBC_ENABLE_OFF, SQL_SUCCESS, ""},
        {"asynchronous functions on", SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE, SQL_ASYNC_DBC_ENABLE_ON, SQL_ERROR, "HYC00"},
        {"return to pool", SQL_ATTR_DISCONNECT_BEHAVIOR, SQL_DB_RETURN_TO_POOL, SQL_SUCCESS, ""},
        {"disconnect", SQL_ATTR_DISCONNECT_BEHAVIOR, SQL_DB_DISCONNECT, SQL_ERROR, "HYC00"},
        {"no info token", SQL_ATTR_DBC_INFO_TOKEN, 0, SQL_SUCCESS, ""},
        {"an info token", SQL_ATTR_DBC_INFO_TOKEN, 0x1000, SQL_ERROR, "HYC00"},
        {"DTC done", SQL_ATTR_ENLIST_IN_DTC, SQL_DTC_DONE, SQL_SUCCESS, ""},
        {"a DTC transaction", SQL_ATTR_ENLIST_IN_DTC, 0x1000, SQL_ERROR, "HYC00"},
        {"no XA transaction", SQL_ATTR_ENLIST_IN_XA, 0, SQL_SUCCESS, ""},
        {"an XA transaction", SQL_ATTR_ENLIST_IN_XA, 0x1000, SQL_ERROR, "HYC00"},
        {"reset with another value", SQL_ATTR_RESET_CONNECTION, 5, SQL_ERROR, "HY024"},
        {"unknown attribute", 9999, 0, SQL_ERROR, "HY092"},
    };
    // The cases run one after another on the same live connection, and each one's state comes from
    // its own call alone.
    for (const AttrCase& c : cases) {
        EXPECT_EQ(c.rc, SQLSetConnectAttr(dbc, c.attr, reinterpret_cast<SQLPOINTER>(c.value), 0)) << c.what;
        EXPECT_EQ(c.state, FirstDiag(SQL_HANDLE_DBC, dbc).state) << c.what;
    }
}

TEST_F(Odbc, ConnectionAttributesBeforeAndAfterConnect)
{
    // These attributes are set before any connection exists and carry into the session that
    // Connect makes.
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, (SQLPOINTER)15, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_METADATA_ID, (SQLPOINTER)SQL_FALSE, 0));
    Connect();
    SQLUINTEGER v = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &v, 0, nullptr));
    EXPECT_EQ(SQL_AUTOCOMMIT_OFF, v);
    // The data source is read-only, so access mode reads as read-only without ever being set.
    ASSERT_EQ(SQL_SUCCESS, SQLGetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, &v, 0, nullptr));
    EXPECT_EQ(SQL_MODE_READ_ONLY, v);
    // A connection timeout of 30 is replaced by 0, the only value taken, with 01S02.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLSetConnectAttr(dbc, SQL_ATTR_CONNECTION_TIMEOUT, (SQLPOINTER)30, 0));
    EXPECT_EQ("01S02", FirstDiag(SQL_HANDLE_DBC, dbc).state);
    ASSERT_EQ(SQL_SUCCESS, SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_TIMEOUT, &v, 0, nullptr));
    EXPECT_EQ(0u, v);
    // A request for read-write is changed back to read-only, with 01S02.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLSetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, (SQLPOINTER)SQL_MODE_READ_WRITE, 0));
    EXPECT_EQ("01S02", FirstDiag(SQL_HANDLE_DBC, dbc).state);
    ASSERT_EQ(SQL_SUCCESS, SQLGetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, &v, 0, nullptr));
    EXPECT_EQ(SQL_MODE_READ_ONLY, v);
    ASSERT_EQ(SQL_SUCCESS, SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &v, 0, nullptr));
    EXPECT_EQ(SQL_CD_FALSE, v);
    // With nothing done in the session, both commit and rollback succeed.
    EXPECT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
    EXPECT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK));
    char cat[64] = {0};
    SQLINTEGER len = 0;
    // The current catalog is main, the catalog that the catalog tests list.
    ASSERT_EQ(SQL_SUCCESS, SQLGetConnectAttr(dbc, SQL_ATTR_CURRENT_CATALOG, cat, sizeof cat, &len));
    EXPECT_STREQ("main", cat);
}

TEST_F(Odbc, ResetConnectionKeepsTheDriversOwnProperties)
{
    Connect();
    EXPECT_EQ("CannedStore", Info(SQL_DBMS_NAME));
    std::string before = Scalar("STATS");
    // The statement is freed before the reset and cleared, so that TearDown leaves it alone.
    ASSERT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_STMT, stmt));
    stmt = SQL_NULL_HSTMT;
    // The Driver Manager passes the reset on to the driver.
    SQLRETURN rc =
        SQLSetConnectAttr(dbc, SQL_ATTR_RESET_CONNECTION, (SQLPOINTER)SQL_RESET_CONNECTION_YES, SQL_IS_INTEGER);
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << Describe(SQL_HANDLE_DBC, dbc);
    // After the reset the driver still reports the same DBMS name and read-only access mode,
    // properties of its own that the reset does not change.
    EXPECT_EQ("CannedStore", Info(SQL_DBMS_NAME));
    SQLUINTEGER v = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, &v, 0, nullptr));
    EXPECT_EQ(SQL_MODE_READ_ONLY, v);
}

TEST_F(Odbc, LoginTimeoutBoundsTheConnect)
{
    // A 1-second login timeout against a connect delayed by 4000 ms must fail with HYT00 well
    // before the delay ends. The 3500 ms bound leaves slack for a slow machine while staying below
    // 4000.
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, (SQLPOINTER)1, 0));
    auto start = std::chrono::steady_clock::now();
    SQLRETURN rc = DriverConnect("DSN=zvtest;ConnectDelayMs=4000");
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(SQL_ERROR, rc);
    EXPECT_EQ("HYT00", FirstDiag(SQL_HANDLE_DBC, dbc).state);
    EXPECT_LT(took, std::chrono::milliseconds(3500));
    // The handle can connect afterwards.
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, (SQLPOINTER)0, 0));
    // With a timeout of 0 the same handle connects normally.
    Connect();
    // SETTING followed by a key answers the value that setting has in the connection, here the
    // user configured for the DSN.
    EXPECT_EQ("alice", Scalar("SETTING UID"));
}

// ---- diagnostics -----------------------------------------------------------------

TEST_F(Odbc, DriverErrorsBecomeDiagnostics)
{
    Connect();
    // The word ERROR makes the driver refuse the statement with 42000.
    ASSERT_EQ(SQL_ERROR, SQLExecDirect(stmt, (SQLCHAR*)"ERROR", SQL_NTS));
    Diag d = FirstDiag(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ("42000", d.state);
    // Every driver message starts with two bracketed tags and a blank.
    EXPECT_EQ(0u, d.message.find("[Zelvar][ZelvarODBC] ")) << d.message;
    // The text comes from the driver's message file, or names the key when the file is missing.
    EXPECT_TRUE(d.message.find("refuses the statement ERROR") != std::string::npos ||
                d.message.find("TestStatementRefused (ERROR)") != std::string::npos)
        << d.message;
    SQLINTEGER count = 0;
    // Record 0 is the header. Its SQL_DIAG_NUMBER counts the records, one here.
    ASSERT_EQ(SQL_SUCCESS, SQLGetDiagField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_NUMBER, &count, 0, nullptr));
    EXPECT_EQ(1, count);
    char state[6];
    SQLSMALLINT len;
    ASSERT_EQ(SQL_SUCCESS, SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_SQLSTATE, state, sizeof state, &len));
    EXPECT_STREQ("42000", state);
    // A message buffer too small: truncated, full length reported.
    SQLCHAR small[8];
    SQLCHAR st[6];
    SQLINTEGER native;
    SQLSMALLINT full = 0;
    // An 8-byte buffer takes 7 characters and the NUL. The call warns, and full still reports the
    // whole message length.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, st, &native, small, sizeof small, &full));
    EXPECT_EQ(d.message.size(), static_cast<size_t>(full));
    EXPECT_EQ(d.message.substr(0, 7), reinterpret_cast<char*>(small));
    // Record 2 does not exist.
    EXPECT_EQ(SQL_NO_DATA, SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 2, st, &native, small, sizeof small, &full));
    // The next call clears the records.
    Exec("ROWS 1");
    // The next successful call clears the records, so record 1 is gone.
    EXPECT_EQ(SQL_NO_DATA, FirstDiag(SQL_HANDLE_STMT, stmt).rc);
}

TEST_F(Odbc, FailedConnectReportsAndSqlErrorDequeues)
{
    // FailConnect=1 in the connection string makes the connect fail with 08001.
    EXPECT_EQ(SQL_ERROR, DriverConnect("DSN=zvtest;FailConnect=1"));
    Diag d = FirstDiag(SQL_HANDLE_DBC, dbc);
    EXPECT_EQ("08001", d.state);
    EXPECT_NE(std::string::npos, d.message.find("no server answered")) << d.message;
    // SQLError hands each record out once, then SQL_NO_DATA.
    SQLCHAR st[6];
    SQLINTEGER native;
    SQLCHAR msg[512];
    SQLSMALLINT len;
    // The zvnouser DSN fails to connect, leaving one record.
    EXPECT_EQ(SQL_ERROR, DriverConnect("DSN=zvnouser"));
    int records = 0;
    // SQLError, unlike SQLGetDiagRec, removes each record as it hands it out. The loop therefore
    // counts 1, and the limit of 10 ends it should records keep coming.
    while (SQL_SUCCEEDED(SQLError(SQL_NULL_HENV, dbc, SQL_NULL_HSTMT, st, &native, msg, sizeof msg, &len)) &&
           records < 10)
        ++records;
    EXPECT_EQ(1, records);
    EXPECT_EQ(SQL_NO_DATA, SQLError(SQL_NULL_HENV, dbc, SQL_NULL_HSTMT, st, &native, msg, sizeof msg, &len));
}

TEST_F(Odbc, Odbc2ApplicationsGetOdbc2States)
{
    Reinit(SQL_OV_ODBC2);
    Connect();
    Exec("ROWS 1");
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
    char buf[8];
    SQLLEN ind;
    // ROWS 1 has two columns, so column 7 is invalid. An ODBC 2 application gets S1002 where ODBC
    // 3 gets 07009.
    EXPECT_EQ(SQL_ERROR, SQLGetData(stmt, 7, SQL_C_CHAR, buf, sizeof buf, &ind));
    EXPECT_EQ("S1002", FirstDiag(SQL_HANDLE_STMT, stmt).state);
    // TIMESTAMP columns are SQL_TIMESTAMP (11) for ODBC 2 applications.
    SQLFreeStmt(stmt, SQL_CLOSE);
    Exec("SELECT TYPES");
    SQLCHAR name[32];
    SQLSMALLINT nl, type, digits, nullable;
    SQLULEN size;
    // Column 8 of SELECT TYPES is the timestamp column.
    ASSERT_EQ(SQL_SUCCESS, SQLDescribeCol(stmt, 8, name, sizeof name, &nl, &type, &size, &digits, &nullable));
    EXPECT_EQ(SQL_TIMESTAMP, type);
}

// ---- conversions --------------------------------------------------------------------

struct ConvCase {
    const char* label;
    SQLUSMALLINT column;  // of SELECT TYPES
    SQLSMALLINT cType;
    SQLLEN bufLen;
    SQLRETURN rc;
    const char* state;  // first diagnostic, or ""
    // Called only when the get succeeds, with the buffer and the indicator as the driver left
    // them.
    std::function<void(const unsigned char* buf, SQLLEN ind)> check;
};

// Compares the first sizeof(T) bytes of the buffer with the expected value. The bytes are copied
// out with memcpy because the byte buffer need not be aligned for T. The indicator must equal that
// size, which is what fixed-length C types report.
template<class T> std::function<void(const unsigned char*, SQLLEN)> Is(T expected)
{
    return [expected](const unsigned char* b, SQLLEN ind) {
        T v;
        std::memcpy(&v, b, sizeof v);
        EXPECT_EQ(expected, v);
        EXPECT_EQ(static_cast<SQLLEN>(sizeof(T)), ind);
    };
}

// Compares up to the buffer's NUL. total is the whole value's length, which exceeds what was
// written when the value was cut.
std::function<void(const unsigned char*, SQLLEN)> Text(const std::string& s, SQLLEN total)
{
    return [s, total](const unsigned char* b, SQLLEN ind) {
        EXPECT_EQ(s, reinterpret_cast<const char*>(b));
        EXPECT_EQ(total, ind);
    };
}

// Counts UTF-16 units up to the terminator. totalBytes is the whole value in bytes, two per unit:
// for example 14 for the 7 units of -123456.
std::function<void(const unsigned char*, SQLLEN)> WText(const std::u16string& s, SQLLEN totalBytes)
{
    return [s, totalBytes](const unsigned char* b, SQLLEN ind) {
        const SQLWCHAR* w = reinterpret_cast<const SQLWCHAR*>(b);
        size_t n = 0;
        while (w[n]) ++n;
        EXPECT_EQ(s, U16(w, n));
        EXPECT_EQ(totalBytes, ind);
    };
}

// For failed gets. check is not called when the return is not a success, but the table still needs
// something to call.
std::function<void(const unsigned char*, SQLLEN)> Nothing()
{
    return [](const unsigned char*, SQLLEN) {};
}

// fraction is in billionths of a second, so .123456 becomes 123456000.
std::function<void(const unsigned char*, SQLLEN)> Timestamp(int y, int mo, int d, int h, int mi, int s, unsigned f)
{
    return [=](const unsigned char* b, SQLLEN ind) {
        SQL_TIMESTAMP_STRUCT ts;
        std::memcpy(&ts, b, sizeof ts);
        EXPECT_EQ(y, ts.year);
        EXPECT_EQ(mo, ts.month);
        EXPECT_EQ(d, ts.day);
        EXPECT_EQ(h, ts.hour);
        EXPECT_EQ(mi, ts.minute);
        EXPECT_EQ(s, ts.second);
        EXPECT_EQ(f, ts.fraction);
        EXPECT_EQ(static_cast<SQLLEN>(sizeof ts), ind);
    };
}

// Rebuilds the low 8 of the 16 val bytes, with val[0] the least significant, so magnitudes up to
// 2^64-1 can be checked. The indicator is not checked. sign is 1 for positive and 0 for negative.
std::function<void(const unsigned char*, SQLLEN)> Numeric(int sign, unsigned long long magnitude)
{
    return [=](const unsigned char* b, SQLLEN) {
        SQL_NUMERIC_STRUCT n;
        std::memcpy(&n, b, sizeof n);
        EXPECT_EQ(sign, n.sign);
        unsigned long long m = 0;
        for (int i = 7; i >= 0; --i) m = (m << 8) | n.val[i];
        EXPECT_EQ(magnitude, m);
    };
}

// gtest prints this label instead of the struct's raw bytes when a parameterised case fails.
void PrintTo(const ConvCase& c, std::ostream* os) { *os << c.label; }

// Built on the Odbc fixture, so each conversion case connects and runs on a fresh statement.
class Conversion : public Odbc, public ::testing::WithParamInterface<ConvCase> {};

TEST_P(Conversion, SqlToC)
{
    const ConvCase& c = GetParam();
    Connect();
    Exec("SELECT TYPES");
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
    // The buffer starts zeroed, so the text checks find a NUL after the bytes written. -12345
    // marks an indicator the driver never set.
    unsigned char buf[256];
    std::memset(buf, 0, sizeof buf);
    SQLLEN ind = -12345;
    // bufLen is passed rather than sizeof buf, so each case controls how much room the driver
    // sees.
    SQLRETURN rc = SQLGetData(stmt, c.column, c.cType, buf, c.bufLen, &ind);
    EXPECT_EQ(c.rc, rc) << Describe(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(std::string(c.state), FirstDiag(SQL_HANDLE_STMT, stmt).state);
    if (SQL_SUCCEEDED(rc)) c.check(buf, ind);
}

// In the table below, 3 bytes for 2.25 hold "2." and the NUL; 3 bytes for the 6-byte varchar hold
// only 2 bytes, cut inside a character; 22 bytes for the 26-character timestamp keep one fraction
// digit. Each of these warns with 01004 and reports the whole length.
const SQLRETURN OK = SQL_SUCCESS;
const SQLRETURN INFO = SQL_SUCCESS_WITH_INFO;
const SQLRETURN ERR = SQL_ERROR;

// SELECT TYPES has eight columns. Their first-row values are -9000000000, -123456, -12345, 1.5,
// 2.25, a narrow varchar, a wide varchar and a timestamp. Integers that do not fit their target
// give 22003, and so does a number whose digits cannot fit the text buffer, such as 11 characters
// into 5 bytes. A lost fractional part gives 01S07. Types that cannot convert give 07006, and text
// that is no number or date gives 22018. Labels become test names, so they must be unique and made
// only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Matrix, Conversion,
    ::testing::Values(
        ConvCase{"bigint_sbigint", 1, SQL_C_SBIGINT, 8, OK, "", Is<int64_t>(-9000000000LL)},
        ConvCase{"bigint_slong", 1, SQL_C_SLONG, 4, ERR, "22003", Nothing()},
        ConvCase{"bigint_char", 1, SQL_C_CHAR, 32, OK, "", Text("-9000000000", 11)},
        ConvCase{"bigint_char_short", 1, SQL_C_CHAR, 5, ERR, "22003", Nothing()},
        ConvCase{"bigint_double", 1, SQL_C_DOUBLE, 8, OK, "", Is<double>(-9e9)},
        ConvCase{"bigint_bit", 1, SQL_C_BIT, 1, ERR, "22003", Nothing()},
        ConvCase{"bigint_date", 1, SQL_C_TYPE_DATE, 6, ERR, "07006", Nothing()},
        ConvCase{"int_sshort", 2, SQL_C_SSHORT, 2, ERR, "22003", Nothing()},
        ConvCase{"int_slong", 2, SQL_C_SLONG, 4, OK, "", Is<int32_t>(-123456)},
        ConvCase{"int_ulong", 2, SQL_C_ULONG, 4, ERR, "22003", Nothing()},
        ConvCase{"int_wchar", 2, SQL_C_WCHAR, 64, OK, "", WText(u"-123456", 14)},
        ConvCase{"int_numeric", 2, SQL_C_NUMERIC, 19, OK, "", Numeric(0, 123456)},
        ConvCase{"int_default", 2, SQL_C_DEFAULT, 4, OK, "", Is<int32_t>(-123456)},
        ConvCase{"small_stinyint", 3, SQL_C_STINYINT, 1, ERR, "22003", Nothing()},
        ConvCase{"small_sshort", 3, SQL_C_SSHORT, 2, OK, "", Is<int16_t>(-12345)},
        ConvCase{"small_sbigint", 3, SQL_C_SBIGINT, 8, OK, "", Is<int64_t>(-12345)},
        ConvCase{"real_float", 4, SQL_C_FLOAT, 4, OK, "", Is<float>(1.5f)},
        ConvCase{"real_slong", 4, SQL_C_SLONG, 4, INFO, "01S07", Is<int32_t>(1)},
        ConvCase{"real_char", 4, SQL_C_CHAR, 32, OK, "", Text("1.5", 3)},
        ConvCase{"real_bit", 4, SQL_C_BIT, 1, INFO, "01S07", Is<unsigned char>(1)},
        ConvCase{"double_double", 5, SQL_C_DOUBLE, 8, OK, "", Is<double>(2.25)},
        ConvCase{"double_char_cut", 5, SQL_C_CHAR, 3, INFO, "01004", Text("2.", 4)},
        ConvCase{"double_numeric", 5, SQL_C_NUMERIC, 19, INFO, "01S07", Numeric(1, 2)},
        ConvCase{"double_utinyint", 5, SQL_C_UTINYINT, 1, INFO, "01S07", Is<unsigned char>(2)},
        ConvCase{"double_binary", 5, SQL_C_BINARY, 8, OK, "", Is<double>(2.25)},
        ConvCase{"double_binary_short", 5, SQL_C_BINARY, 4, ERR, "22003", Nothing()},
        ConvCase{"varchar_char", 6, SQL_C_CHAR, 64, OK, "", Text("h\xc3\xa9llo", 6)},
        ConvCase{"varchar_char_cut", 6, SQL_C_CHAR, 3, INFO, "01004", Text("h\xc3", 6)},
        ConvCase{"varchar_wchar", 6, SQL_C_WCHAR, 64, OK, "", WText(u"h\u00e9llo", 10)},
        ConvCase{"varchar_slong", 6, SQL_C_SLONG, 4, ERR, "22018", Nothing()},
        ConvCase{"varchar_date", 6, SQL_C_TYPE_DATE, 6, ERR, "22018", Nothing()},
        ConvCase{"wvarchar_char", 7, SQL_C_CHAR, 64, OK, "",
                 Text("w\xc3\xa9"
                      "de",
                      5)},
        ConvCase{"wvarchar_default", 7, SQL_C_DEFAULT, 64, OK, "", WText(u"w\u00e9de", 8)},
        ConvCase{"ts_timestamp", 8, SQL_C_TYPE_TIMESTAMP, 16, OK, "", Timestamp(2015, 1, 31, 10, 20, 30, 123456000)},
        ConvCase{"ts_odbc2_timestamp", 8, SQL_C_TIMESTAMP, 16, OK, "", Timestamp(2015, 1, 31, 10, 20, 30, 123456000)},
        ConvCase{"ts_date", 8, SQL_C_TYPE_DATE, 6, INFO, "01S07", Nothing()},
        ConvCase{"ts_time", 8, SQL_C_TYPE_TIME, 6, INFO, "01S07", Nothing()},
        ConvCase{"ts_char", 8, SQL_C_CHAR, 64, OK, "", Text("2015-01-31 10:20:30.123456", 26)},
        ConvCase{"ts_char_fraction_cut", 8, SQL_C_CHAR, 22, INFO, "01004", Text("2015-01-31 10:20:30.1", 26)},
        ConvCase{"ts_char_short", 8, SQL_C_CHAR, 10, ERR, "22003", Nothing()},
        ConvCase{"ts_slong", 8, SQL_C_SLONG, 4, ERR, "07006", Nothing()},
        ConvCase{"bad_c_type", 1, 12345, 8, ERR, "HY003", Nothing()}),
    [](const ::testing::TestParamInfo<ConvCase>& i) { return std::string(i.param.label); });

TEST_F(Odbc, NullValues)
{
    Connect();
    Exec("SELECT TYPES");
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
    // The second row of SELECT TYPES is all NULL.
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
    for (SQLUSMALLINT c = 1; c <= 8; ++c) {
        char buf[64];
        SQLLEN ind = 0;
        // Even as text, a NULL gives SQL_SUCCESS with SQL_NULL_DATA in the indicator.
        EXPECT_EQ(SQL_SUCCESS, SQLGetData(stmt, c, SQL_C_CHAR, buf, sizeof buf, &ind)) << c;
        EXPECT_EQ(SQL_NULL_DATA, ind) << c;
    }
    // Without an indicator a NULL cannot be returned.
    SQLFreeStmt(stmt, SQL_CLOSE);
    // The statement runs again to reach the NULL row with a fresh cursor.
    Exec("SELECT TYPES");
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
    SQLINTEGER v;
    // With no indicator pointer there is nowhere to report NULL, so the get fails with 22002.
    EXPECT_EQ(SQL_ERROR, SQLGetData(stmt, 2, SQL_C_SLONG, &v, 0, nullptr));
    EXPECT_EQ("22002", FirstDiag(SQL_HANDLE_STMT, stmt).state);
}

// ---- SQLGetData in pieces -------------------------------------------------------------

TEST_F(Odbc, GetDataInPiecesNarrow)
{
    Connect();
    // TEXT 100 gives one row with the same 100 characters in column 1, narrow, and in column 2,
    // wide.
    Exec("TEXT 100");
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
    std::string whole;
    char buf[16];
    SQLLEN ind = 0;
    // A buffer too small for the terminator and a character consumes nothing.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLGetData(stmt, 1, SQL_C_CHAR, buf, 1, &ind));
    EXPECT_EQ(133, ind);  // 100 characters, 33 of them two bytes long
    SQLRETURN rc;
    int pieces = 0;
    // The 1-byte call just before consumed nothing, since the buffer only had room for the
    // terminator. The first real piece therefore still reports all 133 bytes remaining.
    SQLLEN expectRemaining = 133;
    // Each piece's 01004 alone and whole, whatever pieces came before, on its column.
    auto checkPieceRecord = [&](SQLINTEGER col) {
        // Each piece replaces the records of the piece before it, so there is always exactly one
        // 01004 record.
        EXPECT_EQ("01004 [Zelvar][ZelvarODBC] String data, right truncated", Describe(SQL_HANDLE_STMT, stmt));
        SQLINTEGER records = 0, column = 0;
        SQLLEN row = 0;
        SQLCHAR text[128] = {0};
        SQLSMALLINT len = 0;
        SQLGetDiagField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_NUMBER, &records, 0, nullptr);
        SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_COLUMN_NUMBER, &column, 0, nullptr);
        SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr);
        SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_MESSAGE_TEXT, text, sizeof text, &len);
        EXPECT_EQ(1, records);
        EXPECT_EQ(col, column);
        // The row number is 1 for every piece, because each fetch here brings a single row.
        EXPECT_EQ(1, row);
        EXPECT_EQ("[Zelvar][ZelvarODBC] String data, right truncated", std::string(reinterpret_cast<char*>(text)));
        // 49 is the length of the message text read back.
        EXPECT_EQ(49, len);
    };
    // With 16 bytes, each piece carries 15 bytes and a NUL. The 133 bytes arrive as 8 cut pieces
    // (120 bytes), then a final SQL_SUCCESS with 13. The indicator always shows what remained
    // before the call: 133, 118, down to 28, then 13.
    while ((rc = SQLGetData(stmt, 1, SQL_C_CHAR, buf, sizeof buf, &ind)) == SQL_SUCCESS_WITH_INFO) {
        checkPieceRecord(1);
        EXPECT_EQ(expectRemaining, ind);
        // Every piece but the last fills the buffer, even inside a character.
        size_t n = std::strlen(buf);
        // A cut piece may end partway through a two-byte character; the pieces join back into the
        // whole text.
        EXPECT_EQ(15u, n);
        whole += buf;
        expectRemaining -= static_cast<SQLLEN>(n);
        // Stops the test if the driver never stops returning pieces.
        ASSERT_LT(++pieces, 20);
    }
    EXPECT_EQ(SQL_SUCCESS, rc);
    EXPECT_EQ(expectRemaining, ind);
    whole += buf;
    EXPECT_EQ(133u, whole.size());
    // Once the column has been read to its end, a further get answers SQL_NO_DATA.
    EXPECT_EQ(SQL_NO_DATA, SQLGetData(stmt, 1, SQL_C_CHAR, buf, sizeof buf, &ind));
    // The wide column in pieces of 3 characters plus the terminator.
    std::u16string w;
    // 8 bytes hold 3 UTF-16 units and the terminator. The 100 units therefore come as 33 cut
    // pieces of 3 and a last piece of 1.
    SQLWCHAR wbuf[4];
    while ((rc = SQLGetData(stmt, 2, SQL_C_WCHAR, wbuf, sizeof wbuf, &ind)) == SQL_SUCCESS_WITH_INFO) {
        checkPieceRecord(2);
        w += U16(wbuf, 3);
        ASSERT_LT(w.size(), 200u);
    }
    ASSERT_EQ(SQL_SUCCESS, rc);
    size_t n = 0;
    while (wbuf[n]) ++n;
    // The last piece is shorter, so its length is found by scanning for the terminator.
    w += U16(wbuf, n);
    EXPECT_EQ(100u, w.size());
    // Position 2 holds U+00E9, one unit in UTF-16 but one of the 33 two-byte characters in the
    // narrow column.
    EXPECT_EQ(u'\u00e9', w[2]);
    EXPECT_EQ(SQL_NO_DATA, SQLGetData(stmt, 2, SQL_C_WCHAR, wbuf, sizeof wbuf, &ind));
    // TEXT 100 has a single row.
    EXPECT_EQ(SQL_NO_DATA, SQLFetch(stmt));
}

TEST_F(Odbc, GetDataOnBoundColumnsAndAnyOrder)
{
    Connect();
    SQLUINTEGER ext = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetInfo(dbc, SQL_GETDATA_EXTENSIONS, &ext, sizeof ext, nullptr));
    // SQL_GD_ANY_COLUMN, SQL_GD_ANY_ORDER and SQL_GD_BOUND are the bits 1, 2 and 8. Masking with
    // 0xF also shows that SQL_GD_BLOCK (4) is not set.
    EXPECT_EQ(static_cast<SQLUINTEGER>(SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BOUND), ext & 0xF);
    SQLBIGINT id = 0;
    SQLLEN idInd = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_SBIGINT, &id, 0, &idInd));
    Exec("ROWS 2");
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
    // Column 1 is bound and filled by the fetch, yet column 2 and then column 1 are still read
    // with SQLGetData, out of order.
    EXPECT_EQ(1, id);
    EXPECT_EQ("row1", GetText(2));
    EXPECT_EQ("1", GetText(1));
    SQLBIGINT again = 0;
    // A fixed-length column already read once has nothing left, so a second get gives SQL_NO_DATA.
    EXPECT_EQ(SQL_NO_DATA, SQLGetData(stmt, 1, SQL_C_SBIGINT, &again, 0, nullptr));
}

// ---- block cursors ----------------------------------------------------------------------

TEST_F(Odbc, BlockCursorColumnWise)
{
    Connect();
    const SQLULEN N = 4;
    SQLBIGINT ids[N];
    SQLLEN idInd[N];
    char names[N][8];
    SQLLEN nameInd[N];
    SQLUSMALLINT status[N];
    SQLULEN fetched = 99;
    // The helper's ASSERTs only return from the helper, so ASSERT_NO_FATAL_FAILURE is what stops
    // this test when a binding failed.
    ASSERT_NO_FATAL_FAILURE(BindIdsAndNames(N, ids, idInd, names, nameInd, status, &fetched));
    Exec("ROWS 10");
    std::vector<SQLBIGINT> seen;
    std::vector<SQLULEN> counts;
    SQLRETURN rc;
    // ROWS 10 in blocks of 4 gives counts of 4, 4 and 2.
    while ((rc = SQLFetch(stmt)) != SQL_NO_DATA) {
        ASSERT_EQ(SQL_SUCCESS, rc) << Describe(SQL_HANDLE_STMT, stmt);
        counts.push_back(fetched);
        for (SQLULEN i = 0; i < fetched; ++i) {
            EXPECT_EQ(SQL_ROW_SUCCESS, status[i]);
            seen.push_back(ids[i]);
            EXPECT_EQ("row" + std::to_string(ids[i]), names[i]);
            EXPECT_EQ(static_cast<SQLLEN>(std::strlen(names[i])), nameInd[i]);
        }
        // In the last block the two unused status entries read SQL_ROW_NOROW.
        for (SQLULEN i = fetched; i < N; ++i) EXPECT_EQ(SQL_ROW_NOROW, status[i]);
    }
    EXPECT_EQ((std::vector<SQLULEN>{4, 4, 2}), counts);
    // The final SQL_NO_DATA fetch sets the fetched count to 0, overwriting the 2 of the last
    // block.
    EXPECT_EQ(0u, fetched);
    ASSERT_EQ(10u, seen.size());
    EXPECT_EQ(10, seen.back());
}

TEST_F(Odbc, RowErrorsInABlockFetch)
{
    Connect();
    // The first row's c_int does not fit a SMALLINT; the second row is NULL.
    SQLSMALLINT small[2] = {0, 0};
    SQLLEN ind[2] = {0, 0};
    SQLUSMALLINT status[2] = {99, 99};
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)2, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, status, 0));
    // Only column 2 is bound, as a SQLSMALLINT.
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 2, SQL_C_SSHORT, small, 0, ind));
    Exec("SELECT TYPES");
    // The block still succeeds with info. Row 1 is marked SQL_ROW_ERROR with 22003, while row 2, a
    // NULL, converts without error.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLFetch(stmt));
    EXPECT_EQ(SQL_ROW_ERROR, status[0]);
    EXPECT_EQ(SQL_ROW_SUCCESS, status[1]);
    EXPECT_EQ(SQL_NULL_DATA, ind[1]);
    EXPECT_EQ("22003", FirstDiag(SQL_HANDLE_STMT, stmt).state);
    SQLLEN row = 0;
    SQLINTEGER column = 0;
    // The record carries the row within the block (1) and the column (2).
    ASSERT_EQ(SQL_SUCCESS, SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr));
    ASSERT_EQ(SQL_SUCCESS, SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_COLUMN_NUMBER, &column, 0, nullptr));
    EXPECT_EQ(1, row);
    EXPECT_EQ(2, column);
}

TEST_F(Odbc, BlockCursorRowWiseWithBindOffset)
{
    Connect();
    // One row of a row-wise binding. SQL_ATTR_ROW_BIND_TYPE gives its size, which is the step from
    // one row's buffers to the next.
    struct Row {
        SQLINTEGER id;
        SQLLEN idInd;
        char name[6];
        SQLLEN nameInd;
    };
    const SQLULEN N = 3;
    Row rows[1 + N];  // the binding points at rows[0]; the offset moves it to rows[1]
    std::memset(rows, 0, sizeof rows);
    // The offset is added to every bound address at fetch time. Row i lands at rows[0] +
    // sizeof(Row) + i * sizeof(Row), that is rows[1 + i], and rows[0] stays zero.
    SQLLEN offset = sizeof(Row);
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, (SQLPOINTER)sizeof(Row), 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)N, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, &offset, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_SLONG, &rows[0].id, 0, &rows[0].idInd));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 2, SQL_C_CHAR, rows[0].name, sizeof rows[0].name, &rows[0].nameInd));
    Exec("ROWS 3");
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
    EXPECT_EQ(0, rows[0].id);
    for (SQLULEN i = 1; i <= N; ++i) {
        EXPECT_EQ(static_cast<SQLINTEGER>(i), rows[i].id);
        // 4 is the size of a SQLINTEGER, the length reported for a fixed-length type.
        EXPECT_EQ(4, rows[i].idInd);
        EXPECT_EQ("row" + std::to_string(i), rows[i].name);
    }
    // ROWS 3 fits in one block of 3, so the next fetch has nothing left.
    EXPECT_EQ(SQL_NO_DATA, SQLFetch(stmt));
}

// Bindings are read at each fetch: a column bound, rebound to another C
// type, unbound, and an offset set between two blocks take effect on the
// next block, and the first row of a block still answers SQLGetData.
TEST_F(Odbc, BlockCursorBindingsChangeBetweenFetches)
{
    Connect();
    SQLINTEGER ids[2] = {0, 0};
    SQLLEN idInd[2] = {0, 0};
    char idText[2][8] = {};
    char names[3][8] = {};  // a name cell is as wide as its indicator
    SQLLEN nameInd[3] = {0, 0, 0};
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)2, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_SLONG, ids, 0, idInd));
    Exec("ROWS 6");
    // Only column 1 is bound, in blocks of 2 over 6 rows.
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
    EXPECT_EQ(1, ids[0]);
    EXPECT_EQ(2, ids[1]);
    char got[8] = {};
    SQLLEN gotInd = 0;
    // Column 2 of the block's first row is read with SQLGetData, although no buffer was bound for
    // it.
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 2, SQL_C_CHAR, got, sizeof got, &gotInd));
    EXPECT_STREQ("row1", got);

    // Rebinding column 1 as text replaces the earlier binding. Both changes take effect at the
    // next fetch, rows 3 and 4.
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_CHAR, idText, sizeof idText[0], idInd));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 2, SQL_C_CHAR, names, sizeof names[0], nameInd));
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
    EXPECT_STREQ("3", idText[0]);
    EXPECT_STREQ("4", idText[1]);
    // The indicator of "4" holds its length, 1.
    EXPECT_EQ(1, idInd[1]);
    EXPECT_STREQ("row3", names[0]);
    EXPECT_STREQ("row4", names[1]);
    EXPECT_EQ(1, ids[0]);  // the earlier binding's buffer is left alone

    // A null buffer unbinds column 1, so the next block leaves idText as it was.
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_SLONG, nullptr, 0, nullptr));
    // With column-wise binding the offset moves each column's buffer and indicator by 8 bytes.
    // names shifts by one cell and nameInd by one SQLLEN, so rows 5 and 6 land in names[1] and
    // names[2]. names[0] keeps row3 from the last block.
    SQLLEN offset = sizeof names[0];
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, &offset, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
    EXPECT_STREQ("3", idText[0]);
    EXPECT_STREQ("row3", names[0]);
    EXPECT_STREQ("row5", names[1]);
    EXPECT_STREQ("row6", names[2]);
    EXPECT_EQ(4, nameInd[2]);
    // The now unbound column 1 of this block's first row, row 5, still answers SQLGetData.
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_CHAR, got, sizeof got, &gotInd));
    EXPECT_STREQ("5", got);
    EXPECT_EQ(SQL_NO_DATA, SQLFetch(stmt));
}

TEST_F(Odbc, ExtendedFetchUsesRowsetSize)
{
    Connect();
    SQLINTEGER ids[5];
    SQLLEN ind[5];
    SQLUSMALLINT status[5];
    SQLULEN count = 0;
    // SQLExtendedFetch sizes its block by SQL_ROWSET_SIZE, not by SQL_ATTR_ROW_ARRAY_SIZE.
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ROWSET_SIZE, (SQLPOINTER)5, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_SLONG, ids, 0, ind));
    Exec("ROWS 7");
    // 7 rows in blocks of 5: first 5 rows, then 2.
    ASSERT_EQ(SQL_SUCCESS, SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &count, status));
    EXPECT_EQ(5u, count);
    EXPECT_EQ(5, ids[4]);
    ASSERT_EQ(SQL_SUCCESS, SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &count, status));
    EXPECT_EQ(2u, count);
    // The third status of the short block is SQL_ROW_NOROW.
    EXPECT_EQ(SQL_ROW_NOROW, status[2]);
    // After the last block, SQL_NO_DATA comes with a count of 0.
    EXPECT_EQ(SQL_NO_DATA, SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &count, status));
    EXPECT_EQ(0u, count);
}

// ---- catalogs -----------------------------------------------------------------------------

class Catalog : public Odbc {
protected:
    // A null argument is passed with length 0, any other as NUL-terminated. The result is
    // TABLE_NAME, column 3, of every row, or a single error marker string.
    std::vector<std::string> Tables(const char* cat, const char* schema, const char* table, const char* type)
    {
        SQLRETURN rc = SQLTables(stmt, (SQLCHAR*)cat, cat ? SQL_NTS : 0, (SQLCHAR*)schema, schema ? SQL_NTS : 0,
                                 (SQLCHAR*)table, table ? SQL_NTS : 0, (SQLCHAR*)type, type ? SQL_NTS : 0);
        if (!SQL_SUCCEEDED(rc)) return {"<error " + Describe(SQL_HANDLE_STMT, stmt) + ">"};
        return Column(3);
    }
};

TEST_F(Catalog, TablePatternsEscapesAndTypes)
{
    Connect();
    using V = std::vector<std::string>;
    // In schema sales, ord% matches four tables, one of them ord%pct, whose name holds a percent
    // sign.
    EXPECT_EQ((V{"orders", "order_items", "orderXitems", "ord%pct"}), Tables(nullptr, "sales", "ord%", nullptr));
    // _ stands for any one character, so orderXitems matches too.
    EXPECT_EQ((V{"order_items", "orderXitems"}), Tables(nullptr, nullptr, "order_items", nullptr));
    // A backslash before _ makes it a literal underscore.
    EXPECT_EQ((V{"order_items"}), Tables(nullptr, nullptr, "order\\_items", nullptr));
    // A backslash before % makes it a literal percent sign, so only ord%pct matches.
    EXPECT_EQ((V{"ord%pct"}), Tables(nullptr, nullptr, "ord\\%pct", nullptr));
    // A backslash before any other character is itself.
    EXPECT_EQ((V{}), Tables(nullptr, nullptr, "order\\Xitems", nullptr));
    // This pattern is ord, two backslashes and a percent sign. The first backslash stands for
    // itself and the second escapes %, so no table matches, and neither does the order\Xitems
    // pattern before it.
    EXPECT_EQ((V{}), Tables(nullptr, nullptr, "ord\\\\%", nullptr));
    // Table types may be quoted; here only the view is listed.
    EXPECT_EQ((V{"ord%pct"}), Tables(nullptr, nullptr, "%", "'VIEW'"));
    // A type list may hold several types, separated by a comma and a blank.
    EXPECT_EQ((V{"emp", "Emp_Log"}), Tables(nullptr, "hr", nullptr, "TABLE, SYSTEM TABLE"));
    // Outside metadata-id mode, schema and table patterns match regardless of case: HR and EMP%
    // find hr's emp and Emp_Log.
    EXPECT_EQ((V{"emp", "Emp_Log"}), Tables(nullptr, "HR", "EMP%", nullptr));
    // A NUL inside the given length is refused, not cut.
    EXPECT_EQ(SQL_ERROR, SQLTables(stmt, nullptr, 0, (SQLCHAR*)"sales", SQL_NTS, (SQLCHAR*)"ord\0x", 5, nullptr, 0));
    // A NUL inside the given length is refused with HY090, as it is for statement text.
    EXPECT_EQ("HY090", FirstDiag(SQL_HANDLE_STMT, stmt).state);
    // The catalog is an ordinary argument.
    EXPECT_EQ((V{}), Tables("ma%", nullptr, "emp", nullptr));
    // ma% finds no catalog because it is taken as a name, while main finds emp.
    EXPECT_EQ((V{"emp"}), Tables("main", nullptr, "emp", nullptr));
    char escape[4];
    SQLSMALLINT len;
    // The escape character reported is the backslash these patterns use.
    ASSERT_EQ(SQL_SUCCESS, SQLGetInfo(dbc, SQL_SEARCH_PATTERN_ESCAPE, escape, sizeof escape, &len));
    EXPECT_STREQ("\\", escape);
}

TEST_F(Catalog, MetadataIdMakesArgumentsIdentifiers)
{
    Connect();
    // With SQL_ATTR_METADATA_ID on, catalog arguments are identifiers, not patterns.
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_METADATA_ID, (SQLPOINTER)SQL_TRUE, 0));
    using V = std::vector<std::string>;
    // Unquoted identifiers match regardless of case.
    EXPECT_EQ((V{"orders"}), Tables("main", "SALES", "ORDERS", nullptr));
    // % is no longer a wildcard.
    EXPECT_EQ((V{}), Tables("main", "sales", "ord%", nullptr));
    // A quoted identifier keeps its case, so "ORDERS" in quotes finds nothing.
    EXPECT_EQ((V{}), Tables("main", "sales", "\"ORDERS\"", nullptr));
    // The quoted name in its own case finds the table.
    EXPECT_EQ((V{"orders"}), Tables("main", "sales", "\"orders\"", nullptr));
    // Trailing blanks never count, leading ones only around a quoted name.
    EXPECT_EQ((V{"orders"}), Tables("main", "sales", "orders  ", nullptr));
    EXPECT_EQ((V{"orders"}), Tables("main", "sales", "  \"orders\"  ", nullptr));
    // A leading blank outside quotes counts as part of the name, so no table matches.
    EXPECT_EQ((V{}), Tables("main", "sales", " orders", nullptr));
    // In this mode a null schema is an error (HY009) instead of matching every schema.
    V err = Tables("main", nullptr, "orders", nullptr);
    ASSERT_EQ(1u, err.size());
    EXPECT_NE(std::string::npos, err[0].find("HY009")) << err[0];
    // Every identifier argument of every call is required.
    EXPECT_EQ(SQL_ERROR, SQLPrimaryKeys(stmt, (SQLCHAR*)"main", SQL_NTS, nullptr, 0, (SQLCHAR*)"orders", SQL_NTS));
    // SQLPrimaryKeys refuses the null schema the same way.
    EXPECT_EQ("HY009", FirstDiag(SQL_HANDLE_STMT, stmt).state);
    // Mixed case and a trailing blank still match the table. Column 4 of the result is the key's
    // column name.
    ASSERT_EQ(SQL_SUCCESS, SQLPrimaryKeys(stmt, (SQLCHAR*)"main", SQL_NTS, (SQLCHAR*)"SALES", SQL_NTS,
                                          (SQLCHAR*)"Orders ", SQL_NTS));
    EXPECT_EQ((V{"id"}), Column(4));
}

TEST_F(Catalog, EnumerationsAndOnePassReading)
{
    Connect();
    using V = std::vector<std::string>;
    // SQL_ALL_CATALOGS with empty schema and table lists the catalogs only.
    ASSERT_EQ(SQL_SUCCESS,
              SQLTables(stmt, (SQLCHAR*)SQL_ALL_CATALOGS, SQL_NTS, (SQLCHAR*)"", 0, (SQLCHAR*)"", 0, nullptr, 0));
    EXPECT_EQ((V{"main"}), Column(1));
    // SQL_ALL_SCHEMAS likewise lists the two schemas.
    ASSERT_EQ(SQL_SUCCESS,
              SQLTables(stmt, (SQLCHAR*)"", 0, (SQLCHAR*)SQL_ALL_SCHEMAS, SQL_NTS, (SQLCHAR*)"", 0, nullptr, 0));
    EXPECT_EQ((V{"hr", "sales"}), Column(2));
    // SQL_ALL_TABLE_TYPES lists the three table types.
    ASSERT_EQ(SQL_SUCCESS, SQLTables(stmt, (SQLCHAR*)"", 0, (SQLCHAR*)"", 0, (SQLCHAR*)"", 0,
                                     (SQLCHAR*)SQL_ALL_TABLE_TYPES, SQL_NTS));
    EXPECT_EQ((V{"TABLE", "SYSTEM TABLE", "VIEW"}), Column(4));
    // With no arguments, every table of both schemas is listed: 6.
    EXPECT_EQ(6u, Tables(nullptr, nullptr, nullptr, nullptr).size());
    // Sources were read once, only for their own tags.
    SQLFreeStmt(stmt, SQL_CLOSE);
    // STATS reports counters of how the catalog sources were read. The two zeros show each source
    // was asked only for tags it serves and never moved past its end.
    Exec("STATS");
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
    EXPECT_EQ("0", GetText(1)) << "tags asked of a source that does not serve them";
    EXPECT_EQ("0", GetText(2)) << "moves after a source's end";
    SQLFreeStmt(stmt, SQL_CLOSE);
    // STATS leaves no further result set.
    EXPECT_EQ(SQL_NO_DATA, SQLMoreResults(stmt));
}

TEST_F(Catalog, ColumnsKeysAndEmptySources)
{
    Connect();
    // SQLColumns answers with at least 18 columns, and the one at position 7 is COLUMN_SIZE.
    ASSERT_EQ(SQL_SUCCESS,
              SQLColumns(stmt, nullptr, 0, (SQLCHAR*)"sales", SQL_NTS, (SQLCHAR*)"orders", SQL_NTS, nullptr, 0));
    SQLSMALLINT cols = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLNumResultCols(stmt, &cols));
    EXPECT_GE(cols, 18);
    SQLCHAR name[64];
    SQLSMALLINT nl, type, digits, nullable;
    SQLULEN size;
    ASSERT_EQ(SQL_SUCCESS, SQLDescribeCol(stmt, 7, name, sizeof name, &nl, &type, &size, &digits, &nullable));
    EXPECT_STREQ("COLUMN_SIZE", reinterpret_cast<char*>(name));
    std::vector<std::string> names, types;
    while (SQLFetch(stmt) == SQL_SUCCESS) {
        names.push_back(GetText(4));
        types.push_back(GetText(5));
    }
    EXPECT_EQ((std::vector<std::string>{"id", "placed", "note"}), names);
    // The type codes -5, 93 and 12 are SQL_BIGINT, SQL_TYPE_TIMESTAMP and SQL_VARCHAR.
    EXPECT_EQ((std::vector<std::string>{"-5", "93", "12"}), types);
    SQLFreeStmt(stmt, SQL_CLOSE);

    ASSERT_EQ(SQL_SUCCESS, SQLPrimaryKeys(stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"orders", SQL_NTS));
    EXPECT_EQ((std::vector<std::string>{"id"}), Column(4));
    // SQLPrimaryKeys requires the table name: HY009.
    EXPECT_EQ(SQL_ERROR, SQLPrimaryKeys(stmt, nullptr, 0, nullptr, 0, nullptr, 0));
    EXPECT_EQ("HY009", FirstDiag(SQL_HANDLE_STMT, stmt).state);

    // Foreign keys, statistics, special columns and procedures all answer empty result sets that
    // still have their columns, 14 of them for SQLForeignKeys.
    ASSERT_EQ(SQL_SUCCESS, SQLForeignKeys(stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"orders", SQL_NTS, nullptr, 0,
                                          nullptr, 0, nullptr, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLNumResultCols(stmt, &cols));
    EXPECT_EQ(14, cols);
    EXPECT_EQ(SQL_NO_DATA, SQLFetch(stmt));
    SQLFreeStmt(stmt, SQL_CLOSE);
    ASSERT_EQ(SQL_SUCCESS,
              SQLStatistics(stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"orders", SQL_NTS, SQL_INDEX_ALL, SQL_QUICK));
    EXPECT_EQ(SQL_NO_DATA, SQLFetch(stmt));
    SQLFreeStmt(stmt, SQL_CLOSE);
    ASSERT_EQ(SQL_SUCCESS, SQLSpecialColumns(stmt, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, (SQLCHAR*)"orders", SQL_NTS,
                                             SQL_SCOPE_SESSION, SQL_NULLABLE));
    EXPECT_EQ(SQL_NO_DATA, SQLFetch(stmt));
    SQLFreeStmt(stmt, SQL_CLOSE);
    ASSERT_EQ(SQL_SUCCESS, SQLProcedures(stmt, nullptr, 0, nullptr, 0, nullptr, 0));
    EXPECT_EQ(SQL_NO_DATA, SQLFetch(stmt));
    EXPECT_EQ(SQL_NO_DATA, SQLMoreResults(stmt));
}

TEST_F(Catalog, TypeInfoForBothVersions)
{
    Connect();
    ASSERT_EQ(SQL_SUCCESS, SQLGetTypeInfo(stmt, SQL_ALL_TYPES));
    // The result lists the three known types.
    EXPECT_EQ((std::vector<std::string>{"INTEGER", "VARCHAR", "TIMESTAMP"}), Column(1));
    // An ODBC 3 application gets 93 whether it asks with the ODBC 3 or the ODBC 2 timestamp code.
    for (SQLSMALLINT t : {SQL_TYPE_TIMESTAMP, SQL_TIMESTAMP}) {
        ASSERT_EQ(SQL_SUCCESS, SQLGetTypeInfo(stmt, t)) << t;
        EXPECT_EQ((std::vector<std::string>{"93"}), Column(2)) << t;
    }
    // After Reinit, an ODBC 2 application gets 11 for either code.
    Reinit(SQL_OV_ODBC2);
    Connect();
    for (SQLSMALLINT t : {SQL_TYPE_TIMESTAMP, SQL_TIMESTAMP}) {
        ASSERT_EQ(SQL_SUCCESS, SQLGetTypeInfo(stmt, t)) << t;
        EXPECT_EQ((std::vector<std::string>{"11"}), Column(2)) << t;
    }
    // Catalog results carry ODBC 2 type codes for ODBC 2 applications.
    ASSERT_EQ(SQL_SUCCESS,
              SQLColumns(stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"orders", SQL_NTS, (SQLCHAR*)"placed", SQL_NTS));
    // The placed column's DATA_TYPE is also the ODBC 2 code, 11.
    EXPECT_EQ((std::vector<std::string>{"11"}), Column(5));
    SQLCHAR name[64];
    SQLSMALLINT nl, type, digits, nullable;
    SQLULEN size;
    ASSERT_EQ(SQL_SUCCESS, SQLColumns(stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"orders", SQL_NTS, nullptr, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLDescribeCol(stmt, 1, name, sizeof name, &nl, &type, &size, &digits, &nullable));
    // ODBC 2 applications see the ODBC 2 column names, with TABLE_QUALIFIER first.
    EXPECT_STREQ("TABLE_QUALIFIER", reinterpret_cast<char*>(name));
}

// ---- connecting --------------------------------------------------------------------------

TEST_F(Odbc, ConnectionStringQuotingAndOutString)
{
    std::string out;
    // Braces quote a value that contains ; or =, and }} inside braces is a literal }, so
    // {a;b}}c=d} reads as a;b}c=d. The blanks around UID's value are dropped, and the out-string
    // writes the password back quoted the same way.
    ASSERT_EQ(
        SQL_SUCCESS,
        DriverConnect("DRIVER={ZvKitTest}; UID=bob ;PWD={a;b}}c=d};SERVER=h1:9111;DATABASE=main;DSN=zvtest", &out))
        << Describe(SQL_HANDLE_DBC, dbc);
    // DriverConnect does not allocate a statement, so the test does it here.
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt));
    EXPECT_EQ("a;b}c=d", Scalar("SETTING PWD"));
    EXPECT_EQ("bob", Scalar("SETTING UID"));
    EXPECT_EQ("<none>", Scalar("SETTING DSN"));  // the first of DRIVER and DSN wins
    EXPECT_NE(std::string::npos, out.find("PWD={a;b}}c=d}")) << out;
    // The out-string connects again.
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    stmt = SQL_NULL_HSTMT;
    SQLDisconnect(dbc);
    connected = false;
    // The out-string alone connects again, with the same password.
    Connect(out);
    EXPECT_EQ("a;b}c=d", Scalar("SETTING PWD"));
}

// The password's key comes back as "PWD" whatever the caller's spelling, the
// one trace writers mask (unixODBC's trace of a string reused as input), as
// DSN and DRIVER do; the value and the other keys as given.
TEST_F(Odbc, OutStringSpellsThePasswordKeyPwd)
{
    // The key is spelled with blanks and in mixed case.
    for (const char* key : {"pwd ", "Pwd", " PwD"}) {
        std::string out;
        ASSERT_EQ(SQL_SUCCESS,
                  DriverConnect(
                      std::string("driver={ZvKitTest};") + key + "={a;b};uid=bob;SERVER=h1:9111;DATABASE=main", &out))
            << Describe(SQL_HANDLE_DBC, dbc);
        // The out-string spells DRIVER and PWD upper case, keeps uid and the other keys as given,
        // and ends each pair with ;.
        EXPECT_EQ(out, "DRIVER={ZvKitTest};PWD={a;b};uid=bob;SERVER=h1:9111;DATABASE=main;") << key;
        // Each round disconnects, so the next DriverConnect runs on an unconnected handle.
        SQLDisconnect(dbc);
        connected = false;
    }
}

TEST_F(Odbc, ConnectWithDsnAndArguments)
{
    ASSERT_EQ(SQL_SUCCESS,
              SQLConnect(dbc, (SQLCHAR*)"zvtest", SQL_NTS, (SQLCHAR*)"carol", SQL_NTS, (SQLCHAR*)"pw", SQL_NTS))
        << Describe(SQL_HANDLE_DBC, dbc);
    connected = true;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt));
    EXPECT_EQ("carol", Scalar("SETTING UID"));
    EXPECT_EQ("h1:9111", Scalar("SETTING SERVER"));
    EXPECT_EQ("zvtest", Info(SQL_DATA_SOURCE_NAME));
    EXPECT_EQ("main", Info(SQL_DATABASE_NAME));
}

// Narrow arguments are UTF-8 whatever the locale: valid UTF-8 reaches the data
// store as it is; other bytes are refused with 22018 naming the argument, a
// connection string's value by its keyword alone, and a secret without the
// place of the bad byte.
TEST_F(Odbc, NarrowArgumentsThatAreNotUtf8AreRefusedByName)
{
    const std::string base = "DRIVER={ZvKitTest};SERVER=h1:9111;DATABASE=main;";
    struct Case {
        const char* text;
        const char* names;
    } strings[] = {
        {"UID=u;PWD=s\xe9"
         "cret",
         "The value of the connection string keyword PWD is not valid UTF-8;"},
        {"UID=b\xf6"
         "b;PWD=p",
         "The value of the connection string keyword UID is not valid UTF-8;"},
        {"UID=u;PWD=p;K\xe9Y=1", "A keyword of the connection string is not valid UTF-8;"},
    };
    // Each string goes to both SQLDriverConnect and SQLBrowseConnect. The message names the
    // keyword but shows neither the rest of the value (cret) nor an offset.
    for (const Case& c : strings) {
        EXPECT_EQ(SQL_ERROR, DriverConnect(base + c.text)) << c.text;
        const Diag d = FirstDiag(SQL_HANDLE_DBC, dbc);
        EXPECT_EQ("22018", d.state) << c.text;
        EXPECT_NE(std::string::npos, d.message.find(c.names)) << d.message;
        EXPECT_EQ(std::string::npos, d.message.find("cret")) << d.message;
        EXPECT_EQ(std::string::npos, d.message.find("offset")) << d.message;
        SQLCHAR out[256];
        SQLSMALLINT len = 0;
        EXPECT_EQ(SQL_ERROR, SQLBrowseConnect(dbc, (SQLCHAR*)(base + c.text).c_str(), SQL_NTS, out, sizeof out, &len));
        EXPECT_NE(std::string::npos, FirstDiag(SQL_HANDLE_DBC, dbc).message.find(c.names)) << c.text;
    }
    // For SQLConnect the password is the argument named Authentication.
    EXPECT_EQ(SQL_ERROR,
              SQLConnect(dbc, (SQLCHAR*)"zvtest", SQL_NTS, (SQLCHAR*)"carol", SQL_NTS, (SQLCHAR*)"p\xe9", SQL_NTS));
    Diag d = FirstDiag(SQL_HANDLE_DBC, dbc);
    EXPECT_EQ("22018", d.state);
    EXPECT_NE(std::string::npos, d.message.find("The argument Authentication is not valid UTF-8;")) << d.message;
    // UTF-8 passes as it is.
    Connect(base + "UID=u;PWD=s\xc3\xa9"
                   "cret");
    // The password's bytes reach the data store unchanged.
    EXPECT_EQ("s\xc3\xa9"
              "cret",
              Scalar("SETTING PWD"));
    SQLFreeStmt(stmt, SQL_CLOSE);
    // The bad byte is at offset 11: SELECT, a blank, the quote and caf come to 11 bytes before it.
    EXPECT_EQ(SQL_ERROR, SQLExecDirect(stmt, (SQLCHAR*)"SELECT 'caf\xe9'", SQL_NTS));
    d = FirstDiag(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ("22018", d.state);
    EXPECT_NE(std::string::npos,
              d.message.find("The argument StatementText is not valid UTF-8 (byte 0xE9 at offset 11)"))
        << d.message;
    // Catalog, cursor and native-SQL arguments are each named by their parameter: TableName,
    // ColumnName, CursorName and InStatementText.
    EXPECT_EQ(SQL_ERROR, SQLTables(stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"t\xe9", SQL_NTS, nullptr, 0));
    EXPECT_NE(std::string::npos, FirstDiag(SQL_HANDLE_STMT, stmt).message.find("The argument TableName is not valid"));
    EXPECT_EQ(SQL_ERROR, SQLColumns(stmt, nullptr, 0, nullptr, 0, nullptr, 0, (SQLCHAR*)"c\xe9", SQL_NTS));
    EXPECT_NE(std::string::npos, FirstDiag(SQL_HANDLE_STMT, stmt).message.find("The argument ColumnName is not valid"));
    EXPECT_EQ(SQL_ERROR, SQLSetCursorName(stmt, (SQLCHAR*)"cur\xe9", SQL_NTS));
    EXPECT_NE(std::string::npos, FirstDiag(SQL_HANDLE_STMT, stmt).message.find("The argument CursorName is not valid"));
    SQLCHAR native[64];
    SQLINTEGER nativeLen = 0;
    EXPECT_EQ(SQL_ERROR, SQLNativeSql(dbc, (SQLCHAR*)"SELECT '\xe9'", SQL_NTS, native, sizeof native, &nativeLen));
    EXPECT_NE(std::string::npos, FirstDiag(SQL_HANDLE_DBC, dbc).message.find("The argument InStatementText is not"));
}

TEST_F(Odbc, BrowseConnectAsksForMissingSettings)
{
    SQLCHAR out[512];
    SQLSMALLINT len = 0;
    // Server and database are missing, so the call answers SQL_NEED_DATA with a request that lists
    // them and leaves out UID, which was already given.
    SQLRETURN rc = SQLBrowseConnect(dbc, (SQLCHAR*)"DRIVER={ZvKitTest};UID=u;PWD=p", SQL_NTS, out, sizeof out, &len);
    ASSERT_EQ(SQL_NEED_DATA, rc) << Describe(SQL_HANDLE_DBC, dbc);
    std::string ask = reinterpret_cast<char*>(out);
    EXPECT_NE(std::string::npos, ask.find("SERVER:Host\\Server=?")) << ask;
    EXPECT_NE(std::string::npos, ask.find("DATABASE:Instance\\Database=?")) << ask;
    EXPECT_EQ(std::string::npos, ask.find("UID")) << ask;
    // The second call answers with Host, a name the request offered, and completes the connection.
    rc = SQLBrowseConnect(dbc, (SQLCHAR*)"Host=h1:9111;DATABASE=main", SQL_NTS, out, sizeof out, &len);
    ASSERT_EQ(SQL_SUCCESS, rc) << Describe(SQL_HANDLE_DBC, dbc);
    connected = true;
    std::string done = reinterpret_cast<char*>(out);
    // The finished string keeps the Host spelling used in the answer.
    EXPECT_NE(std::string::npos, done.find("Host=h1:9111")) << done;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt));
    EXPECT_EQ("u", Scalar("SETTING UID"));
}

TEST_F(Odbc, DriverConnectPromptsForMissingSettings)
{
    SQLCHAR out[512];
    SQLSMALLINT len = 0;
    // Without a window there is no prompt: the driver's own error.
    EXPECT_EQ(SQL_ERROR, SQLDriverConnect(dbc, nullptr, (SQLCHAR*)"DRIVER={ZvKitTest}", SQL_NTS, out, sizeof out, &len,
                                          SQL_DRIVER_COMPLETE));
    // With no window handle, SQL_DRIVER_COMPLETE cannot prompt, and the driver returns its own
    // login failure (28000).
    EXPECT_EQ("28000", FirstDiag(SQL_HANDLE_DBC, dbc).state);
    // Any non-null value counts as a window here, and the driver then fills the missing settings
    // itself.
    SQLHWND window = reinterpret_cast<SQLHWND>(static_cast<intptr_t>(1));
    SQLRETURN rc = SQLDriverConnect(dbc, window, (SQLCHAR*)"DRIVER={ZvKitTest}", SQL_NTS, out, sizeof out, &len,
                                    SQL_DRIVER_COMPLETE);
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << Describe(SQL_HANDLE_DBC, dbc);
    connected = true;
    std::string text = reinterpret_cast<char*>(out);
    EXPECT_NE(std::string::npos, text.find("UID=prompted")) << text;
    // len matches the length of the returned out-string.
    EXPECT_EQ(static_cast<SQLSMALLINT>(text.size()), len);
    // The out-string is cut to the buffer with the full length reported.
    SQLDisconnect(dbc);
    connected = false;
    // A 10-byte buffer takes 9 characters and the NUL. The connect still succeeds, with 01004, and
    // len reports the full length.
    SQLCHAR small[10];
    rc =
        SQLDriverConnect(dbc, nullptr, (SQLCHAR*)text.c_str(), SQL_NTS, small, sizeof small, &len, SQL_DRIVER_NOPROMPT);
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, rc);
    connected = SQL_SUCCEEDED(rc);
    EXPECT_EQ("01004", FirstDiag(SQL_HANDLE_DBC, dbc).state);
    EXPECT_EQ(static_cast<SQLSMALLINT>(text.size()), len);
    EXPECT_EQ(9u, std::strlen(reinterpret_cast<char*>(small)));
}

TEST_F(Odbc, TextToDateTime)
{
    // Extra keys in the connection string become settings, which SETTING returns as text.
    Connect("DSN=zvtest;Good=2015-02-28 11:12:13.5;Bad=2015-02-30;Junk=soon");
    struct Case {
        const char* setting;
        SQLSMALLINT cType;
        SQLRETURN rc;
        const char* state;
    } cases[] = {
        {"Good", SQL_C_TYPE_TIMESTAMP, SQL_SUCCESS, ""},
        {"Good", SQL_C_TYPE_DATE, SQL_SUCCESS_WITH_INFO, "01S07"},
        {"Bad", SQL_C_TYPE_DATE, SQL_ERROR, "22018"},
        {"Junk", SQL_C_TYPE_TIMESTAMP, SQL_ERROR, "22018"},
    };
    // Good read as a date drops its time part (01S07). February 30 and text that is no date both
    // fail with 22018.
    for (const auto& c : cases) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        Exec(std::string("SETTING ") + c.setting);
        ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
        SQL_TIMESTAMP_STRUCT ts{};
        SQLLEN ind = 0;
        EXPECT_EQ(c.rc, SQLGetData(stmt, 1, c.cType, &ts, sizeof ts, &ind)) << c.setting;
        EXPECT_EQ(std::string(c.state), FirstDiag(SQL_HANDLE_STMT, stmt).state) << c.setting;
        if (c.cType == SQL_C_TYPE_TIMESTAMP && c.rc == SQL_SUCCESS) {
            EXPECT_EQ(2015, ts.year);
            EXPECT_EQ(13, ts.second);
            // The .5 second fraction is 500000000 billionths.
            EXPECT_EQ(500000000u, ts.fraction);
        }
    }
}

TEST_F(Odbc, NumericWithPrecisionAndScaleFromTheDescriptor)
{
    Connect("DSN=zvtest;Dec=-12.3456;Exp=1.5e-2;Big=123456789012345678901234567890123456789");
    SQLHDESC ard = nullptr;
    // The ARD's fields are set directly through its handle, on top of SQLBindCol.
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr));
    struct Case {
        const char* setting;
        SQLSMALLINT scale;
        SQLRETURN rc;
        int sign;
        unsigned long long magnitude;
    } cases[] = {
        {"Dec", 2, SQL_SUCCESS_WITH_INFO, 0, 1234}, {"Dec", 4, SQL_SUCCESS, 0, 123456}, {"Exp", 3, SQL_SUCCESS, 1, 15},
        {"Exp", 0, SQL_SUCCESS_WITH_INFO, 1, 0},    {"Big", 0, SQL_ERROR, 1, 0},
    };
    // -12.3456 at scale 2 keeps 1234 and warns of the lost digits; at scale 4 it is exact, 123456.
    // 1.5e-2 is 0.015, giving 15 at scale 3 and 0 at scale 0 with a warning. The 39-digit Big
    // exceeds precision 38 and fails with 22003. sign is 0 for negative and 1 for positive.
    for (const auto& c : cases) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        SQL_NUMERIC_STRUCT n{};
        SQLLEN ind = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_NUMERIC, &n, sizeof n, &ind));
        // Setting precision or scale unbinds the record, so both come after SQLBindCol, and the
        // data pointer is set again last.
        ASSERT_EQ(SQL_SUCCESS, SQLSetDescField(ard, 1, SQL_DESC_PRECISION, (SQLPOINTER)38, 0));
        ASSERT_EQ(SQL_SUCCESS, SQLSetDescField(ard, 1, SQL_DESC_SCALE, (SQLPOINTER)(SQLLEN)c.scale, 0));
        ASSERT_EQ(SQL_SUCCESS, SQLSetDescField(ard, 1, SQL_DESC_DATA_PTR, &n, 0));
        Exec(std::string("SETTING ") + c.setting);
        EXPECT_EQ(c.rc, SQLFetch(stmt)) << c.setting << " " << c.scale << " " << Describe(SQL_HANDLE_STMT, stmt);
        if (c.rc != SQL_ERROR) {
            EXPECT_EQ(c.sign, n.sign) << c.setting;
            EXPECT_EQ(c.scale, n.scale);
            unsigned long long m = 0;
            for (int i = 7; i >= 0; --i) m = (m << 8) | n.val[i];
            EXPECT_EQ(c.magnitude, m) << c.setting << " " << c.scale;
            // SQLGetData into the descriptor's type takes its precision and scale too.
            SQL_NUMERIC_STRUCT g{};
            SQLLEN gind = 0;
            // SQL_ARD_TYPE makes SQLGetData use the ARD record's type, precision and scale, so it
            // must give the same struct as the bound fetch.
            EXPECT_EQ(c.rc, SQLGetData(stmt, 1, SQL_ARD_TYPE, &g, sizeof g, &gind)) << c.setting << " " << c.scale;
            EXPECT_EQ(0, std::memcmp(&n, &g, sizeof n)) << c.setting << " " << c.scale;
        } else {
            // The failed fetch reports the overflow as 22003.
            EXPECT_EQ("22003", FirstDiag(SQL_HANDLE_STMT, stmt).state);
        }
    }
}

TEST_F(Odbc, ImplementationRowDescriptor)
{
    Connect();
    Exec("SELECT TYPES");
    SQLHDESC ird = nullptr;
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_IMP_ROW_DESC, &ird, 0, nullptr));
    SQLSMALLINT count = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetDescField(ird, 0, SQL_DESC_COUNT, &count, 0, nullptr));
    // SELECT TYPES has eight columns.
    EXPECT_EQ(8, count);
    SQLSMALLINT type = 0;
    // The timestamp column's concise type is SQL_TYPE_TIMESTAMP, and its verbose type is
    // SQL_DATETIME.
    ASSERT_EQ(SQL_SUCCESS, SQLGetDescField(ird, 8, SQL_DESC_CONCISE_TYPE, &type, 0, nullptr));
    EXPECT_EQ(SQL_TYPE_TIMESTAMP, type);
    ASSERT_EQ(SQL_SUCCESS, SQLGetDescField(ird, 8, SQL_DESC_TYPE, &type, 0, nullptr));
    EXPECT_EQ(SQL_DATETIME, type);
    char name[32];
    SQLINTEGER len = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetDescField(ird, 1, SQL_DESC_NAME, name, sizeof name, &len));
    EXPECT_STREQ("c_bigint", name);
    // The IRD cannot be changed by the application.
    EXPECT_EQ(SQL_ERROR, SQLSetDescField(ird, 1, SQL_DESC_NAME, (SQLPOINTER) "x", SQL_NTS));
    // The application row descriptor reflects SQLBindCol.
    SQLHDESC ard = nullptr;
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr));
    SQLINTEGER v;
    SQLLEN ind;
    // Binding column 2 raises the ARD's count to 2, the highest bound record.
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 2, SQL_C_SLONG, &v, 0, &ind));
    ASSERT_EQ(SQL_SUCCESS, SQLGetDescField(ard, 0, SQL_DESC_COUNT, &count, 0, nullptr));
    EXPECT_EQ(2, count);
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
    EXPECT_EQ(-123456, v);
}

TEST_F(Odbc, CopyDescFromTheImplementationRowDescriptor)
{
    Connect();
    SQLHDESC ird = nullptr, copy = nullptr;
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_IMP_ROW_DESC, &ird, 0, nullptr));
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DESC, dbc, &copy));
    // Before the statement is prepared its IRD has no records to give.
    EXPECT_EQ(SQL_ERROR, SQLCopyDesc(ird, copy));
    // Before any prepare, the IRD has no records to give: HY007.
    EXPECT_EQ("HY007", FirstDiag(SQL_HANDLE_DESC, copy).state);
    // An IRD is never a target.
    EXPECT_EQ(SQL_ERROR, SQLCopyDesc(copy, ird));
    // An IRD is never a copy target: HY016.
    EXPECT_EQ("HY016", FirstDiag(SQL_HANDLE_DESC, ird).state);

    // Prepared: the records are known.
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)"ROWS 2", SQL_NTS));
    // Once the statement is prepared, the IRD has its 2 records and can be copied.
    ASSERT_EQ(SQL_SUCCESS, SQLCopyDesc(ird, copy)) << Describe(SQL_HANDLE_DESC, copy);
    SQLSMALLINT count = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetDescField(copy, 0, SQL_DESC_COUNT, &count, 0, nullptr));
    EXPECT_EQ(2, count);

    // Executed, over columns of several types (integers, reals, texts, a
    // timestamp): each copied record reads as the IRD's.
    ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_CLOSE));
    Exec("SELECT TYPES");
    ASSERT_EQ(SQL_SUCCESS, SQLCopyDesc(ird, copy)) << Describe(SQL_HANDLE_DESC, copy);
    ASSERT_EQ(SQL_SUCCESS, SQLGetDescField(copy, 0, SQL_DESC_COUNT, &count, 0, nullptr));
    ASSERT_EQ(8, count);
    struct Rec {
        std::string name;
        SQLSMALLINT type = -99, subType = -99, precision = -99, scale = -99, nullable = -99;
        SQLLEN length = -99;
        bool operator==(const Rec& o) const
        {
            return name == o.name && type == o.type && subType == o.subType && precision == o.precision &&
                   scale == o.scale && nullable == o.nullable && length == o.length;
        }
    };
    // Reads a record's main fields in one call, into a zeroed name buffer.
    auto read = [](SQLHDESC d, SQLSMALLINT i) {
        Rec r;
        SQLCHAR name[64] = {0};
        SQLSMALLINT nameLen = 0;
        EXPECT_EQ(SQL_SUCCESS, SQLGetDescRec(d, i, name, sizeof name, &nameLen, &r.type, &r.subType, &r.length,
                                             &r.precision, &r.scale, &r.nullable));
        r.name = reinterpret_cast<char*>(name);
        return r;
    };
    // Length fields are SQLLEN; the other fields are SQLSMALLINT, so v is narrowed to that type
    // before the two descriptors are compared.
    auto number = [](SQLHDESC d, SQLSMALLINT i, SQLSMALLINT field) {
        SQLLEN v = 0;
        EXPECT_EQ(SQL_SUCCESS, SQLGetDescField(d, i, field, &v, sizeof v, nullptr));
        if (field == SQL_DESC_LENGTH || field == SQL_DESC_OCTET_LENGTH) return v;
        return static_cast<SQLLEN>(static_cast<SQLSMALLINT>(v));
    };
    std::set<SQLSMALLINT> types;
    for (SQLSMALLINT i = 1; i <= count; ++i) {
        const Rec want = read(ird, i), got = read(copy, i);
        EXPECT_TRUE(want == got) << "record " << i << ": " << want.name << " " << want.type << " " << want.length
                                 << " / " << got.name << " " << got.type << " " << got.length;
        types.insert(want.type);
        for (SQLSMALLINT field : {SQL_DESC_CONCISE_TYPE, SQL_DESC_LENGTH, SQL_DESC_NULLABLE, SQL_DESC_UNNAMED})
            EXPECT_EQ(number(ird, i, field), number(copy, i, field)) << "record " << i << " field " << field;
        // p starts pointing at itself, so a null read back shows the get really wrote it. The copy
        // carries no data or indicator pointers, as the IRD has none.
        void* p = &p;
        ASSERT_EQ(SQL_SUCCESS, SQLGetDescField(copy, i, SQL_DESC_DATA_PTR, &p, sizeof p, nullptr));
        EXPECT_EQ(nullptr, p);
        p = &p;
        ASSERT_EQ(SQL_SUCCESS, SQLGetDescField(copy, i, SQL_DESC_INDICATOR_PTR, &p, sizeof p, nullptr));
        EXPECT_EQ(nullptr, p);
    }
    // At least five distinct verbose types were copied, so the copy covered more than one kind of
    // record.
    EXPECT_GE(types.size(), 5u);
    EXPECT_EQ("c_bigint", read(copy, 1).name);
    EXPECT_EQ(SQL_DATETIME, read(copy, 8).type);
    EXPECT_EQ(SQL_CODE_TIMESTAMP, read(copy, 8).subType);
    SQLFreeHandle(SQL_HANDLE_DESC, copy);
}

TEST_F(Odbc, SetDescRecSetsAWholeRecord)
{
    Connect();
    SQLHDESC ard = nullptr, apd = nullptr, ird = nullptr;
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr));
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_APP_PARAM_DESC, &apd, 0, nullptr));
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_IMP_ROW_DESC, &ird, 0, nullptr));
    struct Read {
        SQLSMALLINT type = -99, subType = -99, precision = -99, scale = -99, nullable = -99, concise = -99;
        SQLLEN length = -99;
        void* data = nullptr;
        void* lengthPtr = nullptr;
        void* indicator = nullptr;
    };
    // Reads the record plus its concise type and its three pointer fields.
    auto read = [](SQLHDESC d, SQLSMALLINT i) {
        Read r;
        SQLCHAR name[8];
        SQLSMALLINT nameLen = 0;
        EXPECT_EQ(SQL_SUCCESS, SQLGetDescRec(d, i, name, sizeof name, &nameLen, &r.type, &r.subType, &r.length,
                                             &r.precision, &r.scale, &r.nullable));
        EXPECT_EQ(SQL_SUCCESS, SQLGetDescField(d, i, SQL_DESC_CONCISE_TYPE, &r.concise, 0, nullptr));
        EXPECT_EQ(SQL_SUCCESS, SQLGetDescField(d, i, SQL_DESC_DATA_PTR, &r.data, sizeof r.data, nullptr));
        EXPECT_EQ(SQL_SUCCESS, SQLGetDescField(d, i, SQL_DESC_OCTET_LENGTH_PTR, &r.lengthPtr, sizeof r.data, nullptr));
        EXPECT_EQ(SQL_SUCCESS, SQLGetDescField(d, i, SQL_DESC_INDICATOR_PTR, &r.indicator, sizeof r.data, nullptr));
        return r;
    };

    // ARD: a text buffer that the fetch fills, a timestamp, a numeric whose
    // precision and scale stand after its type.
    char name[16] = {0};
    SQLLEN nameLen = 0, nameInd = 0, tsInd = 0, numInd = 0;
    SQL_TIMESTAMP_STRUCT ts{};
    SQL_NUMERIC_STRUCT num{};
    // Record 2 is a text buffer with its own length and indicator pointers.
    ASSERT_EQ(SQL_SUCCESS, SQLSetDescRec(ard, 2, SQL_C_CHAR, 0, sizeof name, 0, 0, name, &nameLen, &nameInd))
        << Describe(SQL_HANDLE_DESC, ard);
    // The timestamp is given by verbose type and subcode with precision 3. Its concise type then
    // reads back as SQL_C_TYPE_TIMESTAMP.
    ASSERT_EQ(SQL_SUCCESS,
              SQLSetDescRec(ard, 3, SQL_DATETIME, SQL_CODE_TIMESTAMP, sizeof ts, 3, 0, &ts, nullptr, &tsInd))
        << Describe(SQL_HANDLE_DESC, ard);
    // Precision 10 and scale 2 follow the numeric type in the argument list, and both stay set.
    ASSERT_EQ(SQL_SUCCESS, SQLSetDescRec(ard, 4, SQL_C_NUMERIC, 0, sizeof num, 10, 2, &num, nullptr, &numInd))
        << Describe(SQL_HANDLE_DESC, ard);
    Read r = read(ard, 2);
    EXPECT_EQ(SQL_C_CHAR, r.type);
    EXPECT_EQ(SQL_C_CHAR, r.concise);
    EXPECT_EQ(static_cast<SQLLEN>(sizeof name), r.length);
    EXPECT_EQ(static_cast<void*>(name), r.data);
    EXPECT_EQ(static_cast<void*>(&nameLen), r.lengthPtr);
    EXPECT_EQ(static_cast<void*>(&nameInd), r.indicator);
    r = read(ard, 3);
    EXPECT_EQ(SQL_DATETIME, r.type);
    EXPECT_EQ(SQL_CODE_TIMESTAMP, r.subType);
    EXPECT_EQ(SQL_C_TYPE_TIMESTAMP, r.concise);
    EXPECT_EQ(3, r.precision);
    EXPECT_EQ(nullptr, r.lengthPtr);
    r = read(ard, 4);
    EXPECT_EQ(SQL_C_NUMERIC, r.concise);
    EXPECT_EQ(10, r.precision);
    EXPECT_EQ(2, r.scale);
    SQLSMALLINT count = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetDescField(ard, 0, SQL_DESC_COUNT, &count, 0, nullptr));
    EXPECT_EQ(4, count);
    // The record binds the column as SQLBindCol would.
    ASSERT_EQ(SQL_SUCCESS, SQLSetDescField(ard, 0, SQL_DESC_COUNT, (SQLPOINTER)2, 0));
    // The count was lowered to 2 just before, because ROWS 2 has two columns. That drops records 3
    // and 4 and keeps record 2's text binding.
    Exec("ROWS 2");
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << Describe(SQL_HANDLE_STMT, stmt);
    EXPECT_STREQ("row1", name);
    // nameLen gets the length 4, and nameInd gets 0 because the value is not NULL. The two
    // pointers are separate here.
    EXPECT_EQ(4, nameLen);
    EXPECT_EQ(0, nameInd);
    ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_CLOSE));

    // APD.
    SQLINTEGER v = 0;
    // The APD record takes the same call; no parameter is used.
    SQLLEN vInd = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLSetDescRec(apd, 1, SQL_C_SLONG, 0, sizeof v, 0, 0, &v, nullptr, &vInd))
        << Describe(SQL_HANDLE_DESC, apd);
    r = read(apd, 1);
    EXPECT_EQ(SQL_C_SLONG, r.type);
    EXPECT_EQ(static_cast<SQLLEN>(sizeof v), r.length);
    EXPECT_EQ(static_cast<void*>(&v), r.data);
    EXPECT_EQ(static_cast<void*>(&vInd), r.indicator);

    // Refused: an IRD, the bookmark record, inconsistent fields (the record
    // and the count stay as they were).
    struct Refused {
        SQLHDESC d;
        SQLSMALLINT rec, type, subType, precision, scale;
        const char* state;
    } refused[] = {
        {ird, 1, SQL_C_CHAR, 0, 0, 0, "HY016"},    {ard, 0, SQL_C_CHAR, 0, 0, 0, "07009"},
        {ard, 5, SQL_C_NUMERIC, 0, 0, 0, "HY021"}, {ard, 5, SQL_C_NUMERIC, 0, 5, 6, "HY021"},
        {ard, 5, SQL_DATETIME, 9, 0, 0, "HY021"},  {ard, 5, SQL_DATETIME, SQL_CODE_TIMESTAMP, 10, 0, "HY021"},
        {ard, 2, 999, 0, 0, 0, "HY021"},
    };
    // Refused: an IRD (HY016); record 0, the bookmark (07009); and with HY021 a numeric with
    // precision 0, a numeric with scale 6 above precision 5, a datetime with subcode 9, a
    // timestamp precision of 10, and the unknown type 999.
    for (const Refused& c : refused) {
        EXPECT_EQ(SQL_ERROR,
                  SQLSetDescRec(c.d, c.rec, c.type, c.subType, 8, c.precision, c.scale, &v, nullptr, nullptr));
        EXPECT_EQ(c.state, FirstDiag(SQL_HANDLE_DESC, c.d).state) << c.rec << " " << c.type;
    }
    // The refused calls left the count at 2 and record 2's type and buffer as they were.
    ASSERT_EQ(SQL_SUCCESS, SQLGetDescField(ard, 0, SQL_DESC_COUNT, &count, 0, nullptr));
    EXPECT_EQ(2, count);
    r = read(ard, 2);
    EXPECT_EQ(SQL_C_CHAR, r.concise);
    EXPECT_EQ(static_cast<void*>(name), r.data);
}

// ---- information -------------------------------------------------------------------------

TEST_F(Odbc, GetInfoAndFunctions)
{
    Connect();
    EXPECT_EQ("ZelvarODBC", Info(SQL_DRIVER_NAME));
    EXPECT_EQ("3.9.2.0", Info(SQL_DRIVER_VER));
    EXPECT_EQ("CannedStore", Info(SQL_DBMS_NAME));
    // The data source is read-only.
    EXPECT_EQ("Y", Info(SQL_DATA_SOURCE_READ_ONLY));
    char small[4];
    SQLSMALLINT len = 0;
    // A 4-byte buffer holds the first three characters and the NUL, and len still reports the full
    // 10.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLGetInfo(dbc, SQL_DRIVER_NAME, small, sizeof small, &len));
    EXPECT_EQ("01004", FirstDiag(SQL_HANDLE_DBC, dbc).state);
    EXPECT_EQ(10, len);
    EXPECT_STREQ("Zel", small);
    SQLUSMALLINT maxId = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetInfo(dbc, SQL_MAX_IDENTIFIER_LEN, &maxId, sizeof maxId, nullptr));
    // SQL_MAX_IDENTIFIER_LEN answers as a SQLUSMALLINT, not a string.
    EXPECT_EQ(255, maxId);
    // Dozens of information types answer.
    for (SQLUSMALLINT t :
         {SQL_CURSOR_COMMIT_BEHAVIOR, SQL_TXN_CAPABLE, SQL_IDENTIFIER_QUOTE_CHAR, SQL_CATALOG_NAME_SEPARATOR,
          SQL_MAX_COLUMN_NAME_LEN, SQL_SQL_CONFORMANCE, SQL_KEYWORDS, SQL_CONVERT_INTEGER}) {
        // Only that each type answers is checked, into a 64-byte buffer.
        char buf[64];
        EXPECT_TRUE(SQL_SUCCEEDED(SQLGetInfo(dbc, t, buf, sizeof buf, &len))) << t;
    }
    // SQL_API_ODBC3_ALL_FUNCTIONS fills a bitmap that SQL_FUNC_EXISTS reads.
    SQLUSMALLINT bits[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE];
    ASSERT_EQ(SQL_SUCCESS, SQLGetFunctions(dbc, SQL_API_ODBC3_ALL_FUNCTIONS, bits));
    EXPECT_TRUE(SQL_FUNC_EXISTS(bits, SQL_API_SQLEXTENDEDFETCH));
    EXPECT_TRUE(SQL_FUNC_EXISTS(bits, SQL_API_SQLMORERESULTS));
    EXPECT_TRUE(SQL_FUNC_EXISTS(bits, SQL_API_SQLGETDATA));
    EXPECT_TRUE(SQL_FUNC_EXISTS(bits, SQL_API_SQLSETDESCREC));
    EXPECT_TRUE(SQL_FUNC_EXISTS(bits, SQL_API_SQLCOPYDESC));
    SQLUSMALLINT one = 1;
    // Asking about a single function fills one SQLUSMALLINT with SQL_TRUE or SQL_FALSE.
    ASSERT_EQ(SQL_SUCCESS, SQLGetFunctions(dbc, SQL_API_SQLEXTENDEDFETCH, &one));
    EXPECT_EQ(SQL_TRUE, one);
}

// ---- wide forms ----------------------------------------------------------------------------

TEST_F(Odbc, WideFunctionsCountCharacters)
{
    auto cs = W(u"DSN=zvtest");
    SQLWCHAR out[256];
    SQLSMALLINT len = 0;
    // Buffer lengths of the wide connect functions are in characters: 256 here.
    ASSERT_EQ(SQL_SUCCESS, SQLDriverConnectW(dbc, nullptr, cs.data(), SQL_NTS, out, 256, &len, SQL_DRIVER_NOPROMPT))
        << Describe(SQL_HANDLE_DBC, dbc);
    connected = true;
    EXPECT_EQ(len, static_cast<SQLSMALLINT>(U16(out, static_cast<size_t>(len)).size()));
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt));
    auto sql = W(u"SELECT TYPES");
    ASSERT_EQ(SQL_SUCCESS, SQLExecDirectW(stmt, sql.data(), SQL_NTS));
    SQLWCHAR name[4];
    SQLSMALLINT nl = 0, type, digits, nullable;
    SQLULEN size;
    // "c_wvarchar" is 10 characters; the buffer holds 3 and the terminator.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLDescribeColW(stmt, 7, name, 4, &nl, &type, &size, &digits, &nullable));
    // nl is the full name length, 10 characters, although only 3 fit.
    EXPECT_EQ(10, nl);
    EXPECT_EQ(u"c_w", U16(name, 3));
    // The wide column reports SQL_WVARCHAR to the ODBC 3 application.
    EXPECT_EQ(SQL_WVARCHAR, type);
    SQLWCHAR label[64];
    SQLSMALLINT bytes = 0;
    // SQLColAttributeW counts bytes: the 8-character label c_bigint takes 16.
    ASSERT_EQ(SQL_SUCCESS, SQLColAttributeW(stmt, 1, SQL_DESC_LABEL, label, sizeof label, &bytes, nullptr));
    EXPECT_EQ(16, bytes);  // bytes for SQLColAttributeW
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
    SQLWCHAR val[16];
    SQLLEN ind = 0;
    // The indicator of SQL_C_WCHAR data is in bytes too: 5 characters take 10.
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 6, SQL_C_WCHAR, val, sizeof val, &ind));
    EXPECT_EQ(10, ind);
    EXPECT_EQ(u"h\u00e9llo", U16(val, 5));
    SQLWCHAR drv[32];
    SQLSMALLINT drvBytes = 0;
    // SQLGetInfoW also reports bytes: 10 characters take 20.
    ASSERT_EQ(SQL_SUCCESS, SQLGetInfoW(dbc, SQL_DRIVER_NAME, drv, sizeof drv, &drvBytes));
    EXPECT_EQ(20, drvBytes);  // bytes for SQLGetInfoW
    EXPECT_EQ(u"ZelvarODBC", U16(drv, 10));
    // Wide diagnostics.
    SQLFreeStmt(stmt, SQL_CLOSE);
    auto bad = W(u"ERROR");
    // Wide diagnostics carry the same state and the same message prefix, as UTF-16.
    ASSERT_EQ(SQL_ERROR, SQLExecDirectW(stmt, bad.data(), SQL_NTS));
    SQLWCHAR st[6], msg[256];
    SQLINTEGER native;
    SQLSMALLINT ml = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, st, &native, msg, 256, &ml));
    EXPECT_EQ(u"42000", U16(st, 5));
    EXPECT_EQ(u"[Zelvar]", U16(msg, 8));
}

// Wide arguments are UTF-16: a surrogate pair reaches the data store as its
// character; a surrogate without its other half (also one whose other half
// the given length leaves out) is refused with 22018 naming the argument, a
// secret or a connection string's value without the place or the value.
TEST_F(Odbc, WideArgumentsWithALoneSurrogateAreRefusedByName)
{
    const std::u16string base = u"DRIVER={ZvKitTest};SERVER=h1:9111;DATABASE=main;";
    const struct {
        std::u16string text;
        const char* names;
    } strings[] = {
        {u"UID=u;PWD=s\xD800"
         u"cret",
         "The value of the connection string keyword PWD is not valid UTF-16"},
        {u"UID=u;PWD=p;K\xDC00"
         u"Y=1",
         "A keyword of the connection string is not valid UTF-16"},
    };
    // Neither the rest of the value, nor an offset, nor the surrogate's code appears in the
    // message.
    for (const auto& c : strings) {
        auto cs = W(base + c.text);
        SQLWCHAR out[256];
        SQLSMALLINT len = 0;
        EXPECT_EQ(SQL_ERROR, SQLDriverConnectW(dbc, nullptr, cs.data(), SQL_NTS, out, 256, &len, SQL_DRIVER_NOPROMPT));
        const Diag d = FirstDiag(SQL_HANDLE_DBC, dbc);
        EXPECT_EQ("22018", d.state) << d.message;
        EXPECT_NE(std::string::npos, d.message.find(c.names)) << d.message;
        for (const char* hidden : {"cret", "offset", "D800", "DC00"})
            EXPECT_EQ(std::string::npos, d.message.find(hidden)) << d.message;
    }
    // A lone high surrogate in the password is named Authentication, with no offset.
    auto dsn = W(u"zvtest"), user = W(u"carol"), lone = W(u"p\xD800");
    EXPECT_EQ(SQL_ERROR, SQLConnectW(dbc, dsn.data(), SQL_NTS, user.data(), SQL_NTS, lone.data(), SQL_NTS));
    Diag d = FirstDiag(SQL_HANDLE_DBC, dbc);
    EXPECT_EQ("22018", d.state);
    EXPECT_NE(std::string::npos, d.message.find("The argument Authentication is not valid UTF-16")) << d.message;
    EXPECT_EQ(std::string::npos, d.message.find("offset")) << d.message;
    // A pair passes as its character.
    auto good = W(base + u"UID=u;PWD=s\xD83D\xDE00"
                         u"cret");
    SQLWCHAR out[256];
    SQLSMALLINT len = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLDriverConnectW(dbc, nullptr, good.data(), SQL_NTS, out, 256, &len, SQL_DRIVER_NOPROMPT))
        << Describe(SQL_HANDLE_DBC, dbc);
    connected = true;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt));
    // The surrogate pair reaches the data store as the 4-byte UTF-8 form of its one character.
    EXPECT_EQ("s\xf0\x9f\x98\x80"
              "cret",
              Scalar("SETTING PWD"));
    // The pair in the statement text comes back through LASTSQL in the same UTF-8 form.
    auto pair = W(u"LASTSQL \xD83D\xDE00");
    ASSERT_EQ(SQL_SUCCESS, SQLExecDirectW(stmt, pair.data(), SQL_NTS)) << Describe(SQL_HANDLE_STMT, stmt);
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
    EXPECT_EQ("LASTSQL \xf0\x9f\x98\x80", GetText(1));
    // Offsets count UTF-16 units: SELECT, a blank and the quote are 8 units, so the bad unit sits
    // at 8. The second text starts with a low surrogate. The third is a valid pair cut after its
    // high half by the length of 9.
    const struct {
        std::u16string sql;
        SQLINTEGER len;
        const char* names;
    } texts[] = {
        {u"SELECT '\xD800'", SQL_NTS, "(0xD800 at offset 8)"},
        {u"SELECT '\xDC00\xD83D'", SQL_NTS, "(0xDC00 at offset 8)"},
        {u"SELECT '\xD83D\xDE00'", 9, "(0xD83D at offset 8)"},
    };
    for (const auto& t : texts) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        auto sql = W(t.sql);
        EXPECT_EQ(SQL_ERROR, SQLExecDirectW(stmt, sql.data(), t.len));
        d = FirstDiag(SQL_HANDLE_STMT, stmt);
        EXPECT_EQ("22018", d.state) << d.message;
        EXPECT_NE(std::string::npos, d.message.find(std::string("The argument StatementText is not valid UTF-16: it "
                                                                "holds a surrogate without its other half ") +
                                                    t.names))
            << d.message;
    }
    // The table name ends on a high surrogate with nothing after it.
    auto table = W(u"t\xDBFF");
    EXPECT_EQ(SQL_ERROR, SQLTablesW(stmt, nullptr, 0, nullptr, 0, table.data(), SQL_NTS, nullptr, 0));
    EXPECT_NE(std::string::npos,
              FirstDiag(SQL_HANDLE_STMT, stmt).message.find("The argument TableName is not valid UTF-16"));
}

// ---- threads and cancel --------------------------------------------------------------------

TEST_F(Odbc, CancelFromAnotherThreadReachesTheExecutor)
{
    Connect();
    // An idle statement: a successful no-op.
    EXPECT_EQ(SQL_SUCCESS, SQLCancel(stmt));
    // Set by the worker only after its execute returns.
    std::atomic<bool> done{false};
    SQLRETURN execRc = SQL_SUCCESS;
    auto start = std::chrono::steady_clock::now();
    // WAIT keeps running until something cancels it.
    std::thread worker([&] {
        execRc = SQLExecDirect(stmt, (SQLCHAR*)"WAIT", SQL_NTS);
        done = true;
    });
    auto deadline = start + std::chrono::seconds(15);
    // A cancel that arrives before the worker's statement starts finds an idle handle and does
    // nothing. The cancel is therefore repeated every 20 ms until the worker returns or 15 s pass.
    while (!done && std::chrono::steady_clock::now() < deadline) {
        SQLCancel(stmt);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    worker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    // The cancelled execute fails with HY008.
    EXPECT_EQ(SQL_ERROR, execRc);
    EXPECT_EQ("HY008", FirstDiag(SQL_HANDLE_STMT, stmt).state);
    // The handle is usable again afterwards.
    EXPECT_EQ("1", Scalar("ROWS 1"));
}

TEST_F(Odbc, FailedCancelLeavesARecord)
{
    Connect();
    SQLRETURN execRc = SQL_SUCCESS;
    SQLRETURN cancelRc = SQL_SUCCESS;
    // SQLCancel succeeds until the statement is under way, then the driver refuses it.
    // A cancel that lands before that stops the statement: run it again.
    for (int attempt = 0; attempt < 20 && cancelRc == SQL_SUCCESS; ++attempt) {
        // Fresh flags each attempt. If a cancel lands before the driver begins refusing, it stops
        // the statement. The cursor is then closed and the statement run again, up to 20 times.
        std::atomic<bool> running{false}, done{false};
        std::thread worker([&] {
            running = true;
            execRc = SQLExecDirect(stmt, (SQLCHAR*)"WAIT REFUSING CANCEL", SQL_NTS);
            done = true;
        });
        while (!running) std::this_thread::yield();
        // Cancels as fast as allowed until one is refused or the statement ends.
        while (cancelRc == SQL_SUCCESS && !done) {
            cancelRc = SQLCancel(stmt);
            if (cancelRc == SQL_SUCCESS) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        worker.join();
        // A successful cancel may leave a cursor behind, so it is closed before the next attempt.
        if (cancelRc == SQL_SUCCESS) SQLFreeStmt(stmt, SQL_CLOSE);
    }
    // Only a refused cancel ends the attempts early. If all 20 are stopped, this fails.
    ASSERT_EQ(SQL_ERROR, cancelRc);
    bool recorded = false;
    // Every record is searched for HY018 with the refusal text, so the check does not depend on
    // its position.
    for (SQLSMALLINT i = 1;; ++i) {
        SQLCHAR state[6] = {0}, msg[512] = {0};
        SQLINTEGER native;
        SQLSMALLINT len;
        if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, stmt, i, state, &native, msg, sizeof msg, &len))) break;
        if (std::string(reinterpret_cast<char*>(state)) == "HY018" &&
            std::string(reinterpret_cast<char*>(msg)).find("refuses to cancel") != std::string::npos)
            recorded = true;
    }
    EXPECT_TRUE(recorded) << "execute " << execRc << ", first record " << Describe(SQL_HANDLE_STMT, stmt);
}

TEST_F(Odbc, QueryTimeoutCancelsTheWait)
{
    Connect();
    // The timeout is 1 second.
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)1, 0));
    SQLULEN v = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, &v, 0, nullptr));
    EXPECT_EQ(1u, v);
    // A quick statement is not disturbed.
    EXPECT_EQ("1", Scalar("ROWS 1"));
    auto start = std::chrono::steady_clock::now();
    // WAIT is stopped by the timeout with HYT00, long before 10 s.
    EXPECT_EQ(SQL_ERROR, SQLExecDirect(stmt, (SQLCHAR*)"WAIT", SQL_NTS));
    EXPECT_EQ("HYT00", FirstDiag(SQL_HANDLE_STMT, stmt).state);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(Odbc, StatementsOfOneConnectionOnSeveralThreads)
{
    Connect();
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    // Four threads, each with its own statement on the shared connection, run 20 rounds of ROWS
    // 50. The ids 1 to 50 sum to 1275 (50 * 51 / 2), and any other sum or any failure is counted
    // in bad.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            SQLHSTMT s;
            if (SQLAllocHandle(SQL_HANDLE_STMT, dbc, &s) != SQL_SUCCESS) {
                ++bad;
                return;
            }
            for (int round = 0; round < 20; ++round) {
                if (!SQL_SUCCEEDED(SQLExecDirect(s, (SQLCHAR*)"ROWS 50", SQL_NTS))) {
                    ++bad;
                    break;
                }
                SQLBIGINT sum = 0, v = 0;
                SQLLEN ind;
                while (SQLFetch(s) == SQL_SUCCESS) {
                    // The target is fixed-length, so the buffer length 0 is ignored.
                    SQLGetData(s, 1, SQL_C_SBIGINT, &v, 0, &ind);
                    sum += v;
                }
                if (sum != 1275) ++bad;
                SQLFreeStmt(s, SQL_CLOSE);
                char buf[64];
                // A connection-level call between rounds interleaves with the other threads'
                // statements.
                SQLGetInfo(dbc, SQL_DBMS_NAME, buf, sizeof buf, nullptr);
            }
            SQLFreeHandle(SQL_HANDLE_STMT, s);
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(0, bad.load());
}

}  // namespace

// ---- rows always delivered, cells decoded when asked ------------------------------------

struct BlockFailureCase {
    const char* label;
    const char* sql;    // 5 rows of which one fails
    SQLRETURN firstRc;  // the block of 4 that meets the failure
    SQLULEN fetched;
    std::vector<SQLUSMALLINT> status;
    SQLRETURN secondRc;  // the next fetch
    SQLULEN secondFetched;
};

// gtest prints the label instead of the struct's bytes when a case fails.
void PrintTo(const BlockFailureCase& c, std::ostream* os) { *os << c.label; }

class BlockFailure : public Odbc, public ::testing::WithParamInterface<BlockFailureCase> {};

TEST_P(BlockFailure, RowsBeforeTheFailureAreDelivered)
{
    const BlockFailureCase& c = GetParam();
    Connect();
    const SQLULEN N = 4;
    SQLBIGINT ids[N] = {0, 0, 0, 0};
    char names[N][8];
    SQLLEN idInd[N], nameInd[N];
    SQLUSMALLINT status[N] = {99, 99, 99, 99};
    SQLULEN fetched = 99;
    // Both cases use the same column-wise block of 4: ids, names, status and fetched count.
    ASSERT_NO_FATAL_FAILURE(BindIdsAndNames(N, ids, idInd, names, nameInd, status, &fetched));
    Exec(c.sql);
    EXPECT_EQ(c.firstRc, SQLFetch(stmt)) << Describe(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(c.fetched, fetched);
    // All four status entries are compared, including SQL_ROW_NOROW after a failure.
    EXPECT_EQ(c.status, std::vector<SQLUSMALLINT>(status, status + N));
    // Ids are checked for every fetched row, but names only where the row succeeded.
    for (SQLULEN i = 0; i < fetched; ++i) {
        EXPECT_EQ(static_cast<SQLBIGINT>(i + 1), ids[i]);
        if (status[i] == SQL_ROW_SUCCESS) { EXPECT_EQ("row" + std::to_string(i + 1), names[i]); }
    }
    Diag d = FirstDiag(SQL_HANDLE_STMT, stmt);
    EXPECT_NE(std::string::npos, d.message.find("refuses the statement")) << d.message;
    SQLLEN row = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr));
    // In both kinds the record names row 3, the failing one.
    EXPECT_EQ(3, row);
    // Reset so the second fetch's count is seen to be written.
    fetched = 99;
    EXPECT_EQ(c.secondRc, SQLFetch(stmt)) << Describe(SQL_HANDLE_STMT, stmt);
    if (c.secondRc != SQL_ERROR) { EXPECT_EQ(c.secondFetched, fetched); }
}

// FAILAT stops the result when it moves to row 3: only rows 1 and 2 arrive, and the failure comes
// as an error at the next fetch. BADCELL leaves a cell of row 3 that cannot be decoded: 4 rows
// arrive with row 3 in error, and the next fetch brings row 5 alone.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BlockFailure,
    ::testing::Values(
        // The result fails when moving to row 3: rows 1 and 2 come, the failure with the next fetch.
        BlockFailureCase{"result_failure",
                         "ROWS 5 FAILAT 3",
                         SQL_SUCCESS_WITH_INFO,
                         2,
                         {SQL_ROW_SUCCESS, SQL_ROW_SUCCESS, SQL_ROW_NOROW, SQL_ROW_NOROW},
                         SQL_ERROR,
                         0},
        // A bound cell of row 3 cannot be decoded: that row is in error, the others come.
        BlockFailureCase{"bad_bound_cell",
                         "ROWS 5 BADCELL 3",
                         SQL_SUCCESS_WITH_INFO,
                         4,
                         {SQL_ROW_SUCCESS, SQL_ROW_SUCCESS, SQL_ROW_ERROR, SQL_ROW_SUCCESS},
                         SQL_SUCCESS,
                         1}),
    [](const ::testing::TestParamInfo<BlockFailureCase>& i) { return std::string(i.param.label); });

TEST_F(Odbc, UnreadBadCellFailsOnlyItsOwnSQLGetData)
{
    Connect();
    // One row per fetch with column 2 unbound, so the fetch never decodes row 2's bad cell. Every
    // fetch succeeds.
    Exec("ROWS 3 BADCELL 2");
    for (int r = 1; r <= 3; ++r) {
        ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << r << " " << Describe(SQL_HANDLE_STMT, stmt);
        EXPECT_EQ(std::to_string(r), GetText(1));
        char buf[16];
        SQLLEN ind = 0;
        SQLRETURN rc = SQLGetData(stmt, 2, SQL_C_CHAR, buf, sizeof buf, &ind);
        // Only the SQLGetData of the bad cell fails, and its record names column 2.
        if (r == 2) {
            EXPECT_EQ(SQL_ERROR, rc);
            SQLINTEGER column = 0;
            SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_COLUMN_NUMBER, &column, 0, nullptr);
            EXPECT_EQ(2, column);
        } else {
            EXPECT_EQ(SQL_SUCCESS, rc);
        }
    }
    EXPECT_EQ(SQL_NO_DATA, SQLFetch(stmt));
    // In a block the first row's cells are kept, each with its own failure.
    SQLFreeStmt(stmt, SQL_CLOSE);
    // Blocks of 2, with the bad cell in row 1, the block's first row.
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)2, 0));
    Exec("ROWS 3 BADCELL 1");
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
    EXPECT_EQ("1", GetText(1));
    char buf[16];
    SQLLEN ind = 0;
    // The first row's cells stay available to SQLGetData. Column 1 reads, while column 2 fails
    // with its own error.
    EXPECT_EQ(SQL_ERROR, SQLGetData(stmt, 2, SQL_C_CHAR, buf, sizeof buf, &ind));
}

TEST_F(Odbc, LengthsClampToTheirOutputWidth)
{
    Connect();
    // This refusal produces a message whose length is reported as 32767, the largest SQLSMALLINT.
    // A length the output cannot hold is clamped to that maximum rather than wrapped.
    EXPECT_EQ(SQL_ERROR, SQLExecDirect(stmt, (SQLCHAR*)"ERROR 70000", SQL_NTS));
    SQLCHAR state[6], msg[64];
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, msg, sizeof msg, &len));
    EXPECT_EQ(32767, len);
    SQLLEN full = 0;
    SQLSMALLINT fieldLen = 0;
    // SQLGetDiagField's length is clamped the same way.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO,
              SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_MESSAGE_TEXT, msg, sizeof msg, &fieldLen));
    EXPECT_EQ(32767, fieldLen);
    (void)full;
}

TEST_F(Odbc, OperationAndBookmarkPointersReadBack)
{
    Connect();
    SQLUSMALLINT ops[2];
    SQLLEN bookmark = 0;
    // Each pointer attribute reads back as the address given.
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_OPERATION_PTR, ops, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_OPERATION_PTR, ops + 1, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_FETCH_BOOKMARK_PTR, &bookmark, 0));
    SQLPOINTER p = nullptr;
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_ROW_OPERATION_PTR, &p, 0, nullptr));
    EXPECT_EQ(static_cast<void*>(ops), p);
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_PARAM_OPERATION_PTR, &p, 0, nullptr));
    EXPECT_EQ(static_cast<void*>(ops + 1), p);
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_FETCH_BOOKMARK_PTR, &p, 0, nullptr));
    EXPECT_EQ(static_cast<void*>(&bookmark), p);
    // They are the array status fields of the application descriptors.
    SQLHDESC ard = nullptr, apd = nullptr;
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr));
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_APP_PARAM_DESC, &apd, 0, nullptr));
    // The row operation pointer is stored as the ARD's SQL_DESC_ARRAY_STATUS_PTR, and the
    // parameter operation pointer as the APD's.
    ASSERT_EQ(SQL_SUCCESS, SQLGetDescField(ard, 0, SQL_DESC_ARRAY_STATUS_PTR, &p, 0, nullptr));
    EXPECT_EQ(static_cast<void*>(ops), p);
    ASSERT_EQ(SQL_SUCCESS, SQLGetDescField(apd, 0, SQL_DESC_ARRAY_STATUS_PTR, &p, 0, nullptr));
    EXPECT_EQ(static_cast<void*>(ops + 1), p);
}

TEST_F(Odbc, RadixAndUnsignedOfResultColumns)
{
    Connect();
    Exec("SELECT TYPES");
    struct Want {
        SQLUSMALLINT col;
        SQLLEN radix;
        SQLLEN precision;
        SQLLEN isUnsigned;
    };
    // Integer columns have radix 10 and precision in decimal digits: 19, 10 and 5. The real has
    // radix 2 and 24 binary digits. The text and timestamp columns have radix 0 and count as
    // unsigned. A precision of -1 skips that check for the timestamp.
    for (const Want& w : {Want{1, 10, 19, SQL_FALSE}, Want{2, 10, 10, SQL_FALSE}, Want{3, 10, 5, SQL_FALSE},
                          Want{4, 2, 24, SQL_FALSE}, Want{6, 0, 4096, SQL_TRUE}, Want{8, 0, -1, SQL_TRUE}}) {
        SQLLEN v = -99;
        ASSERT_EQ(SQL_SUCCESS, SQLColAttribute(stmt, w.col, SQL_DESC_NUM_PREC_RADIX, nullptr, 0, nullptr, &v));
        EXPECT_EQ(w.radix, v) << w.col;
        if (w.precision >= 0) {
            ASSERT_EQ(SQL_SUCCESS, SQLColAttribute(stmt, w.col, SQL_DESC_PRECISION, nullptr, 0, nullptr, &v));
            EXPECT_EQ(w.precision, v) << w.col;
        }
        ASSERT_EQ(SQL_SUCCESS, SQLColAttribute(stmt, w.col, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &v));
        EXPECT_EQ(w.isUnsigned, v) << w.col;
    }
}

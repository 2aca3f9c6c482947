// Each statement is parsed once on its way to the server, in either commit
// mode: the rewrite's parse also tells whether a rollback may still succeed.
// The driver, linked in, against a test server over the shop data set.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <string>

#include "DataEngine/ULStatementRewrite.h"
#include "tests/OdbcDiag.h"
#include "tests/core/ShopDriver.h"

namespace {

using Simba::RurevEduve::StatementParseCount;
using ZvTest::Diag;

class StatementParses : public ZvTest::ShopDriver {
protected:
    SQLHSTMT stmt = SQL_NULL_HSTMT;

    void SetUp() override
    {
        ShopDriver::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt));
    }
    void TearDown() override
    {
        if (stmt != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        ShopDriver::TearDown();
    }

    void SetAutocommit(SQLULEN mode)
    {
        ASSERT_EQ(SQL_SUCCESS,
                  SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(mode), SQL_IS_UINTEGER));
    }
    // The statement run and its rows read; the parses it took.
    unsigned long long Run(const std::string& sql)
    {
        const unsigned long long before = StatementParseCount();
        if (SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS))) {
            while (SQL_SUCCEEDED(SQLFetch(stmt))) {}
        }
        SQLFreeStmt(stmt, SQL_CLOSE);
        return StatementParseCount() - before;
    }
    // True when the rollback was refused as one after a change (then committed).
    bool RollbackRefused()
    {
        const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
        if (rc == SQL_SUCCESS) return false;
        EXPECT_EQ(SQL_ERROR, rc);
        EXPECT_EQ(0u, Diag(SQL_HANDLE_DBC, dbc).rfind("HYC00 ", 0)) << Diag(SQL_HANDLE_DBC, dbc);
        EXPECT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
        return true;
    }
};

// A statement of some 68 KB: a query over a long IN list.
std::string LongQuery()
{
    std::string sql = "select name from customers where id in (0";
    for (int i = 1; sql.size() < 68 * 1024; ++i) sql += ", " + std::to_string(i);
    return sql + ")";
}

TEST_F(StatementParses, OnceAStatementInEitherCommitMode)
{
    struct {
        std::string sql;
        unsigned long long parses;
        bool refusesRollback;  // in manual-commit mode
    } cases[] = {
        {"select 1", 1, false},
        {"select count(*) from orders", 1, false},
        {LongQuery(), 1, false},
        // Sent, and refused by the server.
        {"select * from no_such_table", 1, false},
        {"selec 1", 1, true},
        {"create table parse_notes (n integer)", 1, true},
        {"insert into parse_notes values (1)", 1, true},
        {"drop table parse_notes", 1, true},
        // Refused before it is parsed or sent.
        {"select * from orders where order_id = ?", 0, false},
        // Sent without parsing.
        {"drop view if exists no_view", 0, true},
    };
    SetAutocommit(SQL_AUTOCOMMIT_OFF);
    for (const auto& c : cases) {
        EXPECT_EQ(c.parses, Run(c.sql)) << c.sql.substr(0, 60);
        EXPECT_EQ(c.refusesRollback, RollbackRefused()) << c.sql.substr(0, 60);
    }
    SetAutocommit(SQL_AUTOCOMMIT_ON);
    for (const auto& c : cases) {
        EXPECT_EQ(c.parses, Run(c.sql)) << c.sql.substr(0, 60);
        EXPECT_FALSE(RollbackRefused()) << c.sql.substr(0, 60);
    }
}

// A prepared statement is parsed when it is sent: at the prepare, and again
// when it is executed anew after its rows were read. SQLNativeSql parses to
// rewrite and sends nothing; a catalog call parses nothing. Neither marks.
TEST_F(StatementParses, OnceEachSendAndNoneForCatalogCalls)
{
    SetAutocommit(SQL_AUTOCOMMIT_OFF);
    unsigned long long before = StatementParseCount();
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)"select id from customers", SQL_NTS));
    EXPECT_EQ(1u, StatementParseCount() - before);
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt));
    EXPECT_EQ(1u, StatementParseCount() - before);
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {}
    ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_CLOSE));
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt));
    EXPECT_EQ(2u, StatementParseCount() - before);
    ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_CLOSE));
    EXPECT_FALSE(RollbackRefused());

    SQLCHAR out[256];
    SQLINTEGER outLen = 0;
    before = StatementParseCount();
    ASSERT_EQ(SQL_SUCCESS, SQLNativeSql(dbc, (SQLCHAR*)"delete from orders", SQL_NTS, out, sizeof out, &outLen))
        << Diag(SQL_HANDLE_DBC, dbc);
    EXPECT_EQ(1u, StatementParseCount() - before);
    EXPECT_FALSE(RollbackRefused());

    before = StatementParseCount();
    ASSERT_EQ(SQL_SUCCESS, SQLTables(stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0))
        << Diag(SQL_HANDLE_STMT, stmt);
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {}
    ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_CLOSE));
    ASSERT_EQ(SQL_SUCCESS, SQLColumns(stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"orders", SQL_NTS, nullptr, 0))
        << Diag(SQL_HANDLE_STMT, stmt);
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {}
    ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_CLOSE));
    EXPECT_EQ(0u, StatementParseCount() - before);
    EXPECT_FALSE(RollbackRefused());
}

}  // namespace

// Every catalog function of the ODBC layer's table, called on the driver
// connected to a test server over the shop data set: each answers rows,
// except those listed as answering none by design. Driven by the table, so
// a new catalog function needs a case here and a source in the driver.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "Kit/ODBC/Api.h"
#include "tests/client/TestServerProcess.h"
#include "tests/OdbcDiag.h"

namespace {

using Simba::ODBC::Api::CatalogArgs;
using Simba::ODBC::Api::CatalogCall;
using Simba::ODBC::StrArg;

StrArg Name(const char* text) { return StrArg{text, SQL_NTS, false}; }

// The arguments of each call, naming tables of the shop data set.
std::map<CatalogCall, CatalogArgs> Cases()
{
    std::map<CatalogCall, CatalogArgs> cases;
    CatalogArgs a;
    a.s[2] = Name("orders");
    cases[CatalogCall::Tables] = a;
    cases[CatalogCall::Columns] = a;
    cases[CatalogCall::Procedures] = CatalogArgs();
    cases[CatalogCall::ProcedureColumns] = CatalogArgs();
    cases[CatalogCall::TablePrivileges] = a;
    cases[CatalogCall::ColumnPrivileges] = a;
    CatalogArgs stats = a;
    stats.n1 = SQL_INDEX_ALL;
    stats.n2 = SQL_QUICK;
    cases[CatalogCall::Statistics] = stats;
    CatalogArgs special = a;
    special.n1 = SQL_BEST_ROWID;
    special.n2 = SQL_SCOPE_SESSION;
    special.n3 = SQL_NULLABLE;
    cases[CatalogCall::SpecialColumns] = special;
    CatalogArgs keys;
    keys.s[2] = Name("customers");
    cases[CatalogCall::PrimaryKeys] = keys;
    CatalogArgs foreign;
    foreign.s[2] = Name("customers");
    cases[CatalogCall::ForeignKeys] = foreign;
    return cases;
}

// Catalog functions the driver answers with no rows: the servers keep no
// foreign keys, indexes, row identifiers, procedures or privileges.
const std::set<CatalogCall> kNoRowsByDesign = {
    CatalogCall::ForeignKeys,      CatalogCall::Statistics,      CatalogCall::SpecialColumns,   CatalogCall::Procedures,
    CatalogCall::ProcedureColumns, CatalogCall::TablePrivileges, CatalogCall::ColumnPrivileges,
};

using ZvTest::Diag;

class CatalogTable : public ::testing::Test {
protected:
    std::string dir;
    std::unique_ptr<zvtest::TestServerProcess> server;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;

    void SetUp() override
    {
        char tmpl[] = "/tmp/zvcatalogXXXXXX";
        dir = ::mkdtemp(tmpl);
        server = std::make_unique<zvtest::TestServerProcess>("127.0.0.2",
                                                             std::vector<std::string>{"--init-sql", ZV_SAMPLE_SQL,
                                                                                      "--instance", "shop", "--user",
                                                                                      "u", "--password", "p"},
                                                             dir + "/requests.log");
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env));
        ASSERT_EQ(SQL_SUCCESS,
                  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc));
        const std::string text = "DRIVER={Zelvar};SERVER=" + server->address() + ";DATABASE=shop;UID=u;PWD=p";
        SQLCHAR out[512];
        SQLSMALLINT outLen = 0;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)text.c_str(), SQL_NTS, out, sizeof out,
                                                   &outLen, SQL_DRIVER_NOPROMPT)))
            << Diag(SQL_HANDLE_DBC, dbc);
    }
    void TearDown() override
    {
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        server.reset();
        std::filesystem::remove_all(dir);
    }
};

TEST_F(CatalogTable, EveryCatalogFunctionAnswersRowsUnlessNoneByDesign)
{
    const std::map<CatalogCall, CatalogArgs> cases = Cases();
    const std::vector<CatalogCall> calls = Simba::ODBC::Api::CatalogCalls();
    ASSERT_FALSE(calls.empty());
    for (CatalogCall call : calls) {
        const int number = static_cast<int>(call);
        auto it = cases.find(call);
        if (it == cases.end()) {
            ADD_FAILURE() << "no case for catalog function " << number;
            continue;
        }
        SCOPED_TRACE("catalog function " + std::to_string(number));
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt));
        const SQLRETURN rc = Simba::ODBC::Api::Catalog(stmt, call, it->second);
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << Diag(SQL_HANDLE_STMT, stmt);
        SQLSMALLINT columns = 0;
        EXPECT_EQ(SQL_SUCCESS, SQLNumResultCols(stmt, &columns));
        EXPECT_GT(columns, 0);
        long rows = 0;
        SQLRETURN f;
        while ((f = SQLFetch(stmt)) == SQL_SUCCESS || f == SQL_SUCCESS_WITH_INFO) ++rows;
        EXPECT_EQ(SQL_NO_DATA, f) << Diag(SQL_HANDLE_STMT, stmt);
        if (kNoRowsByDesign.count(call))
            EXPECT_EQ(0, rows) << "answers rows: take it off the list of functions without rows";
        else
            EXPECT_GT(rows, 0) << "answers no rows: does the driver have a source for its table?";
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
}

}  // namespace

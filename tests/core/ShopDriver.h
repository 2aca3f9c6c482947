// The driver, linked into the test, connected to a test server on 127.0.0.2
// over the shop data set (testserver/sample.sql): one server per test.
#pragma once

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/OdbcDiag.h"
#include "tests/client/TestServerProcess.h"

namespace ZvTest {

class ShopDriver : public ::testing::Test {
protected:
    std::string dir;
    std::unique_ptr<zvtest::TestServerProcess> server;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;

    void SetUp() override
    {
        // mkdtemp fills in the XXXXXX in place, so the template has to be a writable array; each
        // test gets a fresh directory that holds only its server's request log.
        char tmpl[] = "/tmp/zvshopXXXXXX";
        dir = ::mkdtemp(tmpl);
        server = std::make_unique<zvtest::TestServerProcess>("127.0.0.2",
                                                             std::vector<std::string>{"--init-sql", ZV_SAMPLE_SQL,
                                                                                      "--instance", "shop", "--user",
                                                                                      "u", "--password", "p"},
                                                             dir + "/requests.log");
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env));
        // ODBC 3 behaviour has to be set on the environment before a connection handle is
        // allocated from it, or the connection allocation fails with a sequence error.
        ASSERT_EQ(SQL_SUCCESS,
                  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc));
        const std::string text = "DRIVER={Zelvar};SERVER=" + server->address() + ";DATABASE=shop;UID=u;PWD=p";
        SQLCHAR out[512];
        SQLSMALLINT outLen = 0;
        // SQL_DRIVER_NOPROMPT with no window handle rules out any dialog; SQL_SUCCEEDED also lets
        // SQL_SUCCESS_WITH_INFO through, and the completed connection string written to out is not
        // used.
        ASSERT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)text.c_str(), SQL_NTS, out, sizeof out,
                                                   &outLen, SQL_DRIVER_NOPROMPT)))
            << Diag(SQL_HANDLE_DBC, dbc);
    }
    void TearDown() override
    {
        // Runs from the child handle up: disconnect, free the connection, then the environment,
        // then stop the server before deleting the directory that holds its log.
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        server.reset();
        std::filesystem::remove_all(dir);
    }
};

}  // namespace ZvTest

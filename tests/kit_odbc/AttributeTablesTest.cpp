// Every attribute of the layer's connection and statement tables that can be
// set reads back what it was given, before and after the connect; driven by
// the tables, so a new row needs a value below (number rows) or is covered
// as it stands (pointer, text and fixed rows).
#include "Kit/ODBC/Api.h"

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <map>
#include <string>

#include "tests/OdbcDiag.h"

namespace {

using Simba::ODBC::Api::AttrForm;
using Simba::ODBC::Api::AttrRow;

// A value each settable number row takes and reads back.
const std::map<SQLINTEGER, SQLULEN> kConnNumbers = {
    {SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF},
    {SQL_ATTR_ACCESS_MODE, SQL_MODE_READ_ONLY},
    {SQL_ATTR_LOGIN_TIMEOUT, 17},
    {SQL_ATTR_METADATA_ID, SQL_TRUE},
    {SQL_ATTR_ODBC_CURSORS, SQL_CUR_USE_ODBC},
    {SQL_ATTR_TRACE, SQL_OPT_TRACE_ON},
    {SQL_ATTR_TRANSLATE_OPTION, 5},
    {SQL_ATTR_ANSI_APP, SQL_AA_TRUE},
    {SQL_ATTR_RESET_CONNECTION, SQL_RESET_CONNECTION_YES},
};
const std::map<SQLINTEGER, SQLULEN> kStmtNumbers = {
    {SQL_ATTR_ROW_ARRAY_SIZE, 3},     {SQL_ROWSET_SIZE, 3},
    {SQL_ATTR_ROW_BIND_TYPE, 24},     {SQL_ATTR_PARAMSET_SIZE, 3},
    {SQL_ATTR_PARAM_BIND_TYPE, 24},   {SQL_ATTR_CURSOR_SENSITIVITY, SQL_INSENSITIVE},
    {SQL_ATTR_MAX_ROWS, 7},           {SQL_ATTR_QUERY_TIMEOUT, 3},
    {SQL_ATTR_NOSCAN, SQL_NOSCAN_ON}, {SQL_ATTR_KEYSET_SIZE, 4},
    {SQL_ATTR_METADATA_ID, SQL_TRUE},
};
// Text rows: the test data source's catalog, which a connected handle keeps.
const char kText[] = "main";

using ZvTest::Diag;

class AttributeTables : public ::testing::Test {
protected:
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLHDESC desc = SQL_NULL_HDESC;
    char pointee[4] = {0};

    void SetUp() override
    {
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env));
        ASSERT_EQ(SQL_SUCCESS,
                  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc));
    }
    void TearDown() override
    {
        if (desc) SQLFreeHandle(SQL_HANDLE_DESC, desc);
        if (stmt) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    void Connect()
    {
        const char* text = "DRIVER={ZvKitTest};SERVER=h1:9111;DATABASE=main;UID=alice;PWD=secret";
        SQLCHAR out[256];
        SQLSMALLINT outLen = 0;
        ASSERT_TRUE(SQL_SUCCEEDED(
            SQLDriverConnect(dbc, nullptr, (SQLCHAR*)text, SQL_NTS, out, sizeof out, &outLen, SQL_DRIVER_NOPROMPT)))
            << Diag(SQL_HANDLE_DBC, dbc);
    }

    // The value a row is set to; false when a number row has none in the tables above.
    bool Sample(const AttrRow& row, const std::map<SQLINTEGER, SQLULEN>& numbers, SQLULEN& value)
    {
        if (row.fixedOnly) {
            value = row.fixed;
        } else if (row.form == AttrForm::Pointer) {
            const bool descriptor = row.attr == SQL_ATTR_APP_ROW_DESC || row.attr == SQL_ATTR_APP_PARAM_DESC;
            value = reinterpret_cast<SQLULEN>(descriptor ? static_cast<void*>(desc) : static_cast<void*>(pointee));
        } else if (row.form == AttrForm::Text) {
            value = reinterpret_cast<SQLULEN>(kText);
        } else {
            auto it = numbers.find(row.attr);
            if (it == numbers.end()) return false;
            value = it->second;
        }
        return true;
    }

    void ConnectionRowsReadBack(bool connected)
    {
        for (const AttrRow& row : Simba::ODBC::Api::ConnectAttrRows()) {
            if (!row.settable) continue;
            SCOPED_TRACE("connection attribute " + std::to_string(row.attr));
            SQLULEN value = 0;
            ASSERT_TRUE(Sample(row, kConnNumbers, value)) << "no value to set it to";
            const SQLINTEGER len = row.form == AttrForm::Text ? SQL_NTS : 0;
            const SQLRETURN rc = SQLSetConnectAttr(dbc, row.attr, reinterpret_cast<SQLPOINTER>(value), len);
            if (connected && row.attr == SQL_ATTR_LOGIN_TIMEOUT) {
                EXPECT_EQ(SQL_ERROR, rc);
                continue;
            }
            ASSERT_EQ(SQL_SUCCESS, rc) << Diag(SQL_HANDLE_DBC, dbc);
            union {
                SQLUINTEGER number;
                SQLPOINTER pointer;
                char text[64];
            } got;
            std::memset(&got, 0x5a, sizeof got);
            SQLINTEGER gotLen = -1;
            ASSERT_EQ(SQL_SUCCESS, SQLGetConnectAttr(dbc, row.attr, &got, sizeof got.text, &gotLen))
                << Diag(SQL_HANDLE_DBC, dbc);
            switch (row.form) {
            case AttrForm::Number: EXPECT_EQ(value, got.number); break;
            case AttrForm::Pointer: EXPECT_EQ(reinterpret_cast<SQLPOINTER>(value), got.pointer); break;
            case AttrForm::Text:
                EXPECT_STREQ(kText, got.text);
                EXPECT_EQ(static_cast<SQLINTEGER>(std::strlen(kText)), gotLen);
                break;
            }
        }
    }
};

TEST_F(AttributeTables, EveryConnectionAttributeThatCanBeSetReadsBack)
{
    ConnectionRowsReadBack(false);
    Connect();
    ConnectionRowsReadBack(true);
}

TEST_F(AttributeTables, EveryStatementAttributeThatCanBeSetReadsBack)
{
    Connect();
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt));
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DESC, dbc, &desc));
    for (const AttrRow& row : Simba::ODBC::Api::StmtAttrRows()) {
        if (!row.settable) continue;
        SCOPED_TRACE("statement attribute " + std::to_string(row.attr));
        SQLULEN value = 0;
        ASSERT_TRUE(Sample(row, kStmtNumbers, value)) << "no value to set it to";
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, row.attr, reinterpret_cast<SQLPOINTER>(value), 0))
            << Diag(SQL_HANDLE_STMT, stmt);
        SQLULEN got = 12345;
        ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, row.attr, &got, 0, nullptr)) << Diag(SQL_HANDLE_STMT, stmt);
        EXPECT_EQ(value, got);
    }
}

}  // namespace

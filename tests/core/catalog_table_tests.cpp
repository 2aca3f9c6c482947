// Every metadata table id the data engine can be asked for, through the
// ODBC function that asks for it, on the driver connected to a test server
// over the shop data set: each answers rows, except those listed as
// answering none by design. Keyed on the ids, so a dropped source fails by
// its function's name, and every function of the ODBC layer's catalog table
// needs a case here.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <map>
#include <functional>
#include <string>

#include "Kit/DSI/DSIMetadataTypes.h"
#include "Kit/ODBC/Api.h"
#include "tests/core/ShopDriver.h"
#include "tests/OdbcDiag.h"

namespace {

using Simba::ODBC::Api::CatalogArgs;
using Simba::ODBC::Api::CatalogCall;
using Simba::ODBC::StrArg;

StrArg Name(const char* text) { return StrArg{text, SQL_NTS, false}; }

// The ODBC call that asks the data engine for each metadata table id, with
// arguments naming tables of the shop data set.
struct IdCase {
    const char* function;
    bool rows;  // false: answers no rows by design (the servers keep no
                // foreign keys, indexes, row identifiers, procedures or privileges)
    std::function<SQLRETURN(SQLHSTMT)> call;
    bool catalogCall = false;  // one of the ODBC layer's catalog table
    CatalogCall of = CatalogCall::Tables;
};

IdCase Call(const char* function, bool rows, CatalogCall call, CatalogArgs args)
{
    return IdCase{function, rows, [call, args](SQLHSTMT h) { return Simba::ODBC::Api::Catalog(h, call, args); }, true,
                  call};
}

std::map<int, IdCase> Cases()
{
    using namespace Simba::DSI;
    CatalogArgs orders;
    orders.s[2] = Name("orders");
    CatalogArgs stats = orders;
    stats.n1 = SQL_INDEX_ALL;
    stats.n2 = SQL_QUICK;
    CatalogArgs special = orders;
    special.n1 = SQL_BEST_ROWID;
    special.n2 = SQL_SCOPE_SESSION;
    special.n3 = SQL_NULLABLE;
    CatalogArgs customers;
    customers.s[2] = Name("customers");
    // SQLTables with "%" in one argument and the other names empty.
    auto all = [](int place) {
        CatalogArgs a;
        for (int k = 0; k < 4; ++k) a.s[k] = Name(k == place ? "%" : "");
        return a;
    };
    std::map<int, IdCase> cases;
    cases.emplace(DSI_TABLES_METADATA, Call("SQLTables", true, CatalogCall::Tables, orders));
    cases.emplace(DSI_CATALOGONLY_METADATA, IdCase{"SQLTables(SQL_ALL_CATALOGS)", true, [all](SQLHSTMT h) {
                                                       return Simba::ODBC::Api::Catalog(h, CatalogCall::Tables, all(0));
                                                   }});
    cases.emplace(DSI_SCHEMAONLY_METADATA, IdCase{"SQLTables(SQL_ALL_SCHEMAS)", true, [all](SQLHSTMT h) {
                                                      return Simba::ODBC::Api::Catalog(h, CatalogCall::Tables, all(1));
                                                  }});
    cases.emplace(DSI_TABLETYPEONLY_METADATA,
                  IdCase{"SQLTables(SQL_ALL_TABLE_TYPES)", true,
                         [all](SQLHSTMT h) { return Simba::ODBC::Api::Catalog(h, CatalogCall::Tables, all(3)); }});
    cases.emplace(DSI_COLUMN_PRIVILEGES_METADATA,
                  Call("SQLColumnPrivileges", false, CatalogCall::ColumnPrivileges, orders));
    cases.emplace(DSI_COLUMNS_METADATA, Call("SQLColumns", true, CatalogCall::Columns, orders));
    cases.emplace(DSI_FOREIGN_KEYS_METADATA, Call("SQLForeignKeys", false, CatalogCall::ForeignKeys, customers));
    cases.emplace(DSI_PROCEDURE_COLUMNS_METADATA,
                  Call("SQLProcedureColumns", false, CatalogCall::ProcedureColumns, CatalogArgs()));
    cases.emplace(DSI_PRIMARY_KEYS_METADATA, Call("SQLPrimaryKeys", true, CatalogCall::PrimaryKeys, customers));
    cases.emplace(DSI_PROCEDURES_METADATA, Call("SQLProcedures", false, CatalogCall::Procedures, CatalogArgs()));
    cases.emplace(DSI_SPECIAL_COLUMNS_METADATA, Call("SQLSpecialColumns", false, CatalogCall::SpecialColumns, special));
    cases.emplace(DSI_STATISTICS_METADATA, Call("SQLStatistics", false, CatalogCall::Statistics, stats));
    cases.emplace(DSI_TABLE_PRIVILEGES_METADATA,
                  Call("SQLTablePrivileges", false, CatalogCall::TablePrivileges, orders));
    cases.emplace(DSI_TYPE_INFO_METADATA, IdCase{"SQLGetTypeInfo(SQL_ALL_TYPES)", true, [](SQLHSTMT h) {
                                                     return Simba::ODBC::Api::GetTypeInfo(h, SQL_ALL_TYPES);
                                                 }});
    return cases;
}

using ZvTest::Diag;

using CatalogTable = ZvTest::ShopDriver;

TEST_F(CatalogTable, EveryMetadataTableAnswersRowsUnlessNoneByDesign)
{
    const std::map<int, IdCase> cases = Cases();
    for (int id = 0; id < Simba::DSI::DSI_METADATA_TABLE_ID_END; ++id) {
        auto it = cases.find(id);
        if (it == cases.end()) {
            ADD_FAILURE() << "no case for metadata table id " << id;
            continue;
        }
        const IdCase& k = it->second;
        SCOPED_TRACE(std::string(k.function) + " (metadata table id " + std::to_string(id) + ")");
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt));
        const SQLRETURN rc = k.call(stmt);
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << k.function << ": " << Diag(SQL_HANDLE_STMT, stmt);
        SQLSMALLINT columns = 0;
        EXPECT_EQ(SQL_SUCCESS, SQLNumResultCols(stmt, &columns));
        EXPECT_GT(columns, 0) << k.function;
        long rows = 0;
        SQLRETURN f;
        while ((f = SQLFetch(stmt)) == SQL_SUCCESS || f == SQL_SUCCESS_WITH_INFO) ++rows;
        EXPECT_EQ(SQL_NO_DATA, f) << k.function << ": " << Diag(SQL_HANDLE_STMT, stmt);
        if (k.rows)
            EXPECT_GT(rows, 0) << k.function << " answers no rows: does the data engine have a source for id " << id
                               << " (MakeNewMetadataTable)?";
        else
            EXPECT_EQ(0, rows) << k.function << " answers rows: mark its case as answering rows";
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    // Every function of the ODBC layer's catalog table is one of the cases.
    const std::vector<CatalogCall> calls = Simba::ODBC::Api::CatalogCalls();
    ASSERT_FALSE(calls.empty());
    for (CatalogCall call : calls) {
        bool found = false;
        for (const auto& c : cases) found = found || (c.second.catalogCall && c.second.of == call);
        EXPECT_TRUE(found) << "no case for catalog function " << static_cast<int>(call);
    }
}

}  // namespace

// Every attribute of the layer's connection and statement tables that can be
// set reads back what it was given, before and after the connect; driven by
// the tables, so a new row needs a value below (number rows) or is covered
// as it stands (pointer, text and fixed rows).
//
// A getter that reads its neighbour's member must not pass, so each row is
// tried twice: set alone on a fresh handle (it reads its sample, every other
// row keeps the value it had), and set beside every other row set to its own
// sample. Each pair of rows is told apart by one of the two (the row's
// sample differs from the other's fresh value or from the other's sample),
// which the test checks.
#include "Kit/ODBC/Api.h"

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/OdbcDiag.h"

namespace {

using Simba::ODBC::Api::AttrForm;
using Simba::ODBC::Api::AttrRow;

// A value each settable number row takes and reads back; distinct where the
// attribute takes more than two values.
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
    {SQL_ATTR_ROW_ARRAY_SIZE, 3},     {SQL_ROWSET_SIZE, 5},
    {SQL_ATTR_ROW_BIND_TYPE, 24},     {SQL_ATTR_PARAMSET_SIZE, 6},
    {SQL_ATTR_PARAM_BIND_TYPE, 40},   {SQL_ATTR_CURSOR_SENSITIVITY, SQL_INSENSITIVE},
    {SQL_ATTR_MAX_ROWS, 7},           {SQL_ATTR_QUERY_TIMEOUT, 9},
    {SQL_ATTR_NOSCAN, SQL_NOSCAN_ON}, {SQL_ATTR_KEYSET_SIZE, 4},
    {SQL_ATTR_METADATA_ID, SQL_TRUE},
};
// Rows that change others when set, set first when every row is set: the
// descriptor rows (the rows after them write the descriptors they read) and
// the reset, which puts the connection's attributes back.
const std::set<SQLINTEGER> kSetFirst = {SQL_ATTR_APP_ROW_DESC, SQL_ATTR_APP_PARAM_DESC, SQL_ATTR_RESET_CONNECTION};
// Rows that take only the value they start with here: the reset reads back
// the one value it takes, and the test data source is read-only.
const std::set<SQLINTEGER> kOneValue = {SQL_ATTR_RESET_CONNECTION, SQL_ATTR_ACCESS_MODE};
// Text rows, each its own text; the catalog is the test data source's, which
// a connected handle keeps.
const std::map<SQLINTEGER, std::string> kConnTexts = {
    {SQL_ATTR_CURRENT_CATALOG, "main"},
    {SQL_ATTR_TRACEFILE, "zv-trace.log"},
    {SQL_ATTR_TRANSLATE_LIB, "zv-translate.so"},
};

// The attributes' names, for the messages; a row not named here shows its number.
// clang-format off
#define NAMED(attr) {attr, #attr}
// clang-format on
const std::map<SQLINTEGER, const char*> kConnNames = {
    NAMED(SQL_ATTR_ACCESS_MODE),
    NAMED(SQL_ATTR_ANSI_APP),
    NAMED(SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE),
    NAMED(SQL_ATTR_ASYNC_ENABLE),
    NAMED(SQL_ATTR_AUTOCOMMIT),
    NAMED(SQL_ATTR_AUTO_IPD),
    NAMED(SQL_ATTR_CONNECTION_DEAD),
    NAMED(SQL_ATTR_CONNECTION_TIMEOUT),
    NAMED(SQL_ATTR_CURRENT_CATALOG),
    NAMED(SQL_ATTR_DISCONNECT_BEHAVIOR),
    NAMED(SQL_ATTR_ENLIST_IN_DTC),
    NAMED(SQL_ATTR_ENLIST_IN_XA),
    NAMED(SQL_ATTR_LOGIN_TIMEOUT),
    NAMED(SQL_ATTR_METADATA_ID),
    NAMED(SQL_ATTR_ODBC_CURSORS),
    NAMED(SQL_ATTR_PACKET_SIZE),
    NAMED(SQL_ATTR_QUIET_MODE),
    NAMED(SQL_ATTR_RESET_CONNECTION),
    NAMED(SQL_ATTR_TRACE),
    NAMED(SQL_ATTR_TRACEFILE),
    NAMED(SQL_ATTR_TRANSLATE_LIB),
    NAMED(SQL_ATTR_TRANSLATE_OPTION),
    NAMED(SQL_ATTR_TXN_ISOLATION),
};
const std::map<SQLINTEGER, const char*> kStmtNames = {
    NAMED(SQL_ATTR_ROW_ARRAY_SIZE),
    NAMED(SQL_ROWSET_SIZE),
    NAMED(SQL_ATTR_ROW_BIND_TYPE),
    NAMED(SQL_ATTR_ROW_BIND_OFFSET_PTR),
    NAMED(SQL_ATTR_ROW_STATUS_PTR),
    NAMED(SQL_ATTR_ROWS_FETCHED_PTR),
    NAMED(SQL_ATTR_ROW_OPERATION_PTR),
    NAMED(SQL_ATTR_PARAMSET_SIZE),
    NAMED(SQL_ATTR_PARAM_BIND_TYPE),
    NAMED(SQL_ATTR_PARAM_BIND_OFFSET_PTR),
    NAMED(SQL_ATTR_PARAM_OPERATION_PTR),
    NAMED(SQL_ATTR_PARAM_STATUS_PTR),
    NAMED(SQL_ATTR_PARAMS_PROCESSED_PTR),
    NAMED(SQL_ATTR_CURSOR_TYPE),
    NAMED(SQL_ATTR_CONCURRENCY),
    NAMED(SQL_ATTR_CURSOR_SCROLLABLE),
    NAMED(SQL_ATTR_CURSOR_SENSITIVITY),
    NAMED(SQL_ATTR_MAX_ROWS),
    NAMED(SQL_ATTR_QUERY_TIMEOUT),
    NAMED(SQL_ATTR_MAX_LENGTH),
    NAMED(SQL_ATTR_NOSCAN),
    NAMED(SQL_ATTR_KEYSET_SIZE),
    NAMED(SQL_ATTR_RETRIEVE_DATA),
    NAMED(SQL_ATTR_USE_BOOKMARKS),
    NAMED(SQL_ATTR_ASYNC_STMT_EVENT),
    NAMED(SQL_ATTR_SIMULATE_CURSOR),
    NAMED(SQL_ATTR_ENABLE_AUTO_IPD),
    NAMED(SQL_ATTR_APP_ROW_DESC),
    NAMED(SQL_ATTR_APP_PARAM_DESC),
    NAMED(SQL_ATTR_IMP_ROW_DESC),
    NAMED(SQL_ATTR_IMP_PARAM_DESC),
    NAMED(SQL_ATTR_ROW_NUMBER),
    NAMED(SQL_ATTR_FETCH_BOOKMARK_PTR),
};
#undef NAMED

using ZvTest::Diag;

// What a row reads, as text: "n:3", "p:0x...", "t:main".
using Values = std::map<SQLINTEGER, std::string>;

std::string NumberText(SQLULEN n) { return "n:" + std::to_string(n); }
std::string PointerText(const void* p)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "p:%p", p);
    return buf;
}

// The attribute calls of one kind of handle and the rows of its table.
struct Table {
    const char* kind;
    std::vector<AttrRow> rows;
    const std::map<SQLINTEGER, SQLULEN>& numbers;
    const std::map<SQLINTEGER, const char*>& names;
    // Sets a row on h; the value is a number, an address or a text's address.
    std::function<SQLRETURN(SQLHANDLE h, const AttrRow& row, SQLULEN value)> set;
    // The value a row reads on h ("" with a failure when it cannot be read).
    std::function<std::string(SQLHANDLE h, const AttrRow& row)> get;
    // A row the handle refuses as it stands (the login time-out once connected).
    std::function<bool(const AttrRow& row)> refused = [](const AttrRow&) { return false; };
};

std::string RowName(const Table& t, const AttrRow& row)
{
    auto it = t.names.find(row.attr);
    return std::string(t.kind) + " attribute " + (it != t.names.end() ? it->second : "") + "(" +
           std::to_string(row.attr) + ")";
}

// A fresh handle of the table's kind, with what it lends its rows (the
// explicit descriptors a statement's descriptor rows take); freed by its
// destructor.
struct FreshHandle {
    std::function<void()> release;
    SQLHANDLE h = SQL_NULL_HANDLE;
    std::map<SQLINTEGER, SQLULEN> pointers;  // per pointer row, the address it is set to
    ~FreshHandle()
    {
        if (release) release();
    }
};

class AttributeTables : public ::testing::Test {
protected:
    SQLHENV env = SQL_NULL_HENV;
    // One distinct address per pointer row that is not a descriptor.
    char pointees[64][4] = {};

    void SetUp() override
    {
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env));
        ASSERT_EQ(SQL_SUCCESS,
                  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
    }
    void TearDown() override { SQLFreeHandle(SQL_HANDLE_ENV, env); }

    SQLHDBC NewConnection(bool connected)
    {
        SQLHDBC dbc = SQL_NULL_HDBC;
        EXPECT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc));
        if (connected) {
            const char* text = "DRIVER={ZvKitTest};SERVER=h1:9111;DATABASE=main;UID=alice;PWD=secret";
            SQLCHAR out[256];
            SQLSMALLINT outLen = 0;
            EXPECT_TRUE(SQL_SUCCEEDED(
                SQLDriverConnect(dbc, nullptr, (SQLCHAR*)text, SQL_NTS, out, sizeof out, &outLen, SQL_DRIVER_NOPROMPT)))
                << Diag(SQL_HANDLE_DBC, dbc);
        }
        return dbc;
    }
    static void FreeConnection(SQLHDBC dbc)
    {
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }

    // The sample of each settable row on the handle; a failure for a number
    // row without one.
    std::map<SQLINTEGER, SQLULEN> Samples(const Table& t, const FreshHandle& fresh)
    {
        std::map<SQLINTEGER, SQLULEN> samples;
        size_t pointer = 0;
        for (const AttrRow& row : t.rows) {
            if (!row.settable) continue;
            if (row.fixedOnly) {
                samples[row.attr] = row.fixed;
            } else if (row.form == AttrForm::Pointer) {
                auto lent = fresh.pointers.find(row.attr);
                samples[row.attr] =
                    lent != fresh.pointers.end() ? lent->second : reinterpret_cast<SQLULEN>(pointees[pointer++]);
            } else if (row.form == AttrForm::Text) {
                auto it = kConnTexts.find(row.attr);
                if (it == kConnTexts.end()) {
                    ADD_FAILURE() << RowName(t, row) << ": no text to set it to";
                    continue;
                }
                samples[row.attr] = reinterpret_cast<SQLULEN>(it->second.c_str());
            } else {
                auto it = t.numbers.find(row.attr);
                if (it == t.numbers.end()) {
                    ADD_FAILURE() << RowName(t, row) << ": no value to set it to";
                    continue;
                }
                samples[row.attr] = it->second;
            }
        }
        return samples;
    }

    static std::string SampleText(const AttrRow& row, SQLULEN value)
    {
        switch (row.form) {
        case AttrForm::Number: return NumberText(value);
        case AttrForm::Pointer: return PointerText(reinterpret_cast<const void*>(value));
        case AttrForm::Text: return "t:" + std::string(reinterpret_cast<const char*>(value));
        }
        return std::string();
    }

    static Values ReadAll(const Table& t, SQLHANDLE h)
    {
        Values v;
        for (const AttrRow& row : t.rows) v[row.attr] = t.get(h, row);
        return v;
    }

    // Sets the rows in `order` on the handle; false when one failed.
    static bool SetRows(const Table& t, SQLHANDLE h, const std::vector<const AttrRow*>& order,
                        const std::map<SQLINTEGER, SQLULEN>& samples)
    {
        for (const AttrRow* row : order) {
            auto it = samples.find(row->attr);
            if (it == samples.end()) continue;
            const SQLRETURN rc = t.set(h, *row, it->second);
            if (rc != SQL_SUCCESS) {
                ADD_FAILURE() << RowName(t, *row) << ": setting it returned " << rc;
                return false;
            }
        }
        return true;
    }

    // Both tries of every settable row (see the head of the file).
    void EveryRowReadsBackItsOwnValue(const Table& t, const std::function<void(FreshHandle&)>& open)
    {
        std::vector<const AttrRow*> settable;
        for (const AttrRow& row : t.rows)
            if (row.settable && !t.refused(row)) settable.push_back(&row);
        std::stable_sort(settable.begin(), settable.end(), [](const AttrRow* a, const AttrRow* b) {
            return kSetFirst.count(a->attr) && !kSetFirst.count(b->attr);
        });
        // The rows whose value the test chooses: a fixed row's getter reads no
        // member, and a read-only or one-value row's value is not the test's.
        auto chosen = [](const AttrRow& row) { return row.settable && !row.fixedOnly && !kOneValue.count(row.attr); };
        std::map<SQLINTEGER, std::string> aloneSample, besideSample;
        std::map<SQLINTEGER, Values> aloneBefore;

        // Alone, each on a fresh handle.
        for (const AttrRow* row : settable) {
            SCOPED_TRACE(RowName(t, *row) + ", set alone");
            FreshHandle fresh;
            open(fresh);
            const std::map<SQLINTEGER, SQLULEN> samples = Samples(t, fresh);
            const Values before = ReadAll(t, fresh.h);
            if (!SetRows(t, fresh.h, {row}, samples)) continue;
            aloneSample[row->attr] = SampleText(*row, samples.at(row->attr));
            aloneBefore[row->attr] = before;
            const Values after = ReadAll(t, fresh.h);
            for (const AttrRow& other : t.rows) {
                if (other.attr == row->attr)
                    EXPECT_EQ(aloneSample[row->attr], after.at(other.attr)) << RowName(t, other) << " reads back";
                else
                    EXPECT_EQ(before.at(other.attr), after.at(other.attr))
                        << RowName(t, other) << " moved when " << RowName(t, *row) << " was set";
            }
        }
        // Beside every other row, all on one handle.
        {
            SCOPED_TRACE(std::string(t.kind) + " rows set beside each other");
            FreshHandle fresh;
            open(fresh);
            const std::map<SQLINTEGER, SQLULEN> samples = Samples(t, fresh);
            if (SetRows(t, fresh.h, settable, samples)) {
                const Values after = ReadAll(t, fresh.h);
                for (const AttrRow* row : settable) {
                    besideSample[row->attr] = SampleText(*row, samples.at(row->attr));
                    EXPECT_EQ(besideSample[row->attr], after.at(row->attr)) << RowName(t, *row) << " reads back";
                }
                for (const AttrRow& row : t.rows)
                    if (!besideSample.count(row.attr)) besideSample[row.attr] = after.at(row.attr);
            }
        }
        // Every pair told apart by one of the two tries.
        for (const AttrRow* row : settable) {
            if (!chosen(*row) || !aloneSample.count(row->attr)) continue;
            if (row->form != AttrForm::Text) {
                EXPECT_NE(aloneSample[row->attr], aloneBefore[row->attr].at(row->attr))
                    << RowName(t, *row) << ": its sample is the value it starts with, which tests nothing";
            }
            for (const AttrRow& other : t.rows) {
                if (other.attr == row->attr || !chosen(other) || t.refused(other)) continue;
                const bool alone = aloneSample[row->attr] != aloneBefore[row->attr].at(other.attr);
                const bool beside = besideSample[row->attr] != besideSample[other.attr];
                EXPECT_TRUE(alone || beside) << RowName(t, *row) << " and " << RowName(t, other)
                                             << " are not told apart: give one a sample unlike the other's values";
            }
        }
    }

    Table ConnectionTable(bool connected)
    {
        Table t{"connection",
                Simba::ODBC::Api::ConnectAttrRows(),
                kConnNumbers,
                kConnNames,
                [](SQLHANDLE h, const AttrRow& row, SQLULEN value) {
                    const SQLINTEGER len = row.form == AttrForm::Text ? SQL_NTS : 0;
                    const SQLRETURN rc = SQLSetConnectAttr(h, row.attr, reinterpret_cast<SQLPOINTER>(value), len);
                    if (rc != SQL_SUCCESS) ADD_FAILURE() << Diag(SQL_HANDLE_DBC, h);
                    return rc;
                },
                [](SQLHANDLE h, const AttrRow& row) -> std::string {
                    union {
                        SQLUINTEGER number;
                        SQLPOINTER pointer;
                        char text[64];
                    } got;
                    std::memset(&got, 0x5a, sizeof got);
                    SQLINTEGER gotLen = -1;
                    if (SQLGetConnectAttr(h, row.attr, &got, sizeof got.text, &gotLen) != SQL_SUCCESS) {
                        ADD_FAILURE() << "connection attribute " << row.attr
                                      << " cannot be read: " << Diag(SQL_HANDLE_DBC, h);
                        return std::string();
                    }
                    switch (row.form) {
                    case AttrForm::Number: return NumberText(got.number);
                    case AttrForm::Pointer: return PointerText(got.pointer);
                    case AttrForm::Text: {
                        std::string text(got.text, strnlen(got.text, sizeof got.text));
                        if (gotLen != static_cast<SQLINTEGER>(text.size()))
                            text += " (length " + std::to_string(gotLen) + ")";
                        return "t:" + text;
                    }
                    }
                    return std::string();
                }};
        if (connected) t.refused = [](const AttrRow& row) { return row.attr == SQL_ATTR_LOGIN_TIMEOUT; };
        return t;
    }

    void ConnectionRowsReadBack(bool connected)
    {
        const Table t = ConnectionTable(connected);
        EveryRowReadsBackItsOwnValue(t, [&](FreshHandle& fresh) {
            SQLHDBC dbc = NewConnection(connected);
            fresh.h = dbc;
            fresh.release = [dbc] { FreeConnection(dbc); };
        });
        if (connected) {
            SQLHDBC dbc = NewConnection(true);
            EXPECT_EQ(SQL_ERROR, SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(17), 0));
            FreeConnection(dbc);
        }
    }
};

TEST_F(AttributeTables, EveryConnectionAttributeThatCanBeSetReadsBack)
{
    ConnectionRowsReadBack(false);
    ConnectionRowsReadBack(true);
}

TEST_F(AttributeTables, EveryStatementAttributeThatCanBeSetReadsBack)
{
    SQLHDBC dbc = NewConnection(true);
    Table t{
        "statement",
        Simba::ODBC::Api::StmtAttrRows(),
        kStmtNumbers,
        kStmtNames,
        [](SQLHANDLE h, const AttrRow& row, SQLULEN value) {
            const SQLRETURN rc = SQLSetStmtAttr(h, row.attr, reinterpret_cast<SQLPOINTER>(value), 0);
            if (rc != SQL_SUCCESS) ADD_FAILURE() << Diag(SQL_HANDLE_STMT, h);
            return rc;
        },
        [](SQLHANDLE h, const AttrRow& row) -> std::string {
            SQLULEN got = 12345;
            if (SQLGetStmtAttr(h, row.attr, &got, 0, nullptr) != SQL_SUCCESS) {
                ADD_FAILURE() << "statement attribute " << row.attr << " cannot be read: " << Diag(SQL_HANDLE_STMT, h);
                return std::string();
            }
            return row.form == AttrForm::Pointer ? PointerText(reinterpret_cast<const void*>(got)) : NumberText(got);
        }};
    EveryRowReadsBackItsOwnValue(t, [&](FreshHandle& fresh) {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLHDESC rowDesc = SQL_NULL_HDESC, paramDesc = SQL_NULL_HDESC;
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DESC, dbc, &rowDesc));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DESC, dbc, &paramDesc));
        fresh.h = stmt;
        fresh.pointers[SQL_ATTR_APP_ROW_DESC] = reinterpret_cast<SQLULEN>(rowDesc);
        fresh.pointers[SQL_ATTR_APP_PARAM_DESC] = reinterpret_cast<SQLULEN>(paramDesc);
        fresh.release = [stmt, rowDesc, paramDesc] {
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            SQLFreeHandle(SQL_HANDLE_DESC, rowDesc);
            SQLFreeHandle(SQL_HANDLE_DESC, paramDesc);
        };
    });
    FreeConnection(dbc);
}

}  // namespace

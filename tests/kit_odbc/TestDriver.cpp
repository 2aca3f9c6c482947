// A small data store behind the ODBC layer: canned rows, canned catalogs,
// no server. Statements it understands:
//   SELECT TYPES           one row of every type, then a row of NULLs
//   ROWS <n>               n rows: id BIGINT (1..n), name VARCHAR ("row<id>")
//   ROWS <n> FAILAT <k>    the same, but moving to row k fails
//   ROWS <n> BADCELL <k>   the same, but reading the name of row k fails
//   ERROR <n>              Prepare fails with a message parameter of n characters
//   TEXT <n>               one VARCHAR and one WVARCHAR cell of n characters
//                          mixing ASCII and multi-byte characters
//   SETTING <key>          the value of a connection setting
//   LASTSQL                the text of this statement as the data store got it
//   WAIT                   Execute waits (up to 20 s) until cancelled
//   STATS                  counters of catalog reads (see below)
//   NOCOLS                 no result columns (like a CREATE TABLE); the only
//                          statement here that may change data
//   ERROR                  Prepare fails with a driver error
//   anything else          one column "x" INTEGER with the rows 1, 2, 3
// SQLNativeSql answers a text in upper case (ERROR refused as at Prepare).
#include "Kit/DSI/DSIConnection.h"
#include "Kit/DSI/DSIDataEngine.h"
#include "Kit/DSI/DSIDriver.h"
#include "Kit/DSI/DSIDriverSingleton.h"
#include "Kit/DSI/DSIEnvironment.h"
#include "Kit/DSI/DSIMessageSource.h"
#include "Kit/DSI/DSIMetadataSource.h"
#include "Kit/DSI/DSIPropertyKeys.h"
#include "Kit/DSI/DSISimpleResultSet.h"
#include "Kit/DSI/DSIStatement.h"
#include "Kit/DSI/IColumns.h"
#include "Kit/DSI/IQueryExecutor.h"
#include "Kit/DSI/QueryResults.h"
#include "Kit/Support/AttributeData.h"
#include "Kit/Support/DSITypeUtilities.h"
#include "Kit/Support/ErrorException.h"
#include "Kit/Support/SqlData.h"
#include "Kit/Support/SqlTypeMetadata.h"

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

using namespace Simba::DSI;
using namespace Simba::Support;

namespace {

// Process-wide counters read back by STATS. Nothing in this file resets them, so each STATS row
// shows totals so far.
std::atomic<int> g_unservedTagReads{0};
std::atomic<int> g_movesAfterEnd{0};
// Counts only sources built on CannedSource; the table-type and empty sources made in
// MakeNewMetadataTable are not counted.
std::atomic<int> g_sourcesMade{0};
// Bumped by each TestConnection::Reset.
std::atomic<int> g_resets{0};

// ---- values of canned rows ---------------------------------------------

struct Cell {
    // A default Cell is NULL, which Null() relies on; Holding clears the flag. RetrieveData reads
    // only the field matching the column's type.
    bool null = true;
    int64_t i = 0;
    double d = 0;
    std::string s;
    std::u16string w;
    TDWTimestamp ts;
};

// A non-null cell holding v in one of its fields.
template<class T> Cell Holding(T Cell::*field, T v)
{
    Cell c;
    c.null = false;
    // The pointer-to-member picks which field receives v, so I, D, S and W share one body.
    c.*field = std::move(v);
    return c;
}
Cell I(int64_t v) { return Holding(&Cell::i, v); }
Cell D(double v) { return Holding(&Cell::d, v); }
Cell S(const std::string& v) { return Holding(&Cell::s, v); }
Cell W(const std::u16string& v) { return Holding(&Cell::w, v); }
Cell Null() { return Cell(); }

// A length of 0 leaves the type's default length in place (see CannedResult's constructor).
struct ColDef {
    std::string name;
    simba_int16 type;
    simba_uint32 length;
};

// One canned result: column metadata built once from the ColDefs, rows held by value, a cursor
// position m_pos, and optional faults the executor sets before adding the result.
class CannedResult : public DSISimpleResultSet {
public:
    CannedResult(const std::vector<ColDef>& cols, std::vector<std::vector<Cell>> rows) : m_rows(std::move(rows))
    {
        for (const auto& c : cols) {
            // SetLength only for a nonzero length, so 0 keeps the factory's default.
            SqlTypeMetadata* md = SqlTypeMetadataFactory::CreateNewSqlTypeMetadata(c.type);
            if (c.length) md->SetLength(c.length);
            auto* rec = new DSIColumnMetadata();
            rec->m_name = simba_wstring::FromUTF8(c.name);
            rec->m_label = rec->m_name;
            rec->m_tableName = simba_wstring("canned");
            rec->m_catalogName = simba_wstring("main");
            rec->m_nullable = DSI_NULLABLE;
            rec->m_columnLength = c.length;
            // Only the two character types report case sensitivity.
            rec->m_caseSensitive = (c.type == SQL_VARCHAR || c.type == SQL_WVARCHAR);
            m_columns.AddColumn(new DSIResultSetColumn(md, rec));
            // m_types runs parallel to the columns, so RetrieveData can switch on a column's type
            // by its index.
            m_types.push_back(c.type);
        }
    }

    // Test faults: row numbers (1-based) whose move or name cell fails; a
    // close that fails.
    size_t m_failAt = 0;
    // Like m_failAt, 0 disables the fault, because m_pos + 1 is never 0.
    size_t m_badCellRow = 0;
    bool m_closeFails = false;

    // col is zero-based, as it indexes the row's cells, so col 1 is the name column of a ROWS
    // result. Character cells return what OutputString or OutputWString return for this offset and
    // max of a chunked read; other types return false.
    bool RetrieveData(simba_uint16 col, SqlData* data, simba_signed_native offset, simba_signed_native max) override
    {
        // Raised before the cell is read, on every read of that cell, later chunks included.
        if (col == 1 && m_pos + 1 == m_badCellRow)
            throw ErrorException(DIAG_GENERAL_ERROR, DRIVER_ERROR, u"TestStatementRefused",
                                 std::vector<simba_wstring>{simba_wstring("BADCELL")});
        const Cell& c = m_rows.at(m_pos).at(col);
        if (c.null) {
            data->SetNull(true);
            return false;
        }
        // Integers are stored as int64 and narrowed to the declared width. Both timestamp codes
        // read the same field, and any type not listed goes out as narrow text.
        switch (m_types[col]) {
        case SQL_BIGINT: data->SetInt64(c.i); return false;
        case SQL_INTEGER: data->SetInt32(static_cast<simba_int32>(c.i)); return false;
        case SQL_SMALLINT: data->SetInt16(static_cast<simba_int16>(c.i)); return false;
        case SQL_REAL: data->SetFloat(static_cast<float>(c.d)); return false;
        case SQL_DOUBLE: data->SetDouble(c.d); return false;
        case SQL_TYPE_TIMESTAMP:
        case SQL_TIMESTAMP: data->SetTimestamp(c.ts); return false;
        case SQL_WVARCHAR: return DSITypeUtilities::OutputWString(simba_wstring(c.w), data, offset, max);
        default: return DSITypeUtilities::OutputString(c.s, data, offset, max);
        }
    }
    // No row count is known ahead, so it is reported as -1.
    bool HasRowCount() override { return false; }
    simba_int64 GetRowCount() override { return -1; }
    IColumns* GetSelectColumns() override { return &m_columns; }

protected:
    // m_closed is set before a CLOSEFAILS throw, so even a failed close ends the cursor and later
    // moves return false.
    void DoCloseCursor() override
    {
        m_closed = true;
        if (m_closeFails) throw ErrorException(DIAG_GENERAL_ERROR, DRIVER_ERROR, u"TestCloseRefused");
    }
    // The first move stays on row 0 and later moves advance. The FAILAT check runs after
    // advancing, so with FAILAT 2 the second move throws with m_pos already at 1.
    bool MoveToNextRow() override
    {
        if (m_closed) return false;
        if (m_started) ++m_pos;
        m_started = true;
        if (m_pos + 1 == m_failAt)
            throw ErrorException(DIAG_GENERAL_ERROR, DRIVER_ERROR, u"TestStatementRefused",
                                 std::vector<simba_wstring>{simba_wstring("FAILAT")});
        // With ROWS 0 the very first move answers false.
        return m_pos < m_rows.size();
    }

private:
    DSIResultSetColumns m_columns;
    std::vector<simba_int16> m_types;
    std::vector<std::vector<Cell>> m_rows;
    size_t m_pos = 0;
    bool m_started = false;
    bool m_closed = false;
};

// toupper receives unsigned char values, because a negative char from a byte above 0x7F is outside
// the range toupper accepts. Each byte maps to one byte, so lengths never change.
std::string Upper(std::string s)
{
    for (auto& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

class TestConnection;

// Execute may block on m_cv while CancelExecute runs on another thread; m_cancelled is the flag
// they share.
class TestExecutor : public IQueryExecutor {
public:
    TestExecutor(const std::string& sql, TestConnection* conn);
    void CancelExecute() override
    {
        // A refused cancel throws before the flag is set, so WAIT REFUSING CANCEL ends only at its
        // one-second timeout.
        if (m_refuseCancel) throw ErrorException(DIAG_SERVER_DECLINED_CANCEL, DRIVER_ERROR, u"TestCancelRefused");
        // Taking the mutex here pairs with the predicate check in Execute, so a cancel arriving
        // between its check and its wait is not lost.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cancelled = true;
        m_cv.notify_all();
    }
    // Clearing the flag lets the same executor wait again on its next Execute.
    void ClearCancel() override { m_cancelled = false; }
    void Execute() override
    {
        if (m_wait) {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Returns once the predicate sees a cancel, or after 20 s (1 s when cancels are
            // refused), and Execute then ends normally. Non-WAIT statements return at once; their
            // rows were built in the constructor.
            m_cv.wait_for(lock, std::chrono::seconds(m_refuseCancel ? 1 : 20), [&] { return m_cancelled; });
        }
    }
    // Points into this executor, whose constructor already filled the results.
    QueryResults* GetResults() override { return &m_results; }
    simba_uint16 GetNumParams() override { return 0; }

private:
    QueryResults m_results;
    bool m_wait = false;
    bool m_refuseCancel = false;  // the cancel fails; the wait ends after a second
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_cancelled = false;
};

// ---- catalogs ------------------------------------------------------------

struct TableRow {
    const char* schema;
    const char* name;
    const char* type;
};
// order_items and orderXitems differ only where an unescaped "_" matches either one. ord%pct holds
// a literal "%", and Emp_Log mixes case.
const TableRow kTables[] = {
    {"sales", "orders", "TABLE"},
    {"sales", "order_items", "TABLE"},
    {"sales", "orderXitems", "TABLE"},
    {"sales", "ord%pct", "VIEW"},
    {"hr", "emp", "TABLE"},
    {"hr", "Emp_Log", "SYSTEM TABLE"},
};

// A catalog source over a fixed number of rows. It counts the sources made,
// the moves after the end and the tags it does not serve; a Reset starts it
// again only where restartOnReset is set.
class CannedSource : public DSIMetadataSource {
public:
    // rows fixes how many Moves succeed before the end.
    CannedSource(const DSIMetadataRestrictions& r, int rows, bool restartOnReset = false)
        : DSIMetadataSource(r), m_rows(rows), m_restartOnReset(restartOnReset)
    {
        ++g_sourcesMade;
    }
    // m_row always goes back before the first row, but m_end clears only with restartOnReset. A
    // finished source without it stays finished, and each later Move counts as a move after the
    // end.
    void Reset() override
    {
        m_row = -1;
        if (m_restartOnReset) m_end = false;
    }
    bool Move(DSIDirection, simba_signed_native) override
    {
        if (m_end) {
            ++g_movesAfterEnd;
            return false;
        }
        // Direction and offset are ignored. With 2 rows, the moves give m_row 0 and 1 (true), then
        // 2 sets m_end (false).
        if (++m_row >= m_rows) m_end = true;
        return !m_end;
    }

protected:
    // Counts a read of a tag this source does not serve and answers NULL, so STATS shows whether
    // callers ask for columns outside a catalog's set.
    static bool Unserved(SqlData* d)
    {
        ++g_unservedTagReads;
        d->SetNull(true);
        return false;
    }

    // -1 before the first Move. Subclasses index their tables with it, so it is valid only after a
    // Move returned true.
    int m_row = -1;

private:
    int m_rows;
    bool m_restartOnReset;
    bool m_end = false;
};

class TablesSource : public CannedSource {
public:
    // kind 0 lists every kTables row (six), kind 1 answers one catalog row, and kind 2 answers two
    // schema rows.
    TablesSource(const DSIMetadataRestrictions& r, int kind)
        : CannedSource(r, kind == 0   ? 6
                          : kind == 1 ? 1
                                      : 2),
          m_kind(kind)
    {}
    bool GetMetadata(DSIOutputMetadataColumnTag tag, SqlData* d, simba_signed_native o, simba_signed_native m) override
    {
        if (m_kind == 1) {  // catalogs
            if (tag != DSI_TABLE_CAT_COLUMN_TAG) return Unserved(d);
            return DSITypeUtilities::OutputString("main", d, o, m);
        }
        if (m_kind == 2) {  // schemas
            if (tag != DSI_TABLE_SCHEM_COLUMN_TAG) return Unserved(d);
            // Schema rows come in the order hr, then sales.
            return DSITypeUtilities::OutputString(m_row == 0 ? "hr" : "sales", d, o, m);
        }
        // kind 0 indexes kTables by m_row, so the row count of 6 above must match kTables' length.
        const TableRow& t = kTables[m_row];
        switch (tag) {
        case DSI_TABLE_CAT_COLUMN_TAG: return DSITypeUtilities::OutputString("main", d, o, m);
        case DSI_TABLE_SCHEM_COLUMN_TAG: return DSITypeUtilities::OutputString(t.schema, d, o, m);
        case DSI_TABLE_NAME_COLUMN_TAG: return DSITypeUtilities::OutputString(t.name, d, o, m);
        case DSI_TABLE_TYPE_COLUMN_TAG: return DSITypeUtilities::OutputString(t.type, d, o, m);
        case DSI_REMARKS_COLUMN_TAG: d->SetNull(true); return false;
        default: return Unserved(d);
        }
    }

private:
    int m_kind;
};

struct ColumnRow {
    const char* table;
    const char* column;
    simba_int16 type;
    const char* typeName;
    int size;
};
const ColumnRow kColumnRows[] = {
    {"orders", "id", SQL_BIGINT, "BIGINT", 19},
    {"orders", "placed", SQL_TYPE_TIMESTAMP, "TIMESTAMP", 29},
    {"orders", "note", SQL_VARCHAR, "VARCHAR", 4096},
    {"emp", "name", SQL_VARCHAR, "VARCHAR", 64},
};

class ColumnsSource : public CannedSource {
public:
    // 4 is the length of kColumnRows, which GetMetadata indexes by m_row.
    explicit ColumnsSource(const DSIMetadataRestrictions& r) : CannedSource(r, 4) {}
    bool GetMetadata(DSIOutputMetadataColumnTag tag, SqlData* d, simba_signed_native o, simba_signed_native m) override
    {
        const ColumnRow& c = kColumnRows[m_row];
        // Only two tables appear in kColumnRows, so "orders" alone decides between schemas sales
        // and hr.
        bool orders = std::string(c.table) == "orders";
        switch (tag) {
        case DSI_TABLE_CAT_COLUMN_TAG: return DSITypeUtilities::OutputString("main", d, o, m);
        case DSI_TABLE_SCHEM_COLUMN_TAG: return DSITypeUtilities::OutputString(orders ? "sales" : "hr", d, o, m);
        case DSI_TABLE_NAME_COLUMN_TAG: return DSITypeUtilities::OutputString(c.table, d, o, m);
        case DSI_COLUMN_NAME_COLUMN_TAG: return DSITypeUtilities::OutputString(c.column, d, o, m);
        case DSI_DATA_TYPE_COLUMN_TAG: d->SetInt16(c.type); return false;
        case DSI_TYPE_NAME_COLUMN_TAG: return DSITypeUtilities::OutputString(c.typeName, d, o, m);
        case DSI_COLUMN_SIZE_COLUMN_TAG: d->SetInt32(c.size); return false;
        case DSI_BUFFER_LENGTH_COLUMN_TAG: d->SetInt32(c.size); return false;
        case DSI_DECIMAL_DIGITS_COLUMN_TAG: d->SetInt16(0); return false;
        case DSI_NUM_PREC_RADIX_COLUMN_TAG:
            // Only BIGINT has a radix of 10; the other rows give NULL.
            if (c.type == SQL_BIGINT)
                d->SetInt16(10);
            else
                d->SetNull(true);
            return false;
        case DSI_NULLABLE_COLUMN_TAG: d->SetInt16(SQL_NULLABLE); return false;
        case DSI_REMARKS_COLUMN_TAG:
        case DSI_COLUMN_DEF_COLUMN_TAG:
        case DSI_SQL_DATETIME_SUB_COLUMN_TAG:
        case DSI_CHAR_OCTET_LENGTH_COLUMN_TAG: d->SetNull(true); return false;
        case DSI_SQL_DATA_TYPE_COLUMN_TAG:
            // A datetime type reports SQL_DATETIME here, as ODBC's SQL_DATA_TYPE column requires;
            // other types repeat their type code.
            d->SetInt16(c.type == SQL_TYPE_TIMESTAMP ? SQL_DATETIME : c.type);
            return false;
        case DSI_ORDINAL_POSITION_COLUMN_TAG: d->SetInt32(m_row + 1); return false;
        case DSI_IS_NULLABLE_COLUMN_TAG: return DSITypeUtilities::OutputString("YES", d, o, m);
        case DSI_USER_DATA_TYPE_COLUMN_TAG: d->SetInt16(0); return false;
        default: return Unserved(d);
        }
    }
};

class PrimaryKeysSource : public CannedSource {
public:
    // Two key rows, sales.orders.id and hr.emp.name, each a one-column key with sequence 1 and no
    // key name.
    explicit PrimaryKeysSource(const DSIMetadataRestrictions& r) : CannedSource(r, 2) {}
    bool GetMetadata(DSIOutputMetadataColumnTag tag, SqlData* d, simba_signed_native o, simba_signed_native m) override
    {
        switch (tag) {
        case DSI_PK_TABLE_CAT_COLUMN_TAG: return DSITypeUtilities::OutputString("main", d, o, m);
        case DSI_PK_TABLE_SCHEM_COLUMN_TAG: return DSITypeUtilities::OutputString(m_row == 0 ? "sales" : "hr", d, o, m);
        case DSI_PK_TABLE_NAME_COLUMN_TAG:
            return DSITypeUtilities::OutputString(m_row == 0 ? "orders" : "emp", d, o, m);
        case DSI_PK_COLUMN_NAME_COLUMN_TAG: return DSITypeUtilities::OutputString(m_row == 0 ? "id" : "name", d, o, m);
        case DSI_KEY_SEQ_COLUMN_TAG: d->SetInt16(1); return false;
        case DSI_PK_NAME_COLUMN_TAG: d->SetNull(true); return false;
        default: return Unserved(d);
        }
    }
};

class TypeInfoSource : public CannedSource {
public:
    // Only this source sets restartOnReset, so a Reset serves its three type rows again. odbc3
    // picks the third row's timestamp code.
    TypeInfoSource(const DSIMetadataRestrictions& r, bool odbc3) : CannedSource(r, 3, true), m_odbc3(odbc3) {}
    bool GetMetadata(DSIOutputMetadataColumnTag tag, SqlData* d, simba_signed_native o, simba_signed_native m) override
    {
        // Row 0 is INTEGER and row 1 is VARCHAR. Row 2 is a timestamp: SQL_TYPE_TIMESTAMP under
        // ODBC 3 behaviour, SQL_TIMESTAMP otherwise.
        simba_int16 type = m_row == 0   ? SQL_INTEGER
                           : m_row == 1 ? SQL_VARCHAR
                                        : (m_odbc3 ? SQL_TYPE_TIMESTAMP : SQL_TIMESTAMP);
        switch (tag) {
        case DSI_TYPE_NAME_COLUMN_TAG:
        case DSI_LOCAL_TYPE_NAME_COLUMN_TAG:
            return DSITypeUtilities::OutputString(m_row == 0   ? "INTEGER"
                                                  : m_row == 1 ? "VARCHAR"
                                                               : "TIMESTAMP",
                                                  d, o, m);
        case DSI_DATA_TYPE_COLUMN_TAG: d->SetInt16(type); return false;
        case DSI_COLUMN_SIZE_COLUMN_TAG: d->SetInt32(m_row == 0 ? 10 : m_row == 1 ? 4096 : 29); return false;
        case DSI_LITERAL_PREFIX_COLUMN_TAG:
        case DSI_LITERAL_SUFFIX_COLUMN_TAG:
            // INTEGER literals need no quotes; VARCHAR and TIMESTAMP literals are wrapped in
            // single quotes.
            if (m_row == 0) {
                d->SetNull(true);
                return false;
            }
            return DSITypeUtilities::OutputString("'", d, o, m);
        case DSI_CREATE_PARAMS_COLUMN_TAG:
            // Only VARCHAR takes a create parameter.
            if (m_row != 1) {
                d->SetNull(true);
                return false;
            }
            return DSITypeUtilities::OutputString("max length", d, o, m);
        case DSI_NULLABLE_COLUMN_TAG: d->SetInt16(1); return false;
        // Only VARCHAR is case sensitive; the bool becomes 1 or 0.
        case DSI_CASE_SENSITIVE_COLUMN_TAG: d->SetInt16(m_row == 1); return false;
        // 3 is SQL_SEARCHABLE and 2 is SQL_ALL_EXCEPT_LIKE, so only VARCHAR supports LIKE.
        case DSI_SEARCHABLE_COLUMN_TAG: d->SetInt16(m_row == 1 ? 3 : 2); return false;
        case DSI_UNSIGNED_ATTRIBUTE_COLUMN_TAG:
        case DSI_AUTO_UNIQUE_VALUE_COLUMN_TAG:
        case DSI_INTERVAL_PRECISION_COLUMN_TAG:
        case DSI_MINIMUM_SCALE_COLUMN_TAG:
        case DSI_MAXIMUM_SCALE_COLUMN_TAG: d->SetNull(true); return false;
        case DSI_FIXED_PREC_SCALE_COLUMN_TAG: d->SetInt16(0); return false;
        // The timestamp row reports SQL_DATETIME, with subtype SQL_CODE_TIMESTAMP, under either
        // behaviour; the other rows repeat their type code.
        case DSI_SQL_DATA_TYPE_COLUMN_TAG: d->SetInt16(m_row == 2 ? SQL_DATETIME : type); return false;
        case DSI_SQL_DATETIME_SUB_COLUMN_TAG:
            if (m_row == 2)
                d->SetInt16(SQL_CODE_TIMESTAMP);
            else
                d->SetNull(true);
            return false;
        case DSI_NUM_PREC_RADIX_COLUMN_TAG:
            // Only INTEGER reports a radix.
            if (m_row == 0)
                d->SetInt32(2);
            else
                d->SetNull(true);
            return false;
        case DSI_USER_DATA_TYPE_COLUMN_TAG: d->SetInt16(0); return false;
        default: return Unserved(d);
        }
    }

private:
    bool m_odbc3;
};

// ---- DSI objects ------------------------------------------------------------

class TestConnection : public DSIConnection {
public:
    // Both the constructor and Reset apply the connection's own properties, so a Reset restores
    // them.
    explicit TestConnection(IEnvironment* env) : DSIConnection(env, true) { ApplyOwnProperties(); }

    void ApplyOwnProperties()
    {
        // The store always reports itself as read-only.
        SetProperty(DSI_CONN_DBMS_NAME, AttributeData::MakeNewWStringAttributeData(simba_wstring("CannedStore")));
        SetProperty(DSI_CONN_ACCESS_MODE, AttributeData::MakeNewUInt32AttributeData(SQL_MODE_READ_ONLY));
    }

    // The checks run in order: an optional ConnectDelayMs sleep, a non-empty UID, PWD through
    // GetRequiredSetting, then FailConnect=1. The settings are stored only when all of them pass,
    // for SETTING to read.
    void Connect(const DSIConnSettingRequestMap& in) override
    {
        SettingValue v;
        if (GetOptionalSetting(u"ConnectDelayMs", in, v))
            std::this_thread::sleep_for(std::chrono::milliseconds(v.GetInt64Value()));
        if (!GetOptionalSetting(u"UID", in, v) || v.GetStringValue().empty())
            throw ErrorException(simba_wstring("28000"), DRIVER_ERROR, u"ConnectionFailedOnAutentication",
                                 std::vector<simba_wstring>{simba_wstring("Login ID or password missing")});
        GetRequiredSetting(u"PWD", in);
        if (GetOptionalSetting(u"FailConnect", in, v) && v.GetStringValue() == "1")
            throw ErrorException(DIAG_CLIENT_UNABLE_TO_ESTABLISH_CONN, DRIVER_ERROR, u"ConnectionFailedOnSend",
                                 std::vector<simba_wstring>{simba_wstring("no server answered")});
        m_connectionSettings = in;
    }
    IStatement* CreateStatement() override;
    void Disconnect() override {}
    // Whatever was asked, fills UID, PWD, SERVER and DATABASE with fixed values and reports
    // success.
    bool PromptDialog(DSIConnSettingResponseMap&, DSIConnSettingRequestMap& io, simba_handle, DSIPromptType) override
    {
        io[simba_wstring("UID")] = SettingValue("prompted");
        io[simba_wstring("PWD")] = SettingValue("pw");
        io[simba_wstring("SERVER")] = SettingValue("h1:9111");
        io[simba_wstring("DATABASE")] = SettingValue("main");
        return true;
    }
    // Each missing group is reported under one combined key: DATABASE or Instance satisfies
    // "Instance\\Database", and SERVER or Host satisfies "Host\\Server". PWD and UID are then
    // checked one by one.
    void UpdateConnectionSettings(const DSIConnSettingRequestMap& in, DSIConnSettingResponseMap& out) override
    {
        SettingValue v;
        if (!GetOptionalSetting(u"DATABASE", in, v) && !GetOptionalSetting(u"Instance", in, v))
            out[simba_wstring("Instance\\Database")] = ConnectionSettingEntry(simba_wstring("Instance\\Database"));
        if (!GetOptionalSetting(u"SERVER", in, v) && !GetOptionalSetting(u"Host", in, v))
            out[simba_wstring("Host\\Server")] = ConnectionSettingEntry(simba_wstring("Host\\Server"));
        VerifyRequiredSetting(u"PWD", in, out, true);
        VerifyRequiredSetting(u"UID", in, out, true);
    }
    // Maps the combined keys back to the single keys SERVER and DATABASE; any other key comes back
    // unchanged.
    simba_wstring GetBrowseKey(const simba_wstring& key) const override
    {
        if (key == simba_wstring("Host\\Server")) return simba_wstring("SERVER");
        if (key == simba_wstring("Instance\\Database")) return simba_wstring("DATABASE");
        return key;
    }
    // Counted for STATS, then the properties are applied again.
    void Reset() override
    {
        ++g_resets;
        ApplyOwnProperties();
    }

    std::string Setting(const std::string& key) const
    {
        SettingValue v;
        if (!GetOptionalSetting(simba_wstring::FromUTF8(key), m_connectionSettings, v)) return "<none>";
        return v.GetStringValue();
    }
};

class TestDataEngine : public DSIDataEngine {
public:
    TestDataEngine(IStatement* s, TestConnection* c) : DSIDataEngine(s), m_conn(c) {}
    // The executor, and with it the whole result, is built here. Rows such as STATS therefore show
    // counter values as of Prepare, not Execute.
    IQueryExecutor* Prepare(const simba_wstring& sql) override
    {
        std::string text = ToAnsiString(sql);
        Refuse(text);
        return new TestExecutor(text, m_conn);
    }
    // NOCOLS changes data; NOCOLS FAILS changes data and fails once sent.
    // A refused statement is never sent and tells nothing.
    IQueryExecutor* PrepareUtf8(const std::string& sql, const SendNotice& onSend) override
    {
        // Goes through a wide string so the text is narrowed the same way as in Prepare.
        std::string text = ToAnsiString(simba_wstring::FromUTF8(sql));
        Refuse(text);
        const std::string up = Upper(text);
        // onSend fires after the refusal check and before the NOCOLS FAILS throw, so the caller
        // learns data may have changed even when the statement then fails.
        if (onSend) onSend(up == "NOCOLS" || up == "NOCOLS FAILS");
        if (up == "NOCOLS FAILS")
            throw ErrorException(DIAG_GENERAL_ERROR, DRIVER_ERROR, u"TestStatementRefused",
                                 std::vector<simba_wstring>{simba_wstring("NOCOLS FAILS")});
        return new TestExecutor(text, m_conn);
    }
    std::string NativeSqlUtf8(const std::string& sql) override
    {
        if (Upper(sql) == "ERROR")
            throw ErrorException(DIAG_SYNTAX_ERR_OR_ACCESS_VIOLATION, DRIVER_ERROR, u"TestStatementRefused",
                                 std::vector<simba_wstring>{simba_wstring("ERROR")});
        return Upper(sql);
    }
    // Each call builds a fresh source; sources built on CannedSource also bump g_sourcesMade.
    DSIMetadataSource* MakeNewMetadataTable(DSIMetadataTableId id, const DSIMetadataRestrictions& r) override
    {
        switch (id) {
        case DSI_TABLES_METADATA: return new TablesSource(r, 0);
        case DSI_CATALOGONLY_METADATA: return new TablesSource(r, 1);
        case DSI_SCHEMAONLY_METADATA: return new TablesSource(r, 2);
        case DSI_TABLETYPEONLY_METADATA: return new DSITableTypeOnlyMetadataSource(r);
        case DSI_COLUMNS_METADATA: return new ColumnsSource(r);
        case DSI_PRIMARY_KEYS_METADATA: return new PrimaryKeysSource(r);
        // The ODBC behaviour is read once, when the source is made.
        case DSI_TYPE_INFO_METADATA: return new TypeInfoSource(r, IsODBC3Behavior());
        default: return new EmptyMetadataSource(r);
        }
    }

private:
    static void Refuse(const std::string& text)
    {
        // Exactly "ERROR", in any case, is refused with the parameter "ERROR".
        if (Upper(text) == "ERROR")
            throw ErrorException(DIAG_SYNTAX_ERR_OR_ACCESS_VIOLATION, DRIVER_ERROR, u"TestStatementRefused",
                                 std::vector<simba_wstring>{simba_wstring("ERROR")});
        // For "ERROR <n>", atoi reads the number after the six characters "ERROR ", and the
        // parameter is n copies of 'e'. "ERROR 3" gives "eee"; a non-numeric tail gives an empty
        // parameter.
        if (Upper(text).rfind("ERROR ", 0) == 0)
            throw ErrorException(DIAG_SYNTAX_ERR_OR_ACCESS_VIOLATION, DRIVER_ERROR, u"TestStatementRefused",
                                 std::vector<simba_wstring>{simba_wstring::FromUTF8(
                                     std::string(static_cast<size_t>(std::atoi(text.c_str() + 6)), 'e'))});
    }

    TestConnection* m_conn;
};

class TestStatement : public DSIStatement {
public:
    // Each statement keeps its connection so every data engine it creates can pass it on to the
    // executors, which SETTING reads.
    TestStatement(TestConnection* c) : DSIStatement(c, true), m_conn(c) {}
    IDataEngine* CreateDataEngine() override { return new TestDataEngine(this, m_conn); }

private:
    TestConnection* m_conn;
};

// Defined here because TestStatement is only complete at this point.
IStatement* TestConnection::CreateStatement() { return new TestStatement(this); }

class TestEnvironment : public DSIEnvironment {
public:
    explicit TestEnvironment(IDriver* d) : DSIEnvironment(d) {}
    IConnection* CreateConnection() override { return new TestConnection(this); }
};

class TestDriver : public DSIDriver {
public:
    // Name, version and message source are set once per driver. The messages are registered under
    // DRIVER_ERROR, the component every ErrorException in this file names.
    TestDriver()
    {
        SetProperty(DSI_DRIVER_DRIVER_NAME, AttributeData::MakeNewWStringAttributeData(simba_wstring("ZelvarODBC")));
        SetProperty(DSI_DRIVER_DRIVER_VER, AttributeData::MakeNewWStringAttributeData(simba_wstring("3.9.2.0")));
        m_msgSrc->SetVendorName(simba_wstring("Zelvar"));
        m_msgSrc->RegisterMessages(simba_wstring("KitOdbcTestMessages"), DRIVER_ERROR);
    }
    IEnvironment* CreateEnvironment() override { return new TestEnvironment(this); }
};

// ---- executor ------------------------------------------------------------------

std::u16string LongWide(int n)
{
    std::u16string w;
    for (int i = 0; i < n; ++i) w.push_back(i % 3 == 2 ? u'\u00e9' : static_cast<char16_t>(u'a' + i % 26));
    return w;
}

// Matching uses the upper-cased text, but numbers and keys are read from the original at the same
// offsets. These line up because Upper never changes the byte count.
TestExecutor::TestExecutor(const std::string& sql, TestConnection* conn)
{
    std::string up = Upper(sql);
    std::vector<ColDef> cols;
    std::vector<std::vector<Cell>> rows;
    if (up == "SELECT TYPES") {
        cols = {{"c_bigint", SQL_BIGINT, 0},       {"c_int", SQL_INTEGER, 0},      {"c_small", SQL_SMALLINT, 0},
                {"c_real", SQL_REAL, 0},           {"c_double", SQL_DOUBLE, 0},    {"c_varchar", SQL_VARCHAR, 4096},
                {"c_wvarchar", SQL_WVARCHAR, 100}, {"c_ts", SQL_TYPE_TIMESTAMP, 0}};
        Cell ts;
        ts.null = false;
        ts.ts.Year = 2015;
        ts.ts.Month = 1;
        ts.ts.Day = 31;
        ts.ts.Hour = 10;
        ts.ts.Minute = 20;
        ts.ts.Second = 30;
        ts.ts.Fraction = 123456000;
        rows.push_back(
            {I(-9000000000LL), I(-123456), I(-12345), D(1.5), D(2.25), S("h\xc3\xa9llo"), W(u"w\u00e9de"), ts});
        // The second row is all NULL, exercising the null path of every type.
        rows.push_back({Null(), Null(), Null(), Null(), Null(), Null(), Null(), Null()});
    } else if (up.rfind("ROWS ", 0) == 0) {
        // atoi reads after "ROWS " (5 characters); a missing or negative count adds no rows.
        int n = std::atoi(sql.c_str() + 5);
        cols = {{"id", SQL_BIGINT, 0}, {"name", SQL_VARCHAR, 32}};
        for (int i = 1; i <= n; ++i) rows.push_back({I(i), S("row" + std::to_string(i))});
        // Offsets 8 and 9 skip " FAILAT " and " BADCELL " to reach their numbers, so "ROWS 5
        // FAILAT 3" reads 3.
        size_t at = up.find(" FAILAT "), bad = up.find(" BADCELL ");
        auto* r = new CannedResult(cols, std::move(rows));
        if (at != std::string::npos) r->m_failAt = static_cast<size_t>(std::atoi(sql.c_str() + at + 8));
        if (bad != std::string::npos) r->m_badCellRow = static_cast<size_t>(std::atoi(sql.c_str() + bad + 9));
        // CLOSEFAILS may appear anywhere after a space, alone or alongside the other faults.
        r->m_closeFails = up.find(" CLOSEFAILS") != std::string::npos;
        m_results.AddResult(r);
        // Returns early because this branch adds its own result with the faults set; the shared
        // AddResult below would add a second one.
        return;
    } else if (up.rfind("TEXT ", 0) == 0) {
        int n = std::atoi(sql.c_str() + 5);
        cols = {{"t", SQL_VARCHAR, 4096}, {"w", SQL_WVARCHAR, 4096}};
        std::u16string w = LongWide(n);
        // The VARCHAR cell holds the same text narrowed by ToAnsiString, so the two cells can be
        // compared.
        rows.push_back({S(ToAnsiString(simba_wstring(w))), W(w)});
    } else if (up.rfind("SETTING ", 0) == 0) {
        cols = {{"value", SQL_VARCHAR, 256}};
        // The key keeps its original case, taken after the 8 characters of "SETTING ".
        rows.push_back({S(conn->Setting(sql.substr(8)))});
    } else if (up == "LASTSQL" || up.rfind("LASTSQL", 0) == 0) {
        cols = {{"sql", SQL_VARCHAR, 256}};
        rows.push_back({S(sql)});
    } else if (up == "STATS") {
        cols = {{"unserved", SQL_INTEGER, 0},
                {"after_end", SQL_INTEGER, 0},
                {"sources", SQL_INTEGER, 0},
                {"resets", SQL_INTEGER, 0}};
        // The counters are read when the executor is built.
        rows.push_back({I(g_unservedTagReads), I(g_movesAfterEnd), I(g_sourcesMade), I(g_resets)});
    } else if (up == "NOCOLS") {
        // a statement without result columns (DDL)
    } else if (up == "WAIT" || up == "WAIT REFUSING CANCEL") {
        m_wait = true;
        // Only "WAIT REFUSING CANCEL" refuses the cancel.
        m_refuseCancel = up != "WAIT";
        cols = {{"x", SQL_INTEGER, 0}};
        rows.push_back({I(1)});
    } else {
        cols = {{"x", SQL_INTEGER, 0}};
        rows = {{I(1)}, {I(2)}, {I(3)}};
    }
    // For NOCOLS both cols and rows stay empty, so the result has no columns at all.
    m_results.AddResult(new CannedResult(cols, std::move(rows)));
}

}  // namespace

// Entry point handing the framework a new TestDriver; no module handle is reported.
IDriver* CreateDriver(simba_handle& out_moduleHandle)
{
    out_moduleHandle = nullptr;
    return new TestDriver();
}

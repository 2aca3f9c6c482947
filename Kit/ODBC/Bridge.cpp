// The ODBC layer's calls into the kit's DSI objects.
#include "Kit/ODBC/Bridge.h"

#include "Kit/DSI/DSIDriverSingleton.h"
#include "Kit/DSI/DSIMessageSource.h"
#include "Kit/DSI/DSIMetadataSource.h"
#include "Kit/DSI/DSIPropertyKeys.h"
#include "Kit/DSI/IColumns.h"
#include "Kit/DSI/IConnection.h"
#include "Kit/DSI/IDataEngine.h"
#include "Kit/DSI/IDriver.h"
#include "Kit/DSI/IEnvironment.h"
#include "Kit/DSI/IQueryExecutor.h"
#include "Kit/DSI/IResult.h"
#include "Kit/DSI/IStatement.h"
#include "Kit/DSI/QueryResults.h"
#include "Kit/ODBC/Catalog.h"
#include "Kit/ODBC/Statement.h"
#include "Kit/ODBC/Text.h"
#include "Kit/Support/AttributeData.h"
#include "Kit/Support/ErrorException.h"
#include "Kit/Support/ILogger.h"
#include "Kit/Support/SettingValue.h"
#include "Kit/Support/SqlData.h"
#include "Kit/Support/UnicodeConvert.h"

#include <cstring>

namespace Simba {
namespace ODBC {

using Support::AttributeData;
using Support::DSIConnSettingRequestMap;
using Support::DSIConnSettingResponseMap;
using Support::SettingValue;
using Support::SqlData;
using Support::simba_wstring;

namespace Bridge {

DSI::IDriver& Driver()
{
    // GetOrCreateDriverSingleton builds the driver through CreateDriver only when none exists yet;
    // a null result becomes a general error, so callers get a reference and never a null pointer.
    DSI::IDriver* d = DSI::GetOrCreateDriverSingleton(&CreateDriver);
    if (!d) Throw(DIAG_GENERAL_ERROR, "The driver could not be created");
    return *d;
}

std::string MessagePrefix()
{
    // These built-in names are used when no driver exists yet or the driver gives an empty vendor
    // or name; each part is replaced only by a non-empty value.
    std::string vendor = "Zelvar", name = "ZelvarODBC";
    // Any exception while asking the driver is swallowed and the defaults stay, so wording a
    // message cannot replace the error being reported with a new one.
    try {
        // GetDriverSingleton is used rather than Driver(), so building a prefix never creates the
        // driver.
        DSI::IDriver* d = DSI::GetDriverSingleton();
        if (d) {
            if (DSI::DSIMessageSource* m = d->GetMessageSource()) {
                std::string v = ToAnsiString(m->GetVendorName());
                if (!v.empty()) vendor = v;
            }
            if (d->IsPropertySet(DSI::DSI_DRIVER_DRIVER_NAME)) {
                std::string n = ToAnsiString(d->GetProperty(DSI::DSI_DRIVER_DRIVER_NAME)->GetWStringValue());
                if (!n.empty()) name = n;
            }
        }
    } catch (...) {}
    // With vendor "V" and name "N" this gives "[V][N] ", whose trailing space separates it from
    // the message text that follows.
    return "[" + vendor + "][" + name + "] ";
}

std::string ErrorText(const Support::ErrorException& e)
{
    std::string text;
    // Text carried in the exception wins; otherwise the message is loaded by key, component id and
    // parameters from the driver's message source, or from DSIMessageSource::FallbackMessage when
    // there is no driver or no source.
    if (e.HasMessageText()) {
        text = ToAnsiString(e.GetMessageText());
    } else {
        DSI::IDriver* d = DSI::GetDriverSingleton();
        DSI::DSIMessageSource* m = d ? d->GetMessageSource() : nullptr;
        text = m ? ToAnsiString(m->LoadMessage(e.GetMessageKey(), e.GetComponentId(), e.GetMessageParams()))
                 : ToAnsiString(DSI::DSIMessageSource::FallbackMessage(e.GetMessageKey(), e.GetMessageParams()));
    }
    // An empty result from either path falls back to what(), so the record never gets an empty
    // message.
    return text.empty() ? e.what() : text;
}

void RecordException(Handle& h)
{
    // Rethrows the exception being handled so it can be sorted by type; this must only be called
    // inside a catch block, since a bare throw with no exception in flight calls std::terminate.
    try {
        throw;
    } catch (const Support::ErrorException& e) {
        const std::string text = ErrorText(e);
        std::string state = e.GetSqlState();
        // A state that is not exactly five characters is not a valid SQLSTATE; an empty one, for
        // example, is replaced by the state of DIAG_GENERAL_ERROR.
        if (state.size() != 5) state = Support::GetSqlState(DIAG_GENERAL_ERROR);
        h.AddDiag(state, MessagePrefix() + text, static_cast<SQLLEN>(e.GetRowNumber()),
                  static_cast<SQLINTEGER>(e.GetColumnNumber()));
        // Relies on AddDiag having appended this exception's record last; the native error code is
        // set on it afterwards.
        h.diag.records.back().native = e.GetNativeErrorCode();
    } catch (const std::exception& e) {
        // A driver hands its own exceptions over as ErrorException; any other is worded by what().
        h.AddDiag(DIAG_GENERAL_ERROR, MessagePrefix() + e.what());
    } catch (...) {
        h.AddDiag(DIAG_GENERAL_ERROR, MessagePrefix() + "Unknown error");
    }
}

void LogDiag(const DiagRecord& r) noexcept
{
    // Every exception is swallowed here, because one escaping this noexcept function would
    // terminate the process.
    try {
        DSI::IDriver* d = DSI::GetDriverSingleton();
        Support::ILogger* log = d ? d->GetDriverLog() : nullptr;
        // Logs only when a driver already exists and has a log; state and message are passed as
        // arguments to "%s %s", so a % inside a message is never read as a format directive.
        if (log) log->LogError("Simba::ODBC", "Dispatcher", "Error", "%s %s", r.state.c_str(), r.message.c_str());
    } catch (...) {}
}

// ---- objects ---------------------------------------------------------

void NewEnvironment(Environment& e)
{
    // This may create the driver singleton first; the new DSI environment is owned by e.dsi, and a
    // null one is reported as a memory-allocation error.
    e.dsi.reset(Driver().CreateEnvironment());
    if (!e.dsi) Throw(DIAG_MEM_ALLOC_ERR);
}

// e.dsi must already have been set by NewEnvironment; it is not checked for null here.
void SetOdbcVersion(Environment& e, int version) { e.dsi->SetODBCVersion(version); }

void NewConnection(Connection& c)
{
    // The connection is created from its parent environment's DSI object, so c.env must already
    // hold one.
    c.dsi.reset(c.env->dsi->CreateConnection());
    if (!c.dsi) Throw(DIAG_MEM_ALLOC_ERR);
}

void NewStatement(Statement& s)
{
    // Both the DSI statement and its data engine must exist; if only the engine fails, s.dsi stays
    // set when the error is thrown.
    s.dsi.reset(s.conn->dsi->CreateStatement());
    if (!s.dsi) Throw(DIAG_MEM_ALLOC_ERR);
    s.engine.reset(s.dsi->CreateDataEngine());
    if (!s.engine) Throw(DIAG_MEM_ALLOC_ERR);
}

// ---- settings and connect ----------------------------------------------

struct DriverSettings {
    // The request map, keyed by wide setting names, is built once per connect and handed to the
    // driver unchanged.
    DSIConnSettingRequestMap map;
};

std::shared_ptr<DriverSettings> MakeDriverSettings(const Settings& in)
{
    auto out = std::make_shared<DriverSettings>();
    // Each key is converted from UTF-8 to wide text, and each value is wrapped in a SettingValue.
    for (const auto& kv : in) out->map.emplace(simba_wstring::FromUTF8(kv.first), SettingValue(kv.second));
    return out;
}

std::vector<MissingSetting> MissingSettings(Connection& c, const DriverSettings& in)
{
    // The driver fills r with the settings it still needs for this request; when it reports none,
    // an empty vector is returned.
    DSIConnSettingResponseMap r;
    c.dsi->UpdateConnectionSettings(in.map, r);
    std::vector<MissingSetting> out;
    for (const auto& kv : r) {
        MissingSetting ms;
        ms.key = ToAnsiString(kv.first);
        ms.label = ToAnsiString(kv.second.GetLabel());
        for (const auto& v : kv.second.GetValues()) ms.values.push_back(ToAnsiString(v));
        ms.required = kv.second.IsRequired();
        out.push_back(ms);
    }
    return out;
}

bool Prompt(Connection& c, DriverSettings& io, Settings& inout, SQLHWND wnd, bool requiredOnly)
{
    DSIConnSettingRequestMap& m = io.map;
    DSIConnSettingResponseMap r;
    // The driver is first asked which settings are missing, so the dialog gets them;
    // PROMPT_REQUIRED limits it to required ones, PROMPT_COMPLETE asks for all.
    c.dsi->UpdateConnectionSettings(m, r);
    bool ok = c.dsi->PromptDialog(r, m, wnd, requiredOnly ? DSI::PROMPT_REQUIRED : DSI::PROMPT_COMPLETE);
    // Every setting in the map is copied back into the caller's list even when the user cancelled.
    // Each entry whose key matches ignoring case is overwritten, so duplicates all get the value,
    // and keys not found are appended.
    for (const auto& kv : m) {
        std::string key = ToAnsiString(kv.first);
        std::string value = kv.second.GetStringValue();
        bool found = false;
        for (auto& s : inout)
            if (EqualsNoCase(s.first, key)) {
                s.second = value;
                found = true;
            }
        if (!found) inout.emplace_back(key, value);
    }
    // Only after an accepted dialog is the driver updated once more with the final map; the
    // missing settings it reports then are discarded.
    if (ok) {
        DSIConnSettingResponseMap again;
        c.dsi->UpdateConnectionSettings(m, again);
    }
    return ok;
}

// Takes the DSI connection itself rather than a Connection, so the caller chooses which DSI object
// connects.
void Connect(DSI::IConnection& c, const DriverSettings& in) { c.Connect(in.map); }

void Disconnect(Connection& c) { c.dsi->Disconnect(); }

void ResetConnection(Connection& c) { c.dsi->ResetConnection(); }

namespace {
// A null attribute means nothing to report. Wide strings become narrow text; every other type is
// read through GetInt64Value and tagged U32, so -1 becomes 2^64-1 after the cast to uint64_t.
bool FromAttribute(const AttributeData* a, InfoValue& out)
{
    if (!a) return false;
    if (a->GetAttributeType() == Support::ATTR_WSTRING) {
        out.kind = InfoValue::Str;
        out.s = ToAnsiString(a->GetWStringValue());
    } else {
        out.kind = InfoValue::U32;
        out.n = static_cast<uint64_t>(a->GetInt64Value());
    }
    return true;
}
}  // namespace

bool ConnProperty(Connection& c, int id, InfoValue& out)
{
    // Returns false both when the connection has no DSI object yet and when the property is unset;
    // out is then left untouched.
    if (!c.dsi || !c.dsi->IsPropertySet(id)) return false;
    return FromAttribute(c.dsi->GetProperty(id), out);
}

bool DriverProperty(int id, InfoValue& out)
{
    // Unlike ConnProperty, this creates the driver if needed and can throw.
    DSI::IDriver& d = Driver();
    if (!d.IsPropertySet(id)) return false;
    return FromAttribute(d.GetProperty(id), out);
}

void SetConnPropertyU32(Connection& c, int id, uint32_t v)
{
    // The value is stored as an unsigned 32-bit attribute object built here.
    c.dsi->SetProperty(id, AttributeData::MakeNewUInt32AttributeData(v));
}

// ---- values ------------------------------------------------------------

namespace {

// A wide text into a narrow one, reusing its memory.
void AssignText(std::string& out, const simba_wstring& in)
{
    // The UTF-16 units are converted straight into out, so the capacity out already has can be
    // used again.
    const std::u16string& wide = in.GetU16String();
    Support::AssignUtf16ToUtf8(out, wide.data(), wide.size());
}

// A fixed text into a narrow one; unchanged when it holds the text already.
void AssignText(std::string& out, const char* in)
{
    const size_t n = std::strlen(in);
    if (out.size() != n || std::memcmp(out.data(), in, n) != 0) out.assign(in, n);
}

// The columns of a result as the application sees them, into the statement's
// described columns (whose texts' memory serves again, also that of the last
// statement's dropped ones); described once per prepared statement.
void DescribeColumns(DSI::IResult* r, Statement& s)
{
    std::vector<ColumnDesc>& out = s.preparedColumns;
    // When the statement has no described columns, the vector left from a dropped statement is
    // swapped in so its strings' capacity serves again; spareColumns then holds the empty one.
    if (out.empty()) out.swap(s.spareColumns);
    DSI::IColumns* cols = r->GetSelectColumns();
    // A result with no column list describes zero columns, leaving out empty.
    Support::simba_uint16 n = cols ? cols->GetColumnCount() : 0;
    // Every field below is written, so kept entries start over.
    out.resize(n);
    for (Support::simba_uint16 i = 0; i < n; ++i) {
        DSI::IColumn* col = cols->GetColumn(i);
        Support::SqlTypeMetadata* md = col->GetMetadata();
        ColumnDesc& c = out[i];
        const DSI::DSIColumnMetadata& rec = col->GetColumnMetadata();
        AssignText(c.name, rec.m_name);
        // The label, or the name when the label is empty (as GetLabel, without its copy).
        AssignText(c.label, rec.m_label.IsEmpty() ? rec.m_name : rec.m_label);
        // The strings are compared first, so an equal name is not assigned again.
        if (c.baseColumnName != c.name) c.baseColumnName = c.name;
        AssignText(c.catalogName, rec.m_catalogName);
        AssignText(c.schemaName, rec.m_schemaName);
        AssignText(c.tableName, rec.m_tableName);
        AssignText(c.typeName, md->GetTypeNameText());
        AssignText(c.literalPrefix, md->GetLiteralPrefixText());
        AssignText(c.literalSuffix, md->GetLiteralSuffixText());
        AssignText(c.localTypeName, rec.m_localTypeName);
        c.sqlType = md->GetSqlType();
        c.columnSize = col->GetColumnSize();
        c.decimalDigits = col->GetDecimalDigits();
        c.nullable = static_cast<SQLSMALLINT>(col->GetNullable());
        c.octetLength = col->GetOctetLength();
        c.displaySize = col->GetDisplaySize();
        // Precision counts decimal digits for every exact numeric.
        c.radix = md->IsIntegerType() ? 10 : md->GetNumPrecRadix();
        c.caseSensitive = col->IsCaseSensitive();
        c.isUnsigned = md->IsUnsigned();
        c.autoUnique = col->IsAutoUnique();
        // Set to false for every column, whatever its type.
        c.fixedPrecScale = false;
        c.unnamed = col->IsUnnamed();
        c.searchable = static_cast<SQLSMALLINT>(col->GetSearchable());
        c.updatable = static_cast<SQLSMALLINT>(col->GetUpdatable());
    }
}

// The rows of a DSI result over the statement's described columns (which
// the statement keeps, and changes only after dropping its rows); each column
// of a result that does not read its own cells keeps one SqlData that every
// row's cell is retrieved into.
class DsiRows : public RowSource {
public:
    // m_cellReads is fixed at construction: when the result reads its own cells, no SqlData is
    // made and m_data stays empty.
    DsiRows(DSI::IResult* r, const std::vector<ColumnDesc>& cols)
        : m_result(r), m_cols(cols), m_cellReads(r->HasCellReads())
    {
        DSI::IColumns* dsiCols = r->GetSelectColumns();
        Support::simba_uint16 n = dsiCols ? dsiCols->GetColumnCount() : 0;
        m_types.reserve(n);
        if (!m_cellReads) m_data.reserve(n);
        for (Support::simba_uint16 i = 0; i < n; ++i) {
            const Support::SqlTypeMetadata* md = dsiCols->GetColumn(i)->GetMetadata();
            m_types.push_back(md->GetSqlType());
            if (m_cellReads) continue;
            m_data.emplace_back(md);
            // Text may stay in the result's row: a cell lives no longer than its row.
            m_data.back().AllowCharsView(true);
        }
    }

    const std::vector<ColumnDesc>& Columns() const override { return m_cols; }

    // Returns false once Close has cleared the result, so reading after a close ends the rows
    // instead of touching a closed cursor.
    bool Next() override { return m_result && m_result->Move(DSI::DSI_DIR_NEXT, 0); }

    // at() throws std::out_of_range for a column index past the result's columns.
    SQLSMALLINT StorageType(size_t col) const override { return m_types.at(col); }

    const SqlData& Read(size_t col) override
    {
        // Works only without cell reads, since m_data is otherwise empty and at() throws. The
        // SqlData is reset and filled again on each call, so a returned reference holds only until
        // the next Read of the same column.
        SqlData& d = m_data.at(col);
        d.Reset();
        m_result->RetrieveData(static_cast<Support::simba_uint16>(col), &d, 0, Support::RETRIEVE_ALL_DATA);
        return d;
    }

    void ReadViews(ColumnCell* cells, size_t n, size_t stride) override
    {
        // With cell reads, the result fills the n cells, starting at cells->cell and stride bytes
        // apart, in one call, and n of zero makes no call; without them, the base class path is
        // taken.
        if (!m_cellReads) return ReadThroughSqlData(cells, n, stride);
        if (n) m_result->ReadCells(&cells->cell, n, stride);
    }

    void Close() override
    {
        // CloseCursor runs at most once: the pointer is cleared, so a second Close does nothing.
        if (m_result) m_result->CloseCursor();
        m_result = nullptr;
    }

private:
    // Kept out of line: ReadViews stays a jump to the result's ReadCells.
    [[gnu::noinline]] void ReadThroughSqlData(ColumnCell* cells, size_t n, size_t stride)
    {
        RowSource::ReadViews(cells, n, stride);
    }

    DSI::IResult* m_result;
    // This is a reference, so the statement must keep the vector alive and unchanged while these
    // rows exist.
    const std::vector<ColumnDesc>& m_cols;
    const bool m_cellReads;
    boost::container::small_vector<SQLSMALLINT, 16> m_types;  // each column's storage type
    std::vector<SqlData> m_data;                              // only without cell reads
};

class DsiMetadataCursor : public MetadataCursor {
public:
    // Takes ownership of the metadata source, which is deleted with the cursor.
    explicit DsiMetadataCursor(DSI::DSIMetadataSource* s) : m_source(s) {}

    bool Move() override { return m_source->Move(DSI::DSI_DIR_NEXT, 0); }

    void Get(int tag, SqlData& out) override
    {
        // out is reset before each fetch, so nothing from the previous row or tag remains in it.
        out.Reset();
        m_source->GetMetadata(static_cast<DSI::DSIOutputMetadataColumnTag>(tag), &out, 0, Support::RETRIEVE_ALL_DATA);
    }

private:
    std::unique_ptr<DSI::DSIMetadataSource> m_source;
};

void OpenResult(Statement& s)
{
    // The previous rows are dropped first, so every early return leaves the statement with no
    // result.
    s.rows.reset();
    if (!s.executor) return;
    DSI::QueryResults* results = s.executor->GetResults();
    if (!results) return;
    // Reset moves back to the first result before its columns are read.
    results->Reset();
    DSI::IResult* r = results->GetCurrentResult();
    if (!r) return;
    DSI::IColumns* cols = r->GetSelectColumns();
    // Columns are described again only when the count differs from what Prepare described, e.g. 3
    // prepared columns against a result of 5; with an equal count the descriptions are reused
    // without checking types.
    if (s.preparedColumns.size() != (cols ? cols->GetColumnCount() : 0u)) DescribeColumns(r, s);
    s.rows.reset(new DsiRows(r, s.preparedColumns));
}

}  // namespace

void Prepare(Statement& s, const std::string& text)
{
    // Marked as it is sent, by what the engine found preparing it: a
    // statement that fails part-way may have changed data.
    Connection& c = *s.conn;
    // The callback captures the connection by reference, so the connection must outlive the
    // executor's calls to it. changedData is set only under manual commit, and only for statements
    // the engine finds may change data.
    s.executor.reset(s.engine->PrepareUtf8(text, [&c](bool mayChangeData) {
        if (mayChangeData && c.autocommit.load() == SQL_AUTOCOMMIT_OFF) c.changedData.store(true);
    }));
    // A failed prepare leaves s.executor null.
    if (!s.executor) Throw(DIAG_GENERAL_ERROR, "The statement could not be prepared");
    // The columns are known once the statement is prepared.
    if (DSI::QueryResults* results = s.executor->GetResults()) {
        results->Reset();
        if (DSI::IResult* r = results->GetCurrentResult()) DescribeColumns(r, s);
    }
}

std::string NativeSql(Connection& c, const std::string& text)
{
    // A statement of the data store's own, for its rewrite only.
    std::unique_ptr<DSI::IStatement> stmt(c.dsi->CreateStatement());
    if (!stmt) Throw(DIAG_MEM_ALLOC_ERR);
    std::unique_ptr<DSI::IDataEngine> engine(stmt->CreateDataEngine());
    if (!engine) Throw(DIAG_MEM_ALLOC_ERR);
    return engine->NativeSqlUtf8(text);
}

void Reprepare(Statement& s)
{
    // The old executor is released before preparing, so if Prepare throws the statement is left
    // with no executor.
    s.executor.reset();
    Prepare(s, s.sql);
}

void Execute(Statement& s)
{
    // s.executor must already exist from Prepare; once it has run, OpenResult installs the rows of
    // the first result.
    s.executor->Execute();
    OpenResult(s);
}

void CancelExecutor(DSI::IStatement* stmt, DSI::IQueryExecutor* e)
{
    // Either pointer may be null; the statement's cancel hook runs before the executor's cancel.
    if (stmt) stmt->OnCancel();
    if (e) e->CancelExecute();
}

void OpenCatalog(Statement& s, const CatalogRequest& req)
{
    DSI::DSIMetadataRestrictions restrictions;
    // Each tag and UTF-8 value is converted to the DSI types; a repeated tag keeps its last value,
    // since assigning through operator[] overwrites.
    for (const auto& kv : req.restrictions)
        restrictions[static_cast<DSI::DSIOutputMetadataColumnTag>(kv.first)] = simba_wstring::FromUTF8(kv.second);
    DSI::DSIMetadataSource* src =
        s.engine->MakeNewMetadataTable(static_cast<DSI::DSIMetadataTableId>(req.tableId), restrictions);
    if (!src) Throw(DIAG_GENERAL_ERROR, "The catalog request could not be answered");
    // The cursor owns src from here on.
    std::unique_ptr<MetadataCursor> cursor(new DsiMetadataCursor(src));
    // s.Odbc3() tells the catalog rows which ODBC version's behaviour to follow.
    s.rows = MakeCatalogRows(std::move(cursor), req, s.Odbc3());
}

}  // namespace Bridge
}  // namespace ODBC
}  // namespace Simba

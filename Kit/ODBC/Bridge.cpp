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
#include "Kit/ODBC/StmtOps.h"
#include "Kit/ODBC/Text.h"
#include "Kit/Support/AttributeData.h"
#include "Kit/Support/ErrorException.h"
#include "Kit/Support/ILogger.h"
#include "Kit/Support/SettingValue.h"
#include "Kit/Support/SqlData.h"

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
    DSI::IDriver* d = DSI::GetOrCreateDriverSingleton(&CreateDriver);
    if (!d) Throw("HY000", "The driver could not be created");
    return *d;
}

std::string MessagePrefix()
{
    std::string vendor = "Zelvar", name = "ZelvarODBC";
    try {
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
    } catch (...) {
    }
    return "[" + vendor + "][" + name + "] ";
}

void RecordException(Handle& h)
{
    try {
        throw;
    } catch (const Support::ErrorException& e) {
        std::string text;
        if (e.HasMessageText()) {
            text = ToAnsiString(e.GetMessageText());
        } else {
            DSI::IDriver* d = DSI::GetDriverSingleton();
            DSI::DSIMessageSource* m = d ? d->GetMessageSource() : nullptr;
            text = m ? ToAnsiString(m->LoadMessage(e.GetMessageKey(), e.GetComponentId(), e.GetMessageParams()))
                     : ToAnsiString(DSI::DSIMessageSource::FallbackMessage(e.GetMessageKey(), e.GetMessageParams()));
        }
        if (text.empty()) text = e.what();
        std::string state = e.GetSqlState();
        if (state.size() != 5) state = "HY000";
        h.AddDiag(state, MessagePrefix() + text, static_cast<SQLLEN>(e.GetRowNumber()),
                  static_cast<SQLINTEGER>(e.GetColumnNumber()));
        h.diag.records.back().native = e.GetNativeErrorCode();
    } catch (const std::exception& e) {
        // A driver hands its own exceptions over as ErrorException; any other is worded by what().
        h.AddDiag("HY000", MessagePrefix() + e.what());
    } catch (...) {
        h.AddDiag("HY000", MessagePrefix() + "Unknown error");
    }
}

void LogDiag(const DiagRecord& r) noexcept
{
    try {
        DSI::IDriver* d = DSI::GetDriverSingleton();
        Support::ILogger* log = d ? d->GetDriverLog() : nullptr;
        if (log) log->LogError("Simba::ODBC", "Dispatcher", "Error", "%s %s", r.state.c_str(), r.message.c_str());
    } catch (...) {
    }
}

// ---- objects ---------------------------------------------------------

void NewEnvironment(Environment& e)
{
    e.dsi.reset(Driver().CreateEnvironment());
    if (!e.dsi) Throw("HY001");
}

void SetOdbcVersion(Environment& e, int version)
{
    e.dsi->SetODBCVersion(version);
}

void NewConnection(Connection& c)
{
    c.dsi.reset(c.env->dsi->CreateConnection());
    if (!c.dsi) Throw("HY001");
}

void NewStatement(Statement& s)
{
    s.dsi.reset(s.conn->dsi->CreateStatement());
    if (!s.dsi) Throw("HY001");
    s.engine.reset(s.dsi->CreateDataEngine());
    if (!s.engine) Throw("HY001");
}

// ---- settings and connect ----------------------------------------------

namespace {

DSIConnSettingRequestMap ToMap(const Settings& in)
{
    DSIConnSettingRequestMap m;
    for (const auto& kv : in) m.emplace(simba_wstring::FromUTF8(kv.first), SettingValue(kv.second));
    return m;
}

}  // namespace

std::vector<MissingSetting> MissingSettings(Connection& c, const Settings& in)
{
    DSIConnSettingRequestMap m = ToMap(in);
    DSIConnSettingResponseMap r;
    c.dsi->UpdateConnectionSettings(m, r);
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

bool Prompt(Connection& c, Settings& inout, SQLHWND wnd, bool requiredOnly)
{
    DSIConnSettingRequestMap m = ToMap(inout);
    DSIConnSettingResponseMap r;
    c.dsi->UpdateConnectionSettings(m, r);
    bool ok = c.dsi->PromptDialog(r, m, wnd, requiredOnly ? DSI::PROMPT_REQUIRED : DSI::PROMPT_COMPLETE);
    for (const auto& kv : m) {
        std::string key = ToAnsiString(kv.first);
        std::string value = kv.second.GetStringValue();
        bool found = false;
        for (auto& s : inout)
            if (EqualsNoCase(s.first, key)) { s.second = value; found = true; }
        if (!found) inout.emplace_back(key, value);
    }
    if (ok) {
        DSIConnSettingResponseMap again;
        c.dsi->UpdateConnectionSettings(m, again);
    }
    return ok;
}

void Connect(DSI::IConnection& c, const Settings& in)
{
    c.Connect(ToMap(in));
}

void Disconnect(Connection& c)
{
    c.dsi->Disconnect();
}

void ResetConnection(Connection& c)
{
    c.dsi->ResetConnection();
}

namespace {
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
    if (!c.dsi || !c.dsi->IsPropertySet(id)) return false;
    return FromAttribute(c.dsi->GetProperty(id), out);
}

bool DriverProperty(int id, InfoValue& out)
{
    DSI::IDriver& d = Driver();
    if (!d.IsPropertySet(id)) return false;
    return FromAttribute(d.GetProperty(id), out);
}

void SetConnPropertyU32(Connection& c, int id, uint32_t v)
{
    c.dsi->SetProperty(id, AttributeData::MakeNewUInt32AttributeData(v));
}

// ---- values ------------------------------------------------------------

namespace {

// Fills v with the value d holds, reusing v's text storage.
void FillFromSqlData(const SqlData& d, SqlValue& v)
{
    SQLSMALLINT t = d.GetSqlType();
    v.sqlType = t;
    v.isUnsigned = false;
    v.haveWide = false;
    if (d.IsNull() || !d.HasBeenWritten()) {
        v.kind = SqlValue::Null;
        return;
    }
    auto integer = [&](int64_t x) { v.kind = SqlValue::Integer; v.i = x; };
    auto timestamp = [&](const SQL_TIMESTAMP_STRUCT& ts) { v.kind = SqlValue::Timestamp; v.ts = ts; };
    switch (t) {
    case SQL_BIT:
    case SQL_TINYINT: integer(d.IsUnsigned() ? d.GetUInt8() : d.GetInt8()); return;
    case SQL_SMALLINT: integer(d.IsUnsigned() ? d.GetUInt16() : d.GetInt16()); return;
    case SQL_INTEGER: integer(d.IsUnsigned() ? static_cast<int64_t>(d.GetUInt32()) : d.GetInt32()); return;
    case SQL_BIGINT:
        integer(d.GetInt64());
        v.isUnsigned = d.IsUnsigned();
        return;
    case SQL_REAL: v.kind = SqlValue::Real; v.d = d.GetFloat(); return;
    case SQL_FLOAT:
    case SQL_DOUBLE: v.kind = SqlValue::Real; v.d = d.GetDouble(); return;
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
        v.kind = SqlValue::Text;
        v.w = d.GetWChars();
        v.s = Utf16ToUtf8(v.w);
        v.haveWide = true;
        return;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: {
        const auto& x = d.GetTimestamp();
        timestamp(SQL_TIMESTAMP_STRUCT{x.Year, x.Month, x.Day, x.Hour, x.Minute, x.Second, x.Fraction});
        return;
    }
    case SQL_TYPE_DATE:
    case SQL_DATE: {
        const auto& x = d.GetDate();
        timestamp(SQL_TIMESTAMP_STRUCT{x.Year, x.Month, x.Day, 0, 0, 0, 0});
        return;
    }
    case SQL_TYPE_TIME:
    case SQL_TIME: {
        const auto& x = d.GetTime();
        timestamp(SQL_TIMESTAMP_STRUCT{1970, 1, 1, x.Hour, x.Minute, x.Second, x.Fraction});
        return;
    }
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
    case SQL_GUID: v.kind = SqlValue::Binary; v.s = d.GetChars(); return;
    default: v.kind = SqlValue::Text; v.s = d.GetChars(); return;
    }
}

SqlValue FromSqlData(const SqlData& d)
{
    SqlValue v;
    FillFromSqlData(d, v);
    return v;
}

class DsiRows : public RowSource {
public:
    explicit DsiRows(DSI::IResult* r) : m_result(r)
    {
        DSI::IColumns* cols = r->GetSelectColumns();
        Support::simba_uint16 n = cols ? cols->GetColumnCount() : 0;
        for (Support::simba_uint16 i = 0; i < n; ++i) {
            DSI::IColumn* col = cols->GetColumn(i);
            Support::SqlTypeMetadata* md = col->GetMetadata();
            ColumnDesc c;
            c.name = ToAnsiString(col->GetName());
            c.label = ToAnsiString(col->GetLabel());
            c.baseColumnName = c.name;
            c.catalogName = ToAnsiString(col->GetCatalogName());
            c.schemaName = ToAnsiString(col->GetSchemaName());
            c.tableName = ToAnsiString(col->GetTableName());
            c.typeName = ToAnsiString(md->GetTypeName());
            c.literalPrefix = ToAnsiString(md->GetLiteralPrefix());
            c.literalSuffix = ToAnsiString(md->GetLiteralSuffix());
            c.localTypeName = ToAnsiString(col->GetColumnMetadata().m_localTypeName);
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
            c.unnamed = col->IsUnnamed();
            c.searchable = static_cast<SQLSMALLINT>(col->GetSearchable());
            c.updatable = static_cast<SQLSMALLINT>(col->GetUpdatable());
            m_cols.push_back(c);
            m_data.emplace_back(md);
        }
    }

    const std::vector<ColumnDesc>& Columns() const override { return m_cols; }

    bool Next() override { return m_result && m_result->Move(DSI::DSI_DIR_NEXT, 0); }

    SqlValue Get(size_t col) override
    {
        SqlValue v;
        Read(col, v);
        return v;
    }

    void Read(size_t col, SqlValue& out) override
    {
        SqlData& d = m_data.at(col);
        d.Reset();
        m_result->RetrieveData(static_cast<Support::simba_uint16>(col), &d, 0, Support::RETRIEVE_ALL_DATA);
        FillFromSqlData(d, out);
    }

    void Close() override
    {
        if (m_result) m_result->CloseCursor();
        m_result = nullptr;
    }

private:
    DSI::IResult* m_result;
    std::vector<ColumnDesc> m_cols;
    std::vector<SqlData> m_data;
};

class DsiMetadataCursor : public MetadataCursor {
public:
    explicit DsiMetadataCursor(DSI::DSIMetadataSource* s) : m_source(s) {}

    bool Move() override { return m_source->Move(DSI::DSI_DIR_NEXT, 0); }

    SqlValue Get(int tag, SQLSMALLINT sqlType) override
    {
        SqlData d(sqlType);
        d.Reset();
        m_source->GetMetadata(static_cast<DSI::DSIOutputMetadataColumnTag>(tag), &d, 0, Support::RETRIEVE_ALL_DATA);
        if (d.IsNull() || !d.HasBeenWritten()) return SqlValue::MakeNull(sqlType);
        if (sqlType == SQL_SMALLINT || sqlType == SQL_INTEGER) return SqlValue::MakeInt(sqlType, d.GetAsInt64());
        return FromSqlData(d);
    }

private:
    std::unique_ptr<DSI::DSIMetadataSource> m_source;
};

void OpenResult(Statement& s)
{
    s.rows.reset();
    if (!s.executor) return;
    DSI::QueryResults* results = s.executor->GetResults();
    if (!results) return;
    results->Reset();
    DSI::IResult* r = results->GetCurrentResult();
    if (!r) return;
    s.rows.reset(new DsiRows(r));
    s.preparedColumns = s.rows->Columns();
}

}  // namespace

void Prepare(Statement& s, const std::string& text)
{
    s.executor.reset(s.engine->Prepare(simba_wstring::FromUTF8(text)));
    if (!s.executor) Throw("HY000", "The statement could not be prepared");
    // The columns are known once the statement is prepared.
    if (DSI::QueryResults* results = s.executor->GetResults()) {
        results->Reset();
        if (DSI::IResult* r = results->GetCurrentResult()) s.preparedColumns = DsiRows(r).Columns();
    }
}

void Reprepare(Statement& s)
{
    s.executor.reset();
    Prepare(s, s.sql);
}

void Execute(Statement& s)
{
    s.executor->Execute();
    OpenResult(s);
}

void CancelExecutor(DSI::IStatement* stmt, DSI::IQueryExecutor* e)
{
    if (stmt) stmt->OnCancel();
    if (e) e->CancelExecute();
}

void OpenCatalog(Statement& s, const CatalogRequest& req)
{
    DSI::DSIMetadataRestrictions restrictions;
    for (const auto& kv : req.restrictions)
        restrictions[static_cast<DSI::DSIOutputMetadataColumnTag>(kv.first)] = simba_wstring::FromUTF8(kv.second);
    DSI::DSIMetadataSource* src =
        s.engine->MakeNewMetadataTable(static_cast<DSI::DSIMetadataTableId>(req.tableId), restrictions);
    if (!src) Throw("HY000", "The catalog request could not be answered");
    std::unique_ptr<MetadataCursor> cursor(new DsiMetadataCursor(src));
    s.rows = MakeCatalogRows(std::move(cursor), req, s.Odbc3());
    s.preparedColumns = s.rows->Columns();
}

}  // namespace Bridge
}  // namespace ODBC
}  // namespace Simba

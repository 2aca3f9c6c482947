#include "Kit/ODBC/Catalog.h"

#include "Kit/ODBC/Api.h"
#include "Kit/ODBC/Bridge.h"
#include "Kit/ODBC/StmtOps.h"
#include "Kit/ODBC/Text.h"

namespace Simba {
namespace ODBC {

namespace {

const SQLSMALLINT TXT = SQL_VARCHAR;
const SQLSMALLINT I16 = SQL_SMALLINT;
const SQLSMALLINT I32 = SQL_INTEGER;
const SQLSMALLINT N = SQL_NULLABLE;
const SQLSMALLINT NN = SQL_NO_NULLS;

const CatalogColumn kTables[] = {
    {"TABLE_CAT", "TABLE_QUALIFIER", 0, TXT, N}, {"TABLE_SCHEM", "TABLE_OWNER", 1, TXT, N},
    {"TABLE_NAME", nullptr, 2, TXT, N},           {"TABLE_TYPE", nullptr, 3, TXT, N},
    {"REMARKS", nullptr, 4, TXT, N},
};
const CatalogColumn kColumns[] = {
    {"TABLE_CAT", "TABLE_QUALIFIER", 0, TXT, N}, {"TABLE_SCHEM", "TABLE_OWNER", 1, TXT, N},
    {"TABLE_NAME", nullptr, 2, TXT, NN},         {"COLUMN_NAME", nullptr, 10, TXT, NN},
    {"DATA_TYPE", nullptr, 15, I16, NN},         {"TYPE_NAME", nullptr, 16, TXT, NN},
    {"COLUMN_SIZE", "PRECISION", 17, I32, N},    {"BUFFER_LENGTH", "LENGTH", 18, I32, N},
    {"DECIMAL_DIGITS", "SCALE", 19, I16, N},     {"NUM_PREC_RADIX", "RADIX", 20, I16, N},
    {"NULLABLE", nullptr, 21, I16, NN},          {"REMARKS", nullptr, 4, TXT, N},
    {"COLUMN_DEF", nullptr, 22, TXT, N},         {"SQL_DATA_TYPE", nullptr, 23, I16, NN},
    {"SQL_DATETIME_SUB", nullptr, 24, I16, N},   {"CHAR_OCTET_LENGTH", nullptr, 25, I32, N},
    {"ORDINAL_POSITION", nullptr, 26, I32, NN},  {"IS_NULLABLE", nullptr, 27, TXT, N},
    {"USER_DATA_TYPE", nullptr, 72, I16, N},
};
const CatalogColumn kPrimaryKeys[] = {
    {"TABLE_CAT", "TABLE_QUALIFIER", 29, TXT, N}, {"TABLE_SCHEM", "TABLE_OWNER", 30, TXT, N},
    {"TABLE_NAME", nullptr, 31, TXT, NN},         {"COLUMN_NAME", nullptr, 32, TXT, NN},
    {"KEY_SEQ", nullptr, 38, I16, NN},            {"PK_NAME", nullptr, 33, TXT, N},
};
const CatalogColumn kForeignKeys[] = {
    {"PKTABLE_CAT", "PKTABLE_QUALIFIER", 29, TXT, N}, {"PKTABLE_SCHEM", "PKTABLE_OWNER", 30, TXT, N},
    {"PKTABLE_NAME", nullptr, 31, TXT, NN},           {"PKCOLUMN_NAME", nullptr, 32, TXT, NN},
    {"FKTABLE_CAT", "FKTABLE_QUALIFIER", 34, TXT, N}, {"FKTABLE_SCHEM", "FKTABLE_OWNER", 35, TXT, N},
    {"FKTABLE_NAME", nullptr, 36, TXT, NN},           {"FKCOLUMN_NAME", nullptr, 37, TXT, NN},
    {"KEY_SEQ", nullptr, 38, I16, NN},                {"UPDATE_RULE", nullptr, 39, I16, N},
    {"DELETE_RULE", nullptr, 40, I16, N},             {"FK_NAME", nullptr, 41, TXT, N},
    {"PK_NAME", nullptr, 33, TXT, N},                 {"DEFERRABILITY", nullptr, 42, I16, N},
};
const CatalogColumn kStatistics[] = {
    {"TABLE_CAT", "TABLE_QUALIFIER", 0, TXT, N}, {"TABLE_SCHEM", "TABLE_OWNER", 1, TXT, N},
    {"TABLE_NAME", nullptr, 2, TXT, NN},         {"NON_UNIQUE", nullptr, 12, I16, N},
    {"INDEX_QUALIFIER", nullptr, 13, TXT, N},    {"INDEX_NAME", nullptr, 14, TXT, N},
    {"TYPE", nullptr, 28, I16, NN},              {"ORDINAL_POSITION", "SEQ_IN_INDEX", 26, I16, N},
    {"COLUMN_NAME", nullptr, 10, TXT, N},        {"ASC_OR_DESC", "COLLATION", 43, TXT, N},
    {"CARDINALITY", nullptr, 44, I32, N},        {"PAGES", nullptr, 45, I32, N},
    {"FILTER_CONDITION", nullptr, 46, TXT, N},
};
const CatalogColumn kSpecialColumns[] = {
    {"SCOPE", nullptr, 9, I16, N},              {"COLUMN_NAME", nullptr, 10, TXT, NN},
    {"DATA_TYPE", nullptr, 15, I16, NN},        {"TYPE_NAME", nullptr, 16, TXT, NN},
    {"COLUMN_SIZE", "PRECISION", 17, I32, N},   {"BUFFER_LENGTH", "LENGTH", 18, I32, N},
    {"DECIMAL_DIGITS", "SCALE", 19, I16, N},    {"PSEUDO_COLUMN", nullptr, 11, I16, N},
};
const CatalogColumn kProcedures[] = {
    {"PROCEDURE_CAT", "PROCEDURE_QUALIFIER", 47, TXT, N}, {"PROCEDURE_SCHEM", "PROCEDURE_OWNER", 48, TXT, N},
    {"PROCEDURE_NAME", nullptr, 49, TXT, NN},             {"NUM_INPUT_PARAMS", nullptr, 50, I32, N},
    {"NUM_OUTPUT_PARAMS", nullptr, 51, I32, N},           {"NUM_RESULT_SETS", nullptr, 52, I32, N},
    {"REMARKS", nullptr, 4, TXT, N},                      {"PROCEDURE_TYPE", nullptr, 65, I16, N},
};
const CatalogColumn kProcedureColumns[] = {
    {"PROCEDURE_CAT", "PROCEDURE_QUALIFIER", 47, TXT, N}, {"PROCEDURE_SCHEM", "PROCEDURE_OWNER", 48, TXT, N},
    {"PROCEDURE_NAME", nullptr, 49, TXT, NN},             {"COLUMN_NAME", nullptr, 10, TXT, NN},
    {"COLUMN_TYPE", nullptr, 66, I16, NN},                {"DATA_TYPE", nullptr, 15, I16, NN},
    {"TYPE_NAME", nullptr, 16, TXT, NN},                  {"COLUMN_SIZE", "PRECISION", 17, I32, N},
    {"BUFFER_LENGTH", "LENGTH", 18, I32, N},              {"DECIMAL_DIGITS", "SCALE", 19, I16, N},
    {"NUM_PREC_RADIX", "RADIX", 20, I16, N},              {"NULLABLE", nullptr, 21, I16, NN},
    {"REMARKS", nullptr, 4, TXT, N},                      {"COLUMN_DEF", nullptr, 22, TXT, N},
    {"SQL_DATA_TYPE", nullptr, 23, I16, NN},              {"SQL_DATETIME_SUB", nullptr, 24, I16, N},
    {"CHAR_OCTET_LENGTH", nullptr, 25, I32, N},           {"ORDINAL_POSITION", nullptr, 26, I32, NN},
    {"IS_NULLABLE", nullptr, 27, TXT, N},
};
const CatalogColumn kTablePrivileges[] = {
    {"TABLE_CAT", "TABLE_QUALIFIER", 0, TXT, N}, {"TABLE_SCHEM", "TABLE_OWNER", 1, TXT, N},
    {"TABLE_NAME", nullptr, 2, TXT, NN},         {"GRANTOR", nullptr, 5, TXT, N},
    {"GRANTEE", nullptr, 6, TXT, NN},            {"PRIVILEGE", nullptr, 7, TXT, NN},
    {"IS_GRANTABLE", nullptr, 8, TXT, N},
};
const CatalogColumn kColumnPrivileges[] = {
    {"TABLE_CAT", "TABLE_QUALIFIER", 0, TXT, N}, {"TABLE_SCHEM", "TABLE_OWNER", 1, TXT, N},
    {"TABLE_NAME", nullptr, 2, TXT, NN},         {"COLUMN_NAME", nullptr, 10, TXT, NN},
    {"GRANTOR", nullptr, 5, TXT, N},             {"GRANTEE", nullptr, 6, TXT, NN},
    {"PRIVILEGE", nullptr, 7, TXT, NN},          {"IS_GRANTABLE", nullptr, 8, TXT, N},
};
const CatalogColumn kTypeInfo[] = {
    {"TYPE_NAME", nullptr, 16, TXT, NN},          {"DATA_TYPE", nullptr, 15, I16, NN},
    {"COLUMN_SIZE", "PRECISION", 17, I32, N},     {"LITERAL_PREFIX", nullptr, 53, TXT, N},
    {"LITERAL_SUFFIX", nullptr, 54, TXT, N},      {"CREATE_PARAMS", nullptr, 55, TXT, N},
    {"NULLABLE", nullptr, 21, I16, NN},           {"CASE_SENSITIVE", nullptr, 56, I16, NN},
    {"SEARCHABLE", nullptr, 57, I16, NN},         {"UNSIGNED_ATTRIBUTE", nullptr, 58, I16, N},
    {"FIXED_PREC_SCALE", "MONEY", 59, I16, NN},   {"AUTO_UNIQUE_VALUE", "AUTO_INCREMENT", 60, I16, N},
    {"LOCAL_TYPE_NAME", nullptr, 61, TXT, N},     {"MINIMUM_SCALE", nullptr, 62, I16, N},
    {"MAXIMUM_SCALE", nullptr, 63, I16, N},       {"SQL_DATA_TYPE", nullptr, 23, I16, NN},
    {"SQL_DATETIME_SUB", nullptr, 24, I16, N},    {"NUM_PREC_RADIX", nullptr, 20, I32, N},
    {"INTERVAL_PRECISION", nullptr, 64, I16, N},  {"USER_DATA_TYPE", nullptr, 72, I16, N},
};

template <size_t K>
std::vector<CatalogColumn> Cols(const CatalogColumn (&a)[K])
{
    return std::vector<CatalogColumn>(a, a + K);
}

std::set<int> TagsOf(const std::vector<CatalogColumn>& cols)
{
    std::set<int> s;
    for (const auto& c : cols) s.insert(c.tag);
    return s;
}

bool IsQuoted(const std::string& s) { return s.size() >= 2 && s.front() == '"' && s.back() == '"'; }

class CatalogRows : public RowSource {
public:
    CatalogRows(std::unique_ptr<MetadataCursor> cursor, const CatalogRequest& req, bool odbc3)
        : m_cursor(std::move(cursor)), m_req(req), m_odbc3(odbc3)
    {
        for (const auto& c : req.columns) {
            ColumnDesc d;
            d.name = (!odbc3 && c.odbc2Name) ? c.odbc2Name : c.name;
            d.label = d.name;
            d.sqlType = c.sqlType == TXT ? (odbc3 ? SQL_WVARCHAR : SQL_VARCHAR) : c.sqlType;
            d.columnSize = c.sqlType == TXT ? 128 : 0;
            d.nullable = c.nullable;
            d.typeName = c.sqlType == TXT ? (odbc3 ? "WVARCHAR" : "VARCHAR") : c.sqlType == I16 ? "SMALLINT" : "INTEGER";
            d.caseSensitive = c.sqlType == TXT;
            d.searchable = c.sqlType == TXT ? SQL_PRED_SEARCHABLE : SQL_PRED_BASIC;
            d.updatable = SQL_ATTR_READONLY;
            CompleteColumnDesc(d);
            m_cols.push_back(d);
        }
    }

    const std::vector<ColumnDesc>& Columns() const override { return m_cols; }

    bool Next() override
    {
        while (!m_done) {
            if (!m_cursor->Move()) {
                m_done = true;
                break;
            }
            m_row.assign(m_req.columns.size(), SqlValue());
            for (size_t i = 0; i < m_req.columns.size(); ++i) {
                const CatalogColumn& c = m_req.columns[i];
                SQLSMALLINT t = m_cols[i].sqlType;
                if (!m_req.servedTags.count(c.tag)) {
                    m_row[i] = SqlValue::MakeNull(t);
                    continue;
                }
                m_row[i] = m_cursor->Get(c.tag, t);
                m_row[i].sqlType = t;
                if (c.tag == 15 && m_row[i].kind == SqlValue::Integer)
                    m_row[i].i = TypeForVersion(static_cast<SQLSMALLINT>(m_row[i].i), m_odbc3);
            }
            if (Accept()) return true;
        }
        return false;
    }

    SqlValue Get(size_t col) override { return m_row.at(col); }

    void Close() override { m_cursor.reset(); m_done = true; }

private:
    const SqlValue* ValueOf(int tag) const
    {
        for (size_t i = 0; i < m_req.columns.size(); ++i)
            if (m_req.columns[i].tag == tag) return &m_row[i];
        return nullptr;
    }

    bool Accept() const
    {
        for (const auto& f : m_req.filters) {
            const SqlValue* v = ValueOf(f.tag);
            if (!v) continue;
            std::string text = v->kind == SqlValue::Null ? std::string() : v->s;
            switch (f.kind) {
            case CatalogFilter::Exact:
                if (!f.value.empty() && !EqualsNoCase(f.value, text)) return false;
                break;
            case CatalogFilter::Pattern:
                if (!MatchPattern(f.value, text)) return false;
                break;
            case CatalogFilter::Identifier:
                if (!MatchIdentifier(f.value, text)) return false;
                break;
            case CatalogFilter::TypeList: {
                bool any = false;
                for (const auto& t : f.list)
                    if (t == "%" || EqualsNoCase(t, text)) { any = true; break; }
                if (!any) return false;
                break;
            }
            case CatalogFilter::DataType: {
                if (f.dataType == SQL_ALL_TYPES) break;
                if (v->kind != SqlValue::Integer) return false;
                SQLSMALLINT a = TypeForVersion(static_cast<SQLSMALLINT>(v->i), true);
                SQLSMALLINT b = TypeForVersion(f.dataType, true);
                if (a != b) return false;
                break;
            }
            }
        }
        return true;
    }

    std::unique_ptr<MetadataCursor> m_cursor;
    CatalogRequest m_req;
    bool m_odbc3;
    std::vector<ColumnDesc> m_cols;
    std::vector<SqlValue> m_row;
    bool m_done = false;
};

}  // namespace

bool MatchPattern(const std::string& p, const std::string& v)
{
    // Iterative LIKE matching with backtracking on the last %.
    size_t pi = 0, vi = 0, starP = std::string::npos, starV = 0;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    while (vi < v.size()) {
        if (pi < p.size() && p[pi] == '\\' && pi + 1 < p.size()) {
            if (lower(p[pi + 1]) == lower(v[vi])) { pi += 2; ++vi; continue; }
        } else if (pi < p.size() && p[pi] == '%') {
            starP = pi++;
            starV = vi;
            continue;
        } else if (pi < p.size() && (p[pi] == '_' || lower(p[pi]) == lower(v[vi]))) {
            ++pi;
            ++vi;
            continue;
        }
        if (starP == std::string::npos) return false;
        pi = starP + 1;
        vi = ++starV;
    }
    while (pi < p.size() && p[pi] == '%') ++pi;
    return pi == p.size();
}

bool MatchIdentifier(const std::string& ident, const std::string& value)
{
    std::string s = ident;
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    s = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    if (IsQuoted(s)) return s.substr(1, s.size() - 2) == value;
    return EqualsNoCase(s, value);
}

std::vector<std::string> SplitTypeList(const std::string& list)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i <= list.size()) {
        size_t j = list.find(',', i);
        if (j == std::string::npos) j = list.size();
        std::string t = list.substr(i, j - i);
        size_t b = t.find_first_not_of(" \t"), e = t.find_last_not_of(" \t");
        t = b == std::string::npos ? std::string() : t.substr(b, e - b + 1);
        if (t.size() >= 2 && t.front() == '\'' && t.back() == '\'') t = t.substr(1, t.size() - 2);
        if (!t.empty()) out.push_back(t);
        i = j + 1;
    }
    return out;
}

std::unique_ptr<RowSource> MakeCatalogRows(std::unique_ptr<MetadataCursor> cursor, const CatalogRequest& req, bool odbc3)
{
    return std::unique_ptr<RowSource>(new CatalogRows(std::move(cursor), req, odbc3));
}

namespace Api {

namespace {

struct Arg {
    bool null = true;
    std::string text;
};

Arg Read(const StrArg& a)
{
    Arg r;
    if (a.IsNull()) return r;
    if (a.len != SQL_NTS && a.len < 0) Throw("HY090");
    if (a.HasNul()) Throw("HY090", "A catalog argument holds a NUL character inside the length given");
    r.null = false;
    r.text = a.Get();
    return r;
}

// Adds the restriction and the filter for a name argument.
void NameArg(CatalogRequest& req, Statement& s, const Arg& a, int tag, bool pattern)
{
    if (a.null) {
        if (s.metadataId == SQL_TRUE) Throw("HY009", "A catalog argument may not be NULL when SQL_ATTR_METADATA_ID is true");
        return;
    }
    req.restrictions.emplace_back(tag, a.text);
    CatalogFilter f;
    f.tag = tag;
    f.value = a.text;
    if (s.metadataId == SQL_TRUE) f.kind = CatalogFilter::Identifier;
    else f.kind = pattern ? CatalogFilter::Pattern : CatalogFilter::Exact;
    req.filters.push_back(f);
}

void Start(Statement& s, const CatalogRequest& req)
{
    RunStoppable(
        s,
        [&] {
            ResetStatement(s);
            StartStopSignal(s);
            Bridge::OpenCatalog(s, req);
            return SQL_SUCCESS;
        },
        [&] { ResetStatement(s); });
    s.executed = true;
    s.catalogResult = true;
    s.cursorOpen = true;
    s.afterEnd = false;
}

}  // namespace

SQLRETURN Catalog(SQLHSTMT h, CatalogCall call, const CatalogArgs& args)
{
    return Dispatch<Statement>(h, HandleType::Stmt, [&](Statement& s) {
        if (s.cursorOpen) Throw("24000");
        Arg a[6];
        for (int i = 0; i < 6; ++i) a[i] = Read(args.s[i]);
        CatalogRequest req;
        switch (call) {
        case CatalogCall::Tables: {
            req.columns = Cols(kTables);
            bool empty1 = a[1].null || a[1].text.empty(), empty2 = a[2].null || a[2].text.empty();
            bool empty0 = a[0].null || a[0].text.empty();
            if (!a[0].null && a[0].text == SQL_ALL_CATALOGS && empty1 && empty2) {
                req.tableId = 1;
                req.servedTags = {0};
                break;
            }
            if (!a[1].null && a[1].text == SQL_ALL_SCHEMAS && empty0 && empty2) {
                req.tableId = 2;
                req.servedTags = {1};
                break;
            }
            if (!a[3].null && a[3].text == SQL_ALL_TABLE_TYPES && empty0 && empty1 && empty2) {
                req.tableId = 3;
                req.servedTags = {3};
                break;
            }
            req.tableId = 0;
            req.servedTags = {0, 1, 2, 3, 4};
            // The catalog is an ordinary argument, never a pattern.
            if (!a[0].null) {
                req.restrictions.emplace_back(0, a[0].text);
                req.filters.push_back(CatalogFilter{s.metadataId == SQL_TRUE ? CatalogFilter::Identifier : CatalogFilter::Exact,
                                                    0, a[0].text, {}, 0});
            } else if (s.metadataId == SQL_TRUE) {
                Throw("HY009");
            }
            NameArg(req, s, a[1], 1, true);
            NameArg(req, s, a[2], 2, true);
            if (!a[3].null && !a[3].text.empty()) {
                req.restrictions.emplace_back(3, a[3].text);
                CatalogFilter f{CatalogFilter::TypeList, 3, a[3].text, SplitTypeList(a[3].text), 0};
                if (!f.list.empty()) req.filters.push_back(f);
            }
            break;
        }
        case CatalogCall::Columns:
            req.tableId = 5;
            req.columns = Cols(kColumns);
            req.servedTags = TagsOf(req.columns);
            if (!a[0].null) {
                req.restrictions.emplace_back(0, a[0].text);
                req.filters.push_back(CatalogFilter{s.metadataId == SQL_TRUE ? CatalogFilter::Identifier : CatalogFilter::Exact,
                                                    0, a[0].text, {}, 0});
            } else if (s.metadataId == SQL_TRUE) {
                Throw("HY009");
            }
            NameArg(req, s, a[1], 1, true);
            NameArg(req, s, a[2], 2, true);
            NameArg(req, s, a[3], 10, true);
            break;
        case CatalogCall::PrimaryKeys:
            req.tableId = 8;
            req.columns = Cols(kPrimaryKeys);
            req.servedTags = TagsOf(req.columns);
            if (a[2].null) Throw("HY009", "The table name is required");
            if (!a[0].null) NameArg(req, s, a[0], 29, false);
            if (!a[1].null) NameArg(req, s, a[1], 30, false);
            NameArg(req, s, a[2], 31, false);
            break;
        case CatalogCall::ForeignKeys:
            req.tableId = 6;
            req.columns = Cols(kForeignKeys);
            req.servedTags = TagsOf(req.columns);
            if (a[2].null && a[5].null) Throw("HY009", "A primary-key or foreign-key table name is required");
            for (int i = 0; i < 6; ++i)
                if (!a[i].null) req.restrictions.emplace_back(i < 3 ? 29 + i : 34 + (i - 3), a[i].text);
            break;
        case CatalogCall::Statistics:
            req.tableId = 11;
            req.columns = Cols(kStatistics);
            req.servedTags = TagsOf(req.columns);
            if (a[2].null) Throw("HY009", "The table name is required");
            if (args.n1 != SQL_INDEX_UNIQUE && args.n1 != SQL_INDEX_ALL) Throw("HY100");
            if (args.n2 != SQL_ENSURE && args.n2 != SQL_QUICK) Throw("HY101");
            for (int i = 0; i < 3; ++i)
                if (!a[i].null) req.restrictions.emplace_back(i, a[i].text);
            req.restrictions.emplace_back(12, std::to_string(args.n1));
            req.restrictions.emplace_back(44, std::to_string(args.n2));
            break;
        case CatalogCall::SpecialColumns:
            req.tableId = 10;
            req.columns = Cols(kSpecialColumns);
            req.servedTags = TagsOf(req.columns);
            if (a[2].null) Throw("HY009", "The table name is required");
            if (args.n1 != SQL_BEST_ROWID && args.n1 != SQL_ROWVER) Throw("HY097");
            if (args.n2 != SQL_SCOPE_CURROW && args.n2 != SQL_SCOPE_TRANSACTION && args.n2 != SQL_SCOPE_SESSION) Throw("HY098");
            if (args.n3 != SQL_NO_NULLS && args.n3 != SQL_NULLABLE) Throw("HY099");
            for (int i = 0; i < 3; ++i)
                if (!a[i].null) req.restrictions.emplace_back(i, a[i].text);
            req.restrictions.emplace_back(66, std::to_string(args.n1));
            req.restrictions.emplace_back(9, std::to_string(args.n2));
            req.restrictions.emplace_back(21, std::to_string(args.n3));
            break;
        case CatalogCall::Procedures:
            req.tableId = 9;
            req.columns = Cols(kProcedures);
            req.servedTags = TagsOf(req.columns);
            for (int i = 0; i < 3; ++i)
                if (!a[i].null) req.restrictions.emplace_back(47 + i, a[i].text);
            break;
        case CatalogCall::ProcedureColumns:
            req.tableId = 7;
            req.columns = Cols(kProcedureColumns);
            req.servedTags = TagsOf(req.columns);
            for (int i = 0; i < 3; ++i)
                if (!a[i].null) req.restrictions.emplace_back(47 + i, a[i].text);
            if (!a[3].null) req.restrictions.emplace_back(10, a[3].text);
            break;
        case CatalogCall::TablePrivileges:
            req.tableId = 12;
            req.columns = Cols(kTablePrivileges);
            req.servedTags = TagsOf(req.columns);
            for (int i = 0; i < 3; ++i)
                if (!a[i].null) req.restrictions.emplace_back(i, a[i].text);
            break;
        case CatalogCall::ColumnPrivileges:
            req.tableId = 4;
            req.columns = Cols(kColumnPrivileges);
            req.servedTags = TagsOf(req.columns);
            if (a[2].null) Throw("HY009", "The table name is required");
            for (int i = 0; i < 3; ++i)
                if (!a[i].null) req.restrictions.emplace_back(i, a[i].text);
            if (!a[3].null) req.restrictions.emplace_back(10, a[3].text);
            break;
        }
        Start(s, req);
        return SQL_SUCCESS;
    });
}

SQLRETURN GetTypeInfo(SQLHSTMT h, SQLSMALLINT type)
{
    return Dispatch<Statement>(h, HandleType::Stmt, [&](Statement& s) {
        if (s.cursorOpen) Throw("24000");
        static const SQLSMALLINT known[] = {SQL_ALL_TYPES, SQL_CHAR, SQL_VARCHAR, SQL_LONGVARCHAR, SQL_WCHAR, SQL_WVARCHAR,
                                            SQL_WLONGVARCHAR, SQL_DECIMAL, SQL_NUMERIC, SQL_SMALLINT, SQL_INTEGER, SQL_REAL,
                                            SQL_FLOAT, SQL_DOUBLE, SQL_BIT, SQL_TINYINT, SQL_BIGINT, SQL_BINARY, SQL_VARBINARY,
                                            SQL_LONGVARBINARY, SQL_DATE, SQL_TIME, SQL_TIMESTAMP, SQL_TYPE_DATE, SQL_TYPE_TIME,
                                            SQL_TYPE_TIMESTAMP, SQL_GUID, SQL_DATETIME};
        bool ok = false;
        for (SQLSMALLINT k : known) ok = ok || k == type;
        if (!ok && !(type >= SQL_INTERVAL_YEAR && type <= SQL_INTERVAL_MINUTE_TO_SECOND)) Throw("HY004");
        CatalogRequest req;
        req.tableId = 13;
        req.columns = Cols(kTypeInfo);
        req.servedTags = TagsOf(req.columns);
        req.restrictions.emplace_back(15, std::to_string(type));
        req.filters.push_back(CatalogFilter{CatalogFilter::DataType, 15, std::string(), {}, type});
        Start(s, req);
        return SQL_SUCCESS;
    });
}

}  // namespace Api
}  // namespace ODBC
}  // namespace Simba

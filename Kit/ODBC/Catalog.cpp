// The catalog functions: kCatalogSpecs (each call's columns and arguments),
// the request built from the arguments, and the rows that pass the filters.
#include "Kit/ODBC/Catalog.h"

#include <algorithm>

#include "Kit/ODBC/Api.h"
#include "Kit/ODBC/Bridge.h"
#include "Kit/ODBC/Dispatch.h"
#include "Kit/ODBC/Statement.h"
#include "Kit/ODBC/Text.h"
#include "Kit/Support/UnicodeConvert.h"

namespace Simba {
namespace ODBC {

using namespace DSI;
using Api::CatalogCall;
using Support::SqlData;

namespace {

// Short aliases keep the column tables narrow: TXT, I16 and I32 are the storage types of the
// result columns, and N and NN are their reported nullability.
const SQLSMALLINT TXT = SQL_VARCHAR;
const SQLSMALLINT I16 = SQL_SMALLINT;
const SQLSMALLINT I32 = SQL_INTEGER;
const SQLSMALLINT N = SQL_NULLABLE;
const SQLSMALLINT NN = SQL_NO_NULLS;

// Each row gives the ODBC 3 column name, the ODBC 2 name (nullptr when unchanged), the tag the
// metadata cursor is read by, the storage type and the nullability. Row order is result-column
// order, because CatalogRows numbers its columns and row cells by position in this array.
const CatalogColumn kTables[] = {
    {"TABLE_CAT", "TABLE_QUALIFIER", DSI_TABLE_CAT_COLUMN_TAG, TXT, N},
    {"TABLE_SCHEM", "TABLE_OWNER", DSI_TABLE_SCHEM_COLUMN_TAG, TXT, N},
    {"TABLE_NAME", nullptr, DSI_TABLE_NAME_COLUMN_TAG, TXT, N},
    {"TABLE_TYPE", nullptr, DSI_TABLE_TYPE_COLUMN_TAG, TXT, N},
    {"REMARKS", nullptr, DSI_REMARKS_COLUMN_TAG, TXT, N},
};
const CatalogColumn kColumns[] = {
    {"TABLE_CAT", "TABLE_QUALIFIER", DSI_TABLE_CAT_COLUMN_TAG, TXT, N},
    {"TABLE_SCHEM", "TABLE_OWNER", DSI_TABLE_SCHEM_COLUMN_TAG, TXT, N},
    {"TABLE_NAME", nullptr, DSI_TABLE_NAME_COLUMN_TAG, TXT, NN},
    {"COLUMN_NAME", nullptr, DSI_COLUMN_NAME_COLUMN_TAG, TXT, NN},
    {"DATA_TYPE", nullptr, DSI_DATA_TYPE_COLUMN_TAG, I16, NN},
    {"TYPE_NAME", nullptr, DSI_TYPE_NAME_COLUMN_TAG, TXT, NN},
    {"COLUMN_SIZE", "PRECISION", DSI_COLUMN_SIZE_COLUMN_TAG, I32, N},
    {"BUFFER_LENGTH", "LENGTH", DSI_BUFFER_LENGTH_COLUMN_TAG, I32, N},
    {"DECIMAL_DIGITS", "SCALE", DSI_DECIMAL_DIGITS_COLUMN_TAG, I16, N},
    {"NUM_PREC_RADIX", "RADIX", DSI_NUM_PREC_RADIX_COLUMN_TAG, I16, N},
    {"NULLABLE", nullptr, DSI_NULLABLE_COLUMN_TAG, I16, NN},
    {"REMARKS", nullptr, DSI_REMARKS_COLUMN_TAG, TXT, N},
    {"COLUMN_DEF", nullptr, DSI_COLUMN_DEF_COLUMN_TAG, TXT, N},
    {"SQL_DATA_TYPE", nullptr, DSI_SQL_DATA_TYPE_COLUMN_TAG, I16, NN},
    {"SQL_DATETIME_SUB", nullptr, DSI_SQL_DATETIME_SUB_COLUMN_TAG, I16, N},
    {"CHAR_OCTET_LENGTH", nullptr, DSI_CHAR_OCTET_LENGTH_COLUMN_TAG, I32, N},
    {"ORDINAL_POSITION", nullptr, DSI_ORDINAL_POSITION_COLUMN_TAG, I32, NN},
    {"IS_NULLABLE", nullptr, DSI_IS_NULLABLE_COLUMN_TAG, TXT, N},
    {"USER_DATA_TYPE", nullptr, DSI_USER_DATA_TYPE_COLUMN_TAG, I16, N},
};
const CatalogColumn kPrimaryKeys[] = {
    {"TABLE_CAT", "TABLE_QUALIFIER", DSI_PK_TABLE_CAT_COLUMN_TAG, TXT, N},
    {"TABLE_SCHEM", "TABLE_OWNER", DSI_PK_TABLE_SCHEM_COLUMN_TAG, TXT, N},
    {"TABLE_NAME", nullptr, DSI_PK_TABLE_NAME_COLUMN_TAG, TXT, NN},
    {"COLUMN_NAME", nullptr, DSI_PK_COLUMN_NAME_COLUMN_TAG, TXT, NN},
    {"KEY_SEQ", nullptr, DSI_KEY_SEQ_COLUMN_TAG, I16, NN},
    {"PK_NAME", nullptr, DSI_PK_NAME_COLUMN_TAG, TXT, N},
};
// The referenced table uses the PK_ tags and the referencing table the FK_ tags, so a filter on
// FK_TABLE_NAME reaches only the second half of the row.
const CatalogColumn kForeignKeys[] = {
    {"PKTABLE_CAT", "PKTABLE_QUALIFIER", DSI_PK_TABLE_CAT_COLUMN_TAG, TXT, N},
    {"PKTABLE_SCHEM", "PKTABLE_OWNER", DSI_PK_TABLE_SCHEM_COLUMN_TAG, TXT, N},
    {"PKTABLE_NAME", nullptr, DSI_PK_TABLE_NAME_COLUMN_TAG, TXT, NN},
    {"PKCOLUMN_NAME", nullptr, DSI_PK_COLUMN_NAME_COLUMN_TAG, TXT, NN},
    {"FKTABLE_CAT", "FKTABLE_QUALIFIER", DSI_FK_TABLE_CAT_COLUMN_TAG, TXT, N},
    {"FKTABLE_SCHEM", "FKTABLE_OWNER", DSI_FK_TABLE_SCHEM_COLUMN_TAG, TXT, N},
    {"FKTABLE_NAME", nullptr, DSI_FK_TABLE_NAME_COLUMN_TAG, TXT, NN},
    {"FKCOLUMN_NAME", nullptr, DSI_FK_COLUMN_NAME_COLUMN_TAG, TXT, NN},
    {"KEY_SEQ", nullptr, DSI_KEY_SEQ_COLUMN_TAG, I16, NN},
    {"UPDATE_RULE", nullptr, DSI_UPDATE_RULE_COLUMN_TAG, I16, N},
    {"DELETE_RULE", nullptr, DSI_DELETE_RULE_COLUMN_TAG, I16, N},
    {"FK_NAME", nullptr, DSI_FK_NAME_COLUMN_TAG, TXT, N},
    {"PK_NAME", nullptr, DSI_PK_NAME_COLUMN_TAG, TXT, N},
    {"DEFERRABILITY", nullptr, DSI_DEFERRABILITY_COLUMN_TAG, I16, N},
};
// ORDINAL_POSITION is I16 here and I32 in kColumns. Each table sets the storage type of its own
// column, even where two tables share a tag.
const CatalogColumn kStatistics[] = {
    {"TABLE_CAT", "TABLE_QUALIFIER", DSI_TABLE_CAT_COLUMN_TAG, TXT, N},
    {"TABLE_SCHEM", "TABLE_OWNER", DSI_TABLE_SCHEM_COLUMN_TAG, TXT, N},
    {"TABLE_NAME", nullptr, DSI_TABLE_NAME_COLUMN_TAG, TXT, NN},
    {"NON_UNIQUE", nullptr, DSI_NON_UNIQUE_COLUMN_TAG, I16, N},
    {"INDEX_QUALIFIER", nullptr, DSI_INDEX_QUALIFIER_COLUMN_TAG, TXT, N},
    {"INDEX_NAME", nullptr, DSI_INDEX_NAME_COLUMN_TAG, TXT, N},
    {"TYPE", nullptr, DSI_TYPE_COLUMN_TAG, I16, NN},
    {"ORDINAL_POSITION", "SEQ_IN_INDEX", DSI_ORDINAL_POSITION_COLUMN_TAG, I16, N},
    {"COLUMN_NAME", nullptr, DSI_COLUMN_NAME_COLUMN_TAG, TXT, N},
    {"ASC_OR_DESC", "COLLATION", DSI_ASC_OR_DESC_COLUMN_TAG, TXT, N},
    {"CARDINALITY", nullptr, DSI_CARDINALITY_COLUMN_TAG, I32, N},
    {"PAGES", nullptr, DSI_PAGES_COLUMN_TAG, I32, N},
    {"FILTER_CONDITION", nullptr, DSI_FILTER_CONDITION_COLUMN_TAG, TXT, N},
};
// This result has no catalog, schema or table column. The table-name arguments of
// SQLSpecialColumns therefore still become restrictions, but ValueOf finds no column for their
// filters, so Accept skips them.
const CatalogColumn kSpecialColumns[] = {
    {"SCOPE", nullptr, DSI_SCOPE_COLUMN_TAG, I16, N},
    {"COLUMN_NAME", nullptr, DSI_COLUMN_NAME_COLUMN_TAG, TXT, NN},
    {"DATA_TYPE", nullptr, DSI_DATA_TYPE_COLUMN_TAG, I16, NN},
    {"TYPE_NAME", nullptr, DSI_TYPE_NAME_COLUMN_TAG, TXT, NN},
    {"COLUMN_SIZE", "PRECISION", DSI_COLUMN_SIZE_COLUMN_TAG, I32, N},
    {"BUFFER_LENGTH", "LENGTH", DSI_BUFFER_LENGTH_COLUMN_TAG, I32, N},
    {"DECIMAL_DIGITS", "SCALE", DSI_DECIMAL_DIGITS_COLUMN_TAG, I16, N},
    {"PSEUDO_COLUMN", nullptr, DSI_PSEUDO_COLUMN_COLUMN_TAG, I16, N},
};
const CatalogColumn kProcedures[] = {
    {"PROCEDURE_CAT", "PROCEDURE_QUALIFIER", DSI_PROCEDURE_CAT_COLUMN_TAG, TXT, N},
    {"PROCEDURE_SCHEM", "PROCEDURE_OWNER", DSI_PROCEDURE_SCHEM_COLUMN_TAG, TXT, N},
    {"PROCEDURE_NAME", nullptr, DSI_PROCEDURE_NAME_COLUMN_TAG, TXT, NN},
    {"NUM_INPUT_PARAMS", nullptr, DSI_NUM_INPUT_PARAMS_COLUMN_TAG, I32, N},
    {"NUM_OUTPUT_PARAMS", nullptr, DSI_NUM_OUTPUT_PARAMS_COLUMN_TAG, I32, N},
    {"NUM_RESULT_SETS", nullptr, DSI_NUM_RESULT_SETS_COLUMN_TAG, I32, N},
    {"REMARKS", nullptr, DSI_REMARKS_COLUMN_TAG, TXT, N},
    {"PROCEDURE_TYPE", nullptr, DSI_PROCEDURE_TYPE_COLUMN_TAG, I16, N},
};
const CatalogColumn kProcedureColumns[] = {
    {"PROCEDURE_CAT", "PROCEDURE_QUALIFIER", DSI_PROCEDURE_CAT_COLUMN_TAG, TXT, N},
    {"PROCEDURE_SCHEM", "PROCEDURE_OWNER", DSI_PROCEDURE_SCHEM_COLUMN_TAG, TXT, N},
    {"PROCEDURE_NAME", nullptr, DSI_PROCEDURE_NAME_COLUMN_TAG, TXT, NN},
    {"COLUMN_NAME", nullptr, DSI_COLUMN_NAME_COLUMN_TAG, TXT, NN},
    {"COLUMN_TYPE", nullptr, DSI_COLUMN_TYPE_COLUMN_TAG, I16, NN},
    {"DATA_TYPE", nullptr, DSI_DATA_TYPE_COLUMN_TAG, I16, NN},
    {"TYPE_NAME", nullptr, DSI_TYPE_NAME_COLUMN_TAG, TXT, NN},
    {"COLUMN_SIZE", "PRECISION", DSI_COLUMN_SIZE_COLUMN_TAG, I32, N},
    {"BUFFER_LENGTH", "LENGTH", DSI_BUFFER_LENGTH_COLUMN_TAG, I32, N},
    {"DECIMAL_DIGITS", "SCALE", DSI_DECIMAL_DIGITS_COLUMN_TAG, I16, N},
    {"NUM_PREC_RADIX", "RADIX", DSI_NUM_PREC_RADIX_COLUMN_TAG, I16, N},
    {"NULLABLE", nullptr, DSI_NULLABLE_COLUMN_TAG, I16, NN},
    {"REMARKS", nullptr, DSI_REMARKS_COLUMN_TAG, TXT, N},
    {"COLUMN_DEF", nullptr, DSI_COLUMN_DEF_COLUMN_TAG, TXT, N},
    {"SQL_DATA_TYPE", nullptr, DSI_SQL_DATA_TYPE_COLUMN_TAG, I16, NN},
    {"SQL_DATETIME_SUB", nullptr, DSI_SQL_DATETIME_SUB_COLUMN_TAG, I16, N},
    {"CHAR_OCTET_LENGTH", nullptr, DSI_CHAR_OCTET_LENGTH_COLUMN_TAG, I32, N},
    {"ORDINAL_POSITION", nullptr, DSI_ORDINAL_POSITION_COLUMN_TAG, I32, NN},
    {"IS_NULLABLE", nullptr, DSI_IS_NULLABLE_COLUMN_TAG, TXT, N},
};
const CatalogColumn kTablePrivileges[] = {
    {"TABLE_CAT", "TABLE_QUALIFIER", DSI_TABLE_CAT_COLUMN_TAG, TXT, N},
    {"TABLE_SCHEM", "TABLE_OWNER", DSI_TABLE_SCHEM_COLUMN_TAG, TXT, N},
    {"TABLE_NAME", nullptr, DSI_TABLE_NAME_COLUMN_TAG, TXT, NN},
    {"GRANTOR", nullptr, DSI_GRANTOR_COLUMN_TAG, TXT, N},
    {"GRANTEE", nullptr, DSI_GRANTEE_COLUMN_TAG, TXT, NN},
    {"PRIVILEGE", nullptr, DSI_PRIVILEGE_COLUMN_TAG, TXT, NN},
    {"IS_GRANTABLE", nullptr, DSI_IS_GRANTABLE_COLUMN_TAG, TXT, N},
};
const CatalogColumn kColumnPrivileges[] = {
    {"TABLE_CAT", "TABLE_QUALIFIER", DSI_TABLE_CAT_COLUMN_TAG, TXT, N},
    {"TABLE_SCHEM", "TABLE_OWNER", DSI_TABLE_SCHEM_COLUMN_TAG, TXT, N},
    {"TABLE_NAME", nullptr, DSI_TABLE_NAME_COLUMN_TAG, TXT, NN},
    {"COLUMN_NAME", nullptr, DSI_COLUMN_NAME_COLUMN_TAG, TXT, NN},
    {"GRANTOR", nullptr, DSI_GRANTOR_COLUMN_TAG, TXT, N},
    {"GRANTEE", nullptr, DSI_GRANTEE_COLUMN_TAG, TXT, NN},
    {"PRIVILEGE", nullptr, DSI_PRIVILEGE_COLUMN_TAG, TXT, NN},
    {"IS_GRANTABLE", nullptr, DSI_IS_GRANTABLE_COLUMN_TAG, TXT, N},
};
// GetTypeInfo builds its request straight from this table. It has no entry in kCatalogSpecs.
const CatalogColumn kTypeInfo[] = {
    {"TYPE_NAME", nullptr, DSI_TYPE_NAME_COLUMN_TAG, TXT, NN},
    {"DATA_TYPE", nullptr, DSI_DATA_TYPE_COLUMN_TAG, I16, NN},
    {"COLUMN_SIZE", "PRECISION", DSI_COLUMN_SIZE_COLUMN_TAG, I32, N},
    {"LITERAL_PREFIX", nullptr, DSI_LITERAL_PREFIX_COLUMN_TAG, TXT, N},
    {"LITERAL_SUFFIX", nullptr, DSI_LITERAL_SUFFIX_COLUMN_TAG, TXT, N},
    {"CREATE_PARAMS", nullptr, DSI_CREATE_PARAMS_COLUMN_TAG, TXT, N},
    {"NULLABLE", nullptr, DSI_NULLABLE_COLUMN_TAG, I16, NN},
    {"CASE_SENSITIVE", nullptr, DSI_CASE_SENSITIVE_COLUMN_TAG, I16, NN},
    {"SEARCHABLE", nullptr, DSI_SEARCHABLE_COLUMN_TAG, I16, NN},
    {"UNSIGNED_ATTRIBUTE", nullptr, DSI_UNSIGNED_ATTRIBUTE_COLUMN_TAG, I16, N},
    {"FIXED_PREC_SCALE", "MONEY", DSI_FIXED_PREC_SCALE_COLUMN_TAG, I16, NN},
    {"AUTO_UNIQUE_VALUE", "AUTO_INCREMENT", DSI_AUTO_UNIQUE_VALUE_COLUMN_TAG, I16, N},
    {"LOCAL_TYPE_NAME", nullptr, DSI_LOCAL_TYPE_NAME_COLUMN_TAG, TXT, N},
    {"MINIMUM_SCALE", nullptr, DSI_MINIMUM_SCALE_COLUMN_TAG, I16, N},
    {"MAXIMUM_SCALE", nullptr, DSI_MAXIMUM_SCALE_COLUMN_TAG, I16, N},
    {"SQL_DATA_TYPE", nullptr, DSI_SQL_DATA_TYPE_COLUMN_TAG, I16, NN},
    {"SQL_DATETIME_SUB", nullptr, DSI_SQL_DATETIME_SUB_COLUMN_TAG, I16, N},
    {"NUM_PREC_RADIX", nullptr, DSI_NUM_PREC_RADIX_COLUMN_TAG, I32, N},
    {"INTERVAL_PRECISION", nullptr, DSI_INTERVAL_PRECISION_COLUMN_TAG, I16, N},
    {"USER_DATA_TYPE", nullptr, DSI_USER_DATA_TYPE_COLUMN_TAG, I16, N},
};

// How a string argument narrows the rows while SQL_ATTR_METADATA_ID is
// false; while it is true every name argument is an identifier.
enum class ArgKind : unsigned char {
    None,      // no argument in this place
    Ordinary,  // compared as written, ignoring case
    Pattern,   // a search pattern
    TypeList,  // a list of table types
};
enum class ArgNeed : unsigned char {
    Optional,
    Required,  // HY009 when NULL
    Either,    // HY009 when every Either argument is NULL
};
// One argument place: how its string narrows the rows, the result-column tag it restricts, and
// whether it may be NULL.
struct CatalogArg {
    ArgKind kind;
    DSIOutputMetadataColumnTag tag;
    ArgNeed need;
};
// A numeric argument, passed on as decimal text.
struct NumberArg {
    DSIOutputMetadataColumnTag tag;
    SqlStateId badState;  // state of a value outside `allowed`
    // The number of leading entries of allowed that are in use. The caller's value must equal one
    // of them.
    int count;
    SQLUSMALLINT allowed[3];
};
struct CatalogSpec {
    CatalogCall call;
    DSIMetadataTableId tableId;
    const CatalogColumn* columns;
    size_t columnCount;
    CatalogArg args[6];  // in the order of the ODBC call
    // Entries left out of the initializer are zero, so their badState is zero, and that zero ends
    // the check loop in BuildRequest.
    NumberArg numbers[3];
    // Only Required and Either arguments throw with this text, so calls that have neither keep
    // nullptr.
    const char* requiredMessage;
};

// Expands to the array and its element count, filling columns and columnCount together. It works
// only on a real array, because a pointer would give the wrong count.
#define COLUMNS(a) a, sizeof(a) / sizeof(a[0])
// Aliases for the table below. Places the initializer leaves out are zero-initialized, and zero is
// ArgKind::None, the first enumerator.
const ArgKind OA = ArgKind::Ordinary, PV = ArgKind::Pattern, TL = ArgKind::TypeList;
const ArgNeed OPT = ArgNeed::Optional, REQ = ArgNeed::Required, EITHER = ArgNeed::Either;

// Per call: the call, its table and columns; its string arguments (the places
// after the last one given are None); its numeric arguments; the text of
// HY009 for a missing required name.
// clang-format off
const CatalogSpec kCatalogSpecs[] = {
    {CatalogCall::Tables, DSI_TABLES_METADATA, COLUMNS(kTables),
     {{OA, DSI_TABLE_CAT_COLUMN_TAG, OPT}, {PV, DSI_TABLE_SCHEM_COLUMN_TAG, OPT},
      {PV, DSI_TABLE_NAME_COLUMN_TAG, OPT}, {TL, DSI_TABLE_TYPE_COLUMN_TAG, OPT}},
     {}, nullptr},
    {CatalogCall::Columns, DSI_COLUMNS_METADATA, COLUMNS(kColumns),
     {{OA, DSI_TABLE_CAT_COLUMN_TAG, OPT}, {PV, DSI_TABLE_SCHEM_COLUMN_TAG, OPT},
      {PV, DSI_TABLE_NAME_COLUMN_TAG, OPT}, {PV, DSI_COLUMN_NAME_COLUMN_TAG, OPT}},
     {}, nullptr},
    {CatalogCall::PrimaryKeys, DSI_PRIMARY_KEYS_METADATA, COLUMNS(kPrimaryKeys),
     {{OA, DSI_PK_TABLE_CAT_COLUMN_TAG, OPT}, {OA, DSI_PK_TABLE_SCHEM_COLUMN_TAG, OPT},
      {OA, DSI_PK_TABLE_NAME_COLUMN_TAG, REQ}},
     {}, "The table name is required"},
    {CatalogCall::ForeignKeys, DSI_FOREIGN_KEYS_METADATA, COLUMNS(kForeignKeys),
     {{OA, DSI_PK_TABLE_CAT_COLUMN_TAG, OPT}, {OA, DSI_PK_TABLE_SCHEM_COLUMN_TAG, OPT},
      {OA, DSI_PK_TABLE_NAME_COLUMN_TAG, EITHER}, {OA, DSI_FK_TABLE_CAT_COLUMN_TAG, OPT},
      {OA, DSI_FK_TABLE_SCHEM_COLUMN_TAG, OPT}, {OA, DSI_FK_TABLE_NAME_COLUMN_TAG, EITHER}},
     {}, "A primary-key or foreign-key table name is required"},
    {CatalogCall::Statistics, DSI_STATISTICS_METADATA, COLUMNS(kStatistics),
     {{OA, DSI_TABLE_CAT_COLUMN_TAG, OPT}, {OA, DSI_TABLE_SCHEM_COLUMN_TAG, OPT},
      {OA, DSI_TABLE_NAME_COLUMN_TAG, REQ}},
     {{DSI_NON_UNIQUE_COLUMN_TAG, DIAG_UNIQUENESS_OPT_OUT_OF_RANGE, 2, {SQL_INDEX_UNIQUE, SQL_INDEX_ALL}},
      {DSI_CARDINALITY_COLUMN_TAG, DIAG_ACCURACY_OPT_OUT_OF_RANGE, 2, {SQL_ENSURE, SQL_QUICK}}},
     "The table name is required"},
    {CatalogCall::SpecialColumns, DSI_SPECIAL_COLUMNS_METADATA, COLUMNS(kSpecialColumns),
     {{OA, DSI_TABLE_CAT_COLUMN_TAG, OPT}, {OA, DSI_TABLE_SCHEM_COLUMN_TAG, OPT},
      {OA, DSI_TABLE_NAME_COLUMN_TAG, REQ}},
     {{DSI_COLUMN_TYPE_COLUMN_TAG, DIAG_COLUMN_TYPE_OUT_OF_RANGE, 2, {SQL_BEST_ROWID, SQL_ROWVER}},
      {DSI_SCOPE_COLUMN_TAG, DIAG_SCOPE_TYPE_OUT_OF_RANGE, 3,
       {SQL_SCOPE_CURROW, SQL_SCOPE_TRANSACTION, SQL_SCOPE_SESSION}},
      {DSI_NULLABLE_COLUMN_TAG, DIAG_NULLABLE_TYPE_OUT_OF_RANGE, 2, {SQL_NO_NULLS, SQL_NULLABLE}}},
     "The table name is required"},
    {CatalogCall::Procedures, DSI_PROCEDURES_METADATA, COLUMNS(kProcedures),
     {{OA, DSI_PROCEDURE_CAT_COLUMN_TAG, OPT}, {PV, DSI_PROCEDURE_SCHEM_COLUMN_TAG, OPT},
      {PV, DSI_PROCEDURE_NAME_COLUMN_TAG, OPT}},
     {}, nullptr},
    {CatalogCall::ProcedureColumns, DSI_PROCEDURE_COLUMNS_METADATA, COLUMNS(kProcedureColumns),
     {{OA, DSI_PROCEDURE_CAT_COLUMN_TAG, OPT}, {PV, DSI_PROCEDURE_SCHEM_COLUMN_TAG, OPT},
      {PV, DSI_PROCEDURE_NAME_COLUMN_TAG, OPT}, {PV, DSI_COLUMN_NAME_COLUMN_TAG, OPT}},
     {}, nullptr},
    {CatalogCall::TablePrivileges, DSI_TABLE_PRIVILEGES_METADATA, COLUMNS(kTablePrivileges),
     {{OA, DSI_TABLE_CAT_COLUMN_TAG, OPT}, {PV, DSI_TABLE_SCHEM_COLUMN_TAG, OPT},
      {PV, DSI_TABLE_NAME_COLUMN_TAG, OPT}},
     {}, nullptr},
    {CatalogCall::ColumnPrivileges, DSI_COLUMN_PRIVILEGES_METADATA, COLUMNS(kColumnPrivileges),
     {{OA, DSI_TABLE_CAT_COLUMN_TAG, OPT}, {OA, DSI_TABLE_SCHEM_COLUMN_TAG, OPT},
      {OA, DSI_TABLE_NAME_COLUMN_TAG, REQ}, {PV, DSI_COLUMN_NAME_COLUMN_TAG, OPT}},
     {}, "The table name is required"},
};
// clang-format on
#undef COLUMNS

// The enumerations of SQLTables: the argument in `all` is "%", the other
// names empty; the source serves one column.
struct EnumerationSpec {
    // Index into the caller's Arg array of the argument that must be exactly "%". Only places 0 to
    // 2 are checked for emptiness.
    int all;
    DSIMetadataTableId tableId;
    // The one tag the source fills. Every other column of kTables comes back NULL for each row.
    DSIOutputMetadataColumnTag served;
};
// Example: SQLTables with SchemaName "%" and CatalogName and TableName NULL or empty matches only
// the second entry. The three entries exclude each other, since each needs its own place to hold
// "%" while the others are empty.
const EnumerationSpec kEnumerations[] = {
    {0, DSI_CATALOGONLY_METADATA, DSI_TABLE_CAT_COLUMN_TAG},
    {1, DSI_SCHEMAONLY_METADATA, DSI_TABLE_SCHEM_COLUMN_TAG},
    {3, DSI_TABLETYPEONLY_METADATA, DSI_TABLE_TYPE_COLUMN_TAG},
};

// Example: the string "ab" in double quotes is quoted. A lone double-quote character is not,
// because at least two characters are needed.
bool IsQuoted(const std::string& s) { return s.size() >= 2 && s.front() == '"' && s.back() == '"'; }

// Adapts a metadata cursor to a result set. The constructor describes the columns once from the
// request, and Next pulls cursor rows, dropping each one that Accept rejects, so the caller sees
// only matching rows.
class CatalogRows : public RowSource {
public:
    CatalogRows(std::unique_ptr<MetadataCursor> cursor, const CatalogRequest& req, bool odbc3)
        : m_cursor(std::move(cursor)), m_req(req), m_odbc3(odbc3)
    {
        for (const auto& c : req.columns) {
            ColumnDesc d;
            // ODBC 2 applications see the old column name where the table gives one, such as
            // TABLE_QUALIFIER for TABLE_CAT.
            d.name = (!odbc3 && c.odbc2Name) ? c.odbc2Name : c.name;
            d.label = d.name;
            // Text columns are reported as SQL_WVARCHAR to ODBC 3 applications and as SQL_VARCHAR
            // to ODBC 2 ones, with size 128. Numeric columns keep their own type and report size
            // 0.
            d.sqlType = c.sqlType == TXT ? (odbc3 ? SQL_WVARCHAR : SQL_VARCHAR) : c.sqlType;
            d.columnSize = c.sqlType == TXT ? 128 : 0;
            d.nullable = c.nullable;
            d.typeName = c.sqlType == TXT   ? (odbc3 ? "WVARCHAR" : "VARCHAR")
                         : c.sqlType == I16 ? "SMALLINT"
                                            : "INTEGER";
            // Only text columns are reported as case sensitive and fully searchable, and every
            // column is read-only.
            d.caseSensitive = c.sqlType == TXT;
            d.searchable = c.sqlType == TXT ? SQL_PRED_SEARCHABLE : SQL_PRED_BASIC;
            d.updatable = SQL_ATTR_READONLY;
            CompleteColumnDesc(d);
            m_cols.push_back(d);
            // Text stays UTF-8, as the server sent it, until the application's buffer.
            m_row.emplace_back(c.sqlType);
        }
    }

    const std::vector<ColumnDesc>& Columns() const override { return m_cols; }

    // Loops until a row passes Accept or the cursor ends. Once m_done is set, later calls return
    // false without moving the cursor again.
    bool Next() override
    {
        while (!m_done) {
            if (!m_cursor->Move()) {
                m_done = true;
                break;
            }
            for (size_t i = 0; i < m_req.columns.size(); ++i) {
                const CatalogColumn& c = m_req.columns[i];
                SqlData& d = m_row[i];
                // A column the source does not serve is reset and set to NULL on every row, so no
                // value from an earlier row can linger in it.
                if (!m_req.servedTags.count(c.tag)) {
                    d.Reset();
                    d.SetNull(true);
                    continue;
                }
                m_cursor->Get(c.tag, d);
                // DATA_TYPE is converted to the application's ODBC version as soon as it is read,
                // before Accept runs, so filters see the converted code.
                if (c.tag == DSI_DATA_TYPE_COLUMN_TAG && IsValue(d)) d.SetInt16(TypeForVersion(d.GetInt16(), m_odbc3));
            }
            if (Accept()) return true;
        }
        return false;
    }

    // at() throws std::out_of_range for a column index past the last column.
    SQLSMALLINT StorageType(size_t col) const override { return m_row.at(col).GetSqlType(); }

    const SqlData& Read(size_t col) override { return m_row.at(col); }

    // Releases the cursor and sets m_done, so a later Next returns false without touching the
    // released cursor.
    void Close() override
    {
        m_cursor.reset();
        m_done = true;
    }

private:
    // A cell counts as a value only when the cursor wrote it and it is not NULL. An unwritten cell
    // is treated like NULL.
    static bool IsValue(const SqlData& d) { return d.HasBeenWritten() && !d.IsNull(); }

    // Linear search for the first column with this tag. It returns nullptr when the result has no
    // such column, and Accept then ignores that filter.
    const SqlData* ValueOf(DSIOutputMetadataColumnTag tag) const
    {
        for (size_t i = 0; i < m_req.columns.size(); ++i)
            if (m_req.columns[i].tag == tag) return &m_row[i];
        return nullptr;
    }

    // Every filter must pass. A NULL or unwritten cell is compared as an empty string.
    bool Accept() const
    {
        for (const auto& f : m_req.filters) {
            const SqlData* v = ValueOf(f.tag);
            if (!v) continue;
            static const std::string kNone;
            const std::string& text = IsValue(*v) ? v->GetChars() : kNone;
            switch (f.kind) {
            case CatalogFilter::Exact:
                // An empty Exact value accepts every row. Otherwise the comparison ignores case,
                // so a NULL cell passes only an empty value.
                if (!f.value.empty() && !EqualsNoCase(f.value, text)) return false;
                break;
            case CatalogFilter::Pattern:
                // An empty pattern accepts only rows whose cell is empty or NULL.
                if (!MatchPattern(f.value, text)) return false;
                break;
            case CatalogFilter::Identifier:
                if (!MatchIdentifier(f.value, text)) return false;
                break;
            // Example: the list TABLE, VIEW accepts a row typed "view" and rejects "SYSTEM TABLE".
            // An entry of "%" accepts every row.
            case CatalogFilter::TypeList: {
                bool any = false;
                for (const auto& t : f.list)
                    if (t == "%" || EqualsNoCase(t, text)) {
                        any = true;
                        break;
                    }
                if (!any) return false;
                break;
            }
            case CatalogFilter::DataType: {
                // SQL_ALL_TYPES accepts every row. Otherwise a NULL DATA_TYPE rejects the row, and
                // both codes pass through TypeForVersion with true so they are compared in the
                // same numbering whatever version the application uses.
                if (f.dataType == SQL_ALL_TYPES) break;
                if (!IsValue(*v)) return false;
                SQLSMALLINT a = TypeForVersion(v->GetInt16(), true);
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
    std::vector<SqlData> m_row;  // the current row, one SqlData per column
    bool m_done = false;
};

// One element of a search pattern.
struct PatternChar {
    // Any comes from an unescaped %, One from an unescaped _, and Literal from every other
    // character. The field c is used only for Literal.
    enum { Any, One, Literal } kind;
    char32_t c;
};

// Only ASCII A to Z are folded, so 'Q' matches 'q' while non-ASCII letters must match exactly.
char32_t FoldAscii(char32_t c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

}  // namespace

// Both strings are decoded to UTF-32 first, so _ matches one code point rather than one UTF-8
// byte.
bool MatchPattern(const std::string& pattern, const std::string& value)
{
    const std::u32string p = Support::Utf8ToUtf32(pattern);
    const std::u32string v = Support::Utf8ToUtf32(value);
    std::vector<PatternChar> pat;
    for (size_t i = 0; i < p.size(); ++i) {
        // A backslash before %, _ or a backslash makes that next character literal. Example: a\_b
        // matches "a_b" but not "axb". A backslash before any other character, or at the end,
        // stays a literal backslash.
        if (p[i] == '\\' && i + 1 < p.size() && (p[i + 1] == '%' || p[i + 1] == '_' || p[i + 1] == '\\'))
            pat.push_back({PatternChar::Literal, p[++i]});
        else if (p[i] == '%')
            pat.push_back({PatternChar::Any, 0});
        else if (p[i] == '_')
            pat.push_back({PatternChar::One, 0});
        else
            pat.push_back({PatternChar::Literal, p[i]});
    }
    // Iterative matching with backtracking to the last %.
    size_t pi = 0, vi = 0, starP = std::string::npos, starV = 0;
    // Trace of pattern a%c against "abc": 'a' matches; % records starP=1 and starV=1; 'c' fails
    // against 'b', so matching resumes after % with vi=2; 'c' matches 'c'; then pi equals the
    // pattern size and the match succeeds.
    while (vi < v.size()) {
        if (pi < pat.size() && pat[pi].kind == PatternChar::Any) {
            starP = pi++;
            starV = vi;
            continue;
        }
        if (pi < pat.size() && (pat[pi].kind == PatternChar::One || FoldAscii(pat[pi].c) == FoldAscii(v[vi]))) {
            ++pi;
            ++vi;
            continue;
        }
        // With no % seen, a mismatch is final. Otherwise the last % absorbs one more value
        // character and matching resumes just after it.
        if (starP == std::string::npos) return false;
        pi = starP + 1;
        vi = ++starV;
    }
    while (pi < pat.size() && pat[pi].kind == PatternChar::Any) ++pi;
    return pi == pat.size();
}

bool MatchIdentifier(const std::string& ident, const std::string& value)
{
    // Only trailing blanks are cut here. An all-blank ident gives npos, and npos + 1 wraps to 0,
    // so s becomes empty.
    const std::string s = ident.substr(0, ident.find_last_not_of(' ') + 1);
    const size_t b = s.find_first_not_of(' ');
    // A quoted identifier, after any leading blanks, is compared exactly, case included. Example:
    // a quoted Sales followed by blanks matches "Sales" only.
    if (b != std::string::npos && IsQuoted(s.substr(b))) return s.substr(b + 1, s.size() - b - 2) == value;
    // An unquoted identifier is compared ignoring case, with s keeping any leading blanks.
    return EqualsNoCase(s, value);
}

// Example: the text 'TABLE', VIEW ,, gives {"TABLE", "VIEW"}. Each piece is trimmed of blanks and
// tabs, one pair of surrounding single quotes is removed, and empty pieces are dropped.
std::vector<std::string> SplitTypeList(const std::string& list)
{
    std::vector<std::string> out;
    size_t i = 0;
    // Using <= reads the piece after the last comma as well. An empty list yields one empty piece,
    // which is dropped, so the result is empty.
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

std::unique_ptr<RowSource> MakeCatalogRows(std::unique_ptr<MetadataCursor> cursor, const CatalogRequest& req,
                                           bool odbc3)
{
    return std::unique_ptr<RowSource>(new CatalogRows(std::move(cursor), req, odbc3));
}

namespace Api {

namespace {

// A NULL argument and an empty string are both Empty, but only null tells them apart for the
// Required and Either checks.
struct Arg {
    bool null = true;
    std::string text;
    bool Empty() const { return null || text.empty(); }
};

// The ODBC name of the argument that restricts tag.
const char* ArgName(DSIOutputMetadataColumnTag tag)
{
    // Tags without an argument of their own, including those in None places, fall to the generic
    // wording.
    switch (tag) {
    case DSI_TABLE_CAT_COLUMN_TAG:
    case DSI_PROCEDURE_CAT_COLUMN_TAG: return "CatalogName";
    case DSI_TABLE_SCHEM_COLUMN_TAG:
    case DSI_PROCEDURE_SCHEM_COLUMN_TAG: return "SchemaName";
    case DSI_TABLE_NAME_COLUMN_TAG: return "TableName";
    case DSI_TABLE_TYPE_COLUMN_TAG: return "TableType";
    case DSI_COLUMN_NAME_COLUMN_TAG: return "ColumnName";
    case DSI_PROCEDURE_NAME_COLUMN_TAG: return "ProcName";
    case DSI_PK_TABLE_CAT_COLUMN_TAG: return "PKCatalogName";
    case DSI_PK_TABLE_SCHEM_COLUMN_TAG: return "PKSchemaName";
    case DSI_PK_TABLE_NAME_COLUMN_TAG: return "PKTableName";
    case DSI_FK_TABLE_CAT_COLUMN_TAG: return "FKCatalogName";
    case DSI_FK_TABLE_SCHEM_COLUMN_TAG: return "FKSchemaName";
    case DSI_FK_TABLE_NAME_COLUMN_TAG: return "FKTableName";
    default: return "of the catalog function";
    }
}

Arg Read(const StrArg& a, const CatalogArg& place)
{
    Arg r;
    if (a.IsNull()) return r;
    // SQL_NTS means the string ends at its NUL. Any other negative length throws before any text
    // is read.
    if (a.len != SQL_NTS && a.len < 0) Throw(DIAG_INVALID_STR_OR_BUF_LEN);
    // A NUL inside the given length is rejected rather than silently cutting the name short.
    if (a.HasNul())
        Throw(DIAG_INVALID_STR_OR_BUF_LEN, "A catalog argument holds a NUL character inside the length given");
    r.null = false;
    // ArgName supplies the argument's ODBC name for the read.
    r.text = a.Get(ArgName(place.tag));
    return r;
}

// Linear search of kCatalogSpecs. GetTypeInfo and the SQLTables enumerations build their requests
// elsewhere and never come here.
const CatalogSpec& SpecOf(CatalogCall call)
{
    for (const CatalogSpec& spec : kCatalogSpecs)
        if (spec.call == call) return spec;
    Throw(DIAG_GENERAL_ERROR, "Unknown catalog function");
}

// The request of a call laid out in kCatalogSpecs.
CatalogRequest BuildRequest(const CatalogSpec& spec, const Arg (&a)[6], const SQLUSMALLINT (&n)[3], bool metadataId)
{
    // Walks the six places in call order, turning each non-NULL string into a restriction for the
    // source and a filter for CatalogRows. It then checks the numeric arguments against their
    // allowed values.
    CatalogRequest req;
    req.tableId = spec.tableId;
    req.columns.assign(spec.columns, spec.columns + spec.columnCount);
    // Every column of the result is served by the source for these calls.
    for (const auto& c : req.columns) req.servedTags.insert(c.tag);
    bool either = false, eitherGiven = false;
    for (int i = 0; i < 6; ++i) {
        const CatalogArg& arg = spec.args[i];
        if (arg.kind == ArgKind::None) continue;
        if (arg.need == ArgNeed::Either) {
            either = true;
            eitherGiven = eitherGiven || !a[i].null;
        }
        if (a[i].null) {
            // A NULL Required argument throws with the spec's message before the
            // SQL_ATTR_METADATA_ID check is reached.
            if (arg.need == ArgNeed::Required) Throw(DIAG_INVALID_USE_OF_NULL_PTR, spec.requiredMessage);
            // While SQL_ATTR_METADATA_ID is true, a NULL in any name place throws, even an
            // Optional one. Only a type list may be NULL.
            if (metadataId && arg.kind != ArgKind::TypeList)
                Throw(DIAG_INVALID_USE_OF_NULL_PTR,
                      "A catalog argument may not be NULL when SQL_ATTR_METADATA_ID is true");
            continue;
        }
        if (arg.kind == ArgKind::TypeList) {
            // An empty type list adds neither a restriction nor a filter.
            if (a[i].text.empty()) continue;
            req.restrictions.emplace_back(arg.tag, a[i].text);
            CatalogFilter f{CatalogFilter::TypeList, arg.tag, a[i].text, SplitTypeList(a[i].text), 0};
            // Text that splits into nothing, such as " , ", still adds a restriction but no
            // filter.
            if (!f.list.empty()) req.filters.push_back(f);
            continue;
        }
        // Non-NULL text, even empty, becomes a restriction passed on to the source.
        req.restrictions.emplace_back(arg.tag, a[i].text);
        // SQL_ATTR_METADATA_ID overrides the place's kind: every name argument is then matched as
        // an identifier, never as a pattern.
        const CatalogFilter::Kind kind = metadataId                     ? CatalogFilter::Identifier
                                         : arg.kind == ArgKind::Pattern ? CatalogFilter::Pattern
                                                                        : CatalogFilter::Exact;
        req.filters.push_back(CatalogFilter{kind, arg.tag, a[i].text, {}, 0});
    }
    // Checked after the loop because it needs all places. Example: SQLForeignKeys with both
    // PKTableName and FKTableName NULL throws here.
    if (either && !eitherGiven) Throw(DIAG_INVALID_USE_OF_NULL_PTR, spec.requiredMessage);
    for (int k = 0; k < 3 && spec.numbers[k].badState; ++k) {
        const NumberArg& num = spec.numbers[k];
        // Example: SQLStatistics with a uniqueness value other than SQL_INDEX_UNIQUE or
        // SQL_INDEX_ALL throws that entry's badState. A valid value is passed on as its decimal
        // text.
        if (std::find(num.allowed, num.allowed + num.count, n[k]) == num.allowed + num.count) Throw(num.badState);
        req.restrictions.emplace_back(num.tag, std::to_string(n[k]));
    }
    return req;
}

void Start(Statement& s, const CatalogRequest& req)
{
    RunStoppable(
        s,
        [&] {
            // The statement is reset first so nothing from a previous result survives, and the
            // stop signal is started before the catalog is opened.
            ResetStatement(s);
            StartStopSignal(s);
            Bridge::OpenCatalog(s, req);
            return SQL_SUCCESS;
        },
        [&] { ResetStatement(s); });
    // These flags are set only after RunStoppable returns. If it throws, they stay as
    // ResetStatement left them.
    s.executed = true;
    s.catalogResult = true;
    s.cursorOpen = true;
    s.afterEnd = false;
}

}  // namespace

// Lists the calls in kCatalogSpecs order.
std::vector<CatalogCall> CatalogCalls()
{
    std::vector<CatalogCall> calls;
    for (const CatalogSpec& spec : kCatalogSpecs) calls.push_back(spec.call);
    return calls;
}

SQLRETURN Catalog(SQLHSTMT h, CatalogCall call, const CatalogArgs& args)
{
    return Dispatch<Statement>(h, HandleType::Stmt, [&](Statement& s) {
        // An open cursor is rejected before any argument is read.
        if (s.cursorOpen) Throw(DIAG_INVALID_CURSOR_STATE);
        const CatalogSpec& spec = SpecOf(call);
        Arg a[6];
        // All six places are read, None places included. A NULL argument returns early in Read and
        // never throws.
        for (int i = 0; i < 6; ++i) a[i] = Read(args.s[i], spec.args[i]);
        if (call == CatalogCall::Tables) {
            for (const EnumerationSpec& e : kEnumerations) {
                // The argument at e.all must be exactly "%", and each of places 0 to 2 other than
                // e.all must be NULL or empty.
                bool match = !a[e.all].null && a[e.all].text == "%";
                for (int i = 0; i < 3; ++i) match = match && (i == e.all || a[i].Empty());
                if (!match) continue;
                CatalogRequest req;
                req.tableId = e.tableId;
                req.columns.assign(std::begin(kTables), std::end(kTables));
                // Only one tag is served, and the request has no restrictions or filters, so every
                // row the source gives is returned.
                req.servedTags = {e.served};
                Start(s, req);
                return SQL_SUCCESS;
            }
        }
        const SQLUSMALLINT numbers[3] = {args.n1, args.n2, args.n3};
        // Reached when no enumeration matched, including SQLTables calls that only look like one,
        // such as SchemaName "%" with a TableName given.
        Start(s, BuildRequest(spec, a, numbers, s.metadataId == SQL_TRUE));
        return SQL_SUCCESS;
    });
}

SQLRETURN GetTypeInfo(SQLHSTMT h, SQLSMALLINT type)
{
    return Dispatch<Statement>(h, HandleType::Stmt, [&](Statement& s) {
        if (s.cursorOpen) Throw(DIAG_INVALID_CURSOR_STATE);
        static const SQLSMALLINT known[] = {
            SQL_ALL_TYPES,    SQL_CHAR,           SQL_VARCHAR, SQL_LONGVARCHAR, SQL_WCHAR,     SQL_WVARCHAR,
            SQL_WLONGVARCHAR, SQL_DECIMAL,        SQL_NUMERIC, SQL_SMALLINT,    SQL_INTEGER,   SQL_REAL,
            SQL_FLOAT,        SQL_DOUBLE,         SQL_BIT,     SQL_TINYINT,     SQL_BIGINT,    SQL_BINARY,
            SQL_VARBINARY,    SQL_LONGVARBINARY,  SQL_DATE,    SQL_TIME,        SQL_TIMESTAMP, SQL_TYPE_DATE,
            SQL_TYPE_TIME,    SQL_TYPE_TIMESTAMP, SQL_GUID,    SQL_DATETIME};
        bool ok = false;
        // Any type in this list is accepted, as is any interval type in the range checked below.
        // Everything else throws.
        for (SQLSMALLINT k : known) ok = ok || k == type;
        if (!ok && !(type >= SQL_INTERVAL_YEAR && type <= SQL_INTERVAL_MINUTE_TO_SECOND))
            Throw(DIAG_INVALID_SQL_DATA_TYPE);
        CatalogRequest req;
        req.tableId = DSI_TYPE_INFO_METADATA;
        req.columns.assign(std::begin(kTypeInfo), std::end(kTypeInfo));
        for (const auto& c : req.columns) req.servedTags.insert(c.tag);
        // The source receives the requested type as decimal text. CatalogRows also filters the
        // rows itself by the DataType filter below.
        req.restrictions.emplace_back(DSI_DATA_TYPE_COLUMN_TAG, std::to_string(type));
        // The filter holds the code in dataType and leaves value empty. Accept reads only dataType
        // for this kind.
        req.filters.push_back(
            CatalogFilter{CatalogFilter::DataType, DSI_DATA_TYPE_COLUMN_TAG, std::string(), {}, type});
        Start(s, req);
        return SQL_SUCCESS;
    });
}

}  // namespace Api
}  // namespace ODBC
}  // namespace Simba

// The SQLGetInfo table (kind, property id, default of each information type)
// and the SQLGetFunctions bitmap and list.
#include "Kit/ODBC/Info.h"

#include "Kit/DSI/DSIPropertyKeys.h"

#include <sqlucode.h>

#include <cstring>

namespace Simba {
namespace ODBC {

namespace {

using namespace DSI;

// Property ids are those of the driver and connection property tables; -1
// means the answer is the kit's default in this table.
const InfoEntry kInfo[] = {
    {SQL_ACCESSIBLE_PROCEDURES, InfoValue::Str, DSI_CONN_ACCESSIBLE_PROCEDURES, false, "N", 0},
    {SQL_ACCESSIBLE_TABLES, InfoValue::Str, DSI_CONN_ACCESSIBLE_TABLES, false, "Y", 0},
    {SQL_ACTIVE_ENVIRONMENTS, InfoValue::U16, DSI_CONN_ACTIVE_ENVIRONMENTS, false, nullptr, 0},
    {SQL_AGGREGATE_FUNCTIONS, InfoValue::U32, DSI_CONN_AGGREGATE_FUNCTIONS, false, nullptr, 127},
    {SQL_ALTER_DOMAIN, InfoValue::U32, DSI_CONN_ALTER_DOMAIN, false, nullptr, 0},
    {SQL_ALTER_TABLE, InfoValue::U32, DSI_CONN_ALTER_TABLE, false, nullptr, 0},
    {SQL_ASYNC_MODE, InfoValue::U32, DSI_DRIVER_ASYNC_MODE, true, nullptr, SQL_AM_NONE},
    {SQL_ASYNC_DBC_FUNCTIONS, InfoValue::U32, DSI_CONN_ASYNC_DBC_FUNCTIONS, false, nullptr, SQL_ASYNC_DBC_NOT_CAPABLE},
    {SQL_ASYNC_NOTIFICATION, InfoValue::U32, DSI_CONN_ASYNC_NOTIFICATION, false, nullptr,
     SQL_ASYNC_NOTIFICATION_NOT_CAPABLE},
    {SQL_BATCH_ROW_COUNT, InfoValue::U32, DSI_DRIVER_BATCH_ROW_COUNT, true, nullptr, 0},
    {SQL_BATCH_SUPPORT, InfoValue::U32, DSI_DRIVER_BATCH_SUPPORT, true, nullptr, 0},
    {SQL_BOOKMARK_PERSISTENCE, InfoValue::U32, DSI_CONN_BOOKMARK_PERSISTENCE, false, nullptr, 0},
    {SQL_CATALOG_LOCATION, InfoValue::U16, DSI_CONN_CATALOG_LOCATION, false, nullptr, SQL_CL_START},
    {SQL_CATALOG_NAME, InfoValue::Str, DSI_CONN_CATALOG_NAME, false, "Y", 0},
    {SQL_CATALOG_NAME_SEPARATOR, InfoValue::Str, DSI_CONN_CATALOG_NAME_SEPARATOR, false, ".", 0},
    {SQL_CATALOG_TERM, InfoValue::Str, DSI_CONN_CATALOG_TERM, false, "catalog", 0},
    {SQL_CATALOG_USAGE, InfoValue::U32, DSI_CONN_CATALOG_USAGE, false, nullptr, SQL_CU_DML_STATEMENTS},
    {SQL_COLLATION_SEQ, InfoValue::Str, DSI_CONN_COLLATION_SEQ, false, "", 0},
    {SQL_COLUMN_ALIAS, InfoValue::Str, DSI_CONN_COLUMN_ALIAS, false, "Y", 0},
    {SQL_CONCAT_NULL_BEHAVIOR, InfoValue::U16, DSI_CONN_CONCAT_NULL_BEHAVIOR, false, nullptr, SQL_CB_NULL},
    {SQL_CONVERT_BIGINT, InfoValue::U32, DSI_CONN_CONVERT_BIGINT, false, nullptr, 0},
    {SQL_CONVERT_BINARY, InfoValue::U32, DSI_CONN_CONVERT_BINARY, false, nullptr, 0},
    {SQL_CONVERT_BIT, InfoValue::U32, DSI_CONN_CONVERT_BIT, false, nullptr, 0},
    {SQL_CONVERT_CHAR, InfoValue::U32, DSI_CONN_CONVERT_CHAR, false, nullptr, 0},
    {SQL_CONVERT_DATE, InfoValue::U32, DSI_CONN_CONVERT_DATE, false, nullptr, 0},
    {SQL_CONVERT_DECIMAL, InfoValue::U32, DSI_CONN_CONVERT_DECIMAL, false, nullptr, 0},
    {SQL_CONVERT_DOUBLE, InfoValue::U32, DSI_CONN_CONVERT_DOUBLE, false, nullptr, 0},
    {SQL_CONVERT_FLOAT, InfoValue::U32, DSI_CONN_CONVERT_FLOAT, false, nullptr, 0},
    {SQL_CONVERT_INTEGER, InfoValue::U32, DSI_CONN_CONVERT_INTEGER, false, nullptr, 0},
    {SQL_CONVERT_INTERVAL_DAY_TIME, InfoValue::U32, DSI_CONN_CONVERT_INTERVAL_DAY_TIME, false, nullptr, 0},
    {SQL_CONVERT_INTERVAL_YEAR_MONTH, InfoValue::U32, DSI_CONN_CONVERT_INTERVAL_YEAR_MONTH, false, nullptr, 0},
    {SQL_CONVERT_LONGVARBINARY, InfoValue::U32, DSI_CONN_CONVERT_LONGVARBINARY, false, nullptr, 0},
    {SQL_CONVERT_LONGVARCHAR, InfoValue::U32, DSI_CONN_CONVERT_LONGVARCHAR, false, nullptr, 0},
    {SQL_CONVERT_NUMERIC, InfoValue::U32, DSI_CONN_CONVERT_NUMERIC, false, nullptr, 0},
    {SQL_CONVERT_REAL, InfoValue::U32, DSI_CONN_CONVERT_REAL, false, nullptr, 0},
    {SQL_CONVERT_SMALLINT, InfoValue::U32, DSI_CONN_CONVERT_SMALLINT, false, nullptr, 0},
    {SQL_CONVERT_TIME, InfoValue::U32, DSI_CONN_CONVERT_TIME, false, nullptr, 0},
    {SQL_CONVERT_TIMESTAMP, InfoValue::U32, DSI_CONN_CONVERT_TIMESTAMP, false, nullptr, 0},
    {SQL_CONVERT_TINYINT, InfoValue::U32, DSI_CONN_CONVERT_TINYINT, false, nullptr, 0},
    {SQL_CONVERT_VARBINARY, InfoValue::U32, DSI_CONN_CONVERT_VARBINARY, false, nullptr, 0},
    {SQL_CONVERT_VARCHAR, InfoValue::U32, DSI_CONN_CONVERT_VARCHAR, false, nullptr, 0},
    {SQL_CONVERT_WCHAR, InfoValue::U32, DSI_CONN_CONVERT_WCHAR, false, nullptr, 0},
    {SQL_CONVERT_WLONGVARCHAR, InfoValue::U32, DSI_CONN_CONVERT_WLONGVARCHAR, false, nullptr, 0},
    {SQL_CONVERT_WVARCHAR, InfoValue::U32, DSI_CONN_CONVERT_WVARCHAR, false, nullptr, 0},
    {SQL_CONVERT_GUID, InfoValue::U32, DSI_CONN_CONVERT_GUID, false, nullptr, 0},
    {SQL_CONVERT_FUNCTIONS, InfoValue::U32, DSI_CONN_CONVERT_FUNCTIONS, false, nullptr, 3},
    {SQL_CORRELATION_NAME, InfoValue::U16, DSI_CONN_CORRELATION_NAME, false, nullptr, SQL_CN_ANY},
    {SQL_CREATE_ASSERTION, InfoValue::U32, DSI_CONN_CREATE_ASSERTION, false, nullptr, 0},
    {SQL_CREATE_CHARACTER_SET, InfoValue::U32, DSI_CONN_CREATE_CHARACTER_SET, false, nullptr, 0},
    {SQL_CREATE_COLLATION, InfoValue::U32, DSI_CONN_CREATE_COLLATION, false, nullptr, 0},
    {SQL_CREATE_DOMAIN, InfoValue::U32, DSI_CONN_CREATE_DOMAIN, false, nullptr, 0},
    {SQL_CREATE_SCHEMA, InfoValue::U32, DSI_CONN_CREATE_SCHEMA, false, nullptr, 0},
    {SQL_CREATE_TABLE, InfoValue::U32, DSI_CONN_CREATE_TABLE, false, nullptr, 0},
    {SQL_CREATE_TRANSLATION, InfoValue::U32, DSI_CONN_CREATE_TRANSLATION, false, nullptr, 0},
    {SQL_CREATE_VIEW, InfoValue::U32, DSI_CONN_CREATE_VIEW, false, nullptr, 0},
    {SQL_CURSOR_COMMIT_BEHAVIOR, InfoValue::U16, DSI_CONN_CURSOR_COMMIT_BEHAVIOR, false, nullptr, SQL_CB_PRESERVE},
    {SQL_CURSOR_ROLLBACK_BEHAVIOR, InfoValue::U16, DSI_CONN_CURSOR_ROLLBACK_BEHAVIOR, false, nullptr, SQL_CB_PRESERVE},
    {SQL_CURSOR_SENSITIVITY, InfoValue::U32, DSI_CONN_CURSOR_SENSITIVITY, false, nullptr, SQL_UNSPECIFIED},
    {SQL_DATA_SOURCE_READ_ONLY, InfoValue::Str, DSI_CONN_DATA_SOURCE_READ_ONLY, false, "Y", 0},
    {SQL_DATETIME_LITERALS, InfoValue::U32, DSI_CONN_DATETIME_LITERALS, false, nullptr, 0xFFFF},
    {SQL_DBMS_NAME, InfoValue::Str, DSI_CONN_DBMS_NAME, false, "TEXT", 0},
    {SQL_DBMS_VER, InfoValue::Str, DSI_CONN_DBMS_VER, false, "00.00.0000", 0},
    {SQL_DDL_INDEX, InfoValue::U32, DSI_CONN_DDL_INDEX, false, nullptr, 0},
    {SQL_DEFAULT_TXN_ISOLATION, InfoValue::U32, DSI_CONN_DEFAULT_TXN_ISOLATION, false, nullptr, 0},
    {SQL_DESCRIBE_PARAMETER, InfoValue::Str, DSI_CONN_DESCRIBE_PARAMETER, false, "N", 0},
    {SQL_DRIVER_AWARE_POOLING_SUPPORTED, InfoValue::U32, DSI_CONN_DRIVER_AWARE_POOLING_SUPPORTED, false, nullptr,
     SQL_DRIVER_AWARE_POOLING_NOT_CAPABLE},
    {SQL_DRIVER_NAME, InfoValue::Str, DSI_DRIVER_DRIVER_NAME, true, "", 0},
    {SQL_DRIVER_ODBC_VER, InfoValue::Str, DSI_DRIVER_DRIVER_ODBC_VER, true, "03.80", 0},
    {SQL_DRIVER_VER, InfoValue::Str, DSI_DRIVER_DRIVER_VER, true, "", 0},
    {SQL_DROP_ASSERTION, InfoValue::U32, DSI_CONN_DROP_ASSERTION, false, nullptr, 0},
    {SQL_DROP_CHARACTER_SET, InfoValue::U32, DSI_CONN_DROP_CHARACTER_SET, false, nullptr, 0},
    {SQL_DROP_COLLATION, InfoValue::U32, DSI_CONN_DROP_COLLATION, false, nullptr, 0},
    {SQL_DROP_DOMAIN, InfoValue::U32, DSI_CONN_DROP_DOMAIN, false, nullptr, 0},
    {SQL_DROP_SCHEMA, InfoValue::U32, DSI_CONN_DROP_SCHEMA, false, nullptr, 0},
    {SQL_DROP_TABLE, InfoValue::U32, DSI_CONN_DROP_TABLE, false, nullptr, 0},
    {SQL_DROP_TRANSLATION, InfoValue::U32, DSI_CONN_DROP_TRANSLATION, false, nullptr, 0},
    {SQL_DROP_VIEW, InfoValue::U32, DSI_CONN_DROP_VIEW, false, nullptr, 0},
    {SQL_DYNAMIC_CURSOR_ATTRIBUTES1, InfoValue::U32, DSI_CONN_DYNAMIC_CURSOR_ATTRIBUTES1, false, nullptr, 0},
    {SQL_DYNAMIC_CURSOR_ATTRIBUTES2, InfoValue::U32, DSI_CONN_DYNAMIC_CURSOR_ATTRIBUTES2, false, nullptr, 0},
    {SQL_EXPRESSIONS_IN_ORDERBY, InfoValue::Str, DSI_CONN_EXPRESSIONS_IN_ORDERBY, false, "Y", 0},
    {SQL_FETCH_DIRECTION, InfoValue::U32, -1, false, nullptr, SQL_FD_FETCH_NEXT},
    {SQL_FILE_USAGE, InfoValue::U16, DSI_DRIVER_FILE_USAGE, true, nullptr, SQL_FILE_NOT_SUPPORTED},
    {SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1, InfoValue::U32, DSI_CONN_FORWARD_ONLY_CURSOR_ATTRIBUTES1, false, nullptr,
     SQL_CA1_NEXT},
    {SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2, InfoValue::U32, DSI_CONN_FORWARD_ONLY_CURSOR_ATTRIBUTES2, false, nullptr,
     SQL_CA2_READ_ONLY_CONCURRENCY | SQL_CA2_MAX_ROWS_SELECT},
    {SQL_GETDATA_EXTENSIONS, InfoValue::U32, DSI_DRIVER_GETDATA_EXTENSIONS, true, nullptr,
     SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BOUND},
    {SQL_GROUP_BY, InfoValue::U16, DSI_CONN_GROUP_BY, false, nullptr, SQL_GB_GROUP_BY_CONTAINS_SELECT},
    {SQL_IDENTIFIER_CASE, InfoValue::U16, DSI_CONN_IDENTIFIER_CASE, false, nullptr, SQL_IC_MIXED},
    {SQL_IDENTIFIER_QUOTE_CHAR, InfoValue::Str, DSI_CONN_IDENTIFIER_QUOTE_CHAR, false, "\"", 0},
    {SQL_INDEX_KEYWORDS, InfoValue::U32, DSI_CONN_INDEX_KEYWORDS, false, nullptr, SQL_IK_NONE},
    {SQL_INFO_SCHEMA_VIEWS, InfoValue::U32, DSI_CONN_INFO_SCHEMA_VIEWS, false, nullptr, 0},
    {SQL_INSERT_STATEMENT, InfoValue::U32, DSI_CONN_INSERT_STATEMENT, false, nullptr, 7},
    {SQL_INTEGRITY, InfoValue::Str, DSI_CONN_INTEGRITY, false, "N", 0},
    {SQL_KEYSET_CURSOR_ATTRIBUTES1, InfoValue::U32, DSI_CONN_KEYSET_CURSOR_ATTRIBUTES1, false, nullptr, 0},
    {SQL_KEYSET_CURSOR_ATTRIBUTES2, InfoValue::U32, DSI_CONN_KEYSET_CURSOR_ATTRIBUTES2, false, nullptr, 0},
    {SQL_KEYWORDS, InfoValue::Str, DSI_CONN_KEYWORDS, false, "", 0},
    {SQL_LIKE_ESCAPE_CLAUSE, InfoValue::Str, DSI_CONN_LIKE_ESCAPE_CLAUSE, false, "Y", 0},
    {SQL_LOCK_TYPES, InfoValue::U32, DSI_CONN_LOCK_TYPES, false, nullptr, 0},
    {SQL_MAX_ASYNC_CONCURRENT_STATEMENTS, InfoValue::U32, DSI_DRIVER_MAX_ASYNC_CONCURRENT_STATEMENTS, true, nullptr, 0},
    {SQL_MAX_BINARY_LITERAL_LEN, InfoValue::U32, DSI_CONN_MAX_BINARY_LITERAL_LEN, false, nullptr, 0},
    {SQL_MAX_CATALOG_NAME_LEN, InfoValue::U16, DSI_CONN_MAX_CATALOG_NAME_LEN, false, nullptr, 0},
    {SQL_MAX_CHAR_LITERAL_LEN, InfoValue::U32, DSI_CONN_MAX_CHAR_LITERAL_LEN, false, nullptr, 0},
    {SQL_MAX_COLUMN_NAME_LEN, InfoValue::U16, DSI_CONN_MAX_COLUMN_NAME_LEN, false, nullptr, 0},
    {SQL_MAX_COLUMNS_IN_GROUP_BY, InfoValue::U16, DSI_CONN_MAX_COLUMNS_IN_GROUP_BY, false, nullptr, 0},
    {SQL_MAX_COLUMNS_IN_INDEX, InfoValue::U16, DSI_CONN_MAX_COLUMNS_IN_INDEX, false, nullptr, 0},
    {SQL_MAX_COLUMNS_IN_ORDER_BY, InfoValue::U16, DSI_CONN_MAX_COLUMNS_IN_ORDER_BY, false, nullptr, 0},
    {SQL_MAX_COLUMNS_IN_SELECT, InfoValue::U16, DSI_CONN_MAX_COLUMNS_IN_SELECT, false, nullptr, 0},
    {SQL_MAX_COLUMNS_IN_TABLE, InfoValue::U16, DSI_CONN_MAX_COLUMNS_IN_TABLE, false, nullptr, 0},
    {SQL_MAX_CONCURRENT_ACTIVITIES, InfoValue::U16, DSI_DRIVER_MAX_CONCURRENT_ACTIVITIES, true, nullptr, 0},
    {SQL_MAX_CURSOR_NAME_LEN, InfoValue::U16, DSI_CONN_MAX_CURSOR_NAME_LEN, false, nullptr, 0},
    {SQL_MAX_DRIVER_CONNECTIONS, InfoValue::U16, DSI_DRIVER_MAX_DRIVER_CONNECTIONS, true, nullptr, 0},
    {SQL_MAX_IDENTIFIER_LEN, InfoValue::U16, DSI_CONN_MAX_IDENTIFIER_LEN, false, nullptr, 255},
    {SQL_MAX_INDEX_SIZE, InfoValue::U32, DSI_CONN_MAX_INDEX_SIZE, false, nullptr, 0},
    {SQL_MAX_PROCEDURE_NAME_LEN, InfoValue::U16, DSI_CONN_MAX_PROCEDURE_NAME_LEN, false, nullptr, 0},
    {SQL_MAX_ROW_SIZE, InfoValue::U32, DSI_CONN_MAX_ROW_SIZE, false, nullptr, 0},
    {SQL_MAX_ROW_SIZE_INCLUDES_LONG, InfoValue::Str, DSI_CONN_MAX_ROW_SIZE_INCLUDES_LONG, false, "N", 0},
    {SQL_MAX_SCHEMA_NAME_LEN, InfoValue::U16, DSI_CONN_MAX_SCHEMA_NAME_LEN, false, nullptr, 256},
    {SQL_MAX_STATEMENT_LEN, InfoValue::U32, DSI_CONN_MAX_STATEMENT_LEN, false, nullptr, 0},
    {SQL_MAX_TABLE_NAME_LEN, InfoValue::U16, DSI_CONN_MAX_TABLE_NAME_LEN, false, nullptr, 0},
    {SQL_MAX_TABLES_IN_SELECT, InfoValue::U16, DSI_CONN_MAX_TABLES_IN_SELECT, false, nullptr, 0},
    {SQL_MAX_USER_NAME_LEN, InfoValue::U16, DSI_CONN_MAX_USER_NAME_LEN, false, nullptr, 0},
    {SQL_MULT_RESULT_SETS, InfoValue::Str, DSI_CONN_MULT_RESULT_SETS, false, "N", 0},
    {SQL_MULTIPLE_ACTIVE_TXN, InfoValue::Str, DSI_CONN_MULTIPLE_ACTIVE_TXN, false, "Y", 0},
    {SQL_NEED_LONG_DATA_LEN, InfoValue::Str, DSI_CONN_NEED_LONG_DATA_LEN, false, "N", 0},
    {SQL_NON_NULLABLE_COLUMNS, InfoValue::U16, DSI_CONN_NON_NULLABLE_COLUMNS, false, nullptr, SQL_NNC_NON_NULL},
    {SQL_NULL_COLLATION, InfoValue::U16, DSI_CONN_NULL_COLLATION, false, nullptr, SQL_NC_LOW},
    {SQL_NUMERIC_FUNCTIONS, InfoValue::U32, DSI_CONN_NUMERIC_FUNCTIONS, false, nullptr, 0xFFFFFF},
    {SQL_ODBC_API_CONFORMANCE, InfoValue::U16, -1, false, nullptr, SQL_OAC_LEVEL1},
    {SQL_ODBC_INTERFACE_CONFORMANCE, InfoValue::U32, DSI_DRIVER_ODBC_INTERFACE_CONFORMANCE, true, nullptr,
     SQL_OIC_CORE},
    {SQL_ODBC_SAG_CLI_CONFORMANCE, InfoValue::U16, -1, false, nullptr, SQL_OSCC_COMPLIANT},
    {SQL_ODBC_SQL_CONFORMANCE, InfoValue::U16, DSI_CONN_ODBC_SQL_CONFORMANCE, false, nullptr, 1},
    {SQL_OJ_CAPABILITIES, InfoValue::U32, DSI_CONN_OJ_CAPABILITIES, false, nullptr, 127},
    {SQL_ORDER_BY_COLUMNS_IN_SELECT, InfoValue::Str, DSI_CONN_ORDER_BY_COLUMNS_IN_SELECT, false, "N", 0},
    {SQL_OUTER_JOINS, InfoValue::Str, DSI_CONN_OUTER_JOINS, false, "Y", 0},
    {SQL_PARAM_ARRAY_ROW_COUNTS, InfoValue::U32, DSI_DRIVER_PARAM_ARRAY_ROW_COUNTS, true, nullptr, SQL_PARC_NO_BATCH},
    {SQL_PARAM_ARRAY_SELECTS, InfoValue::U32, DSI_DRIVER_PARAM_ARRAY_SELECTS, true, nullptr, SQL_PAS_NO_SELECT},
    {SQL_POS_OPERATIONS, InfoValue::U32, DSI_CONN_POS_OPERATIONS, false, nullptr, 0},
    {SQL_POSITIONED_STATEMENTS, InfoValue::U32, DSI_CONN_POSITIONED_STATEMENTS, false, nullptr, 0},
    {SQL_PROCEDURE_TERM, InfoValue::Str, DSI_CONN_PROCEDURE_TERM, false, "procedure", 0},
    {SQL_PROCEDURES, InfoValue::Str, DSI_CONN_PROCEDURES, false, "N", 0},
    {SQL_QUOTED_IDENTIFIER_CASE, InfoValue::U16, DSI_CONN_QUOTED_IDENTIFIER_CASE, false, nullptr, SQL_IC_SENSITIVE},
    {SQL_ROW_UPDATES, InfoValue::Str, DSI_DRIVER_ROW_UPDATES, true, "N", 0},
    {SQL_SCHEMA_TERM, InfoValue::Str, DSI_CONN_SCHEMA_TERM, false, "schema", 0},
    {SQL_SCHEMA_USAGE, InfoValue::U32, DSI_CONN_SCHEMA_USAGE, false, nullptr, SQL_SU_DML_STATEMENTS},
    {SQL_SCROLL_CONCURRENCY, InfoValue::U32, -1, false, nullptr, SQL_SCCO_READ_ONLY},
    {SQL_SCROLL_OPTIONS, InfoValue::U32, DSI_CONN_SCROLL_OPTIONS, false, nullptr, SQL_SO_FORWARD_ONLY},
    {SQL_SEARCH_PATTERN_ESCAPE, InfoValue::Str, DSI_DRIVER_SEARCH_PATTERN_ESCAPE, true, "\\", 0},
    {SQL_SPECIAL_CHARACTERS, InfoValue::Str, DSI_CONN_SPECIAL_CHARACTERS, false, "", 0},
    {SQL_SQL_CONFORMANCE, InfoValue::U32, DSI_CONN_SQL_CONFORMANCE, false, nullptr, SQL_SC_SQL92_ENTRY},
    {SQL_SQL92_DATETIME_FUNCTIONS, InfoValue::U32, DSI_CONN_SQL92_DATETIME_FUNCTIONS, false, nullptr, 7},
    {SQL_SQL92_FOREIGN_KEY_DELETE_RULE, InfoValue::U32, DSI_CONN_SQL92_FOREIGN_KEY_DELETE_RULE, false, nullptr, 0},
    {SQL_SQL92_FOREIGN_KEY_UPDATE_RULE, InfoValue::U32, DSI_CONN_SQL92_FOREIGN_KEY_UPDATE_RULE, false, nullptr, 0},
    {SQL_SQL92_GRANT, InfoValue::U32, DSI_CONN_SQL92_GRANT, false, nullptr, 0},
    {SQL_SQL92_NUMERIC_VALUE_FUNCTIONS, InfoValue::U32, DSI_CONN_SQL92_NUMERIC_VALUE_FUNCTIONS, false, nullptr, 0},
    {SQL_SQL92_PREDICATES, InfoValue::U32, DSI_CONN_SQL92_PREDICATES, false, nullptr, 16135},
    {SQL_SQL92_RELATIONAL_JOIN_OPERATORS, InfoValue::U32, DSI_CONN_SQL92_RELATIONAL_JOIN_OPERATORS, false, nullptr,
     346},
    {SQL_SQL92_REVOKE, InfoValue::U32, DSI_CONN_SQL92_REVOKE, false, nullptr, 0},
    {SQL_SQL92_ROW_VALUE_CONSTRUCTOR, InfoValue::U32, DSI_CONN_SQL92_ROW_VALUE_CONSTRUCTOR, false, nullptr, 0},
    {SQL_SQL92_STRING_FUNCTIONS, InfoValue::U32, DSI_CONN_SQL92_STRING_FUNCTIONS, false, nullptr, 6},
    {SQL_SQL92_VALUE_EXPRESSIONS, InfoValue::U32, DSI_CONN_SQL92_VALUE_EXPRESSIONS, false, nullptr, 13},
    {SQL_STANDARD_CLI_CONFORMANCE, InfoValue::U32, DSI_CONN_STANDARD_CLI_CONFORMANCE, false, nullptr,
     SQL_SCC_ISO92_CLI},
    {SQL_STATIC_CURSOR_ATTRIBUTES1, InfoValue::U32, DSI_CONN_STATIC_CURSOR_ATTRIBUTES1, false, nullptr, 0},
    {SQL_STATIC_CURSOR_ATTRIBUTES2, InfoValue::U32, DSI_CONN_STATIC_CURSOR_ATTRIBUTES2, false, nullptr, 0},
    {SQL_STATIC_SENSITIVITY, InfoValue::U32, DSI_CONN_STATIC_SENSITIVITY, false, nullptr, 0},
    {SQL_STRING_FUNCTIONS, InfoValue::U32, DSI_CONN_STRING_FUNCTIONS, false, nullptr, 0x77FFF},
    {SQL_SUBQUERIES, InfoValue::U32, DSI_CONN_SUBQUERIES, false, nullptr,
     SQL_SQ_CORRELATED_SUBQUERIES | SQL_SQ_COMPARISON | SQL_SQ_EXISTS | SQL_SQ_IN | SQL_SQ_QUANTIFIED},
    {SQL_SYSTEM_FUNCTIONS, InfoValue::U32, DSI_CONN_SYSTEM_FUNCTIONS, false, nullptr, 7},
    {SQL_TABLE_TERM, InfoValue::Str, DSI_CONN_TABLE_TERM, false, "table", 0},
    {SQL_TIMEDATE_ADD_INTERVALS, InfoValue::U32, DSI_CONN_TIMEDATE_ADD_INTERVALS, false, nullptr, 0x1FF},
    {SQL_TIMEDATE_DIFF_INTERVALS, InfoValue::U32, DSI_CONN_TIMEDATE_DIFF_INTERVALS, false, nullptr, 0x1FF},
    {SQL_TIMEDATE_FUNCTIONS, InfoValue::U32, DSI_CONN_TIMEDATE_FUNCTIONS, false, nullptr, 0xFFFFF},
    {SQL_TXN_CAPABLE, InfoValue::U16, DSI_CONN_TXN_CAPABLE, false, nullptr, SQL_TC_NONE},
    {SQL_TXN_ISOLATION_OPTION, InfoValue::U32, DSI_CONN_TXN_ISOLATION_OPTION, false, nullptr, 0},
    {SQL_UNION, InfoValue::U32, DSI_CONN_UNION, false, nullptr, SQL_U_UNION | SQL_U_UNION_ALL},
    {1750 /* SQL_DTC_TRANSITION_COST */, InfoValue::U32, -1, false, nullptr, 0},
    {SQL_XOPEN_CLI_YEAR, InfoValue::Str, DSI_CONN_XOPEN_CLI_YEAR, false, "1995", 0},
    // Answered from the connection itself (see Connection.cpp).
    {SQL_DATA_SOURCE_NAME, InfoValue::Str, -1, false, "", 0},
    {SQL_DATABASE_NAME, InfoValue::Str, -1, false, "", 0},
    {SQL_SERVER_NAME, InfoValue::Str, -1, false, "", 0},
    {SQL_USER_NAME, InfoValue::Str, -1, false, "", 0},
    {SQL_DRIVER_HDBC, InfoValue::Len, -1, false, nullptr, 0},
    {SQL_DRIVER_HENV, InfoValue::Len, -1, false, nullptr, 0},
    {SQL_DRIVER_HSTMT, InfoValue::Len, -1, false, nullptr, 0},
    {SQL_DRIVER_HDESC, InfoValue::Len, -1, false, nullptr, 0},
    {SQL_DRIVER_HLIB, InfoValue::Len, -1, false, nullptr, 0},
};

// Each ZV_FUNC(name, id, wide) line in Functions.def expands to its id, so the array lists every
// implemented function id; name and wide are ignored here.
const SQLUSMALLINT kFunctions[] = {
#define ZV_FUNC(name, id, wide) id,
#include "Kit/ODBC/Functions.def"
#undef ZV_FUNC
};

}  // namespace

const InfoEntry* FindInfo(SQLUSMALLINT infoType)
{
    // A linear scan that returns the first entry with this type. The pointer refers to the static
    // table and stays valid for the life of the program.
    for (const auto& e : kInfo)
        if (e.infoType == infoType) return &e;
    // Null tells the caller the information type is not in the table.
    return nullptr;
}

std::vector<SQLUSMALLINT> InfoTypes()
{
    std::vector<SQLUSMALLINT> types;
    // Types are listed in table order; a type listed twice would appear twice.
    for (const auto& e : kInfo) types.push_back(e.infoType);
    return types;
}

bool IsFunctionImplemented(SQLUSMALLINT id)
{
    // A linear search of the function ids compiled in from Functions.def.
    for (SQLUSMALLINT f : kFunctions)
        if (f == id) return true;
    return false;
}

void FunctionBitmap(SQLUSMALLINT* bitmap)
{
    // The caller's array must hold SQL_API_ODBC3_ALL_FUNCTIONS_SIZE (250) SQLUSMALLINT words,
    // which covers ids up to 3999. It is zeroed first, so ids not in kFunctions read as
    // unimplemented.
    std::memset(bitmap, 0, sizeof(SQLUSMALLINT) * SQL_API_ODBC3_ALL_FUNCTIONS_SIZE);
    // Id f sets bit f % 16 of word f / 16. For example, id 12 sets bit 12 of word 0, and id 1001
    // sets bit 9 of word 62 (62 * 16 + 9 = 1001).
    for (SQLUSMALLINT f : kFunctions) bitmap[f >> 4] |= static_cast<SQLUSMALLINT>(1 << (f & 0x000F));
}

void FunctionList(SQLUSMALLINT* list)
{
    // This is the ODBC 2 form: a 100-entry array indexed directly by function id, which the caller
    // must provide.
    std::memset(list, 0, sizeof(SQLUSMALLINT) * 100);
    // Ids of 100 and above, such as the ODBC 3 ids in the thousands, have no place in this array
    // and are skipped.
    for (SQLUSMALLINT f : kFunctions)
        if (f < 100) list[f] = SQL_TRUE;
}

}  // namespace ODBC
}  // namespace Simba

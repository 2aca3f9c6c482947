#include "Kit/ODBC/Info.h"

#include <sqlucode.h>

#include <cstring>

namespace Simba {
namespace ODBC {

namespace {

#define S InfoValue::Str
#define H InfoValue::U16
#define I InfoValue::U32

// Property ids are those of the driver (D) and connection (C) property
// tables; -1 means the answer is the kit's default in this table.
const InfoEntry kInfo[] = {
    {SQL_ACCESSIBLE_PROCEDURES, S, 0, false, "N", 0},
    {SQL_ACCESSIBLE_TABLES, S, 1, false, "Y", 0},
    {SQL_ACTIVE_ENVIRONMENTS, H, 2, false, nullptr, 0},
    {SQL_AGGREGATE_FUNCTIONS, I, 4, false, nullptr, 127},
    {SQL_ALTER_DOMAIN, I, 3, false, nullptr, 0},
    {SQL_ALTER_TABLE, I, 5, false, nullptr, 0},
    {SQL_ASYNC_MODE, I, 0, true, nullptr, SQL_AM_NONE},
    {SQL_ASYNC_DBC_FUNCTIONS, I, 157, false, nullptr, SQL_ASYNC_DBC_NOT_CAPABLE},
    {SQL_ASYNC_NOTIFICATION, I, 159, false, nullptr, SQL_ASYNC_NOTIFICATION_NOT_CAPABLE},
    {SQL_BATCH_ROW_COUNT, I, 1, true, nullptr, 0},
    {SQL_BATCH_SUPPORT, I, 2, true, nullptr, 0},
    {SQL_BOOKMARK_PERSISTENCE, I, 6, false, nullptr, 0},
    {SQL_CATALOG_LOCATION, H, 7, false, nullptr, SQL_CL_START},
    {SQL_CATALOG_NAME, S, 8, false, "Y", 0},
    {SQL_CATALOG_NAME_SEPARATOR, S, 9, false, ".", 0},
    {SQL_CATALOG_TERM, S, 10, false, "catalog", 0},
    {SQL_CATALOG_USAGE, I, 11, false, nullptr, SQL_CU_DML_STATEMENTS},
    {SQL_COLLATION_SEQ, S, 12, false, "", 0},
    {SQL_COLUMN_ALIAS, S, 13, false, "Y", 0},
    {SQL_CONCAT_NULL_BEHAVIOR, H, 14, false, nullptr, SQL_CB_NULL},
    {SQL_CONVERT_BIGINT, I, 26, false, nullptr, 0},
    {SQL_CONVERT_BINARY, I, 118, false, nullptr, 0},
    {SQL_CONVERT_BIT, I, 119, false, nullptr, 0},
    {SQL_CONVERT_CHAR, I, 120, false, nullptr, 0},
    {SQL_CONVERT_DATE, I, 121, false, nullptr, 0},
    {SQL_CONVERT_DECIMAL, I, 122, false, nullptr, 0},
    {SQL_CONVERT_DOUBLE, I, 123, false, nullptr, 0},
    {SQL_CONVERT_FLOAT, I, 124, false, nullptr, 0},
    {SQL_CONVERT_INTEGER, I, 125, false, nullptr, 0},
    {SQL_CONVERT_INTERVAL_DAY_TIME, I, 144, false, nullptr, 0},
    {SQL_CONVERT_INTERVAL_YEAR_MONTH, I, 145, false, nullptr, 0},
    {SQL_CONVERT_LONGVARBINARY, I, 139, false, nullptr, 0},
    {SQL_CONVERT_LONGVARCHAR, I, 126, false, nullptr, 0},
    {SQL_CONVERT_NUMERIC, I, 127, false, nullptr, 0},
    {SQL_CONVERT_REAL, I, 128, false, nullptr, 0},
    {SQL_CONVERT_SMALLINT, I, 129, false, nullptr, 0},
    {SQL_CONVERT_TIME, I, 130, false, nullptr, 0},
    {SQL_CONVERT_TIMESTAMP, I, 132, false, nullptr, 0},
    {SQL_CONVERT_TINYINT, I, 136, false, nullptr, 0},
    {SQL_CONVERT_VARBINARY, I, 137, false, nullptr, 0},
    {SQL_CONVERT_VARCHAR, I, 138, false, nullptr, 0},
    {SQL_CONVERT_WCHAR, I, 140, false, nullptr, 0},
    {SQL_CONVERT_WLONGVARCHAR, I, 142, false, nullptr, 0},
    {SQL_CONVERT_WVARCHAR, I, 141, false, nullptr, 0},
    {SQL_CONVERT_GUID, I, 143, false, nullptr, 0},
    {SQL_CONVERT_FUNCTIONS, I, 27, false, nullptr, 3},
    {SQL_CORRELATION_NAME, H, 15, false, nullptr, SQL_CN_ANY},
    {SQL_CREATE_ASSERTION, I, 28, false, nullptr, 0},
    {SQL_CREATE_CHARACTER_SET, I, 29, false, nullptr, 0},
    {SQL_CREATE_COLLATION, I, 30, false, nullptr, 0},
    {SQL_CREATE_DOMAIN, I, 31, false, nullptr, 0},
    {SQL_CREATE_SCHEMA, I, 32, false, nullptr, 0},
    {SQL_CREATE_TABLE, I, 34, false, nullptr, 0},
    {SQL_CREATE_TRANSLATION, I, 33, false, nullptr, 0},
    {SQL_CREATE_VIEW, I, 17, false, nullptr, 0},
    {SQL_CURSOR_COMMIT_BEHAVIOR, H, 19, false, nullptr, SQL_CB_PRESERVE},
    {SQL_CURSOR_ROLLBACK_BEHAVIOR, H, 20, false, nullptr, SQL_CB_PRESERVE},
    {SQL_CURSOR_SENSITIVITY, I, 21, false, nullptr, SQL_UNSPECIFIED},
    {SQL_DATA_SOURCE_READ_ONLY, S, 40, false, "Y", 0},
    {SQL_DATETIME_LITERALS, I, 43, false, nullptr, 0xFFFF},
    {SQL_DBMS_NAME, S, 41, false, "TEXT", 0},
    {SQL_DBMS_VER, S, 42, false, "00.00.0000", 0},
    {SQL_DDL_INDEX, I, 23, false, nullptr, 0},
    {SQL_DEFAULT_TXN_ISOLATION, I, 24, false, nullptr, 0},
    {SQL_DESCRIBE_PARAMETER, S, 25, false, "N", 0},
    {SQL_DRIVER_AWARE_POOLING_SUPPORTED, I, 161, false, nullptr, SQL_DRIVER_AWARE_POOLING_NOT_CAPABLE},
    {SQL_DRIVER_NAME, S, 3, true, "", 0},
    {SQL_DRIVER_ODBC_VER, S, 4, true, "03.80", 0},
    {SQL_DRIVER_VER, S, 5, true, "", 0},
    {SQL_DROP_ASSERTION, I, 35, false, nullptr, 0},
    {SQL_DROP_CHARACTER_SET, I, 36, false, nullptr, 0},
    {SQL_DROP_COLLATION, I, 37, false, nullptr, 0},
    {SQL_DROP_DOMAIN, I, 38, false, nullptr, 0},
    {SQL_DROP_SCHEMA, I, 39, false, nullptr, 0},
    {SQL_DROP_TABLE, I, 52, false, nullptr, 0},
    {SQL_DROP_TRANSLATION, I, 44, false, nullptr, 0},
    {SQL_DROP_VIEW, I, 45, false, nullptr, 0},
    {SQL_DYNAMIC_CURSOR_ATTRIBUTES1, I, 116, false, nullptr, 0},
    {SQL_DYNAMIC_CURSOR_ATTRIBUTES2, I, 117, false, nullptr, 0},
    {SQL_EXPRESSIONS_IN_ORDERBY, S, 46, false, "Y", 0},
    {SQL_FETCH_DIRECTION, I, -1, false, nullptr, SQL_FD_FETCH_NEXT},
    {SQL_FILE_USAGE, H, 17, true, nullptr, SQL_FILE_NOT_SUPPORTED},
    {SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1, I, 114, false, nullptr, SQL_CA1_NEXT},
    {SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2, I, 115, false, nullptr, SQL_CA2_READ_ONLY_CONCURRENCY | SQL_CA2_MAX_ROWS_SELECT},
    {SQL_GETDATA_EXTENSIONS, I, 6, true, nullptr, SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BOUND},
    {SQL_GROUP_BY, H, 47, false, nullptr, SQL_GB_GROUP_BY_CONTAINS_SELECT},
    {SQL_IDENTIFIER_CASE, H, 57, false, nullptr, SQL_IC_MIXED},
    {SQL_IDENTIFIER_QUOTE_CHAR, S, 48, false, "\"", 0},
    {SQL_INDEX_KEYWORDS, I, 49, false, nullptr, SQL_IK_NONE},
    {SQL_INFO_SCHEMA_VIEWS, I, 50, false, nullptr, 0},
    {SQL_INSERT_STATEMENT, I, 60, false, nullptr, 7},
    {SQL_INTEGRITY, S, 51, false, "N", 0},
    {SQL_KEYSET_CURSOR_ATTRIBUTES1, I, 53, false, nullptr, 0},
    {SQL_KEYSET_CURSOR_ATTRIBUTES2, I, 54, false, nullptr, 0},
    {SQL_KEYWORDS, S, 62, false, "", 0},
    {SQL_LIKE_ESCAPE_CLAUSE, S, 55, false, "Y", 0},
    {SQL_LOCK_TYPES, I, 113, false, nullptr, 0},
    {SQL_MAX_ASYNC_CONCURRENT_STATEMENTS, I, 7, true, nullptr, 0},
    {SQL_MAX_BINARY_LITERAL_LEN, I, 65, false, nullptr, 0},
    {SQL_MAX_CATALOG_NAME_LEN, H, 66, false, nullptr, 0},
    {SQL_MAX_CHAR_LITERAL_LEN, I, 67, false, nullptr, 0},
    {SQL_MAX_COLUMN_NAME_LEN, H, 68, false, nullptr, 0},
    {SQL_MAX_COLUMNS_IN_GROUP_BY, H, 69, false, nullptr, 0},
    {SQL_MAX_COLUMNS_IN_INDEX, H, 70, false, nullptr, 0},
    {SQL_MAX_COLUMNS_IN_ORDER_BY, H, 71, false, nullptr, 0},
    {SQL_MAX_COLUMNS_IN_SELECT, H, 72, false, nullptr, 0},
    {SQL_MAX_COLUMNS_IN_TABLE, H, 73, false, nullptr, 0},
    {SQL_MAX_CONCURRENT_ACTIVITIES, H, 8, true, nullptr, 0},
    {SQL_MAX_CURSOR_NAME_LEN, H, 75, false, nullptr, 0},
    {SQL_MAX_DRIVER_CONNECTIONS, H, 9, true, nullptr, 0},
    {SQL_MAX_IDENTIFIER_LEN, H, 76, false, nullptr, 255},
    {SQL_MAX_INDEX_SIZE, I, 77, false, nullptr, 0},
    {SQL_MAX_PROCEDURE_NAME_LEN, H, 78, false, nullptr, 0},
    {SQL_MAX_ROW_SIZE, I, 79, false, nullptr, 0},
    {SQL_MAX_ROW_SIZE_INCLUDES_LONG, S, 80, false, "N", 0},
    {SQL_MAX_SCHEMA_NAME_LEN, H, 81, false, nullptr, 256},
    {SQL_MAX_STATEMENT_LEN, I, 82, false, nullptr, 0},
    {SQL_MAX_TABLE_NAME_LEN, H, 83, false, nullptr, 0},
    {SQL_MAX_TABLES_IN_SELECT, H, 84, false, nullptr, 0},
    {SQL_MAX_USER_NAME_LEN, H, 85, false, nullptr, 0},
    {SQL_MULT_RESULT_SETS, S, 58, false, "N", 0},
    {SQL_MULTIPLE_ACTIVE_TXN, S, 59, false, "Y", 0},
    {SQL_NEED_LONG_DATA_LEN, S, 61, false, "N", 0},
    {SQL_NON_NULLABLE_COLUMNS, H, 63, false, nullptr, SQL_NNC_NON_NULL},
    {SQL_NULL_COLLATION, H, 64, false, nullptr, SQL_NC_LOW},
    {SQL_NUMERIC_FUNCTIONS, I, 90, false, nullptr, 0xFFFFFF},
    {SQL_ODBC_API_CONFORMANCE, H, -1, false, nullptr, SQL_OAC_LEVEL1},
    {SQL_ODBC_INTERFACE_CONFORMANCE, I, 10, true, nullptr, SQL_OIC_CORE},
    {SQL_ODBC_SAG_CLI_CONFORMANCE, H, -1, false, nullptr, SQL_OSCC_COMPLIANT},
    {SQL_ODBC_SQL_CONFORMANCE, H, 91, false, nullptr, 1},
    {SQL_OJ_CAPABILITIES, I, 92, false, nullptr, 127},
    {SQL_ORDER_BY_COLUMNS_IN_SELECT, S, 86, false, "N", 0},
    {SQL_OUTER_JOINS, S, 87, false, "Y", 0},
    {SQL_PARAM_ARRAY_ROW_COUNTS, I, 11, true, nullptr, SQL_PARC_NO_BATCH},
    {SQL_PARAM_ARRAY_SELECTS, I, 12, true, nullptr, SQL_PAS_NO_SELECT},
    {SQL_POS_OPERATIONS, I, 110, false, nullptr, 0},
    {SQL_POSITIONED_STATEMENTS, I, 111, false, nullptr, 0},
    {SQL_PROCEDURE_TERM, S, 88, false, "procedure", 0},
    {SQL_PROCEDURES, S, 89, false, "N", 0},
    {SQL_QUOTED_IDENTIFIER_CASE, H, 98, false, nullptr, SQL_IC_SENSITIVE},
    {SQL_ROW_UPDATES, S, 13, true, "N", 0},
    {SQL_SCHEMA_TERM, S, 93, false, "schema", 0},
    {SQL_SCHEMA_USAGE, I, 94, false, nullptr, SQL_SU_DML_STATEMENTS},
    {SQL_SCROLL_CONCURRENCY, I, -1, false, nullptr, SQL_SCCO_READ_ONLY},
    {SQL_SCROLL_OPTIONS, I, 95, false, nullptr, SQL_SO_FORWARD_ONLY},
    {SQL_SEARCH_PATTERN_ESCAPE, S, 16, true, "\\", 0},
    {SQL_SPECIAL_CHARACTERS, S, 102, false, "", 0},
    {SQL_SQL_CONFORMANCE, I, 97, false, nullptr, SQL_SC_SQL92_ENTRY},
    {SQL_SQL92_DATETIME_FUNCTIONS, I, 154, false, nullptr, 7},
    {SQL_SQL92_FOREIGN_KEY_DELETE_RULE, I, 147, false, nullptr, 0},
    {SQL_SQL92_FOREIGN_KEY_UPDATE_RULE, I, 148, false, nullptr, 0},
    {SQL_SQL92_GRANT, I, 149, false, nullptr, 0},
    {SQL_SQL92_NUMERIC_VALUE_FUNCTIONS, I, 150, false, nullptr, 0},
    {SQL_SQL92_PREDICATES, I, 158, false, nullptr, 16135},
    {SQL_SQL92_RELATIONAL_JOIN_OPERATORS, I, 160, false, nullptr, 346},
    {SQL_SQL92_REVOKE, I, 151, false, nullptr, 0},
    {SQL_SQL92_ROW_VALUE_CONSTRUCTOR, I, 152, false, nullptr, 0},
    {SQL_SQL92_STRING_FUNCTIONS, I, 163, false, nullptr, 6},
    {SQL_SQL92_VALUE_EXPRESSIONS, I, 164, false, nullptr, 13},
    {SQL_STANDARD_CLI_CONFORMANCE, I, 155, false, nullptr, SQL_SCC_ISO92_CLI},
    {SQL_STATIC_CURSOR_ATTRIBUTES1, I, 99, false, nullptr, 0},
    {SQL_STATIC_CURSOR_ATTRIBUTES2, I, 100, false, nullptr, 0},
    {SQL_STATIC_SENSITIVITY, I, 112, false, nullptr, 0},
    {SQL_STRING_FUNCTIONS, I, 104, false, nullptr, 0x77FFF},
    {SQL_SUBQUERIES, I, 101, false, nullptr, SQL_SQ_CORRELATED_SUBQUERIES | SQL_SQ_COMPARISON | SQL_SQ_EXISTS | SQL_SQ_IN | SQL_SQ_QUANTIFIED},
    {SQL_SYSTEM_FUNCTIONS, I, 131, false, nullptr, 7},
    {SQL_TABLE_TERM, S, 103, false, "table", 0},
    {SQL_TIMEDATE_ADD_INTERVALS, I, 133, false, nullptr, 0x1FF},
    {SQL_TIMEDATE_DIFF_INTERVALS, I, 134, false, nullptr, 0x1FF},
    {SQL_TIMEDATE_FUNCTIONS, I, 135, false, nullptr, 0xFFFFF},
    {SQL_TXN_CAPABLE, H, 105, false, nullptr, SQL_TC_NONE},
    {SQL_TXN_ISOLATION_OPTION, I, 106, false, nullptr, 0},
    {SQL_UNION, I, 107, false, nullptr, SQL_U_UNION | SQL_U_UNION_ALL},
    {1750 /* SQL_DTC_TRANSITION_COST */, I, -1, false, nullptr, 0},
    {SQL_XOPEN_CLI_YEAR, S, 109, false, "1995", 0},
    // Answered from the connection itself (see Connection.cpp).
    {SQL_DATA_SOURCE_NAME, S, -1, false, "", 0},
    {SQL_DATABASE_NAME, S, -1, false, "", 0},
    {SQL_SERVER_NAME, S, -1, false, "", 0},
    {SQL_USER_NAME, S, -1, false, "", 0},
    {SQL_DRIVER_HDBC, InfoValue::Len, -1, false, nullptr, 0},
    {SQL_DRIVER_HENV, InfoValue::Len, -1, false, nullptr, 0},
    {SQL_DRIVER_HSTMT, InfoValue::Len, -1, false, nullptr, 0},
    {SQL_DRIVER_HDESC, InfoValue::Len, -1, false, nullptr, 0},
    {SQL_DRIVER_HLIB, InfoValue::Len, -1, false, nullptr, 0},
};

#undef S
#undef H
#undef I

const SQLUSMALLINT kFunctions[] = {
#define ZV_FUNC(name, id, wide) id,
#include "Kit/ODBC/Functions.def"
#undef ZV_FUNC
};

}  // namespace

const InfoEntry* FindInfo(SQLUSMALLINT infoType)
{
    for (const auto& e : kInfo)
        if (e.infoType == infoType) return &e;
    return nullptr;
}

bool IsFunctionImplemented(SQLUSMALLINT id)
{
    for (SQLUSMALLINT f : kFunctions)
        if (f == id) return true;
    return false;
}

void FunctionBitmap(SQLUSMALLINT* bitmap)
{
    std::memset(bitmap, 0, sizeof(SQLUSMALLINT) * SQL_API_ODBC3_ALL_FUNCTIONS_SIZE);
    for (SQLUSMALLINT f : kFunctions)
        bitmap[f >> 4] |= static_cast<SQLUSMALLINT>(1 << (f & 0x000F));
}

void FunctionList(SQLUSMALLINT* list)
{
    std::memset(list, 0, sizeof(SQLUSMALLINT) * 100);
    for (SQLUSMALLINT f : kFunctions)
        if (f < 100) list[f] = SQL_TRUE;
}

}  // namespace ODBC
}  // namespace Simba

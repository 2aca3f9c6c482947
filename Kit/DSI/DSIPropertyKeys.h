// Property ids of drivers, connections and statements. A connection
// property answers the SQLGetInfo information type (or connection attribute)
// its name ends with: DSI_CONN_DBMS_NAME answers SQL_DBMS_NAME.
#pragma once

#include "Kit/Support/Types.h"

namespace Simba {
namespace DSI {

enum DSIDriverPropertyKey {
    DSI_DRIVER_ASYNC_MODE = 0,                       // SQL_ASYNC_MODE (uint32)
    DSI_DRIVER_BATCH_ROW_COUNT = 1,                  // SQL_BATCH_ROW_COUNT (uint32)
    DSI_DRIVER_BATCH_SUPPORT = 2,                    // SQL_BATCH_SUPPORT (uint32)
    DSI_DRIVER_DRIVER_NAME = 3,                      // SQL_DRIVER_NAME (wstring)
    DSI_DRIVER_DRIVER_ODBC_VER = 4,                  // SQL_DRIVER_ODBC_VER (wstring "03.80")
    DSI_DRIVER_DRIVER_VER = 5,                       // SQL_DRIVER_VER (wstring)
    DSI_DRIVER_GETDATA_EXTENSIONS = 6,               // SQL_GETDATA_EXTENSIONS (uint32)
    DSI_DRIVER_MAX_ASYNC_CONCURRENT_STATEMENTS = 7,  // uint32
    DSI_DRIVER_MAX_CONCURRENT_ACTIVITIES = 8,        // SQL_MAX_CONCURRENT_ACTIVITIES (uint16)
    DSI_DRIVER_MAX_DRIVER_CONNECTIONS = 9,           // SQL_MAX_DRIVER_CONNECTIONS (uint16)
    DSI_DRIVER_ODBC_INTERFACE_CONFORMANCE = 10,      // SQL_ODBC_INTERFACE_CONFORMANCE (uint32)
    DSI_DRIVER_PARAM_ARRAY_ROW_COUNTS = 11,          // uint32
    DSI_DRIVER_PARAM_ARRAY_SELECTS = 12,             // uint32
    DSI_DRIVER_ROW_UPDATES = 13,                     // SQL_ROW_UPDATES (wstring "N")
    DSI_DRIVER_STRING_DATA_ENCODING = 14,            // int16: 0 UTF-8 (narrow data from the store)
    DSI_DRIVER_WIDE_STRING_DATA_ENCODING = 15,       // int16: 1 UTF-16LE (wide data from the store)
    DSI_DRIVER_SEARCH_PATTERN_ESCAPE = 16,           // SQL_SEARCH_PATTERN_ESCAPE (wstring "\")
    DSI_DRIVER_FILE_USAGE = 17,                      // SQL_FILE_USAGE (uint16)
    DSI_DRIVER_DRIVER_LOCALE = 18,                   // wstring "en-US"
    DSI_DRIVER_PROPERTY_COUNT = 19
};

// Encoding numbers of properties 14 and 15.
const Simba::Support::simba_int16 ENC_UTF8 = 0;
const Simba::Support::simba_int16 ENC_UTF16_LE = 1;

enum DSIConnPropertyKey {
    DSI_CONN_ACCESSIBLE_PROCEDURES = 0,              // wstring "N"
    DSI_CONN_ACCESSIBLE_TABLES = 1,                  // wstring "Y"
    DSI_CONN_ACTIVE_ENVIRONMENTS = 2,                // uint16 0
    DSI_CONN_ALTER_DOMAIN = 3,                       // uint32 0
    DSI_CONN_AGGREGATE_FUNCTIONS = 4,                // uint32 127
    DSI_CONN_ALTER_TABLE = 5,                        // uint32 0
    DSI_CONN_BOOKMARK_PERSISTENCE = 6,               // uint32 0
    DSI_CONN_CATALOG_LOCATION = 7,                   // uint16 SQL_CL_START (1)
    DSI_CONN_CATALOG_NAME = 8,                       // wstring "Y"
    DSI_CONN_CATALOG_NAME_SEPARATOR = 9,             // wstring "."
    DSI_CONN_CATALOG_TERM = 10,                      // wstring "catalog"
    DSI_CONN_CATALOG_USAGE = 11,                     // uint32 SQL_CU_DML_STATEMENTS (1)
    DSI_CONN_COLLATION_SEQ = 12,                     // wstring ""
    DSI_CONN_COLUMN_ALIAS = 13,                      // wstring "Y"
    DSI_CONN_CONCAT_NULL_BEHAVIOR = 14,              // uint16 SQL_CB_NULL (0)
    DSI_CONN_CORRELATION_NAME = 15,                  // uint16 SQL_CN_ANY (2)
    DSI_CONN_ACCESS_MODE = 16,                       // attribute SQL_ATTR_ACCESS_MODE (uint32 0 read-write)
    DSI_CONN_CREATE_VIEW = 17,                       // uint32 0
    DSI_CONN_AUTO_IPD = 18,                          // attribute SQL_ATTR_AUTO_IPD (uint32 1)
    DSI_CONN_CURSOR_COMMIT_BEHAVIOR = 19,            // uint16 SQL_CB_PRESERVE (2)
    DSI_CONN_CURSOR_ROLLBACK_BEHAVIOR = 20,          // uint16 SQL_CB_PRESERVE (2)
    DSI_CONN_CURSOR_SENSITIVITY = 21,                // uint32 SQL_INSENSITIVE (1)
    DSI_CONN_DATA_SOURCE_NAME = 22,                  // wstring "" (the ODBC layer answers the DSN itself)
    DSI_CONN_DDL_INDEX = 23,                         // uint32 0
    DSI_CONN_DEFAULT_TXN_ISOLATION = 24,             // uint32 0 (no transactions)
    DSI_CONN_DESCRIBE_PARAMETER = 25,                // wstring "N"
    DSI_CONN_CONVERT_BIGINT = 26,                    // uint32 0 (CONVERT not supported)
    DSI_CONN_CONVERT_FUNCTIONS = 27,                 // uint32 3 (CONVERT | CAST)
    DSI_CONN_CREATE_ASSERTION = 28,                  // uint32 0
    DSI_CONN_CREATE_CHARACTER_SET = 29,              // uint32 0
    DSI_CONN_CREATE_COLLATION = 30,                  // uint32 0
    DSI_CONN_CREATE_DOMAIN = 31,                     // uint32 0
    DSI_CONN_CREATE_SCHEMA = 32,                     // uint32 0
    DSI_CONN_CREATE_TRANSLATION = 33,                // uint32 0
    DSI_CONN_CREATE_TABLE = 34,                      // uint32 0
    DSI_CONN_DROP_ASSERTION = 35,                    // uint32 0
    DSI_CONN_DROP_CHARACTER_SET = 36,                // uint32 0
    DSI_CONN_DROP_COLLATION = 37,                    // uint32 0
    DSI_CONN_DROP_DOMAIN = 38,                       // uint32 0
    DSI_CONN_DROP_SCHEMA = 39,                       // uint32 0
    DSI_CONN_DATA_SOURCE_READ_ONLY = 40,             // wstring "Y"
    DSI_CONN_DBMS_NAME = 41,                         // wstring "TEXT"
    DSI_CONN_DBMS_VER = 42,                          // wstring "00.00.0000"
    DSI_CONN_DATETIME_LITERALS = 43,                 // uint32 0xFFFF
    DSI_CONN_DROP_TRANSLATION = 44,                  // uint32 0
    DSI_CONN_DROP_VIEW = 45,                         // uint32 0
    DSI_CONN_EXPRESSIONS_IN_ORDERBY = 46,            // wstring "Y"
    DSI_CONN_GROUP_BY = 47,                          // uint16 SQL_GB_GROUP_BY_CONTAINS_SELECT (2)
    DSI_CONN_IDENTIFIER_QUOTE_CHAR = 48,             // wstring "\""
    DSI_CONN_INDEX_KEYWORDS = 49,                    // uint32 SQL_IK_NONE (0)
    DSI_CONN_INFO_SCHEMA_VIEWS = 50,                 // uint32 0
    DSI_CONN_INTEGRITY = 51,                         // wstring "N"
    DSI_CONN_DROP_TABLE = 52,                        // uint32 0
    DSI_CONN_KEYSET_CURSOR_ATTRIBUTES1 = 53,         // uint32 0
    DSI_CONN_KEYSET_CURSOR_ATTRIBUTES2 = 54,         // uint32 0
    DSI_CONN_LIKE_ESCAPE_CLAUSE = 55,                // wstring "Y"
    DSI_CONN_MAX_ASYNC_CONCURRENT_STATEMENTS = 56,   // uint32 0
    DSI_CONN_IDENTIFIER_CASE = 57,                   // uint16 SQL_IC_MIXED (4)
    DSI_CONN_MULT_RESULT_SETS = 58,                  // wstring "N"
    DSI_CONN_MULTIPLE_ACTIVE_TXN = 59,               // wstring "Y"
    DSI_CONN_INSERT_STATEMENT = 60,                  // uint32 7
    DSI_CONN_NEED_LONG_DATA_LEN = 61,                // wstring "N"
    DSI_CONN_KEYWORDS = 62,                          // wstring "" (parser's reserved words)
    DSI_CONN_NON_NULLABLE_COLUMNS = 63,              // uint16 SQL_NNC_NON_NULL (1)
    DSI_CONN_NULL_COLLATION = 64,                    // uint16 SQL_NC_LOW (1)
    DSI_CONN_MAX_BINARY_LITERAL_LEN = 65,            // uint32 0
    DSI_CONN_MAX_CATALOG_NAME_LEN = 66,              // uint16 0
    DSI_CONN_MAX_CHAR_LITERAL_LEN = 67,              // uint32 0
    DSI_CONN_MAX_COLUMN_NAME_LEN = 68,               // uint16 0
    DSI_CONN_MAX_COLUMNS_IN_GROUP_BY = 69,           // uint16 0
    DSI_CONN_MAX_COLUMNS_IN_INDEX = 70,              // uint16 0
    DSI_CONN_MAX_COLUMNS_IN_ORDER_BY = 71,           // uint16 0
    DSI_CONN_MAX_COLUMNS_IN_SELECT = 72,             // uint16 0
    DSI_CONN_MAX_COLUMNS_IN_TABLE = 73,              // uint16 0
    DSI_CONN_MAX_CONCURRENT_ACTIVITIES = 74,         // uint16 0
    DSI_CONN_MAX_CURSOR_NAME_LEN = 75,               // uint16 0
    DSI_CONN_MAX_IDENTIFIER_LEN = 76,                // uint16 255
    DSI_CONN_MAX_INDEX_SIZE = 77,                    // uint32 0
    DSI_CONN_MAX_PROCEDURE_NAME_LEN = 78,            // uint16 0
    DSI_CONN_MAX_ROW_SIZE = 79,                      // uint32 0
    DSI_CONN_MAX_ROW_SIZE_INCLUDES_LONG = 80,        // wstring "N"
    DSI_CONN_MAX_SCHEMA_NAME_LEN = 81,               // uint16 256
    DSI_CONN_MAX_STATEMENT_LEN = 82,                 // uint32 0
    DSI_CONN_MAX_TABLE_NAME_LEN = 83,                // uint16 0
    DSI_CONN_MAX_TABLES_IN_SELECT = 84,              // uint16 0
    DSI_CONN_MAX_USER_NAME_LEN = 85,                 // uint16 0
    DSI_CONN_ORDER_BY_COLUMNS_IN_SELECT = 86,        // wstring "N"
    DSI_CONN_OUTER_JOINS = 87,                       // wstring "Y"
    DSI_CONN_PROCEDURE_TERM = 88,                    // wstring "procedure"
    DSI_CONN_PROCEDURES = 89,                        // wstring "N"
    DSI_CONN_NUMERIC_FUNCTIONS = 90,                 // uint32 0xFFFFFF
    DSI_CONN_ODBC_SQL_CONFORMANCE = 91,              // int16 1
    DSI_CONN_OJ_CAPABILITIES = 92,                   // uint32 127
    DSI_CONN_SCHEMA_TERM = 93,                       // wstring "schema"
    DSI_CONN_SCHEMA_USAGE = 94,                      // uint32 SQL_SU_DML_STATEMENTS (1)
    DSI_CONN_SCROLL_OPTIONS = 95,                    // uint32 SQL_SO_FORWARD_ONLY (1)
    DSI_CONN_SERVER_NAME = 96,                       // wstring ""
    DSI_CONN_SQL_CONFORMANCE = 97,                   // uint32 SQL_SC_SQL92_ENTRY (1)
    DSI_CONN_QUOTED_IDENTIFIER_CASE = 98,            // uint16 SQL_IC_SENSITIVE (3)
    DSI_CONN_STATIC_CURSOR_ATTRIBUTES1 = 99,         // uint32 0
    DSI_CONN_STATIC_CURSOR_ATTRIBUTES2 = 100,        // uint32 0
    DSI_CONN_SUBQUERIES = 101,                       // uint32 0x1F
    DSI_CONN_SPECIAL_CHARACTERS = 102,               // wstring ""
    DSI_CONN_TABLE_TERM = 103,                       // wstring "table"
    DSI_CONN_STRING_FUNCTIONS = 104,                 // uint32 0x77FFF
    DSI_CONN_TXN_CAPABLE = 105,                      // uint16 SQL_TC_NONE (0)
    DSI_CONN_TXN_ISOLATION_OPTION = 106,             // uint32 0
    DSI_CONN_UNION = 107,                            // uint32 SQL_U_UNION | SQL_U_UNION_ALL (3)
    DSI_CONN_USER_NAME = 108,                        // wstring ""
    DSI_CONN_XOPEN_CLI_YEAR = 109,                   // wstring "1995"
    DSI_CONN_POS_OPERATIONS = 110,                   // uint32 0
    DSI_CONN_POSITIONED_STATEMENTS = 111,            // uint32 0
    DSI_CONN_STATIC_SENSITIVITY = 112,               // uint32 0
    DSI_CONN_LOCK_TYPES = 113,                       // uint32 0
    DSI_CONN_FORWARD_ONLY_CURSOR_ATTRIBUTES1 = 114,  // uint32 SQL_CA1_NEXT (1)
    DSI_CONN_FORWARD_ONLY_CURSOR_ATTRIBUTES2 = 115,  // uint32 SQL_CA2_READ_ONLY_CONCURRENCY (1)
    DSI_CONN_DYNAMIC_CURSOR_ATTRIBUTES1 = 116,       // uint32 0
    DSI_CONN_DYNAMIC_CURSOR_ATTRIBUTES2 = 117,       // uint32 0
    DSI_CONN_CONVERT_BINARY = 118,                   // uint32 0
    DSI_CONN_CONVERT_BIT = 119,                      // uint32 0
    DSI_CONN_CONVERT_CHAR = 120,                     // uint32 0
    DSI_CONN_CONVERT_DATE = 121,                     // uint32 0
    DSI_CONN_CONVERT_DECIMAL = 122,                  // uint32 0
    DSI_CONN_CONVERT_DOUBLE = 123,                   // uint32 0
    DSI_CONN_CONVERT_FLOAT = 124,                    // uint32 0
    DSI_CONN_CONVERT_INTEGER = 125,                  // uint32 0
    DSI_CONN_CONVERT_LONGVARCHAR = 126,              // uint32 0
    DSI_CONN_CONVERT_NUMERIC = 127,                  // uint32 0
    DSI_CONN_CONVERT_REAL = 128,                     // uint32 0
    DSI_CONN_CONVERT_SMALLINT = 129,                 // uint32 0
    DSI_CONN_CONVERT_TIME = 130,                     // uint32 0
    DSI_CONN_SYSTEM_FUNCTIONS = 131,                 // uint32 7
    DSI_CONN_CONVERT_TIMESTAMP = 132,                // uint32 0
    DSI_CONN_TIMEDATE_ADD_INTERVALS = 133,           // uint32 0x1FF
    DSI_CONN_TIMEDATE_DIFF_INTERVALS = 134,          // uint32 0x1FF
    DSI_CONN_TIMEDATE_FUNCTIONS = 135,               // uint32 0xFFFFF
    DSI_CONN_CONVERT_TINYINT = 136,                  // uint32 0
    DSI_CONN_CONVERT_VARBINARY = 137,                // uint32 0
    DSI_CONN_CONVERT_VARCHAR = 138,                  // uint32 0
    DSI_CONN_CONVERT_LONGVARBINARY = 139,            // uint32 0
    DSI_CONN_CONVERT_WCHAR = 140,                    // uint32 0
    DSI_CONN_CONVERT_WVARCHAR = 141,                 // uint32 0
    DSI_CONN_CONVERT_WLONGVARCHAR = 142,             // uint32 0
    DSI_CONN_CONVERT_GUID = 143,                     // uint32 0
    DSI_CONN_CONVERT_INTERVAL_DAY_TIME = 144,        // uint32 0
    DSI_CONN_CONVERT_INTERVAL_YEAR_MONTH = 145,      // uint32 0
    DSI_CONN_AGGREGATE_SQL92 = 146,                  // reserved
    DSI_CONN_SQL92_FOREIGN_KEY_DELETE_RULE = 147,    // uint32 0
    DSI_CONN_SQL92_FOREIGN_KEY_UPDATE_RULE = 148,    // uint32 0
    DSI_CONN_SQL92_GRANT = 149,                      // uint32 0
    DSI_CONN_SQL92_NUMERIC_VALUE_FUNCTIONS = 150,    // uint32 0
    DSI_CONN_SQL92_REVOKE = 151,                     // uint32 0
    DSI_CONN_SQL92_ROW_VALUE_CONSTRUCTOR = 152,      // uint32 0
    DSI_CONN_DATETIME_SUB_RESERVED = 153,            // reserved
    DSI_CONN_SQL92_DATETIME_FUNCTIONS = 154,         // uint32 7
    DSI_CONN_STANDARD_CLI_CONFORMANCE = 155,         // uint32 0
    DSI_CONN_MAX_BINARY_RESERVED = 156,              // reserved
    DSI_CONN_ASYNC_DBC_FUNCTIONS = 157,              // uint32 SQL_ASYNC_DBC_NOT_CAPABLE (0)
    DSI_CONN_SQL92_PREDICATES = 158,                 // uint32 16135
    DSI_CONN_ASYNC_NOTIFICATION = 159,               // uint32 0
    DSI_CONN_SQL92_RELATIONAL_JOIN_OPERATORS = 160,  // uint32 346
    DSI_CONN_DRIVER_AWARE_POOLING_SUPPORTED = 161,   // uint32 0
    DSI_CONN_CURRENT_CATALOG = 162,                  // attribute SQL_ATTR_CURRENT_CATALOG (wstring "")
    DSI_CONN_SQL92_STRING_FUNCTIONS = 163,           // uint32 6
    DSI_CONN_SQL92_VALUE_EXPRESSIONS = 164,          // uint32 13
    DSI_CONN_CONNECTION_TIMEOUT = 165,               // attribute SQL_ATTR_CONNECTION_TIMEOUT (uint32 0)
    DSI_CONN_LOGIN_TIMEOUT = 166,                    // attribute SQL_ATTR_LOGIN_TIMEOUT (uint32 0)
    DSI_CONN_AUTOCOMMIT = 167,                       // attribute SQL_ATTR_AUTOCOMMIT (uint32 1)
    DSI_CONN_METADATA_ID = 168,                      // attribute SQL_ATTR_METADATA_ID (uint32 0)
    DSI_CONN_TXN_ISOLATION = 169,                    // attribute SQL_ATTR_TXN_ISOLATION (uint32 0)
    DSI_CONN_PROPERTY_COUNT = 170
};

enum DSIStmtPropertyKey {
    DSI_STMT_MAX_ROWS = 0,       // uint64 0
    DSI_STMT_QUERY_TIMEOUT = 1,  // uint64 0 (seconds)
    DSI_STMT_MAX_LENGTH = 2,     // uint64 0
    DSI_STMT_NOSCAN = 3,         // uint32 SQL_NOSCAN_OFF (0)
    DSI_STMT_PROPERTY_COUNT = 4
};

}  // namespace DSI
}  // namespace Simba

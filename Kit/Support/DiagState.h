// The kit's diagnostic states: a DiagState is a number that the kit maps to
// an SQLSTATE (ODBC 3 form, or ODBC 2 form for ODBC 2 applications).
#pragma once

#include <string>

#include "Kit/Support/Types.h"

namespace Simba {
namespace Support {

typedef simba_int32 DiagState;

// Named states (the number is what matters; the names follow the SQLSTATE).
const DiagState DIAG_GENERAL_WARNING = 1;                    // 01000
const DiagState DIAG_CURSOR_OP_CONFLICT = 2;                 // 01001
const DiagState DIAG_DISCONNECT_ERR = 3;                     // 01002
const DiagState DIAG_NULL_ELIM_IN_SET_FUNC = 4;              // 01003
const DiagState DIAG_STR_RIGHT_TRUNC_WARNING = 5;            // 01004
const DiagState DIAG_PRIV_NOT_REVOKED = 6;                   // 01006
const DiagState DIAG_PRIV_NOT_GRANTED = 7;                   // 01007
const DiagState DIAG_INVALID_CONN_STR_ATTR = 8;              // 01S00
const DiagState DIAG_ERROR_IN_ROW = 9;                       // 01S01
const DiagState DIAG_OPT_VAL_CHANGED = 10;                   // 01S02
const DiagState DIAG_FETCH_BEFORE_FIRST_RESULT_SET = 11;     // 01S06
const DiagState DIAG_FRACTIONAL_TRUNC = 12;                  // 01S07
const DiagState DIAG_ERROR_SAVING_FILE_DSN = 13;             // 01S08
const DiagState DIAG_INVALID_KEYWORD = 14;                   // 01S09
const DiagState DIAG_WRONG_NUM_PARAMS = 15;                  // 07001
const DiagState DIAG_COUNT_FIELD_INCORRECT = 16;             // 07002
const DiagState DIAG_PREPARED_STMT_NOT_CURSOR_SPEC = 17;     // 07005
const DiagState DIAG_RESTRICTED_DATA_TYPE_ATTR_VIOLATION = 18;  // 07006
const DiagState DIAG_INVALID_DESC_INDEX = 19;                // 07009
const DiagState DIAG_INVALID_USE_OF_DEFAULT_PARAM = 20;      // 07S01
const DiagState DIAG_CLIENT_UNABLE_TO_ESTABLISH_CONN = 21;   // 08001
const DiagState DIAG_CONN_NAME_IN_USE = 22;                  // 08002
const DiagState DIAG_CONN_NOT_OPEN = 23;                     // 08003
const DiagState DIAG_SERVER_REJECTED_CONN = 24;              // 08004
const DiagState DIAG_CONN_FAIL_DURING_TRANS = 25;            // 08007
const DiagState DIAG_COMM_LINK_FAILURE = 26;                 // 08S01
const DiagState DIAG_CARDINALITY_VIOLATION = 27;             // 21000
const DiagState DIAG_INSERT_VAL_LIST_MISMATCH = 28;          // 21S01
const DiagState DIAG_DERIVED_TABLE_DEGREE_MISMATCH = 29;     // 21S02
const DiagState DIAG_STR_RIGHT_TRUNC_ERR = 30;               // 22001
const DiagState DIAG_INDICATOR_VAR_REQUIRED = 31;            // 22002
const DiagState DIAG_NUMERIC_OUT_OF_RANGE = 32;              // 22003
const DiagState DIAG_INVALID_DATETIME_FORMAT = 33;           // 22007
const DiagState DIAG_DATETIME_FIELD_OVERFLOW = 34;           // 22008
const DiagState DIAG_DIVISION_BY_ZERO = 35;                  // 22012
const DiagState DIAG_INTERVAL_FIELD_OVERFLOW = 36;           // 22015
const DiagState DIAG_INVALID_CHAR_VAL_FOR_CAST = 37;         // 22018
const DiagState DIAG_INVALID_ESCAPE_CHAR = 38;               // 22019
const DiagState DIAG_INVALID_ESCAPE_SEQ = 39;                // 22025
const DiagState DIAG_STR_LEN_MISMATCH = 40;                  // 22026
const DiagState DIAG_INTEGRITY_CONSTRAINT_VIOLATION = 41;    // 23000
const DiagState DIAG_INVALID_CURSOR_STATE = 42;              // 24000
const DiagState DIAG_INVALID_TRANSACTION_STATE = 43;         // 25000
const DiagState DIAG_TRANSACTION_STATE_UNKNOWN = 44;         // 25S01
const DiagState DIAG_TRANSACTION_STILL_ACTIVE = 45;          // 25S02
const DiagState DIAG_TRANSACTION_ROLLED_BACK = 46;           // 25S03
const DiagState DIAG_INVALID_AUTH_SPEC = 47;                 // 28000
const DiagState DIAG_INVALID_CURSOR_NAME = 48;               // 34000
const DiagState DIAG_DUPLICATE_CURSOR_NAME = 49;             // 3C000
const DiagState DIAG_INVALID_CATALOG_NAME = 50;              // 3D000
const DiagState DIAG_INVALID_SCHEMA_NAME = 51;               // 3F000
const DiagState DIAG_SERIALIZATION_FAILURE = 52;             // 40001
const DiagState DIAG_INTEGRITY_CONSTRAINT_VIOLATION_ROLLBACK = 53;  // 40002
const DiagState DIAG_STMT_COMPLETION_UNKNOWN = 54;           // 40003
const DiagState DIAG_SYNTAX_ERR_OR_ACCESS_VIOLATION = 55;    // 42000
const DiagState DIAG_BASE_TABLE_OR_VIEW_EXISTS = 56;         // 42S01
const DiagState DIAG_BASE_TABLE_OR_VIEW_MISSING = 57;        // 42S02
const DiagState DIAG_INDEX_EXISTS = 58;                      // 42S11
const DiagState DIAG_INDEX_MISSING = 59;                     // 42S12
const DiagState DIAG_COLUMN_EXISTS = 60;                     // 42S21
const DiagState DIAG_COLUMN_MISSING = 61;                    // 42S22
const DiagState DIAG_WITH_CHECK_OPTION_VIOLATION = 62;       // 44000
const DiagState DIAG_GENERAL_ERROR = 63;                     // HY000
const DiagState DIAG_MEM_ALLOC_ERR = 64;                     // HY001
const DiagState DIAG_INVALID_APP_BUFFER_TYPE = 65;           // HY003
const DiagState DIAG_INVALID_SQL_DATA_TYPE = 66;             // HY004
const DiagState DIAG_STMT_NOT_PREPARED = 67;                 // HY007
const DiagState DIAG_OPERATION_CANCELED = 68;                // HY008
const DiagState DIAG_INVALID_USE_OF_NULL_PTR = 69;           // HY009
const DiagState DIAG_FUNC_SQNCE_ERR = 70;                    // HY010
const DiagState DIAG_ATTR_CANT_BE_SET_NOW = 71;              // HY011
const DiagState DIAG_INVALID_TRANSACT_OPCODE = 72;           // HY012
const DiagState DIAG_MEM_MGMT_ERR = 73;                      // HY013
const DiagState DIAG_HANDLE_LIMIT_EXCEEDED = 74;             // HY014
const DiagState DIAG_NO_CURSOR_NAME_AVAILABLE = 75;          // HY015
const DiagState DIAG_CANT_MODIFY_IRD = 76;                   // HY016
const DiagState DIAG_INVALID_USE_OF_AUTO_ALLOC_DESC = 77;    // HY017
const DiagState DIAG_SERVER_DECLINED_CANCEL = 78;            // HY018
const DiagState DIAG_NON_CHAR_BIN_DATA_IN_PIECES = 79;       // HY019
const DiagState DIAG_ATTEMPT_TO_CONCAT_NULL = 80;            // HY020
const DiagState DIAG_INCONSISTENT_DESC_INFO = 81;            // HY021
const DiagState DIAG_INVALID_ATTR_VALUE = 82;                // HY024
const DiagState DIAG_INVALID_STR_OR_BUF_LEN = 83;            // HY090
const DiagState DIAG_INVALID_DESC_FIELD_ID = 84;             // HY091
const DiagState DIAG_INVALID_ATTR_OPT = 85;                  // HY092
const DiagState DIAG_FUNC_TYPE_OUT_OF_RANGE = 86;            // HY095
const DiagState DIAG_INVALID_INFO_TYPE = 87;                 // HY096
const DiagState DIAG_COLUMN_TYPE_OUT_OF_RANGE = 88;          // HY097
const DiagState DIAG_SCOPE_TYPE_OUT_OF_RANGE = 89;           // HY098
const DiagState DIAG_NULLABLE_TYPE_OUT_OF_RANGE = 90;        // HY099
const DiagState DIAG_UNIQUENESS_OPT_OUT_OF_RANGE = 91;       // HY100
const DiagState DIAG_ACCURACY_OPT_OUT_OF_RANGE = 92;         // HY101
const DiagState DIAG_INVALID_RETRIEVAL_CODE = 93;            // HY103
const DiagState DIAG_INVALID_PRECISION_OR_SCALE = 94;        // HY104
const DiagState DIAG_INVALID_PARAM_TYPE = 95;                // HY105
const DiagState DIAG_FETCH_TYPE_OUT_OF_RANGE = 96;           // HY106
const DiagState DIAG_ROW_VAL_OUT_OF_RANGE = 97;              // HY107
const DiagState DIAG_INVALID_CURSOR_POS = 98;                // HY109
const DiagState DIAG_INVALID_DRIVER_COMPLETION = 99;         // HY110
const DiagState DIAG_INVALID_BOOKMARK_VAL = 100;             // HY111
const DiagState DIAG_OPTL_FEAT_NOT_IMPLD = 101;              // HYC00
const DiagState DIAG_TIMEOUT_EXPIRED = 102;                  // HYT00
const DiagState DIAG_CONN_TIMEOUT_EXPIRED = 103;             // HYT01
const DiagState DIAG_DRIVER_NOT_SUPPORT_FUNC = 104;          // IM001
const DiagState DIAG_DSN_NOT_FOUND = 105;                    // IM002
const DiagState DIAG_DRIVER_COULD_NOT_BE_LOADED = 106;       // IM003
const DiagState DIAG_ENV_ALLOC_FAILED = 107;                 // IM004
const DiagState DIAG_CONN_ALLOC_FAILED = 108;                // IM005
const DiagState DIAG_SET_CONN_ATTR_FAILED = 109;             // IM006
const DiagState DIAG_NO_DATA_SOURCE_OR_DRIVER = 110;         // IM007
const DiagState DIAG_DIALOG_FAILED = 111;                    // IM008
const DiagState DIAG_TRANSLATION_DLL_LOAD_FAILED = 112;      // IM009
const DiagState DIAG_DSN_TOO_LONG = 113;                     // IM010
const DiagState DIAG_DRIVER_NAME_TOO_LONG = 114;             // IM011
const DiagState DIAG_DRIVER_KEYWORD_SYNTAX_ERR = 115;        // IM012
const DiagState DIAG_TRACE_FILE_ERR = 116;                   // IM013
const DiagState DIAG_INVALID_FILE_DSN = 117;                 // IM014
const DiagState DIAG_CORRUPT_FILE_DSN = 118;                 // IM015
const DiagState DIAG_CONN_SUSPENDED = 119;                   // HY117
const DiagState DIAG_LAST_STATE = 119;

// The five-character ODBC 3 SQLSTATE of a state; "HY000" for an unknown number.
const char* GetSqlState(DiagState in_state);
// The ODBC 2 SQLSTATE of a state ("S1000" for HY000, "37000" for 42000, ...).
const char* GetOdbc2SqlState(DiagState in_state);
// The ODBC 2 form of an ODBC 3 SQLSTATE text; texts without one are returned unchanged.
std::string MapSqlStateToOdbc2(const std::string& in_odbc3State);
// The DiagState whose ODBC 3 SQLSTATE is in_sqlState; -1 when none.
DiagState GetDiagStateForSqlState(const std::string& in_sqlState);
// True for the warning classes 01xxx.
bool IsWarningSqlState(const std::string& in_sqlState);

}  // namespace Support
}  // namespace Simba

// Catalog (metadata) numbering: metadata table ids, the column tags of the
// catalog functions' result columns, and the restrictions map.
#pragma once

#include <map>

#include "Kit/Support/Types.h"
#include "Kit/Support/simba_wstring.h"

namespace Simba {
namespace DSI {

enum DSIMetadataTableId {
    DSI_TABLES_METADATA = 0,             // SQLTables
    DSI_CATALOGONLY_METADATA = 1,        // SQLTables catalog enumeration
    DSI_SCHEMAONLY_METADATA = 2,         // SQLTables schema enumeration
    DSI_TABLETYPEONLY_METADATA = 3,      // SQLTables table-type enumeration
    DSI_COLUMN_PRIVILEGES_METADATA = 4,  // SQLColumnPrivileges
    DSI_COLUMNS_METADATA = 5,            // SQLColumns
    DSI_FOREIGN_KEYS_METADATA = 6,       // SQLForeignKeys
    DSI_PROCEDURE_COLUMNS_METADATA = 7,  // SQLProcedureColumns
    DSI_PRIMARY_KEYS_METADATA = 8,       // SQLPrimaryKeys
    DSI_PROCEDURES_METADATA = 9,         // SQLProcedures
    DSI_SPECIAL_COLUMNS_METADATA = 10,   // SQLSpecialColumns
    DSI_STATISTICS_METADATA = 11,        // SQLStatistics
    DSI_TABLE_PRIVILEGES_METADATA = 12,  // SQLTablePrivileges
    DSI_TYPE_INFO_METADATA = 13          // SQLGetTypeInfo
};
// One past the last id: the ids are 0 to this less one.
const int DSI_METADATA_TABLE_ID_END = DSI_TYPE_INFO_METADATA + 1;

// Column tags. A catalog result column is served by its tag; the same tag
// stands for the same kind of value in every catalog result, except that
// SQLPrimaryKeys uses the PK tags (29..33, 38) for its table and column.
enum DSIOutputMetadataColumnTag {
    DSI_TABLE_CAT_COLUMN_TAG = 0,
    DSI_TABLE_SCHEM_COLUMN_TAG = 1,
    DSI_TABLE_NAME_COLUMN_TAG = 2,
    DSI_TABLE_TYPE_COLUMN_TAG = 3,
    DSI_REMARKS_COLUMN_TAG = 4,
    DSI_GRANTOR_COLUMN_TAG = 5,
    DSI_GRANTEE_COLUMN_TAG = 6,
    DSI_PRIVILEGE_COLUMN_TAG = 7,
    DSI_IS_GRANTABLE_COLUMN_TAG = 8,
    DSI_SCOPE_COLUMN_TAG = 9,
    DSI_COLUMN_NAME_COLUMN_TAG = 10,
    DSI_PSEUDO_COLUMN_COLUMN_TAG = 11,
    DSI_NON_UNIQUE_COLUMN_TAG = 12,
    DSI_INDEX_QUALIFIER_COLUMN_TAG = 13,
    DSI_INDEX_NAME_COLUMN_TAG = 14,
    DSI_DATA_TYPE_COLUMN_TAG = 15,
    DSI_TYPE_NAME_COLUMN_TAG = 16,
    DSI_COLUMN_SIZE_COLUMN_TAG = 17,
    DSI_BUFFER_LENGTH_COLUMN_TAG = 18,
    DSI_DECIMAL_DIGITS_COLUMN_TAG = 19,
    DSI_NUM_PREC_RADIX_COLUMN_TAG = 20,
    DSI_NULLABLE_COLUMN_TAG = 21,
    DSI_COLUMN_DEF_COLUMN_TAG = 22,
    DSI_SQL_DATA_TYPE_COLUMN_TAG = 23,
    DSI_SQL_DATETIME_SUB_COLUMN_TAG = 24,
    DSI_CHAR_OCTET_LENGTH_COLUMN_TAG = 25,
    DSI_ORDINAL_POSITION_COLUMN_TAG = 26,
    DSI_IS_NULLABLE_COLUMN_TAG = 27,
    DSI_TYPE_COLUMN_TAG = 28,  // SQLStatistics TYPE
    DSI_PK_TABLE_CAT_COLUMN_TAG = 29,
    DSI_PK_TABLE_SCHEM_COLUMN_TAG = 30,
    DSI_PK_TABLE_NAME_COLUMN_TAG = 31,
    DSI_PK_COLUMN_NAME_COLUMN_TAG = 32,
    DSI_PK_NAME_COLUMN_TAG = 33,
    DSI_FK_TABLE_CAT_COLUMN_TAG = 34,
    DSI_FK_TABLE_SCHEM_COLUMN_TAG = 35,
    DSI_FK_TABLE_NAME_COLUMN_TAG = 36,
    DSI_FK_COLUMN_NAME_COLUMN_TAG = 37,
    DSI_KEY_SEQ_COLUMN_TAG = 38,
    DSI_UPDATE_RULE_COLUMN_TAG = 39,
    DSI_DELETE_RULE_COLUMN_TAG = 40,
    DSI_FK_NAME_COLUMN_TAG = 41,
    DSI_DEFERRABILITY_COLUMN_TAG = 42,
    DSI_ASC_OR_DESC_COLUMN_TAG = 43,
    DSI_CARDINALITY_COLUMN_TAG = 44,
    DSI_PAGES_COLUMN_TAG = 45,
    DSI_FILTER_CONDITION_COLUMN_TAG = 46,
    DSI_PROCEDURE_CAT_COLUMN_TAG = 47,
    DSI_PROCEDURE_SCHEM_COLUMN_TAG = 48,
    DSI_PROCEDURE_NAME_COLUMN_TAG = 49,
    DSI_NUM_INPUT_PARAMS_COLUMN_TAG = 50,
    DSI_NUM_OUTPUT_PARAMS_COLUMN_TAG = 51,
    DSI_NUM_RESULT_SETS_COLUMN_TAG = 52,
    DSI_LITERAL_PREFIX_COLUMN_TAG = 53,
    DSI_LITERAL_SUFFIX_COLUMN_TAG = 54,
    DSI_CREATE_PARAMS_COLUMN_TAG = 55,
    DSI_CASE_SENSITIVE_COLUMN_TAG = 56,
    DSI_SEARCHABLE_COLUMN_TAG = 57,
    DSI_UNSIGNED_ATTRIBUTE_COLUMN_TAG = 58,
    DSI_FIXED_PREC_SCALE_COLUMN_TAG = 59,
    DSI_AUTO_UNIQUE_VALUE_COLUMN_TAG = 60,
    DSI_LOCAL_TYPE_NAME_COLUMN_TAG = 61,
    DSI_MINIMUM_SCALE_COLUMN_TAG = 62,
    DSI_MAXIMUM_SCALE_COLUMN_TAG = 63,
    DSI_INTERVAL_PRECISION_COLUMN_TAG = 64,
    DSI_PROCEDURE_TYPE_COLUMN_TAG = 65,
    DSI_COLUMN_TYPE_COLUMN_TAG = 66,  // SQLProcedureColumns COLUMN_TYPE
    // 67..71 reserved
    DSI_USER_DATA_TYPE_COLUMN_TAG = 72,  // the kit's extra column of SQLColumns and SQLGetTypeInfo
    DSI_MAX_COLUMN_TAG = 72
};

// Restrictions: the application's catalog arguments by column tag. An
// argument the application passed as NULL has no entry. Arguments that are
// not names are given as decimal text: SQLSpecialColumns' identifier type
// under DSI_COLUMN_TYPE_COLUMN_TAG, its scope under DSI_SCOPE_COLUMN_TAG and
// nullable under DSI_NULLABLE_COLUMN_TAG; SQLStatistics' unique under
// DSI_NON_UNIQUE_COLUMN_TAG and reserved under DSI_CARDINALITY_COLUMN_TAG;
// SQLGetTypeInfo's data type under DSI_DATA_TYPE_COLUMN_TAG. SQLTables' table
// types go as the application wrote them under DSI_TABLE_TYPE_COLUMN_TAG.
// Tags used for the names: catalog/schema/table/column 0/1/2/10 (tables,
// columns, privileges, statistics, special columns), 29/30/31 for
// SQLPrimaryKeys and the primary-key side of SQLForeignKeys, 34/35/36 for its
// foreign-key side, 47/48/49 and 10 for procedures and procedure columns.
typedef std::map<DSIOutputMetadataColumnTag, Simba::Support::simba_wstring> DSIMetadataRestrictions;

}  // namespace DSI
}  // namespace Simba

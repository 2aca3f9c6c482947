// Small enumerations shared by the DSI interfaces.
#pragma once

#include "Kit/Support/Types.h"

namespace Simba {
namespace DSI {

// Fetch directions of IResult::Move and DSIMetadataSource::Move.
enum DSIDirection {
    DSI_DIR_FIRST = 0,
    DSI_DIR_LAST = 1,
    DSI_DIR_NEXT = 2,
    DSI_DIR_PRIOR = 3,
    DSI_DIR_ABSOLUTE = 4,
    DSI_DIR_RELATIVE = 5,
    DSI_DIR_BOOKMARK = 6
};

// Prompt types of IConnection::PromptDialog.
enum DSIPromptType {
    PROMPT_COMPLETE = 0,  // show every setting (SQL_DRIVER_PROMPT, SQL_DRIVER_COMPLETE)
    PROMPT_REQUIRED = 1   // required settings only (SQL_DRIVER_COMPLETE_REQUIRED)
};

// Column nullability (the values of SQL_NO_NULLS, SQL_NULLABLE, SQL_NULLABLE_UNKNOWN).
enum DSINullable { DSI_NO_NULLS = 0, DSI_NULLABLE = 1, DSI_NULLABLE_UNKNOWN = 2 };

// Column searchability (the values of SQL_PRED_NONE ... SQL_PRED_SEARCHABLE).
enum DSISearchable { DSI_PRED_NONE = 0, DSI_PRED_CHAR = 1, DSI_PRED_BASIC = 2, DSI_PRED_SEARCHABLE = 3 };

// Column updatability (the values of SQL_ATTR_READONLY, SQL_ATTR_WRITE, SQL_ATTR_READWRITE_UNKNOWN).
enum DSIUpdatable { DSI_READ_ONLY = 0, DSI_WRITE = 1, DSI_READWRITE_UNKNOWN = 2 };

// GetRowCount's answer when there is no row count.
const Simba::Support::simba_int64 ROW_COUNT_UNKNOWN = -1;

}  // namespace DSI
}  // namespace Simba

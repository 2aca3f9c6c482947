// IResult: one result of a statement as the ODBC layer reads it.
//
// Reading rows: Move(DSI_DIR_NEXT, 0) makes the next row current (false: no
// more rows); RetrieveData(column, data, offset, maxSize) writes the current
// row's value of a column (from 0) into a SqlData of the column's SQL type
// (made from GetSelectColumns()->GetColumn(i)->GetMetadata(), Reset() before
// each call) and returns true when character data remains beyond
// offset + maxSize. maxSize RETRIEVE_ALL_DATA asks for the whole value.
// CloseCursor ends the reading.
#pragma once

#include "Kit/DSI/DSITypes.h"
#include "Kit/DSI/IColumns.h"
#include "Kit/Support/SqlData.h"
#include "Kit/Support/Types.h"

namespace Simba {
namespace DSI {

using Simba::Support::SqlData;
using Simba::Support::simba_int64;
using Simba::Support::simba_signed_native;

class IResult {
public:
    virtual ~IResult() {}

    // The columns (owned by the result).
    virtual IColumns* GetSelectColumns() = 0;
    virtual bool HasRowCount() = 0;
    // The affected-row count, ROW_COUNT_UNKNOWN (-1) when there is none.
    virtual simba_int64 GetRowCount() = 0;
    virtual bool Move(DSIDirection in_direction, simba_signed_native in_offset) = 0;
    virtual bool RetrieveData(simba_uint16 in_column, SqlData* io_data, simba_signed_native in_offset,
                              simba_signed_native in_maxSize) = 0;
    virtual void CloseCursor() = 0;
};

}  // namespace DSI
}  // namespace Simba

// IResult: one result of a statement as the ODBC layer reads it.
//
// Reading rows: Move(DSI_DIR_NEXT, 0) makes the next row current (false: no
// more rows); RetrieveData(column, data, offset, maxSize) writes the current
// row's value of a column (from 0) into a SqlData of the column's SQL type
// (made from GetSelectColumns()->GetColumn(i)->GetMetadata(), Reset() before
// each call) and returns true when character data remains beyond
// offset + maxSize. maxSize RETRIEVE_ALL_DATA asks for the whole value.
// CloseCursor ends the reading.
//
// A result whose cells are plain values may also hand them out without a
// SqlData: HasCellReads() says so, and ReadCells(first, count, stride) then
// reads count cells, each stride bytes after the one before and naming its
// own column (DSICell::column): the current row's whole value into the field a
// SqlData of the column's type would hold (i and isUnsigned for integers and
// bits, d for real numbers, s and n for text and bytes, ts for dates and
// times), or sets isNull. Text stays in the result while the row is current.
// It fails as RetrieveData does, at the first cell that fails.
#pragma once

#include "Kit/DSI/DSICell.h"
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
    virtual bool HasCellReads() const { return false; }
    // Called only when HasCellReads() is true.
    virtual void ReadCells(DSICell* /*io_first*/, size_t /*in_count*/, size_t /*in_stride*/) {}
};

}  // namespace DSI
}  // namespace Simba

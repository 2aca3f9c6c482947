// DSICell: one cell's value as IResult::ReadCells gives it, and its
// assignment to a SqlData (what RetrieveData gives).
#pragma once

#include <sqltypes.h>

#include <cstddef>
#include <cstdint>

#include "Kit/Support/Types.h"

namespace Simba {
namespace Support {
class SqlData;
}
namespace DSI {

struct DSICell {
    uint16_t column = 0;  // 0-based: the column ReadCells reads into this cell
    bool isNull = false;
    int64_t i = 0;
    bool isUnsigned = false;
    double d = 0;
    const char* s = nullptr;  // UTF-8 text or bytes
    std::size_t n = 0;
    SQL_TIMESTAMP_STRUCT ts{};
};

// Writes a cell of a column of SQL type sqlType (not NULL: the caller checks)
// into data, as RetrieveData does: text from in_offset up to in_maxSize
// bytes, or left where it is when the whole text goes into a SqlData that
// takes views. Returns true when more text remains.
bool AssignCell(const DSICell& cell, Support::simba_int16 sqlType, Support::SqlData* data,
                Support::simba_signed_native in_offset, Support::simba_signed_native in_maxSize);

}  // namespace DSI
}  // namespace Simba

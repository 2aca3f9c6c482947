#pragma once
// The wire column types the driver reads: per type its SQL type, how one
// cell is read and what a row set must hold for it. A result picks each
// column's entry once, when the columns are described.
#include <cstdint>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "Kit/DSI/DSICell.h"
#include "tools/VersionCheckResult.h"

namespace ZelvarDataMessage {
class Column;
}

namespace Simba {
namespace RurevEduve {

// Where a cell's value lands in a DSICell.
enum class ZVCellKind : uint8_t { None, Integer, Real, Text, Timestamp };

struct ZVWireType {
    int wireType;     // ZelvarDataMessage::ColumnType
    int16_t sqlType;  // SQL_BIGINT, SQL_VARCHAR, ...; 0 when the driver cannot describe such a column
    ZVCellKind kind;
    // Reads the value of row r (not NULL) into out; timestamps decode at the
    // given level and throw 22008 when out of range.
    void (*read)(const ZelvarDataMessage::Column& c, int r, ZelvarData::VersionCheckResult level, DSI::DSICell& out);
    // True when the value list the reader takes holds n entries.
    bool (*hasRows)(const ZelvarDataMessage::Column& c, int n);
};

// A result's column types, one entry per column (short lists held inline).
using ZVWireTypeList = boost::container::small_vector<const ZVWireType*, 8>;

// The entry of a wire ColumnType; an unknown type's entry has SQL type 0
// and a reader that refuses the cell.
const ZVWireType& WireTypeOf(int wireType);

// Every wire ColumnType that has an entry, in the table's order.
std::vector<int> ReadableWireTypes();

// The SQL type code of a wire ColumnType, or 0.
inline int16_t SqlTypeOfWireType(int wireType) { return WireTypeOf(wireType).sqlType; }

}  // namespace RurevEduve
}  // namespace Simba

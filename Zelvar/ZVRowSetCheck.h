#pragma once
// Checks a row set against the result's column types before any row is read.
#include <cstdint>
#include <string>
#include <vector>

namespace ZelvarDataMessage {
class RowSet;
class Column;
}  // namespace ZelvarDataMessage

namespace Simba {
namespace RurevEduve {

// The SQL type code (SQL_BIGINT, SQL_VARCHAR, ...) of a wire ColumnType, or
// 0 when the driver cannot describe such a column.
int16_t SqlTypeOfWireType(int wireType);

// True when the column holds, for each of n rows, a null flag and an entry in
// the value list that the SQL type reads.
bool ColumnHasRows(const ZelvarDataMessage::Column& column, int16_t sqlType, int n);

// True when the row set may be read: size >= 0, one Column per described
// column, every needed list at least size long. Otherwise false with a reason.
bool CheckRowSet(const ZelvarDataMessage::RowSet& rows, const std::vector<int16_t>& sqlTypes, std::string& reason);

}  // namespace RurevEduve
}  // namespace Simba

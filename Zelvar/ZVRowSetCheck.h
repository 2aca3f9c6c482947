#pragma once
// Checks a row set against the result's column types before any row is read.
#include <cstdint>
#include <string>

#include "Zelvar/ZVWireTypes.h"

namespace ZelvarDataMessage {
class RowSet;
class Column;
}  // namespace ZelvarDataMessage

namespace Simba {
namespace RurevEduve {

// True when the column holds, for each of n rows, a null flag and an entry in
// the value list that its wire type reads.
bool ColumnHasRows(const ZelvarDataMessage::Column& column, const ZVWireType& type, int n);

// True when the row set may be read: size >= 0, one Column per described
// column (types: each one's wire type), every needed list at least size
// long. Otherwise false with a reason.
bool CheckRowSet(const ZelvarDataMessage::RowSet& rows, const ZVWireTypeList& types, std::string& reason);

}  // namespace RurevEduve
}  // namespace Simba

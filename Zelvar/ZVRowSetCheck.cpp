// Checks that a row set holds, for every column, a null flag and a value of
// its type for each of its rows.
#include "Zelvar/ZVRowSetCheck.h"

#include "ProtoMessages/Generated/ZelvarMessages.pb.h"

#include <sstream>

namespace Simba {
namespace RurevEduve {

bool ColumnHasRows(const ZelvarDataMessage::Column& c, const ZVWireType& type, int n)
{
    return c.isnull_size() >= n && type.hasRows(c, n);
}

bool CheckRowSet(const ZelvarDataMessage::RowSet& rows, const ZVWireTypeList& types, std::string& reason)
{
    const int n = rows.size();
    if (n < 0) {
        reason = "row set size is negative";
        return false;
    }
    if (n == 0) return true;  // an empty row set ends the result and is not read
    if (rows.column_size() < static_cast<int>(types.size())) {
        std::ostringstream os;
        os << "row set has " << rows.column_size() << " columns, metadata describes " << types.size();
        reason = os.str();
        return false;
    }
    for (size_t i = 0; i < types.size(); ++i) {
        if (!ColumnHasRows(rows.column(static_cast<int>(i)), *types[i], n)) {
            std::ostringstream os;
            os << "column " << (i + 1) << " of a row set of " << n << " rows holds fewer values";
            reason = os.str();
            return false;
        }
    }
    return true;
}

}  // namespace RurevEduve
}  // namespace Simba

#include "Zelvar/ZVRowSetCheck.h"

#include "ProtoMessages/Generated/ZelvarMessages.pb.h"

#include <sqlext.h>
#include <sstream>

namespace Simba {
namespace RurevEduve {

int16_t SqlTypeOfWireType(int wireType)
{
    switch (wireType) {
    case ZelvarDataMessage::BIGINT: return SQL_BIGINT;
    case ZelvarDataMessage::CHAR: return SQL_VARCHAR;
    case ZelvarDataMessage::DOUBLE: return SQL_DOUBLE;
    case ZelvarDataMessage::INTEGER: return SQL_INTEGER;
    case ZelvarDataMessage::REAL: return SQL_REAL;
    case ZelvarDataMessage::SMALLINT: return SQL_SMALLINT;
    case ZelvarDataMessage::TIMESTAMP: return SQL_TIMESTAMP;
    case ZelvarDataMessage::VARCHAR: return SQL_VARCHAR;
    default: return 0;
    }
}

bool ColumnHasRows(const ZelvarDataMessage::Column& c, int16_t sqlType, int n)
{
    if (c.isnull_size() < n) return false;
    switch (sqlType) {
    case SQL_BIGINT:
    case SQL_TIMESTAMP: return c.value64_size() >= n;
    case SQL_CHAR:
    case SQL_VARCHAR: return c.valuestring_size() >= n;
    case SQL_INTEGER:
    case SQL_SMALLINT: return c.value32_size() >= n;
    case SQL_REAL: return c.valuefloat_size() >= n;
    case SQL_DOUBLE: return c.valuedouble_size() >= n;
    default: return true;  // not readable anyway: retrieval refuses the type
    }
}

bool CheckRowSet(const ZelvarDataMessage::RowSet& rows, const std::vector<int16_t>& sqlTypes, std::string& reason)
{
    const int n = rows.size();
    if (n < 0) {
        reason = "row set size is negative";
        return false;
    }
    if (n == 0) return true;  // an empty row set ends the result and is not read
    if (rows.column_size() < static_cast<int>(sqlTypes.size())) {
        std::ostringstream os;
        os << "row set has " << rows.column_size() << " columns, metadata describes " << sqlTypes.size();
        reason = os.str();
        return false;
    }
    for (size_t i = 0; i < sqlTypes.size(); ++i) {
        if (!ColumnHasRows(rows.column(static_cast<int>(i)), sqlTypes[i], n)) {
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

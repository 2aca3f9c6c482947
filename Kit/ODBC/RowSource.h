// What the statement layer sees of a result: described columns and
// forward-only rows whose cells are read as the data store wrote them.
#pragma once

#include "Kit/ODBC/Conversions.h"
#include "Kit/Support/SqlData.h"

#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <string>
#include <vector>

namespace Simba {
namespace ODBC {

struct ColumnDesc {
    std::string name;
    std::string label;
    std::string baseColumnName;
    std::string tableName;
    std::string schemaName;
    std::string catalogName;
    std::string typeName;
    std::string literalPrefix;
    std::string literalSuffix;
    std::string localTypeName;
    SQLSMALLINT sqlType = SQL_VARCHAR;  // concise type as the application sees it
    SQLULEN columnSize = 0;
    SQLSMALLINT decimalDigits = 0;
    SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN;
    SQLLEN octetLength = 0;
    SQLLEN displaySize = 0;
    SQLSMALLINT radix = 0;
    bool caseSensitive = false;
    bool isUnsigned = false;
    bool autoUnique = false;
    bool fixedPrecScale = false;
    bool unnamed = false;
    SQLSMALLINT searchable = SQL_PRED_SEARCHABLE;
    SQLSMALLINT updatable = SQL_ATTR_READWRITE_UNKNOWN;
};

// A column's cell as the statement reads it: the converter chosen for the
// column and the cell the row source reads into (cell.column names the
// column, 0-based; the cell shaped for conv, see ShapeView). A bound column
// also keeps where the current row's cell goes and the step to the next row.
struct ColumnCell {
    const ColumnConverter* conv = nullptr;
    CellView cell;
    ConvTarget at;
    SQLLEN dataStep = 0;
    SQLLEN lenStep = 0;
    size_t Col() const { return cell.column; }
    void NextRow()
    {
        if (at.buf) at.buf = static_cast<char*>(at.buf) + dataStep;
        if (at.lenPtr) at.lenPtr = Step(at.lenPtr);
        if (at.indPtr) at.indPtr = Step(at.indPtr);
    }
    SQLLEN* Step(SQLLEN* p) const { return reinterpret_cast<SQLLEN*>(reinterpret_cast<char*>(p) + lenStep); }
};

class RowSource {
public:
    virtual ~RowSource() = default;
    virtual const std::vector<ColumnDesc>& Columns() const = 0;
    // Moves to the next row; false at the end. Throws on failure.
    virtual bool Next() = 0;
    // The SQL type of the SqlData that Read gives for column col.
    virtual SQLSMALLINT StorageType(size_t col) const = 0;
    // The whole value of column col (0-based) of the current row, in storage
    // the source keeps until the next Next or Read of that column. Throws
    // when the cell cannot be decoded; the row stays current.
    virtual const Support::SqlData& Read(size_t col) = 0;
    // The same values of n columns as plain cells, stride bytes apart (a
    // ColumnCell on its own or inside a larger record): each cell gets the
    // value of its column as its conv reads it; isNull for NULL. Text stays
    // as long as what Read gives. Throws at the first cell that cannot be
    // decoded.
    virtual void ReadViews(ColumnCell* cells, size_t n, size_t stride)
    {
        char* at = reinterpret_cast<char*>(cells);
        for (size_t k = 0; k < n; ++k, at += stride) {
            ColumnCell& c = *reinterpret_cast<ColumnCell*>(at);
            c.cell.isNull = !ViewOf(*c.conv, Read(c.cell.column), c.cell);
        }
    }
    virtual void Close() {}
};

// Fills the derived length fields of a column from its type.
void CompleteColumnDesc(ColumnDesc& c);

// A type's concise SQL type as an ODBC 2 or ODBC 3 application sees it.
SQLSMALLINT TypeForVersion(SQLSMALLINT sqlType, bool odbc3);

}  // namespace ODBC
}  // namespace Simba

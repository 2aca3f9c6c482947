// SQL to C data conversion: one matrix of (SQL value kind x C type class)
// converters over a cell read from the result (or from its SqlData). A column's
// converter is chosen once for its C type; every byte written into the
// application's buffer goes through AppBuffer.
#pragma once

#include "Kit/DSI/DSICell.h"
#include "Kit/ODBC/Diagnostics.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cstdint>
#include <string>

namespace Simba {
namespace Support {
class SqlData;
}

namespace ODBC {

// Where a converted value goes.
struct ConvTarget {
    SQLSMALLINT cType = SQL_C_DEFAULT;
    void* buf = nullptr;
    SQLLEN bufLen = 0;           // bytes
    SQLLEN* lenPtr = nullptr;    // octet length
    SQLLEN* indPtr = nullptr;    // indicator (may equal lenPtr)
    SQLSMALLINT precision = 38;  // SQL_C_NUMERIC
    SQLSMALLINT scale = 0;
};

// Progress of SQLGetData on one column.
struct ChunkState {
    size_t offset = 0;     // units already returned
    bool started = false;  // a piece was returned: the scratch form holds the value
    bool done = false;     // whole value returned: the next call gets SQL_NO_DATA
};

// Storage for a cell read in another form than it is stored in (narrow text
// as UTF-16, wide text as UTF-8, bytes as hex digits), reused from cell to
// cell so that converting allocates nothing once it has grown.
struct ConvScratch {
    std::string narrow;
    std::u16string wide;
    bool ascii = false;   // the text being read in pieces is all ASCII
    bool mended = false;  // narrow holds the text being read in pieces, its invalid sequences replaced
};

struct ConvResult {
    SQLRETURN rc = SQL_SUCCESS;
    SqlStateId state{};  // none, or 01004, 01S07, 07006, 22002, 22003, 22008, 22018, HY003
};

// A cell as its converter sees it: the value read from the SqlData (or
// straight from the result), text and bytes left where they are.
struct CellView : DSI::DSICell {
    enum Kind { Integer, Real, Text, WText, Timestamp, Binary };
    Kind kind = Text;
    SQLSMALLINT sqlType = SQL_UNKNOWN_TYPE;  // the SqlData's type
    const char16_t* w = nullptr;             // UTF-16 text
    size_t wn = 0;
};

// What a converter works on: one cell and where it goes.
struct ConvCtx {
    const CellView& v;
    const ConvTarget& t;
    ChunkState* chunk;
    SQLSMALLINT cType;  // resolved (no SQL_C_DEFAULT)
    ConvScratch& scratch;
};

// The conversion of one column's cells into one C type: how the cell is read
// from its SqlData and how it is written, chosen by ChooseConverter.
struct ColumnConverter {
    SQLSMALLINT appType = SQL_UNKNOWN_TYPE;      // the C type as the application named it; none yet
    SQLSMALLINT cType = SQL_C_DEFAULT;           // SQL_C_DEFAULT resolved
    SQLSMALLINT storageType = SQL_UNKNOWN_TYPE;  // the cells' SqlData type
    void (*read)(const Support::SqlData&, CellView&) = nullptr;
    ConvResult (*write)(ConvCtx&) = nullptr;  // null: an unknown C type (HY003)
    unsigned char kind = 0;                   // how the cell is stored
    SQLLEN fixedSize = 0;                     // bytes of a fixed-size C type, 0 for the others
    bool pieces = false;                      // character or binary target: SQLGetData returns pieces
};

// The converter for cells stored as storageType (the SqlData's SQL type) of
// a column described as columnType, into the application's C type cType.
ColumnConverter ChooseConverter(SQLSMALLINT storageType, SQLSMALLINT columnType, SQLSMALLINT cType);

// Gives v the form of conv's cells, before a row source reads into it.
inline void ShapeView(const ColumnConverter& conv, CellView& v)
{
    v.kind = static_cast<CellView::Kind>(conv.kind);
    v.sqlType = conv.storageType;
}

// Reads the cell d as conv reads it into v; false (and v.isNull) for NULL.
bool ViewOf(const ColumnConverter& conv, const Support::SqlData& d, CellView& v);

// ConvertCell's rare cases: the value already returned, a NULL cell, a C
// type without a converter.
ConvResult ConvertCellAside(const CellView& v, const ConvTarget& t, ChunkState* chunk);

// Converts the cell v into t (t.cType is ignored: conv holds the C type):
// SQLGetData's call. chunk holds the progress of pieces for character and
// binary targets (null: the whole value at once); scratch keeps a converted
// form between pieces. The value's own path is inline; a converter is
// reached only for a value not yet returned whole.
inline ConvResult ConvertCell(const ColumnConverter& conv, const CellView& v, const ConvTarget& t, ChunkState* chunk,
                              ConvScratch& scratch)
{
    if ((chunk && chunk->done) || v.isNull || !conv.write) return ConvertCellAside(v, t, chunk);
    ConvCtx c{v, t, chunk, conv.cType, scratch};
    const ConvResult r = conv.write(c);
    if (chunk) {
        chunk->started = true;
        // Fixed-size targets are returned whole: the next SQLGetData has no data.
        if (r.rc != SQL_ERROR && !conv.pieces) chunk->done = true;
    }
    return r;
}

// The same for a bound column's cell (no pieces).
inline ConvResult ConvertBoundCell(const ColumnConverter& conv, const CellView& v, const ConvTarget& t,
                                   ConvScratch& scratch)
{
    return ConvertCell(conv, v, t, nullptr, scratch);
}

// The C type SQL_C_DEFAULT stands for with a given SQL type.
SQLSMALLINT DefaultCType(SQLSMALLINT sqlType);

// Whether a C type code is one the layer knows.
bool IsKnownCType(SQLSMALLINT cType);

// Size of a fixed-length C type (0 for character and binary types).
SQLLEN FixedCTypeSize(SQLSMALLINT cType);

}  // namespace ODBC
}  // namespace Simba

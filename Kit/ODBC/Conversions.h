// SQL to C data conversion: one matrix of (SQL value kind x C type class)
// converters. Every byte written into the application's buffer goes
// through AppBuffer.
#pragma once

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cstdint>
#include <string>

namespace Simba {
namespace ODBC {

// A cell as the data store delivered it.
struct SqlValue {
    enum Kind { Null, Integer, Real, Text, Timestamp, Binary };
    Kind kind = Null;
    SQLSMALLINT sqlType = SQL_UNKNOWN_TYPE;  // the column's concise SQL type
    int64_t i = 0;
    bool isUnsigned = false;
    double d = 0;
    std::string s;        // UTF-8 text or raw bytes
    std::u16string w;     // UTF-16 form of text, filled on demand
    bool haveWide = false;
    SQL_TIMESTAMP_STRUCT ts{};

    static SqlValue MakeNull(SQLSMALLINT t) { SqlValue v; v.sqlType = t; return v; }
    static SqlValue MakeInt(SQLSMALLINT t, int64_t x) { SqlValue v; v.kind = Integer; v.sqlType = t; v.i = x; return v; }
    static SqlValue MakeReal(SQLSMALLINT t, double x) { SqlValue v; v.kind = Real; v.sqlType = t; v.d = x; return v; }
    static SqlValue MakeText(SQLSMALLINT t, std::string x) { SqlValue v; v.kind = Text; v.sqlType = t; v.s = std::move(x); return v; }
    static SqlValue MakeWText(SQLSMALLINT t, std::u16string x);
    static SqlValue MakeTimestamp(SQLSMALLINT t, const SQL_TIMESTAMP_STRUCT& x) { SqlValue v; v.kind = Timestamp; v.sqlType = t; v.ts = x; return v; }

    const std::u16string& Wide();
};

// Where a converted value goes.
struct ConvTarget {
    SQLSMALLINT cType = SQL_C_DEFAULT;
    void* buf = nullptr;
    SQLLEN bufLen = 0;          // bytes
    SQLLEN* lenPtr = nullptr;   // octet length
    SQLLEN* indPtr = nullptr;   // indicator (may equal lenPtr)
    SQLSMALLINT precision = 38; // SQL_C_NUMERIC
    SQLSMALLINT scale = 0;
};

// Progress of SQLGetData on one column.
struct ChunkState {
    size_t offset = 0;   // units already returned
    bool started = false;
    bool done = false;   // whole value returned: the next call gets SQL_NO_DATA
};

struct ConvResult {
    SQLRETURN rc = SQL_SUCCESS;
    const char* state = nullptr;  // 01004, 01S07, 07006, 22002, 22003, 22008, 22018, HY003
};

// Converts v into t. chunk is given by SQLGetData (pieces for character
// and binary targets) and null for bound columns.
ConvResult ConvertToC(SqlValue& v, const ConvTarget& t, ChunkState* chunk);

// The C type SQL_C_DEFAULT stands for with a given SQL type.
SQLSMALLINT DefaultCType(SQLSMALLINT sqlType);

// Whether a C type code is one the layer knows.
bool IsKnownCType(SQLSMALLINT cType);

// Size of a fixed-length C type (0 for character and binary types).
SQLLEN FixedCTypeSize(SQLSMALLINT cType);

// Text form used for SQL_C_CHAR of a non-text value.
std::string FormatTimestamp(const SQL_TIMESTAMP_STRUCT& ts);

// Writes the text of a floating-point value into out (at least 32 bytes):
// "%.15g" (or "%.7g" for single precision), or "%.17g" ("%.9g") when the
// shorter form does not read back as the same value. Returns the length.
size_t FormatRealTo(double d, bool single, char* out);

}  // namespace ODBC
}  // namespace Simba

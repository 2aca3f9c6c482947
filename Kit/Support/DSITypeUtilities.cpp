// DSITypeUtilities: text and bytes written into SqlData piece by piece from an
// offset, the type names, and the type classes of SQL type codes.
#include "Kit/Support/DSITypeUtilities.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include "Kit/Support/UnicodeConvert.h"

namespace Simba {
namespace Support {

namespace {

// Copies [offset, offset + max) of a byte sequence; true when bytes remain after it.
template<typename Setter>
bool OutputBytes(const char* in_bytes, size_t in_length, simba_signed_native in_offset, simba_signed_native in_maxSize,
                 Setter set)
{
    // A negative offset counts from the start. An offset at or past the end still calls the setter
    // with zero bytes, so the buffer ends up holding an empty value rather than being left
    // untouched.
    size_t offset = in_offset < 0 ? 0 : static_cast<size_t>(in_offset);
    if (offset >= in_length) {
        set(in_bytes, 0);
        return false;
    }
    size_t rest = in_length - offset;
    // take is the smaller of the requested size and what is left, and a negative size means all of
    // it. With 10 bytes, offset 4 and size 3, bytes 4 to 6 are written and true is returned
    // because 3 bytes remain.
    size_t take = (in_maxSize < 0 || static_cast<size_t>(in_maxSize) >= rest) ? rest : static_cast<size_t>(in_maxSize);
    set(in_bytes + offset, take);
    return take < rest;
}

// Byte offsets and sizes are halved to whole UTF-16 units, rounding down. With 5 units, offset 4
// and size 3, writing starts at unit 2 and one unit is written; 2 units are left, so the result is
// true.
bool OutputUtf16(const std::u16string& in_units, SqlData* io_data, simba_signed_native in_offset,
                 simba_signed_native in_maxSize)
{
    // Offsets and sizes are in bytes; whole UTF-16 units are written.
    size_t offset = in_offset < 0 ? 0 : static_cast<size_t>(in_offset) / 2;
    if (offset >= in_units.size()) {
        io_data->SetWChars(in_units.data(), 0);
        return false;
    }
    size_t rest = in_units.size() - offset;
    size_t take =
        (in_maxSize < 0 || static_cast<size_t>(in_maxSize) / 2 >= rest) ? rest : static_cast<size_t>(in_maxSize) / 2;
    io_data->SetWChars(in_units.data() + offset, take);
    return take < rest;
}

}  // namespace

bool DSITypeUtilities::OutputString(const char* in_text, simba_unsigned_native in_length, SqlData* io_data,
                                    simba_signed_native in_offset, simba_signed_native in_maxSize)
{
    // With no target, nothing is written and false reports no further data.
    if (!io_data) return false;
    // A null text pointer becomes an SQL NULL value, not empty text.
    if (!in_text) {
        io_data->SetNull(true);
        return false;
    }
    if (io_data->IsWideCharacterData()) {
        // The UTF-8 input is converted before chunking, so offsets here count bytes of the UTF-16
        // text, not bytes of in_text.
        return OutputUtf16(Utf8ToUtf16(in_text, in_length), io_data, in_offset, in_maxSize);
    }
    // Character and binary buffers take the UTF-8 bytes exactly as given.
    return OutputBytes(in_text, in_length, in_offset, in_maxSize,
                       [&](const char* p, size_t n) { io_data->SetChars(p, n); });
}

bool DSITypeUtilities::OutputString(const std::string& in_text, SqlData* io_data, simba_signed_native in_offset,
                                    simba_signed_native in_maxSize)
{
    // The length comes from size(), so embedded zero bytes are kept rather than ending the text.
    return OutputString(in_text.data(), in_text.size(), io_data, in_offset, in_maxSize);
}

bool DSITypeUtilities::OutputWString(const simba_wstring& in_text, SqlData* io_data, simba_signed_native in_offset,
                                     simba_signed_native in_maxSize)
{
    if (!io_data) return false;
    if (in_text.IsNull()) {
        io_data->SetNull(true);
        return false;
    }
    // A wide buffer takes the UTF-16 units directly, with no UTF-8 step in between.
    if (io_data->IsWideCharacterData()) return OutputUtf16(in_text.GetU16String(), io_data, in_offset, in_maxSize);
    // A narrow buffer gets UTF-8, so in this branch offsets and sizes count UTF-8 bytes.
    std::string utf8 = in_text.GetAsUTF8();
    return OutputBytes(utf8.data(), utf8.size(), in_offset, in_maxSize,
                       [&](const char* p, size_t n) { io_data->SetChars(p, n); });
}

const char* DSITypeUtilities::GetTypeNameText(simba_int16 in_sqlType)
{
    // The ODBC 3 date/time codes and the older ODBC 2 codes (SQL_DATE, SQL_TIME, SQL_TIMESTAMP)
    // each get their own name.
    switch (in_sqlType) {
    case SQL_CHAR: return "SQL_CHAR";
    case SQL_VARCHAR: return "SQL_VARCHAR";
    case SQL_LONGVARCHAR: return "SQL_LONGVARCHAR";
    case SQL_WCHAR: return "SQL_WCHAR";
    case SQL_WVARCHAR: return "SQL_WVARCHAR";
    case SQL_WLONGVARCHAR: return "SQL_WLONGVARCHAR";
    case SQL_DECIMAL: return "SQL_DECIMAL";
    case SQL_NUMERIC: return "SQL_NUMERIC";
    case SQL_SMALLINT: return "SQL_SMALLINT";
    case SQL_INTEGER: return "SQL_INTEGER";
    case SQL_REAL: return "SQL_REAL";
    case SQL_FLOAT: return "SQL_FLOAT";
    case SQL_DOUBLE: return "SQL_DOUBLE";
    case SQL_BIT: return "SQL_BIT";
    case SQL_TINYINT: return "SQL_TINYINT";
    case SQL_BIGINT: return "SQL_BIGINT";
    case SQL_BINARY: return "SQL_BINARY";
    case SQL_VARBINARY: return "SQL_VARBINARY";
    case SQL_LONGVARBINARY: return "SQL_LONGVARBINARY";
    case SQL_TYPE_DATE: return "SQL_TYPE_DATE";
    case SQL_TYPE_TIME: return "SQL_TYPE_TIME";
    case SQL_TYPE_TIMESTAMP: return "SQL_TYPE_TIMESTAMP";
    case SQL_DATE: return "SQL_DATE";
    case SQL_TIME: return "SQL_TIME";
    case SQL_TIMESTAMP: return "SQL_TIMESTAMP";
    case SQL_INTERVAL_MONTH: return "SQL_INTERVAL_MONTH";
    case SQL_INTERVAL_YEAR: return "SQL_INTERVAL_YEAR";
    case SQL_INTERVAL_YEAR_TO_MONTH: return "SQL_INTERVAL_YEAR_TO_MONTH";
    case SQL_INTERVAL_DAY: return "SQL_INTERVAL_DAY";
    case SQL_INTERVAL_HOUR: return "SQL_INTERVAL_HOUR";
    case SQL_INTERVAL_MINUTE: return "SQL_INTERVAL_MINUTE";
    case SQL_INTERVAL_SECOND: return "SQL_INTERVAL_SECOND";
    case SQL_INTERVAL_DAY_TO_HOUR: return "SQL_INTERVAL_DAY_TO_HOUR";
    case SQL_INTERVAL_DAY_TO_MINUTE: return "SQL_INTERVAL_DAY_TO_MINUTE";
    case SQL_INTERVAL_DAY_TO_SECOND: return "SQL_INTERVAL_DAY_TO_SECOND";
    case SQL_INTERVAL_HOUR_TO_MINUTE: return "SQL_INTERVAL_HOUR_TO_MINUTE";
    case SQL_INTERVAL_HOUR_TO_SECOND: return "SQL_INTERVAL_HOUR_TO_SECOND";
    case SQL_INTERVAL_MINUTE_TO_SECOND: return "SQL_INTERVAL_MINUTE_TO_SECOND";
    case SQL_GUID: return "SQL_GUID";
    default: return "SQL_UNKNOWN_TYPE";
    }
}

simba_wstring DSITypeUtilities::GetTypeName(simba_int16 in_sqlType)
{
    // The wide name is built anew from the static UTF-8 text on each call.
    return simba_wstring::FromUTF8(GetTypeNameText(in_sqlType));
}

bool DSITypeUtilities::IsApproximateNumericType(simba_int16 t)
{
    return t == SQL_FLOAT || t == SQL_REAL || t == SQL_DOUBLE;
}

bool DSITypeUtilities::IsIntegerType(simba_int16 t)
{
    return t == SQL_TINYINT || t == SQL_BIGINT || t == SQL_INTEGER || t == SQL_SMALLINT;
}

bool DSITypeUtilities::IsExactNumericType(simba_int16 t) { return t == SQL_NUMERIC || t == SQL_DECIMAL; }

bool DSITypeUtilities::IsNumericType(simba_int16 t)
{
    // SQL_BIT counts as numeric even though it is in none of the three subclasses.
    return IsApproximateNumericType(t) || IsIntegerType(t) || IsExactNumericType(t) || t == SQL_BIT;
}

simba_uint32 DSITypeUtilities::GetFixedNumericLength(simba_int16 t)
{
    // These are fixed storage sizes, and SQL_FLOAT is 8 like SQL_DOUBLE. SQL_NUMERIC, SQL_DECIMAL
    // and every non-numeric code give 0.
    switch (t) {
    case SQL_BIT:
    case SQL_TINYINT: return 1;
    case SQL_SMALLINT: return 2;
    case SQL_INTEGER:
    case SQL_REAL: return 4;
    case SQL_BIGINT:
    case SQL_FLOAT:
    case SQL_DOUBLE: return 8;
    default: return 0;
    }
}

bool DSITypeUtilities::IsCharacterType(simba_int16 t)
{
    return t == SQL_CHAR || t == SQL_VARCHAR || t == SQL_LONGVARCHAR;
}

bool DSITypeUtilities::IsWideCharacterType(simba_int16 t)
{
    return t == SQL_WCHAR || t == SQL_WVARCHAR || t == SQL_WLONGVARCHAR;
}

bool DSITypeUtilities::IsBinaryType(simba_int16 t)
{
    return t == SQL_BINARY || t == SQL_VARBINARY || t == SQL_LONGVARBINARY;
}

bool DSITypeUtilities::IsDateTimeType(simba_int16 t)
{
    return t == SQL_TYPE_DATE || t == SQL_TYPE_TIME || t == SQL_TYPE_TIMESTAMP || t == SQL_DATE || t == SQL_TIME ||
           t == SQL_TIMESTAMP;
}

bool DSITypeUtilities::IsIntervalType(simba_int16 t)
{
    // The ODBC interval codes run without gaps from SQL_INTERVAL_YEAR to
    // SQL_INTERVAL_MINUTE_TO_SECOND, so one range test covers all thirteen, SQL_INTERVAL_MONTH
    // included.
    return t >= SQL_INTERVAL_YEAR && t <= SQL_INTERVAL_MINUTE_TO_SECOND;
}

bool DSITypeUtilities::IsSupportedSqlType(simba_int16 t)
{
    // A code is supported when it falls in any class above or is SQL_GUID. Any other code returns
    // false.
    return IsNumericType(t) || IsCharacterType(t) || IsWideCharacterType(t) || IsBinaryType(t) || IsDateTimeType(t) ||
           IsIntervalType(t) || t == SQL_GUID;
}

simba_int16 DSITypeUtilities::SqlConciseToVerboseType(simba_int16 t)
{
    // The ODBC 2 date codes count as date/time too, so SQL_DATE and SQL_TYPE_DATE both map to
    // SQL_DATETIME.
    if (IsDateTimeType(t)) return SQL_DATETIME;
    if (IsIntervalType(t)) return SQL_INTERVAL;
    return t;
}

simba_int16 DSITypeUtilities::SqlTypeToDateTimeIntervalCode(simba_int16 t)
{
    switch (t) {
    case SQL_TYPE_DATE:
    case SQL_DATE: return SQL_CODE_DATE;
    case SQL_TYPE_TIME:
    case SQL_TIME: return SQL_CODE_TIME;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: return SQL_CODE_TIMESTAMP;
    default:
        // Each interval concise code is 100 plus its subcode, so SQL_INTERVAL_DAY_TO_SECOND (110)
        // yields 10, which is SQL_CODE_DAY_TO_SECOND.
        if (IsIntervalType(t)) return static_cast<simba_int16>(t - 100);
        return 0;
    }
}

}  // namespace Support
}  // namespace Simba

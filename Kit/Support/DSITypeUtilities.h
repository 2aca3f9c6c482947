// DSITypeUtilities: text output into SqlData with offset/length chunking,
// type names and type classes of ODBC SQL type codes.
#pragma once

#include <string>

#include "Kit/Support/SqlData.h"
#include "Kit/Support/Types.h"
#include "Kit/Support/simba_wstring.h"

namespace Simba {
namespace Support {

class DSITypeUtilities {
public:
    // Writes narrow (UTF-8) text into io_data from in_offset, at most
    // in_maxSize bytes (RETRIEVE_ALL_DATA or a negative size: the rest).
    // Offsets and sizes count bytes of the buffer's own encoding: UTF-8 for a
    // character (or binary) buffer, UTF-16 for a wide buffer (the text is
    // converted first). Returns true when data remains beyond what was
    // written. An offset at or past the end writes an empty value.
    static bool OutputString(const std::string& in_text, SqlData* io_data, simba_signed_native in_offset = 0,
                             simba_signed_native in_maxSize = RETRIEVE_ALL_DATA);
    static bool OutputString(const char* in_text, simba_unsigned_native in_length, SqlData* io_data,
                             simba_signed_native in_offset, simba_signed_native in_maxSize);
    // The same for wide text. A null in_text sets the buffer NULL and returns false.
    static bool OutputWString(const simba_wstring& in_text, SqlData* io_data, simba_signed_native in_offset = 0,
                              simba_signed_native in_maxSize = RETRIEVE_ALL_DATA);

    // The ODBC constant name of a type code: "SQL_INTEGER", "SQL_TYPE_TIMESTAMP",
    // "SQL_TIMESTAMP", "SQL_WVARCHAR"; "SQL_UNKNOWN_TYPE" for an unknown code.
    static simba_wstring GetTypeName(simba_int16 in_sqlType);
    static const char* GetTypeNameText(simba_int16 in_sqlType);  // the same, as a static text

    static bool IsApproximateNumericType(simba_int16 in_sqlType);  // SQL_FLOAT, SQL_REAL, SQL_DOUBLE
    static bool IsIntegerType(simba_int16 in_sqlType);             // SQL_TINYINT, SQL_BIGINT, SQL_INTEGER, SQL_SMALLINT
    static bool IsExactNumericType(simba_int16 in_sqlType);        // SQL_NUMERIC, SQL_DECIMAL
    static bool IsNumericType(simba_int16 in_sqlType);             // any of the three above or SQL_BIT
    static bool IsCharacterType(simba_int16 in_sqlType);           // SQL_CHAR, SQL_VARCHAR, SQL_LONGVARCHAR
    static bool IsWideCharacterType(simba_int16 in_sqlType);       // SQL_WCHAR, SQL_WVARCHAR, SQL_WLONGVARCHAR
    static bool IsBinaryType(simba_int16 in_sqlType);              // SQL_BINARY, SQL_VARBINARY, SQL_LONGVARBINARY
    static bool IsDateTimeType(simba_int16 in_sqlType);            // date, time, timestamp (ODBC 2 and 3 codes)
    static bool IsIntervalType(simba_int16 in_sqlType);
    static bool IsSupportedSqlType(simba_int16 in_sqlType);

    // SQL_DATETIME (9) for date/time types, SQL_INTERVAL (10) for interval
    // types, the code itself otherwise.
    static simba_int16 SqlConciseToVerboseType(simba_int16 in_sqlType);
    // The datetime or interval subcode (SQL_CODE_DATE, SQL_CODE_YEAR, ...); 0 for other types.
    static simba_int16 SqlTypeToDateTimeIntervalCode(simba_int16 in_sqlType);

    // The bytes of a bit, integer or approximate numeric value; 0 for other types.
    static simba_uint32 GetFixedNumericLength(simba_int16 in_sqlType);
};

}  // namespace Support
}  // namespace Simba

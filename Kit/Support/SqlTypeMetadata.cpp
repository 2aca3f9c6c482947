// SqlTypeMetadata: the defaults of each SQL type (size, precision, scale,
// radix, octet length) and its type-class queries.
#include "Kit/Support/SqlTypeMetadata.h"

#include <cstring>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include "Kit/Support/DSITypeUtilities.h"
#include "Kit/Support/ErrorException.h"

namespace Simba {
namespace Support {

namespace {

struct TypeDefaults {
    simba_uint32 length;
    simba_int16 precision;
    simba_int16 scale;
};

// These defaults apply when a type is first built. Decimals default to precision 38, and
// timestamps to precision and scale 9.
TypeDefaults DefaultsFor(simba_int16 t)
{
    switch (t) {
    case SQL_CHAR:
    case SQL_WCHAR: return {1, 0, 0};
    case SQL_VARCHAR:
    case SQL_WVARCHAR: return {255, 0, 0};
    case SQL_LONGVARCHAR:
    // The long types default to the largest signed 32-bit length.
    case SQL_WLONGVARCHAR: return {2147483647u, 0, 0};
    case SQL_BINARY: return {1, 0, 0};
    case SQL_VARBINARY: return {255, 0, 0};
    case SQL_LONGVARBINARY: return {2147483647u, 0, 0};
    case SQL_DECIMAL:
    case SQL_NUMERIC: return {0, 38, 0};
    case SQL_TYPE_TIME:
    case SQL_TIME: return {0, 0, 0};
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: return {0, 9, 9};
    default: return {0, 0, 0};
    }
}

}  // namespace

SqlTypeMetadata::SqlTypeMetadata(simba_int16 in_sqlType, bool in_isUnsigned)
    : m_sqlType(in_sqlType), m_isUnsigned(in_isUnsigned)
{
    TypeDefaults d = DefaultsFor(in_sqlType);
    m_length = d.length;
    m_precision = d.precision;
    m_scale = d.scale;
}

simba_int16 SqlTypeMetadata::GetVerboseType() const { return DSITypeUtilities::SqlConciseToVerboseType(m_sqlType); }

bool SqlTypeMetadata::IsCharacterType() const { return DSITypeUtilities::IsCharacterType(m_sqlType); }
bool SqlTypeMetadata::IsWideCharacterType() const { return DSITypeUtilities::IsWideCharacterType(m_sqlType); }
bool SqlTypeMetadata::IsBinaryType() const { return DSITypeUtilities::IsBinaryType(m_sqlType); }
bool SqlTypeMetadata::IsIntegerType() const { return DSITypeUtilities::IsIntegerType(m_sqlType); }
bool SqlTypeMetadata::IsExactNumericType() const { return DSITypeUtilities::IsExactNumericType(m_sqlType); }
bool SqlTypeMetadata::IsApproximateNumericType() const { return DSITypeUtilities::IsApproximateNumericType(m_sqlType); }
bool SqlTypeMetadata::IsDateTimeType() const { return DSITypeUtilities::IsDateTimeType(m_sqlType); }
simba_uint32 SqlTypeMetadata::GetColumnSize() const
{
    switch (m_sqlType) {
    case SQL_BIT: return 1;
    case SQL_TINYINT: return 3;
    case SQL_SMALLINT: return 5;
    case SQL_INTEGER: return 10;
    // Unsigned BIGINT needs 20 digits; signed needs 19.
    case SQL_BIGINT: return m_isUnsigned ? 20 : 19;
    case SQL_REAL: return 7;
    case SQL_FLOAT:
    case SQL_DOUBLE: return 15;
    case SQL_DECIMAL:
    case SQL_NUMERIC: return static_cast<simba_uint32>(m_precision);
    case SQL_TYPE_DATE:
    case SQL_DATE: return 10;
    case SQL_TYPE_TIME:
    // hh:mm:ss is 8 characters; a positive scale adds the point and that many digits, so scale 3
    // gives 12.
    case SQL_TIME: return m_scale > 0 ? 9u + static_cast<simba_uint32>(m_scale) : 8u;
    case SQL_TYPE_TIMESTAMP:
    // With the default scale of 9 this gives 29; with scale 0 it gives 19.
    case SQL_TIMESTAMP: return m_scale > 0 ? 20u + static_cast<simba_uint32>(m_scale) : 19u;
    case SQL_GUID: return 36;
    default: return m_length;
    }
}

simba_int16 SqlTypeMetadata::GetDecimalDigits() const
{
    switch (m_sqlType) {
    case SQL_DECIMAL:
    case SQL_NUMERIC:
    case SQL_TYPE_TIME:
    case SQL_TIME:
    case SQL_TYPE_TIMESTAMP:
    // Only decimals and the time types report a scale; every other type reports 0.
    case SQL_TIMESTAMP: return m_scale;
    default: return 0;
    }
}

simba_uint32 SqlTypeMetadata::GetOctetLength() const
{
    if (const simba_uint32 fixed = DSITypeUtilities::GetFixedNumericLength(m_sqlType)) return fixed;
    switch (m_sqlType) {
    case SQL_DECIMAL:
    // Room for a sign and a decimal point: the default precision 38 gives 40.
    case SQL_NUMERIC: return static_cast<simba_uint32>(m_precision) + 2;
    case SQL_TYPE_DATE:
    case SQL_DATE: return 6;
    case SQL_TYPE_TIME:
    case SQL_TIME: return 6;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: return 16;
    case SQL_GUID: return 16;
    case SQL_CHAR:
    case SQL_VARCHAR:
    // 4 bytes per character: VARCHAR 255 gives 1020. Lengths above 0x3FFFFFFF, such as the
    // long-type default, report 0x7FFFFFFF instead of wrapping.
    case SQL_LONGVARCHAR: return m_length > 0x3FFFFFFFu ? 0x7FFFFFFFu : m_length * 4;
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    // 2 bytes per unit: WVARCHAR 255 gives 510, with the same cap.
    case SQL_WLONGVARCHAR: return m_length > 0x3FFFFFFFu ? 0x7FFFFFFFu : m_length * 2;
    default: return m_length;
    }
}

simba_uint32 SqlTypeMetadata::GetDisplaySize() const
{
    switch (m_sqlType) {
    case SQL_BIT: return 1;
    case SQL_TINYINT: return 4;
    case SQL_SMALLINT: return 6;
    case SQL_INTEGER: return 11;
    case SQL_BIGINT: return 20;
    case SQL_REAL: return 14;
    case SQL_FLOAT:
    case SQL_DOUBLE: return 24;
    case SQL_DECIMAL:
    case SQL_NUMERIC: return static_cast<simba_uint32>(m_precision) + 2;
    case SQL_BINARY:
    case SQL_VARBINARY:
    // Two hex digits per byte: VARBINARY 255 gives 510.
    case SQL_LONGVARBINARY: return m_length > 0x3FFFFFFFu ? 0x7FFFFFFFu : m_length * 2;
    default: return GetColumnSize();
    }
}

simba_int16 SqlTypeMetadata::GetNumPrecRadix() const
{
    // Exact numeric is checked first, so a type in both classes reports 10.
    if (IsExactNumericType()) return 10;
    if (IsApproximateNumericType() || IsIntegerType()) return 2;
    return 0;
}

const char* SqlTypeMetadata::GetTypeNameText() const
{
    const char* name = DSITypeUtilities::GetTypeNameText(m_sqlType);
    // Skips 9 characters when the name starts with "SQL_TYPE_" and 4 otherwise: SQL_TYPE_DATE
    // gives DATE and SQL_VARCHAR gives VARCHAR.
    return name + (std::strncmp(name, "SQL_TYPE_", 9) == 0 ? 9 : 4);
}

const char* SqlTypeMetadata::GetLiteralPrefixText() const
{
    // Character and date-time literals share a plain quote; wide character literals get N' and
    // binary literals 0x.
    if (IsCharacterType() || IsDateTimeType()) return "'";
    if (IsWideCharacterType()) return "N'";
    if (IsBinaryType()) return "0x";
    return "";
}

const char* SqlTypeMetadata::GetLiteralSuffixText() const
{
    if (IsCharacterOrWideType() || IsDateTimeType()) return "'";
    return "";
}

simba_wstring SqlTypeMetadata::GetTypeName() const { return simba_wstring(GetTypeNameText()); }

simba_wstring SqlTypeMetadata::GetLiteralPrefix() const
{
    const char* prefix = GetLiteralPrefixText();
    // An empty prefix becomes an empty simba_wstring rather than one built from "".
    return *prefix ? simba_wstring(prefix) : simba_wstring();
}

simba_wstring SqlTypeMetadata::GetLiteralSuffix() const
{
    const char* suffix = GetLiteralSuffixText();
    return *suffix ? simba_wstring(suffix) : simba_wstring();
}

SqlTypeMetadata* SqlTypeMetadataFactory::CreateNewSqlTypeMetadata(simba_int16 in_sqlType, bool in_isUnsigned)
{
    // Unsupported types throw, with the type number as the message argument. Otherwise the caller
    // receives a newly allocated object to delete.
    if (!IsSupportedType(in_sqlType)) {
        throw ErrorException(DIAG_INVALID_SQL_DATA_TYPE, SUPPORT_ERROR, u"InvalidSqlType",
                             std::vector<simba_wstring>{simba_wstring::IntToString(in_sqlType)});
    }
    return new SqlTypeMetadata(in_sqlType, in_isUnsigned);
}

bool SqlTypeMetadataFactory::IsSupportedType(simba_int16 in_sqlType)
{
    return DSITypeUtilities::IsSupportedSqlType(in_sqlType);
}

}  // namespace Support
}  // namespace Simba

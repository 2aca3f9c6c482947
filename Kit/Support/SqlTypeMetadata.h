// SqlTypeMetadata: what the kit knows about a SQL type (ODBC type codes of
// sql.h/sqlext.h), and the factory that makes one with the type's defaults.
#pragma once

#include "Kit/Support/Types.h"
#include "Kit/Support/simba_wstring.h"

namespace Simba {
namespace Support {

class SqlTypeMetadata {
public:
    // in_sqlType is a concise ODBC type code (SQL_INTEGER, SQL_VARCHAR,
    // SQL_TYPE_TIMESTAMP or SQL_TIMESTAMP, ...). Fields take the type's defaults.
    explicit SqlTypeMetadata(simba_int16 in_sqlType, bool in_isUnsigned = false);
    SqlTypeMetadata(const SqlTypeMetadata&) = default;
    SqlTypeMetadata& operator=(const SqlTypeMetadata&) = default;
    SqlTypeMetadata* Clone() const { return new SqlTypeMetadata(*this); }

    simba_int16 GetSqlType() const { return m_sqlType; }  // concise type
    simba_int16 GetVerboseType() const;                   // SQL_DATETIME / SQL_INTERVAL / the type
    bool IsUnsigned() const { return m_isUnsigned; }

    // Length in characters for character types, bytes for binary types; 0 for others.
    simba_uint32 GetLength() const { return m_length; }
    void SetLength(simba_uint32 in_length) { m_length = in_length; }

    bool IsCharacterType() const;      // SQL_CHAR, SQL_VARCHAR, SQL_LONGVARCHAR
    bool IsWideCharacterType() const;  // SQL_WCHAR, SQL_WVARCHAR, SQL_WLONGVARCHAR
    bool IsCharacterOrWideType() const { return IsCharacterType() || IsWideCharacterType(); }
    bool IsBinaryType() const;
    bool IsIntegerType() const;
    bool IsExactNumericType() const;
    bool IsApproximateNumericType() const;
    bool IsDateTimeType() const;

    // ODBC's column size: characters for text, digits for numbers, characters
    // of the text form for date/time types.
    simba_uint32 GetColumnSize() const;
    // ODBC's decimal digits (scale, or fraction digits of time types).
    simba_int16 GetDecimalDigits() const;
    // Bytes of the value as the kit transfers it (UTF-8 / UTF-16 for text).
    simba_uint32 GetOctetLength() const;
    // ODBC's display size.
    simba_uint32 GetDisplaySize() const;
    // 10 for exact numeric, 2 for approximate numeric and integer types, 0 else.
    simba_int16 GetNumPrecRadix() const;
    // The type name an application sees (the ODBC name without "SQL_": "INTEGER",
    // "VARCHAR", "TIMESTAMP", "WVARCHAR").
    simba_wstring GetTypeName() const;
    simba_wstring GetLiteralPrefix() const;
    simba_wstring GetLiteralSuffix() const;
    // The same three as static texts.
    const char* GetTypeNameText() const;
    const char* GetLiteralPrefixText() const;
    const char* GetLiteralSuffixText() const;

private:
    simba_int16 m_sqlType;
    bool m_isUnsigned;
    simba_uint32 m_length;
    simba_int16 m_precision;
    simba_int16 m_scale;
};

// The type-metadata factory.
class SqlTypeMetadataFactory {
public:
    // A new metadata object for the type with its default length, precision
    // and scale; the caller owns it. Throws ErrorException
    // (DIAG_INVALID_SQL_DATA_TYPE, SUPPORT_ERROR, "InvalidSqlType") for an
    // unknown type code.
    static SqlTypeMetadata* CreateNewSqlTypeMetadata(simba_int16 in_sqlType, bool in_isUnsigned = false);
    // True for the type codes the kit knows.
    static bool IsSupportedType(simba_int16 in_sqlType);
};

}  // namespace Support
}  // namespace Simba

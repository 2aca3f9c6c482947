// SqlData: a typed value buffer of one SQL type, written by the data store
// (RetrieveData, GetMetadata) and read by the ODBC layer, which converts it
// to the application's C type.
//
// Storage by SQL type:
//   SQL_BIT, SQL_TINYINT            simba_int8 (simba_uint8 when unsigned)
//   SQL_SMALLINT                    simba_int16 / simba_uint16
//   SQL_INTEGER                     simba_int32 / simba_uint32
//   SQL_BIGINT                      simba_int64 / simba_uint64
//   SQL_REAL                        float
//   SQL_FLOAT, SQL_DOUBLE           double
//   SQL_NUMERIC, SQL_DECIMAL        text (UTF-8 digits, as for SQL_CHAR)
//   SQL_TYPE_DATE / SQL_DATE        TDWDate
//   SQL_TYPE_TIME / SQL_TIME        TDWTime
//   SQL_TYPE_TIMESTAMP/SQL_TIMESTAMP TDWTimestamp
//   SQL_CHAR, SQL_VARCHAR, SQL_LONGVARCHAR    UTF-8 bytes (GetChars)
//   SQL_WCHAR, SQL_WVARCHAR, SQL_WLONGVARCHAR UTF-16 units (GetWChars)
//   SQL_BINARY, SQL_VARBINARY, SQL_LONGVARBINARY bytes (GetChars)
//   SQL_GUID                        16 bytes (GetChars)
//
// A fixed-size value may be written through GetBuffer() (pointer to the
// storage above) or the typed setters; text through SetChars/SetWChars.
// Every write clears the null flag; SetNull(true) sets it. Reset() makes the
// buffer not-null, zero/empty and "not written" (HasBeenWritten() false):
// the ODBC layer resets a buffer before each retrieval and treats a buffer
// left unwritten as NULL.
//
// A buffer whose owner allows it (AllowCharsView) may instead take text as a
// view into the data store's own storage (SetCharsView), valid while the
// store's row is current; GetCharsView reads either form. A copy of such a
// buffer owns its bytes.
#pragma once

#include <string>
#include <string_view>

#include "Kit/Support/SqlTypeMetadata.h"
#include "Kit/Support/TDWTimestamp.h"
#include "Kit/Support/Types.h"

namespace Simba {
namespace Support {

class SqlData {
public:
    explicit SqlData(simba_int16 in_sqlType, bool in_isUnsigned = false);
    explicit SqlData(const SqlTypeMetadata& in_metadata);
    explicit SqlData(const SqlTypeMetadata* in_metadata);
    SqlData(const SqlData& in_other);
    SqlData& operator=(const SqlData& in_other);

    const SqlTypeMetadata* GetMetadata() const { return &m_metadata; }
    simba_int16 GetSqlType() const { return m_metadata.GetSqlType(); }
    bool IsUnsigned() const { return m_metadata.IsUnsigned(); }
    bool IsCharacterData() const;      // stored as UTF-8 bytes (char, numeric text, binary)
    bool IsWideCharacterData() const;  // stored as UTF-16 units

    void Reset();
    bool IsNull() const { return m_isNull; }
    void SetNull(bool in_isNull);
    bool HasBeenWritten() const { return m_written; }

    // Fixed-size storage of the type (see above); marks the value written and not null.
    void* GetBuffer();
    const void* GetBuffer() const;
    // Bytes of the value: the fixed size, or the length of the text or binary data.
    simba_uint32 GetLength() const;

    // Typed setters (each marks the value written and not null).
    void SetInt8(simba_int8 in_value) { StoreFixed(KIND_I8, &Fixed::i8, in_value); }
    void SetUInt8(simba_uint8 in_value) { StoreFixed(KIND_U8, &Fixed::u8, in_value); }
    void SetInt16(simba_int16 in_value) { StoreFixed(KIND_I16, &Fixed::i16, in_value); }
    void SetUInt16(simba_uint16 in_value) { StoreFixed(KIND_U16, &Fixed::u16, in_value); }
    void SetInt32(simba_int32 in_value) { StoreFixed(KIND_I32, &Fixed::i32, in_value); }
    void SetUInt32(simba_uint32 in_value) { StoreFixed(KIND_U32, &Fixed::u32, in_value); }
    void SetInt64(simba_int64 in_value) { StoreFixed(KIND_I64, &Fixed::i64, in_value); }
    void SetUInt64(simba_uint64 in_value) { StoreFixed(KIND_U64, &Fixed::u64, in_value); }
    void SetFloat(float in_value) { StoreFixed(KIND_F32, &Fixed::f32, in_value); }
    void SetDouble(double in_value) { StoreFixed(KIND_F64, &Fixed::f64, in_value); }
    void SetDate(const TDWDate& in_value) { StoreDated(m_date, in_value); }
    void SetTime(const TDWTime& in_value) { StoreDated(m_time, in_value); }
    void SetTimestamp(const TDWTimestamp& in_value) { StoreDated(m_timestamp, in_value); }
    void SetChars(const char* in_bytes, simba_unsigned_native in_length);
    void SetChars(const std::string& in_bytes) { SetChars(in_bytes.data(), in_bytes.size()); }
    void AppendChars(const char* in_bytes, simba_unsigned_native in_length);
    void SetWChars(const char16_t* in_units, simba_unsigned_native in_length);
    void SetWChars(const std::u16string& in_units) { SetWChars(in_units.data(), in_units.size()); }
    void AppendWChars(const char16_t* in_units, simba_unsigned_native in_length);
    // Text left where the data store keeps it (see above).
    void AllowCharsView(bool in_allow) { m_viewAllowed = in_allow; }
    bool IsCharsViewAllowed() const { return m_viewAllowed; }
    void SetCharsView(const char* in_bytes, simba_unsigned_native in_length)
    {
        MarkWritten();
        m_view = in_bytes;
        m_viewLength = in_length;
    }

    // Typed getters. A number reads back whatever width it was written with
    // (SetInt64 into a SQL_INTEGER buffer reads as GetInt32 cast to 32 bits,
    // GetAsInt64 gives the full value); a value written through GetBuffer()
    // has the width of the buffer's SQL type.
    simba_int8 GetInt8() const { return static_cast<simba_int8>(GetAsInt64()); }
    simba_uint8 GetUInt8() const { return static_cast<simba_uint8>(GetAsInt64()); }
    simba_int16 GetInt16() const;
    simba_uint16 GetUInt16() const;
    simba_int32 GetInt32() const;
    simba_uint32 GetUInt32() const;
    simba_int64 GetInt64() const;
    float GetFloat() const { return static_cast<float>(GetAsDouble()); }
    double GetDouble() const { return GetAsDouble(); }
    const TDWDate& GetDate() const { return m_date; }
    const TDWTime& GetTime() const { return m_time; }
    const TDWTimestamp& GetTimestamp() const { return m_timestamp; }
    const std::string& GetChars() const { return m_chars; }
    std::string_view GetCharsView() const
    {
        return m_view ? std::string_view(m_view, m_viewLength) : std::string_view(m_chars);
    }
    const std::u16string& GetWChars() const { return m_wchars; }

    // Any numeric value widened to 64 bits (floats truncated).
    simba_int64 GetAsInt64() const;
    // Any numeric value as a double.
    double GetAsDouble() const;
    // True when the number was stored as float or double.

private:
    enum StoredKind {
        KIND_NONE,
        KIND_I8,
        KIND_U8,
        KIND_I16,
        KIND_U16,
        KIND_I32,
        KIND_U32,
        KIND_I64,
        KIND_U64,
        KIND_F32,
        KIND_F64
    };
    void MarkWritten()
    {
        m_written = true;
        m_isNull = false;
    }
    StoredKind KindOfType() const;
    void OwnView();

    StoredKind m_kind;
    StoredKind m_typeKind;  // the kind of the SQL type, for Reset
    bool m_dirty = true;    // dates, times or text written since the last Reset

    SqlTypeMetadata m_metadata;
    bool m_isNull;
    bool m_written;
    union Fixed {
        simba_int8 i8;
        simba_uint8 u8;
        simba_int16 i16;
        simba_uint16 u16;
        simba_int32 i32;
        simba_uint32 u32;
        simba_int64 i64;
        simba_uint64 u64;
        float f32;
        double f64;
    } m_fixed;
    // Writes one fixed-size value, the rest of the storage zeroed.
    template<typename T> void StoreFixed(StoredKind in_kind, T Fixed::*in_member, T in_value)
    {
        MarkWritten();
        m_kind = in_kind;
        m_fixed.u64 = 0;
        m_fixed.*in_member = in_value;
    }
    // Writes a date, time or timestamp.
    template<typename T> void StoreDated(T& out_member, const T& in_value)
    {
        MarkWritten();
        m_dirty = true;
        out_member = in_value;
    }
    TDWDate m_date;
    TDWTime m_time;
    TDWTimestamp m_timestamp;
    std::string m_chars;
    std::u16string m_wchars;
    const char* m_view = nullptr;  // text in the data store's storage, or null
    simba_unsigned_native m_viewLength = 0;
    bool m_viewAllowed = false;
};

}  // namespace Support
}  // namespace Simba

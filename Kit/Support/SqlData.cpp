// SqlData: construction for a SQL type, copies, and the typed setters and
// getters of its value buffer.
#include "Kit/Support/SqlData.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cstring>

#include "Kit/Support/DSITypeUtilities.h"

namespace Simba {
namespace Support {

SqlData::SqlData(simba_int16 in_sqlType, bool in_isUnsigned) : m_metadata(in_sqlType, in_isUnsigned)
{
    // m_metadata is initialised before this body runs, so KindOfType can read it. Reset then
    // copies m_typeKind into m_kind, and because m_dirty starts true it clears every field.
    m_typeKind = KindOfType();
    Reset();
}

SqlData::SqlData(const SqlTypeMetadata& in_metadata) : m_metadata(in_metadata)
{
    m_typeKind = KindOfType();
    Reset();
}

SqlData::SqlData(const SqlTypeMetadata* in_metadata)
    : m_metadata(in_metadata ? *in_metadata : SqlTypeMetadata(SQL_VARCHAR))
{
    m_typeKind = KindOfType();
    Reset();
}

SqlData::SqlData(const SqlData& in_other)
    : m_kind(in_other.m_kind), m_typeKind(in_other.m_typeKind), m_metadata(in_other.m_metadata),
      m_isNull(in_other.m_isNull), m_written(in_other.m_written), m_fixed(in_other.m_fixed), m_date(in_other.m_date),
      m_time(in_other.m_time), m_timestamp(in_other.m_timestamp), m_chars(in_other.m_chars), m_wchars(in_other.m_wchars)
{
    // A source that holds a view gets its bytes copied into m_chars, so the copy never points into
    // the data store. m_view stays null, and m_dirty keeps its default of true.
    if (in_other.m_view) m_chars.assign(in_other.m_view, in_other.m_viewLength);
}

SqlData& SqlData::operator=(const SqlData& in_other)
{
    if (this == &in_other) return *this;
    m_kind = in_other.m_kind;
    m_typeKind = in_other.m_typeKind;
    // Marked dirty so the next Reset clears dates and text copied from the source.
    m_dirty = true;
    m_metadata = in_other.m_metadata;
    m_isNull = in_other.m_isNull;
    m_written = in_other.m_written;
    m_fixed = in_other.m_fixed;
    m_date = in_other.m_date;
    m_time = in_other.m_time;
    m_timestamp = in_other.m_timestamp;
    if (in_other.m_view)
        m_chars.assign(in_other.m_view, in_other.m_viewLength);
    else
        m_chars = in_other.m_chars;
    m_wchars = in_other.m_wchars;
    // The copy owns its bytes, so any view this buffer held is dropped.
    m_view = nullptr;
    m_viewLength = 0;
    return *this;
}

// Text held as a view becomes the buffer's own before it is changed.
void SqlData::OwnView()
{
    if (!m_view) return;
    m_dirty = true;
    // After this, writes change only this buffer and never the store's bytes.
    m_chars.assign(m_view, m_viewLength);
    m_view = nullptr;
    m_viewLength = 0;
}

bool SqlData::IsCharacterData() const
{
    simba_int16 t = GetSqlType();
    // Exact numeric types count because decimals are stored as digit text; a GUID is stored as 16
    // bytes.
    return DSITypeUtilities::IsCharacterType(t) || DSITypeUtilities::IsBinaryType(t) ||
           DSITypeUtilities::IsExactNumericType(t) || t == SQL_GUID;
}

bool SqlData::IsWideCharacterData() const { return DSITypeUtilities::IsWideCharacterType(GetSqlType()); }

void SqlData::Reset()
{
    m_isNull = false;
    m_written = false;
    m_kind = m_typeKind;
    // Zeroing the 8-byte member clears every narrower member of the union as well.
    m_fixed.u64 = 0;
    // Only what a write since the last reset may have changed.
    if (m_dirty) {
        m_date = TDWDate();
        m_time = TDWTime();
        m_timestamp = TDWTimestamp();
        m_chars.clear();
        m_wchars.clear();
        m_dirty = false;
    }
    m_view = nullptr;
    m_viewLength = 0;
}

void SqlData::SetNull(bool in_isNull)
{
    m_isNull = in_isNull;
    m_written = true;
}

SqlData::StoredKind SqlData::KindOfType() const
{
    bool u = IsUnsigned();
    // SQL_BIT shares the 8-bit kinds. Text, date and other types give KIND_NONE, which GetAsInt64
    // reads as i64.
    switch (GetSqlType()) {
    case SQL_BIT:
    case SQL_TINYINT: return u ? KIND_U8 : KIND_I8;
    case SQL_SMALLINT: return u ? KIND_U16 : KIND_I16;
    case SQL_INTEGER: return u ? KIND_U32 : KIND_I32;
    case SQL_BIGINT: return u ? KIND_U64 : KIND_I64;
    case SQL_REAL: return KIND_F32;
    case SQL_FLOAT:
    case SQL_DOUBLE: return KIND_F64;
    default: return KIND_NONE;
    }
}

void* SqlData::GetBuffer()
{
    MarkWritten();
    // The view is copied in first so the returned pointer is writable and owned.
    OwnView();
    m_dirty = true;
    // The caller may write any width, so the number is read back at the SQL type's width. For
    // example, SetInt64 then GetBuffer on SQL_INTEGER switches m_kind to KIND_I32.
    m_kind = m_typeKind;
    return const_cast<void*>(static_cast<const SqlData*>(this)->GetBuffer());
}

const void* SqlData::GetBuffer() const
{
    switch (GetSqlType()) {
    case SQL_TYPE_DATE:
    case SQL_DATE: return &m_date;
    case SQL_TYPE_TIME:
    case SQL_TIME: return &m_time;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: return &m_timestamp;
    default:
        // Character data returns the view when one is set, else the owned bytes.
        if (IsCharacterData()) return m_view ? m_view : m_chars.data();
        if (IsWideCharacterData()) return m_wchars.data();
        return &m_fixed;
    }
}

simba_uint32 SqlData::GetLength() const
{
    // Fixed numeric sizes come from DSITypeUtilities first; a zero result falls through to the
    // switch.
    if (const simba_uint32 fixed = DSITypeUtilities::GetFixedNumericLength(GetSqlType())) return fixed;
    switch (GetSqlType()) {
    case SQL_TYPE_DATE:
    case SQL_DATE: return sizeof(TDWDate);
    case SQL_TYPE_TIME:
    case SQL_TIME: return sizeof(TDWTime);
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: return sizeof(TDWTimestamp);
    default:
        // Wide text counts 2 bytes per UTF-16 unit: u"ab" gives 4.
        if (IsWideCharacterData()) return static_cast<simba_uint32>(m_wchars.size() * 2);
        return static_cast<simba_uint32>(m_view ? m_viewLength : m_chars.size());
    }
}

void SqlData::SetChars(const char* in_bytes, simba_unsigned_native in_length)
{
    MarkWritten();
    m_dirty = true;
    // Any view is dropped without copying, since its bytes are replaced anyway.
    m_view = nullptr;
    m_viewLength = 0;
    // A null pointer leaves empty text that is still written and not null.
    if (in_bytes)
        m_chars.assign(in_bytes, in_length);
    else
        m_chars.clear();
}

void SqlData::AppendChars(const char* in_bytes, simba_unsigned_native in_length)
{
    MarkWritten();
    m_dirty = true;
    // The view is copied first, so appending "c" to a view of "ab" gives "abc" in m_chars.
    OwnView();
    if (in_bytes) m_chars.append(in_bytes, in_length);
}

void SqlData::SetWChars(const char16_t* in_units, simba_unsigned_native in_length)
{
    MarkWritten();
    m_dirty = true;
    if (in_units)
        m_wchars.assign(in_units, in_length);
    else
        m_wchars.clear();
}

void SqlData::AppendWChars(const char16_t* in_units, simba_unsigned_native in_length)
{
    MarkWritten();
    m_dirty = true;
    if (in_units) m_wchars.append(in_units, in_length);
}

// The narrower getters truncate the 64-bit value: 4294967301 written with SetInt64 reads as 5
// through GetInt32.
simba_int16 SqlData::GetInt16() const { return static_cast<simba_int16>(GetAsInt64()); }
simba_uint16 SqlData::GetUInt16() const { return static_cast<simba_uint16>(GetAsInt64()); }
simba_int32 SqlData::GetInt32() const { return static_cast<simba_int32>(GetAsInt64()); }
simba_uint32 SqlData::GetUInt32() const { return static_cast<simba_uint32>(GetAsInt64()); }
simba_int64 SqlData::GetInt64() const { return GetAsInt64(); }
simba_int64 SqlData::GetAsInt64() const
{
    // Unsigned kinds zero-extend. U64 values above the signed maximum wrap negative, and floats
    // truncate toward zero, so -2.7 gives -2.
    switch (m_kind) {
    case KIND_I8: return m_fixed.i8;
    case KIND_U8: return m_fixed.u8;
    case KIND_I16: return m_fixed.i16;
    case KIND_U16: return m_fixed.u16;
    case KIND_I32: return m_fixed.i32;
    case KIND_U32: return m_fixed.u32;
    case KIND_I64: return m_fixed.i64;
    case KIND_U64: return static_cast<simba_int64>(m_fixed.u64);
    case KIND_F32: return static_cast<simba_int64>(m_fixed.f32);
    case KIND_F64: return static_cast<simba_int64>(m_fixed.f64);
    default: return m_fixed.i64;
    }
}

double SqlData::GetAsDouble() const
{
    switch (m_kind) {
    case KIND_F32: return m_fixed.f32;
    case KIND_F64: return m_fixed.f64;
    // U64 converts directly, so large unsigned values stay positive instead of going through the
    // signed path.
    case KIND_U64: return static_cast<double>(m_fixed.u64);
    default: return static_cast<double>(GetAsInt64());
    }
}

}  // namespace Support
}  // namespace Simba

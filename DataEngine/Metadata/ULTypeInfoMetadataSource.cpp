// ULTypeInfoMetadataSource: the nine fixed SQLGetTypeInfo rows, named in the
// ODBC 3 or ODBC 2 form, answered without the server.
#include "DataEngine/Metadata/ULTypeInfoMetadataSource.h"

#include <sqlext.h>

#include "DataEngine/Metadata/ULSourceSupport.h"

namespace Simba {
namespace RurevEduve {

using namespace Simba::Support;
using namespace Simba::DSI;

namespace {
// Stores a 16-bit value at the width of the output column: INTEGER takes it as 32 bits, BIGINT as
// 64, and any other type as 16.
void WriteInt16(SqlData* data, simba_int16 v)
{
    if (data->GetSqlType() == SQL_INTEGER)
        data->SetInt32(v);
    else if (data->GetSqlType() == SQL_BIGINT)
        data->SetInt64(v);
    else
        data->SetInt16(v);
}

// The 32-bit counterpart: SMALLINT gets the value cast to 16 bits and BIGINT widens it. The sizes
// and radixes written here are at most 4096, so they fit in 16 bits.
void WriteInt32(SqlData* data, simba_int32 v)
{
    if (data->GetSqlType() == SQL_SMALLINT)
        data->SetInt16(static_cast<simba_int16>(v));
    else if (data->GetSqlType() == SQL_BIGINT)
        data->SetInt64(v);
    else
        data->SetInt32(v);
}

// Marks the column NULL and returns false, as the fixed-width cases do.
bool Null(SqlData* data)
{
    data->SetNull(true);
    return false;
}

}  // namespace

ULTypeInfoMetadataSource::ULTypeInfoMetadataSource(const DSIMetadataRestrictions& restrictions, bool odbc3)
    : DSIMetadataSource(restrictions), m_current(0), m_started(false)
{
    m_rows.reserve(25);
    const simba_int16 ts = odbc3 ? SQL_TYPE_TIMESTAMP : SQL_TIMESTAMP;
    // Appends a row with the given type, size and searchable value and TypeInfoRow defaults for
    // the rest. It returns the row so the caller can fill it in before the next add.
    auto add = [this](simba_int16 type, simba_uint32 size, int searchable) -> TypeInfoRow& {
        TypeInfoRow r;
        r.sqlType = type;
        r.columnSize = size;
        r.searchable = static_cast<simba_int16>(searchable);
        m_rows.push_back(r);
        return m_rows.back();
    };
    // Numeric rows use searchable 2, ODBC's SQL_PRED_BASIC (every comparison but LIKE). The string
    // and timestamp rows use 3, SQL_SEARCHABLE.
    add(SQL_INTEGER, 10, 2);
    add(SQL_BIGINT, 19, 2);
    add(SQL_FLOAT, 15, 2);
    add(SQL_DOUBLE, 15, 2);
    // Two VARCHAR rows: the one named STRING comes first, then the one with the ODBC name.
    for (int variant : {1, 0}) {
        TypeInfoRow& r = add(SQL_VARCHAR, 4096, 3);
        r.literalPrefix = simba_wstring("'");
        r.literalSuffix = simba_wstring("'");
        r.createParams = simba_wstring("max length");
        r.caseSensitive = 1;
        r.nameVariant = variant;
    }
    // Three timestamp rows, named by the ODBC name, TIMESTAMP and TIMESTAMP32 in that order. The
    // USER_DATA_TYPE column tells them apart.
    for (int variant : {0, 3, 2}) {
        TypeInfoRow& r = add(ts, 29, 3);
        r.literalPrefix = simba_wstring("'");
        r.literalSuffix = simba_wstring("'");
        r.nameVariant = variant;
    }
}

ULTypeInfoMetadataSource::~ULTypeInfoMetadataSource() = default;

void ULTypeInfoMetadataSource::Reset()
{
    m_started = false;
    m_current = 0;
}

// Moves forward only and ignores the offset. The first call goes to row 0, and later calls advance
// but stop one past the end. With nine rows, the ninth call returns true on row 8, and every later
// call returns false.
bool ULTypeInfoMetadataSource::Move(DSIDirection direction, simba_signed_native)
{
    if (direction != DSI_DIR_NEXT) throw SourceError("ULResultSetTraverseDirNotSupported");
    if (!m_started) {
        m_started = true;
        m_current = 0;
    } else if (m_current < m_rows.size()) {
        ++m_current;
    }
    return m_current < m_rows.size();
}

// Variant 0 uses the type utilities' name for the concise type, without its first four characters.
// The other variants have fixed names.
simba_wstring ULTypeInfoMetadataSource::TypeName(const TypeInfoRow& row)
{
    switch (row.nameVariant) {
    case 1: return simba_wstring("STRING");
    case 2: return simba_wstring("TIMESTAMP32");
    case 3: return simba_wstring("TIMESTAMP");
    default: return DSITypeUtilities::GetTypeName(row.sqlType).Substr(4);
    }
}

bool ULTypeInfoMetadataSource::GetMetadata(DSIOutputMetadataColumnTag tag, SqlData* data, simba_signed_native offset,
                                           simba_signed_native maxSize)
{
    if (!m_started || m_current >= m_rows.size()) throw SourceError("ULMetadataColumnNotFound");
    const TypeInfoRow& r = m_rows[m_current];
    const simba_int16 t = r.sqlType;
    switch (tag) {
    case DSI_DATA_TYPE_COLUMN_TAG: WriteInt16(data, t); return false;
    case DSI_TYPE_NAME_COLUMN_TAG:
    // Both name columns give the same text, copied out piece by piece through offset and maxSize.
    case DSI_LOCAL_TYPE_NAME_COLUMN_TAG: return DSITypeUtilities::OutputWString(TypeName(r), data, offset, maxSize);
    case DSI_COLUMN_SIZE_COLUMN_TAG: WriteInt32(data, static_cast<simba_int32>(r.columnSize)); return false;
    // Approximate numeric and integer types report radix 2, exact numeric types 10, and anything
    // else NULL.
    case DSI_NUM_PREC_RADIX_COLUMN_TAG:
        if (DSITypeUtilities::IsApproximateNumericType(t) || DSITypeUtilities::IsIntegerType(t)) {
            WriteInt32(data, 2);
            return false;
        }
        if (DSITypeUtilities::IsExactNumericType(t)) {
            WriteInt32(data, 10);
            return false;
        }
        return Null(data);
    case DSI_NULLABLE_COLUMN_TAG: WriteInt16(data, r.nullable); return false;
    case DSI_SQL_DATA_TYPE_COLUMN_TAG: WriteInt16(data, DSITypeUtilities::SqlConciseToVerboseType(t)); return false;
    case DSI_SQL_DATETIME_SUB_COLUMN_TAG: {
        const simba_int16 sub = DSITypeUtilities::SqlTypeToDateTimeIntervalCode(t);
        if (sub == 0) return Null(data);
        WriteInt16(data, sub);
        return false;
    }
    case DSI_LITERAL_PREFIX_COLUMN_TAG: return DSITypeUtilities::OutputWString(r.literalPrefix, data, offset, maxSize);
    case DSI_LITERAL_SUFFIX_COLUMN_TAG: return DSITypeUtilities::OutputWString(r.literalSuffix, data, offset, maxSize);
    case DSI_CREATE_PARAMS_COLUMN_TAG: return DSITypeUtilities::OutputWString(r.createParams, data, offset, maxSize);
    case DSI_CASE_SENSITIVE_COLUMN_TAG: WriteInt16(data, r.caseSensitive); return false;
    case DSI_SEARCHABLE_COLUMN_TAG: WriteInt16(data, r.searchable); return false;
    case DSI_UNSIGNED_ATTRIBUTE_COLUMN_TAG:
        // NULL for a type without a numeric radix or when the row holds -1. Numeric rows here keep
        // the default 0.
        if (!HasNumericRadix(t) || r.unsignedAttribute == -1) return Null(data);
        WriteInt16(data, r.unsignedAttribute);
        return false;
    case DSI_FIXED_PREC_SCALE_COLUMN_TAG: WriteInt16(data, r.fixedPrecScale); return false;
    case DSI_AUTO_UNIQUE_VALUE_COLUMN_TAG:
        if (!HasNumericRadix(t) || r.autoUnique == -1) return Null(data);
        WriteInt16(data, r.autoUnique);
        return false;
    case DSI_MINIMUM_SCALE_COLUMN_TAG:
    case DSI_MAXIMUM_SCALE_COLUMN_TAG: {
        // Only exact or approximate numeric types and time or timestamp types have a scale. No row
        // here sets the bounds, so they report 0.
        const bool hasScale = DSITypeUtilities::IsExactNumericType(t) ||
                              DSITypeUtilities::IsApproximateNumericType(t) || t == SQL_TIME || t == SQL_TIMESTAMP ||
                              t == SQL_TYPE_TIME || t == SQL_TYPE_TIMESTAMP;
        if (!hasScale) return Null(data);
        WriteInt16(data, tag == DSI_MINIMUM_SCALE_COLUMN_TAG ? r.minimumScale : r.maximumScale);
        return false;
    }
    case DSI_INTERVAL_PRECISION_COLUMN_TAG:
        // No row sets an interval precision, so with the default -1 this always reports NULL.
        if (r.intervalPrecision == -1) return Null(data);
        WriteInt16(data, r.intervalPrecision);
        return false;
    // Numbers the rows that share a concise type. The VARCHAR rows get 0 (STRING) and 1 (ODBC
    // name); the timestamp rows get 0 (ODBC name), 1 (TIMESTAMP) and 2 (TIMESTAMP32).
    case DSI_USER_DATA_TYPE_COLUMN_TAG: {
        simba_int16 v = 0;
        switch (r.nameVariant) {
        case 1: v = 0; break;
        case 2: v = 2; break;
        case 3: v = 1; break;
        default: v = t == SQL_VARCHAR ? 1 : 0; break;
        }
        WriteInt16(data, v);
        return false;
    }
    default: throw SourceError("ULMetadataColumnNotFound");
    }
}

}  // namespace RurevEduve
}  // namespace Simba

// AttributeData: the typed property values (text, wide text, signed and
// unsigned integers) and the getters that convert between kinds.
#include "Kit/Support/AttributeData.h"

namespace Simba {
namespace Support {

// Every numeric factory goes through here. The value arrives widened to 64 bits and is stored in
// m_number whatever its kind, so each getter later narrows it back with a cast.
AttributeData* AttributeData::MakeNumber(AttributeType in_type, simba_int64 in_value)
{
    AttributeData* a = new AttributeData(in_type);
    a->SetNumber(in_type, in_value);
    return a;
}

AttributeData* AttributeData::MakeNewWStringAttributeData(const simba_wstring& in_value)
{
    AttributeData* a = new AttributeData(ATTR_WSTRING);
    a->SetWStringValue(in_value);
    return a;
}
AttributeData* AttributeData::MakeNewInt16AttributeData(simba_int16 v) { return MakeNumber(ATTR_INT16, v); }
AttributeData* AttributeData::MakeNewUInt16AttributeData(simba_uint16 v) { return MakeNumber(ATTR_UINT16, v); }
AttributeData* AttributeData::MakeNewInt32AttributeData(simba_int32 v) { return MakeNumber(ATTR_INT32, v); }
AttributeData* AttributeData::MakeNewUInt32AttributeData(simba_uint32 v) { return MakeNumber(ATTR_UINT32, v); }
AttributeData* AttributeData::MakeNewUInt64AttributeData(simba_uint64 v)
{
    // The cast keeps the bit pattern: 18446744073709551615 is stored as -1. GetWStringValue reads
    // it back as unsigned for this kind, so the decimal text comes out unchanged.
    return MakeNumber(ATTR_UINT64, static_cast<simba_int64>(v));
}
// A string-kind value starts as empty text rather than a default-constructed string. m_number
// starts at 0 for every kind.
AttributeData::AttributeData(AttributeType in_type)
    : m_type(in_type), m_number(0), m_string(in_type == ATTR_WSTRING ? simba_wstring("") : simba_wstring())
{}

simba_wstring AttributeData::GetWStringValue() const
{
    switch (m_type) {
    // A null string reads as empty text here as well, on top of the guard in SetWStringValue.
    case ATTR_WSTRING: return m_string.IsNull() ? simba_wstring("") : m_string;
    case ATTR_UINT64: return simba_wstring::UIntToString(static_cast<simba_uint64>(m_number));
    case ATTR_POINTER: return simba_wstring("");
    default: return simba_wstring::IntToString(m_number);
    }
}

simba_int64 AttributeData::AsInt64() const
{
    if (m_type == ATTR_WSTRING) {
        simba_int64 v = 0;
        // Text that does not parse, such as "abc", gives 0, and every narrower getter then casts
        // that 0.
        return m_string.ToInt64(v) ? v : 0;
    }
    if (m_type == ATTR_POINTER) return 0;
    return m_number;
}

void AttributeData::SetWStringValue(const simba_wstring& in_value)
{
    m_type = ATTR_WSTRING;
    m_string = in_value.IsNull() ? simba_wstring("") : in_value;
}
// Only the kind and the number change; m_string keeps whatever it held before.
void AttributeData::SetNumber(AttributeType in_type, simba_int64 in_value)
{
    m_type = in_type;
    m_number = in_value;
}
}  // namespace Support
}  // namespace Simba

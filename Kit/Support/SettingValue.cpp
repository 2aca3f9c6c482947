// SettingValue: one setting as wide text, UTF-8 text or a number, read back in
// any of those forms.
#include "Kit/Support/SettingValue.h"

#include <cstdio>
#include <cstdlib>

namespace Simba {
namespace Support {

// Null or missing text is stored as empty wide text, so no getter ever sees a null value.
SettingValue::SettingValue() : m_type(TYPE_WSTRING), m_wide(""), m_int(0), m_double(0) {}
SettingValue::SettingValue(const simba_wstring& in_value)
    : m_type(TYPE_WSTRING), m_wide(in_value.IsNull() ? simba_wstring("") : in_value), m_int(0), m_double(0)
{}
SettingValue::SettingValue(const char* in_utf8)
    : m_type(TYPE_STRING), m_narrow(in_utf8 ? in_utf8 : ""), m_int(0), m_double(0)
{}
SettingValue::SettingValue(const std::string& in_utf8) : m_type(TYPE_STRING), m_narrow(in_utf8), m_int(0), m_double(0)
{}
SettingValue::SettingValue(const char16_t* in_utf16)
    : m_type(TYPE_WSTRING), m_wide(in_utf16 ? simba_wstring(in_utf16) : simba_wstring("")), m_int(0), m_double(0)
{}
SettingValue::SettingValue(simba_int64 in_value) : m_type(TYPE_INT64), m_int(in_value), m_double(0) {}
SettingValue::SettingValue(simba_int32 in_value) : m_type(TYPE_INT64), m_int(in_value), m_double(0) {}
// The unsigned value shares the signed field; m_type records that it is unsigned, so
// 18446744073709551615 is stored as -1 and still prints in full.
SettingValue::SettingValue(simba_uint64 in_value)
    : m_type(TYPE_UINT64), m_int(static_cast<simba_int64>(in_value)), m_double(0)
{}
SettingValue::SettingValue(simba_uint32 in_value) : m_type(TYPE_UINT64), m_int(in_value), m_double(0) {}
SettingValue::SettingValue(double in_value) : m_type(TYPE_DOUBLE), m_int(0), m_double(in_value) {}

simba_wstring SettingValue::GetWStringValue() const
{
    switch (m_type) {
    case TYPE_WSTRING: return m_wide;
    case TYPE_STRING: return simba_wstring(m_narrow);
    // Numbers become wide text through their decimal UTF-8 form.
    default: return simba_wstring(GetStringValue());
    }
}

std::string SettingValue::GetStringValue() const
{
    char buf[64];
    switch (m_type) {
    case TYPE_WSTRING: return m_wide.GetAsUTF8();
    case TYPE_STRING: return m_narrow;
    case TYPE_INT64: std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(m_int)); return buf;
    case TYPE_UINT64:
        std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(static_cast<simba_uint64>(m_int)));
        return buf;
    // Seventeen significant digits read back as the same double; 0.1 prints as
    // "0.10000000000000001".
    case TYPE_DOUBLE: std::snprintf(buf, sizeof buf, "%.17g", m_double); return buf;
    }
    return std::string();
}

simba_int64 SettingValue::GetInt64Value() const
{
    switch (m_type) {
    case TYPE_INT64:
    case TYPE_UINT64: return m_int;
    // A double is truncated toward zero: 2.9 gives 2.
    case TYPE_DOUBLE: return static_cast<simba_int64>(m_double);
    default: {
        simba_int64 v = 0;
        // Both kinds of text are parsed as wide text; text that does not parse gives 0.
        return GetWStringValue().ToInt64(v) ? v : 0;
    }
    }
}

std::string SettingValue::ConvertToNarrow(const simba_wstring& in_text, const char* in_encoding)
{
    (void)in_encoding;  // UTF-8 is the narrow encoding on this platform
    return in_text.GetAsUTF8();
}

bool SettingValue::operator==(const SettingValue& in_other) const
{
    // Two numbers compare by their decimal text, so int64 5, uint64 5 and double 5.0 (printed "5")
    // are equal; a number and text compare as wide text, so the text "5" equals 5.
    if (IsNumber() && in_other.IsNumber()) return GetStringValue() == in_other.GetStringValue();
    return GetWStringValue() == in_other.GetWStringValue();
}

}  // namespace Support
}  // namespace Simba

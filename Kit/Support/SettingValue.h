// Connection settings: SettingValue (one value: wide text, UTF-8 text or a
// number), the settings map handed to a connection (keys compared without
// regard to ASCII letter case) and the response map of ConnectionSettingEntry
// with which a connection says which settings are still missing.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Kit/Support/Types.h"
#include "Kit/Support/simba_wstring.h"

namespace Simba {
namespace Support {

class SettingValue {
public:
    enum ValueType { TYPE_WSTRING = 0, TYPE_STRING = 1, TYPE_INT64 = 2, TYPE_UINT64 = 3, TYPE_DOUBLE = 4 };

    SettingValue();  // empty wide text
    SettingValue(const simba_wstring& in_value);
    SettingValue(const char* in_utf8);         // UTF-8 text
    SettingValue(const std::string& in_utf8);  // UTF-8 text
    SettingValue(const char16_t* in_utf16);
    SettingValue(simba_int64 in_value);
    SettingValue(simba_int32 in_value);
    SettingValue(simba_uint64 in_value);
    SettingValue(simba_uint32 in_value);
    SettingValue(double in_value);

    bool IsNumber() const { return m_type >= TYPE_INT64; }

    // Any value as wide text (numbers in decimal).
    simba_wstring GetWStringValue() const;
    // Any value as UTF-8 text (numbers in decimal).
    std::string GetStringValue() const;
    // Any value as a number; text is parsed, 0 when it is not a number.
    simba_int64 GetInt64Value() const;
    simba_uint64 GetUInt64Value() const { return static_cast<simba_uint64>(GetInt64Value()); }

    // The kit's setting-value conversion of wide text to narrow text in an
    // encoding; "UTF-8" (and its ANSI alias) is the one there is on Linux.
    static std::string ConvertToNarrow(const simba_wstring& in_text, const char* in_encoding = "UTF-8");

    bool operator==(const SettingValue& in_other) const;
    bool operator!=(const SettingValue& in_other) const { return !(*this == in_other); }

private:
    ValueType m_type;
    simba_wstring m_wide;
    std::string m_narrow;
    simba_int64 m_int;
    double m_double;
};

// The input settings of a connection (from the DSN, the connection string
// and the dialogs).
typedef std::map<simba_wstring, SettingValue, simba_wstring::CaseInsensitiveComparator> DSIConnSettingRequestMap;
typedef DSIConnSettingRequestMap ConnSettingsMap;

enum SettingStatus { SETTING_REQUIRED = 1, SETTING_OPTIONAL = 2 };

// One entry of the response map: a setting the connection still needs (or
// could use). Label is the key as the application should name it ("UID",
// "Host\Server"); values are the choices offered ("?" for free text).
class ConnectionSettingEntry {
public:
    ConnectionSettingEntry() : m_status(SETTING_REQUIRED) {}
    ConnectionSettingEntry(const simba_wstring& in_label, simba_int32 in_status = SETTING_REQUIRED)
        : m_label(in_label), m_status(in_status)
    {}
    ConnectionSettingEntry(const simba_wstring& in_label, const std::vector<simba_wstring>& in_values,
                           simba_int32 in_status = SETTING_REQUIRED)
        : m_label(in_label), m_values(in_values), m_status(in_status)
    {}

    const simba_wstring& GetLabel() const { return m_label; }
    const std::vector<simba_wstring>& GetValues() const { return m_values; }
    std::vector<simba_wstring>& GetValues() { return m_values; }
    simba_int32 GetStatus() const { return m_status; }
    bool IsRequired() const { return m_status == SETTING_REQUIRED; }

private:
    simba_wstring m_label;
    std::vector<simba_wstring> m_values;
    simba_int32 m_status;
};

typedef std::map<simba_wstring, ConnectionSettingEntry, simba_wstring::CaseInsensitiveComparator>
    DSIConnSettingResponseMap;

}  // namespace Support
}  // namespace Simba

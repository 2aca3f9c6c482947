#include "Setup/DSNSettings.h"

#include <odbcinst.h>

#include <vector>

using Simba::Support::simba_wstring;
using Simba::Support::ToAnsiString;

namespace Simba {
namespace RurevEduve {

namespace {

const simba_wstring KEY_DATABASE(u"Database");
const simba_wstring KEY_DSN(u"DSN");
const simba_wstring KEY_DESCRIPTION(u"DESCRIPTION");
const simba_wstring KEY_DRIVER(u"Driver");
const simba_wstring KEY_SETUP(u"Setup");
const simba_wstring KEY_HOST(u"Host");
const simba_wstring KEY_INSTANCE(u"Instance");
const simba_wstring KEY_PWD(u"PWD");
const simba_wstring KEY_PORT(u"Port");
const simba_wstring KEY_SERVER(u"Server");
const simba_wstring KEY_UID(u"UID");

const int kInitialBuffer = 4096;
const int kBufferLimit = 32767;

bool IsKey(const simba_wstring& key, const simba_wstring& name)
{
    return key.IsEqual(name, false);
}

// Text that would end its line in an INI file and so add lines (keys, sections) of
// its own; ODBC.INI never gets it.
bool BreaksIniLine(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

bool HasControlCharacter(const simba_wstring& text)
{
    for (char16_t c : text.GetU16String())
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// Reads one INI entry (or, with a null key, the key list) into buffer, growing it by
// doubling while the text fills it and the doubled size stays below the limit.
int ReadProfileString(const std::u16string& section, const std::u16string* key,
                      const std::u16string& file, std::vector<char16_t>& buffer)
{
    static const SQLWCHAR kEmpty[] = {0};
    for (;;) {
        int size = static_cast<int>(buffer.size());
        std::fill(buffer.begin(), buffer.end(), u'\0');
        int count = SQLGetPrivateProfileStringW(
            reinterpret_cast<const SQLWCHAR*>(section.c_str()),
            key == nullptr ? nullptr : reinterpret_cast<const SQLWCHAR*>(key->c_str()), kEmpty,
            reinterpret_cast<SQLWCHAR*>(buffer.data()), size,
            reinterpret_cast<const SQLWCHAR*>(file.c_str()));
        if (count < size - 1 || size * 2 >= kBufferLimit) return count;
        buffer.assign(static_cast<size_t>(size) * 2, u'\0');
    }
}

}  // namespace

DSNSettings::DSNSettings() = default;
DSNSettings::~DSNSettings() = default;

simba_wstring DSNSettings::Get(const simba_wstring& key) const
{
    auto it = m_settings.find(key);
    return it == m_settings.end() ? simba_wstring(u"") : it->second;
}

void DSNSettings::Set(const simba_wstring& key, const simba_wstring& value)
{
    m_settings[key] = value;
}

simba_wstring DSNSettings::GetDatabase() const { return Get(KEY_DATABASE); }
simba_wstring DSNSettings::GetDSN() const { return Get(KEY_DSN); }
simba_wstring DSNSettings::GetDescription() const { return Get(KEY_DESCRIPTION); }
simba_wstring DSNSettings::GetHost() const { return Get(KEY_HOST); }
simba_wstring DSNSettings::GetInstance() const { return Get(KEY_INSTANCE); }
simba_wstring DSNSettings::GetPWD() const { return Get(KEY_PWD); }
simba_wstring DSNSettings::GetPort() const { return Get(KEY_PORT); }
simba_wstring DSNSettings::GetServer() const { return Get(KEY_SERVER); }
simba_wstring DSNSettings::GetUID() const { return Get(KEY_UID); }

void DSNSettings::SetDatabase(const simba_wstring& value) { Set(KEY_DATABASE, value); }
void DSNSettings::SetDescription(const simba_wstring& value) { Set(KEY_DESCRIPTION, value); }
void DSNSettings::SetHost(const simba_wstring& value) { Set(KEY_HOST, value); }
void DSNSettings::SetInstance(const simba_wstring& value) { Set(KEY_INSTANCE, value); }
void DSNSettings::SetPWD(const simba_wstring& value) { Set(KEY_PWD, value); }
void DSNSettings::SetPort(const simba_wstring& value) { Set(KEY_PORT, value); }
void DSNSettings::SetServer(const simba_wstring& value) { Set(KEY_SERVER, value); }
void DSNSettings::SetUID(const simba_wstring& value) { Set(KEY_UID, value); }

void DSNSettings::SetDSN(const simba_wstring& name)
{
    if (HasControlCharacter(name) || !SQLValidDSN(ToAnsiString(name).c_str()))
        throw ConfigDialogException(u"DSNError");
    Set(KEY_DSN, name);
    m_dsnName = name;
}

void DSNSettings::ApplyAttributes(const DSNSettingsMap& attributes)
{
    for (const auto& pair : attributes) {
        if (IsKey(pair.first, KEY_DSN)) {
            m_oldDsnName = pair.second;
            m_dsnName = pair.second;
        } else if (IsKey(pair.first, KEY_DRIVER)) {
            m_driverName = pair.second;
        } else if (IsKey(pair.first, KEY_SETUP)) {
            continue;
        }
        Set(pair.first, pair.second);
    }
}

void DSNSettings::LoadDSN()
{
    if (m_dsnName.IsNull()) return;
    for (const auto& pair : ReadIniSection(m_dsnName, u"odbc.ini")) {
        if (IsKey(pair.first, KEY_DSN) || IsKey(pair.first, KEY_SETUP)) continue;
        Set(pair.first, pair.second);
    }
}

void DSNSettings::LoadDriverDefaults()
{
    if (m_driverName.IsNull()) return;
    for (const auto& pair : ReadIniSection(m_driverName, u"odbcinst.ini")) {
        if (IsKey(pair.first, KEY_SETUP)) continue;
        Set(pair.first, pair.second);
    }
}

DSNSettingsMap DSNSettings::ReadIniSection(const simba_wstring& section, const simba_wstring& file)
{
    DSNSettingsMap result;
    const std::u16string& sectionText = section.GetU16String();
    const std::u16string& fileText = file.GetU16String();

    std::vector<char16_t> keys(kInitialBuffer, u'\0');
    int count = ReadProfileString(sectionText, nullptr, fileText, keys);
    if (count <= 0) return result;
    // The names are NUL-terminated; the list ends at an empty name or at the text read.
    size_t end = std::min(static_cast<size_t>(count), keys.size() - 1);
    keys[end] = u'\0';

    std::vector<char16_t> value(kInitialBuffer, u'\0');
    size_t pos = 0;
    while (pos < end && keys[pos] != u'\0') {
        std::u16string key(keys.data() + pos);
        pos += key.size() + 1;
        int n = ReadProfileString(sectionText, &key, fileText, value);
        size_t len = n <= 0 ? 0 : std::min(static_cast<size_t>(n), value.size() - 1);
        result[simba_wstring(key)] = simba_wstring(std::u16string(value.data(), len));
    }
    return result;
}

void DSNSettings::Save()
{
    const std::string dsn = ToAnsiString(m_dsnName);
    const std::string driver = ToAnsiString(m_driverName);
    if (BreaksIniLine(dsn)) throw ConfigDialogException(u"WriteError", {KEY_DSN});
    if (BreaksIniLine(driver)) throw ConfigDialogException(u"WriteError", {KEY_DRIVER});
    if (!SQLWriteDSNToIni(dsn.c_str(), driver.c_str())) return;

    for (const auto& pair : m_settings) {
        const std::string key = ToAnsiString(pair.first);
        const std::string value = ToAnsiString(pair.second);
        if (key == "DSN" || value.empty()) continue;
        // The password stays out of the INI store, where it would stand in clear.
        if (IsKey(pair.first, KEY_PWD)) continue;
        if (BreaksIniLine(key) || BreaksIniLine(value) || key[0] == '[' ||
            key.find('=') != std::string::npos ||
            !SQLWritePrivateProfileString(dsn.c_str(), key.c_str(), value.c_str(), "ODBC.INI"))
            throw ConfigDialogException(u"WriteError", {pair.first});
    }

    // A rename: drop the data source under its old name. Names that differ only in
    // letter case name the same INI section, so removing would delete the new one.
    if (!m_oldDsnName.IsNull() && !m_oldDsnName.IsEmpty() &&
        !m_oldDsnName.IsEqual(m_dsnName, false)) {
        if (SQLRemoveDSNFromIni(ToAnsiString(m_oldDsnName).c_str())) m_oldDsnName = m_dsnName;
    }
}

void DSNSettings::ToConnectionSettings(Simba::Support::DSIConnSettingRequestMap& out) const
{
    out.clear();
    // The kit's map ignores letter case: of two keys differing only in case the
    // first in this store's order stays.
    for (const auto& pair : m_settings)
        out.emplace(pair.first, Simba::Support::SettingValue(pair.second));
}

}  // namespace RurevEduve
}  // namespace Simba

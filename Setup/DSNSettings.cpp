#include "Setup/DSNSettings.h"

#include <odbcinst.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

using Simba::Support::simba_wstring;
using Simba::Support::ToAnsiString;

namespace Simba {
namespace RurevEduve {

bool KeyLess::operator()(const simba_wstring& a, const simba_wstring& b) const
{
    const std::u16string& x = a.GetU16String();
    const std::u16string& y = b.GetU16String();
    auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    size_t n = std::min(x.size(), y.size());
    for (size_t i = 0; i < n; ++i) {
        char16_t cx = fold(x[i]), cy = fold(y[i]);
        if (cx != cy) return cx < cy;
    }
    return x.size() < y.size();
}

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
// unixODBC reads INI files in lines of at most this many bytes; a longer
// key=value line is cut there and its rest read as a line of its own.
const size_t kMaxIniLine = 999;
// How long a Save waits for another process's Save of the same INI file.
const int kLockWaitMs = 30000;

bool IsKey(const simba_wstring& key, const simba_wstring& name) { return key.IsEqual(name, false); }

bool HasControlCharacter(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

bool HasControlCharacter(const simba_wstring& text)
{
    for (char16_t c : text.GetU16String())
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// True when "key=value" reads back from an INI file as this one key with this
// value: no line break or other control character, no blank around the key (the
// installer trims it), a key that opens neither a section nor a comment, and a
// line unixODBC reads whole.
bool IniLineHolds(const std::string& key, const std::string& value)
{
    if (key.empty() || HasControlCharacter(key) || HasControlCharacter(value)) return false;
    if (key.front() == ' ' || key.back() == ' ') return false;
    if (key[0] == '[' || key[0] == '#' || key[0] == ';' || key.find('=') != std::string::npos) return false;
    return key.size() + 1 + value.size() <= kMaxIniLine;
}

// Reads one INI entry (or, with a null key, the key list) into buffer, growing it by
// doubling while the text fills it and the doubled size stays below the limit.
int ReadProfileString(const std::string& section, const char* key, const std::string& file, std::vector<char>& buffer)
{
    for (;;) {
        int size = static_cast<int>(buffer.size());
        std::fill(buffer.begin(), buffer.end(), '\0');
        int count = SQLGetPrivateProfileString(section.c_str(), key, "", buffer.data(), size, file.c_str());
        if (count < size - 1 || size * 2 >= kBufferLimit) return count;
        buffer.assign(static_cast<size_t>(size) * 2, '\0');
    }
}

// The odbc.ini file the installer writes in its current configuration mode.
std::string OdbcIniPath()
{
    UWORD mode = ODBC_BOTH_DSN;
    SQLGetConfigMode(&mode);
    if (mode == ODBC_SYSTEM_DSN) {
        const char* dir = std::getenv("ODBCSYSINI");
        return std::string(dir != nullptr && *dir != '\0' ? dir : "/etc") + "/odbc.ini";
    }
    const char* ini = std::getenv("ODBCINI");
    if (ini != nullptr && *ini != '\0') return ini;
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        const passwd* pw = getpwuid(getuid());
        home = pw != nullptr ? pw->pw_dir : "";
    }
    return std::string(home) + "/.odbc.ini";
}

// Serialises the writers of one INI file: a mutex within the process, and flock on
// "<file>.lock" across processes (or on the file itself where no lock file can be
// made or opened, e.g. in a folder the user may not write).
class IniWriteLock {
public:
    IniWriteLock() : m_guard(Mutex())
    {
        const std::string ini = OdbcIniPath();
        const std::string lockFile = ini + ".lock";
        m_fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (m_fd < 0) m_fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (m_fd < 0) m_fd = ::open(ini.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        // Nothing to lock: the file neither exists nor can be made, so the
        // installer's write fails and is reported.
        if (m_fd < 0) return;
        for (int waited = 0; ::flock(m_fd, LOCK_EX | LOCK_NB) != 0; waited += 10) {
            if (errno != EWOULDBLOCK && errno != EINTR) break;
            if (waited >= kLockWaitMs) {
                ::close(m_fd);
                throw ConfigDialogException(u"LockError", {Simba::Support::FromAnsiString(ini)});
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~IniWriteLock()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    IniWriteLock(const IniWriteLock&) = delete;
    IniWriteLock& operator=(const IniWriteLock&) = delete;

private:
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    std::lock_guard<std::mutex> m_guard;
    int m_fd = -1;
};

}  // namespace

DSNSettings::DSNSettings() = default;
DSNSettings::~DSNSettings() = default;

simba_wstring DSNSettings::Get(const simba_wstring& key) const
{
    auto it = m_settings.find(key);
    return it == m_settings.end() ? simba_wstring(u"") : it->second;
}

void DSNSettings::Set(const simba_wstring& key, const simba_wstring& value) { m_settings[key] = value; }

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
    if (HasControlCharacter(name) || !SQLValidDSN(ToAnsiString(name).c_str())) throw ConfigDialogException(u"DSNError");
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
    // The installer's files hold UTF-8; its wide functions widen byte by byte.
    DSNSettingsMap result;
    const std::string sectionText = ToAnsiString(section);
    const std::string fileText = ToAnsiString(file);

    std::vector<char> keys(kInitialBuffer, '\0');
    int count = ReadProfileString(sectionText, nullptr, fileText, keys);
    if (count <= 0) return result;
    // The names are NUL-terminated; the list ends at an empty name or at the text read.
    size_t end = std::min(static_cast<size_t>(count), keys.size() - 1);
    keys[end] = '\0';

    std::vector<char> value(kInitialBuffer, '\0');
    size_t pos = 0;
    while (pos < end && keys[pos] != '\0') {
        std::string key(keys.data() + pos);
        pos += key.size() + 1;
        int n = ReadProfileString(sectionText, key.c_str(), fileText, value);
        size_t len = n <= 0 ? 0 : std::min(static_cast<size_t>(n), value.size() - 1);
        result[simba_wstring(key)] = simba_wstring(std::string(value.data(), len));
    }
    return result;
}

void DSNSettings::Save()
{
    // Everything is checked before anything is written.
    const std::string dsn = ToAnsiString(m_dsnName);
    const std::string driver = ToAnsiString(m_driverName);
    if (dsn.empty() || HasControlCharacter(dsn) || !SQLValidDSN(dsn.c_str()))
        throw ConfigDialogException(u"WriteError", {KEY_DSN});
    if (driver.empty() || !IniLineHolds("Driver", driver)) throw ConfigDialogException(u"WriteError", {KEY_DRIVER});
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& pair : m_settings) {
        // The name is the section itself; the password stays out of the INI store,
        // where it would stand in clear.
        if (IsKey(pair.first, KEY_DSN) || IsKey(pair.first, KEY_PWD)) continue;
        const std::string key = ToAnsiString(pair.first);
        const std::string value = ToAnsiString(pair.second);
        if (!IniLineHolds(key, value)) throw ConfigDialogException(u"WriteError", {pair.first});
        entries.emplace_back(key, value);
    }

    IniWriteLock lock;
    // A data source already stored under the name is updated in place, so that
    // what this store does not hold (a password written by hand) stays;
    // SQLWriteDSNToIni would delete the section first.
    const DSNSettingsMap stored = ReadIniSection(m_dsnName, u"odbc.ini");
    const bool registered = stored.empty()
                                ? SQLWriteDSNToIni(dsn.c_str(), driver.c_str())
                                : SQLWritePrivateProfileString(dsn.c_str(), "Driver", driver.c_str(), "ODBC.INI");
    if (!registered) throw ConfigDialogException(u"WriteError", {KEY_DSN});

    for (const auto& entry : entries) {
        // An emptied value removes the key; an absent one needs nothing.
        if (entry.second.empty() && stored.count(simba_wstring(entry.first)) == 0) continue;
        if (!SQLWritePrivateProfileString(dsn.c_str(), entry.first.c_str(),
                                          entry.second.empty() ? nullptr : entry.second.c_str(), "ODBC.INI"))
            throw ConfigDialogException(u"WriteError", {simba_wstring(entry.first)});
    }

    // A rename: drop the data source under its old name. Names that differ only in
    // letter case name the same INI section, so removing would delete the new one.
    if (!m_oldDsnName.IsNull() && !m_oldDsnName.IsEmpty() && !m_oldDsnName.IsEqual(m_dsnName, false)) {
        if (SQLRemoveDSNFromIni(ToAnsiString(m_oldDsnName).c_str())) m_oldDsnName = m_dsnName;
    }
}

bool DSNSettings::Remove(const simba_wstring& name)
{
    IniWriteLock lock;
    return SQLRemoveDSNFromIni(ToAnsiString(name).c_str()) != 0;
}

void DSNSettings::ToConnectionSettings(Simba::Support::DSIConnSettingRequestMap& out) const
{
    out.clear();
    // The kit's map ignores letter case: of two keys differing only in case the
    // first in this store's order stays.
    for (const auto& pair : m_settings) out.emplace(pair.first, Simba::Support::SettingValue(pair.second));
}

}  // namespace RurevEduve
}  // namespace Simba

// DSNSettings: reads a data source's keys from the INI stores, checks them,
// and writes them back under the writers' lock.
#include "Setup/DSNSettings.h"

#include "Kit/DSI/DSIDriverSingleton.h"
#include "Kit/Support/ILogger.h"
#include "Kit/Support/IniFile.h"
#include "Kit/Support/UnicodeConvert.h"
#include "tools/ZVUtils.h"

#include <odbcinst.h>

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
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

std::u16string DSNTextFromUtf8(const std::string& text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t n = c < 0x80                   ? 1
                   : (c >= 0xC2 && c <= 0xDF) ? 2
                   : (c >= 0xE0 && c <= 0xEF) ? 3
                   : (c >= 0xF0 && c <= 0xF4) ? 4
                                              : 0;
        bool ok = n > 0 && i + n <= text.size() && Simba::Support::IsValidUtf8(text.substr(i, n));
        if (!ok) {
            out += u'\x1A';
            ++i;
            continue;
        }
        out += Simba::Support::Utf8ToUtf16(text.data() + i, n);
        i += n;
    }
    return out;
}

namespace {

const simba_wstring KEY_DATABASE(u"Database");
const simba_wstring KEY_DSN(u"DSN");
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

// Text of an INI file: malformed UTF-8 becomes U+001A (SUBSTITUTE), a control
// character, refused like any other when saved.
simba_wstring FromIniText(const std::string& text) { return simba_wstring(DSNTextFromUtf8(text)); }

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

// Serialises the writers of one INI file: a mutex within the process, and the
// installer file's lock across processes.
class IniWriteLock {
public:
    explicit IniWriteLock(const Simba::Support::IniTarget& ini) : m_guard(Mutex()), m_lock(ini, kLockWaitMs)
    {
        // Nothing to lock where the file may not be written: the write then
        // fails and is reported. No save goes on without the lock otherwise.
        if (m_lock.TimedOut())
            throw ConfigDialogException(u"LockError", {Simba::Support::simba_wstring::FromUTF8(ini.Path())});
        if (m_lock.Unlocked())
            throw ConfigDialogException(u"LockFileError", {Simba::Support::simba_wstring::FromUTF8(ini.Path()),
                                                           Simba::Support::simba_wstring::FromUTF8(m_lock.Refusal())});
        if (!m_lock.Refusal().empty()) {
            Simba::DSI::IDriver* driver = Simba::DSI::GetDriverSingleton();
            Simba::Support::ILogger* log = driver != nullptr ? driver->GetDriverLog() : nullptr;
            if (log != nullptr)
                log->LogWarning("Simba::RurevEduve", "DSNSettings", "Save", "%s; %s", m_lock.Refusal().c_str(),
                                "the save holds the data file's write lock alone");
        }
    }

private:
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    std::lock_guard<std::mutex> m_guard;
    Simba::Support::IniFileLock m_lock;
};

bool SameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

std::string Trim(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::string();
    size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// One line of an INI file as the installer reads it.
struct IniLine {
    std::string text;  // with its line end
    bool header = false;
    std::string name;  // the section of a header; the key of a property
    bool property = false;
};

std::vector<IniLine> SplitIni(const std::string& bytes)
{
    std::vector<IniLine> lines;
    for (size_t start = 0; start < bytes.size();) {
        size_t end = bytes.find('\n', start);
        end = end == std::string::npos ? bytes.size() : end + 1;
        IniLine line;
        line.text = bytes.substr(start, end - start);
        std::string trimmed = Trim(line.text);
        if (!trimmed.empty() && trimmed[0] == '[') {
            line.header = true;
            size_t close = trimmed.find(']');
            line.name = trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        } else if (!trimmed.empty() && trimmed[0] != '#' && trimmed[0] != ';' &&
                   trimmed.find('=') != std::string::npos) {
            line.property = true;
            line.name = Trim(trimmed.substr(0, trimmed.find('=')));
        }
        lines.push_back(std::move(line));
        start = end;
    }
    return lines;
}

using IniEntries = std::vector<std::pair<std::string, std::string>>;
using IniView = std::vector<std::pair<std::string, IniEntries>>;

// The sections of a file as the installer reads them, with the keys and values
// of those named only (letter case ignored; the others' contents are not read).
bool ReadIniView(const std::string& path, IniView& view, const std::string& only)
{
    view.clear();
    std::vector<std::string> sections;
    if (!Simba::Support::ReadProfileNames(nullptr, path, sections)) return false;
    for (const std::string& section : sections) {
        std::vector<std::string> keys;
        if (SameName(section, only) && !Simba::Support::ReadProfileNames(section.c_str(), path, keys)) return false;
        IniEntries entries;
        for (const std::string& key : keys) {
            std::vector<char> value(4096, '\0');
            ReadProfileString(section, key.c_str(), path, value);
            entries.emplace_back(key, value.data());
        }
        view.emplace_back(section, std::move(entries));
    }
    return true;
}

// A section's keys as the installer finds them: the first value of a key, letter
// case ignored.
std::map<std::string, std::string, bool (*)(const std::string&, const std::string&)> KeyMap(const IniEntries& entries)
{
    std::map<std::string, std::string, bool (*)(const std::string&, const std::string&)> map(
        [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    for (const auto& e : entries) map.emplace(e.first, e.second);
    return map;
}

// What a save must leave in the file: the bytes written, the sections it does not
// touch, the data source with exactly its keys, a renamed one gone.
struct SaveCheck {
    std::string bytes;
    IniView others;
    std::string section;
    IniEntries expected;
    std::string gone;
};

std::string CheckSaved(const std::string& path, void* context)
{
    const SaveCheck& check = *static_cast<const SaveCheck*>(context);
    std::string bytes, error;
    bool exists = false;
    if (!Simba::Support::ReadWholeFile(path, bytes, exists, error)) return error;
    if (bytes != check.bytes) return "the file reads back cut or changed";
    // A file written in place has the name of the one read before.
    Simba::Support::ClearInstallerCache();
    IniView view;
    if (!ReadIniView(path, view, check.section)) return "the file written cannot be read back";
    IniView others;
    const IniEntries* saved = nullptr;
    for (const auto& section : view) {
        if (SameName(section.first, check.section)) {
            if (saved == nullptr) saved = &section.second;
        } else if (check.gone.empty() || !SameName(section.first, check.gone)) {
            others.push_back(section);
        }
    }
    if (!check.section.empty()) {
        if (saved == nullptr) return "the data source is missing from the file read back";
        if (KeyMap(*saved) != KeyMap(check.expected)) return "the data source reads back with other keys";
    }
    if (others != check.others) return "other data sources read back changed";
    return std::string();
}

// True when text ends with an empty line ("\n\n", "\r\n\r\n").
bool EndsWithBlankLine(const std::string& text)
{
    size_t n = text.size();
    if (n < 2 || text[n - 1] != '\n') return false;
    size_t before = text[n - 2] == '\r' ? n - 2 : n - 1;
    return before == 0 || text[before - 1] == '\n';
}

// The file's bytes with the data source's section written: whole in place of the
// sections of its name (replace), or its keys set, changed or removed in the
// first one (update); a section of the old name of a rename goes.
std::string EditIni(const std::string& bytes, const std::string& section, const IniEntries& entries, bool replace,
                    const std::string& gone)
{
    std::vector<IniLine> lines = SplitIni(bytes);
    // Lines written end as the file's first line does.
    const size_t firstEnd = bytes.find('\n');
    const std::string eol =
        firstEnd != std::string::npos && firstEnd > 0 && bytes[firstEnd - 1] == '\r' ? "\r\n" : "\n";
    std::string sectionText = "[" + section + "]" + eol;
    for (const auto& e : entries)
        if (!e.second.empty()) sectionText += e.first + "=" + e.second + eol;

    std::string out;
    bool written = false;
    for (size_t i = 0; i < lines.size();) {
        if (!lines[i].header) {
            out += lines[i++].text;
            continue;
        }
        size_t end = i + 1;
        while (end < lines.size() && !lines[end].header) ++end;
        // Comments and blank lines after a section's last key go with what follows.
        size_t tail = end;
        while (tail > i + 1 && !lines[tail - 1].property) --tail;
        auto keepTail = [&]() {
            for (size_t j = tail; j < end; ++j) out += lines[j].text;
        };
        const bool mine = !section.empty() && SameName(lines[i].name, section);
        const bool old = !gone.empty() && SameName(lines[i].name, gone);
        if ((mine && written) || (old && !mine)) {
            // The blank lines that set the section apart go with it.
            while (EndsWithBlankLine(out)) out.erase(out.size() - (out[out.size() - 2] == '\r' ? 2 : 1));
            keepTail();
            i = end;
            continue;
        }
        if (!mine) {
            for (; i < end; ++i) out += lines[i].text;
            continue;
        }
        written = true;
        if (replace) {
            out += sectionText;
            keepTail();
            i = end;
            continue;
        }
        // Update: every key once, where it stood; new keys after the last one.
        std::vector<bool> done(entries.size(), false);
        size_t lastProperty = i;
        for (size_t j = i + 1; j < end; ++j)
            if (lines[j].property) lastProperty = j;
        for (size_t j = i; j < end; ++j) {
            const IniLine& line = lines[j];
            bool keep = true;
            if (line.property) {
                for (size_t k = 0; k < entries.size(); ++k) {
                    if (!SameName(line.name, entries[k].first)) continue;
                    keep = false;
                    if (!done[k] && !entries[k].second.empty()) out += entries[k].first + "=" + entries[k].second + eol;
                    done[k] = true;
                    break;
                }
            }
            if (keep) {
                out += line.text;
                if (!line.text.empty() && line.text.back() != '\n') out += eol;
            }
            if (j == lastProperty) {
                for (size_t k = 0; k < entries.size(); ++k)
                    if (!done[k] && !entries[k].second.empty()) {
                        out += entries[k].first + "=" + entries[k].second + eol;
                        done[k] = true;
                    }
            }
        }
        i = end;
    }
    if (!written && !section.empty()) {
        if (!out.empty() && out.back() != '\n') out += eol;
        if (!out.empty() && !EndsWithBlankLine(out)) out += eol;
        out += sectionText;
    }
    // Blank lines at the end (the padding a save stopped part-way left) go.
    while (EndsWithBlankLine(out)) out.erase(out.size() - (out.size() >= 2 && out[out.size() - 2] == '\r' ? 2 : 1));
    return out;
}

// The keys a section holds after an update of its stored keys with entries.
IniEntries Updated(const IniEntries& stored, const IniEntries& entries)
{
    IniEntries result;
    auto map = KeyMap(stored);
    for (const auto& e : map) {
        bool changed = false;
        for (const auto& n : entries) changed = changed || SameName(n.first, e.first);
        if (!changed) result.push_back(e);
    }
    for (const auto& n : entries)
        if (!n.second.empty()) result.push_back(n);
    return result;
}

// A port the connection takes: its own reading of the port of a host list
// entry, in which a separator of the list would cut the text.
bool IsPortNumber(const std::string& text)
{
    uint16_t port = 0;
    std::string error;
    return text.find_first_of(",;?:") == std::string::npos && ZelvarData::readPortNumber(text, port, error);
}

ConfigDialogException FileError(const std::string& ini, const std::string& reason)
{
    return ConfigDialogException(
        u"FileError", {Simba::Support::simba_wstring::FromUTF8(ini), Simba::Support::simba_wstring::FromUTF8(reason)});
}

const int kSaveTries = 6;

// One save or removal of the writable odbc.ini under the writers' lock: the
// file's settled bytes and the installer's view of them (the keys of section
// only) go to edit, which fills the check (false: nothing to write); the new
// bytes are saved. When another program wrote the file meanwhile, all again, a
// few times. A failure of the file throws "FileError" with its reason.
bool EditIniFile(const std::string& only,
                 const std::function<bool(const std::string& bytes, const IniView& view, SaveCheck& check)>& edit)
{
    using namespace Simba::Support;
    const std::string named = WritableOdbcIniPath();
    IniTarget target;
    std::string linkError;
    if (!target.Resolve(named, linkError)) throw FileError(named, linkError);
    const std::string& ini = target.Path();
    IniWriteLock lock(target);
    for (int attempt = 0; attempt < kSaveTries; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10 + 20 * attempt + std::rand() % 20));
        std::string bytes, error;
        FileStamp stamp;
        ReadResult read = ReadSettledFile(target, bytes, stamp, error);
        if (read == ReadResult::Failed) throw FileError(ini, error);
        if (read == ReadResult::Changed) continue;
        IniView view;
        ClearInstallerCache();
        // The installer reads the very bytes read, not the name again.
        IniSnapshot snapshot(bytes);
        if (stamp.exists && (snapshot.Path().empty() || !ReadIniView(snapshot.Path(), view, only)))
            throw FileError(ini, "the file cannot be read");
        if (StampOf(target) != stamp) continue;
        SaveCheck check;
        if (!edit(bytes, view, check)) return false;
        SaveResult saved = SaveFile(target, stamp, bytes, check.bytes, &CheckSaved, &check, error);
        ClearInstallerCache();
        if (saved == SaveResult::Saved) return true;
        if (saved == SaveResult::Failed) throw FileError(ini, error);
    }
    throw FileError(ini, "the file changed while it was saved");
}

// A data source's section as the installer reads it from the odbc.ini files,
// one whole file each.
DSNSettingsMap ReadStoredSection(const simba_wstring& name)
{
    struct Read {
        const simba_wstring& name;
        DSNSettingsMap section;
    } read{name, {}};
    Simba::Support::ClearInstallerCache();
    Simba::Support::ReadInstallerFilesStable(
        [](void* context) {
            Read& r = *static_cast<Read*>(context);
            r.section = DSNSettings::ReadIniSection(r.name, u"odbc.ini");
        },
        &read);
    return read.section;
}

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
simba_wstring DSNSettings::GetHost() const { return Get(KEY_HOST); }
simba_wstring DSNSettings::GetInstance() const { return Get(KEY_INSTANCE); }
simba_wstring DSNSettings::GetPWD() const { return Get(KEY_PWD); }
simba_wstring DSNSettings::GetPort() const { return Get(KEY_PORT); }
simba_wstring DSNSettings::GetServer() const { return Get(KEY_SERVER); }
simba_wstring DSNSettings::GetUID() const { return Get(KEY_UID); }

void DSNSettings::SetDatabase(const simba_wstring& value) { Set(KEY_DATABASE, value); }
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
    // The installer reads a file it cannot open as one without the data source:
    // the store a save would write is read here first for the reason.
    const std::string ini = Simba::Support::ResolveIniPath(Simba::Support::WritableOdbcIniPath());
    std::string bytes, error;
    bool exists = false;
    if (!Simba::Support::ReadWholeFile(ini, bytes, exists, error))
        throw ConfigDialogException(u"ReadError", {Simba::Support::simba_wstring::FromUTF8(ini),
                                                   Simba::Support::simba_wstring::FromUTF8(error)});
    for (const auto& pair : ReadStoredSection(m_dsnName)) {
        if (IsKey(pair.first, KEY_DSN) || IsKey(pair.first, KEY_SETUP)) continue;
        Set(pair.first, pair.second);
    }
}

void DSNSettings::LoadDriverDefaults()
{
    if (m_driverName.IsNull()) return;
    for (const auto& pair : ReadIniSection(m_driverName, u"odbcinst.ini")) {
        // The driver's own entry: its library, unixODBC's bookkeeping and the
        // driver's log settings belong to the driver, not to a data source.
        bool driverOnly = false;
        for (const char16_t* key : {u"Setup", u"Driver", u"Setup64", u"Driver64", u"UsageCount", u"FileUsage",
                                    u"DontDLClose", u"LogLevel", u"LogPath", u"TraceLevel", u"ErrorMessagesPath"})
            driverOnly = driverOnly || IsKey(pair.first, simba_wstring(key));
        if (driverOnly) continue;
        Set(pair.first, pair.second);
    }
}

DSNSettingsMap DSNSettings::ReadIniSection(const simba_wstring& section, const simba_wstring& file)
{
    // The installer's files hold UTF-8; its wide functions widen byte by byte.
    DSNSettingsMap result;
    const std::string sectionText = ToAnsiString(section);
    const std::string fileText = ToAnsiString(file);

    std::vector<std::string> keys;
    if (!Simba::Support::ReadProfileNames(sectionText.c_str(), fileText, keys)) return result;
    std::vector<char> value(kInitialBuffer, '\0');
    for (const std::string& key : keys) {
        int n = ReadProfileString(sectionText, key.c_str(), fileText, value);
        size_t len = n <= 0 ? 0 : std::min(static_cast<size_t>(n), value.size() - 1);
        result[FromIniText(key)] = FromIniText(std::string(value.data(), len));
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
    IniEntries entries;
    bool hasDriver = false;
    for (const auto& pair : m_settings) {
        // The name is the section itself; the password stays out of the INI store,
        // where it would stand in clear.
        if (IsKey(pair.first, KEY_DSN) || IsKey(pair.first, KEY_PWD)) continue;
        const std::string key = ToAnsiString(pair.first);
        // The installer reads a value without the blanks around it.
        std::string value = ToAnsiString(pair.second);
        value.erase(0, value.find_first_not_of(" \t"));
        value.erase(value.find_last_not_of(" \t") + 1);
        if (!IniLineHolds(key, value)) throw ConfigDialogException(u"WriteError", {pair.first});
        if (IsKey(pair.first, KEY_PORT) && !value.empty() && !IsPortNumber(value))
            throw ConfigDialogException(
                u"WriteError", {pair.first, simba_wstring(u"Not a port number from 1024 to 65535: ") + pair.second});
        if (IsKey(pair.first, KEY_DRIVER)) {
            if (value.empty()) continue;
            hasDriver = true;
        }
        entries.emplace_back(key, value);
    }
    if (!hasDriver) entries.insert(entries.begin(), {"Driver", driver});
    std::string gone;
    if (!m_oldDsnName.IsNull() && !m_oldDsnName.IsEmpty() && !m_oldDsnName.IsEqual(m_dsnName, false))
        gone = ToAnsiString(m_oldDsnName);

    const simba_wstring confirmed = m_replaceConfirmed;
    const bool adding = m_adding;
    const simba_wstring name = m_dsnName;
    EditIniFile(dsn, [&](const std::string& bytes, const IniView& old, SaveCheck& check) {
        check.section = dsn;
        check.gone = gone;
        const IniEntries* stored = nullptr;
        for (const auto& section : old) {
            if (SameName(section.first, dsn)) {
                if (stored == nullptr) stored = &section.second;
            } else if (gone.empty() || !SameName(section.first, gone)) {
                check.others.push_back(section);
            }
        }
        // An add over a data source already stored replaces it only when confirmed.
        if (stored != nullptr && adding && (confirmed.IsNull() || !confirmed.IsEqual(name, false)))
            throw ConfigDialogException(u"DSNExists", {name});
        // Replacing writes the section whole; updating keeps what this store does
        // not hold (a password written by hand).
        const bool replace = adding || stored == nullptr;
        check.expected = Updated(replace ? IniEntries() : *stored, entries);
        check.bytes = EditIni(bytes, dsn, entries, replace, gone);
        return true;
    });
    if (!gone.empty()) m_oldDsnName = m_dsnName;
}

bool DSNSettings::Exists(const simba_wstring& name) { return !ReadStoredSection(name).empty(); }

bool DSNSettings::Remove(const simba_wstring& name)
{
    const std::string dsn = ToAnsiString(name);
    if (dsn.empty() || HasControlCharacter(dsn)) return false;
    // The installer's way of removing, on a copy: the sections of the name go,
    // the rest of the file stays as it is.
    return EditIniFile(std::string(), [&](const std::string& bytes, const IniView& old, SaveCheck& check) {
        bool found = false;
        for (const auto& section : old) {
            if (SameName(section.first, dsn))
                found = true;
            else
                check.others.push_back(section);
        }
        check.gone = dsn;
        check.bytes = EditIni(bytes, std::string(), IniEntries(), true, dsn);
        return found;
    });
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

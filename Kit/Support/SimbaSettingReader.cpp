// SimbaSettingReader: finds the driver's INI file for the settings branch and
// reads LogLevel, LogPath and the other driver settings once.
#include "Kit/Support/SimbaSettingReader.h"

#include <dlfcn.h>
#include <odbcinst.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace Simba {
namespace Support {

namespace {

// One shared instance holds the reader's state. Every field is read or written only under mutex,
// and branch and section choose which file and which section LoadLocked parses.
struct ReaderState {
    std::mutex mutex;
    simba_wstring branch = simba_wstring("ZelvarData\\ZelvarODBC");
    std::string section = "Driver";
    // Once set, later SetDriverBranding calls return early, so only the first call in a process
    // takes effect.
    bool driverBrandingSet = false;
    // Cleared by SetBranding, SetDriverBranding and Reload, so the next read parses the files
    // again.
    bool loaded = false;
    std::string filePath;
    // Only the first value seen for a key is kept. Values from the INI file therefore win over
    // odbcinst.ini, because the INI file is parsed first.
    std::map<std::string, std::string> values;  // keys in lower case
};

ReaderState& State()
{
    // The static is initialised once, on the first call from any thread, before any caller can
    // take the mutex.
    static ReaderState* s_state = new ReaderState();  // usable until process exit
    return *s_state;
}

// Only ASCII letters change; other bytes, including UTF-8 sequences, pass through unchanged.
std::string Lower(std::string s)
{
    for (auto& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

std::string Upper(std::string s)
{
    for (auto& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

std::string Trim(const std::string& s)
{
    // All-whitespace or empty input gives an empty string; "  a b \r" gives "a b".
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool IsRegularFile(const std::string& path)
{
    struct stat st;
    // An empty path, a missing path and a directory all count as false, so a directory named like
    // the INI file is skipped.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// "ZelvarData\ZelvarODBC" -> "zelvarodbc".
std::string BaseName(const simba_wstring& branch)
{
    // For example, "Acme\\My Driver" becomes "mydriver": the part after the last slash or
    // backslash, lowercased, keeping only a-z, 0-9, '_' and '-'.
    std::string b = branch.GetAsUTF8();
    size_t pos = b.find_last_of("\\/");
    std::string last = pos == std::string::npos ? b : b.substr(pos + 1);
    std::string out;
    for (char c : Lower(last)) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') out.push_back(c);
    }
    return out.empty() ? std::string("zelvarodbc") : out;
}

// The keys the driver settings know; only these are read from odbcinst.ini.
const char* const kKnownKeys[] = {"LogLevel", "LogPath", "TraceLevel", "ErrorMessagesPath"};

std::string RealPath(const std::string& path)
{
    char buf[PATH_MAX];
    // If the path cannot be resolved, the input comes back unchanged, so comparisons fall back to
    // the literal strings.
    return ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}

std::string OdbcinstValue(const std::string& section, const char* key)
{
    char value[4096] = {};
    // The empty default means a missing key gives n of 0. The length is clamped to one less than
    // the buffer so the copy never reads past it.
    int n = SQLGetPrivateProfileString(section.c_str(), key, "", value, sizeof value, "ODBCINST.INI");
    return n > 0 ? Trim(std::string(value, static_cast<size_t>(std::min<int>(n, sizeof value - 1)))) : std::string();
}

// The driver's own section of odbcinst.ini: the one whose Driver= is this
// library, else the one named after the branch ("ZelvarODBC").
std::string OdbcinstSection(const simba_wstring& branch)
{
    // dladdr on a function in this file finds the shared object that holds this code, so the
    // driver can find itself among the installed drivers.
    Dl_info info;
    std::string self;
    if (::dladdr(reinterpret_cast<void*>(&OdbcinstSection), &info) != 0 && info.dli_fname)
        self = RealPath(info.dli_fname);
    // The driver names come back back to back, each NUL-terminated, with an empty name at the end.
    // Passing one less than the zero-filled size guarantees that final NUL.
    std::vector<char> names(16384, '\0');
    WORD used = 0;
    if (!self.empty() && SQLGetInstalledDrivers(names.data(), static_cast<WORD>(names.size() - 1), &used)) {
        for (const char* name = names.data(); *name; name += std::strlen(name) + 1) {
            std::string driver = OdbcinstValue(name, "Driver");
            // Comparing canonical paths lets a symlinked or differently written Driver= entry
            // still match this library.
            if (!driver.empty() && RealPath(driver) == self) return name;
        }
    }
    // The fallback keeps the last component's case, so the default branch gives section
    // "ZelvarODBC".
    std::string b = branch.GetAsUTF8();
    size_t pos = b.find_last_of("\\/");
    return pos == std::string::npos ? b : b.substr(pos + 1);
}

// The caller must hold st.mutex. Setting loaded first means a load that finds nothing is still not
// retried until something clears the flag.
void LoadLocked(ReaderState& st)
{
    if (st.loaded) return;
    st.loaded = true;
    st.values.clear();
    st.filePath.clear();
    std::string base = BaseName(st.branch);
    // For example, base "zelvarodbc" gives the variable ZELVARODBC_INI.
    std::string envName = Upper(base) + "_INI";
    std::vector<std::string> candidates;
    if (const char* env = std::getenv(envName.c_str())) candidates.push_back(env);
    if (const char* home = std::getenv("HOME")) candidates.push_back(std::string(home) + "/." + base + ".ini");
    candidates.push_back("/etc/" + base + ".ini");
    // Candidates are tried in order: the environment variable, then the home file, then /etc. The
    // first regular file that opens is the only one parsed, even if it lacks the wanted section.
    for (const auto& c : candidates) {
        if (!IsRegularFile(c)) continue;
        std::ifstream in(c);
        if (!in) continue;
        st.filePath = c;
        std::string wanted = Lower(st.section);
        std::string current;
        std::string line;
        while (std::getline(in, line)) {
            std::string t = Trim(line);
            if (t.empty() || t[0] == ';' || t[0] == '#') continue;
            if (t[0] == '[') {
                size_t close = t.find(']');
                // A header with no ']' takes the rest of the line as its name. Names are
                // lowercased so section matching ignores case.
                current = Lower(Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
                continue;
            }
            // Lines before any header have an empty current section and are skipped too.
            if (current != wanted) continue;
            size_t eq = t.find('=');
            if (eq == std::string::npos) continue;
            std::string key = Lower(Trim(t.substr(0, eq)));
            if (key.empty() || st.values.count(key)) continue;
            st.values[key] = Trim(t.substr(eq + 1));
        }
        // Stop after the first file that opened, whatever it contained.
        break;
    }
    // Then the driver's section of odbcinst.ini, the unixODBC way.
    std::string section = OdbcinstSection(st.branch);
    // Only the known keys are looked up here, and only those the INI file left unset.
    for (const char* key : kKnownKeys) {
        std::string lower = Lower(key);
        if (st.values.count(lower)) continue;
        std::string v = OdbcinstValue(section, key);
        if (!v.empty()) st.values[lower] = v;
    }
}

std::string EnvOverride(const std::string& key)
{
    // The prefix is fixed and does not follow the branding: "LogPath" becomes ZELVARODBC_LOGPATH.
    std::string name = "ZELVARODBC_" + Upper(key);
    const char* v = std::getenv(name.c_str());
    return v ? std::string(v) : std::string();
}

simba_int32 ReadLevel(const std::string& key)
{
    // For example, "3" gives 3, "debug" gives 5, "12" gives 6, "-1" gives 0, "abc" gives 0, and
    // "4x" gives 4 because strtol stops at the first non-digit.
    std::string v = SimbaSettingReader::ReadSetting(key);
    if (v.empty()) return 0;
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    if (end == v.c_str()) {
        // Level names are accepted too.
        static const char* kNames[] = {"OFF", "FATAL", "ERROR", "WARNING", "INFO", "DEBUG", "TRACE"};
        std::string u = Upper(Trim(v));
        for (int i = 0; i < 7; ++i) {
            if (u == kNames[i]) return i;
        }
        return 0;
    }
    if (n < 0) return 0;
    if (n > 6) return 6;
    return static_cast<simba_int32>(n);
}

}  // namespace

void SimbaSettingReader::SetBranding(const simba_wstring& in_branch)
{
    ReaderState& st = State();
    std::lock_guard<std::mutex> lock(st.mutex);
    // An empty or unchanged branch keeps the cached values and skips a reload.
    if (in_branch.IsEmpty() || in_branch == st.branch) return;
    st.branch = in_branch;
    st.loaded = false;
}

void SimbaSettingReader::SetDriverBranding(const simba_wstring& in_branch, const simba_wstring& in_driverKey)
{
    ReaderState& st = State();
    std::lock_guard<std::mutex> lock(st.mutex);
    if (st.driverBrandingSet) return;
    st.driverBrandingSet = true;
    // An empty argument keeps the current value, but the call still uses up the one allowed
    // branding.
    if (!in_branch.IsEmpty()) st.branch = in_branch;
    if (!in_driverKey.IsEmpty()) st.section = in_driverKey.GetAsUTF8();
    st.loaded = false;
}

simba_wstring SimbaSettingReader::GetBranding()
{
    ReaderState& st = State();
    std::lock_guard<std::mutex> lock(st.mutex);
    return st.branch;
}

std::string SimbaSettingReader::ReadSetting(const std::string& in_key)
{
    // The environment is checked before the lock and before any file is read, so an override needs
    // no load. An empty variable counts as unset.
    std::string env = EnvOverride(in_key);
    if (!env.empty()) return env;
    ReaderState& st = State();
    std::lock_guard<std::mutex> lock(st.mutex);
    LoadLocked(st);
    // Lookup lowercases the key to match how keys were stored.
    auto it = st.values.find(Lower(in_key));
    return it == st.values.end() ? std::string() : it->second;
}

simba_int32 SimbaSettingReader::GetLogLevel() { return ReadLevel("LogLevel"); }
std::string SimbaSettingReader::GetLogPath() { return ReadSetting("LogPath"); }
simba_int32 SimbaSettingReader::GetTraceLevel() { return ReadLevel("TraceLevel"); }
std::string SimbaSettingReader::GetErrorMessagesPath() { return ReadSetting("ErrorMessagesPath"); }

std::string SimbaSettingReader::GetSettingsFilePath()
{
    ReaderState& st = State();
    std::lock_guard<std::mutex> lock(st.mutex);
    // Asking for the path also triggers the load, so the answer reflects the current branding.
    LoadLocked(st);
    return st.filePath;
}

void SimbaSettingReader::Reload()
{
    ReaderState& st = State();
    std::lock_guard<std::mutex> lock(st.mutex);
    // Only marks the cache stale; the files are reread by the next ReadSetting or
    // GetSettingsFilePath.
    st.loaded = false;
}

}  // namespace Support
}  // namespace Simba

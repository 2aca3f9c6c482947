// ZelvarLog: init from a properties file, the loggers by category, and
// LogMessage, which logs nothing before init.
#include "tools/ZelvarLog.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>

#include "tools/MemoryManager.h"

// Defined when the back end is linked in (tests); the driver loads the module.
#pragma weak zelvarLogBackend

namespace ZelvarLog {
namespace {

// One suffix per category, indexed by category number in the order ZV_LOG_CATEGORIES lists them,
// so init can append kCategorySuffix[c] to the root name to name category c.
const char* const kCategorySuffix[CATEGORY_COUNT] = {
#define ZV_LOG_CATEGORY_SUFFIX(name, suffix) suffix,
    ZV_LOG_CATEGORIES(ZV_LOG_CATEGORY_SUFFIX)
#undef ZV_LOG_CATEGORY_SUFFIX
};

// Size of the stack buffer LogMessage formats into; vsnprintf truncates anything longer.
constexpr size_t kFormatBufferSize = 100000;
// Where a truncated message gets "..." and its terminator, in bytes 99991 to 99994, so the logged
// text is 99994 characters long.
constexpr size_t kCutLength = 99991;

using LoggerHandle = std::shared_ptr<const BackendLogger>;

// Set last in init, after the table is published; LogMessage, getLogger and getCategoryName test
// it before touching the table or the names.
std::atomic<bool> g_initialized{false};
// Array of CATEGORY_COUNT logger handles indexed by category number, replaced as a whole by init.
std::atomic<LoggerHandle*> g_table{nullptr};
std::map<int32_t, std::string> g_categoryNames;
// Holds a reference to the "ZV" logger obtained in init.
LoggerHandle g_programLogger;

// Returns the back end, or null when it can't be had: a linked-in zelvarLogBackend wins, since the
// weak reference is null otherwise. Failing that, dladdr finds the file holding this code,
// ZELVAR_LOG_BACKEND_MODULE is opened from that file's directory, and the module's
// zelvarLogBackend entry is called.
Backend* loadBackend()
{
    if (zelvarLogBackend) return zelvarLogBackend();
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&loadBackend), &info) == 0 || info.dli_fname == nullptr) return nullptr;
    std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    // Without a slash in the file name, the module name is passed bare and dlopen searches its
    // usual library path.
    path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ZELVAR_LOG_BACKEND_MODULE;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return nullptr;
    auto entry = reinterpret_cast<Backend* (*)()>(dlsym(module, "zelvarLogBackend"));
    return entry ? entry() : nullptr;
}

// Root logger name per program kind: both server kinds share "ZV.SERVER", and any unknown kind
// gets "ZV".
std::string rootName(int32_t kind)
{
    switch (kind) {
    case KIND_LOADER: return "ZV.LOADER";
    case KIND_SERVER:
    case KIND_SERVER_ALT: return "ZV.SERVER";
    case KIND_MAINT: return "ZV.MAINT";
    case KIND_LOAD_SCHEDULER: return "ZV.LOAD_SCHEDULER";
    default: return "ZV";
    }
}

}  // namespace

// Fills level and returns true only for the six Severity_E values; level is untouched otherwise.
bool toLogLevel(int32_t severity, log4cplus::LogLevel& level)
{
    switch (severity) {
    case TRACE: level = log4cplus::TRACE_LOG_LEVEL; return true;
    case DEBUG: level = log4cplus::DEBUG_LOG_LEVEL; return true;
    case INFO: level = log4cplus::INFO_LOG_LEVEL; return true;
    case WARN: level = log4cplus::WARN_LOG_LEVEL; return true;
    case ERROR: level = log4cplus::ERROR_LOG_LEVEL; return true;
    case FATAL: level = log4cplus::FATAL_LOG_LEVEL; return true;
    default: return false;
    }
}

bool Logger::isEnabledFor(log4cplus::LogLevel level) const { return m_logger && m_logger->isEnabledFor(level); }

void Logger::log(log4cplus::LogLevel level, const std::string& text, const char* file, int line,
                 const char* function) const
{
    if (!isEnabledFor(level)) return;
    m_logger->log(level, text, file, line, function);
}

std::string Logger::getName() const { return m_logger ? m_logger->getName() : std::string(); }

// Category 0 gets the root, the three other empty-suffix categories get fixed names, and every
// remaining category gets the root plus its suffix; for KIND_SERVER, QUERY_PARSER becomes
// "ZV.SERVER.QUERY.PARSER". Without a back end it returns at once, leaving the log uninitialised.
void init(int32_t kind, std::string directory)
{
    Backend* backend = loadBackend();
    if (backend == nullptr) return;
    backend->configure(directory + "/" + "zelvarlog.properties");

    g_programLogger = backend->getLogger("ZV");

    const std::string root = rootName(kind);
    std::map<int32_t, std::string> names;
    names[0] = root;
    names[ZVSERVER] = "ZVSERVER";
    names[ZV_LOADER] = "ZV.LOADER";
    names[ZV_CUBEGEN] = "ZV.CUBEGEN";
    for (int32_t c = 1; c < CATEGORY_COUNT; ++c) {
        if (names.count(c) == 0) names[c] = root + kCategorySuffix[c];
    }

    LoggerHandle* table = new ("ZelvarLog::init", "ZelvarLog.cpp", 249) LoggerHandle[CATEGORY_COUNT];
    for (const auto& entry : names) table[entry.first] = backend->getLogger(entry.second);

    // Copied before g_initialized is set, so getCategoryName sees the full map once that flag is
    // true.
    g_categoryNames = names;
    // A repeated init (tests only) replaces the table; no other thread may log then.
    LoggerHandle* old = g_table.exchange(table);
    delete[] old;
    g_initialized = true;
}

bool isInitialized() { return g_initialized; }

void LogMessage(int32_t severity, int32_t category, const char* format, ...)
{
    if (!g_initialized) return;
    // NO_CATEGORY logs through category 0's logger.
    if (category == NO_CATEGORY) category = 0;
    if (category < 0 || category >= CATEGORY_COUNT || format == nullptr) return;
    LoggerHandle* table = g_table.load();
    if (table == nullptr) return;
    // Copying the handle keeps the back-end logger alive for this call even if a repeated init
    // frees the table.
    LoggerHandle logger = table[category];
    log4cplus::LogLevel level;
    // This check also bounds kLines below: only severities 0 to 5 get past it.
    if (!toLogLevel(severity, level)) return;
    if (!logger || !logger->isEnabledFor(level)) return;

    char buffer[kFormatBufferSize];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return;
    // vsnprintf returns the length the whole text would need, so n of 100000 or more means the
    // text was cut, and it is marked with "...".
    if (static_cast<size_t>(n) >= kFormatBufferSize) std::memcpy(buffer + kCutLength, "...", 4);

    // The back end is always given this file, a fixed line per severity and this function's name,
    // not the caller's location.
    static const int kLines[] = {68, 71, 74, 77, 80, 83};
    logger->log(level, buffer, "ZelvarLog.cpp", kLines[severity], "ZelvarLog::LogMessage");
}

int statementLogLength(const std::string& statement)
{
    size_t n = statement.size();
    // Statements of up to 256 bytes are logged whole.
    if (n <= StatementLogPrefix) return static_cast<int>(n);
    // From here n indexes the first byte left out; while that byte is a UTF-8 continuation byte
    // (10xxxxxx) the cut moves left. Example: a three-byte character at bytes 254 to 256 has
    // continuations at 256 and 255, so the result is 254.
    n = StatementLogPrefix;
    while (n > 0 && (static_cast<unsigned char>(statement[n]) & 0xC0) == 0x80) --n;
    return static_cast<int>(n);
}

Logger getLogger(int32_t category)
{
    if (category == NO_CATEGORY) category = 0;
    // Before init, or for a category outside the table, the Logger logs nothing.
    if (!g_initialized || category < 0 || category >= CATEGORY_COUNT) return Logger();
    LoggerHandle* table = g_table.load();
    if (table == nullptr) return Logger();
    return Logger(table[category]);
}

std::string getCategoryName(int32_t category)
{
    if (!g_initialized) return std::string();
    // -1 is looked up as 0; a category with no name gives an empty string.
    auto it = g_categoryNames.find(category == NO_CATEGORY ? 0 : category);
    return it == g_categoryNames.end() ? std::string() : it->second;
}

}  // namespace ZelvarLog

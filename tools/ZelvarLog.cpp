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

const char* const kCategorySuffix[CATEGORY_COUNT] = {
    "",                                                  // 0
    ".QUERY.PARSER",                                     // 1
    ".STATEMENET_ANALYZER",                              // 2
    ".SYSTEM_MONITORING",                                // 3
    ".SYSTEM_MONITORING.HASH",                           // 4
    ".FLOW_EXECUTION",                                   // 5
    ".CONFIGURATION",                                    // 6
    ".INTERNAL",                                         // 7
    ".INTERNAL_EXCEPTION_STACKTRACE",                    // 8
    ".INTERNAL_EXCEPTION_STACKTRACE.DEFAULT",            // 9
    ".MEMORY_MANAGER",                                   // 10
    ".MEMORY_MANAGER.SMALL_ALLOCATIONS",                 // 11
    ".MEMORY_MANAGER.LARGE_ALLOCATIONS",                 // 12
    ".QUERY_EXECUTION",                                  // 13
    ".QUERY_EXECUTION.DISTRIBUTION",                     // 14
    ".QUERY_EXECUTION.CACHE_ADAPTIVE",                   // 15
    ".QUERY_EXECUTION.GBHASH",                           // 16
    ".QUERY_EXECUTION.GBHAVING",                         // 17
    ".QUERY_EXECUTION.DISTINCT",                         // 18
    ".QUERY_EXECUTION.COUNT_DISTINCT",                   // 19
    ".QUERY_EXECUTION.WHERE",                            // 20
    ".QUERY_EXECUTION.WHERE.PROCCESSOR",                 // 21
    ".QUERY_EXECUTION.EXTERNAL.DATA.SOURCE",             // 22
    ".QUERY_EXECUTION.WHERE.ADAPTIVE",                   // 23
    ".QUERY_EXECUTION.WHERE.IN",                         // 24
    ".QUERY_EXECUTION.WHERE.IN.ADAPTIVE",                // 25
    ".QUERY_EXECUTION.WHERE.NODE",                       // 26
    ".QUERY_EXECUTION.GBINDEXER",                        // 27
    ".QUERY_EXECUTION.GBCYCLE",                          // 28
    ".QUERY_EXECUTION.IN",                               // 29
    ".QUERY_EXECUTION.QUERY_STATS",                      // 30
    ".QUERY_EXECUTION.QUERY_STATS.DISTINCT",             // 31
    ".QUERY_EXECUTION.QUERY_STATS.GBINDEXER",            // 32
    ".QUERY_EXECUTION.QUERY_STATS.AGGMERGE",             // 33
    ".QUERY_EXECUTION.QUERY_STATS.JOIN",                 // 34
    ".QUERY_EXECUTION.CASE",                             // 35
    ".QUERY_EXECUTION.JOIN",                             // 36
    ".QUERY_EXECUTION.JOIN.NULLSAFE",                    // 37
    ".QUERY_EXECUTION.SHARED.WHERE",                     // 38
    ".QUERY_EXECUTION.RESOURCE.QUERIES",                 // 39
    ".HIGH_GRANULARITY",                                 // 40
    ".HIGH_GRANULARITY.QUERY_EXECUTION",                 // 41
    ".HIGH_GRANULARITY.QUERY_EXECUTION.COUNT_DISTINCT",  // 42
    "",                                                  // 43
    ".KEYS",                                             // 44
    ".KEYS.CACHE",                                       // 45
    ".FIELDS_INTEL",                                     // 46
    ".DATAMODEL.TABLE_DATA_MODEL",                       // 47
    ".DATAMODEL.COLUMNS",                                // 48
    ".DATAMODEL.COLUMNS.THREADS",                        // 49
    ".COMPRESSED_BLOCK",                                 // 50
    ".DATAMODEL.GLOBAL_UKI",                             // 51
    ".COMPRESSED_MAP",                                   // 52
    ".COMPRESSED_MAP.MEM",                               // 53
    ".KEYS.SHB_HASH",                                    // 54
    ".KEYS.SHB_HASH.MEM",                                // 55
    ".CLIENT",                                           // 56
    ".KEYS.HASH",                                        // 57
    ".EVAL.FUNCTIONS",                                   // 58
    ".QUERY",                                            // 59
    ".QUERY.RESOURCE_CONTROLLER",                        // 60
    "",                                                  // 61
    ".EVAL.EXPRESSION",                                  // 62
    ".EVAL.EXPRESSION.IN",                               // 63
    ".EVAL.EXPRESSION.DISTINCT",                         // 64
    ".INDEX",                                            // 65
    ".INDEX.INDEX_BLOCK",                                // 66
    ".INDEX.MERGER",                                     // 67
    ".DYNAMI.AGGREGATION.GENERATION",                    // 68
    ".PLANNER",                                          // 69
    ".REWRITE",                                          // 70
    ".REWRITE.SIMPLE_RANGE",                             // 71
    ".REWRITE.PUSH_WHERE",                               // 72
    ".PLANNER.NULLSAFE_JOIN_REWRITE",                    // 73
    ".GARBAGE_COLLECTOR",                                // 74
    ".GARBAGE_COLLECTOR.DELETE",                         // 75
    ".STORAGE",                                          // 76
    ".STORAGE.VERSIONING",                               // 77
    ".STORAGE.STATS",                                    // 78
    ".STORAGE.POSIX.STATS",                              // 79
    ".MAINT",                                            // 80
    ".GENERAL",                                          // 81
    ".GENERAL.DELAYED_TASK",                             // 82
    ".STORAGE.CACHE",                                    // 83
    ".DYNAMIC_AGG.CACHE.STORAGE",                        // 84
    ".DYNAMIC_AGG.REWRITE",                              // 85
    ".TARGET.NOT.IN.GB.REWRITE",                         // 86
    ".SCHEMA",                                           // 87
    ".CONTAINERS.HASH",                                  // 88
    ".CACHED_RESULT",                                    // 89
    ".SOCKETS",                                          // 90
    ".FUNCTIONAL_INDEX",                                 // 91
    ".QLIK_ANALYSIS",                                    // 92
    ".LOCK",                                             // 93
    ".PARTITION_PRUNING",                                // 94
    ".PLANNER_REF_INT_REWRITE",                          // 95
    ".THREADS",                                          // 96
    ".SCHEDULE_LOADS",                                   // 97
    ".SYSTEM_TABLES_WRITER",                             // 98
    ".AUTHENTICATION.LDAP",                              // 99
    ".AUTHENTICATION",                                   // 100
    ".AES",                                              // 101
    ".SEQUENCER",                                        // 102
    ".AUTHORIZATION",                                    // 103
    ".QUERY_EXECUTION.INSERT",                           // 104
    ".DDL_EXECUTION",                                    // 105
    ".QTX",                                              // 106
    "",                                                  // 107
    ".CANCEL",                                           // 108
    ".ADAPTIVE.RANK",                                    // 109
};

constexpr size_t kFormatBufferSize = 100000;
constexpr size_t kCutLength = 99991;

using LoggerHandle = std::shared_ptr<const BackendLogger>;

std::atomic<bool> g_initialized{false};
std::atomic<LoggerHandle*> g_table{nullptr};
std::map<int32_t, std::string> g_categoryNames;
LoggerHandle g_programLogger;

Backend* loadBackend()
{
    if (zelvarLogBackend) return zelvarLogBackend();
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&loadBackend), &info) == 0 || info.dli_fname == nullptr) return nullptr;
    std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ZELVAR_LOG_BACKEND_MODULE;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return nullptr;
    auto entry = reinterpret_cast<Backend* (*)()>(dlsym(module, "zelvarLogBackend"));
    return entry ? entry() : nullptr;
}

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

bool Logger::isSeverityEnabled(Severity_E severity) const
{
    log4cplus::LogLevel level;
    return toLogLevel(severity, level) && isEnabledFor(level);
}

void Logger::log(log4cplus::LogLevel level, const std::string& text, const char* file, int line,
                 const char* function) const
{
    if (!isEnabledFor(level)) return;
    m_logger->log(level, text, file, line, function);
}

std::string Logger::getName() const { return m_logger ? m_logger->getName() : std::string(); }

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
    if (category == NO_CATEGORY) category = 0;
    if (category < 0 || category >= CATEGORY_COUNT || format == nullptr) return;
    LoggerHandle* table = g_table.load();
    if (table == nullptr) return;
    LoggerHandle logger = table[category];
    log4cplus::LogLevel level;
    if (!toLogLevel(severity, level)) return;
    if (!logger || !logger->isEnabledFor(level)) return;

    char buffer[kFormatBufferSize];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return;
    if (static_cast<size_t>(n) >= kFormatBufferSize) std::memcpy(buffer + kCutLength, "...", 4);

    static const int kLines[] = {68, 71, 74, 77, 80, 83};
    logger->log(level, buffer, "ZelvarLog.cpp", kLines[severity], "ZelvarLog::LogMessage");
}

Logger getLogger(int32_t category)
{
    if (category == NO_CATEGORY) category = 0;
    if (!g_initialized || category < 0 || category >= CATEGORY_COUNT) return Logger();
    LoggerHandle* table = g_table.load();
    if (table == nullptr) return Logger();
    return Logger(table[category]);
}

std::string getCategoryName(int32_t category)
{
    if (!g_initialized) return std::string();
    auto it = g_categoryNames.find(category == NO_CATEGORY ? 0 : category);
    return it == g_categoryNames.end() ? std::string() : it->second;
}

}  // namespace ZelvarLog

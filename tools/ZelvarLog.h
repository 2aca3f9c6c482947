// Logging facade over log4cplus: severities, categories and one logging call.
// Until init() has run nothing is logged and getLogger() hands out loggers that
// log nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <log4cplus/loglevel.h>

#include "tools/ZelvarLogBackend.h"

namespace ZelvarLog {

enum Severity_E : int32_t {
    TRACE = 0,
    DEBUG = 1,
    INFO = 2,
    WARN = 3,
    ERROR = 4,
    FATAL = 5,
};

enum Category_E : int32_t {
    NO_CATEGORY = -1,
    ZV_ROOT = 0,
    QUERY_PARSER = 1,
    STATEMENET_ANALYZER = 2,
    SYSTEM_MONITORING = 3,
    SYSTEM_MONITORING_HASH = 4,
    FLOW_EXECUTION = 5,
    CONFIGURATION = 6,
    INTERNAL = 7,
    INTERNAL_EXCEPTION_STACKTRACE = 8,
    INTERNAL_EXCEPTION_STACKTRACE_DEFAULT = 9,
    MEMORY_MANAGER = 10,
    MEMORY_MANAGER_SMALL_ALLOCATIONS = 11,
    MEMORY_MANAGER_LARGE_ALLOCATIONS = 12,
    QUERY_EXECUTION = 13,
    QUERY_EXECUTION_DISTRIBUTION = 14,
    QUERY_EXECUTION_CACHE_ADAPTIVE = 15,
    QUERY_EXECUTION_GBHASH = 16,
    QUERY_EXECUTION_GBHAVING = 17,
    QUERY_EXECUTION_DISTINCT = 18,
    QUERY_EXECUTION_COUNT_DISTINCT = 19,
    QUERY_EXECUTION_WHERE = 20,
    QUERY_EXECUTION_WHERE_PROCCESSOR = 21,
    QUERY_EXECUTION_EXTERNAL_DATA_SOURCE = 22,
    QUERY_EXECUTION_WHERE_ADAPTIVE = 23,
    QUERY_EXECUTION_WHERE_IN = 24,
    QUERY_EXECUTION_WHERE_IN_ADAPTIVE = 25,
    QUERY_EXECUTION_WHERE_NODE = 26,
    QUERY_EXECUTION_GBINDEXER = 27,
    QUERY_EXECUTION_GBCYCLE = 28,
    QUERY_EXECUTION_IN = 29,
    QUERY_EXECUTION_QUERY_STATS = 30,
    QUERY_EXECUTION_QUERY_STATS_DISTINCT = 31,
    QUERY_EXECUTION_QUERY_STATS_GBINDEXER = 32,
    QUERY_EXECUTION_QUERY_STATS_AGGMERGE = 33,
    QUERY_EXECUTION_QUERY_STATS_JOIN = 34,
    QUERY_EXECUTION_CASE = 35,
    QUERY_EXECUTION_JOIN = 36,
    QUERY_EXECUTION_JOIN_NULLSAFE = 37,
    QUERY_EXECUTION_SHARED_WHERE = 38,
    QUERY_EXECUTION_RESOURCE_QUERIES = 39,
    HIGH_GRANULARITY = 40,
    HIGH_GRANULARITY_QUERY_EXECUTION = 41,
    HIGH_GRANULARITY_QUERY_EXECUTION_COUNT_DISTINCT = 42,
    ZVSERVER = 43,
    KEYS = 44,
    KEYS_CACHE = 45,
    FIELDS_INTEL = 46,
    DATAMODEL_TABLE_DATA_MODEL = 47,
    DATAMODEL_COLUMNS = 48,
    DATAMODEL_COLUMNS_THREADS = 49,
    COMPRESSED_BLOCK = 50,
    DATAMODEL_GLOBAL_UKI = 51,
    COMPRESSED_MAP = 52,
    COMPRESSED_MAP_MEM = 53,
    KEYS_SHB_HASH = 54,
    KEYS_SHB_HASH_MEM = 55,
    CLIENT = 56,
    KEYS_HASH = 57,
    EVAL_FUNCTIONS = 58,
    QUERY = 59,
    QUERY_RESOURCE_CONTROLLER = 60,
    ZV_LOADER = 61,
    EVAL_EXPRESSION = 62,
    EVAL_EXPRESSION_IN = 63,
    EVAL_EXPRESSION_DISTINCT = 64,
    INDEX = 65,
    INDEX_INDEX_BLOCK = 66,
    INDEX_MERGER = 67,
    DYNAMI_AGGREGATION_GENERATION = 68,
    PLANNER = 69,
    REWRITE = 70,
    REWRITE_SIMPLE_RANGE = 71,
    REWRITE_PUSH_WHERE = 72,
    PLANNER_NULLSAFE_JOIN_REWRITE = 73,
    GARBAGE_COLLECTOR = 74,
    GARBAGE_COLLECTOR_DELETE = 75,
    STORAGE = 76,
    STORAGE_VERSIONING = 77,
    STORAGE_STATS = 78,
    STORAGE_POSIX_STATS = 79,
    MAINT = 80,
    GENERAL = 81,
    GENERAL_DELAYED_TASK = 82,
    STORAGE_CACHE = 83,
    DYNAMIC_AGG_CACHE_STORAGE = 84,
    DYNAMIC_AGG_REWRITE = 85,
    TARGET_NOT_IN_GB_REWRITE = 86,
    SCHEMA = 87,
    CONTAINERS_HASH = 88,
    CACHED_RESULT = 89,
    SOCKETS = 90,
    FUNCTIONAL_INDEX = 91,
    QLIK_ANALYSIS = 92,
    LOCK = 93,
    PARTITION_PRUNING = 94,
    PLANNER_REF_INT_REWRITE = 95,
    THREADS = 96,
    SCHEDULE_LOADS = 97,
    SYSTEM_TABLES_WRITER = 98,
    AUTHENTICATION_LDAP = 99,
    AUTHENTICATION = 100,
    AES = 101,
    SEQUENCER = 102,
    AUTHORIZATION = 103,
    QUERY_EXECUTION_INSERT = 104,
    DDL_EXECUTION = 105,
    QTX = 106,
    ZV_CUBEGEN = 107,
    CANCEL = 108,
    ADAPTIVE_RANK = 109,
    CATEGORY_COUNT = 110,
};

// Program kinds given to init(); they choose the root logger name.
enum ProgramKind_E : int32_t {
    KIND_LOADER = 0,
    KIND_SERVER = 1,
    KIND_SERVER_ALT = 2,
    KIND_MAINT = 3,
    KIND_LOAD_SCHEDULER = 4,
};

// A log4cplus logger, or a logger that logs nothing.
class Logger {
public:
    Logger() = default;
    explicit Logger(std::shared_ptr<const BackendLogger> logger) : m_logger(std::move(logger)) {}

    bool isValid() const { return m_logger != nullptr; }
    bool isEnabledFor(log4cplus::LogLevel level) const;
    bool isSeverityEnabled(Severity_E severity) const;
    // Logs text when the logger is valid and the level is enabled.
    void log(log4cplus::LogLevel level, const std::string& text, const char* file = nullptr, int line = -1,
             const char* function = nullptr) const;
    // The logger's name; empty for a logger that logs nothing.
    std::string getName() const;

private:
    std::shared_ptr<const BackendLogger> m_logger;
};

// Loads the log4cplus back end, reads <directory>/zelvarlog.properties and
// builds the category loggers; without the back end the log stays
// uninitialised. Must finish before any other thread logs; not to be run
// concurrently.
void init(int32_t kind, std::string directory);

// Logs one printf-style message in a category at a severity.
void LogMessage(int32_t severity, int32_t category, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The category's logger (category -1 gives category 0's); a logger that logs
// nothing before init() or for a category outside 0..109.
Logger getLogger(int32_t category);

// The logger name of a category after init(); empty otherwise.
std::string getCategoryName(int32_t category);

// Whether init() has finished.
bool isInitialized();

// The log4cplus level of a severity; false for a severity outside 0..5.
bool toLogLevel(int32_t severity, log4cplus::LogLevel& level);

}  // namespace ZelvarLog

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

// Severities in rising order; LogMessage and toLogLevel take them as int32_t and ignore any value
// outside 0 to 5.
enum Severity_E : int32_t { TRACE = 0, DEBUG = 1, INFO = 2, WARN = 3, ERROR = 4, FATAL = 5 };

// The categories in number order (0 to 109), each with its logger name's
// suffix under the program's root logger.
// clang-format off
#define ZV_LOG_CATEGORIES(X)                                                                              \
    X(ZV_ROOT,                                        "")                                                 \
    X(QUERY_PARSER,                                   ".QUERY.PARSER")                                    \
    X(STATEMENET_ANALYZER,                            ".STATEMENET_ANALYZER")                             \
    X(SYSTEM_MONITORING,                              ".SYSTEM_MONITORING")                               \
    X(SYSTEM_MONITORING_HASH,                         ".SYSTEM_MONITORING.HASH")                          \
    X(FLOW_EXECUTION,                                 ".FLOW_EXECUTION")                                  \
    X(CONFIGURATION,                                  ".CONFIGURATION")                                   \
    X(INTERNAL,                                       ".INTERNAL")                                        \
    X(INTERNAL_EXCEPTION_STACKTRACE,                  ".INTERNAL_EXCEPTION_STACKTRACE")                   \
    X(INTERNAL_EXCEPTION_STACKTRACE_DEFAULT,          ".INTERNAL_EXCEPTION_STACKTRACE.DEFAULT")           \
    X(MEMORY_MANAGER,                                 ".MEMORY_MANAGER")                                  \
    X(MEMORY_MANAGER_SMALL_ALLOCATIONS,               ".MEMORY_MANAGER.SMALL_ALLOCATIONS")                \
    X(MEMORY_MANAGER_LARGE_ALLOCATIONS,               ".MEMORY_MANAGER.LARGE_ALLOCATIONS")                \
    X(QUERY_EXECUTION,                                ".QUERY_EXECUTION")                                 \
    X(QUERY_EXECUTION_DISTRIBUTION,                   ".QUERY_EXECUTION.DISTRIBUTION")                    \
    X(QUERY_EXECUTION_CACHE_ADAPTIVE,                 ".QUERY_EXECUTION.CACHE_ADAPTIVE")                  \
    X(QUERY_EXECUTION_GBHASH,                         ".QUERY_EXECUTION.GBHASH")                          \
    X(QUERY_EXECUTION_GBHAVING,                       ".QUERY_EXECUTION.GBHAVING")                        \
    X(QUERY_EXECUTION_DISTINCT,                       ".QUERY_EXECUTION.DISTINCT")                        \
    X(QUERY_EXECUTION_COUNT_DISTINCT,                 ".QUERY_EXECUTION.COUNT_DISTINCT")                  \
    X(QUERY_EXECUTION_WHERE,                          ".QUERY_EXECUTION.WHERE")                           \
    X(QUERY_EXECUTION_WHERE_PROCCESSOR,               ".QUERY_EXECUTION.WHERE.PROCCESSOR")                \
    X(QUERY_EXECUTION_EXTERNAL_DATA_SOURCE,           ".QUERY_EXECUTION.EXTERNAL.DATA.SOURCE")            \
    X(QUERY_EXECUTION_WHERE_ADAPTIVE,                 ".QUERY_EXECUTION.WHERE.ADAPTIVE")                  \
    X(QUERY_EXECUTION_WHERE_IN,                       ".QUERY_EXECUTION.WHERE.IN")                        \
    X(QUERY_EXECUTION_WHERE_IN_ADAPTIVE,              ".QUERY_EXECUTION.WHERE.IN.ADAPTIVE")               \
    X(QUERY_EXECUTION_WHERE_NODE,                     ".QUERY_EXECUTION.WHERE.NODE")                      \
    X(QUERY_EXECUTION_GBINDEXER,                      ".QUERY_EXECUTION.GBINDEXER")                       \
    X(QUERY_EXECUTION_GBCYCLE,                        ".QUERY_EXECUTION.GBCYCLE")                         \
    X(QUERY_EXECUTION_IN,                             ".QUERY_EXECUTION.IN")                              \
    X(QUERY_EXECUTION_QUERY_STATS,                    ".QUERY_EXECUTION.QUERY_STATS")                     \
    X(QUERY_EXECUTION_QUERY_STATS_DISTINCT,           ".QUERY_EXECUTION.QUERY_STATS.DISTINCT")            \
    X(QUERY_EXECUTION_QUERY_STATS_GBINDEXER,          ".QUERY_EXECUTION.QUERY_STATS.GBINDEXER")           \
    X(QUERY_EXECUTION_QUERY_STATS_AGGMERGE,           ".QUERY_EXECUTION.QUERY_STATS.AGGMERGE")            \
    X(QUERY_EXECUTION_QUERY_STATS_JOIN,               ".QUERY_EXECUTION.QUERY_STATS.JOIN")                \
    X(QUERY_EXECUTION_CASE,                           ".QUERY_EXECUTION.CASE")                            \
    X(QUERY_EXECUTION_JOIN,                           ".QUERY_EXECUTION.JOIN")                            \
    X(QUERY_EXECUTION_JOIN_NULLSAFE,                  ".QUERY_EXECUTION.JOIN.NULLSAFE")                   \
    X(QUERY_EXECUTION_SHARED_WHERE,                   ".QUERY_EXECUTION.SHARED.WHERE")                    \
    X(QUERY_EXECUTION_RESOURCE_QUERIES,               ".QUERY_EXECUTION.RESOURCE.QUERIES")                \
    X(HIGH_GRANULARITY,                               ".HIGH_GRANULARITY")                                \
    X(HIGH_GRANULARITY_QUERY_EXECUTION,               ".HIGH_GRANULARITY.QUERY_EXECUTION")                \
    X(HIGH_GRANULARITY_QUERY_EXECUTION_COUNT_DISTINCT,".HIGH_GRANULARITY.QUERY_EXECUTION.COUNT_DISTINCT") \
    X(ZVSERVER,                                       "")                                                 \
    X(KEYS,                                           ".KEYS")                                            \
    X(KEYS_CACHE,                                     ".KEYS.CACHE")                                      \
    X(FIELDS_INTEL,                                   ".FIELDS_INTEL")                                    \
    X(DATAMODEL_TABLE_DATA_MODEL,                     ".DATAMODEL.TABLE_DATA_MODEL")                      \
    X(DATAMODEL_COLUMNS,                              ".DATAMODEL.COLUMNS")                               \
    X(DATAMODEL_COLUMNS_THREADS,                      ".DATAMODEL.COLUMNS.THREADS")                       \
    X(COMPRESSED_BLOCK,                               ".COMPRESSED_BLOCK")                                \
    X(DATAMODEL_GLOBAL_UKI,                           ".DATAMODEL.GLOBAL_UKI")                            \
    X(COMPRESSED_MAP,                                 ".COMPRESSED_MAP")                                  \
    X(COMPRESSED_MAP_MEM,                             ".COMPRESSED_MAP.MEM")                              \
    X(KEYS_SHB_HASH,                                  ".KEYS.SHB_HASH")                                   \
    X(KEYS_SHB_HASH_MEM,                              ".KEYS.SHB_HASH.MEM")                               \
    X(CLIENT,                                         ".CLIENT")                                          \
    X(KEYS_HASH,                                      ".KEYS.HASH")                                       \
    X(EVAL_FUNCTIONS,                                 ".EVAL.FUNCTIONS")                                  \
    X(QUERY,                                          ".QUERY")                                           \
    X(QUERY_RESOURCE_CONTROLLER,                      ".QUERY.RESOURCE_CONTROLLER")                       \
    X(ZV_LOADER,                                      "")                                                 \
    X(EVAL_EXPRESSION,                                ".EVAL.EXPRESSION")                                 \
    X(EVAL_EXPRESSION_IN,                             ".EVAL.EXPRESSION.IN")                              \
    X(EVAL_EXPRESSION_DISTINCT,                       ".EVAL.EXPRESSION.DISTINCT")                        \
    X(INDEX,                                          ".INDEX")                                           \
    X(INDEX_INDEX_BLOCK,                              ".INDEX.INDEX_BLOCK")                               \
    X(INDEX_MERGER,                                   ".INDEX.MERGER")                                    \
    X(DYNAMI_AGGREGATION_GENERATION,                  ".DYNAMI.AGGREGATION.GENERATION")                   \
    X(PLANNER,                                        ".PLANNER")                                         \
    X(REWRITE,                                        ".REWRITE")                                         \
    X(REWRITE_SIMPLE_RANGE,                           ".REWRITE.SIMPLE_RANGE")                            \
    X(REWRITE_PUSH_WHERE,                             ".REWRITE.PUSH_WHERE")                              \
    X(PLANNER_NULLSAFE_JOIN_REWRITE,                  ".PLANNER.NULLSAFE_JOIN_REWRITE")                   \
    X(GARBAGE_COLLECTOR,                              ".GARBAGE_COLLECTOR")                               \
    X(GARBAGE_COLLECTOR_DELETE,                       ".GARBAGE_COLLECTOR.DELETE")                        \
    X(STORAGE,                                        ".STORAGE")                                         \
    X(STORAGE_VERSIONING,                             ".STORAGE.VERSIONING")                              \
    X(STORAGE_STATS,                                  ".STORAGE.STATS")                                   \
    X(STORAGE_POSIX_STATS,                            ".STORAGE.POSIX.STATS")                             \
    X(MAINT,                                          ".MAINT")                                           \
    X(GENERAL,                                        ".GENERAL")                                         \
    X(GENERAL_DELAYED_TASK,                           ".GENERAL.DELAYED_TASK")                            \
    X(STORAGE_CACHE,                                  ".STORAGE.CACHE")                                   \
    X(DYNAMIC_AGG_CACHE_STORAGE,                      ".DYNAMIC_AGG.CACHE.STORAGE")                       \
    X(DYNAMIC_AGG_REWRITE,                            ".DYNAMIC_AGG.REWRITE")                             \
    X(TARGET_NOT_IN_GB_REWRITE,                       ".TARGET.NOT.IN.GB.REWRITE")                        \
    X(SCHEMA,                                         ".SCHEMA")                                          \
    X(CONTAINERS_HASH,                                ".CONTAINERS.HASH")                                 \
    X(CACHED_RESULT,                                  ".CACHED_RESULT")                                   \
    X(SOCKETS,                                        ".SOCKETS")                                         \
    X(FUNCTIONAL_INDEX,                               ".FUNCTIONAL_INDEX")                                \
    X(QLIK_ANALYSIS,                                  ".QLIK_ANALYSIS")                                   \
    X(LOCK,                                           ".LOCK")                                            \
    X(PARTITION_PRUNING,                              ".PARTITION_PRUNING")                               \
    X(PLANNER_REF_INT_REWRITE,                        ".PLANNER_REF_INT_REWRITE")                         \
    X(THREADS,                                        ".THREADS")                                         \
    X(SCHEDULE_LOADS,                                 ".SCHEDULE_LOADS")                                  \
    X(SYSTEM_TABLES_WRITER,                           ".SYSTEM_TABLES_WRITER")                            \
    X(AUTHENTICATION_LDAP,                            ".AUTHENTICATION.LDAP")                             \
    X(AUTHENTICATION,                                 ".AUTHENTICATION")                                  \
    X(AES,                                            ".AES")                                             \
    X(SEQUENCER,                                      ".SEQUENCER")                                       \
    X(AUTHORIZATION,                                  ".AUTHORIZATION")                                   \
    X(QUERY_EXECUTION_INSERT,                         ".QUERY_EXECUTION.INSERT")                          \
    X(DDL_EXECUTION,                                  ".DDL_EXECUTION")                                   \
    X(QTX,                                            ".QTX")                                             \
    X(ZV_CUBEGEN,                                     "")                                                 \
    X(CANCEL,                                         ".CANCEL")                                          \
    X(ADAPTIVE_RANK,                                  ".ADAPTIVE.RANK")
// clang-format on

enum Category_E : int32_t {
    // LogMessage, getLogger and getCategoryName treat NO_CATEGORY as category 0.
    NO_CATEGORY = -1,
// Each entry becomes an enumerator numbered from 0 in list order, and kCategorySuffix is built
// from the same list, so one number indexes both; inserting an entry anywhere but the end
// renumbers every later category. CATEGORY_COUNT follows the last entry and sizes the logger
// table. Of the empty-suffix entries, init names ZV_ROOT, ZVSERVER, ZV_LOADER and ZV_CUBEGEN
// explicitly; any other empty-suffix entry would get the bare root name.
#define ZV_LOG_CATEGORY_ID(name, suffix) name,
    ZV_LOG_CATEGORIES(ZV_LOG_CATEGORY_ID)
#undef ZV_LOG_CATEGORY_ID
        CATEGORY_COUNT,
};

// Program kinds given to init(); they choose the root logger name.
enum ProgramKind_E : int32_t {
    // A kind outside these values gives the root name "ZV".
    KIND_LOADER = 0,
    KIND_SERVER = 1,
    // Gets the same root name as KIND_SERVER.
    KIND_SERVER_ALT = 2,
    KIND_MAINT = 3,
    KIND_LOAD_SCHEDULER = 4
};

// A log4cplus logger, or a logger that logs nothing.
class Logger {
public:
    // Holds no back-end logger, so it never logs and isValid is false; getLogger returns this
    // before init or for an out-of-range category.
    Logger() = default;
    // Shares ownership of the back-end logger, so the Logger stays usable after a repeated init
    // replaces the table.
    explicit Logger(std::shared_ptr<const BackendLogger> logger) : m_logger(std::move(logger)) {}

    bool isValid() const { return m_logger != nullptr; }
    // False for a logger that logs nothing; otherwise the back-end logger decides.
    bool isEnabledFor(log4cplus::LogLevel level) const;
    // Logs text when the logger is valid and the level is enabled.
    void log(log4cplus::LogLevel level, const std::string& text, const char* file = nullptr, int line = -1,
             const char* function = nullptr) const;
    // The logger's name; empty for a logger that logs nothing.
    std::string getName() const;

private:
    // Null in a logger that logs nothing; each member checks it before use.
    std::shared_ptr<const BackendLogger> m_logger;
};

// Loads the log4cplus back end, reads <directory>/zelvarlog.properties and
// builds the category loggers; without the back end the log stays
// uninitialised. Must finish before any other thread logs; not to be run
// concurrently.
void init(int32_t kind, std::string directory);

// Logs one printf-style message in a category at a severity.
void LogMessage(int32_t severity, int32_t category, const char* format, ...) __attribute__((format(printf, 3, 4)));

// How many of a statement's leading bytes a log text holds: at most
// StatementLogPrefix, never cutting a UTF-8 character. Log texts name the
// statement's length beside them ("%.*s" with this and the text).
constexpr size_t StatementLogPrefix = 256;
// Example: a 300-byte ASCII statement gives 256, and a 100-byte statement gives 100.
int statementLogLength(const std::string& statement);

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

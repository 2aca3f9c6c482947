// ILogger's shared text operations: the function-entrance line and formatted
// log lines, each also traced when tracing is on.
#include "Kit/Support/ILogger.h"

namespace Simba {
namespace Support {

// One formatted-text operation per level: written only when the logger's level reaches it.
#define ZV_KIT_LOG_AT(name, level)                                                                                     \
    void ILogger::name(const char* in_namespace, const char* in_className, const char* in_functionName,                \
                       const char* in_format, ...)                                                                     \
    {                                                                                                                  \
        if (GetLogLevel() < (level)) return;                                                                           \
        va_list args;                                                                                                  \
        va_start(args, in_format);                                                                                     \
        LogV((level), in_namespace, in_className, in_functionName, in_format, args);                                   \
        va_end(args);                                                                                                  \
    }

// Each expansion defines one level's method, which returns before building a va_list when the
// logger's level is below it; with the logger at LOG_WARNING (3), LogInfo (4) returns at once and
// LogError (2) reaches LogV.
ZV_KIT_LOG_AT(LogFatal, LOG_FATAL)
ZV_KIT_LOG_AT(LogError, LOG_ERROR)
ZV_KIT_LOG_AT(LogWarning, LOG_WARNING)
ZV_KIT_LOG_AT(LogInfo, LOG_INFO)
ZV_KIT_LOG_AT(LogDebug, LOG_DEBUG)
ZV_KIT_LOG_AT(LogTrace, LOG_TRACE)
#undef ZV_KIT_LOG_AT

namespace {
// Packs its variadic arguments into the va_list that LogV takes, so the callers below can pass
// text through a fixed "%s" format.
void CallLogV(ILogger* logger, LogLevel level, const char* ns, const char* cls, const char* fn, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    logger->LogV(level, ns, cls, fn, fmt, args);
    va_end(args);
}
}  // namespace

void ILogger::LogFunctionEntrance(const char* in_namespace, const char* in_className, const char* in_functionName)
{
    // Only a logger at trace (6) writes this line; lower levels skip the call entirely.
    if (GetLogLevel() < LOG_TRACE) return;
    CallLogV(this, LOG_TRACE, in_namespace, in_className, in_functionName, "%s", "Entering function");
}

void ILogger::LogText(LogLevel in_level, const char* in_namespace, const char* in_className,
                      const char* in_functionName, const char* in_text)
{
    // A LOG_OFF message must be dropped here, because the level comparison alone would never
    // reject level 0, even on a logger set to off.
    if (in_level == LOG_OFF || GetLogLevel() < in_level) return;
    // A null text is written as an empty line, and any '%' in the text stays literal because it is
    // an argument, not the format.
    CallLogV(this, in_level, in_namespace, in_className, in_functionName, "%s", in_text ? in_text : "");
}

}  // namespace Support
}  // namespace Simba

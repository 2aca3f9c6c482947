#include "Kit/Support/ILogger.h"

namespace Simba {
namespace Support {

#define ZV_KIT_LOG_AT(level)                                                                                           \
    do {                                                                                                               \
        if (GetLogLevel() < (level)) return;                                                                           \
        va_list args;                                                                                                  \
        va_start(args, in_format);                                                                                     \
        LogV((level), in_namespace, in_className, in_functionName, in_format, args);                                   \
        va_end(args);                                                                                                  \
    } while (0)

void ILogger::LogFatal(const char* in_namespace, const char* in_className, const char* in_functionName,
                       const char* in_format, ...)
{
    ZV_KIT_LOG_AT(LOG_FATAL);
}

void ILogger::LogError(const char* in_namespace, const char* in_className, const char* in_functionName,
                       const char* in_format, ...)
{
    ZV_KIT_LOG_AT(LOG_ERROR);
}

void ILogger::LogWarning(const char* in_namespace, const char* in_className, const char* in_functionName,
                         const char* in_format, ...)
{
    ZV_KIT_LOG_AT(LOG_WARNING);
}

void ILogger::LogInfo(const char* in_namespace, const char* in_className, const char* in_functionName,
                      const char* in_format, ...)
{
    ZV_KIT_LOG_AT(LOG_INFO);
}

void ILogger::LogDebug(const char* in_namespace, const char* in_className, const char* in_functionName,
                       const char* in_format, ...)
{
    ZV_KIT_LOG_AT(LOG_DEBUG);
}

void ILogger::LogTrace(const char* in_namespace, const char* in_className, const char* in_functionName,
                       const char* in_format, ...)
{
    ZV_KIT_LOG_AT(LOG_TRACE);
}

namespace {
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
    if (GetLogLevel() < LOG_TRACE) return;
    CallLogV(this, LOG_TRACE, in_namespace, in_className, in_functionName, "%s", "Entering function");
}

void ILogger::LogText(LogLevel in_level, const char* in_namespace, const char* in_className,
                      const char* in_functionName, const char* in_text)
{
    if (in_level == LOG_OFF || GetLogLevel() < in_level) return;
    CallLogV(this, in_level, in_namespace, in_className, in_functionName, "%s", in_text ? in_text : "");
}

}  // namespace Support
}  // namespace Simba

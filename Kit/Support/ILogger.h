// ILogger: the kit's logger interface. Levels: 0 off, 1 fatal, 2 error,
// 3 warning, 4 info, 5 debug, 6 trace. A message is written when its level
// is at most the logger's level. The text operations take a printf-style
// format; pass outside text (settings, server replies) as an argument of a
// fixed format such as "%s", never as the format itself.
#pragma once

#include <cstdarg>

#include "Kit/Support/Types.h"

#if defined(__GNUC__)
#define ZV_KIT_PRINTF(fmtIndex, argIndex) __attribute__((format(printf, fmtIndex, argIndex)))
#else
#define ZV_KIT_PRINTF(fmtIndex, argIndex)
#endif

namespace Simba {
namespace Support {

enum LogLevel {
    LOG_OFF = 0,
    LOG_FATAL = 1,
    LOG_ERROR = 2,
    LOG_WARNING = 3,
    LOG_INFO = 4,
    LOG_DEBUG = 5,
    LOG_TRACE = 6
};

class ILogger {
public:
    virtual ~ILogger() {}

    virtual LogLevel GetLogLevel() const = 0;
    virtual void SetLogLevel(LogLevel in_level) = 0;

    // One line at a level: "namespace::class::function: text".
    virtual void LogV(LogLevel in_level, const char* in_namespace, const char* in_className,
                      const char* in_functionName, const char* in_format, va_list in_args) = 0;

    void LogFatal(const char* in_namespace, const char* in_className, const char* in_functionName,
                  const char* in_format, ...) ZV_KIT_PRINTF(5, 6);
    void LogError(const char* in_namespace, const char* in_className, const char* in_functionName,
                  const char* in_format, ...) ZV_KIT_PRINTF(5, 6);
    void LogWarning(const char* in_namespace, const char* in_className, const char* in_functionName,
                    const char* in_format, ...) ZV_KIT_PRINTF(5, 6);
    void LogInfo(const char* in_namespace, const char* in_className, const char* in_functionName, const char* in_format,
                 ...) ZV_KIT_PRINTF(5, 6);
    void LogDebug(const char* in_namespace, const char* in_className, const char* in_functionName,
                  const char* in_format, ...) ZV_KIT_PRINTF(5, 6);
    void LogTrace(const char* in_namespace, const char* in_className, const char* in_functionName,
                  const char* in_format, ...) ZV_KIT_PRINTF(5, 6);
    // The function-entrance line, written at level 6 (trace).
    void LogFunctionEntrance(const char* in_namespace, const char* in_className, const char* in_functionName);
    // A plain text line at a level (no format processing).
    void LogText(LogLevel in_level, const char* in_namespace, const char* in_className, const char* in_functionName,
                 const char* in_text);
};

}  // namespace Support
}  // namespace Simba

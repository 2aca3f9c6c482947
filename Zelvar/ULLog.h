#pragma once
// Entry traces and log lines of the driver's classes. Texts from settings,
// replies or statements always travel as the argument of a fixed "%s".
#include <string>

#include "Kit/Support/ILogger.h"
#include "Kit/Support/TraceWrite.h"

namespace Simba {
namespace RurevEduve {

// "Entering function" trace and the function-entrance log line.
inline void ULEntrance(Simba::Support::ILogger* log, const char* cls, const char* fn, const char* fullName,
                       const char* file, int line)
{
    if (Simba::Support::GetTraceLevel() != 0) Simba::Support::TraceWrite(1, fullName, file, line, "Entering function");
    if (log && log->GetLogLevel() >= Simba::Support::LOG_TRACE) log->LogFunctionEntrance("Simba::RurevEduve", cls, fn);
}

// One text at a level, also traced when tracing is on.
inline void ULLogText(Simba::Support::ILogger* log, Simba::Support::LogLevel level, const char* cls, const char* fn,
                      const std::string& text)
{
    if (Simba::Support::GetTraceLevel() != 0) Simba::Support::TraceText(level, fn, cls, 0, text.c_str());
    if (log && log->GetLogLevel() >= level) log->LogText(level, "Simba::RurevEduve", cls, fn, text.c_str());
}

// The same for a fixed text, without a string made when nothing is written.
inline void ULLogText(Simba::Support::ILogger* log, Simba::Support::LogLevel level, const char* cls, const char* fn,
                      const char* text)
{
    if (Simba::Support::GetTraceLevel() != 0) Simba::Support::TraceText(level, fn, cls, 0, text);
    if (log && log->GetLogLevel() >= level) log->LogText(level, "Simba::RurevEduve", cls, fn, text);
}

}  // namespace RurevEduve
}  // namespace Simba

#define UL_ENTRANCE(log, cls, fn)                                                                                      \
    ::Simba::RurevEduve::ULEntrance((log), cls, fn, "Simba::RurevEduve::" cls "::" fn, __FILE__, __LINE__)

// The kit's trace writer. The process-wide trace level (0 off) comes from
// the kit's TraceLevel setting (ZELVARODBC_TRACELEVEL overrides it); traces
// go to "ZelvarODBC_trace.log" (with the process id in its name) in the kit's
// log folder, one line each: time, thread, level, function, source file and
// line, then the text.
#pragma once

#include <atomic>
#include <cstdarg>

#include "Kit/Support/ILogger.h"
#include "Kit/Support/Types.h"

namespace Simba {
namespace Support {

namespace TraceLevelDetail {
extern std::atomic<int> g_level;  // -1: not read from the settings yet
simba_int32 ReadLevel();
}  // namespace TraceLevelDetail

// Read on every traced call, so inline: the settings are read once.
inline simba_int32 GetTraceLevel()
{
    const int level = TraceLevelDetail::g_level.load(std::memory_order_relaxed);
    return level >= 0 ? level : TraceLevelDetail::ReadLevel();
}
void SetTraceLevel(simba_int32 in_level);

// Writes one trace line when in_level is not 0 and at most the trace level.
// in_format is printf-style.
void TraceWrite(simba_int32 in_level, const char* in_functionName, const char* in_sourceFile, simba_int32 in_line,
                const char* in_format, ...) ZV_KIT_PRINTF(5, 6);
void TraceWriteV(simba_int32 in_level, const char* in_functionName, const char* in_sourceFile, simba_int32 in_line,
                 const char* in_format, va_list in_args);
// Traces a log line (no format processing) labelled with its log level, when
// tracing is on.
void TraceText(LogLevel in_level, const char* in_functionName, const char* in_sourceFile, simba_int32 in_line,
               const char* in_text);

}  // namespace Support
}  // namespace Simba

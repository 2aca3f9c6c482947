// The trace writer: reads the trace level, opens the per-process trace file
// and writes one line per traced call.
#include "Kit/Support/TraceWrite.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "Kit/Support/LogWriter.h"
#include "Kit/Support/SimbaSettingReader.h"

namespace Simba {
namespace Support {

namespace TraceLevelDetail {
std::atomic<int> g_level(-1);
}
using TraceLevelDetail::g_level;

namespace {

// One shared trace file. The mutex guards both file and failed, and once opening fails, failed
// stops a new attempt on every line.
struct TraceFile {
    std::mutex mutex;
    std::FILE* file = nullptr;
    bool failed = false;
};

TraceFile& GetTraceFile()
{
    static TraceFile* s_file = new TraceFile();  // lives to process exit, usable from static destructors
    return *s_file;
}

}  // namespace

simba_int32 TraceLevelDetail::ReadLevel()
{
    // The settings are read by each call that arrives while the level is still -1. The
    // compare_exchange stores the read value only if the level is still -1, so a level stored
    // first by SetTraceLevel or another thread is kept, and every caller returns the stored value.
    const int level = SimbaSettingReader::GetTraceLevel();
    int expected = -1;
    g_level.compare_exchange_strong(expected, level);
    return g_level.load();
}

void SetTraceLevel(simba_int32 in_level)
{
    // Clamped into 0..6, so 9 becomes 6 and -3 becomes 0. The stored value is never -1, so the
    // settings are not read after this.
    if (in_level < 0) in_level = 0;
    if (in_level > 6) in_level = 6;
    g_level.store(in_level);
}

namespace {

void WriteTraceLine(const char* in_levelName, const char* in_functionName, const char* in_sourceFile,
                    simba_int32 in_line, const std::string& in_text)
{
    // Any exception is swallowed, so a trace call never throws into its caller; that line is
    // simply lost.
    try {
        // The whole line, "prefix function (file:line): text", is built before the lock is taken,
        // so formatting runs outside it. A null function or file name gives empty text.
        std::string line = LogWriter::LinePrefix(in_levelName);
        line += in_functionName ? in_functionName : "";
        line += " (";
        line += in_sourceFile ? in_sourceFile : "";
        line += ":" + std::to_string(in_line) + "): ";
        line += in_text;
        line += "\n";
        TraceFile& tf = GetTraceFile();
        std::lock_guard<std::mutex> lock(tf.mutex);
        // The file is opened on the first line written, under the lock, so only one thread opens
        // it.
        if (!tf.file && !tf.failed) {
            tf.file = LogWriter::OpenLogFile(
                LogWriter::LogFilePath(SimbaSettingReader::GetLogPath(), "ZelvarODBC_trace.log"));
            if (!tf.file) tf.failed = true;
        }
        if (!tf.file) return;
        std::fwrite(line.data(), 1, line.size(), tf.file);
        // Flushed after each line so that written lines reach the file even if the process stops
        // without closing it.
        std::fflush(tf.file);
    } catch (...) {}
}

}  // namespace

void TraceWriteV(simba_int32 in_level, const char* in_functionName, const char* in_sourceFile, simba_int32 in_line,
                 const char* in_format, va_list in_args)
{
    // A level of 0 or less is never written. TraceWrite makes the same check before calling this.
    if (in_level <= 0 || in_level > GetTraceLevel()) return;
    WriteTraceLine(LogWriter::LevelName(LOG_TRACE), in_functionName, in_sourceFile, in_line,
                   LogWriter::FormatV(in_format, in_args));
}

void TraceText(LogLevel in_level, const char* in_functionName, const char* in_sourceFile, simba_int32 in_line,
               const char* in_text)
{
    // Only whether tracing is on is checked; in_level just labels the line.
    if (GetTraceLevel() <= 0) return;
    WriteTraceLine(LogWriter::LevelName(in_level), in_functionName, in_sourceFile, in_line, in_text ? in_text : "");
}

void TraceWrite(simba_int32 in_level, const char* in_functionName, const char* in_sourceFile, simba_int32 in_line,
                const char* in_format, ...)
{
    // The check comes before va_start, so a filtered call does no argument handling or formatting.
    if (in_level <= 0 || in_level > GetTraceLevel()) return;
    va_list args;
    va_start(args, in_format);
    TraceWriteV(in_level, in_functionName, in_sourceFile, in_line, in_format, args);
    va_end(args);
}

}  // namespace Support
}  // namespace Simba

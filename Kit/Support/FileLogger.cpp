// FileLogger: opens its file in the log folder at the configured level and
// writes each line (a file that cannot be opened is reported once).
#include "Kit/Support/FileLogger.h"

#include "Kit/Support/LogWriter.h"
#include "Kit/Support/SimbaSettingReader.h"

namespace Simba {
namespace Support {

FileLogger::FileLogger(const simba_wstring& in_fileName) : m_level(LOG_OFF), m_file(nullptr), m_openFailed(false)
{
    // The level and folder come from the settings at construction. The file itself is opened only
    // when the first line is written.
    Init(in_fileName.GetAsUTF8(), static_cast<LogLevel>(SimbaSettingReader::GetLogLevel()),
         SimbaSettingReader::GetLogPath());
}

FileLogger::FileLogger(const std::string& in_fileName) : m_level(LOG_OFF), m_file(nullptr), m_openFailed(false)
{
    Init(in_fileName, static_cast<LogLevel>(SimbaSettingReader::GetLogLevel()), SimbaSettingReader::GetLogPath());
}

FileLogger::FileLogger(const char* in_fileName) : m_level(LOG_OFF), m_file(nullptr), m_openFailed(false)
{
    // A null name falls back to the same default file name that Init uses for an empty one.
    Init(in_fileName ? in_fileName : "ZelvarODBC.log", static_cast<LogLevel>(SimbaSettingReader::GetLogLevel()),
         SimbaSettingReader::GetLogPath());
}

FileLogger::FileLogger(const std::string& in_fileName, LogLevel in_level, const std::string& in_folder)
    : m_level(LOG_OFF), m_file(nullptr), m_openFailed(false)
{
    Init(in_fileName, in_level, in_folder);
}

FileLogger::~FileLogger()
{
    // The lock keeps a LogV writing on another thread from using the handle while it is being
    // closed.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
}

void FileLogger::Init(const std::string& in_fileName, LogLevel in_level, const std::string& in_folder)
{
    // The level is clamped into [LOG_OFF, LOG_TRACE], so an out-of-range setting becomes the
    // nearer end.
    m_level = (in_level < LOG_OFF) ? LOG_OFF : (in_level > LOG_TRACE ? LOG_TRACE : in_level);
    std::string name = in_fileName.empty() ? std::string("ZelvarODBC.log") : in_fileName;
    m_path = LogWriter::LogFilePath(in_folder, name);
}

// This read takes no mutex. The relaxed atomic load may not yet see a level just set on another
// thread.
LogLevel FileLogger::GetLogLevel() const { return m_level.load(std::memory_order_relaxed); }

void FileLogger::SetLogLevel(LogLevel in_level)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_level = (in_level < LOG_OFF) ? LOG_OFF : (in_level > LOG_TRACE ? LOG_TRACE : in_level);
}

// Call only with m_mutex held. After one failed open, m_openFailed stays set, so later lines are
// dropped without retrying for the rest of the logger's life.
bool FileLogger::OpenLocked()
{
    if (m_file) return true;
    if (m_openFailed) return false;
    m_file = LogWriter::OpenLogFile(m_path);
    if (!m_file) m_openFailed = true;
    return m_file != nullptr;
}

void FileLogger::LogV(LogLevel in_level, const char* in_namespace, const char* in_className,
                      const char* in_functionName, const char* in_format, va_list in_args)
{
    try {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // A higher level means more detail. A message is written only when its level does not
            // exceed the configured one, and LOG_OFF messages never are.
            if (in_level == LOG_OFF || m_level < in_level) return;
        }
        // Formatting runs outside the lock so other threads are not held up, and in_args is
        // consumed here exactly once.
        std::string text = LogWriter::FormatV(in_format, in_args);
        std::string line = LogWriter::LinePrefix(LogWriter::LevelName(in_level));
        if (in_namespace && *in_namespace) {
            line += in_namespace;
            line += "::";
        }
        if (in_className && *in_className) {
            line += in_className;
            line += "::";
        }
        // A null function name is skipped, but ": " is always added, giving for example
        // "NS::Cls::Fn: text".
        if (in_functionName) line += in_functionName;
        line += ": ";
        line += text;
        line += "\n";
        // The lock is taken again for the open and the write. A level change between the two locks
        // does not stop a line that is already built.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!OpenLocked()) return;
        std::fwrite(line.data(), 1, line.size(), m_file);
        // Each line is flushed at once, so it reaches the file even if the logger is never
        // destroyed.
        std::fflush(m_file);
    } catch (...) {
        // A log line is never worth a failure.
    }
}

void FileLogger::Flush()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file) std::fflush(m_file);
}

}  // namespace Support
}  // namespace Simba

// FileLogger: an ILogger writing to a file in the kit's log folder.
//
// The level and folder come from the kit's settings (SimbaSettingReader:
// LogLevel, LogPath; the environment variables ZELVARODBC_LOGLEVEL and
// ZELVARODBC_LOGPATH override them per process). A bare file name gets the
// process id ("ZelvarODBC_driver.log" -> "ZelvarODBC_driver_pid<pid>.log");
// without a folder the file goes to the per-user default folder. The file is
// opened (mode 0600, appending, missing folders created 0700) on the first
// line written, so a logger at level 0 never creates a file. An existing file
// that is not this user's or that group or others may read or write is not
// used; a logger that cannot open its file stays silent; nothing is ever
// written to stdout or stderr. Each line carries its level. Thread-safe.
#pragma once

#include <cstdio>
#include <atomic>
#include <mutex>
#include <string>

#include "Kit/Support/ILogger.h"
#include "Kit/Support/simba_wstring.h"

namespace Simba {
namespace Support {

class FileLogger : public ILogger {
public:
    // in_fileName: a bare file name ("ZelvarODBC_driver.log"), placed in the
    // log folder with the process id; an absolute path is used as it is.
    explicit FileLogger(const simba_wstring& in_fileName);
    explicit FileLogger(const std::string& in_fileName);
    explicit FileLogger(const char* in_fileName);
    // Explicit level and folder (tests, tools).
    FileLogger(const std::string& in_fileName, LogLevel in_level, const std::string& in_folder);
    ~FileLogger() override;

    FileLogger(const FileLogger&) = delete;
    FileLogger& operator=(const FileLogger&) = delete;

    LogLevel GetLogLevel() const override;
    void SetLogLevel(LogLevel in_level) override;
    void LogV(LogLevel in_level, const char* in_namespace, const char* in_className, const char* in_functionName,
              const char* in_format, va_list in_args) override;

    // The full path of the file (whether or not it exists yet).
    const std::string& GetFilePath() const { return m_path; }
    void Flush();

private:
    void Init(const std::string& in_fileName, LogLevel in_level, const std::string& in_folder);
    bool OpenLocked();

    mutable std::mutex m_mutex;
    std::atomic<LogLevel> m_level;  // read without the lock on every entry trace
    std::string m_path;
    std::FILE* m_file;
    bool m_openFailed;
};

}  // namespace Support
}  // namespace Simba

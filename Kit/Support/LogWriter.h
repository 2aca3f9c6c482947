// Internal: formats log and trace lines, names and opens log files.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

namespace Simba {
namespace Support {
namespace LogWriter {

// The folder log files go to when none is configured: $XDG_STATE_HOME/zelvarodbc,
// else ~/.local/state/zelvarodbc, else /tmp/zelvarodbc-<uid>.
std::string DefaultLogFolder();
// A bare file name with the process id before its ".log": "x.log" -> "x_pid123.log".
std::string ProcessFileName(const std::string& in_fileName);
// The file's full path: an absolute file name is kept as it is; a bare one
// gets the process id and goes into in_folder (the default folder when empty).
std::string LogFilePath(const std::string& in_folder, const std::string& in_fileName);
// Opens for appending, creating missing folders (0700) and the file (0600).
// Refuses a file that is not a regular file of this user or that group or
// others may read or write, and a default folder that is not this user's own
// or that group or others may write. Null on failure.
std::FILE* OpenLogFile(const std::string& in_path);
// "2026-12-15 03:40:00.123 [tid] LEVEL " prefix.
std::string LinePrefix(const char* in_levelName);
// printf-style formatting into a string; never throws.
std::string FormatV(const char* in_format, va_list in_args);
// The name of a log level (1 FATAL ... 6 TRACE).
const char* LevelName(int in_level);

}  // namespace LogWriter
}  // namespace Support
}  // namespace Simba

// Internal: formats log and trace lines and opens log files (mode 0600).
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

namespace Simba {
namespace Support {
namespace LogWriter {

// Folder + file name; an absolute file name is kept as it is.
std::string JoinLogPath(const std::string& in_folder, const std::string& in_fileName);
// Opens for appending, creating the file with mode 0600; null on failure.
std::FILE* OpenLogFile(const std::string& in_path);
// "2026-12-15 03:40:00.123 [tid] LEVEL " prefix.
std::string LinePrefix(const char* in_levelName);
// printf-style formatting into a string; never throws.
std::string FormatV(const char* in_format, va_list in_args);
const char* LevelName(int in_level);

}  // namespace LogWriter
}  // namespace Support
}  // namespace Simba

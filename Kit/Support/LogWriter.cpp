#include "Kit/Support/LogWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <ctime>
#include <vector>

namespace Simba {
namespace Support {
namespace LogWriter {

std::string JoinLogPath(const std::string& in_folder, const std::string& in_fileName) {
    if (!in_fileName.empty() && in_fileName[0] == '/') return in_fileName;
    if (in_folder.empty()) return in_fileName;
    if (in_folder.back() == '/') return in_folder + in_fileName;
    return in_folder + "/" + in_fileName;
}

std::FILE* OpenLogFile(const std::string& in_path) {
    int fd = ::open(in_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "a");
    if (!f) ::close(fd);
    return f;
}

std::string LinePrefix(const char* in_levelName) {
    struct timeval tv;
    ::gettimeofday(&tv, nullptr);
    struct tm tmv;
    time_t secs = tv.tv_sec;
    ::localtime_r(&secs, &tmv);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d [%ld] %-7s ", tmv.tm_year + 1900,
                  tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec,
                  static_cast<int>(tv.tv_usec / 1000), static_cast<long>(::syscall(SYS_gettid)), in_levelName);
    return buf;
}

std::string FormatV(const char* in_format, va_list in_args) {
    if (!in_format) return std::string();
    try {
        va_list copy;
        va_copy(copy, in_args);
        char small[512];
        int n = std::vsnprintf(small, sizeof small, in_format, copy);
        va_end(copy);
        if (n < 0) return std::string(in_format);
        if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
        std::vector<char> big(static_cast<size_t>(n) + 1);
        va_copy(copy, in_args);
        std::vsnprintf(big.data(), big.size(), in_format, copy);
        va_end(copy);
        return std::string(big.data(), static_cast<size_t>(n));
    } catch (...) {
        return std::string();
    }
}

const char* LevelName(int in_level) {
    switch (in_level) {
    case 1: return "FATAL";
    case 2: return "ERROR";
    case 3: return "WARNING";
    case 4: return "INFO";
    case 5: return "DEBUG";
    case 6: return "TRACE";
    default: return "LOG";
    }
}

}  // namespace LogWriter
}  // namespace Support
}  // namespace Simba

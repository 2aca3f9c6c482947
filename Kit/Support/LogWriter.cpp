// LogWriter: the default log folder and its creation, log file names with the
// process id, and opening a log file.
#include "Kit/Support/LogWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace Simba {
namespace Support {
namespace LogWriter {

namespace {

// Creates the missing folders of a path, each with mode 0700.
bool MakeFolders(const std::string& in_path)
{
    // The search starts after the first character, so an absolute path's leading slash never
    // yields an empty prefix to create; for "/a/b" it makes "/a", then the whole "/a/b", and the
    // loop ends once find returns npos.
    size_t pos = 1;
    while (pos != std::string::npos && pos <= in_path.size()) {
        pos = in_path.find('/', pos);
        std::string part = in_path.substr(0, pos);
        // EEXIST is accepted for any entry already there, even a plain file, so success rests on
        // the final check below.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (pos != std::string::npos) ++pos;
    }
    // A path whose last part exists but is not a folder fails here rather than at the later open.
    struct stat st;
    return ::stat(in_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder of this user that group and others may not write.
bool IsOwnFolder(const std::string& in_path)
{
    // lstat does not follow a final symbolic link, so a link to a folder fails S_ISDIR; 022 are
    // the group and others write bits.
    struct stat st;
    return ::lstat(in_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 022) == 0;
}

}  // namespace

std::string DefaultLogFolder()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored, so the folder is always absolute.
    if (state && state[0] == '/') return std::string(state) + "/zelvarodbc";
    const char* home = std::getenv("HOME");
    struct stat st;
    // HOME counts only when it is absolute, not "/", a folder, and owned by the effective user;
    // otherwise the per-uid folder under /tmp is used.
    if (home && home[0] == '/' && std::strcmp(home, "/") != 0 && ::stat(home, &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == ::geteuid())
        return std::string(home) + "/.local/state/zelvarodbc";
    return "/tmp/zelvarodbc-" + std::to_string(::geteuid());
}

std::string ProcessFileName(const std::string& in_fileName)
{
    std::string pid = "_pid" + std::to_string(::getpid());
    const std::string ext = ".log";
    // Only a name longer than ".log" that ends in it gets the id before the extension: "x.log"
    // gives "x_pid123.log", while "x" and ".log" give "x_pid123" and ".log_pid123".
    if (in_fileName.size() > ext.size() && in_fileName.compare(in_fileName.size() - ext.size(), ext.size(), ext) == 0)
        return in_fileName.substr(0, in_fileName.size() - ext.size()) + pid + ext;
    return in_fileName + pid;
}

std::string LogFilePath(const std::string& in_folder, const std::string& in_fileName)
{
    // An absolute file name ignores the folder and gets no process id.
    if (!in_fileName.empty() && in_fileName[0] == '/') return in_fileName;
    std::string folder = in_folder.empty() ? DefaultLogFolder() : in_folder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder + "/" + ProcessFileName(in_fileName);
}

std::FILE* OpenLogFile(const std::string& in_path)
{
    size_t slash = in_path.find_last_of('/');
    // A bare name or a file directly under "/" has no folder to create.
    if (slash != std::string::npos && slash > 0) {
        std::string folder = in_path.substr(0, slash);
        if (!MakeFolders(folder)) return nullptr;
        // The default folder may lie in a shared place (/tmp): it must be ours.
        if (folder == DefaultLogFolder() && !IsOwnFolder(folder)) return nullptr;
    }
    // O_NOFOLLOW refuses a final symbolic link, and O_NONBLOCK keeps a FIFO at that name from
    // blocking the open until the check below rejects it.
    int fd = ::open(in_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return nullptr;
    struct stat st;
    // The opened file itself is checked, so an existing file of another user, or one with any
    // group or others bits, is refused even though the open succeeded.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, "a");
    // On success the FILE owns the descriptor; only a failed fdopen leaves it to close here.
    if (!f) ::close(fd);
    return f;
}

std::string LinePrefix(const char* in_levelName)
{
    struct timeval tv;
    ::gettimeofday(&tv, nullptr);
    struct tm tmv;
    time_t secs = tv.tv_sec;
    ::localtime_r(&secs, &tmv);
    char buf[96];
    // The milliseconds come from tv_usec / 1000, and the kernel thread id comes from gettid;
    // "%-7s" pads the level to the width of "WARNING".
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d [%ld] %-7s ", tmv.tm_year + 1900, tmv.tm_mon + 1,
                  tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec, static_cast<int>(tv.tv_usec / 1000),
                  static_cast<long>(::syscall(SYS_gettid)), in_levelName);
    return buf;
}

std::string FormatV(const char* in_format, va_list in_args)
{
    if (!in_format) return std::string();
    try {
        // vsnprintf consumes the list, so each attempt works on a fresh copy; n is the full length
        // without the terminator, so a longer text is formatted again into an n + 1 buffer.
        va_list copy;
        va_copy(copy, in_args);
        char small[512];
        int n = std::vsnprintf(small, sizeof small, in_format, copy);
        va_end(copy);
        // An encoding failure returns the format text unformatted.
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

const char* LevelName(int in_level)
{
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

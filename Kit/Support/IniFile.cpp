#include "Kit/Support/IniFile.h"

#include <odbcinst.h>

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

namespace Simba {
namespace Support {

namespace {

std::string Reason(const std::string& what, const std::string& path, int error)
{
    return what + " " + path + ": " + std::strerror(error);
}

std::string Folder(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A name for a new file beside path, unique in this process and among processes.
std::string NewFileBeside(const std::string& path, const char* tag)
{
    static std::atomic<unsigned> counter{0};
    return path + tag + std::to_string(getpid()) + "." + std::to_string(counter.fetch_add(1));
}

bool SameFile(int fd, const std::string& path)
{
    struct stat a {
    }, b{};
    return fstat(fd, &a) == 0 && stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::string UserOdbcIniPath()
{
    const char* ini = std::getenv("ODBCINI");
    if (ini != nullptr && *ini != '\0') return ini;
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        const passwd* pw = getpwuid(getuid());
        home = pw != nullptr ? pw->pw_dir : "";
    }
    return std::string(home) + "/.odbc.ini";
}

std::string SystemOdbcIniPath()
{
    const char* dir = std::getenv("ODBCSYSINI");
    return std::string(dir != nullptr && *dir != '\0' ? dir : "/etc") + "/odbc.ini";
}

std::string WritableOdbcIniPath()
{
    UWORD mode = ODBC_BOTH_DSN;
    SQLGetConfigMode(&mode);
    return mode == ODBC_SYSTEM_DSN ? SystemOdbcIniPath() : UserOdbcIniPath();
}

std::vector<std::string> ReadableOdbcIniPaths()
{
    UWORD mode = ODBC_BOTH_DSN;
    SQLGetConfigMode(&mode);
    if (mode == ODBC_SYSTEM_DSN) return {SystemOdbcIniPath()};
    if (mode == ODBC_USER_DSN) return {UserOdbcIniPath()};
    return {UserOdbcIniPath(), SystemOdbcIniPath()};
}

std::string ResolveIniPath(const std::string& path)
{
    std::string current = path;
    // A bounded walk: a loop of links resolves to nothing.
    for (int hops = 0; hops < 16; ++hops) {
        char real[PATH_MAX];
        if (realpath(current.c_str(), real) != nullptr) return real;
        char target[PATH_MAX];
        ssize_t n = readlink(current.c_str(), target, sizeof target - 1);
        if (n <= 0) return current;
        target[n] = '\0';
        current = target[0] == '/' ? std::string(target) : Folder(current) + "/" + target;
    }
    return path;
}

namespace {

// flock on path, waiting until the deadline; -1 when it cannot be opened or the
// wait ran out. The installer file itself is replaced by each save: a lock on a
// file no longer there is taken again on the new one.
int LockPath(const std::string& path, bool lockFile, bool create, int operation,
             std::chrono::steady_clock::time_point deadline, bool& timedOut)
{
    for (;;) {
        int fd = -1;
        if (lockFile) {
            if (create) fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0 && (!create || errno == EEXIST)) {
                fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
                if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            }
        } else {
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        }
        if (fd < 0) return -1;
        while (::flock(fd, operation | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
                timedOut = errno == EWOULDBLOCK || errno == EINTR;
                ::close(fd);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (lockFile || SameFile(fd, path)) return fd;
        ::close(fd);
    }
}

}  // namespace

IniFileLock::IniFileLock(const std::string& iniPath, Mode mode, int waitMs)
{
    const std::string file = ResolveIniPath(iniPath);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    if (mode == Mode::Exclusive) {
        // A writer holds both: the lock file (made when missing) and the file
        // itself, which readers lock where no lock file was ever made.
        m_fd = LockPath(file + ".lock", true, true, LOCK_EX, deadline, m_timedOut);
        if (m_timedOut) return;
        m_fileFd = LockPath(file, false, false, LOCK_EX, deadline, m_timedOut);
        if (m_timedOut && m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        if (m_fd < 0) std::swap(m_fd, m_fileFd);
        return;
    }
    // A reader makes nothing.
    m_fd = LockPath(file + ".lock", true, false, LOCK_SH, deadline, m_timedOut);
    if (m_fd < 0 && !m_timedOut) m_fd = LockPath(file, false, false, LOCK_SH, deadline, m_timedOut);
}

IniFileLock::~IniFileLock()
{
    if (m_fileFd >= 0) ::close(m_fileFd);
    if (m_fd >= 0) ::close(m_fd);
}

IniReadLock::IniReadLock(int waitMs)
{
    // Always in the same order, so that two readers never wait for each other.
    for (const std::string& path : ReadableOdbcIniPaths())
        m_locks.push_back(new IniFileLock(path, IniFileLock::Mode::Shared, waitMs));
}

IniReadLock::~IniReadLock()
{
    for (IniFileLock* lock : m_locks) delete lock;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, bool& exists, std::string& error)
{
    bytes.clear();
    exists = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return true;
        error = Reason("cannot open", path, errno);
        return false;
    }
    exists = true;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = Reason("cannot read", path, errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

bool ReplaceFileAtomically(const std::string& path, const std::string& bytes,
                           std::string (*check)(const std::string&, void*), void* context, std::string& error)
{
    const std::string temp = NewFileBeside(path, ".new.");
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = Reason("cannot create", temp, errno);
        return false;
    }
    auto fail = [&](const std::string& reason) {
        error = reason;
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return false;
    };
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0) {
        if (geteuid() == 0 && fchown(fd, old.st_uid, old.st_gid) != 0) {}
        if (fchmod(fd, old.st_mode & 07777) != 0) return fail(Reason("cannot set the mode of", temp, errno));
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(Reason("cannot write", temp, n < 0 ? errno : ENOSPC));
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) return fail(Reason("cannot flush", temp, errno));
    if (::close(fd) != 0) {
        fd = -1;
        return fail(Reason("cannot close", temp, errno));
    }
    fd = -1;
    if (check != nullptr) {
        std::string reason = check(temp, context);
        if (!reason.empty()) return fail(reason);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail(Reason("cannot rename over", path, errno));
    // The new name is on disk once its folder is.
    int dir = ::open(Folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        if (::fsync(dir) != 0) {}
        ::close(dir);
    }
    return true;
}

void ClearInstallerCache()
{
    // unixODBC clears its cache after each write of its own: one to a scratch file.
    // (A name holding "odbcinst" would be taken for the drivers' file.)
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
    if (dir.find("odbcinst") != std::string::npos || dir.find("ODBCINST") != std::string::npos) dir = "/tmp";
    std::string scratch = NewFileBeside(dir + "/zelvarodbc", "-cache.");
    int fd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    ::close(fd);
    SQLWritePrivateProfileString("zelvarodbc", nullptr, nullptr, scratch.c_str());
    ::unlink(scratch.c_str());
}

}  // namespace Support
}  // namespace Simba

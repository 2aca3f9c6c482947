// The odbc.ini files: their paths, reading a whole file without a lock, the
// writers' lock file and writing a file's new bytes.
#include "Kit/Support/IniFile.h"

#include <odbcinst.h>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <random>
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

// True when path names the file open at fd.
bool SameFileName(const std::string& path, int fd)
{
    struct stat a {
    }, b{};
    return fstat(fd, &a) == 0 && lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

FileStamp StampOfStat(const struct stat& st)
{
    FileStamp s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.nlink = st.st_nlink;
    s.size = st.st_size;
    s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    s.ctimeNs = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    return s;
}

// The rest of an open file.
bool ReadFd(int fd, const std::string& path, std::string& bytes, std::string& error)
{
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = Reason("cannot read", path, errno);
            return false;
        }
        if (n == 0) return true;
        bytes.append(buffer, static_cast<size_t>(n));
    }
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

bool TrustedLinks(const std::string& path, std::string& error)
{
    std::string current = path;
    for (int hops = 0; hops < 16; ++hops) {
        struct stat link {
        }, folder{};
        if (::lstat(current.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
        const uid_t me = geteuid();
        const std::string dir = Folder(current);
        const bool ownLink = link.st_uid == 0 || link.st_uid == me;
        const bool closedFolder = ::stat(dir.c_str(), &folder) == 0 && (folder.st_uid == 0 || folder.st_uid == me) &&
                                  (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
        if (!ownLink && !closedFolder) {
            error = "will not follow the link " + current + " of another user in " + dir + ", which others may write";
            return false;
        }
        char target[PATH_MAX];
        ssize_t n = ::readlink(current.c_str(), target, sizeof target - 1);
        if (n <= 0) return true;
        target[n] = '\0';
        current = target[0] == '/' ? std::string(target) : dir + "/" + target;
    }
    return true;
}

FileStamp StampOf(const std::string& path)
{
    FileStamp stamp;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return stamp;
    return StampOfStat(st);
}

namespace {

const char kAclName[] = "system.posix_acl_access";

// The ACL's extended attribute of a file; empty when it has none.
std::string AclOf(int fd, const std::string& path)
{
    std::vector<char> buffer(1024);
    for (int tries = 0; tries < 4; ++tries) {
        ssize_t n = fd >= 0 ? ::fgetxattr(fd, kAclName, buffer.data(), buffer.size())
                            : ::getxattr(path.c_str(), kAclName, buffer.data(), buffer.size());
        if (n >= 0) return std::string(buffer.data(), static_cast<size_t>(n));
        if (errno != ERANGE) return std::string();
        buffer.resize(buffer.size() * 4);
    }
    return std::string();
}

// The lock file's access from the data file's: read and write for each class
// (and ACL entry) that may write the data file, nothing for the others.
void MatchLockAccess(int fd, const std::string& dataPath)
{
    struct stat data {
    }, lock{};
    if (::stat(dataPath.c_str(), &data) != 0 || ::fstat(fd, &lock) != 0) return;
    if (lock.st_uid != geteuid() && geteuid() != 0) return;
    if (lock.st_uid != data.st_uid || lock.st_gid != data.st_gid) {
        if (::fchown(fd, geteuid() == 0 ? data.st_uid : static_cast<uid_t>(-1), data.st_gid) != 0) {}
    }
    mode_t mode = 0;
    for (int shift : {6, 3, 0})
        if (data.st_mode & (S_IWOTH << shift)) mode |= (S_IROTH | S_IWOTH) << shift;
    if (::fchmod(fd, mode) != 0) {}
    std::string acl = AclOf(-1, dataPath);
    if (acl.size() < 4) {
        if (::fremovexattr(fd, kAclName) != 0) {}
        return;
    }
    // Version word, then entries of tag (16 bits), permissions (16 bits), id (32 bits).
    for (size_t at = 4; at + 8 <= acl.size(); at += 8) {
        unsigned char& perm = reinterpret_cast<unsigned char&>(acl[at + 2]);
        perm = (perm & 2) ? 6 : 0;
    }
    if (::fsetxattr(fd, kAclName, acl.data(), acl.size(), 0) != 0) {}
}

// flock on an open file, waiting until the deadline.
bool LockWithin(int fd, int operation, std::chrono::steady_clock::time_point deadline, bool& timedOut)
{
    while (::flock(fd, operation | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            timedOut = errno == EWOULDBLOCK || errno == EINTR;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

IniFileLock::IniFileLock(const std::string& iniPath, int waitMs)
{
    const std::string file = ResolveIniPath(iniPath);
    const std::string lockPath = file + ".lock";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    int fd = ::open(lockPath.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) fd = ::open(lockPath.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    }
    const int lockError = fd < 0 ? errno : 0;
    if (fd >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd >= 0) {
        if (!LockWithin(fd, LOCK_EX, deadline, m_timedOut)) {
            ::close(fd);
            return;
        }
    } else {
        if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0)
            m_refusal = (lockError != 0 ? Reason("cannot open the lock file", lockPath, lockError)
                                        : "the lock file " + lockPath + " is not a plain file") +
                        ", though the data file may be written";
        // No lock file to be had: the data file itself, which any reader may lock
        // too, so only briefly; busy, the writer goes on under the stamp checks.
        const auto brief = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
        for (;;) {
            fd = ::open(file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) return;
            bool busy = false;
            if (!LockWithin(fd, LOCK_EX, brief, busy)) {
                ::close(fd);
                m_busy = busy;
                return;
            }
            if (SameFileName(file, fd)) break;
            ::close(fd);
        }
    }
    // The owner (or root) keeps the lock file's access that of the data file.
    if (SameFileName(lockPath, fd)) MatchLockAccess(fd, file);
    m_fd = fd;
}

IniFileLock::~IniFileLock()
{
    if (m_fd >= 0) ::close(m_fd);
}

namespace {

// A file that stands empty or cut at a 4 KB boundary and was written just now
// may be another program's write in place under way (unixODBC truncates, then
// writes in 4 KB pieces).
bool MayBeMidWrite(const FileStamp& s)
{
    if (!s.exists || s.size % 4096 != 0) return false;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    long long nowNs = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    return nowNs - s.mtimeNs < 2000000000LL;
}

const int kReadTries = 8;
const int kSettleMs = 60;

void PauseBeforeTry(int attempt)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + 10 * attempt + (std::rand() % 10)));
}

}  // namespace

void ReadInstallerFilesStable(void (*read)(void* context), void* context)
{
    const std::vector<std::string> paths = ReadableOdbcIniPaths();
    auto stamps = [&]() {
        std::vector<FileStamp> s;
        for (const std::string& p : paths) s.push_back(StampOf(ResolveIniPath(p)));
        return s;
    };
    for (int attempt = 0;; ++attempt) {
        std::vector<FileStamp> before = stamps();
        bool unsettled = false;
        for (const FileStamp& s : before) unsettled = unsettled || MayBeMidWrite(s);
        if (unsettled && attempt + 1 < kReadTries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
            if (stamps() != before) {
                PauseBeforeTry(attempt);
                continue;
            }
        }
        if (attempt > 0) ClearInstallerCache();
        read(context);
        if (attempt + 1 >= kReadTries || stamps() == before) return;
        PauseBeforeTry(attempt);
    }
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
    bool done = ReadFd(fd, path, bytes, error);
    ::close(fd);
    return done;
}

ReadResult ReadSettledFile(const std::string& path, std::string& bytes, FileStamp& stamp, std::string& error)
{
    for (int attempt = 0; attempt < kReadTries; ++attempt) {
        if (attempt > 0) PauseBeforeTry(attempt);
        bytes.clear();
        stamp = FileStamp();
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) return ReadResult::Read;
            error = Reason("cannot open", path, errno);
            return ReadResult::Failed;
        }
        struct stat a {
        }, b{};
        bool read = ::fstat(fd, &a) == 0 && ReadFd(fd, path, bytes, error);
        if (read && ::fstat(fd, &b) != 0) read = false;
        ::close(fd);
        if (!read) {
            if (error.empty()) error = Reason("cannot read", path, errno);
            return ReadResult::Failed;
        }
        stamp = StampOfStat(a);
        if (StampOfStat(b) != stamp || StampOf(path) != stamp) continue;
        if (MayBeMidWrite(stamp)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
            std::string again;
            bool exists = false;
            if (!ReadWholeFile(path, again, exists, error)) return ReadResult::Failed;
            if (again != bytes || StampOf(path) != stamp) continue;
        }
        return ReadResult::Read;
    }
    return ReadResult::Changed;
}

namespace {

bool WriteAllAt(int fd, const std::string& bytes, off_t offset)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writers' new files beside path: "<name>.new.<pid>.<suffix>". Those of
// processes that are gone (or of this one, whose writer holds the lock now)
// are left over from a killed writer.
void RemoveStaleNewFiles(const std::string& path)
{
    const std::string folder = Folder(path);
    const std::string prefix = path.substr(path.rfind('/') + 1) + ".new.";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        char* end = nullptr;
        long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
        if (end == name.c_str() + prefix.size() || *end != '.' || pid <= 0) continue;
        bool gone = pid == getpid() || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
        struct stat st {};
        const std::string full = folder + "/" + name;
        if (gone && ::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(full.c_str());
    }
    ::closedir(dir);
}

// A new file beside path under a name no other file has, made with O_EXCL.
int CreateNewFile(const std::string& path, std::string& name)
{
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    for (int tries = 0; tries < 100; ++tries) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "%u%06x", counter.fetch_add(1), random() & 0xFFFFFF);
        name = path + ".new." + std::to_string(getpid()) + "." + suffix;
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

enum class Kept { Yes, No, Failed };

// The old file's owner, group, mode and ACL on the new file.
Kept KeepAccess(int fd, const struct stat& old, const std::string& path, std::string& error)
{
    if (geteuid() == 0) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) return Kept::No;
    } else {
        if (old.st_uid != geteuid()) return Kept::No;
        struct stat st {};
        if (::fstat(fd, &st) != 0) return Kept::No;
        if (st.st_gid != old.st_gid && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) return Kept::No;
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) {
        error = Reason("cannot set the mode of", path, errno);
        return Kept::Failed;
    }
    const std::string acl = AclOf(-1, path);
    if (!acl.empty() && ::fsetxattr(fd, kAclName, acl.data(), acl.size(), 0) != 0) return Kept::No;
    return Kept::Yes;
}

// A text over a file's bytes in place: one write from the start, a shorter text
// padded with blank lines to the file's size, and only then the cut to its
// length. A reader, or a kill, between the two finds a whole file that parses
// as the text.
bool WriteWhole(int fd, const std::string& text, off_t size, const std::string& path, std::string& error)
{
    std::string padded = text;
    if (static_cast<off_t>(padded.size()) < size) padded.append(static_cast<size_t>(size) - padded.size(), '\n');
    if (!WriteAllAt(fd, padded, 0)) {
        error = Reason("cannot write", path, errno);
        return false;
    }
    if (::ftruncate(fd, static_cast<off_t>(text.size())) != 0) {
        error = Reason("cannot truncate", path, errno);
        return false;
    }
    return true;
}

SaveResult WriteInPlace(const std::string& path, const FileStamp& base, const std::string& oldBytes,
                        const std::string& bytes, std::string (*check)(const std::string&, void*), void* context,
                        std::string& error)
{
    int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = Reason("cannot open", path, errno);
        return SaveResult::Failed;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = Reason("cannot read the state of", path, errno);
        return SaveResult::Failed;
    }
    if (StampOfStat(st) != base) return SaveResult::Changed;
    // The room first: a full disk fails before any byte changes.
    if (bytes.size() > static_cast<size_t>(st.st_size) &&
        ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size())) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS) {
        error = Reason("cannot reserve space for", path, errno);
        return SaveResult::Failed;
    }
    auto restore = [&](const std::string& reason) {
        error = reason;
        struct stat now {};
        std::string failed;
        if (::fstat(fd, &now) == 0 && WriteWhole(fd, oldBytes, now.st_size, path, failed)) {
            if (::fsync(fd) != 0) {}
        }
        return SaveResult::Failed;
    };
    std::string failed;
    if (!WriteWhole(fd, bytes, st.st_size, path, failed)) return restore(failed);
    if (::fsync(fd) != 0) return restore(Reason("cannot flush", path, errno));
    std::string back, readError;
    bool exists = false;
    if (!ReadWholeFile(path, back, exists, readError)) return restore(readError);
    if (back != bytes) return restore("the file reads back cut or changed");
    if (check != nullptr) {
        std::string reason = check(path, context);
        if (!reason.empty()) return restore(reason);
    }
    return SaveResult::Saved;
}

}  // namespace

SaveResult SaveFile(const std::string& path, const FileStamp& base, const std::string& oldBytes,
                    const std::string& bytes, std::string (*check)(const std::string&, void*), void* context,
                    std::string& error)
{
    RemoveStaleNewFiles(path);
    struct stat old {};
    const bool exists = ::stat(path.c_str(), &old) == 0;
    if (exists != base.exists || (exists && StampOfStat(old) != base)) return SaveResult::Changed;
    if (exists && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        error = Reason("may not write", path, errno);
        return SaveResult::Failed;
    }
    const bool folderWritable = ::faccessat(AT_FDCWD, Folder(path).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    if (exists && (old.st_nlink > 1 || !folderWritable))
        return WriteInPlace(path, base, oldBytes, bytes, check, context, error);

    std::string temp;
    int fd = CreateNewFile(path, temp);
    if (fd < 0) {
        error = Reason("cannot create", temp, errno);
        return SaveResult::Failed;
    }
    auto fail = [&](const std::string& reason) {
        error = reason;
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return SaveResult::Failed;
    };
    if (exists) {
        switch (KeepAccess(fd, old, path, error)) {
        case Kept::Yes: break;
        case Kept::Failed: return fail(error);
        case Kept::No:
            ::close(fd);
            ::unlink(temp.c_str());
            return WriteInPlace(path, base, oldBytes, bytes, check, context, error);
        }
    }
    if (!WriteAllAt(fd, bytes, 0)) return fail(Reason("cannot write", temp, errno));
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
    // Another program may have written the file meanwhile (unixODBC takes no lock).
    if (StampOf(path) != base) {
        ::unlink(temp.c_str());
        return SaveResult::Changed;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        // A file mounted on its own (a container's bind mount) or on another
        // filesystem than its folder cannot be renamed over: written in place.
        if (errno != EBUSY && errno != EXDEV) return fail(Reason("cannot rename over", path, errno));
        ::unlink(temp.c_str());
        return WriteInPlace(path, base, oldBytes, bytes, check, context, error);
    }
    // The new name is on disk once its folder is.
    int dir = ::open(Folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        if (::fsync(dir) != 0) {}
        ::close(dir);
    }
    return SaveResult::Saved;
}

bool ReadProfileNames(const char* section, const std::string& file, std::vector<std::string>& names)
{
    names.clear();
    // unixODBC's names are at most a line of 1000 characters; a list that leaves
    // room for one more is whole.
    const size_t kRoom = 1002;
    for (size_t size = 8192; size <= (64u << 20); size *= 2) {
        std::vector<char> buffer(size, '\0');
        int n = SQLGetPrivateProfileString(section, nullptr, "", buffer.data(), static_cast<int>(size), file.c_str());
        if (n < 0) return false;
        if (static_cast<size_t>(n) + kRoom >= size) continue;
        for (size_t pos = 0; pos < static_cast<size_t>(n) && buffer[pos] != '\0';) {
            names.emplace_back(buffer.data() + pos);
            pos += names.back().size() + 1;
        }
        return true;
    }
    return false;
}

void ClearInstallerCache()
{
    // unixODBC clears its cache after each write of its own: one to a scratch file.
    // (A name holding "odbcinst" would be taken for the drivers' file.)
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
    if (dir.find("odbcinst") != std::string::npos || dir.find("ODBCINST") != std::string::npos) dir = "/tmp";
    std::string scratch = dir + "/zelvarodbc-cache.XXXXXX";
    int fd = ::mkstemp(&scratch[0]);
    if (fd < 0) return;
    ::close(fd);
    SQLWritePrivateProfileString("zelvarodbc", nullptr, nullptr, scratch.c_str());
    ::unlink(scratch.c_str());
}

}  // namespace Support
}  // namespace Simba

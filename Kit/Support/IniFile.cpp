// The odbc.ini files: their paths, the walk to a data file, reading a whole
// file without a lock, the writers' lock and writing a file's new bytes.
#include "Kit/Support/IniFile.h"

#include <odbcinst.h>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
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

namespace {

// The one trust rule for a symbolic link: owned by root or by this process's
// user, or standing in a folder that only they may write.
bool MayFollow(int folder, const struct stat& link)
{
    const uid_t me = geteuid();
    if (link.st_uid == 0 || link.st_uid == me) return true;
    struct stat dir {};
    return ::fstat(folder, &dir) == 0 && (dir.st_uid == 0 || dir.st_uid == me) &&
           (dir.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::vector<std::string> Components(const std::string& path)
{
    std::vector<std::string> parts;
    for (size_t at = 0; at <= path.size();) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        if (slash > at) parts.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return parts;
}

}  // namespace

IniTarget::~IniTarget()
{
    if (m_dir >= 0) ::close(m_dir);
}

std::string IniTarget::InFolder(const std::string& name) const
{
    return "/proc/self/fd/" + std::to_string(m_dir) + "/" + name;
}

bool IniTarget::Resolve(const std::string& path, std::string& error)
{
    if (m_dir >= 0) ::close(m_dir);
    m_dir = -1;
    m_name.clear();
    m_path.clear();
    if (path.empty()) {
        error = "no file named";
        return false;
    }
    // The folder walked so far, open, and its path; the components still to go
    // (a link's target goes in front of them).
    std::string folderPath;
    int dir = -1;
    auto restart = [&](const std::string& from) {
        if (dir >= 0) ::close(dir);
        if (from[0] == '/') {
            folderPath.clear();
            dir = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        } else {
            char cwd[PATH_MAX];
            folderPath = ::getcwd(cwd, sizeof cwd) != nullptr && std::strcmp(cwd, "/") != 0 ? cwd : "";
            dir = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        return dir >= 0;
    };
    if (!restart(path)) {
        error = Reason("cannot open the folder of", path, errno);
        return false;
    }
    std::vector<std::string> rest = Components(path);
    std::reverse(rest.begin(), rest.end());
    int links = 0;
    while (!rest.empty()) {
        const std::string part = rest.back();
        rest.pop_back();
        const std::string here = folderPath + "/" + part;
        if (part == ".") continue;
        if (rest.empty() && part == "..") rest.push_back(".");
        int fd = ::openat(dir, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && rest.empty()) {
            // A file not yet made: the save makes it here.
            m_dir = dir;
            m_name = part;
            m_path = here;
            return true;
        }
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            error = Reason("cannot open", here, errno);
            if (fd >= 0) ::close(fd);
            ::close(dir);
            return false;
        }
        if (S_ISLNK(st.st_mode)) {
            char target[PATH_MAX];
            ssize_t n = -1;
            if (!MayFollow(dir, st)) {
                error = "will not follow the link " + here + " of another user in " +
                        (folderPath.empty() ? "/" : folderPath) + ", which others may write";
            } else if (++links > 40) {
                error = Reason("cannot resolve", path, ELOOP);
            } else if ((n = ::readlinkat(fd, "", target, sizeof target - 1)) <= 0) {
                error = Reason("cannot read the link", here, n == 0 ? ENOENT : errno);
            }
            ::close(fd);
            if (n <= 0) {
                ::close(dir);
                return false;
            }
            target[n] = '\0';
            std::vector<std::string> more = Components(target);
            rest.insert(rest.end(), more.rbegin(), more.rend());
            if (target[0] == '/' && !restart(target)) {
                error = Reason("cannot open", "/", errno);
                return false;
            }
            continue;
        }
        if (rest.empty() && !S_ISDIR(st.st_mode)) {
            ::close(fd);
            m_dir = dir;
            m_name = part;
            m_path = here;
            return true;
        }
        if (!S_ISDIR(st.st_mode)) {
            ::close(fd);
            ::close(dir);
            error = Reason("cannot open", here, ENOTDIR);
            return false;
        }
        ::close(dir);
        dir = fd;
        if (part == "..") {
            size_t slash = folderPath.rfind('/');
            folderPath = slash == std::string::npos ? "" : folderPath.substr(0, slash);
        } else {
            folderPath = here;
        }
    }
    ::close(dir);
    error = Reason("cannot write", path, EISDIR);
    return false;
}

FileStamp StampOf(const std::string& path)
{
    FileStamp stamp;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return stamp;
    return StampOfStat(st);
}

FileStamp StampOf(const IniTarget& target)
{
    FileStamp stamp;
    struct stat st {};
    if (target.Dir() < 0 || ::fstatat(target.Dir(), target.Name().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return stamp;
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
                            : ::lgetxattr(path.c_str(), kAclName, buffer.data(), buffer.size());
        if (n >= 0) return std::string(buffer.data(), static_cast<size_t>(n));
        if (errno != ERANGE) return std::string();
        buffer.resize(buffer.size() * 4);
    }
    return std::string();
}

// The lock file's access from the data file's: read and write for each class
// (and ACL entry) that may write the data file, nothing for the others.
void MatchLockAccess(int fd, const IniTarget& target)
{
    struct stat data {
    }, lock{};
    if (::fstatat(target.Dir(), target.Name().c_str(), &data, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(data.st_mode) ||
        ::fstat(fd, &lock) != 0)
        return;
    if (lock.st_uid != geteuid() && geteuid() != 0) return;
    if (lock.st_uid != data.st_uid || lock.st_gid != data.st_gid) {
        if (::fchown(fd, geteuid() == 0 ? data.st_uid : static_cast<uid_t>(-1), data.st_gid) != 0) {}
    }
    mode_t mode = 0;
    for (int shift : {6, 3, 0})
        if (data.st_mode & (S_IWOTH << shift)) mode |= (S_IROTH | S_IWOTH) << shift;
    if (::fchmod(fd, mode) != 0) {}
    std::string acl = AclOf(-1, target.InFolder(target.Name()));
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

namespace {

// The open-file-description write lock on a file open for writing, waiting
// until the deadline; EAGAIN when it ran out.
bool WriteLockWithin(int fd, std::chrono::steady_clock::time_point deadline)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    while (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        if ((errno != EAGAIN && errno != EACCES && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            if (errno == EACCES || errno == EINTR) errno = EAGAIN;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

IniFileLock::IniFileLock(const IniTarget& target, int waitMs) { Take(target, waitMs); }

IniFileLock::IniFileLock(const std::string& iniPath, int waitMs)
{
    IniTarget target;
    std::string error;
    if (target.Resolve(iniPath, error)) Take(target, waitMs);
}

void IniFileLock::Take(const IniTarget& target, int waitMs)
{
    const int dir = target.Dir();
    const std::string lockName = target.Name() + ".lock";
    const std::string lockPath = target.Path() + ".lock";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    int fd = ::openat(dir, lockName.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::openat(dir, lockName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) fd = ::openat(dir, lockName.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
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
        // The owner (or root) keeps the lock file's access that of the data file.
        MatchLockAccess(fd, target);
    } else if (::faccessat(dir, target.Name().c_str(), W_OK, AT_EACCESS) == 0) {
        m_refusal = (lockError != 0 ? Reason("cannot open the lock file", lockPath, lockError)
                                    : "the lock file " + lockPath + " is not a plain file") +
                    ", though the data file may be written";
    }
    m_fd = fd;
    // The data file's own write lock, on the inode its name shows once taken.
    for (;;) {
        int data = ::openat(dir, target.Name().c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        const int openError = errno;
        struct stat st {
        }, now{};
        if (data >= 0 && (::fstat(data, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(data);
            data = -1;
        }
        if (data < 0) {
            // Held by the lock file alone (the file is not made yet, or this user
            // may not write it: the save refuses that). Without a lock file, only
            // a file this user may not write goes on, to be refused by the save.
            if (m_fd >= 0 || openError == EACCES || openError == EPERM || openError == EROFS) return;
            m_unlocked = true;
            m_refusal = (m_refusal.empty() ? "the lock file " + lockPath + " cannot be had" : m_refusal) + ", and " +
                        Reason("cannot open for writing", target.Path(), openError) +
                        "; let the file's owner (or root) save once, or remove " + lockPath +
                        ", so that the lock file carries the file's access";
            return;
        }
        if (!WriteLockWithin(data, deadline)) {
            ::close(data);
            if (m_fd >= 0) ::close(m_fd);
            m_fd = -1;
            m_timedOut = true;
            return;
        }
        if (::fstatat(dir, target.Name().c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
            now.st_ino == st.st_ino) {
            m_dataFd = data;
            return;
        }
        // Renamed over meanwhile: the lock of the new inode.
        ::close(data);
        if (std::chrono::steady_clock::now() >= deadline) {
            if (m_fd >= 0) ::close(m_fd);
            m_fd = -1;
            m_timedOut = true;
            return;
        }
    }
}

IniFileLock::~IniFileLock()
{
    if (m_dataFd >= 0) ::close(m_dataFd);
    if (m_fd >= 0) ::close(m_fd);
}

namespace {

bool WriteAllAt(int fd, const std::string& bytes, off_t offset);

// How long after its last write a file may still be in another writer's
// window, and how long a read waits for it to leave it.
const long long kFreshNs = 2000000000LL;
const int kSettleBoundMs = 5000;

// A file that stands empty or cut at a 4 KB boundary and was written within the
// last seconds may be another program's write in place under way (unixODBC
// empties the file, then writes it in 4 KB pieces, and may be held up between).
bool MayBeMidWrite(const FileStamp& s)
{
    if (!s.exists || s.size % 4096 != 0) return false;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    long long nowNs = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    // A time stamp far ahead of the clock says nothing of a write under way.
    long long age = nowNs - s.mtimeNs;
    return age < kFreshNs && age > -kFreshNs;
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

ReadResult ReadSettledFile(const IniTarget& target, std::string& bytes, FileStamp& stamp, std::string& error)
{
    const std::string& path = target.Path();
    // One bound for all the waits of the read.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSettleBoundMs);
    for (int attempt = 0; attempt < kReadTries; ++attempt) {
        if (attempt > 0) PauseBeforeTry(attempt);
        bytes.clear();
        stamp = FileStamp();
        int fd = ::openat(target.Dir(), target.Name().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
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
        if (StampOfStat(b) != stamp || StampOf(target) != stamp) continue;
        if (!MayBeMidWrite(stamp)) return ReadResult::Read;
        // Maybe another writer's window: taken once it has stood unchanged past
        // the time such a write takes, within a bound.
        while (MayBeMidWrite(stamp) && StampOf(target) == stamp && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (StampOf(target) != stamp) continue;
        if (!MayBeMidWrite(stamp)) return ReadResult::Read;
        error = "the file stands " + std::string(stamp.size == 0 ? "empty" : "cut at a 4 KB boundary") +
                ", just written, maybe by another program half-way through its write (unixODBC's odbcinst "
                "writes unlocked), and did not settle; nothing was written";
        return ReadResult::Failed;
    }
    return ReadResult::Changed;
}

ReadResult ReadSettledFile(const std::string& path, std::string& bytes, FileStamp& stamp, std::string& error)
{
    IniTarget target;
    if (!target.Resolve(path, error)) return ReadResult::Failed;
    return ReadSettledFile(target, bytes, stamp, error);
}

IniSnapshot::IniSnapshot(const std::string& bytes)
{
    m_fd = ::memfd_create("odbc.ini", MFD_CLOEXEC);
    if (m_fd < 0) return;
    if (!WriteAllAt(m_fd, bytes, 0)) return;
    m_path = "/proc/self/fd/" + std::to_string(m_fd);
}

IniSnapshot::~IniSnapshot()
{
    if (m_fd >= 0) ::close(m_fd);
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

// Writers' new files beside the target: "<name>.new.<pid>.<suffix>". Those of
// processes that are gone (or of this one, whose writer holds the lock now)
// are left over from a killed writer.
void RemoveStaleNewFiles(const IniTarget& target)
{
    const std::string prefix = target.Name() + ".new.";
    int fd = ::openat(target.Dir(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        char* end = nullptr;
        long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
        if (end == name.c_str() + prefix.size() || *end != '.' || pid <= 0) continue;
        bool gone = pid == getpid() || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
        struct stat st {};
        if (gone && ::fstatat(target.Dir(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(target.Dir(), name.c_str(), 0);
    }
    ::closedir(dir);
}

// A new file beside the target under a name no other file has, made with O_EXCL.
int CreateNewFile(const IniTarget& target, std::string& name)
{
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    for (int tries = 0; tries < 100; ++tries) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "%u%06x", counter.fetch_add(1), random() & 0xFFFFFF);
        name = target.Name() + ".new." + std::to_string(getpid()) + "." + suffix;
        int fd = ::openat(target.Dir(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

enum class Kept { Yes, No, Failed };

// The old file's owner, group, mode and ACL on the new file.
Kept KeepAccess(int fd, const struct stat& old, const IniTarget& target, std::string& error)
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
        error = Reason("cannot set the mode of", target.Path(), errno);
        return Kept::Failed;
    }
    const std::string acl = AclOf(-1, target.InFolder(target.Name()));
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

// An open file's whole content, from its start.
bool ReadFromStart(int fd, const std::string& path, std::string& bytes, std::string& error)
{
    bytes.clear();
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        error = Reason("cannot read", path, errno);
        return false;
    }
    return ReadFd(fd, path, bytes, error);
}

// The path of the very file open at fd, for calls that take a path only.
std::string FdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

SaveResult WriteInPlace(const IniTarget& target, const FileStamp& base, const std::string& oldBytes,
                        const std::string& bytes, std::string (*check)(const std::string&, void*), void* context,
                        std::string& error)
{
    const std::string& path = target.Path();
    int fd = ::openat(target.Dir(), target.Name().c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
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
    // The file as this write left it: the old text goes back only over that,
    // never over what another writer (unlocked) wrote since.
    FileStamp mine;
    auto leftByMe = [&]() {
        struct stat now {};
        if (::fstat(fd, &now) == 0) mine = StampOfStat(now);
    };
    auto restore = [&](const std::string& reason) {
        error = reason;
        struct stat now {};
        std::string failed;
        if (::fstat(fd, &now) == 0 && StampOfStat(now) == mine && WriteWhole(fd, oldBytes, now.st_size, path, failed)) {
            if (::fsync(fd) != 0) {}
        }
        return SaveResult::Failed;
    };
    std::string failed;
    const bool written = WriteWhole(fd, bytes, st.st_size, path, failed);
    leftByMe();
    if (!written) return restore(failed);
    if (::fsync(fd) != 0) return restore(Reason("cannot flush", path, errno));
    std::string back, readError;
    if (!ReadFromStart(fd, path, back, readError)) return restore(readError);
    if (back != bytes) return restore("the file reads back cut or changed");
    if (check != nullptr) {
        std::string reason = check(FdPath(fd), context);
        if (!reason.empty()) return restore(reason);
    }
    return SaveResult::Saved;
}

}  // namespace

// Every save holds, and so relies on:
//  (a) no write without exclusion: the caller holds IniFileLock, which every
//      road takes alike (the data file's write lock, with the lock file where it
//      can be had), as does register-driver.sh;
//  (b) nothing published that another writer may be half-way through: the
//      bytes were read settled (ReadSettledFile) and the file still shows the
//      stamp read, checked again right before the rename or the write in place;
//  (c) only the named file written: the target's folder was found once, by the
//      one trust rule for links, and is held; every open, rename and unlink is
//      in it, the file's name is opened with O_NOFOLLOW and its device and
//      inode checked against the stamp read.
SaveResult SaveFile(const IniTarget& target, const FileStamp& base, const std::string& oldBytes,
                    const std::string& bytes, std::string (*check)(const std::string&, void*), void* context,
                    std::string& error)
{
    const std::string& path = target.Path();
    const int dirFd = target.Dir();
    RemoveStaleNewFiles(target);
    struct stat old {};
    const bool exists = ::fstatat(dirFd, target.Name().c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists != base.exists || (exists && StampOfStat(old) != base)) return SaveResult::Changed;
    if (exists && !S_ISREG(old.st_mode)) {
        error = Reason("cannot write", path, EINVAL);
        return SaveResult::Failed;
    }
    if (exists && ::faccessat(dirFd, target.Name().c_str(), W_OK, AT_EACCESS) != 0) {
        error = Reason("may not write", path, errno);
        return SaveResult::Failed;
    }
    const bool folderWritable = ::faccessat(dirFd, ".", W_OK | X_OK, AT_EACCESS) == 0;
    if (exists && (old.st_nlink > 1 || !folderWritable))
        return WriteInPlace(target, base, oldBytes, bytes, check, context, error);

    std::string temp;
    int fd = CreateNewFile(target, temp);
    if (fd < 0) {
        error = Reason("cannot create", path + temp.substr(target.Name().size()), errno);
        return SaveResult::Failed;
    }
    auto fail = [&](const std::string& reason) {
        error = reason;
        if (fd >= 0) ::close(fd);
        ::unlinkat(dirFd, temp.c_str(), 0);
        return SaveResult::Failed;
    };
    const std::string tempPath = path + temp.substr(target.Name().size());
    if (exists) {
        switch (KeepAccess(fd, old, target, error)) {
        case Kept::Yes: break;
        case Kept::Failed: return fail(error);
        case Kept::No:
            ::close(fd);
            ::unlinkat(dirFd, temp.c_str(), 0);
            return WriteInPlace(target, base, oldBytes, bytes, check, context, error);
        }
    }
    if (!WriteAllAt(fd, bytes, 0)) return fail(Reason("cannot write", tempPath, errno));
    if (::fsync(fd) != 0) return fail(Reason("cannot flush", tempPath, errno));
    if (check != nullptr) {
        std::string reason = check(FdPath(fd), context);
        if (!reason.empty()) return fail(reason);
    }
    if (::close(fd) != 0) {
        fd = -1;
        return fail(Reason("cannot close", tempPath, errno));
    }
    fd = -1;
    // Another program may have written the file meanwhile (unixODBC takes no lock).
    if (StampOf(target) != base) {
        ::unlinkat(dirFd, temp.c_str(), 0);
        return SaveResult::Changed;
    }
    if (::renameat(dirFd, temp.c_str(), dirFd, target.Name().c_str()) != 0) {
        // A file mounted on its own (a container's bind mount) or on another
        // filesystem than its folder cannot be renamed over: written in place.
        if (errno != EBUSY && errno != EXDEV) return fail(Reason("cannot rename over", path, errno));
        ::unlinkat(dirFd, temp.c_str(), 0);
        return WriteInPlace(target, base, oldBytes, bytes, check, context, error);
    }
    // The new name is on disk once its folder is.
    int dir = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        if (::fsync(dir) != 0) {}
        ::close(dir);
    }
    return SaveResult::Saved;
}

SaveResult SaveFile(const std::string& path, const FileStamp& base, const std::string& oldBytes,
                    const std::string& bytes, std::string (*check)(const std::string&, void*), void* context,
                    std::string& error)
{
    IniTarget target;
    if (!target.Resolve(path, error)) return SaveResult::Failed;
    return SaveFile(target, base, oldBytes, bytes, check, context, error);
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

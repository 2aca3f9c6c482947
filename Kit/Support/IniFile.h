// The installer's data-source files (odbc.ini): where they are, the lock that
// serialises their writers, reads that see one whole file without a lock, and
// writing a file's new bytes without losing what others wrote.
#pragma once

#include <string>
#include <vector>

namespace Simba {
namespace Support {

// The user's and the system's odbc.ini, as unixODBC finds them ($ODBCINI or
// ~/.odbc.ini; $ODBCSYSINI/odbc.ini or /etc/odbc.ini).
std::string UserOdbcIniPath();
std::string SystemOdbcIniPath();
// The odbc.ini the installer writes in its current configuration mode.
std::string WritableOdbcIniPath();
// The odbc.ini files the installer reads in its current configuration mode.
std::vector<std::string> ReadableOdbcIniPaths();
// The file a path names, through symbolic links (also a link to a file not yet
// made); the path itself when nothing resolves.
std::string ResolveIniPath(const std::string& path);

// A data file found by one walk of its path, component by component
// (openat with O_PATH|O_NOFOLLOW), the folders on the way and the file's own
// name alike: a symbolic link is followed only where it is owned by root or by
// this process's user, or stands in a folder no one else may write. The folder
// that holds the file stays open; every later open, rename and unlink is made
// in it by name, so a name swapped among the folders after the walk changes
// nothing, and the file's own name is never followed again (O_NOFOLLOW, with
// device and inode checked against the stamp read).
class IniTarget {
public:
    IniTarget() = default;
    ~IniTarget();
    IniTarget(const IniTarget&) = delete;
    IniTarget& operator=(const IniTarget&) = delete;

    // False with the reason when a link may not be followed or a folder on the
    // way cannot be opened.
    bool Resolve(const std::string& path, std::string& error);
    int Dir() const { return m_dir; }
    const std::string& Name() const { return m_name; }
    // The file's path as the walk found it, for messages.
    const std::string& Path() const { return m_path; }
    // A path to a name in the folder held, for calls that take a path only.
    std::string InFolder(const std::string& name) const;

private:
    int m_dir = -1;
    std::string m_name, m_path;
};

// What a stat of a file shows of its content: a file replaced or written since
// (a rename always gives a new inode) shows another stamp.
struct FileStamp {
    bool exists = false;
    unsigned long long dev = 0, ino = 0, nlink = 0;
    long long size = 0, mtimeNs = 0, ctimeNs = 0;
    bool operator==(const FileStamp& o) const
    {
        return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtimeNs == o.mtimeNs &&
               ctimeNs == o.ctimeNs;
    }
    bool operator!=(const FileStamp& o) const { return !(*this == o); }
};
FileStamp StampOf(const std::string& path);
// The stamp of the target's name itself (a link shows as one).
FileStamp StampOf(const IniTarget& target);

// The writers' lock of a data file. Every save of this driver (and
// register-driver.sh) holds, within one bounded wait:
//  - flock on "<file>.lock" beside the file, where it can be had. The lock file
//    (made with O_EXCL, never through a symbolic link) carries the data file's
//    owner, group and ACL with its write bits only (as read and write), so
//    whoever may write the file may take it and nobody else;
//  - and always an open-file-description write lock (fcntl F_OFD_SETLKW,
//    F_WRLCK) on the data file opened for writing, which only a writer can
//    take and a reader's flock never meets; taken, the name must still show
//    the inode locked (a rename gives a new one), else it is taken again.
// A writer who cannot open the lock file (a folder it cannot write, a lock file
// made before the data file's group was given write) thus still excludes every
// other, and is excluded by those that hold the lock file. Where neither can be
// had, nothing is held: Unlocked() with the cause and the remedy in Refusal(),
// unless the data file may not be written at all (the save refuses that).
class IniFileLock {
public:
    IniFileLock(const IniTarget& target, int waitMs);
    IniFileLock(const std::string& iniPath, int waitMs);
    ~IniFileLock();
    IniFileLock(const IniFileLock&) = delete;
    IniFileLock& operator=(const IniFileLock&) = delete;

    // True when the writers' lock is held.
    bool Held() const { return m_fd >= 0 || m_dataFd >= 0; }
    bool TimedOut() const { return m_timedOut; }
    // No lock could be had, though the file may be written: no save may go on.
    bool Unlocked() const { return m_unlocked; }
    // Why the lock file refused a writer who may write the data file (and, when
    // Unlocked(), why the data file's lock could not be had and what to do);
    // empty when it did not.
    const std::string& Refusal() const { return m_refusal; }

private:
    void Take(const IniTarget& target, int waitMs);

    int m_fd = -1, m_dataFd = -1;
    bool m_timedOut = false;
    bool m_unlocked = false;
    std::string m_refusal;
};

// Runs read (installer reads of odbc.ini) without locking anything: again, a few
// times, while one of the odbc.ini files the installer reads moved meanwhile or
// stands empty or cut at a 4 KB boundary just written (another program's write
// in place under way).
void ReadInstallerFilesStable(void (*read)(void* context), void* context);

// The whole content of a file; false with the reason when it cannot be read.
// A file that does not exist reads as empty with exists false.
bool ReadWholeFile(const std::string& path, std::string& bytes, bool& exists, std::string& error);

// A file's bytes read through one descriptor, taken only when its stamp did
// not move during the read. A file that stands empty or cut at a 4 KB boundary
// and was written within the last seconds may be another writer's window
// (unixODBC empties the file, then writes it again, unlocked): it is taken only
// once it has stood so, unchanged, past that time, waiting a bounded time;
// Failed, naming the cause, when it does not settle. Changed: it kept moving.
enum class ReadResult { Read, Changed, Failed };
ReadResult ReadSettledFile(const IniTarget& target, std::string& bytes, FileStamp& stamp, std::string& error);
ReadResult ReadSettledFile(const std::string& path, std::string& bytes, FileStamp& stamp, std::string& error);

// Bytes as a file of their own that only this process sees, for the
// installer's reads by path (a memory file, named through /proc).
class IniSnapshot {
public:
    explicit IniSnapshot(const std::string& bytes);
    ~IniSnapshot();
    IniSnapshot(const IniSnapshot&) = delete;
    IniSnapshot& operator=(const IniSnapshot&) = delete;
    // Empty when it could not be made.
    const std::string& Path() const { return m_path; }

private:
    int m_fd = -1;
    std::string m_path;
};

// Writes bytes over the target's file whose content was read with stamp base,
// under the writers' lock (IniFileLock), only in the target's folder. The new file goes beside it (a unique name; stale
// ones of writers that are gone removed), keeps the old one's owner, group, mode
// and ACL, is flushed, checked and renamed over path when the path still shows
// base; where the owner, group or ACL cannot be kept, the folder cannot be
// written, the file has several links or the rename is refused (EBUSY of a
// bind mount, EXDEV), the bytes are written in place (space reserved first,
// one write padded to the old size with blank lines, then the cut, a flush and
// a read back: a kill between the steps leaves a file of either text; a failure
// puts the old text back only while the file still holds this write). A file the
// caller may not write is refused. check gets a path to the very bytes written
// and returns an empty text when they hold. Changed: the file moved since it was
// read (nothing written); Failed: error holds the reason, the old bytes stay.
enum class SaveResult { Saved, Changed, Failed };
SaveResult SaveFile(const IniTarget& target, const FileStamp& base, const std::string& oldBytes,
                    const std::string& bytes, std::string (*check)(const std::string& writtenPath, void* context),
                    void* context, std::string& error);
SaveResult SaveFile(const std::string& path, const FileStamp& base, const std::string& oldBytes,
                    const std::string& bytes, std::string (*check)(const std::string& writtenPath, void* context),
                    void* context, std::string& error);

// Every name of a list SQLGetPrivateProfileString gives (the sections of a file
// with a null section, a section's keys with a null key), read whole: the
// buffer grows until a name of any length would still have fitted. False when
// the installer fails.
bool ReadProfileNames(const char* section, const std::string& file, std::vector<std::string>& names);

// Drops the installer's in-process cache of values read (unixODBC keeps them for
// 20 seconds and clears them only when it writes itself).
void ClearInstallerCache();

}  // namespace Support
}  // namespace Simba

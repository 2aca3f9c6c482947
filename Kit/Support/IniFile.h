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

// False, with the reason, when a symbolic link on the way from path to the file
// it names may have been planted by another user: a link is followed only where
// it is owned by root or by this process's user, or stands in a folder no one
// else may write.
bool TrustedLinks(const std::string& path, std::string& error);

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

// flock on "<file>.lock" beside the file a path names, held by writers only. The
// lock file (made with O_EXCL, never through a symbolic link) carries the data
// file's owner, group and ACL with its write bits only (as read and write), so
// whoever may write the file may take the lock and nobody else. Where no lock
// file can be opened or made (a folder the writer cannot write, a lock file made
// before the data file's access changed), the data file itself is locked, but
// only for a moment: any reader may hold that lock, and while one does the
// writer goes on without it (Busy). A wait for the lock file is bounded.
class IniFileLock {
public:
    IniFileLock(const std::string& iniPath, int waitMs);
    ~IniFileLock();
    IniFileLock(const IniFileLock&) = delete;
    IniFileLock& operator=(const IniFileLock&) = delete;

    // True when held; false when nothing could be locked or the wait ran out.
    bool Held() const { return m_fd >= 0; }
    bool TimedOut() const { return m_timedOut; }
    // The data file's lock was taken by another program: nothing is held.
    bool Busy() const { return m_busy; }
    // Why the lock file refused a writer who may write the data file; empty
    // when it did not.
    const std::string& Refusal() const { return m_refusal; }

private:
    int m_fd = -1;
    bool m_timedOut = false;
    bool m_busy = false;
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
// not move during the read and, when it stands empty or cut at a 4 KB boundary
// just written, when it reads the same again after a short pause. Changed: it
// kept moving.
enum class ReadResult { Read, Changed, Failed };
ReadResult ReadSettledFile(const std::string& path, std::string& bytes, FileStamp& stamp, std::string& error);

// Writes bytes over the file at path whose content was read with stamp base,
// under the writers' lock. The new file goes beside it (a unique name; stale
// ones of writers that are gone removed), keeps the old one's owner, group, mode
// and ACL, is flushed, checked and renamed over path when the path still shows
// base; where the owner, group or ACL cannot be kept, the folder cannot be
// written, the file has several links or the rename is refused (EBUSY of a
// bind mount, EXDEV), the bytes are written in place (space reserved first,
// one write padded to the old size with blank lines, then the cut, a flush and
// a read back: a kill between the steps leaves a file of either text). A file the
// caller may not write is refused. check gets the path of the bytes written and
// returns an empty text when they hold. Changed: the file moved since it was
// read (nothing written); Failed: error holds the reason, the old bytes stay.
enum class SaveResult { Saved, Changed, Failed };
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

// The installer's data-source files (odbc.ini): where they are, the lock that
// serialises their writers and lets readers see one whole file, and replacing a
// file's bytes in one rename.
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

// flock on "<file>.lock" beside the file a path names (made 0600 with O_EXCL,
// never through a symbolic link) and on that file itself (opened read-only, never
// written through). Writers take both exclusive, making the lock file when it is
// missing; readers take the lock file shared, or the file itself where there is
// no lock file. A wait is bounded.
class IniFileLock {
public:
    enum class Mode { Shared, Exclusive };
    IniFileLock(const std::string& iniPath, Mode mode, int waitMs);
    ~IniFileLock();
    IniFileLock(const IniFileLock&) = delete;
    IniFileLock& operator=(const IniFileLock&) = delete;

    // True when held; false when nothing could be locked or the wait ran out.
    bool Held() const { return m_fd >= 0; }
    bool TimedOut() const { return m_timedOut; }

private:
    int m_fd = -1;
    int m_fileFd = -1;
    bool m_timedOut = false;
};

// Shared locks on every odbc.ini the installer reads, each waited for at most
// waitMs; a lock not had is read without.
class IniReadLock {
public:
    explicit IniReadLock(int waitMs = 5000);
    ~IniReadLock();
    IniReadLock(const IniReadLock&) = delete;
    IniReadLock& operator=(const IniReadLock&) = delete;

private:
    std::vector<IniFileLock*> m_locks;
};

// The whole content of a file; false with the reason when it cannot be read.
// A file that does not exist reads as empty with exists false.
bool ReadWholeFile(const std::string& path, std::string& bytes, bool& exists, std::string& error);

// Writes bytes to a new file beside path (mode and owner those of the file it
// replaces), flushes it to disk, lets check look at it, then renames it over
// path and flushes the folder. On any failure (the check's included, with its
// reason) the new file is removed, path is untouched and false is returned.
// check gets the new file's path and returns an empty text when it holds.
bool ReplaceFileAtomically(const std::string& path, const std::string& bytes,
                           std::string (*check)(const std::string& newPath, void* context), void* context,
                           std::string& error);

// Drops the installer's in-process cache of values read (unixODBC keeps them for
// 20 seconds and clears them only when it writes itself).
void ClearInstallerCache();

}  // namespace Support
}  // namespace Simba

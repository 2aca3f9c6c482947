// unixODBC's installer loads the built driver library as the driver's setup
// library and calls its ConfigDSN. The user of the dialog is a script named by
// ZELVAR_UI_SCRIPT, read by the library when a dialog opens.
#include "E2eDir.h"
#include "FlockHolder.h"
#include "IniSections.h"
#include "TestUser.h"
#include <gtest/gtest.h>

#include <odbcinst.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <signal.h>
#include <strings.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "tests/TestFiles.h"
#include "tests/client/ClientChecks.h"

namespace {

using ZvTest::ReadFile;
using ZvTest::WriteFile;

using Section = SetupTest::IniSection;

// The sections of an INI file as written, read without the installer.
std::map<std::string, Section> Sections(const std::string& path) { return SetupTest::IniSections(ReadFile(path)); }

struct InstallerError {
    DWORD code;
    std::string text;
};

std::vector<InstallerError> InstallerErrors()
{
    std::vector<InstallerError> errors;
    for (WORD i = 1; i <= 8; ++i) {
        DWORD code = 0;
        char text[1024] = {};
        WORD length = 0;
        if (SQLInstallerError(i, &code, text, sizeof text, &length) != SQL_SUCCESS) break;
        errors.push_back({code, text});
    }
    return errors;
}

const char* const kUserIni = "[Sales]\nDriver=ZelvarODBC\nSERVER=h1:9111\nDATABASE=inst\nPWD=stored\n";
const char* const kSystemIni = "[SysSales]\nDriver=ZelvarODBC\nHost=h2:9111\nInstance=sinst\n"
                               "[Z\xc3\xbcrich]\nDriver=ZelvarODBC\nHost=h\xc3\xb4st:9111\nInstance=i\n";

using SetupTest::TestUser;

void Own(const std::string& path, uid_t uid, gid_t gid, mode_t mode)
{
    if (chown(path.c_str(), uid, gid) != 0 || chmod(path.c_str(), mode) != 0) ADD_FAILURE() << path;
}

std::string AclOf(const std::string& path)
{
    char buffer[1024];
    ssize_t n = getxattr(path.c_str(), "system.posix_acl_access", buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// A POSIX ACL giving the test user read and write (the extended attribute's
// form: version 2, then tag, permissions and id of each entry in tag order).
bool GiveUserWriteByAcl(const std::string& path)
{
    std::string acl;
    auto word = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) acl += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto entry = [&](uint16_t tag, uint16_t perm, uint32_t id) {
        word(tag, 2);
        word(perm, 2);
        word(id, 4);
    };
    word(2, 4);
    entry(0x01, 6, 0xFFFFFFFF);
    entry(0x02, 6, TestUser::Get().uid);
    entry(0x04, 4, 0xFFFFFFFF);
    entry(0x10, 6, 0xFFFFFFFF);
    entry(0x20, 4, 0xFFFFFFFF);
    return setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
}

const int kMany = 300;

// A section name of 17 characters.
std::string ManyName(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "Section%010d", i);
    return name;
}

void AddManySections(const std::string& dir)
{
    std::string ini = ReadFile(dir + "/user.ini");
    for (int i = 0; i < kMany; ++i)
        ini += "[" + ManyName(i) + "]\nDriver=ZelvarODBC\nHost=h" + std::to_string(i) + ":9111\nInstance=i\n";
    WriteFile(dir + "/user.ini", ini);
}

void MakeCrLf(const std::string& dir)
{
    std::string crlf;
    for (char c : ReadFile(dir + "/user.ini")) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    WriteFile(dir + "/user.ini", crlf);
}

void CheckCrLf(const std::string& dir)
{
    const std::string text = ReadFile(dir + "/user.ini");
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "a bare line end at " << i << ": " << text;
        }
    }
}

void LinkUserIni(const std::string& dir)
{
    unlink((dir + "/linked.ini").c_str());
    ASSERT_EQ(link((dir + "/user.ini").c_str(), (dir + "/linked.ini").c_str()), 0);
}

void CheckLinked(const std::string& dir)
{
    EXPECT_EQ(ReadFile(dir + "/linked.ini"), ReadFile(dir + "/user.ini"));
    unlink((dir + "/linked.ini").c_str());
}

pid_t s_deadPid = 0;

// New files of writers that were killed: one of a process gone, one of this
// process's id (the writer now).
void LeaveNewFiles(const std::string& dir)
{
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    s_deadPid = child;
    WriteFile(dir + "/user.ini.new." + std::to_string(getpid()) + ".1", "[Cut");
    WriteFile(dir + "/user.ini.new." + std::to_string(child) + ".1", "[Cut");
}

void CheckNewFilesGone(const std::string& dir)
{
    EXPECT_NE(access((dir + "/user.ini.new." + std::to_string(getpid()) + ".1").c_str(), F_OK), 0);
    EXPECT_NE(access((dir + "/user.ini.new." + std::to_string(s_deadPid) + ".1").c_str(), F_OK), 0);
}

std::unique_ptr<SetupTest::FlockHolder> s_holder;

// Another program holds an exclusive flock on the data file itself.
void HoldFileLocked(const std::string& dir)
{
    s_holder.reset(new SetupTest::FlockHolder(dir + "/user.ini", true));
    ASSERT_TRUE(s_holder->Held()) << "flock never held the file";
}

void ReleaseFile(const std::string&) { s_holder.reset(); }

// The test user's files: the settings file, and the folder holding it.
void UserOwnReadOnly(const std::string& dir)
{
    Own(dir, TestUser::Get().uid, TestUser::Get().gid, 0755);
    Own(dir + "/user.ini", TestUser::Get().uid, TestUser::Get().gid, 0444);
}
void OthersFile(const std::string& dir)
{
    Own(dir, 0, 0, 0777);
    Own(dir + "/user.ini", 0, 0, 0644);
}
void AdminGroupReadOnly(const std::string& dir)
{
    Own(dir, 0, TestUser::Get().adminGid, 0775);
    Own(dir + "/user.ini", 0, TestUser::Get().adminGid, 0640);
}
void AdminGroupWritable(const std::string& dir)
{
    Own(dir, 0, TestUser::Get().adminGid, 0775);
    Own(dir + "/user.ini", 0, TestUser::Get().adminGid, 0660);
}
void UserByAcl(const std::string& dir)
{
    Own(dir, 0, 0, 0777);
    Own(dir + "/user.ini", 0, 0, 0644);
    if (!GiveUserWriteByAcl(dir + "/user.ini")) GTEST_SKIP() << "no POSIX ACLs here: " << std::strerror(errno);
}
void UserFileInRootFolder(const std::string& dir)
{
    Own(dir, 0, 0, 0755);
    Own(dir + "/user.ini", TestUser::Get().uid, TestUser::Get().gid, 0644);
}

// Another program (a plain reader) holds a shared flock on the data file.
void HoldFileShared(const std::string& dir)
{
    s_holder.reset(new SetupTest::FlockHolder(dir + "/user.ini", false));
    ASSERT_TRUE(s_holder->Held()) << "flock never held the file";
}
void UserFileInReadOnlyFolderShared(const std::string& dir)
{
    UserFileInRootFolder(dir);
    HoldFileShared(dir);
}
// The lock file root made while the file was root's alone; then the admin group
// was given the file (chgrp, chmod 664), not the lock file.
void LockFileBeforeGroupWrite(const std::string& dir)
{
    Own(dir, 0, TestUser::Get().adminGid, 0775);
    Own(dir + "/user.ini", 0, 0, 0644);
    WriteFile(dir + "/user.ini.lock", "");
    Own(dir + "/user.ini.lock", 0, 0, 0600);
    Own(dir + "/user.ini", 0, TestUser::Get().adminGid, 0664);
    HoldFileShared(dir);
}

// A file mounted over the user's odbc.ini (mount --bind of a file, as a
// container gets it), and back: what the save wrote through the mount is put
// in place for the row's checks.
void BindMount(const std::string& dir)
{
    if (geteuid() != 0) GTEST_SKIP() << "a bind mount needs root";
    mkdir((dir + "/bind").c_str(), 0755);
    WriteFile(dir + "/bind/odbc.ini", ReadFile(dir + "/user.ini"));
    Own(dir + "/bind/odbc.ini", 0, 0, 0644);
    Own(dir + "/user.ini", 0, 0, 0644);
    if (mount((dir + "/bind/odbc.ini").c_str(), (dir + "/user.ini").c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "mount --bind refused here: " << std::strerror(errno);
}
void Unmount(const std::string& dir)
{
    const std::string saved = ReadFile(dir + "/user.ini");
    EXPECT_EQ(umount2((dir + "/user.ini").c_str(), 0), 0) << std::strerror(errno);
    WriteFile(dir + "/user.ini", saved);
    EXPECT_EQ(ReadFile(dir + "/bind/odbc.ini"), saved);
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            EXPECT_EQ(std::string(e->d_name).find("user.ini.new."), std::string::npos) << e->d_name;
        closedir(d);
    }
}

// A stored data source of keys a configure gives anew.
void AddK0(const std::string& dir)
{
    WriteFile(dir + "/user.ini", ReadFile(dir + "/user.ini") + "[K0]\nDriver=ZelvarODBC\nHost=old:9111\nInstance=i\n");
}
const Section kK0Moved = {{"Driver", "ZelvarODBC"}, {"Host", "h:1"}, {"Instance", "i"}, {"Port", "9333"}};

// A stored data source with keys a configure may clear.
void AddK1(const std::string& dir)
{
    WriteFile(dir + "/user.ini",
              ReadFile(dir + "/user.ini") +
                  "[K1]\nDriver=ZelvarODBC\nDescription=Old one\nHost=old:9111\nInstance=i\nPort=9333\n");
}
const Section kK1 = {
    {"Driver", "ZelvarODBC"}, {"Description", "Old one"}, {"Host", "old:9111"}, {"Instance", "i"}, {"Port", "9333"}};

// Filler keys that, each with its NUL as the installer lists a section's keys,
// make a list of `length` characters beside Driver, Host and Instance. Keys of
// 99 characters: a configure reads each key alone, so fewer keys keep it quick.
std::vector<std::string> FillerKeys(size_t length)
{
    std::vector<std::string> keys;
    for (size_t left = length - sizeof "Driver" - sizeof "Host" - sizeof "Instance"; left > 0;) {
        const size_t size = left >= 200 ? 100 : left;  // the last one takes the rest
        std::string key = "K" + std::to_string(keys.size());
        key.insert(1, size - 1 - key.size(), '0');
        keys.push_back(key);
        left -= size;
    }
    return keys;
}

// A stored data source "Wide<length>" whose key list is `length` characters long,
// Host and Instance last: a list read short loses them, and the dialog then has
// no Host to save.
template<size_t length> void AddLongKeyList(const std::string& dir)
{
    std::string ini = ReadFile(dir + "/user.ini") + "[Wide" + std::to_string(length) + "]\nDriver=ZelvarODBC\n";
    size_t listed = sizeof "Driver" + sizeof "Host" + sizeof "Instance";
    for (const std::string& key : FillerKeys(length)) {
        ini += key + "=v\n";
        listed += key.size() + 1;
    }
    if (listed != length) ADD_FAILURE() << "a key list of " << listed << " characters, not " << length;
    WriteFile(dir + "/user.ini", ini + "Host=h:9111\nInstance=i\n");
}

// That data source after a configure that adds a Port: every key kept.
Section LongKeyListConfigured(size_t length)
{
    Section section = {{"Driver", "ZelvarODBC"}, {"Host", "h:9111"}, {"Instance", "i"}, {"Port", "9333"}};
    for (const std::string& key : FillerKeys(length)) section[key] = "v";
    return section;
}

// The driver's section with a Description and a Port (as register-driver.sh
// writes a Description there).
void DriverDescriptionAndPort(const std::string& dir)
{
    const std::string driver = dir + "/lib/libzelvarodbc.so";
    WriteFile(dir + "/odbcinst.ini", "[ZelvarODBC]\nDescription=Zelvar ODBC driver\nDriver=" + driver +
                                         "\nSetup=" + driver + "\nPort=9999\nUsageCount=1\n");
}

// The user's odbc.ini, root's link to a file in a folder of the admin group,
// which a group member replaced with a link to a file only root may read.
void PlantLink(const std::string& dir)
{
    if (geteuid() != 0 || TestUser::Get().uid == 0) GTEST_SKIP() << "needs root and a test user";
    const std::string shared = dir + "/shared";
    mkdir(shared.c_str(), 0775);
    Own(shared, 0, TestUser::Get().adminGid, 0775);
    WriteFile(dir + "/secret.ini", kUserIni);
    Own(dir + "/secret.ini", 0, 0, 0600);
    unlink((shared + "/odbc.ini").c_str());
    ASSERT_EQ(symlink((dir + "/secret.ini").c_str(), (shared + "/odbc.ini").c_str()), 0);
    ASSERT_EQ(lchown((shared + "/odbc.ini").c_str(), TestUser::Get().uid, TestUser::Get().gid), 0);
    unlink((dir + "/user.ini").c_str());
    ASSERT_EQ(symlink((shared + "/odbc.ini").c_str(), (dir + "/user.ini").c_str()), 0);
}
void CheckNoLockBesideSecret(const std::string& dir)
{
    EXPECT_NE(access((dir + "/secret.ini.lock").c_str(), F_OK), 0);
    EXPECT_NE(access((dir + "/shared/odbc.ini.lock").c_str(), F_OK), 0);
    EXPECT_EQ(ReadFile(dir + "/secret.ini"), kUserIni);
}

void SystemFileRootOnly(const std::string& dir) { Own(dir + "/odbc.ini", 0, 0, 0600); }

// Many sections after the one a save changes, in a file of two links: written
// in place.
void ManySectionsLinked(const std::string& dir)
{
    AddManySections(dir);
    LinkUserIni(dir);
}

int s_toolStatus = 0;
std::string s_pausedBytes;

// Why bytes are not a whole INI file of one writer: a line that is neither
// blank, a section nor a key (the tail of an older file, from mid-line), a
// section twice, a NUL byte. Empty when whole.
std::string NotWhole(const std::string& bytes)
{
    if (bytes.find('\0') != std::string::npos) return "a NUL byte";
    std::istringstream in(bytes);
    std::string line;
    std::map<std::string, int> seen;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (line[0] == '[' && line.back() == ']') {
            if (++seen[line] > 1) return "the section " + line + " twice";
        } else if (line.find('=') == std::string::npos || line[0] == '=') {
            return "the line " + line;
        }
    }
    return std::string();
}

std::string WithoutBlankEnd(std::string bytes)
{
    while (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
    return bytes;
}

// zelvar-dsn killed at the cut of its write in place: the file is whole.
void CheckKilledAtTheCut(const std::string& dir)
{
    EXPECT_TRUE(WIFSIGNALED(s_toolStatus) && WTERMSIG(s_toolStatus) == SIGKILL) << "not killed: " << s_toolStatus;
    EXPECT_EQ(NotWhole(ReadFile(dir + "/user.ini")), "");
    EXPECT_EQ(Sections(dir + "/user.ini").count(ManyName(kMany - 1)), 1u);
    CheckLinked(dir);
}
// What a plain reader read while the writer stood between its write and its
// cut: the file as saved.
void CheckReadAtTheCut(const std::string& dir)
{
    ASSERT_FALSE(s_pausedBytes.empty()) << "the writer never stood at the cut";
    EXPECT_EQ(NotWhole(s_pausedBytes), "");
    EXPECT_EQ(WithoutBlankEnd(s_pausedBytes), WithoutBlankEnd(ReadFile(dir + "/user.ini")));
    CheckLinked(dir);
}

struct Outcome {
    bool result = false;
    std::vector<InstallerError> errors;
};

// SQLConfigDataSource in this process, or in a child as the test user (its
// installer errors sent back through a pipe).
Outcome RunDsnTool(WORD request, const std::string& list, bool asUser, const char* shim, const std::string& dir);

Outcome Configure(HWND window, WORD request, const std::string& list, bool asUser, bool tool = false,
                  const char* shim = nullptr, const std::string& dir = std::string())
{
    if (tool) return RunDsnTool(request, list, asUser, shim, dir);
    Outcome out;
    if (!asUser) {
        out.result = SQLConfigDataSource(window, request, "ZelvarODBC", list.c_str());
        out.errors = InstallerErrors();
        return out;
    }
    int fds[2];
    if (pipe(fds) != 0) return out;
    const TestUser& user = TestUser::Get();
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        if (setgroups(0, nullptr) != 0 || initgroups(user.name.c_str(), user.gid) != 0 || setgid(user.gid) != 0 ||
            setuid(user.uid) != 0)
            _exit(3);
        std::string report(1, SQLConfigDataSource(window, request, "ZelvarODBC", list.c_str()) ? '1' : '0');
        for (const auto& e : InstallerErrors()) report += std::to_string(e.code) + "\t" + e.text + "\n";
        if (write(fds[1], report.data(), report.size()) != static_cast<ssize_t>(report.size())) _exit(4);
        _exit(0);
    }
    close(fds[1]);
    std::string report;
    char buffer[4096];
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 60000) <= 0) {
            kill(child, SIGKILL);
            ADD_FAILURE() << "the request as the test user did not end";
            break;
        }
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        report.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    if (report.empty()) return out;
    out.result = report[0] == '1';
    std::istringstream lines(report.substr(1));
    std::string line;
    while (std::getline(lines, line))
        out.errors.push_back(
            {static_cast<DWORD>(std::strtoul(line.c_str(), nullptr, 10)), line.substr(line.find('\t') + 1)});
    return out;
}

// zelvar-dsn for the request, as the test user or not, its errors read from
// what it prints; with a shim, preloaded to stop it at the cut of the user's
// odbc.ini, where "pause" has the file read as a plain reader reads it.
Outcome RunDsnTool(WORD request, const std::string& list, bool asUser, const char* shim, const std::string& dir)
{
    Outcome out;
    std::vector<std::string> args;
    bool system = request == ODBC_ADD_SYS_DSN || request == ODBC_CONFIG_SYS_DSN || request == ODBC_REMOVE_SYS_DSN;
    args.push_back(request == ODBC_ADD_DSN || request == ODBC_ADD_SYS_DSN         ? "add"
                   : request == ODBC_CONFIG_DSN || request == ODBC_CONFIG_SYS_DSN ? "configure"
                                                                                  : "remove");
    if (system) args.push_back("--system");
    std::vector<std::string> pairs;
    for (size_t at = 0; at < list.size() && list[at] != '\0'; at = list.find('\0', at) + 1)
        pairs.push_back(list.substr(at, list.find('\0', at) - at));
    for (const std::string& p : pairs)
        if (p.compare(0, 4, "DSN=") == 0) args.push_back(p.substr(4));
    for (const std::string& p : pairs)
        if (p.compare(0, 4, "DSN=") != 0) args.push_back(p);
    const std::string mark = dir + "/shim.mark";
    unlink(mark.c_str());
    s_pausedBytes.clear();
    int fds[2];
    if (pipe(fds) != 0) return out;
    const TestUser& user = TestUser::Get();
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(fds[1], 2);
        if (shim != nullptr) {
            setenv("LD_PRELOAD", SETUP_TRUNCATE_SHIM, 1);
            setenv("ZV_SHIM_ACTION", shim, 1);
            setenv("ZV_SHIM_FILE", (dir + "/user.ini").c_str(), 1);
            setenv("ZV_SHIM_MARK", mark.c_str(), 1);
            const char* asan = std::getenv("ASAN_OPTIONS");
            const std::string options = (asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : std::string()) +
                                        "verify_asan_link_order=0";
            setenv("ASAN_OPTIONS", options.c_str(), 1);
        }
        if (asUser && (setgroups(0, nullptr) != 0 || initgroups(user.name.c_str(), user.gid) != 0 ||
                       setgid(user.gid) != 0 || setuid(user.uid) != 0))
            _exit(3);
        std::vector<char*> argv{const_cast<char*>("zelvar-dsn")};
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        const std::string program = dir + "/lib/zelvar-dsn";
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string printed;
    char buffer[4096];
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        if (std::chrono::steady_clock::now() > until) {
            kill(child, SIGKILL);
            ADD_FAILURE() << "zelvar-dsn did not end";
            break;
        }
        if (s_pausedBytes.empty() && access(mark.c_str(), F_OK) == 0) {
            s_pausedBytes = ReadFile(dir + "/user.ini");
            unlink(mark.c_str());
        }
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 5) == 0) continue;
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        printed.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    waitpid(child, &s_toolStatus, 0);
    out.result = WIFEXITED(s_toolStatus) && WEXITSTATUS(s_toolStatus) == 0;
    // "zelvar-dsn: TEXT (installer error N)"
    std::istringstream lines(printed);
    std::string line;
    const std::string tag = " (installer error ";
    while (std::getline(lines, line)) {
        size_t at = line.rfind(tag);
        if (line.compare(0, 12, "zelvar-dsn: ") != 0 || at == std::string::npos) continue;
        out.errors.push_back(
            {static_cast<DWORD>(std::strtoul(line.c_str() + at + tag.size(), nullptr, 10)), line.substr(12, at - 12)});
    }
    return out;
}

// Private installer files, a user and a system odbc.ini; the installer keeps the
// paths of its first call, so each process sets them once. The process leaves its
// terminal, so that no terminal user answers the dialogs.
class ConfigDataSource : public ::testing::Test {
protected:
    // As root the folder is in /tmp, which the test user can reach whatever the
    // build tree's own permissions; the driver and its message files are copied
    // there too.
    static std::string Dir()
    {
        static const std::string dir =
            SetupTest::MakeE2eDir("zv-setup-e2e-", "user.ini", geteuid() == 0 ? "/tmp" : SETUP_TEST_BINARY_DIR);
        return dir;
    }
    static std::string Driver() { return Dir() + "/lib/libzelvarodbc.so"; }
    static void CopyDriver()
    {
        if (access(Driver().c_str(), R_OK) == 0) return;
        const std::string from = ZELVAR_DRIVER_PATH;
        const std::string folder = from.substr(0, from.rfind('/'));
        std::string cmd = "mkdir -p '" + Dir() + "/lib' && cp '" + from + "' '" + folder + "/ULMessages.xml' '" +
                          folder + "/ConfigErrorMessages.xml' '" + ZELVAR_DSN_PATH + "' '" + Dir() +
                          "/lib/' && chmod -R a+rX '" + Dir() + "/lib'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
    }
    static std::string UserIni() { return Dir() + "/user.ini"; }
    static std::string SystemIni() { return Dir() + "/odbc.ini"; }

    void SetUp() override
    {
        mkdir(Dir().c_str(), 0700);  // again after an earlier suite's clean-up
        if (geteuid() == 0 && (chown(Dir().c_str(), 0, 0) != 0 || chmod(Dir().c_str(), 0755) != 0)) {}
        unlink(UserIni().c_str());  // a file, or the link of the full-disk test
        unlink((UserIni() + ".lock").c_str());
        unlink((SystemIni() + ".lock").c_str());
        CopyDriver();
        WriteFile(Dir() + "/odbcinst.ini", "[ZelvarODBC]\nDriver=" + Driver() + "\nSetup=" + Driver() +
                                               "\nPort=9111\nUsageCount=2\nFileUsage=0\nDontDLClose=1\nLogLevel=0\n");
        WriteFile(UserIni(), kUserIni);
        rmdir(SystemIni().c_str());
        WriteFile(SystemIni(), kSystemIni);
        unsetenv("ZELVAR_UI_SCRIPT");
    }

    static void TearDownTestSuite()
    {
        std::string cmd = "rm -rf '" + Dir() + "'";
        if (std::system(cmd.c_str()) != 0) {}
        TestUser::Get().Remove();
    }

    // Names a UI script for the library; returns the path of the log it writes.
    static std::string UseScript(const std::string& actions, const std::string& tag = "")
    {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/') c = '_';
        name += tag;
        std::string log = Dir() + "/" + name + ".log";
        WriteFile(Dir() + "/" + name + ".script", "log " + log + "\n" + actions);
        setenv("ZELVAR_UI_SCRIPT", (Dir() + "/" + name + ".script").c_str(), 1);
        return log;
    }
};

// One request and what it must leave, each field named at its row: a row says
// what it returns (Succeeds, Fails) and the section it leaves; the rest keep
// their defaults unless named.
struct Case {
    Case(const char* name, WORD request, std::string attributes)
        : name(name), request(request), attributes(std::move(attributes))
    {}

    const char* name;
    WORD request;
    std::string attributes;        // pairs each ended by a NUL
    const char* script = nullptr;  // null: no scripted user
    bool result = false;
    DWORD error = 0;             // 0: none
    const char* errorText = "";  // part of the error's text
    bool system = false;         // the file worked on is the system one, not the user's
    std::string section;
    Section expected;              // the section afterwards; empty: absent
    const char* logged = nullptr;  // part of the dialog log
    bool window = false;           // a window handle is given
    bool untouched = false;        // the file worked on keeps every byte
    // The row's own files (after the common ones are written) and checks.
    void (*prepare)(const std::string& dir) = nullptr;
    void (*after)(const std::string& dir) = nullptr;
    bool asUser = false;         // run by the unprivileged test user (needs root)
    bool sameInode = false;      // written in place
    bool tool = false;           // through zelvar-dsn
    const char* shim = nullptr;  // zelvar-dsn stopped at the cut: "kill", "pause"
    int withinMs = 0;            // the request ends within this (scaled), when set

    Case& Script(const char* actions) { return With(&Case::script, actions); }
    Case& Succeeds() { return With(&Case::result, true); }
    // Returns false, with this error among the installer's (0: none asked for).
    Case& Fails(DWORD code = 0, const char* text = "")
    {
        error = code;
        errorText = text;
        return With(&Case::result, false);
    }
    Case& SystemFile() { return With(&Case::system, true); }
    Case& Leaves(std::string name, Section afterwards)
    {
        expected = std::move(afterwards);
        return With(&Case::section, std::move(name));
    }
    Case& Logs(const char* text) { return With(&Case::logged, text); }
    Case& WithWindow() { return With(&Case::window, true); }
    Case& Untouched() { return With(&Case::untouched, true); }
    Case& Prepare(void (*files)(const std::string& dir)) { return With(&Case::prepare, files); }
    Case& After(void (*check)(const std::string& dir)) { return With(&Case::after, check); }
    Case& AsUser() { return With(&Case::asUser, true); }
    Case& KeepsInode() { return With(&Case::sameInode, true); }
    Case& ThroughZelvarDsn() { return With(&Case::tool, true); }
    Case& Shim(const char* stop) { return With(&Case::shim, stop); }
    Case& EndsWithin(int ms) { return With(&Case::withinMs, ms); }

private:
    template<typename T, typename V> Case& With(T Case::*field, V&& value)
    {
        this->*field = std::forward<V>(value);
        return *this;
    }
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string L(const std::string& pairs) { return pairs; }

// Pairs each ended by a NUL but the last (the case adds it).
std::string Nul(std::initializer_list<std::string> pairs)
{
    std::string list;
    for (const std::string& p : pairs) list += (list.empty() ? "" : std::string(1, '\0')) + p;
    return list;
}

const Section kSales = {{"Driver", "ZelvarODBC"}, {"SERVER", "h1:9111"}, {"DATABASE", "inst"}, {"PWD", "stored"}};
// Added with kOk: the driver's name, its section's defaults (not its library,
// bookkeeping or log keys), the attributes and the fields typed, but never the
// password.
const Section kAdded = {
    {"Driver", "ZelvarODBC"}, {"Port", "9111"}, {"Host", "h5:9111"}, {"Instance", "inst5"}, {"UID", "bob"}};
// Sales added anew over the stored one, replaced whole: no SERVER, DATABASE or PWD left.
const Section kReplaced = {{"Driver", "ZelvarODBC"}, {"Port", "9111"}, {"Host", "new:9001"}, {"Instance", "newdb"}};
const std::string kOverSales = Nul({"DSN=Sales", "Host=new:9001", "Instance=newdb"});
const Section kNone = {};

const char* const kOk = "dialog\ntype 1006 inst5\ntype 1001 bob\ntype 1002 secret\nclick 1\n";
// An add with a Description and a Port given, over a driver section holding both.
const std::string kGivenOverDriver =
    Nul({"DSN=New", "Host=h1:9100", "Instance=db", "Description=My sales DSN", "Port=9100"});
const Section kGivenOverDriverAdded = {{"Driver", "ZelvarODBC"},
                                       {"Description", "My sales DSN"},
                                       {"Port", "9100"},
                                       {"Host", "h1:9100"},
                                       {"Instance", "db"}};

class ConfigDataSourceCases : public ConfigDataSource, public ::testing::WithParamInterface<Case> {};

// Every request leaves the file it does not work on as it was, and the file it
// works on as the case says.
TEST_P(ConfigDataSourceCases, ReturnsReportsAndStores)
{
    const Case& c = GetParam();
    if (c.asUser && geteuid() != 0) GTEST_SKIP() << "runs as a second user: needs root to make one";
    if (c.asUser && TestUser::Get().uid == 0) GTEST_SKIP() << "could not make a test user (useradd, groupadd)";
    if (c.shim != nullptr && geteuid() != 0) GTEST_SKIP() << "the writer stopped at its cut writes in place as root";
    std::string log = c.script != nullptr ? UseScript(c.script) : std::string();
    if (c.prepare != nullptr) c.prepare(Dir());
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string worked = c.system ? SystemIni() : UserIni();
    const std::string other = ReadFile(c.system ? UserIni() : SystemIni());
    std::string list = c.attributes + '\0';
    const std::string before = ReadFile(worked);
    // The sections of other names (letter case ignored).
    auto others = [&](std::map<std::string, Section> all) {
        for (auto it = all.begin(); it != all.end();)
            it = strcasecmp(it->first.c_str(), c.section.c_str()) == 0 ? all.erase(it) : std::next(it);
        return all;
    };
    const auto othersBefore = others(Sections(worked));
    struct stat old {};
    ASSERT_EQ(stat(worked.c_str(), &old), 0);
    const std::string aclBefore = AclOf(worked);
    int window = 0;
    const auto start = std::chrono::steady_clock::now();
    Outcome outcome = Configure(c.window ? reinterpret_cast<HWND>(&window) : nullptr, c.request, list, c.asUser, c.tool,
                                c.shim, Dir());
    const auto took = std::chrono::steady_clock::now() - start;
    if (c.after != nullptr) c.after(Dir());
    EXPECT_EQ(outcome.result, c.result);
    if (c.withinMs > 0) { EXPECT_LT(took, clientchecks::endsWithin(c.withinMs)); }
    // zelvar-dsn tells the setup's reason, not the installer's "Unable to find component name".
    if (c.tool) {
        for (const auto& e : outcome.errors)
            EXPECT_NE(e.code, static_cast<DWORD>(ODBC_ERROR_COMPONENT_NOT_FOUND)) << e.text;
    }

    const std::vector<InstallerError>& errors = outcome.errors;
    if (c.error == 0) {
        EXPECT_TRUE(errors.empty()) << errors[0].code << " " << errors[0].text;
    } else {
        bool found = false;
        for (const auto& e : errors)
            found = found || (e.code == c.error && e.text.find(c.errorText) != std::string::npos);
        EXPECT_TRUE(found) << (errors.empty() ? std::string("no error")
                                              : std::to_string(errors.back().code) + " " + errors.back().text);
    }

    auto sections = Sections(worked);
    if (c.expected.empty())
        EXPECT_EQ(sections.count(c.section), 0u) << ReadFile(worked);
    else
        EXPECT_EQ(sections[c.section], c.expected) << ReadFile(worked);
    // Every other section stays, and so do the file's owner, group, mode and ACL.
    EXPECT_EQ(others(sections), othersBefore);
    struct stat now {};
    ASSERT_EQ(stat(worked.c_str(), &now), 0);
    EXPECT_EQ(now.st_uid, old.st_uid);
    EXPECT_EQ(now.st_gid, old.st_gid);
    EXPECT_EQ(now.st_mode, old.st_mode);
    EXPECT_EQ(AclOf(worked), aclBefore);
    if (c.sameInode) { EXPECT_EQ(now.st_ino, old.st_ino); }
    EXPECT_EQ(ReadFile(c.system ? UserIni() : SystemIni()), other);
    EXPECT_EQ(Sections(UserIni()).count("Evil") + Sections(SystemIni()).count("Evil"), 0u);
    if (c.logged != nullptr) { EXPECT_NE(ReadFile(log).find(c.logged), std::string::npos) << ReadFile(log); }
    if (c.untouched) { EXPECT_EQ(ReadFile(worked), before); }
}

const std::string kLongHost(995, 'h');

// The configure of that data source: it adds a Port, the dialog shows the Host.
template<size_t length> Case LongKeyListCase(const char* name)
{
    static const std::string dsn = "Wide" + std::to_string(length);
    return Case(name, ODBC_CONFIG_DSN, L("DSN=" + dsn))
        .Script("dialog\ndump 1004\ntype 1005 9333\nclick 1\n")
        .Succeeds()
        .Leaves(dsn.c_str(), LongKeyListConfigured(length))
        .Logs("item 1004: h:9111")
        .Prepare(&AddLongKeyList<length>);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ConfigDataSourceCases,
    ::testing::Values(
        Case("AddUserOk", ODBC_ADD_DSN, L(std::string("DSN=New1\0Host=h5:9111", 21)))
            .Script(kOk)
            .Succeeds()
            .Leaves("New1", kAdded)
            .Logs("dialog 105"),
        Case("AddSystemOk", ODBC_ADD_SYS_DSN, L(std::string("DSN=New1\0Host=h5:9111", 21)))
            .Script(kOk)
            .Succeeds()
            .SystemFile()
            .Leaves("New1", kAdded),
        Case("AddCancel", ODBC_ADD_DSN, L(std::string("DSN=New1\0Host=h5:9111", 21)))
            .Script("dialog\ntype 1006 inst5\nclick 2\n")
            .Fails(ODBC_ERROR_USER_CANCELED, "cancelled")
            .Leaves("New1", kNone),
        Case("AddTestThenOk", ODBC_ADD_DSN, L(std::string("DSN=New1\0Host=127.0.0.1:1", 25)))
            .Script("dialog\ntype 1006 inst5\nclick 3\nclick 1\ndialog test\ndump 1015\nclick 1\n")
            .Succeeds()
            .Leaves("New1",
                    Section{{"Driver", "ZelvarODBC"}, {"Port", "9111"}, {"Host", "127.0.0.1:1"}, {"Instance", "inst5"}})
            .Logs("item 1015: FAILED!"),
        Case("AddWithoutUser", ODBC_ADD_DSN, L("DSN=New1"))
            .Fails(ODBC_ERROR_REQUEST_FAILED, "cannot open")
            .Leaves("New1", kNone),
        // A scripted OK that the empty fields left disabled: the fields are named.
        Case("AddEmptyName", ODBC_ADD_DSN, L("Host=h5:9111"))
            .Script(kOk)
            .Fails(ODBC_ERROR_REQUEST_FAILED, "closed with Data Source empty")
            .Leaves("", kNone),
        Case("AddEmptyDsnValue", ODBC_ADD_DSN, L(std::string("dsn=\0Host=h5:9111", 17)))
            .Script(kOk)
            .Fails(ODBC_ERROR_REQUEST_FAILED, "closed with Data Source empty")
            .Leaves("", kNone),
        Case("AddWithoutInstanceNamesIt", ODBC_ADD_DSN, Nul({"DSN=New1", "Host=h5:9111"}))
            .Script("dialog\nclick 1\n")
            .Fails(ODBC_ERROR_REQUEST_FAILED, "closed with Instance empty")
            .Leaves("New1", kNone)
            .Untouched(),
        Case("AddWithoutInstanceNamesItThroughZelvarDsn", ODBC_ADD_DSN, Nul({"DSN=New1", "Host=h5:9111"}))
            .Script("dialog\nclick 1\n")
            .Fails(ODBC_ERROR_REQUEST_FAILED, "closed with Instance empty")
            .Leaves("New1", kNone)
            .Untouched()
            .ThroughZelvarDsn(),
        // The attributes given win over the driver's defaults.
        Case("AddGivenKeysWinOverTheDriver", ODBC_ADD_DSN, kGivenOverDriver)
            .Script("dialog\nclick 1\n")
            .Succeeds()
            .Leaves("New", kGivenOverDriverAdded)
            .Prepare(&DriverDescriptionAndPort),
        Case("AddGivenKeysWinOverTheDriverThroughZelvarDsn", ODBC_ADD_DSN, kGivenOverDriver)
            .Script("dialog\nclick 1\n")
            .Succeeds()
            .Leaves("New", kGivenOverDriverAdded)
            .Prepare(&DriverDescriptionAndPort)
            .ThroughZelvarDsn(),
        Case("AddLongValue", ODBC_ADD_DSN, L(std::string("DSN=New1\0Host=", 14) + kLongHost))
            .Script(kOk)
            .Fails(ODBC_ERROR_REQUEST_FAILED, "setting Host could not be written")
            .Leaves("New1", kNone)
            .Logs("messagebox New1: Host"),
        Case("AddSectionKey", ODBC_ADD_DSN, L(std::string("DSN=New1\0Host=h5:9111\0 [Evil]=x", 31)))
            .Script(kOk)
            .Fails(ODBC_ERROR_REQUEST_FAILED, "setting  [Evil] could not")
            .Leaves("New1", kNone),
        Case("AddLineBreakInValue", ODBC_ADD_DSN,
             L(std::string("DSN=New1\0Host=h5:9111\nDriver=/tmp/evil.so\n[Evil]", 48)))
            .Script(kOk)
            .Fails(ODBC_ERROR_REQUEST_FAILED, "Host")
            .Leaves("New1", kNone),
        Case("AddNameWithBracket", ODBC_ADD_DSN, L(std::string("DSN=a[b\0Host=h5:9111", 20)))
            .Script(kOk)
            .Fails(ODBC_ERROR_INVALID_DSN, "DSN Name is not valid")
            .Leaves("a[b", kNone)
            .Logs("messagebox a[b: DSN Name is not valid"),
        Case("AddNameWithEquals", ODBC_ADD_DSN, L(std::string("DSN=a=b\0Host=h5:9111", 20)))
            .Script(kOk)
            .Fails(ODBC_ERROR_INVALID_DSN, "DSN Name is not valid")
            .Leaves("a=b", kNone),
        Case("AddNonAscii", ODBC_ADD_DSN, L(std::string("DSN=Gen\xc3\xa8ve\0Host=h\xc3\xb4st:9111", 27)))
            .Script(kOk)
            .Succeeds()
            .Leaves("Gen\xc3\xa8ve", Section{{"Driver", "ZelvarODBC"},
                                             {"Port", "9111"},
                                             {"Host", "h\xc3\xb4st:9111"},
                                             {"Instance", "inst5"},
                                             {"UID", "bob"}}),
        // An add over a stored name asks; yes replaces the section whole, no leaves
        // it byte for byte (the dialog stays open until closed), with or without a
        // window handle.
        Case("AddOverExistingYes", ODBC_ADD_DSN, kOverSales)
            .Script("dialog\nanswer yes\nclick 1\n")
            .Succeeds()
            .Leaves("Sales", kReplaced)
            .Logs("answered yes"),
        Case("AddOverExistingYesWithWindow", ODBC_ADD_DSN, kOverSales)
            .Script("dialog\nanswer yes\nclick 1\n")
            .Succeeds()
            .Leaves("Sales", kReplaced)
            .Logs("messagebox Sales: A data source named Sales already exists")
            .WithWindow(),
        Case("AddOverExistingNo", ODBC_ADD_DSN, kOverSales)
            .Script("dialog\nanswer no\nclick 1\nclose\n")
            .Fails(ODBC_ERROR_REQUEST_FAILED, "Sales already exists and was not replaced")
            .Leaves("Sales", kSales)
            .Logs("answered no")
            .Untouched(),
        Case("AddOverExistingNoWithWindow", ODBC_ADD_DSN, kOverSales)
            .Script("dialog\nclick 1\nclose\n")
            .Fails(ODBC_ERROR_REQUEST_FAILED, "not replaced")
            .Leaves("Sales", kSales)
            .Logs("answered no")
            .WithWindow()
            .Untouched(),
        Case("AddOverExistingOtherCaseYes", ODBC_ADD_DSN, Nul({"DSN=SALES", "Host=new:9001", "Instance=newdb"}))
            .Script("dialog\nanswer yes\nclick 1\n")
            .Succeeds()
            .Leaves("SALES", kReplaced),
        Case("AddPortNotANumber", ODBC_ADD_DSN, Nul({"DSN=New1", "Host=h5:9111"}))
            .Script("dialog\ntype 1005 9x1\ntype 1006 inst5\nclick 1\n")
            .Fails(ODBC_ERROR_REQUEST_FAILED, "Port")
            .Leaves("New1", kNone)
            .Logs("messagebox New1: Port")
            .Untouched(),
        Case("AddMalformedUtf8Value", ODBC_ADD_DSN, Nul({"DSN=New1", "Host=h\xff:9111"}))
            .Script(kOk)
            .Fails(ODBC_ERROR_REQUEST_FAILED, "Host")
            .Leaves("New1", kNone)
            .Untouched(),
        Case("AddMalformedUtf8Name", ODBC_ADD_DSN, Nul({"DSN=N\xc3(", "Host=h5:9111"}))
            .Script(kOk)
            .Fails(ODBC_ERROR_INVALID_DSN, "not valid")
            .Leaves("N\xc3(", kNone)
            .Untouched(),
        // Upper-case keys are shown, a stored password stays, edits reach the keys shown.
        Case("ConfigureUserOk", ODBC_CONFIG_DSN, L("DSN=Sales"))
            .Script("dialog\ndump 1004\ndump 1006\ntype 1004 h9:9111\ntype 1005 9333\nclick 1\n")
            .Succeeds()
            .Leaves("Sales", Section{{"Driver", "ZelvarODBC"},
                                     {"SERVER", "h9:9111"},
                                     {"DATABASE", "inst"},
                                     {"PWD", "stored"},
                                     {"Port", "9333"}})
            .Logs("item 1006: inst"),
        Case("ConfigureSystemNonAscii", ODBC_CONFIG_SYS_DSN, L("DSN=Z\xc3\xbcrich"))
            .Script("dialog\ndump 1004\nclick 1\n")
            .Succeeds()
            .SystemFile()
            .Leaves("Z\xc3\xbcrich", Section{{"Driver", "ZelvarODBC"}, {"Host", "h\xc3\xb4st:9111"}, {"Instance", "i"}})
            .Logs("item 1004: h\xc3\xb4st:9111"),
        Case("ConfigureCancel", ODBC_CONFIG_DSN, L("DSN=Sales"))
            .Script("dialog\ntype 1004 x:1\nclose\n")
            .Fails(ODBC_ERROR_USER_CANCELED)
            .Leaves("Sales", kSales),
        // A key refused after others were checked: nothing is written.
        Case("ConfigureRefusedKeyMidway", ODBC_CONFIG_DSN, L(std::string("DSN=Sales\0Zone=a\x01", 17)))
            .Script("dialog\ntype 1005 9333\nclick 1\n")
            .Fails(ODBC_ERROR_REQUEST_FAILED, "Zone")
            .Leaves("Sales", kSales),
        // A configure of a name not stored (a typo) writes nothing.
        Case("ConfigureNotStored", ODBC_CONFIG_DSN, Nul({"DSN=Nope", "Host=h:1", "Instance=i"}))
            .Script("dialog\nclick 1\n")
            .Fails(ODBC_ERROR_INVALID_DSN, "No data source named Nope is stored")
            .Leaves("Nope", kNone)
            .Untouched(),
        Case("ConfigureNotStoredThroughZelvarDsn", ODBC_CONFIG_DSN, Nul({"DSN=Nope", "Host=h:1", "Instance=i"}))
            .Script("dialog\nclick 1\n")
            .Fails(ODBC_ERROR_INVALID_DSN, "No data source named Nope is stored")
            .Leaves("Nope", kNone)
            .Untouched()
            .ThroughZelvarDsn(),
        // An empty value given clears the key; a cleared Host leaves nothing to save
        // and is named.
        Case("ConfigureEmptyValuesClearTheKeys", ODBC_CONFIG_DSN, Nul({"DSN=K1", "Description=", "Port="}))
            .Script("dialog\ndump 1005\nclick 1\n")
            .Succeeds()
            .Leaves("K1", Section{{"Driver", "ZelvarODBC"}, {"Host", "old:9111"}, {"Instance", "i"}})
            .Logs("item 1005: \n")
            .Prepare(&AddK1),
        Case("ConfigureEmptyValuesClearTheKeysThroughZelvarDsn", ODBC_CONFIG_DSN,
             Nul({"DSN=K1", "Description=", "Port="}))
            .Script("dialog\nclick 1\n")
            .Succeeds()
            .Leaves("K1", Section{{"Driver", "ZelvarODBC"}, {"Host", "old:9111"}, {"Instance", "i"}})
            .Prepare(&AddK1)
            .ThroughZelvarDsn(),
        Case("ConfigureEmptyHostNamesIt", ODBC_CONFIG_DSN, Nul({"DSN=K1", "Host="}))
            .Script("dialog\nclick 1\n")
            .Fails(ODBC_ERROR_REQUEST_FAILED, "closed with Host empty")
            .Leaves("K1", kK1)
            .Untouched()
            .Prepare(&AddK1),
        Case("ConfigureEmptyInstanceNamesItThroughZelvarDsn", ODBC_CONFIG_DSN, Nul({"DSN=Sales", "Instance="}))
            .Script("dialog\nclick 1\n")
            .Fails(ODBC_ERROR_REQUEST_FAILED, "closed with Instance empty")
            .Leaves("Sales", kSales)
            .Untouched()
            .ThroughZelvarDsn(),
        Case("RemoveUser", ODBC_REMOVE_DSN, L("DSN=Sales")).Succeeds().Leaves("Sales", kNone),
        Case("RemoveMissing", ODBC_REMOVE_DSN, L("DSN=Nope"))
            .Fails(ODBC_ERROR_INVALID_DSN, "No data source named Nope")
            .Leaves("Sales", kSales)
            .Untouched(),
        Case("RemoveWithoutName", ODBC_REMOVE_DSN, L("Host=h1:9111"))
            .Fails(ODBC_ERROR_INVALID_DSN, "DSN attribute is missing")
            .Leaves("Sales", kSales),
        Case("RemoveSystem", ODBC_REMOVE_SYS_DSN, L("DSN=SysSales")).Succeeds().SystemFile().Leaves("SysSales", kNone),
        // Section lists longer than the installer's first 4 KB answer.
        Case("AddAmongManySections", ODBC_ADD_DSN, Nul({"DSN=New1", "Host=h5:9111"}))
            .Script(kOk)
            .Succeeds()
            .Leaves("New1", kAdded)
            .Prepare(&AddManySections),
        Case("ConfigureLateAmongManySections", ODBC_CONFIG_DSN, L("DSN=" + ManyName(kMany - 1)))
            .Script("dialog\ntype 1005 9333\nclick 1\n")
            .Succeeds()
            .Leaves(ManyName(kMany - 1).c_str(),
                    Section{{"Driver", "ZelvarODBC"}, {"Host", "h299:9111"}, {"Instance", "i"}, {"Port", "9333"}})
            .Prepare(&AddManySections),
        Case("RemoveLateAmongManySections", ODBC_REMOVE_DSN, L("DSN=" + ManyName(kMany - 1)))
            .Succeeds()
            .Leaves(ManyName(kMany - 1).c_str(), kNone)
            .Prepare(&AddManySections),
        // Key lists past the 16,384-character read that once cut them (16,384 is the
        // shortest list it cut), and one of 32,767 characters (the old reads' limit):
        // the dialog shows the Host listed last, and the section keeps every key.
        LongKeyListCase<16384>("ConfigureKeyListPastTheOldCut"),
        LongKeyListCase<32767>("ConfigureKeyListOfTheOldReadLimit"),
        // The file's line ends; a file of two links stays one file.
        Case("ConfigureCrLfFile", ODBC_CONFIG_DSN, L("DSN=Sales"))
            .Script("dialog\ntype 1005 9333\nclick 1\n")
            .Succeeds()
            .Leaves("Sales", Section{{"Driver", "ZelvarODBC"},
                                     {"SERVER", "h1:9111"},
                                     {"DATABASE", "inst"},
                                     {"PWD", "stored"},
                                     {"Port", "9333"}})
            .Prepare(&MakeCrLf)
            .After(&CheckCrLf),
        Case("ConfigureLinkedFile", ODBC_CONFIG_DSN, L("DSN=Sales"))
            .Script("dialog\ntype 1005 9333\nclick 1\n")
            .Succeeds()
            .Leaves("Sales", Section{{"Driver", "ZelvarODBC"},
                                     {"SERVER", "h1:9111"},
                                     {"DATABASE", "inst"},
                                     {"PWD", "stored"},
                                     {"Port", "9333"}})
            .Prepare(&LinkUserIni)
            .After(&CheckLinked)
            .KeepsInode(),
        // New files of killed writers; a lock on the data file itself.
        Case("AddBesideLeftoverNewFiles", ODBC_ADD_DSN, Nul({"DSN=New1", "Host=h5:9111"}))
            .Script(kOk)
            .Succeeds()
            .Leaves("New1", kAdded)
            .Prepare(&LeaveNewFiles)
            .After(&CheckNewFilesGone),
        Case("AddWhileAnotherLocksTheFile", ODBC_ADD_DSN, Nul({"DSN=New1", "Host=h5:9111"}))
            .Script(kOk)
            .Succeeds()
            .Leaves("New1", kAdded)
            .Prepare(&HoldFileLocked)
            .After(&ReleaseFile),
        // An unprivileged user: files it may not write are refused, owners,
        // groups and ACLs stay, a folder it cannot write is written in place.
        Case("UserOwnReadOnlyFile", ODBC_ADD_DSN, Nul({"DSN=New1", "Host=h5:9111"}))
            .Script(kOk)
            .Fails(ODBC_ERROR_REQUEST_FAILED, "Permission denied")
            .Leaves("New1", kNone)
            .Untouched()
            .Prepare(&UserOwnReadOnly)
            .AsUser(),
        Case("UserOthersFile", ODBC_ADD_DSN, Nul({"DSN=New1", "Host=h5:9111"}))
            .Script(kOk)
            .Fails(ODBC_ERROR_REQUEST_FAILED, "Permission denied")
            .Leaves("New1", kNone)
            .Untouched()
            .Prepare(&OthersFile)
            .AsUser(),
        Case("UserAdminGroupReadOnly", ODBC_ADD_DSN, Nul({"DSN=New1", "Host=h5:9111"}))
            .Script(kOk)
            .Fails(ODBC_ERROR_REQUEST_FAILED, "Permission denied")
            .Leaves("New1", kNone)
            .Untouched()
            .Prepare(&AdminGroupReadOnly)
            .AsUser(),
        Case("UserAdminGroupWritable", ODBC_ADD_DSN, Nul({"DSN=New1", "Host=h5:9111"}))
            .Script(kOk)
            .Succeeds()
            .Leaves("New1", kAdded)
            .Prepare(&AdminGroupWritable)
            .AsUser()
            .KeepsInode(),
        Case("UserByAcl", ODBC_ADD_DSN, Nul({"DSN=New1", "Host=h5:9111"}))
            .Script(kOk)
            .Succeeds()
            .Leaves("New1", kAdded)
            .Prepare(&UserByAcl)
            .AsUser()
            .KeepsInode(),
        Case("UserFileInReadOnlyFolder", ODBC_ADD_DSN, Nul({"DSN=New1", "Host=h5:9111"}))
            .Script(kOk)
            .Succeeds()
            .Leaves("New1", kAdded)
            .Prepare(&UserFileInRootFolder)
            .AsUser()
            .KeepsInode(),
        // A reader's shared lock on the data file, where no lock file can be had,
        // delays no save.
        Case("UserFileInReadOnlyFolderReaderLocked", ODBC_ADD_DSN, Nul({"DSN=New1", "Host=h5:9111"}))
            .Script(kOk)
            .Succeeds()
            .Leaves("New1", kAdded)
            .Prepare(&UserFileInReadOnlyFolderShared)
            .After(&ReleaseFile)
            .AsUser()
            .KeepsInode()
            .EndsWithin(1000),
        Case("UserLockFileBeforeGroupWriteReaderLocked", ODBC_ADD_DSN, Nul({"DSN=New1", "Host=h5:9111"}))
            .Script(kOk)
            .Succeeds()
            .Leaves("New1", kAdded)
            .Prepare(&LockFileBeforeGroupWrite)
            .After(&ReleaseFile)
            .AsUser()
            .KeepsInode()
            .EndsWithin(1000),
        // A file bind-mounted over the user's odbc.ini, which cannot be renamed over.
        Case("AddOnBindMountedFile", ODBC_ADD_DSN, Nul({"DSN=New1", "Host=h5:9111"}))
            .Script(kOk)
            .Succeeds()
            .Leaves("New1", kAdded)
            .Prepare(&BindMount)
            .After(&Unmount),
        Case("RemoveOnBindMountedFile", ODBC_REMOVE_DSN, L("DSN=Sales"))
            .Succeeds()
            .Leaves("Sales", kNone)
            .Prepare(&BindMount)
            .After(&Unmount),
        // A configure changes the stored keys it is given.
        Case("ConfigureGivenKeysWin", ODBC_CONFIG_DSN, Nul({"DSN=K0", "Host=h:1", "Port=9333"}))
            .Script("dialog\nclick 1\n")
            .Succeeds()
            .Leaves("K0", kK0Moved)
            .Prepare(&AddK0),
        Case("ConfigureGivenKeysWinThroughZelvarDsn", ODBC_CONFIG_DSN, Nul({"DSN=K0", "Host=h:1", "Port=9333"}))
            .Script("dialog\nclick 1\n")
            .Succeeds()
            .Leaves("K0", kK0Moved)
            .Prepare(&AddK0)
            .ThroughZelvarDsn(),
        // Host and Instance given fill the fields, which show the stored SERVER and DATABASE.
        Case("ConfigureGivenHostMovesTheStoredServer", ODBC_CONFIG_DSN,
             Nul({"DSN=Sales", "Host=h:1", "Instance=other"}))
            .Script("dialog\ndump 1004\nclick 1\n")
            .Succeeds()
            .Leaves("Sales", Section{{"Driver", "ZelvarODBC"},
                                     {"SERVER", "h:1"},
                                     {"DATABASE", "other"},
                                     {"PWD", "stored"},
                                     {"Host", "h:1"},
                                     {"Instance", "other"}})
            .Logs("item 1004: h:1"),
        // A store the user cannot read: the reason, not the installer's.
        Case("UserConfigureUnreadableSystemFile", ODBC_CONFIG_SYS_DSN, L("DSN=SysSales"))
            .Script("dialog\nclick 1\n")
            .Fails(ODBC_ERROR_GENERAL_ERR, "cannot open")
            .SystemFile()
            .Leaves("SysSales", Section{{"Driver", "ZelvarODBC"}, {"Host", "h2:9111"}, {"Instance", "sinst"}})
            .Untouched()
            .Prepare(&SystemFileRootOnly)
            .AsUser()
            .ThroughZelvarDsn(),
        // A link another user may have replaced is not followed.
        Case("AddThroughAPlantedLink", ODBC_ADD_DSN, Nul({"DSN=New1", "Host=h5:9111"}))
            .Script(kOk)
            .Fails(ODBC_ERROR_REQUEST_FAILED, "will not follow the link")
            .Leaves("New1", kNone)
            .Untouched()
            .Prepare(&PlantLink)
            .After(&CheckNoLockBesideSecret),
        // A writer in place killed at its cut, or read there: a whole file.
        Case("RemoveInPlaceKilledAtTheCut", ODBC_REMOVE_DSN, L("DSN=Sales"))
            .Fails()
            .Leaves("Sales", kNone)
            .Prepare(&ManySectionsLinked)
            .After(&CheckKilledAtTheCut)
            .KeepsInode()
            .ThroughZelvarDsn()
            .Shim("kill"),
        Case("AddInPlaceKilledAtTheCut", ODBC_ADD_DSN, Nul({"DSN=New1", "Host=h5:9111"}))
            .Script(kOk)
            .Fails()
            .Leaves("New1", kAdded)
            .Prepare(&ManySectionsLinked)
            .After(&CheckKilledAtTheCut)
            .KeepsInode()
            .ThroughZelvarDsn()
            .Shim("kill"),
        Case("RemoveInPlaceReadAtTheCut", ODBC_REMOVE_DSN, L("DSN=Sales"))
            .Succeeds()
            .Leaves("Sales", kNone)
            .Prepare(&ManySectionsLinked)
            .After(&CheckReadAtTheCut)
            .KeepsInode()
            .ThroughZelvarDsn()
            .Shim("pause"),
        Case("ConfigureInPlaceReadAtTheCut", ODBC_CONFIG_DSN, Nul({"DSN=Sales", "SERVER=h:1"}))
            .Script("dialog\nclick 1\n")
            .Succeeds()
            .Leaves("Sales",
                    Section{{"Driver", "ZelvarODBC"}, {"SERVER", "h:1"}, {"DATABASE", "inst"}, {"PWD", "stored"}})
            .Prepare(&ManySectionsLinked)
            .After(&CheckReadAtTheCut)
            .KeepsInode()
            .ThroughZelvarDsn()
            .Shim("pause")),

    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// A system data source the user cannot write: the failure is reported, not success.
TEST_F(ConfigDataSource, AddThatCannotBeWrittenFails)
{
    ASSERT_EQ(std::remove(SystemIni().c_str()), 0);
    ASSERT_EQ(mkdir(SystemIni().c_str(), 0700), 0);  // unwritable, also for root
    UseScript(kOk);
    std::string list = std::string("DSN=New1\0Host=h5:9111", 21) + '\0';
    EXPECT_FALSE(SQLConfigDataSource(nullptr, ODBC_ADD_SYS_DSN, "ZelvarODBC", list.c_str()));
    bool found = false;
    for (const auto& e : InstallerErrors())
        found =
            found || (e.text.find("data source store " + SystemIni() + " could not be written") != std::string::npos &&
                      e.text.find("Is a directory") != std::string::npos);
    EXPECT_TRUE(found);
    EXPECT_EQ(ReadFile(UserIni()), kUserIni);
}

// A full filesystem (a small tmpfs, the user's odbc.ini a link into it): the add
// fails with the reason, the file keeps every byte and no new file stays behind;
// with room again the same add succeeds.
TEST_F(ConfigDataSource, AddOnFullDiskFailsAndKeepsTheFile)
{
    const std::string mnt = Dir() + "/full";
    mkdir(mnt.c_str(), 0700);
    if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << "): needs root with CAP_SYS_ADMIN";
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{mnt};

    std::string ini = kUserIni;
    for (int i = 0; i < 20; ++i)
        ini += "[Pad" + std::to_string(i) + "]\nDriver=ZelvarODBC\nNote=" + std::string(180, 'p') + "\n";
    ini += "[Last]\nDriver=ZelvarODBC\nHost=last:9111\n";
    ASSERT_GT(ini.size(), 4096u);
    WriteFile(mnt + "/odbc.ini", ini);
    ASSERT_EQ(unlink(UserIni().c_str()), 0);
    ASSERT_EQ(symlink((mnt + "/odbc.ini").c_str(), UserIni().c_str()), 0);

    // Fill every block left.
    int fd = open((mnt + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    std::string block(4096, 'f');
    for (size_t chunk = block.size(); chunk > 0; chunk /= 2)
        while (write(fd, block.data(), chunk) == static_cast<ssize_t>(chunk)) {}
    close(fd);

    UseScript(kOk);
    std::string list = std::string("DSN=New1\0Host=h5:9111", 21) + '\0';
    EXPECT_FALSE(SQLConfigDataSource(nullptr, ODBC_ADD_DSN, "ZelvarODBC", list.c_str()));
    std::string texts;
    for (const auto& e : InstallerErrors()) texts += e.text + "\n";
    EXPECT_NE(texts.find("could not be written"), std::string::npos) << texts;
    EXPECT_NE(texts.find("No space left on device"), std::string::npos) << texts;
    EXPECT_EQ(ReadFile(mnt + "/odbc.ini"), ini);
    std::vector<std::string> names;
    if (DIR* d = opendir(mnt.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"filler", "odbc.ini", "odbc.ini.lock"}));
    // A configure alike.
    UseScript("dialog\ntype 1005 9333\nclick 1\n", "-configure");
    std::string sales = std::string("DSN=Sales") + '\0';
    EXPECT_FALSE(SQLConfigDataSource(nullptr, ODBC_CONFIG_DSN, "ZelvarODBC", sales.c_str()));
    texts.clear();
    for (const auto& e : InstallerErrors()) texts += e.text + "\n";
    EXPECT_NE(texts.find("No space left on device"), std::string::npos) << texts;
    EXPECT_EQ(ReadFile(mnt + "/odbc.ini"), ini);
    struct stat st {};
    ASSERT_EQ(lstat(UserIni().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // Room again: the add goes through the link, which stays a link.
    ASSERT_EQ(unlink((mnt + "/filler").c_str()), 0);
    UseScript(kOk, "-again");
    EXPECT_TRUE(SQLConfigDataSource(nullptr, ODBC_ADD_DSN, "ZelvarODBC", list.c_str()));
    auto sections = Sections(UserIni());
    EXPECT_EQ(sections["New1"], kAdded);
    EXPECT_EQ(sections["Last"], (Section{{"Driver", "ZelvarODBC"}, {"Host", "last:9111"}}));
    EXPECT_EQ(ReadFile(mnt + "/odbc.ini").substr(0, ini.size()), ini);
    ASSERT_EQ(lstat(UserIni().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat((mnt + "/odbc.ini.lock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Two processes adding at once keep every entry.
TEST_F(ConfigDataSource, ConcurrentAddsFromTwoProcessesKeepEveryEntry)
{
    const int kAdds = 20;
    std::string script;
    for (int i = 0; i < kAdds; ++i) script += "dialog\nclick 1\n";
    UseScript(script);
    pid_t children[2];
    for (int p = 0; p < 2; ++p) {
        children[p] = fork();
        ASSERT_GE(children[p], 0);
        if (children[p] == 0) {
            int failed = 0;
            for (int i = 0; i < kAdds; ++i) {
                std::string name = "P" + std::to_string(p) + "_" + std::to_string(i);
                std::string list = "DSN=" + name + '\0' + "Host=h:1" + '\0' + "Instance=i" + '\0' + '\0';
                if (!SQLConfigDataSource(nullptr, ODBC_ADD_DSN, "ZelvarODBC", list.c_str())) ++failed;
            }
            _exit(failed);
        }
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (pid_t child : children) {
        int status = 0;
        while (waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                ADD_FAILURE() << "adds did not finish";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    auto sections = Sections(UserIni());
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < kAdds; ++i)
            EXPECT_EQ(sections.count("P" + std::to_string(p) + "_" + std::to_string(i)), 1u) << p << " " << i;
    EXPECT_EQ(sections["Sales"], kSales);
}

// unixODBC's odbcinst writes the file in place (truncating first) and takes no
// lock; adds beside it in a loop for a bounded time: every add that returns TRUE
// leaves every section it did not touch, as a settled read of the file shows.
TEST_F(ConfigDataSource, AddsBesideOdbcinstWritingInPlaceKeepTheOtherSections)
{
    std::string ini = "[Stable]\nDriver=ZelvarODBC\nHost=stable:9111\n";
    for (int i = 0; i < 30; ++i)
        ini += "[Pad" + std::to_string(i) + "]\nDriver=ZelvarODBC\nNote=" + std::string(150, 'p') + "\n";
    ini += "[Last]\nDriver=ZelvarODBC\nHost=last:9111\n";
    ASSERT_GT(ini.size(), 4096u);
    WriteFile(UserIni(), ini);
    WriteFile(Dir() + "/loop.ini", "[Loop]\nDriver=ZelvarODBC\nHost=loop:9111\n");
    const auto kept = Sections(UserIni());
    std::string script;
    for (int i = 0; i < 2000; ++i) script += "dialog\nclick 1\n";
    UseScript(script);

    pid_t loop = fork();
    ASSERT_GE(loop, 0);
    if (loop == 0) {
        const std::string cmd =
            "end=$(( $(date +%s) + 5 )); while [ $(date +%s) -lt $end ]; do odbcinst -i -s -h -f '" + Dir() +
            "/loop.ini' >/dev/null 2>&1; done";
        execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The file as it stands between two writes: the same bytes twice, a moment apart.
    auto settled = [&]() {
        for (int tries = 0; tries < 200; ++tries) {
            std::string a = ReadFile(UserIni());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (ReadFile(UserIni()) == a && !a.empty() && a.back() == '\n') return a;
        }
        return std::string();
    };
    auto check = [&](const std::string& when) {
        const std::string text = settled();
        if (text.empty()) return;
        WriteFile(Dir() + "/settled.ini", text);
        auto now = Sections(Dir() + "/settled.ini");
        for (const auto& section : kept) EXPECT_EQ(now[section.first], section.second) << when << ": " << text;
    };
    int saved = 0, failed = 0;
    const auto hard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int i = 0; waitpid(loop, nullptr, WNOHANG) == 0; ++i) {
        if (std::chrono::steady_clock::now() > hard) {
            kill(loop, SIGKILL);
            waitpid(loop, nullptr, 0);
            ADD_FAILURE() << "the odbcinst loop did not end";
            break;
        }
        std::string list = "DSN=Add" + std::to_string(i) + '\0' + "Host=h:9111" + '\0' + "Instance=i" + '\0' + '\0';
        if (!SQLConfigDataSource(nullptr, ODBC_ADD_DSN, "ZelvarODBC", list.c_str())) {
            ++failed;
            continue;
        }
        ++saved;
        check("after add " + std::to_string(i));
    }
    check("at the end");
    std::printf("%d adds saved, %d refused beside odbcinst\n", saved, failed);
}

}  // namespace

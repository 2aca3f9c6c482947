// Where the driver's log lines go and with what level, by where the settings
// come from, whether a folder is given (and exists), and what file is already
// there. Each case logs in a fresh process of this program, as a driver does:
// unixODBC keeps what it read of odbcinst.ini for the life of a process.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "Kit/Support/FileLogger.h"
#include "Kit/Support/SimbaSettingReader.h"
#include "tests/TestFiles.h"

using namespace Simba::Support;

namespace {

using ZvTest::ReadFile;
using ZvTest::WriteFile;

// The child's part: plant the existing file asked for, log three lines, and
// write the logger's level and file into the result file.
void LogInChild(const char* result)
{
    // When the parent asks for an existing file, the child plants one at the exact name the logger
    // will pick, which is the base name plus "_pid" and this process id, before the logger is
    // built. The test can then check that the logger leaves a file already there untouched.
    if (const char* existing = std::getenv("ZV_LOGCASE_EXISTING")) {
        const std::string folder = std::getenv("ZV_LOGCASE_FOLDER");
        const std::string file = folder + "/ZelvarODBC_driver_pid" + std::to_string(::getpid()) + ".log";
        // mkdir -p also makes the Missing and Default folders so the planted file has a home. Exit
        // status 3 reports a setup failure, which the parent sees as a non-zero exit.
        if (std::system(("mkdir -p '" + folder + "'").c_str()) != 0) ::_exit(3);
        std::ofstream(file) << "kept as it was\n";
        // "other" gives the file mode 0600 and a different owner, uid and gid 65534, which only
        // root can set. Any other value keeps this user as owner but opens the file to its group
        // with 0640.
        if (std::string(existing) == "other") {
            ::chmod(file.c_str(), 0600);
            if (::chown(file.c_str(), 65534, 65534) != 0) ::_exit(3);
        } else {
            ::chmod(file.c_str(), 0640);
        }
    }
    // The one-argument constructor takes its level and folder from the settings. Every case sets
    // level 4 and expects LOG_INFO, so of the three lines below only the info and warning lines
    // may land in the file.
    FileLogger log("ZelvarODBC_driver.log");
    log.LogDebug("Simba::RurevEduve", "ULDriver", "F", "%s", "a debug line");
    log.LogInfo("Simba::RurevEduve", "ULDriver", "F", "%s", "an info line");
    log.LogWarning("Simba::RurevEduve", "ULDriver", "F", "%s", "a warning line");
    // Flushing before the result is written lets the parent read a complete log once the child has
    // exited.
    log.Flush();
    // The level, as an integer, comes first and the path second, each on its own line. The parent
    // reads them back with >> in that order, which holds for the mkdtemp paths used here because
    // they contain no spaces.
    std::ofstream(result) << static_cast<int>(log.GetLogLevel()) << "\n" << log.GetFilePath() << "\n";
}

// Runs during static initialization, before any test. In the exec'ed child ZV_LOGCASE_RESULT is
// set, so it logs and leaves through _exit(0) without running a single test. In the parent the
// variable is absent and the value is just false.
const bool g_isChild = [] {
    const char* result = std::getenv("ZV_LOGCASE_RESULT");
    if (!result) return false;
    LogInChild(result);
    ::_exit(0);
}();

// Where level 4 and the folder are written: driver environment variables, the ini named by
// ZELVARODBC_INI, or odbcinst.ini, matched either by section name or by the Driver= path of this
// program.
enum class Source { Environment, KitIni, OdbcinstByName, OdbcinstByPath };
// Given creates the folder beforehand. Missing names a folder whose parent "new" does not exist
// either, so the logger must make two levels. Default writes no path, and the logger's choice is
// expected under the XDG_STATE_HOME set in SetUp.
enum class Folder { Given, Missing, Default };
// Whether a file already sits at the log name, and if so whether another user owns it or it is
// readable by the group.
enum class Existing { None, OtherOwner, OpenToGroup };

struct Case {
    // Also used as the gtest case name by the generator at the instantiation below.
    const char* name;
    Source source;
    Folder folder;
    Existing existing;
};

// Returns the whole line holding the first match of what, without its newline, or an empty string
// when there is no match. For "a\nxx b\nc" and "b", begin becomes 2, just after the first '\n',
// and the end is the '\n' at 6, giving "xx b". On a last line with no newline, find gives npos,
// and substr stops at the string end.
std::string LineWith(const std::string& text, const std::string& what)
{
    size_t at = text.find(what);
    if (at == std::string::npos) return std::string();
    size_t begin = text.rfind('\n', at);
    begin = begin == std::string::npos ? 0 : begin + 1;
    return text.substr(begin, text.find('\n', at) - begin);
}

// Returns only the permission bits, since the 0777 mask drops the file type bits. It returns 0 if
// stat fails, which matches no expected mode, so a missing file fails the mode checks.
mode_t Mode(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

class LogSettings : public ::testing::TestWithParam<Case> {
protected:
    // Each case gets its own temporary root. HOME, XDG_STATE_HOME and both ini locations point
    // into it, and the driver variables are cleared, so no settings from the user running the test
    // reach the child.
    void SetUp() override
    {
        char tmpl[] = "/tmp/zv_logsettings_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        ::mkdir((m_root + "/ini").c_str(), 0700);
        const char* home = std::getenv("HOME");
        m_home = home ? home : "";
        for (const char* v : {"ZELVARODBC_LOGLEVEL", "ZELVARODBC_LOGPATH", "ZELVARODBC_TRACELEVEL"}) ::unsetenv(v);
        ::setenv("HOME", m_root.c_str(), 1);
        ::setenv("XDG_STATE_HOME", (m_root + "/state").c_str(), 1);
        ::setenv("ZELVARODBC_INI", (m_root + "/zelvarodbc.ini").c_str(), 1);
        ::setenv("ODBCSYSINI", (m_root + "/ini").c_str(), 1);
        ::setenv("ODBCINSTINI", "odbcinst.ini", 1);
    }
    // Puts HOME back to its saved value, which is the empty string if it was unset, and removes
    // the root with every log and ini in it.
    void TearDown() override
    {
        for (const char* v : {"ZELVARODBC_LOGLEVEL", "ZELVARODBC_LOGPATH", "ZELVARODBC_INI", "ODBCSYSINI",
                              "ODBCINSTINI", "XDG_STATE_HOME"})
            ::unsetenv(v);
        ::setenv("HOME", m_home.c_str(), 1);
        std::system(("rm -rf '" + m_root + "'").c_str());
    }

    std::string m_root;
    std::string m_home;
};

TEST_P(LogSettings, LinesGoToTheirFileWithTheirLevel)
{
    const Case& c = GetParam();
    // OtherOwner needs chown to another uid, which only root may do, so the case is skipped for
    // other users.
    if (c.existing == Existing::OtherOwner && ::geteuid() != 0)
        GTEST_SKIP() << "needs root to own a file as another user";

    std::string folder;
    switch (c.folder) {
    case Folder::Given:
        folder = m_root + "/logs";
        ::mkdir(folder.c_str(), 0755);
        break;
    case Folder::Missing: folder = m_root + "/new/logs"; break;
    case Folder::Default: folder = m_root + "/state/zelvarodbc"; break;
    }
    // Default cases write no LogPath at all. The others build one "LogPath=<folder>" line to
    // append to whichever ini is written.
    const std::string pathLine = c.folder == Folder::Default ? std::string() : "LogPath=" + folder + "\n";
    switch (c.source) {
    case Source::Environment:
        ::setenv("ZELVARODBC_LOGLEVEL", "4", 1);
        // In Default cases no path variable is set, so the logger must fall back to its own
        // folder.
        if (c.folder != Folder::Default) ::setenv("ZELVARODBC_LOGPATH", folder.c_str(), 1);
        break;
    case Source::KitIni: WriteFile(m_root + "/zelvarodbc.ini", "[Driver]\nLogLevel=4\n" + pathLine); break;
    // [Other] comes first with a different level, 6, so reading the wrong section would show up as
    // a wrong level. The driver's section is the one named ZelvarODBC.
    case Source::OdbcinstByName:
        WriteFile(m_root + "/ini/odbcinst.ini",
                  "[Other]\nDriver=/usr/lib/other.so\nLogLevel=6\n[ZelvarODBC]\nDriver=/nowhere/libzelvarodbc.so\n"
                  "LogLevel=4\n" +
                      pathLine);
        break;
    // The section named ZelvarODBC points at another library and says level 1. The differently
    // named section has Driver= equal to this test binary and says level 4, so a result of
    // LOG_INFO proves the match went by path.
    case Source::OdbcinstByPath: {
        // The section whose Driver= is this very program is the driver's own.
        char self[PATH_MAX] = {};
        // readlink writes no terminating NUL. The zeroed buffer and the size - 1 limit keep self a
        // terminated string.
        ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
        WriteFile(m_root + "/ini/odbcinst.ini",
                  "[ZelvarODBC]\nDriver=/nowhere/libzelvarodbc.so\nLogLevel=1\n[My Zelvar]\nDriver=" +
                      std::string(self) + "\nLogLevel=4\n" + pathLine);
        break;
    }
    }
    // Only LogInChild reads these variables. The folder is passed along so the child plants its
    // file where the logger will look.
    if (c.existing != Existing::None) {
        ::setenv("ZV_LOGCASE_EXISTING", c.existing == Existing::OtherOwner ? "other" : "group", 1);
        ::setenv("ZV_LOGCASE_FOLDER", folder.c_str(), 1);
    }
    const std::string result = m_root + "/result";
    ::setenv("ZV_LOGCASE_RESULT", result.c_str(), 1);
    char self[PATH_MAX] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    // Fork plus exec of this same program gives a fresh process, so the static g_isChild
    // initializer takes the child path and unixODBC starts with nothing cached. _exit(127) marks a
    // failed exec.
    pid_t child = ::fork();
    if (child == 0) {
        ::execl(self, self, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The child already holds its copies, so the parent clears them at once and later cases start
    // without them.
    for (const char* v : {"ZV_LOGCASE_RESULT", "ZV_LOGCASE_EXISTING", "ZV_LOGCASE_FOLDER"}) ::unsetenv(v);
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Exit 0 comes only from the g_isChild path. Status 3 means the planted file could not be
    // made, and 127 means exec failed.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // The child's pid is known from fork, so the expected name can be built. For child 4321 it is
    // <folder>/ZelvarODBC_driver_pid4321.log: "_pid<pid>" goes before the ".log" of the base name.
    const std::string file = folder + "/ZelvarODBC_driver_pid" + std::to_string(child) + ".log";
    std::istringstream got(ReadFile(result));
    int level = -1;
    std::string path;
    got >> level >> path;
    EXPECT_EQ(level, LOG_INFO);
    EXPECT_EQ(path, file);

    const std::string text = ReadFile(file);
    // With a planted file the logger must neither write into it nor replace it, so it still holds
    // just its one line. The level and path checks above still applied.
    if (c.existing != Existing::None) {
        EXPECT_EQ(text, "kept as it was\n");
        return;
    }
    // The logger creates new files with mode 0600. Folders it had to make, in the Missing and
    // Default cases, must be 0700, while a Given folder keeps the 0755 it was made with.
    EXPECT_EQ(Mode(file), 0600u);
    if (c.folder != Folder::Given) { EXPECT_EQ(Mode(folder), 0700u); }
    EXPECT_EQ(text.find("a debug line"), std::string::npos);
    // Each level tag is looked for, with a space on each side, only on the line that carries its
    // own message.
    EXPECT_NE(LineWith(text, "an info line").find(" INFO "), std::string::npos) << text;
    EXPECT_NE(LineWith(text, "a warning line").find(" WARNING "), std::string::npos) << text;
    EXPECT_EQ(text.find("FATAL"), std::string::npos);
}

// Between them the ten cases cover each source, each folder kind and both kinds of existing file.
// In DefaultFolderOtherOwner the planted file sits in the folder the logger chooses itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogSettings,
    ::testing::Values(Case{"EnvironmentGiven", Source::Environment, Folder::Given, Existing::None},
                      Case{"EnvironmentDefault", Source::Environment, Folder::Default, Existing::None},
                      Case{"KitIniMissing", Source::KitIni, Folder::Missing, Existing::None},
                      Case{"KitIniDefault", Source::KitIni, Folder::Default, Existing::None},
                      Case{"OdbcinstByNameGiven", Source::OdbcinstByName, Folder::Given, Existing::None},
                      Case{"OdbcinstByNameMissing", Source::OdbcinstByName, Folder::Missing, Existing::None},
                      Case{"OdbcinstByPathDefault", Source::OdbcinstByPath, Folder::Default, Existing::None},
                      Case{"EnvironmentOtherOwner", Source::Environment, Folder::Given, Existing::OtherOwner},
                      Case{"OdbcinstOpenToGroup", Source::OdbcinstByName, Folder::Given, Existing::OpenToGroup},
                      Case{"DefaultFolderOtherOwner", Source::KitIni, Folder::Default, Existing::OtherOwner}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Without a usable home or state folder the default is /tmp/zelvarodbc-<uid>,
// which must be the user's own.
TEST(LogDefaultFolder, FallsBackToAPrivateTmpFolder)
{
    const char* home = std::getenv("HOME");
    std::string savedHome = home ? home : "";
    ::unsetenv("XDG_STATE_HOME");
    ::setenv("HOME", "/nonexistent-home", 1);
    // With XDG_STATE_HOME unset and HOME naming a path that does not exist, only the /tmp fallback
    // is left. It carries the effective uid, and the file name carries the pid: uid 1000 and pid
    // 55 give /tmp/zelvarodbc-1000/x_pid55.log.
    EXPECT_EQ(FileLogger("x.log", LOG_INFO, "").GetFilePath(),
              "/tmp/zelvarodbc-" + std::to_string(::geteuid()) + "/x_pid" + std::to_string(::getpid()) + ".log");
    // HOME is restored only if it was set before. XDG_STATE_HOME stays unset after this test.
    if (home) ::setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace

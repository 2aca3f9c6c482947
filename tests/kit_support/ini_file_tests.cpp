// The installer files' lock and their replacement in one rename, on files in a
// fresh folder.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "Kit/Support/IniFile.h"
#include "tests/TestFiles.h"

using namespace Simba::Support;

namespace {

using ZvTest::ReadFile;
using ZvTest::WriteFile;

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/zv-ini-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_dir = folder;
        m_ini = m_dir + "/odbc.ini";
        WriteFile(m_ini, "[A]\nDriver=x\n");
        ASSERT_EQ(chmod(m_ini.c_str(), 0640), 0);
    }
    void TearDown() override
    {
        std::string cmd = "rm -rf '" + m_dir + "'";
        if (std::system(cmd.c_str()) != 0) {}
    }

    std::string m_dir, m_ini;
};

// A writer excludes writers; no wait outlasts its bound. The lock file carries
// the data file's write bits only, so that a user who may only read the file
// cannot hold writers up.
TEST_F(IniFileTest, WriterExcludesWritersOnALockFileOfTheWriteBits)
{
    {
        IniFileLock writer(m_ini, 0);
        ASSERT_TRUE(writer.Held());
        IniFileLock second(m_ini, 20);
        EXPECT_TRUE(second.TimedOut());
        EXPECT_FALSE(second.Held());
    }
    struct Row {
        mode_t data, lock;
    };
    for (Row r : {Row{0640, 0600}, Row{0660, 0660}, Row{0664, 0660}, Row{0444, 0000}}) {
        ASSERT_EQ(chmod(m_ini.c_str(), r.data), 0);
        IniFileLock writer(m_ini, 0);
        ASSERT_TRUE(writer.Held());
        struct stat st {};
        ASSERT_EQ(lstat((m_ini + ".lock").c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, r.lock) << std::oct << r.data;
    }
}

// Where no lock file can be had, the data file's lock is taken for a moment
// only: a reader holding it delays no writer, who goes on without it; the
// refusal is told.
TEST_F(IniFileTest, DataFileLockOnlyForAMomentWithoutALockFile)
{
    ASSERT_EQ(mkdir((m_ini + ".lock").c_str(), 0700), 0);
    {
        IniFileLock writer(m_ini, 30000);
        EXPECT_TRUE(writer.Held());
        EXPECT_FALSE(writer.Busy());
        EXPECT_NE(writer.Refusal().find("cannot open the lock file " + m_ini + ".lock"), std::string::npos)
            << writer.Refusal();
    }
    int reader = open(m_ini.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(flock(reader, LOCK_SH), 0);
    const auto start = std::chrono::steady_clock::now();
    IniFileLock writer(m_ini, 30000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_FALSE(writer.Held());
    EXPECT_TRUE(writer.Busy());
    EXPECT_FALSE(writer.TimedOut());
    close(reader);
}

// Through a symbolic link the lock file stands beside the file itself.
TEST_F(IniFileTest, LockFileBesideTheLinkedFile)
{
    const std::string link = m_dir + "/link.ini";
    ASSERT_EQ(symlink(m_ini.c_str(), link.c_str()), 0);
    EXPECT_EQ(ResolveIniPath(link), ResolveIniPath(m_ini));
    {
        IniFileLock writer(link, 0);
        ASSERT_TRUE(writer.Held());
        IniFileLock second(m_ini, 20);
        EXPECT_TRUE(second.TimedOut());
    }
    EXPECT_EQ(access((m_ini + ".lock").c_str(), F_OK), 0);
    EXPECT_EQ(access((link + ".lock").c_str(), F_OK), -1);
    // A link to a file not yet made resolves to that file's path.
    const std::string dangling = m_dir + "/later.ini";
    ASSERT_EQ(symlink("new.ini", dangling.c_str()), 0);
    EXPECT_EQ(ResolveIniPath(dangling), m_dir + "/new.ini");
}

std::string Refuse(const std::string&, void* context) { return *static_cast<std::string*>(context); }

size_t FilesIn(const std::string& dir)
{
    size_t n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// The new bytes replace the old ones with the old file's mode; a check that
// refuses leaves every old byte and no other file; a file that moved since it
// was read is not written.
TEST_F(IniFileTest, SaveKeepsModeOrLeavesTheOldFile)
{
    std::string error, refusal = "refused for the test", bytes;
    FileStamp base;
    ASSERT_EQ(ReadSettledFile(m_ini, bytes, base, error), ReadResult::Read);
    EXPECT_EQ(bytes, "[A]\nDriver=x\n");
    EXPECT_EQ(SaveFile(m_ini, base, bytes, "[B]\n", &Refuse, &refusal, error), SaveResult::Failed);
    EXPECT_EQ(error, refusal);
    EXPECT_EQ(ReadFile(m_ini), "[A]\nDriver=x\n");
    std::string none;
    ASSERT_EQ(SaveFile(m_ini, base, bytes, "[B]\nDriver=y\n", &Refuse, &none, error), SaveResult::Saved) << error;
    EXPECT_EQ(ReadFile(m_ini), "[B]\nDriver=y\n");
    struct stat st {};
    ASSERT_EQ(stat(m_ini.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(FilesIn(m_dir), 1u);
    // The old stamp no longer holds: nothing is written.
    EXPECT_EQ(SaveFile(m_ini, base, bytes, "[C]\n", nullptr, nullptr, error), SaveResult::Changed);
    EXPECT_EQ(ReadFile(m_ini), "[B]\nDriver=y\n");
    bool exists = true;
    EXPECT_TRUE(ReadWholeFile(m_dir + "/missing.ini", bytes, exists, error));
    EXPECT_FALSE(exists);
}

// New files left by writers that are gone (this very process id among them) go;
// one of a live process stays. A file of several links is written in place.
TEST_F(IniFileTest, StaleNewFilesGoAndLinkedFilesAreWrittenInPlace)
{
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    const std::string mine = m_ini + ".new." + std::to_string(getpid()) + ".1";
    const std::string dead = m_ini + ".new." + std::to_string(child) + ".1";
    const std::string live = m_ini + ".new.1.1";
    for (const std::string& f : {mine, dead, live}) WriteFile(f, "[Half");
    const std::string second = m_dir + "/second.ini";
    ASSERT_EQ(link(m_ini.c_str(), second.c_str()), 0);
    std::string error, bytes;
    FileStamp base;
    ASSERT_EQ(ReadSettledFile(m_ini, bytes, base, error), ReadResult::Read);
    ASSERT_EQ(SaveFile(m_ini, base, bytes, "[B]\n", nullptr, nullptr, error), SaveResult::Saved) << error;
    EXPECT_NE(access(mine.c_str(), F_OK), 0);
    EXPECT_NE(access(dead.c_str(), F_OK), 0);
    EXPECT_EQ(access(live.c_str(), F_OK), 0);
    EXPECT_EQ(ReadFile(second), "[B]\n");
    struct stat a {
    }, b{};
    ASSERT_EQ(stat(m_ini.c_str(), &a), 0);
    ASSERT_EQ(stat(second.c_str(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);
    EXPECT_EQ(base.ino, a.st_ino);
}

// Whole section and key lists, past the installer's first 4 KB answer.
TEST_F(IniFileTest, ProfileNamesReadWhole)
{
    std::string ini;
    for (int i = 0; i < 300; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Section%010d", i);  // 17 characters
        ini += std::string("[") + name + "]\nK" + std::to_string(i) + "=v\n";
    }
    ini += "[Keys]\n";
    for (int i = 0; i < 300; ++i)
        ini += "Key" + std::string(14 - std::to_string(i).size(), 'k') + std::to_string(i) + "=v\n";
    WriteFile(m_ini, ini);
    std::vector<std::string> names;
    ASSERT_TRUE(ReadProfileNames(nullptr, m_ini, names));
    ASSERT_EQ(names.size(), 301u);
    EXPECT_EQ(names[299], "Section0000000299");
    ASSERT_TRUE(ReadProfileNames("Keys", m_ini, names));
    ASSERT_EQ(names.size(), 300u);
    EXPECT_EQ(names.back(), "Keykkkkkkkkkkk299");
}

}  // namespace

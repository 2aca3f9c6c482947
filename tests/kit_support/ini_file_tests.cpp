// The installer files' lock and their replacement in one rename, on files in a
// fresh folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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

// A writer excludes readers and writers; readers share; no wait outlasts its bound.
TEST_F(IniFileTest, WriterExcludesOthersReadersShare)
{
    {
        IniFileLock writer(m_ini, IniFileLock::Mode::Exclusive, 0);
        ASSERT_TRUE(writer.Held());
        IniFileLock reader(m_ini, IniFileLock::Mode::Shared, 20);
        EXPECT_FALSE(reader.Held());
        EXPECT_TRUE(reader.TimedOut());
        IniFileLock second(m_ini, IniFileLock::Mode::Exclusive, 0);
        EXPECT_TRUE(second.TimedOut());
    }
    IniFileLock a(m_ini, IniFileLock::Mode::Shared, 0), b(m_ini, IniFileLock::Mode::Shared, 0);
    EXPECT_TRUE(a.Held() && b.Held());
    IniFileLock writer(m_ini, IniFileLock::Mode::Exclusive, 0);
    EXPECT_TRUE(writer.TimedOut());
}

// Through a symbolic link the lock file stands beside the file itself, made 0600;
// a reader makes none and locks the file itself.
TEST_F(IniFileTest, LockFileBesideTheLinkedFileMadeOnlyByWriters)
{
    const std::string link = m_dir + "/link.ini";
    ASSERT_EQ(symlink(m_ini.c_str(), link.c_str()), 0);
    EXPECT_EQ(ResolveIniPath(link), ResolveIniPath(m_ini));
    {
        IniFileLock reader(link, IniFileLock::Mode::Shared, 0);
        EXPECT_TRUE(reader.Held());
        EXPECT_NE(access((m_ini + ".lock").c_str(), F_OK), 0);
        // A writer still waits for that reader.
        IniFileLock writer(m_ini, IniFileLock::Mode::Exclusive, 20);
        EXPECT_TRUE(writer.TimedOut());
    }
    IniFileLock writer(link, IniFileLock::Mode::Exclusive, 0);
    ASSERT_TRUE(writer.Held());
    struct stat st {};
    ASSERT_EQ(lstat((m_ini + ".lock").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(access((link + ".lock").c_str(), F_OK), -1);
    // A link to a file not yet made resolves to that file's path.
    const std::string dangling = m_dir + "/later.ini";
    ASSERT_EQ(symlink("new.ini", dangling.c_str()), 0);
    EXPECT_EQ(ResolveIniPath(dangling), m_dir + "/new.ini");
}

std::string Refuse(const std::string&, void* context) { return *static_cast<std::string*>(context); }

// The new bytes replace the old ones with the old file's mode; a check that
// refuses leaves every old byte and no other file.
TEST_F(IniFileTest, ReplaceKeepsModeOrLeavesTheOldFile)
{
    std::string error, refusal = "refused for the test";
    EXPECT_FALSE(ReplaceFileAtomically(m_ini, "[B]\n", &Refuse, &refusal, error));
    EXPECT_EQ(error, refusal);
    EXPECT_EQ(ReadFile(m_ini), "[A]\nDriver=x\n");
    std::string none;
    ASSERT_TRUE(ReplaceFileAtomically(m_ini, "[B]\nDriver=y\n", &Refuse, &none, error)) << error;
    EXPECT_EQ(ReadFile(m_ini), "[B]\nDriver=y\n");
    struct stat st {};
    ASSERT_EQ(stat(m_ini.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    std::string cmd = "test $(ls -A '" + m_dir + "' | wc -l) -eq 1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    bool exists = true;
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(m_dir + "/missing.ini", bytes, exists, error));
    EXPECT_FALSE(exists);
}

}  // namespace

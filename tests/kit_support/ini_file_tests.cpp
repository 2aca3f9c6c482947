// The installer files' lock and their replacement in one rename, on files in a
// fresh folder.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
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

// Every writer holds the data file's write lock (an open-file-description
// fcntl lock), beside the lock file where it can be had: so the writers that
// cannot open the lock file exclude each other and those that hold it, and a
// reader's flock meets none of them.
TEST_F(IniFileTest, WritersWithoutALockFileExcludeEveryWriterButNoReader)
{
    const std::string lock = m_ini + ".lock";
    auto withLockFile = std::make_unique<IniFileLock>(m_ini, 0);
    ASSERT_TRUE(withLockFile->Held());
    // The lock file, held open, stands aside: no other writer can open one now.
    ASSERT_EQ(rename(lock.c_str(), (lock + ".held").c_str()), 0);
    ASSERT_EQ(mkdir(lock.c_str(), 0700), 0);
    {
        IniFileLock without(m_ini, 50);
        EXPECT_FALSE(without.Held());
        EXPECT_TRUE(without.TimedOut());
    }
    {
        // A reader's shared flock on the data file delays no writer.
        int reader = open(m_ini.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        ASSERT_EQ(flock(reader, LOCK_SH), 0);
        IniFileLock other(m_ini, 50);
        EXPECT_TRUE(other.TimedOut());
        close(reader);
    }
    withLockFile.reset();
    int reader = open(m_ini.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(flock(reader, LOCK_SH), 0);
    const auto start = std::chrono::steady_clock::now();
    IniFileLock first(m_ini, 30000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    ASSERT_TRUE(first.Held());
    EXPECT_NE(first.Refusal().find("cannot open the lock file " + lock), std::string::npos) << first.Refusal();
    IniFileLock second(m_ini, 50);
    EXPECT_FALSE(second.Held());
    EXPECT_TRUE(second.TimedOut());
    close(reader);
}

// A writer waiting for the data file's lock while the holder renames a new file
// over the name takes the lock of the new file, not of the old inode.
TEST_F(IniFileTest, DataFileLockFollowsARenameOverTheName)
{
    const std::string lock = m_ini + ".lock";
    ASSERT_EQ(mkdir(lock.c_str(), 0700), 0);
    auto holder = std::make_unique<IniFileLock>(m_ini, 0);
    ASSERT_TRUE(holder->Held());
    std::atomic<bool> held{false};
    std::thread waiter([&]() {
        IniFileLock next(m_ini, 20000);
        held = next.Held();
        if (!held) return;
        // Held on the file the name shows now: no one else takes it.
        IniFileLock third(m_ini, 50);
        held = !third.Held() && third.TimedOut();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    WriteFile(m_ini + ".new", "[B]\n");
    ASSERT_EQ(rename((m_ini + ".new").c_str(), m_ini.c_str()), 0);
    holder.reset();
    waiter.join();
    EXPECT_TRUE(held);
}

// Nothing to lock (no lock file, a data file that cannot be opened, though the
// folder could take one): no save may go on, and the refusal says why and what
// to do.
TEST_F(IniFileTest, NoLockAtAllIsARefusalWithItsRemedy)
{
    ASSERT_EQ(mkdir((m_dir + "/new.ini.lock").c_str(), 0700), 0);
    IniFileLock writer(m_dir + "/new.ini", 50);
    EXPECT_FALSE(writer.Held());
    EXPECT_TRUE(writer.Unlocked());
    EXPECT_NE(writer.Refusal().find("cannot open for writing " + m_dir + "/new.ini"), std::string::npos)
        << writer.Refusal();
    EXPECT_NE(writer.Refusal().find("remove " + m_dir + "/new.ini.lock"), std::string::npos) << writer.Refusal();
}

// The walk to the file follows a link, among the folders as at the file, only
// where root or this user owns it or it stands in a folder no one else may
// write; the folder found is held, so that a name swapped afterwards changes
// nothing.
TEST_F(IniFileTest, OneWalkFollowsOnlyTrustedLinksAndHoldsTheFolder)
{
    const std::string real = m_dir + "/real", open = m_dir + "/open";
    ASSERT_EQ(mkdir(real.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(open.c_str(), 0777), 0);
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    WriteFile(real + "/odbc.ini", "[Real]\n");
    ASSERT_EQ(symlink(real.c_str(), (open + "/mine").c_str()), 0);
    IniTarget target;
    std::string error;
    ASSERT_TRUE(target.Resolve(open + "/mine/odbc.ini", error)) << error;
    EXPECT_EQ(target.Path(), real + "/odbc.ini");
    // Swapped afterwards, the name leads elsewhere; the folder held does not.
    ASSERT_EQ(rename(real.c_str(), (real + "2").c_str()), 0);
    ASSERT_EQ(mkdir(real.c_str(), 0700), 0);
    WriteFile(real + "/odbc.ini", "[Other]\n");
    std::string bytes;
    FileStamp stamp;
    ASSERT_EQ(ReadSettledFile(target, bytes, stamp, error), ReadResult::Read) << error;
    EXPECT_EQ(bytes, "[Real]\n");
    if (geteuid() != 0) GTEST_SKIP() << "a link of another user needs root to make";
    // Another user's link, in a folder others may write, at the file or among
    // its folders: refused.
    ASSERT_EQ(lchown((open + "/mine").c_str(), 65534, 65534), 0);
    ASSERT_EQ(symlink((real + "/odbc.ini").c_str(), (open + "/file.ini").c_str()), 0);
    ASSERT_EQ(lchown((open + "/file.ini").c_str(), 65534, 65534), 0);
    for (const std::string& path : {open + "/mine/odbc.ini", open + "/file.ini"}) {
        IniTarget refused;
        EXPECT_FALSE(refused.Resolve(path, error)) << path;
        EXPECT_NE(error.find("will not follow the link " + open + "/"), std::string::npos) << error;
    }
    // The same link in a folder only root may write: followed.
    ASSERT_EQ(chmod(open.c_str(), 0755), 0);
    IniTarget closed;
    EXPECT_TRUE(closed.Resolve(open + "/mine/odbc.ini", error)) << error;
}

// A file that stands empty, just written, may be another writer's window (it
// empties the file and writes it again): the read waits until it settles,
// here a writer held up for half a second between the two.
TEST_F(IniFileTest, ReadWaitsOutAnotherWritersWindow)
{
    const std::string text = "[A]\nDriver=x\n[B]\nDriver=y\n";
    WriteFile(m_ini, "");
    std::thread writer([&]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        WriteFile(m_ini, text);
    });
    std::string bytes, error;
    FileStamp stamp;
    const ReadResult read = ReadSettledFile(m_ini, bytes, stamp, error);
    writer.join();
    ASSERT_EQ(read, ReadResult::Read) << error;
    EXPECT_EQ(bytes, text);
}

// Only a fresh file can be another writer's window: an empty file or one of a
// whole number of 4 KB pieces that is old, or whose time stamp stands far ahead
// of the clock, is read as it is; one just written is read once it settles.
TEST_F(IniFileTest, OnlyAFreshEmptyOrCutFileIsWaitedFor)
{
    struct Row {
        const char* name;
        size_t size;
        long ageSeconds;  // negative: ahead of the clock
    };
    for (const Row& row : {Row{"empty, an hour old", 0, 3600}, Row{"empty, an hour ahead", 0, -3600},
                           Row{"4 KB, an hour ahead", 4096, -3600}, Row{"8 KB, just written", 8192, 0}}) {
        SCOPED_TRACE(row.name);
        std::string text(row.size, '\n');
        if (row.size > 0) text.replace(0, 11, "[A]\nDriver=x");
        WriteFile(m_ini, text);
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        const timespec times[2] = {{now.tv_sec - row.ageSeconds, 0}, {now.tv_sec - row.ageSeconds, 0}};
        if (row.ageSeconds != 0) { ASSERT_EQ(utimensat(AT_FDCWD, m_ini.c_str(), times, 0), 0); }
        std::string bytes, error;
        FileStamp stamp;
        ASSERT_EQ(ReadSettledFile(m_ini, bytes, stamp, error), ReadResult::Read) << error;
        EXPECT_EQ(bytes, text);
    }
}

// A write in place that fails puts the old text back only over its own write,
// never over what another writer wrote meanwhile.
TEST_F(IniFileTest, FailedWriteInPlaceRestoresOnlyItsOwnWrite)
{
    const std::string second = m_dir + "/second.ini";
    ASSERT_EQ(link(m_ini.c_str(), second.c_str()), 0);
    struct Other {
        std::string path;
        bool write;
    };
    for (Other other : {Other{m_ini, false}, Other{m_ini, true}}) {
        WriteFile(m_ini, "[A]\nDriver=x\n");
        std::string bytes, error;
        FileStamp base;
        ASSERT_EQ(ReadSettledFile(m_ini, bytes, base, error), ReadResult::Read);
        auto check = [](const std::string&, void* context) {
            const Other& o = *static_cast<Other*>(context);
            if (o.write) WriteFile(o.path, "[Other]\nDriver=z\n");
            return std::string("refused for the test");
        };
        EXPECT_EQ(SaveFile(m_ini, base, bytes, "[B]\n", check, &other, error), SaveResult::Failed);
        EXPECT_EQ(ReadFile(m_ini), other.write ? "[Other]\nDriver=z\n" : "[A]\nDriver=x\n");
    }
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

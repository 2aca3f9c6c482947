// Saves of odbc.ini beside each other, the real tools at work: three savers
// (zelvar-dsn, and register-driver.sh where it can write) on each road a save
// takes, alone, beside a reader's shared flock and beside unixODBC's own
// unlocked writer (an odbcinst -i/-u loop, which empties the file and writes it
// again). What every save relies on:
//  (a) no write without exclusion: every road (rename, in place, no lock file)
//      excludes every other save of the driver, of any user, and of
//      register-driver.sh;
//  (b) nothing published that another writer may be half-way through;
//  (c) only the named file written: no write through a name swapped after the
//      walk, nor through another user's link among the parent folders.
// Afterwards every section reported saved is there (and every one reported
// removed gone), every section nobody touched is there, and no NUL byte.
#include "E2eDir.h"
#include "FlockHolder.h"
#include "IniSections.h"
#include "TestUser.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/TestFiles.h"
#include "tests/client/ClientChecks.h"

namespace {

using ZvTest::ReadFile;
using ZvTest::WriteFile;

using Section = SetupTest::IniSection;
using SetupTest::IniSections;
using SetupTest::TestUser;

// The folder of this process's files: the driver, zelvar-dsn and their message
// files copied where every user may read them; the driver's entry.
const std::string& Dir()
{
    static const std::string dir =
        SetupTest::MakeE2eDir("zv-save-stress-", "odbc.ini", geteuid() == 0 ? "/tmp" : SETUP_TEST_BINARY_DIR);
    return dir;
}

std::string Lib() { return Dir() + "/lib/libzelvarodbc.so"; }

void Prepare()
{
    static bool done = false;
    if (done) return;
    done = true;
    const std::string from = ZELVAR_DRIVER_PATH;
    const std::string folder = from.substr(0, from.rfind('/'));
    std::string cmd = "chmod 0755 '" + Dir() + "' && mkdir -p '" + Dir() + "/lib' && cp '" + from + "' '" + folder +
                      "/ULMessages.xml' '" + folder + "/ConfigErrorMessages.xml' '" + ZELVAR_DSN_PATH + "' '" + Dir() +
                      "/lib/' && chmod -R a+rX '" + Dir() + "/lib'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// The person at the dialog zelvar-dsn opens: OK, at once.
std::string UiScript()
{
    const std::string path = Dir() + "/ok.script";
    WriteFile(path, "dialog\nclick 1\n");
    chmod(path.c_str(), 0644);
    return path;
}

void WriteDriverEntry()
{
    const std::string ini = Dir() + "/odbcinst.ini";
    WriteFile(ini, "[ZelvarODBC]\nDriver=" + Lib() + "\nSetup=" + Lib() + "\nUsageCount=1\nDontDLClose=1\n");
    chmod(ini.c_str(), 0644);
}

using Env = std::vector<std::pair<std::string, std::string>>;

// The preloaded hook for a program that works on ini: with slowMs, each write of
// the file waits that long (a loaded machine, where saves overlap).
Env Shim(const std::string& ini, int slowMs)
{
    const char* asan = std::getenv("ASAN_OPTIONS");
    Env env{{"LD_PRELOAD", SETUP_SAVE_SHIM},
            {"ZV_SHIM_NAME", ini},
            {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"}};
    if (slowMs > 0) env.emplace_back("ZV_SLOW_MS", std::to_string(slowMs));
    return env;
}

struct Tool {
    bool ok = false;
    std::string printed;
};

// A program run to its end (bounded), as the given user when uid is set, with
// the data source file named by ini.
Tool RunTool(const std::vector<std::string>& args, const std::string& ini, uid_t uid = 0, gid_t gid = 0,
             const Env& env = {})
{
    Tool out;
    int fds[2];
    if (pipe(fds) != 0) return out;
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        setenv("ODBCINI", ini.c_str(), 1);
        setenv("ZELVAR_UI_SCRIPT", UiScript().c_str(), 1);
        for (const auto& e : env) setenv(e.first.c_str(), e.second.c_str(), 1);
        if (uid != 0 && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(3);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char buffer[4096];
    for (;;) {
        if (std::chrono::steady_clock::now() > until) {
            kill(child, SIGKILL);
            out.printed += "(killed: did not end within 60 s)";
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 20) == 0) continue;
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        out.printed.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    out.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return out;
}

std::string Script() { return std::string(ZELVAR_SOURCE_DIR) + "/scripts/register-driver.sh"; }

enum class Road { Rename, InPlace, NoLockFile };
enum class Beside { Alone, Reader, UnlockedWriter };

struct Row {
    const char* name;
    Road road;
    Beside beside;
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

class SaveStress : public ::testing::TestWithParam<Row> {};

// One saver's loop for a bounded time: add a data source, remove every second
// one again; what was reported goes into a file, one line each.
void Saver(int index, bool script, const std::string& ini, uid_t uid, gid_t gid, int millis, const std::string& record)
{
    std::string log;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
    for (int n = 0; std::chrono::steady_clock::now() < end; ++n) {
        const std::string name = (script ? "R" : "S") + std::to_string(index) + "_" + std::to_string(n);
        const Env slow = Shim(ini, 100);
        Tool added = script ? RunTool({"bash", Script(), "--lib", Lib(), "--dsn", name, "--server", "h:9111", "--user"},
                                      ini, uid, gid, slow)
                            : RunTool({Dir() + "/lib/zelvar-dsn", "add", name, "Host=h:9111", "Instance=i"}, ini, uid,
                                      gid, slow);
        // A refusal is no fault here; its first line is kept for the figures.
        auto refused = [&](const Tool& t) {
            log += "refused " + name + " " + t.printed.substr(0, t.printed.find('\n')) + "\n";
        };
        if (added.ok) log += "added " + name + "\n";
        if (!added.ok) refused(added);
        if (n % 2 == 1 || !added.ok) continue;
        Tool removed = script ? RunTool({"bash", Script(), "--remove", "--dsn", name, "--user"}, ini, uid, gid, slow)
                              : RunTool({Dir() + "/lib/zelvar-dsn", "remove", name}, ini, uid, gid, slow);
        if (removed.ok) log += "removed " + name + "\n";
        if (!removed.ok) refused(removed);
    }
    WriteFile(record, log);
}

TEST_P(SaveStress, EverySaveKeptAndNothingElseLost)
{
    const Row& row = GetParam();
    Prepare();
    const bool root = geteuid() == 0;
    const TestUser& member = TestUser::Get();
    if (row.road == Road::NoLockFile && root && member.uid == 0) GTEST_SKIP() << "could not make a user and group";
    const std::string folder = Dir() + "/" + row.name;
    std::string cmd = "rm -rf '" + folder + "' && mkdir -p '" + folder + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    WriteDriverEntry();
    const std::string ini = folder + "/odbc.ini";
    // Sections nobody touches, past 4 KB so that unixODBC writes in pieces.
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "[Keep" + std::to_string(i) + "]\nDriver=ZelvarODBC\nHost=keep" + std::to_string(i) +
                ":9111\nNote=" + std::string(120, 'k') + "\n\n";
    ASSERT_GT(text.size(), 4096u);
    WriteFile(ini, text);
    const auto kept = IniSections(text);
    // Each saver's user: the group member cannot open the lock file, root (or
    // the one user) can.
    uid_t uid[3] = {0, 0, 0};
    gid_t gid[3] = {0, 0, 0};
    switch (row.road) {
    case Road::Rename: break;
    case Road::InPlace: ASSERT_EQ(link(ini.c_str(), (folder + "/second.ini").c_str()), 0); break;
    case Road::NoLockFile:
        if (root) {
            // A lock file made before the group was given write, a folder the
            // group may not write: the member writes in place, holding the data
            // file's lock alone; root beside it holds both.
            WriteFile(ini + ".lock", "");
            ASSERT_EQ(chmod((ini + ".lock").c_str(), 0600), 0);
            ASSERT_EQ(chown(ini.c_str(), 0, member.adminGid), 0);
            ASSERT_EQ(chmod(ini.c_str(), 0664), 0);
            ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
            for (int s : {1, 2}) {
                uid[s] = member.uid;
                gid[s] = member.gid;
            }
        } else {
            ASSERT_EQ(mkdir((ini + ".lock").c_str(), 0700), 0);
        }
        break;
    }
    const int millis = 3000;
    std::unique_ptr<SetupTest::FlockHolder> reader;
    if (row.beside == Beside::Reader) {
        reader = std::make_unique<SetupTest::FlockHolder>(ini, false);
        ASSERT_TRUE(reader->Held());
    }
    pid_t loop = 0;
    if (row.beside == Beside::UnlockedWriter) {
        WriteFile(folder + "/loop.ini", "[Loop]\nDriver=ZelvarODBC\nHost=loop:9111\n");
        loop = fork();
        ASSERT_GE(loop, 0);
        if (loop == 0) {
            setenv("ODBCINI", ini.c_str(), 1);
            // Held up after it empties the file, longer than any short settle.
            for (const auto& e : Shim(ini, 150)) setenv(e.first.c_str(), e.second.c_str(), 1);
            const std::string script = "end=$(( $(date +%s) + 4 )); while [ $(date +%s) -lt $end ]; do odbcinst -i -s "
                                       "-h -f '" +
                                       folder +
                                       "/loop.ini' >/dev/null 2>&1; odbcinst -u -s -h -n Loop >/dev/null 2>&1; done";
            execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    // Saver 0 is register-driver.sh (it writes the drivers' file too, which the
    // group member may not), the others zelvar-dsn. Beside an unlocked writer
    // only zelvar-dsn: the odbcinst the script runs reads the file itself,
    // where no lock helps against another odbcinst.
    pid_t savers[3];
    for (int s = 0; s < 3; ++s) {
        savers[s] = fork();
        ASSERT_GE(savers[s], 0);
        if (savers[s] == 0) {
            Saver(s, s == 0 && row.beside != Beside::UnlockedWriter, ini, uid[s], gid[s], millis,
                  folder + "/saver" + std::to_string(s));
            _exit(0);
        }
    }
    // Every child ends by itself; one that does not is killed at the bound.
    const auto hard = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    auto reap = [&](pid_t child, const char* what) {
        int status = 0;
        while (waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > hard) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                ADD_FAILURE() << what << " did not end";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    for (pid_t p : savers) reap(p, "a saver");
    if (loop > 0) reap(loop, "the odbcinst loop");
    if (reader) reader->Stop();

    const std::string final = ReadFile(ini);
    EXPECT_EQ(final.find('\0'), std::string::npos) << "a NUL byte in the file";
    const auto now = IniSections(final);
    for (const auto& section : kept)
        EXPECT_EQ(now.count(section.first) ? now.at(section.first) : Section{}, section.second)
            << section.first << " was lost";
    int added = 0, removed = 0, lost = 0;
    std::map<std::string, int> refusals;
    for (int s = 0; s < 3; ++s) {
        std::istringstream lines(ReadFile(folder + "/saver" + std::to_string(s)));
        std::map<std::string, bool> last;
        std::string what, name, line;
        while (lines >> what >> name) {
            std::getline(lines, line);
            if (what == "refused") {
                ++refusals[line];
                continue;
            }
            last[name] = what == "added";
            (what == "added" ? added : removed)++;
        }
        for (const auto& l : last) {
            const bool there = now.count(l.first) != 0;
            if (there == l.second) continue;
            // unixODBC's writer rewrites the file from a copy it read before a
            // save, unlocked: that loss is its own, and no save can see it.
            if (row.beside == Beside::UnlockedWriter) {
                ++lost;
                continue;
            }
            ADD_FAILURE() << l.first << " reported " << (l.second ? "added" : "removed") << " by saver " << s << " but "
                          << (there ? "there" : "gone");
        }
    }
    EXPECT_GT(added, 0) << "no save went through";
    std::printf("%s: %d added, %d removed, %d undone by the unlocked writer\n", row.name, added, removed, lost);
    for (const auto& r : refusals) std::printf("  refused %d times:%s\n", r.second, r.first.c_str());
    if (HasFailure()) std::printf("%s\n", final.c_str());
}

INSTANTIATE_TEST_SUITE_P(Roads, SaveStress,
                         ::testing::Values(Row{"rename_alone", Road::Rename, Beside::Alone},
                                           Row{"rename_reader", Road::Rename, Beside::Reader},
                                           Row{"rename_unlocked_writer", Road::Rename, Beside::UnlockedWriter},
                                           Row{"in_place_alone", Road::InPlace, Beside::Alone},
                                           Row{"in_place_reader", Road::InPlace, Beside::Reader},
                                           Row{"in_place_unlocked_writer", Road::InPlace, Beside::UnlockedWriter},
                                           Row{"no_lock_file_alone", Road::NoLockFile, Beside::Alone},
                                           Row{"no_lock_file_reader", Road::NoLockFile, Beside::Reader},
                                           Row{"no_lock_file_unlocked_writer", Road::NoLockFile,
                                               Beside::UnlockedWriter}),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// Root saving into a folder another user may write (their home, under sudo
// -E): the user swaps the file's name for a link to a root-only file while the
// save runs (a preloaded hook does it at the first lock taken or path
// resolved), or a folder on the way is their link to a root-only folder. Each
// save is refused and the root-only file keeps every byte.
TEST(SaveTarget, SwappedNameAndParentFolderLinkAreRefused)
{
    if (geteuid() != 0) GTEST_SKIP() << "a root-only file and another user's folder need root";
    Prepare();
    const TestUser& member = TestUser::Get();
    if (member.uid == 0) GTEST_SKIP() << "could not make a user";
    WriteDriverEntry();
    const std::string base = Dir() + "/target";
    std::string cmd = "rm -rf '" + base + "' && mkdir -p '" + base + "/secret' '" + base + "/home'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string secret = base + "/secret/odbc.ini", secretText = "[Secret]\nDriver=ZelvarODBC\nPWD=top\n";
    WriteFile(secret, secretText);
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    ASSERT_EQ(chmod((base + "/secret").c_str(), 0700), 0);
    const std::string home = base + "/home", named = home + "/odbc.ini", mine = "[Mine]\nDriver=ZelvarODBC\n";
    WriteFile(named, mine);
    ASSERT_EQ(chown(named.c_str(), member.uid, member.gid), 0);
    ASSERT_EQ(chown(home.c_str(), member.uid, member.gid), 0);
    ASSERT_EQ(chmod(home.c_str(), 0755), 0);

    Tool swapped = RunTool({Dir() + "/lib/zelvar-dsn", "add", "New", "Host=h:9111", "Instance=i"}, named, 0, 0, [&]() {
        Env env = Shim(named, 0);
        env.emplace_back("ZV_SWAP_TARGET", secret);
        env.emplace_back("ZV_SWAP_UID", std::to_string(member.uid));
        return env;
    }());
    struct stat st {};
    ASSERT_EQ(lstat(named.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the hook did not swap the name";
    EXPECT_FALSE(swapped.ok) << swapped.printed;
    EXPECT_EQ(ReadFile(secret), secretText);
    EXPECT_EQ(ReadFile(named + ".orig"), mine);
    std::printf("swapped name: %s", swapped.printed.c_str());

    // ODBCINI under the user's folder, through their link to the root-only one.
    ASSERT_EQ(symlink((base + "/secret").c_str(), (home + "/link").c_str()), 0);
    ASSERT_EQ(lchown((home + "/link").c_str(), member.uid, member.gid), 0);
    Tool linked =
        RunTool({Dir() + "/lib/zelvar-dsn", "add", "New", "Host=h:9111", "Instance=i"}, home + "/link/odbc.ini");
    EXPECT_FALSE(linked.ok) << linked.printed;
    EXPECT_NE(linked.printed.find("will not follow the link " + home + "/link"), std::string::npos) << linked.printed;
    EXPECT_EQ(ReadFile(secret), secretText);
    std::printf("parent folder link: %s", linked.printed.c_str());
}

// A section added and removed again leaves the file as it was: a removed
// section takes the blank line that set it apart, at the end as in the middle.
TEST(SaveBlankLines, AddAndRemoveLeaveTheFileAsItWas)
{
    Prepare();
    WriteDriverEntry();
    const std::string ini = Dir() + "/blank.ini";
    const std::string text = "[A]\nDriver=ZelvarODBC\nHost=a:9111\n\n[B]\nDriver=ZelvarODBC\nHost=b:9111\n";
    WriteFile(ini, text);
    const std::string tool = Dir() + "/lib/zelvar-dsn";
    for (int cycle = 0; cycle < 5; ++cycle) {
        Tool added = RunTool({tool, "add", "New", "Host=h:9111", "Instance=i"}, ini);
        ASSERT_TRUE(added.ok) << added.printed;
        Tool removed = RunTool({tool, "remove", "New"}, ini);
        ASSERT_TRUE(removed.ok) << removed.printed;
        EXPECT_EQ(ReadFile(ini), text) << "after cycle " << cycle;
    }
    // Taken out of the middle: one blank line between what is left.
    ASSERT_TRUE(RunTool({tool, "add", "New", "Host=h:9111", "Instance=i"}, ini).ok);
    ASSERT_TRUE(RunTool({tool, "remove", "B"}, ini).ok);
    ASSERT_TRUE(RunTool({tool, "add", "B", "Host=b:9111", "Instance=i"}, ini).ok);
    ASSERT_TRUE(RunTool({tool, "remove", "New"}, ini).ok);
    const std::string now = ReadFile(ini);
    const size_t blank = now.find("\n\n");
    EXPECT_TRUE(blank != std::string::npos && now.find("\n\n", blank + 1) == std::string::npos) << now;
    EXPECT_EQ(now.substr(0, now.find("[B]")), text.substr(0, text.find("[B]"))) << now;

    // The blank lines a save stopped between its write and its cut leaves at the
    // end go with the next save, whichever way the file's lines end.
    for (const std::string eol : {"\n", "\r\n"}) {
        const std::string head = "[A]" + eol + "Driver=ZelvarODBC" + eol;
        std::string padded = head + "Host=a:9111" + eol + "Instance=i" + eol;
        for (int i = 0; i < 600; ++i) padded += eol;
        WriteFile(ini, padded);
        Tool configured = RunTool({tool, "configure", "A", "Host=c:9111"}, ini);
        ASSERT_TRUE(configured.ok) << configured.printed;
        EXPECT_EQ(ReadFile(ini), head + "Host=c:9111" + eol + "Instance=i" + eol);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    std::string cmd = "rm -rf '" + Dir() + "'";
    if (std::system(cmd.c_str()) != 0) {}
    return result;
}

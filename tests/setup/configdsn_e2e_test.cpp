// unixODBC's installer loads the built driver library as the driver's setup
// library and calls its ConfigDSN. The user of the dialog is a script named by
// ZELVAR_UI_SCRIPT, read by the library when a dialog opens.
#include "E2eDir.h"
#include <gtest/gtest.h>

#include <odbcinst.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "tests/TestFiles.h"

namespace {

using ZvTest::ReadFile;
using ZvTest::WriteFile;

using Section = std::map<std::string, std::string>;

// The sections of an INI file as written, read without the installer.
std::map<std::string, Section> Sections(const std::string& path)
{
    std::map<std::string, Section> result;
    std::istringstream in(ReadFile(path));
    std::string line, current;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (line[0] == '[') {
            current = line.substr(1, line.find(']') - 1);
            result[current];
        } else if (line.find('=') != std::string::npos) {
            result[current][line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        }
    }
    return result;
}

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

// Private installer files, a user and a system odbc.ini; the installer keeps the
// paths of its first call, so each process sets them once. The process leaves its
// terminal, so that no terminal user answers the dialogs.
class ConfigDataSource : public ::testing::Test {
protected:
    static std::string Dir()
    {
        static const std::string dir = SetupTest::MakeE2eDir("e2e-", "user.ini");
        return dir;
    }
    static std::string UserIni() { return Dir() + "/user.ini"; }
    static std::string SystemIni() { return Dir() + "/odbc.ini"; }

    void SetUp() override
    {
        mkdir(Dir().c_str(), 0700);  // again after an earlier suite's clean-up
        unlink(UserIni().c_str());   // a file, or the link of the full-disk test
        WriteFile(Dir() + "/odbcinst.ini", "[ZelvarODBC]\nDriver=" ZELVAR_DRIVER_PATH "\nSetup=" ZELVAR_DRIVER_PATH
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

struct Case {
    const char* name;
    WORD request;
    std::string attributes;  // pairs each ended by a NUL
    const char* script;      // null: no scripted user
    bool result;
    DWORD error;            // 0: none
    const char* errorText;  // part of the error's text
    bool system;            // the file the request works on
    const char* section;
    Section expected;        // the section afterwards; empty: absent
    const char* logged;      // part of the dialog log
    bool window = false;     // a window handle is given
    bool untouched = false;  // the file worked on keeps every byte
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

class ConfigDataSourceCases : public ConfigDataSource, public ::testing::WithParamInterface<Case> {};

// Every request leaves the file it does not work on as it was, and the file it
// works on as the case says.
TEST_P(ConfigDataSourceCases, ReturnsReportsAndStores)
{
    const Case& c = GetParam();
    std::string log = c.script != nullptr ? UseScript(c.script) : std::string();
    const std::string other = ReadFile(c.system ? UserIni() : SystemIni());
    std::string list = c.attributes + '\0';
    const std::string before = ReadFile(c.system ? SystemIni() : UserIni());
    int window = 0;
    BOOL result = SQLConfigDataSource(c.window ? reinterpret_cast<HWND>(&window) : nullptr, c.request, "ZelvarODBC",
                                      list.c_str());
    EXPECT_EQ(result != 0, c.result);

    std::vector<InstallerError> errors = InstallerErrors();
    if (c.error == 0) {
        EXPECT_TRUE(errors.empty()) << errors[0].code << " " << errors[0].text;
    } else {
        bool found = false;
        for (const auto& e : errors)
            found = found || (e.code == c.error && e.text.find(c.errorText) != std::string::npos);
        EXPECT_TRUE(found) << (errors.empty() ? std::string("no error")
                                              : std::to_string(errors.back().code) + " " + errors.back().text);
    }

    auto sections = Sections(c.system ? SystemIni() : UserIni());
    if (c.expected.empty())
        EXPECT_EQ(sections.count(c.section), 0u) << ReadFile(c.system ? SystemIni() : UserIni());
    else
        EXPECT_EQ(sections[c.section], c.expected) << ReadFile(c.system ? SystemIni() : UserIni());
    EXPECT_EQ(ReadFile(c.system ? UserIni() : SystemIni()), other);
    EXPECT_EQ(Sections(UserIni()).count("Evil") + Sections(SystemIni()).count("Evil"), 0u);
    if (c.logged != nullptr) { EXPECT_NE(ReadFile(log).find(c.logged), std::string::npos) << ReadFile(log); }
    if (c.untouched) { EXPECT_EQ(ReadFile(c.system ? SystemIni() : UserIni()), before); }
}

const std::string kLongHost(995, 'h');

INSTANTIATE_TEST_SUITE_P(
    Requests, ConfigDataSourceCases,
    ::testing::Values(
        Case{"AddUserOk", ODBC_ADD_DSN, L(std::string("DSN=New1\0Host=h5:9111", 21)), kOk, true, 0, "", false, "New1",
             kAdded, "dialog 105"},
        Case{"AddSystemOk", ODBC_ADD_SYS_DSN, L(std::string("DSN=New1\0Host=h5:9111", 21)), kOk, true, 0, "", true,
             "New1", kAdded, nullptr},
        Case{"AddCancel", ODBC_ADD_DSN, L(std::string("DSN=New1\0Host=h5:9111", 21)),
             "dialog\ntype 1006 inst5\nclick 2\n", false, ODBC_ERROR_USER_CANCELED, "cancelled", false, "New1", kNone,
             nullptr},
        Case{"AddTestThenOk", ODBC_ADD_DSN, L(std::string("DSN=New1\0Host=127.0.0.1:1", 25)),
             "dialog\ntype 1006 inst5\nclick 3\nclick 1\ndialog test\ndump 1015\nclick 1\n", true, 0, "", false, "New1",
             Section{{"Driver", "ZelvarODBC"}, {"Port", "9111"}, {"Host", "127.0.0.1:1"}, {"Instance", "inst5"}},
             "item 1015: FAILED!"},
        Case{"AddWithoutUser", ODBC_ADD_DSN, L("DSN=New1"), nullptr, false, ODBC_ERROR_REQUEST_FAILED, "cannot open",
             false, "New1", kNone, nullptr},
        Case{"AddEmptyName", ODBC_ADD_DSN, L("Host=h5:9111"), kOk, false, ODBC_ERROR_USER_CANCELED, "", false, "",
             kNone, nullptr},
        Case{"AddEmptyDsnValue", ODBC_ADD_DSN, L(std::string("dsn=\0Host=h5:9111", 17)), kOk, false,
             ODBC_ERROR_USER_CANCELED, "", false, "", kNone, nullptr},
        Case{"AddLongValue", ODBC_ADD_DSN, L(std::string("DSN=New1\0Host=", 14) + kLongHost), kOk, false,
             ODBC_ERROR_REQUEST_FAILED, "setting Host could not be written", false, "New1", kNone,
             "messagebox New1: Host"},
        Case{"AddSectionKey", ODBC_ADD_DSN, L(std::string("DSN=New1\0Host=h5:9111\0 [Evil]=x", 31)), kOk, false,
             ODBC_ERROR_REQUEST_FAILED, "setting  [Evil] could not", false, "New1", kNone, nullptr},
        Case{"AddLineBreakInValue", ODBC_ADD_DSN,
             L(std::string("DSN=New1\0Host=h5:9111\nDriver=/tmp/evil.so\n[Evil]", 48)), kOk, false,
             ODBC_ERROR_REQUEST_FAILED, "Host", false, "New1", kNone, nullptr},
        Case{"AddNameWithBracket", ODBC_ADD_DSN, L(std::string("DSN=a[b\0Host=h5:9111", 20)), kOk, false,
             ODBC_ERROR_INVALID_DSN, "DSN Name is not valid", false, "a[b", kNone,
             "messagebox a[b: DSN Name is not valid"},
        Case{"AddNameWithEquals", ODBC_ADD_DSN, L(std::string("DSN=a=b\0Host=h5:9111", 20)), kOk, false,
             ODBC_ERROR_INVALID_DSN, "DSN Name is not valid", false, "a=b", kNone, nullptr},
        Case{"AddNonAscii", ODBC_ADD_DSN, L(std::string("DSN=Gen\xc3\xa8ve\0Host=h\xc3\xb4st:9111", 27)), kOk, true, 0,
             "", false, "Gen\xc3\xa8ve",
             Section{{"Driver", "ZelvarODBC"},
                     {"Port", "9111"},
                     {"Host", "h\xc3\xb4st:9111"},
                     {"Instance", "inst5"},
                     {"UID", "bob"}},
             nullptr},
        // An add over a stored name asks; yes replaces the section whole, no leaves
        // it byte for byte (the dialog stays open until closed), with or without a
        // window handle.
        Case{"AddOverExistingYes", ODBC_ADD_DSN, kOverSales, "dialog\nanswer yes\nclick 1\n", true, 0, "", false,
             "Sales", kReplaced, "answered yes"},
        Case{"AddOverExistingYesWithWindow", ODBC_ADD_DSN, kOverSales, "dialog\nanswer yes\nclick 1\n", true, 0, "",
             false, "Sales", kReplaced, "messagebox Sales: A data source named Sales already exists", true},
        Case{"AddOverExistingNo", ODBC_ADD_DSN, kOverSales, "dialog\nanswer no\nclick 1\nclose\n", false,
             ODBC_ERROR_REQUEST_FAILED, "Sales already exists and was not replaced", false, "Sales", kSales,
             "answered no", false, true},
        Case{"AddOverExistingNoWithWindow", ODBC_ADD_DSN, kOverSales, "dialog\nclick 1\nclose\n", false,
             ODBC_ERROR_REQUEST_FAILED, "not replaced", false, "Sales", kSales, "answered no", true, true},
        Case{"AddOverExistingOtherCaseYes", ODBC_ADD_DSN, Nul({"DSN=SALES", "Host=new:9001", "Instance=newdb"}),
             "dialog\nanswer yes\nclick 1\n", true, 0, "", false, "SALES", kReplaced, nullptr},
        Case{"AddPortNotANumber", ODBC_ADD_DSN, Nul({"DSN=New1", "Host=h5:9111"}),
             "dialog\ntype 1005 9x1\ntype 1006 inst5\nclick 1\n", false, ODBC_ERROR_REQUEST_FAILED, "Port", false,
             "New1", kNone, "messagebox New1: Port", false, true},
        Case{"AddMalformedUtf8Value", ODBC_ADD_DSN, Nul({"DSN=New1", "Host=h\xff:9111"}), kOk, false,
             ODBC_ERROR_REQUEST_FAILED, "Host", false, "New1", kNone, nullptr, false, true},
        Case{"AddMalformedUtf8Name", ODBC_ADD_DSN, Nul({"DSN=N\xc3(", "Host=h5:9111"}), kOk, false,
             ODBC_ERROR_INVALID_DSN, "not valid", false, "N\xc3(", kNone, nullptr, false, true},
        // Upper-case keys are shown, a stored password stays, edits reach the keys shown.
        Case{"ConfigureUserOk", ODBC_CONFIG_DSN, L("DSN=Sales"),
             "dialog\ndump 1004\ndump 1006\ntype 1004 h9:9111\ntype 1005 9333\nclick 1\n", true, 0, "", false, "Sales",
             Section{{"Driver", "ZelvarODBC"},
                     {"SERVER", "h9:9111"},
                     {"DATABASE", "inst"},
                     {"PWD", "stored"},
                     {"Port", "9333"}},
             "item 1006: inst"},
        Case{"ConfigureSystemNonAscii", ODBC_CONFIG_SYS_DSN, L("DSN=Z\xc3\xbcrich"), "dialog\ndump 1004\nclick 1\n",
             true, 0, "", true, "Z\xc3\xbcrich",
             Section{{"Driver", "ZelvarODBC"}, {"Host", "h\xc3\xb4st:9111"}, {"Instance", "i"}},
             "item 1004: h\xc3\xb4st:9111"},
        Case{"ConfigureCancel", ODBC_CONFIG_DSN, L("DSN=Sales"), "dialog\ntype 1004 x:1\nclose\n", false,
             ODBC_ERROR_USER_CANCELED, "", false, "Sales", kSales, nullptr},
        // A key refused after others were checked: nothing is written.
        Case{"ConfigureRefusedKeyMidway", ODBC_CONFIG_DSN, L(std::string("DSN=Sales\0Zone=a\x01", 17)),
             "dialog\ntype 1005 9333\nclick 1\n", false, ODBC_ERROR_REQUEST_FAILED, "Zone", false, "Sales", kSales,
             nullptr},
        Case{"RemoveUser", ODBC_REMOVE_DSN, L("DSN=Sales"), nullptr, true, 0, "", false, "Sales", kNone, nullptr},
        Case{"RemoveMissing", ODBC_REMOVE_DSN, L("DSN=Nope"), nullptr, false, ODBC_ERROR_INVALID_DSN,
             "No data source named Nope", false, "Sales", kSales, nullptr, false, true},
        Case{"RemoveWithoutName", ODBC_REMOVE_DSN, L("Host=h1:9111"), nullptr, false, ODBC_ERROR_INVALID_DSN,
             "DSN attribute is missing", false, "Sales", kSales, nullptr},
        Case{"RemoveSystem", ODBC_REMOVE_SYS_DSN, L("DSN=SysSales"), nullptr, true, 0, "", true, "SysSales", kNone,
             nullptr}),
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
        found = found || e.text.find("setting DSN could not be written") != std::string::npos;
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

}  // namespace

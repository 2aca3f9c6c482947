// SQLDriverConnect through the unixODBC Driver Manager with prompting allowed: the
// driver shows its login dialog, whose user is the script named by
// ZELVAR_UI_SCRIPT, and connects to a test server with what was typed.
#include "E2eDir.h"
#include "FlockHolder.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include "tests/OdbcDiag.h"
#include "tests/TestFiles.h"

namespace {

using ZvTest::ReadFile;
using ZvTest::WriteFile;

class LoginPrompt : public ::testing::Test {
protected:
    // Returns the test directory, which the function-local static creates once per process. It
    // registers the driver in odbcinst.ini and starts with an empty odbc.ini.
    static std::string Dir()
    {
        static const std::string dir = [] {
            std::string d = SetupTest::MakeE2eDir("login-e2e-", "odbc.ini");
            WriteFile(d + "/odbcinst.ini", "[ZelvarODBC]\nDriver=" ZELVAR_DRIVER_PATH "\n");
            WriteFile(d + "/odbc.ini", "");
            return d;
        }();
        return dir;
    }

    static void TearDownTestSuite()
    {
        // Removes the directory after the suite. The system() result is only consumed, so a failed
        // removal does not fail the tests.
        std::string cmd = "rm -rf '" + Dir() + "'";
        if (std::system(cmd.c_str()) != 0) {}
    }

    // Dir() keeps returning the cached path even after TearDownTestSuite has deleted the
    // directory. So SetUp recreates it (mode 0700) with the same two files whenever odbcinst.ini
    // is missing.
    void SetUp() override
    {
        // Again after an earlier suite's clean-up.
        if (access((Dir() + "/odbcinst.ini").c_str(), F_OK) != 0) {
            mkdir(Dir().c_str(), 0700);
            WriteFile(Dir() + "/odbcinst.ini", "[ZelvarODBC]\nDriver=" ZELVAR_DRIVER_PATH "\n");
            WriteFile(Dir() + "/odbc.ini", "");
        }
        // Each test gets an ODBC 3 environment and a connection handle; TearDown frees both.
        ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env)));
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc)));
    }

    void TearDown() override
    {
        // Disconnects only when the last connect succeeded. The connection handle is freed before
        // the environment it was allocated from.
        if (m_connected) SQLDisconnect(m_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    }

    // Writes a script named after the running test, whose first line sends the backend's log to a
    // file beside it. It then points ZELVAR_UI_SCRIPT at the script and returns the log path. A
    // parameterised name such as "PromptsOnlyWhenAllowedAndNeeded/PromptWindowPassword" becomes
    // one file name once each '/' is replaced by '_'.
    static std::string UseScript(const std::string& actions)
    {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/') c = '_';
        std::string log = Dir() + "/" + name + ".log";
        WriteFile(Dir() + "/" + name + ".script", "log " + log + "\n" + actions);
        setenv("ZELVAR_UI_SCRIPT", (Dir() + "/" + name + ".script").c_str(), 1);
        return log;
    }

    // Connects with the given string and completion mode and copies the completed connection
    // string into out. m_connected records success so TearDown knows whether to disconnect.
    SQLRETURN DriverConnect(const std::string& in, SQLUSMALLINT completion, std::string& out)
    {
        // The buffer is zero-filled so out is a valid empty string when the driver writes nothing.
        SQLCHAR buffer[1024] = {};
        SQLSMALLINT length = 0;
        // Any window handle allows prompting; the dialog has no owner then.
        SQLHWND window = reinterpret_cast<SQLHWND>(&m_dbc);
        SQLRETURN rc = SQLDriverConnect(m_dbc, window, reinterpret_cast<SQLCHAR*>(const_cast<char*>(in.c_str())),
                                        SQL_NTS, buffer, sizeof buffer, &length, completion);
        m_connected = SQL_SUCCEEDED(rc);
        out = reinterpret_cast<char*>(buffer);
        return rc;
    }

    // Formats the connection handle's diagnostics; tests compare its first five characters with a
    // SQLSTATE.
    std::string Diagnostic() { return ZvTest::Diag(SQL_HANDLE_DBC, m_dbc); }

    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    bool m_connected = false;
};

// The script waits for the dialog and logs field 1001. It types the server's host and port into
// 1004 and the instance into 1006, then clicks 1. The connect succeeds only if what was typed
// reached the server, and the completed string echoes it.
TEST_F(LoginPrompt, TypedHostAndInstanceConnect)
{
    SetupTest::TestServer server({"--user", "bob", "--password", "pw", "--instance", "inst"});
    ASSERT_TRUE(server.Ok());
    std::string log = UseScript("dialog\n"
                                "dump 1001\n"
                                "type 1004 " +
                                server.HostPort() +
                                "\n"
                                "type 1006 inst\n"
                                "click 1\n");
    std::string out;
    SQLRETURN rc = DriverConnect("DRIVER={ZelvarODBC};UID=bob;PWD=pw", SQL_DRIVER_COMPLETE, out);
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << Diagnostic();
    // The log's "dialog 205" line shows the login dialog opened. "item 1001: bob" shows that UID
    // from the input string was shown in it.
    EXPECT_NE(ReadFile(log).find("dialog 205"), std::string::npos) << ReadFile(log);
    EXPECT_NE(ReadFile(log).find("item 1001: bob"), std::string::npos) << ReadFile(log);
    EXPECT_NE(out.find(server.HostPort()), std::string::npos) << out;
    EXPECT_NE(out.find("inst"), std::string::npos) << out;
}

TEST_F(LoginPrompt, CancelEndsWithNoData)
{
    // Clicking 2 in the dialog ends the connect with SQL_NO_DATA rather than an error.
    std::string log = UseScript("dialog\nclick 2\n");
    std::string out;
    EXPECT_EQ(DriverConnect("DRIVER={ZelvarODBC};UID=bob;PWD=pw", SQL_DRIVER_COMPLETE, out), SQL_NO_DATA);
    EXPECT_NE(ReadFile(log).find("dialog 205"), std::string::npos) << ReadFile(log);
}

// A dialog that cannot open is no cancel: SQL_ERROR with IM008.
TEST_F(LoginPrompt, WithoutUserInterfaceFailsWithDialogFailed)
{
    unsetenv("ZELVAR_UI_SCRIPT");
    std::string out;
    SQLRETURN rc = DriverConnect("DRIVER={ZelvarODBC};UID=bob;PWD=pw", SQL_DRIVER_COMPLETE, out);
    EXPECT_EQ(rc, SQL_ERROR);
    EXPECT_EQ(Diagnostic().substr(0, 5), "IM008") << Diagnostic();
    EXPECT_NE(Diagnostic().find("Dialog failed"), std::string::npos) << Diagnostic();
}

// One row of the prompt table. It holds the completion mode, whether a window handle is passed,
// whether PWD is in the input string, whether the dialog should open, and the expected SQLSTATE.
struct PromptCase {
    const char* name;
    SQLUSMALLINT completion;
    bool window;
    bool passwordGiven;
    bool dialog;        // the login dialog opens (and is answered with the password)
    const char* state;  // null: connected
};

// Lets gtest print a case by its name.
void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.name; }

// All cases share one test server, started in SetUpTestSuite. TearDownTestSuite deletes it and
// then runs the base clean-up that removes the directory.
class LoginPromptModes : public LoginPrompt, public ::testing::WithParamInterface<PromptCase> {
protected:
    static void SetUpTestSuite()
    {
        s_server = new SetupTest::TestServer({"--user", "bob", "--password", "pw", "--instance", "inst"});
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
        LoginPrompt::TearDownTestSuite();
    }
    static SetupTest::TestServer* s_server;
};

SetupTest::TestServer* LoginPromptModes::s_server = nullptr;

// Prompt mode x window handle x missing password: whether the dialog opens and
// how the connect ends.
TEST_P(LoginPromptModes, PromptsOnlyWhenAllowedAndNeeded)
{
    const PromptCase& c = GetParam();
    ASSERT_TRUE(s_server->Ok());
    // The script answers with the password in field 1002, so every case in which the dialog opens
    // can connect. The input string always names server and database, so only the password can be
    // missing.
    std::string log = UseScript("dialog\ntype 1002 pw\nclick 1\n");
    std::string in = "DRIVER={ZelvarODBC};UID=bob;SERVER=" + s_server->HostPort() + ";DATABASE=inst";
    if (c.passwordGiven) in += ";PWD=pw";
    SQLCHAR buffer[1024] = {};
    SQLSMALLINT length = 0;
    // A null handle means no window; any other value allows prompting.
    SQLHWND window = c.window ? reinterpret_cast<SQLHWND>(&m_dbc) : nullptr;
    SQLRETURN rc = SQLDriverConnect(m_dbc, window, reinterpret_cast<SQLCHAR*>(const_cast<char*>(in.c_str())), SQL_NTS,
                                    buffer, sizeof buffer, &length, c.completion);
    m_connected = SQL_SUCCEEDED(rc);
    if (c.state == nullptr) {
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << Diagnostic();
    } else {
        EXPECT_EQ(rc, SQL_ERROR);
        EXPECT_EQ(Diagnostic().substr(0, 5), c.state) << Diagnostic();
    }
    // The dialog's line must appear in the log exactly when the case expects the dialog.
    EXPECT_EQ(ReadFile(log).find("dialog 205") != std::string::npos, c.dialog) << ReadFile(log);
}

// NOPROMPT never opens the dialog and fails with 28000 without a password. COMPLETE and
// COMPLETE_REQUIRED open it only when a window is given and the password is missing. PROMPT opens
// it whenever a window is given, even when the password is present.
INSTANTIATE_TEST_SUITE_P(
    Modes, LoginPromptModes,
    ::testing::Values(PromptCase{"NoPromptWindowPassword", SQL_DRIVER_NOPROMPT, true, true, false, nullptr},
                      PromptCase{"NoPromptWindowNoPassword", SQL_DRIVER_NOPROMPT, true, false, false, "28000"},
                      PromptCase{"CompleteNoWindowPassword", SQL_DRIVER_COMPLETE, false, true, false, nullptr},
                      PromptCase{"CompleteNoWindowNoPassword", SQL_DRIVER_COMPLETE, false, false, false, "28000"},
                      PromptCase{"CompleteWindowPassword", SQL_DRIVER_COMPLETE, true, true, false, nullptr},
                      PromptCase{"CompleteWindowNoPassword", SQL_DRIVER_COMPLETE, true, false, true, nullptr},
                      PromptCase{"RequiredWindowPassword", SQL_DRIVER_COMPLETE_REQUIRED, true, true, false, nullptr},
                      PromptCase{"RequiredWindowNoPassword", SQL_DRIVER_COMPLETE_REQUIRED, true, false, true, nullptr},
                      // The Driver Manager refuses to prompt without a window.
                      PromptCase{"PromptNoWindow", SQL_DRIVER_PROMPT, false, true, false, "HY092"},
                      PromptCase{"PromptWindowPassword", SQL_DRIVER_PROMPT, true, true, true, nullptr},
                      PromptCase{"PromptWindowNoPassword", SQL_DRIVER_PROMPT, true, false, true, nullptr}),
    [](const ::testing::TestParamInfo<PromptCase>& info) { return info.param.name; });

// One process saves the data source over and over (an add that replaces it, the
// section growing and shrinking) while others connect with it, configure it and
// read the file as the Driver Manager does (without a lock) for a bounded time:
// no connect finds no driver (IM002) or no user (28000), no configure sees an
// empty section (its OK disabled, read as "cancelled"), no read a part of a file.
TEST_F(LoginPrompt, ConnectsAndConfiguresWhileAnotherProcessSaves)
{
    SetupTest::TestServer server({"--user", "bob", "--password", "pw", "--instance", "inst"});
    ASSERT_TRUE(server.Ok());
    // Setup= names the same library so SQLConfigDataSource can load the configure routine.
    const std::string odbcinst = "[ZelvarODBC]\nDriver=" ZELVAR_DRIVER_PATH "\nSetup=" ZELVAR_DRIVER_PATH "\n";
    WriteFile(Dir() + "/odbcinst.ini", odbcinst);
    WriteFile(Dir() + "/odbc.ini",
              "[Keep1]\nDriver=ZelvarODBC\nHost=" + server.HostPort() + "\nInstance=inst\nUID=bob\n");
    std::string script;
    // The script repeats its step 4000 times so the configure dialogs of role 3 do not run out of
    // answers during the eight-second run.
    for (int i = 0; i < 4000; ++i) script += "dialog\nanswer yes\nclick 1\n";
    UseScript(script);

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    // Builds the null-separated attribute list for an add: "DSN=Keep1", the keys, and a
    // Description of (i % 7) * 130 characters, ended by an empty string. For i = 3 the description
    // holds 390 'd's. For multiples of 7 it is empty, so "Description=" ends in '=' and is left
    // out. The section thus grows and shrinks from run to run.
    auto attributes = [&](int i) {
        std::string list = "DSN=Keep1";
        for (std::string pair : {"Host=" + server.HostPort(), std::string("Instance=inst"), std::string("UID=bob"),
                                 "Description=" + std::string(static_cast<size_t>(i % 7) * 130, 'd')})
            if (pair.back() != '=') list += '\0' + pair;
        return list + '\0' + '\0';
    };
    // Children: 0 writes, 1 and 2 connect, 3 configures, 4 reads the file. Each
    // exits with its count of failures and prints the first.
    std::vector<pid_t> children;
    for (int role = 0; role < 5; ++role) {
        // The parent gets the child's pid, records it and goes on to the next role. The child (pid
        // 0) falls through and runs its role until the deadline.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid != 0) {
            children.push_back(pid);
            continue;
        }
        int failures = 0, runs = 0;
        // A child stops at the deadline or after 100 failures, whichever comes first.
        while (std::chrono::steady_clock::now() < until && failures < 100) {
            ++runs;
            if (role == 4) {
                const std::string text = ReadFile(Dir() + "/odbc.ini");
                const size_t at = text.find("[Keep1]\n");
                // A whole read finds the section header followed by all three keys; a file caught
                // mid-write would lack one of them.
                const bool whole = at != std::string::npos && text.find("\nUID=bob\n", at) != std::string::npos &&
                                   text.find("\nDriver=ZelvarODBC\n", at) != std::string::npos &&
                                   text.find("\nInstance=inst\n", at) != std::string::npos;
                // Only the first failure is printed, because failures++ yields 0 just once.
                if (!whole && failures++ == 0) std::fprintf(stderr, "role 4 read: %s\n", text.c_str());
                // Paced, not spinning: the other roles need the processor more.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            if (role == 0 || role == 3) {
                // Role 0 adds the data source with a list that varies by run. Role 3 configures it
                // with only its name, which opens the configure dialog the script answers.
                WORD request = role == 0 ? ODBC_ADD_DSN : ODBC_CONFIG_DSN;
                std::string list = role == 0 ? attributes(runs) : std::string("DSN=Keep1") + '\0' + '\0';
                if (!SQLConfigDataSource(nullptr, request, "ZelvarODBC", list.c_str())) {
                    DWORD code = 0;
                    char text[512] = {};
                    WORD len = 0;
                    SQLInstallerError(1, &code, text, sizeof text, &len);
                    if (failures++ == 0) std::fprintf(stderr, "role %d: %lu %s\n", role, (unsigned long)code, text);
                }
                continue;
            }
            // Roles 1 and 2 allocate fresh handles each run and connect without prompting, so a
            // connect that cannot read the section fails instead of asking.
            SQLHENV env = SQL_NULL_HENV;
            SQLHDBC dbc = SQL_NULL_HDBC;
            SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
            SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
            SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
            SQLCHAR in[] = "DSN=Keep1;PWD=pw";
            SQLRETURN rc = SQLDriverConnect(dbc, nullptr, in, SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
            if (SQL_SUCCEEDED(rc)) {
                SQLDisconnect(dbc);
            } else if (failures++ == 0) {
                std::fprintf(stderr, "role %d: %s\n", role, ZvTest::Diag(SQL_HANDLE_DBC, dbc).c_str());
            }
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
            SQLFreeHandle(SQL_HANDLE_ENV, env);
        }
        std::fprintf(stderr, "role %d: %d runs, %d failed\n", role, runs, failures);
        // _exit ends the child without running destructors or atexit handlers inherited from the
        // parent. It exits 1 after any failure and 2 if it completed at most one run; the parent
        // counts both as failure.
        _exit(failures > 0 ? 1 : runs > 1 ? 0 : 2);
    }
    // Bounded: the children stop at the deadline; a stuck one is killed.
    const auto hard = until + std::chrono::seconds(60);
    for (pid_t child : children) {
        int status = 0;
        // The parent polls each child every 20 ms with WNOHANG. It kills a child once the hard
        // deadline, 60 seconds past the run, has passed.
        while (waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > hard) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                ADD_FAILURE() << "a child did not finish";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // A child counts as passed only on a normal exit with status 0.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    }
    // Restores the plain files and removes the script variable, so later tests start as SetUp
    // expects.
    unsetenv("ZELVAR_UI_SCRIPT");
    WriteFile(Dir() + "/odbcinst.ini", "[ZelvarODBC]\nDriver=" ZELVAR_DRIVER_PATH "\n");
    WriteFile(Dir() + "/odbc.ini", "");
}

// Another program holding an exclusive flock on odbc.ini (any user who may read
// it can): a connect through a data source reads the file without waiting.
TEST_F(LoginPrompt, ConnectDoesNotWaitForALockOnTheFile)
{
    // Nothing listens on the host named here, so the connect fails with an unreachable-host error,
    // which proves the keys were read from the file.
    WriteFile(Dir() + "/odbc.ini", "[Locked]\nDriver=ZelvarODBC\nHost=127.0.0.1:1025\nInstance=inst\nUID=bob\n");
    SetupTest::FlockHolder holder(Dir() + "/odbc.ini", true);
    ASSERT_TRUE(holder.Held());
    std::string out;
    const auto start = std::chrono::steady_clock::now();
    SQLRETURN rc = DriverConnect("DSN=Locked;PWD=pw", SQL_DRIVER_NOPROMPT, out);
    const auto took = std::chrono::steady_clock::now() - start;
    // The keys were read (nothing listens on the host named there).
    EXPECT_FALSE(SQL_SUCCEEDED(rc));
    const std::string diagnostic = Diagnostic();
    EXPECT_NE(diagnostic.find("127.0.0.1:1025: not reachable"), std::string::npos) << diagnostic;
    // Finishing within a second shows the read did not block on the held lock.
    EXPECT_LT(took, std::chrono::seconds(1)) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    // The lock is released before the file is emptied for later tests.
    holder.Stop();
    WriteFile(Dir() + "/odbc.ini", "");
}

}  // namespace

// unixODBC's installer loads the built driver library as the driver's setup
// library and calls its ConfigDSN. The user of the dialog is a script named by
// ZELVAR_UI_SCRIPT, read by the library on its first dialog.
#include <gtest/gtest.h>

#include <odbcinst.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

std::string Read(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Write(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::trunc);
    out << text;
}

std::string IniValue(const std::string& section, const std::string& key)
{
    char buffer[1024] = {};
    SQLGetPrivateProfileString(section.c_str(), key.c_str(), "<absent>", buffer, sizeof buffer,
                               "odbc.ini");
    return buffer;
}

// Private installer files; the installer keeps the paths of its first call, so
// each process sets them once.
class ConfigDataSource : public ::testing::Test {
protected:
    static std::string Dir()
    {
        static const std::string dir = [] {
            std::string d = std::string(SETUP_TEST_BINARY_DIR) + "/e2e-" + std::to_string(getpid());
            std::string cmd = "mkdir -p '" + d + "'";
            if (std::system(cmd.c_str()) != 0) std::abort();
            setenv("ODBCSYSINI", d.c_str(), 1);
            setenv("ODBCINSTINI", "odbcinst.ini", 1);
            setenv("ODBCINI", (d + "/odbc.ini").c_str(), 1);
            setenv("ZELVARODBC_LOGPATH", d.c_str(), 1);
            return d;
        }();
        return dir;
    }

    void SetUp() override
    {
        Write(Dir() + "/odbcinst.ini", "[ZelvarODBC]\nDriver=" ZELVAR_DRIVER_PATH
                                       "\nSetup=" ZELVAR_DRIVER_PATH "\nPort=9111\n");
        Write(Dir() + "/odbc.ini", "[Sales]\nDriver=ZelvarODBC\nHost=h1:9111\nInstance=inst\n");
    }

    static void TearDownTestSuite()
    {
        std::string cmd = "rm -rf '" + Dir() + "'";
        if (std::system(cmd.c_str()) != 0) {
        }
    }

    // Names a UI script for the library; returns the path of the log it writes.
    static std::string UseScript(const std::string& actions)
    {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::string log = Dir() + "/" + name + ".log";
        Write(Dir() + "/" + name + ".script", "log " + log + "\n" + actions);
        setenv("ZELVAR_UI_SCRIPT", (Dir() + "/" + name + ".script").c_str(), 1);
        return log;
    }
};

TEST_F(ConfigDataSource, RemoveTakesTheDataSourceAway)
{
    ASSERT_TRUE(SQLConfigDataSource(nullptr, ODBC_REMOVE_DSN, "ZelvarODBC", "DSN=Sales\0"));
    EXPECT_EQ(IniValue("Sales", "Host"), "<absent>");
}

TEST_F(ConfigDataSource, AddThroughScriptedDialogWritesTheDataSource)
{
    std::string log = UseScript(
        "dialog\n"
        "type 1004 h7:9111\n"
        "type 1006 inst7\n"
        "type 1001 bob\n"
        "type 1002 secret\n"
        "click 1\n");
    ASSERT_TRUE(SQLConfigDataSource(nullptr, ODBC_ADD_DSN, "ZelvarODBC", "DSN=New7\0"));
    EXPECT_EQ(IniValue("New7", "Host"), "h7:9111");
    EXPECT_EQ(IniValue("New7", "Instance"), "inst7");
    EXPECT_EQ(IniValue("New7", "UID"), "bob");
    EXPECT_EQ(IniValue("New7", "Port"), "9111");  // from the driver's section
    EXPECT_EQ(Read(Dir() + "/odbc.ini").find("secret"), std::string::npos);
    EXPECT_NE(Read(log).find("dialog 105"), std::string::npos) << Read(log);
}

TEST_F(ConfigDataSource, ConfigureClosedWithoutOkChangesNothing)
{
    std::string log = UseScript(
        "dialog\n"
        "dump 1004\n"
        "type 1004 changed:1\n"
        "close\n");
    EXPECT_FALSE(SQLConfigDataSource(nullptr, ODBC_CONFIG_DSN, "ZelvarODBC", "DSN=Sales\0"));
    EXPECT_EQ(IniValue("Sales", "Host"), "h1:9111");
    EXPECT_NE(Read(log).find("dialog 205"), std::string::npos) << Read(log);
    EXPECT_NE(Read(log).find("item 1004: h1:9111"), std::string::npos) << Read(log);
}

TEST_F(ConfigDataSource, AddWithoutUserInterfaceFails)
{
    unsetenv("ZELVAR_UI_SCRIPT");
    EXPECT_FALSE(SQLConfigDataSource(nullptr, ODBC_ADD_DSN, "ZelvarODBC", "DSN=New8\0"));
    EXPECT_EQ(IniValue("New8", "Driver"), "<absent>");
}

}  // namespace

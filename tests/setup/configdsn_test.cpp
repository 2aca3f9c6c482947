// The installer entry, called as the installer calls it.
#include "Setup/ConfigDSN.h"

#include "Kit/DSI/DSIDriverSingleton.h"
#include "OdbcIniSandbox.h"
#include "Platform/UiBackend.h"
#include "Platform/UiResources.h"

#include <gtest/gtest.h>

#include <ostream>

#include <odbcinst.h>

#include <string>

using namespace ZelvarPlatform;
using SetupTest::OdbcIniSandbox;

namespace {

// The driver section names ZelvarODBC, and every data source below uses it; the two data sources
// let each removal case check that only the named one goes.
const char* const kOdbcInst = "[ZelvarODBC]\nDriver=/opt/zelvar/libzelvarodbc.so\n";
const char* const kOdbc = "[Sales]\nDriver=ZelvarODBC\nHost=h1:9111\nInstance=inst\n"
                          "[Other]\nDriver=ZelvarODBC\nHost=h2:9111\n";

// With a null key the installer returns the section's key names, so the count is above zero only
// when the section holds at least one key; a missing or empty section both read as absent.
bool SectionExists(const std::string& section)
{
    char buffer[1024] = {};
    return SQLGetPrivateProfileString(section.c_str(), nullptr, "", buffer, sizeof buffer, "odbc.ini") > 0;
}

// The default "<absent>" comes back only when the key is missing, so a test can tell a missing key
// from one stored with an empty value.
std::string IniValue(const std::string& section, const std::string& key)
{
    char buffer[1024] = {};
    SQLGetPrivateProfileString(section.c_str(), key.c_str(), "<absent>", buffer, sizeof buffer, "odbc.ini");
    return buffer;
}

// Attributes as the installer hands them over: the text ended by two NULs.
std::string List(const std::string& text) { return text + '\0'; }

// Each test starts from the same two INI files and a scripted UI, so no test sees another test's
// writes or dialogs.
class ConfigDSNTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This must run before any ConfigDSN call, because ConfigDSN reads and writes the data
        // sources through the installer.
        OdbcIniSandbox::Instance().Reset(kOdbcInst, kOdbc);
        // Dialogs opened by ConfigDSN go to m_ui, which runs the script set with OnNextDialog and
        // records each dialog it opens.
        SetUiBackend(&m_ui);
    }
    // The backend is cleared because m_ui is destroyed with the fixture; otherwise a pointer to it
    // would outlive the test.
    void TearDown() override { SetUiBackend(nullptr); }

    ScriptedUiBackend m_ui;
};

// One removal request: the request code, the attribute text given to ConfigDSN, and whether each
// of the two stored sections should remain.
struct RemoveCase {
    const char* name;
    WORD request;
    std::string attributes;  // may hold NULs
    bool sales, other;       // what is left
};

// Failure messages print only the case name, not the attribute bytes, which may hold NULs.
void PrintTo(const RemoveCase& c, std::ostream* os) { *os << c.name; }

class ConfigDSNRemove : public ConfigDSNTest, public ::testing::WithParamInterface<RemoveCase> {};

// A removal works with a null window and opens no dialog, and the driver singleton exists after
// the call.
TEST_P(ConfigDSNRemove, RemovesWithoutDialog)
{
    const RemoveCase& c = GetParam();
    // List adds one NUL and c_str supplies the second, so ConfigDSN sees the attributes ended by
    // two NULs.
    BOOL result = ConfigDSN(nullptr, c.request, "ZelvarODBC", List(c.attributes).c_str());
    EXPECT_EQ(result, TRUE);
    EXPECT_EQ(SectionExists("Sales"), c.sales);
    EXPECT_EQ(SectionExists("Other"), c.other);
    EXPECT_TRUE(m_ui.OpenedDialogs().empty());
    EXPECT_NE(Simba::DSI::GetDriverSingleton(), nullptr);
}

// In BackslashList, a backslash separates pairs, so DSN=Other is found after the Host pair and
// only Other is removed.
INSTANTIATE_TEST_SUITE_P(Cases, ConfigDSNRemove,
                         ::testing::Values(RemoveCase{"User", ODBC_REMOVE_DSN, "DSN=Sales", false, true},
                                           RemoveCase{"System", ODBC_REMOVE_SYS_DSN, "DSN=Other", true, false},
                                           // A NUL-separated list is read up to its first NUL.
                                           RemoveCase{"InstallerList", ODBC_REMOVE_DSN,
                                                      std::string("DSN=Sales\0DSN=Other\0\0", 22), false, true},
                                           RemoveCase{"BackslashList", ODBC_REMOVE_DSN, "Host=x\\DSN=Other", true,
                                                      false}),
                         [](const ::testing::TestParamInfo<RemoveCase>& info) { return info.param.name; });

// Request code 7 and a call with a null driver and null attributes both return FALSE before any
// dialog opens, and Sales stays stored.
TEST_F(ConfigDSNTest, UnknownRequestOrNullArgumentsShowNothing)
{
    EXPECT_EQ(ConfigDSN(nullptr, 7, "ZelvarODBC", List("DSN=Sales").c_str()), FALSE);
    EXPECT_EQ(ConfigDSN(nullptr, 0, nullptr, nullptr), FALSE);
    EXPECT_TRUE(m_ui.OpenedDialogs().empty());
    EXPECT_TRUE(SectionExists("Sales"));
}

TEST_F(ConfigDSNTest, AddWithOkWritesDataSourceWithDriverDefaults)
{
    // The add dialog comes prefilled from the attributes: the name in control 1003 and the host in
    // 1004. The script types an instance into 1006 and ends the dialog with control 1.
    m_ui.OnNextDialog([](HWND d) {
        EXPECT_EQ(UiGetText(d, 1003), u"Sales3");
        EXPECT_EQ(UiGetText(d, 1004), u"h9:9111");
        UiType(d, 1006, u"inst");
        EXPECT_TRUE(UiClick(d, 1));
    });
    // Setup is passed among the attributes but must not reach the stored data source, as the last
    // check shows.
    EXPECT_EQ(ConfigDSN(nullptr, ODBC_ADD_DSN, "ZelvarODBC", List("DSN=Sales3\\Host=h9:9111\\Setup=/x.so").c_str()),
              TRUE);
    EXPECT_EQ(m_ui.OpenedDialogs(), std::vector<int>{IDD_ADD_DSN});
    EXPECT_EQ(IniValue("Sales3", "Host"), "h9:9111");
    EXPECT_EQ(IniValue("Sales3", "Instance"), "inst");
    EXPECT_EQ(IniValue("Sales3", "Driver"), "ZelvarODBC");  // the driver, not its library
    EXPECT_EQ(IniValue("Sales3", "Setup"), "<absent>");
}

// Ending the dialog with control 2 makes ConfigDSN return FALSE, and the instance typed before it
// is not written.
TEST_F(ConfigDSNTest, AddEndedWithCancelWritesNothing)
{
    m_ui.OnNextDialog([](HWND d) {
        UiType(d, 1006, u"inst");
        UiClick(d, 2);
    });
    EXPECT_EQ(ConfigDSN(nullptr, ODBC_ADD_SYS_DSN, "ZelvarODBC", List("DSN=Sales3\\Host=h9:9111").c_str()), FALSE);
    EXPECT_FALSE(SectionExists("Sales3"));
}

// For a configure, a pair given in the attributes overrides the stored one, and a stored key that
// is not given is still shown. The port typed in the dialog is saved together with the given host.
TEST_F(ConfigDSNTest, ConfigureShowsGivenOverStoredValuesInDialog205)
{
    m_ui.OnNextDialog([](HWND d) {
        EXPECT_EQ(UiGetTemplateId(d), IDD_CONFIGURE_DSN);
        EXPECT_EQ(UiGetText(d, 1003), u"Sales");
        EXPECT_EQ(UiGetText(d, 1004), u"typed");  // the attribute given beats the stored value
        EXPECT_EQ(UiGetText(d, 1006), u"inst");   // stored, not given
        UiType(d, 1005, u"9222");
        EXPECT_TRUE(UiClick(d, 1));
    });
    EXPECT_EQ(ConfigDSN(nullptr, ODBC_CONFIG_DSN, "ZelvarODBC", List("DSN=Sales\\Host=typed").c_str()), TRUE);
    EXPECT_EQ(IniValue("Sales", "Port"), "9222");
    EXPECT_EQ(IniValue("Sales", "Host"), "typed");
}

// A configure names a stored data source, or shows nothing and says why.
TEST_F(ConfigDSNTest, ConfigureWithoutStoredNameIsRefusedWithoutDialog)
{
    // The three cases are a leading empty pair before DSN, an empty DSN value, and a name that is
    // not stored. The first two report a missing DSN; the third names the missing source.
    const struct {
        std::string attributes;
        const char* error;
    } cases[] = {{"\\DSN=Sales", "the DSN attribute is missing"},
                 {"DSN=\\Host=h1:9111", "the DSN attribute is missing"},
                 {"DSN=Sales3\\Host=h1:9111", "No data source named Sales3 is stored; nothing was configured."}};
    // This snapshot of the file lets the last check prove that none of the refused calls wrote
    // anything.
    const std::string before = OdbcIniSandbox::Instance().ReadOdbcIni();
    for (const auto& c : cases) {
        EXPECT_EQ(ConfigDSN(nullptr, ODBC_CONFIG_DSN, "ZelvarODBC", List(c.attributes).c_str()), FALSE);
        EXPECT_TRUE(m_ui.OpenedDialogs().empty()) << c.attributes;
        DWORD code = 0;
        char text[512] = {};
        WORD length = 0;
        // Record 1 of the installer's error queue holds the error posted by ConfigDSN; its code
        // must be ODBC_ERROR_INVALID_DSN and its text must contain the expected reason.
        ASSERT_EQ(SQLInstallerError(1, &code, text, sizeof text, &length), SQL_SUCCESS) << c.attributes;
        EXPECT_EQ(code, static_cast<DWORD>(ODBC_ERROR_INVALID_DSN));
        EXPECT_NE(std::string(text).find(c.error), std::string::npos) << text;
    }
    EXPECT_EQ(OdbcIniSandbox::Instance().ReadOdbcIni(), before);
}

// With no UI backend the add dialog cannot be shown, so the add returns FALSE and writes no
// section.
TEST_F(ConfigDSNTest, AddWithoutUserInterfaceFails)
{
    SetUiBackend(nullptr);
    EXPECT_EQ(ConfigDSN(nullptr, ODBC_ADD_DSN, "ZelvarODBC", List("DSN=Sales3").c_str()), FALSE);
    EXPECT_FALSE(SectionExists("Sales3"));
}

// One driver serves every call: none is made (and kept) per call.
TEST_F(ConfigDSNTest, EveryCallUsesTheOneDriver)
{
    // Request 7 fails, yet the driver singleton is still set up. A second call leaves the same
    // pointer, and the driver's module handle is the setup module's instance.
    ConfigDSN(nullptr, 7, "ZelvarODBC", List("").c_str());
    Simba::DSI::IDriver* first = Simba::DSI::GetDriverSingleton();
    ConfigDSN(nullptr, 7, "ZelvarODBC", List("").c_str());
    EXPECT_EQ(Simba::DSI::GetDriverSingleton(), first);
    EXPECT_NE(Simba::DSI::GetDriverSingleton(), nullptr);
    EXPECT_EQ(Simba::DSI::GetDriverModuleHandle(), Simba::RurevEduve::GetModuleInstance());
}

}  // namespace

// The Test Result dialog and the Test... buttons against a real test server.
#include "Setup/TestResultDialog.h"

#include "Core/ULConnectionDialog.h"
#include "OdbcIniSandbox.h"
#include "Platform/UiBackend.h"
#include "Platform/UiResources.h"
#include "Setup/ConfigDSN.h"
#include "Setup/ConfigurationDialog.h"
#include "Setup/DSNSettings.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

using namespace ZelvarPlatform;
using Simba::RurevEduve::DSNSettings;
using Simba::RurevEduve::TestResultDialog;
using Simba::Support::simba_wstring;
using SetupTest::TestServer;

namespace {

const std::u16string kSuccess = u"SUCCESS! \r\n\r\nSuccessfully connected to data source!";
const std::u16string kFailed = u"FAILED!\r\n\r\n";

// Every test connects to the instance "inst": the first successful connect of a
// process fixes the catalog name for all later ones.
std::vector<std::string> ServerArgs() { return {"--user", "bob", "--password", "pw", "--instance", "inst"}; }

std::u16string U(const std::string& s) { return simba_wstring(s).GetU16String(); }

class TestResultTest : public ::testing::Test {
protected:
    void SetUp() override { SetUiBackend(&m_ui); }
    void TearDown() override { SetUiBackend(nullptr); }

    // Runs the Test Result dialog over the settings; returns the text it showed.
    std::u16string RunTest(DSNSettings& settings)
    {
        std::u16string shown;
        m_ui.OnNextDialog([&](HWND d) {
            EXPECT_EQ(UiGetTemplateId(d), IDD_TEST_RESULT);
            shown = UiGetText(d, 1015);
            UiClose(d);  // Cancel and the close box do not end it
            EXPECT_TRUE(IsWindow(d));
            EXPECT_TRUE(UiClick(d, IDOK));
        });
        EXPECT_TRUE(TestResultDialog::Show(nullptr, &settings));
        return shown;
    }

    ScriptedUiBackend m_ui;
};

// Settings for the server at hostPort, instance "inst".
DSNSettings SettingsFor(const std::string& hostPort, const char* uid = "bob", const char* pwd = "pw")
{
    DSNSettings s;
    s.SetHost(U(hostPort));
    s.SetInstance(u"inst");
    s.SetUID(U(uid));
    s.SetPWD(U(pwd));
    return s;
}

TEST_F(TestResultTest, LoadResourceStringReadsTableOrSaysItCannot)
{
    EXPECT_EQ(Simba::RurevEduve::LoadResourceString(110).GetU16String(), kSuccess);
    EXPECT_EQ(Simba::RurevEduve::LoadResourceString(109).GetU16String(), kFailed);
    EXPECT_EQ(Simba::RurevEduve::LoadResourceString(4711).GetU16String(), u"Error loading the string.");
}

TEST_F(TestResultTest, SuccessfulConnectShowsSuccess)
{
    TestServer server(ServerArgs());
    ASSERT_TRUE(server.Ok());
    DSNSettings s = SettingsFor(server.HostPort());
    EXPECT_EQ(RunTest(s), kSuccess);
}

// A failure without message parameters: the test connects inside this process, so
// a later test of another instance meets the catalog name the first one fixed.
TEST_F(TestResultTest, SecondInstanceInSameProcessShowsGenericFailure)
{
    TestServer first(ServerArgs());
    TestServer second({"--user", "bob", "--password", "pw", "--instance", "other"});
    ASSERT_TRUE(first.Ok() && second.Ok());
    DSNSettings a = SettingsFor(first.HostPort());
    EXPECT_EQ(RunTest(a), kSuccess);
    DSNSettings b = a;
    b.SetHost(U(second.HostPort()));
    b.SetInstance(u"other");
    EXPECT_EQ(RunTest(b), kFailed + u"Could not connect to server.");
}

struct FailureCase {
    const char* name;
    const char* uid;
    const char* pwd;
    bool serverUp;
    const char* expectedStart;  // after "FAILED!\r\n\r\n"
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class TestResultFailure : public TestResultTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(TestResultFailure, ShowsFailedWithTheReason)
{
    const FailureCase& c = GetParam();
    TestServer server(ServerArgs());
    ASSERT_TRUE(server.Ok());
    std::string hostPort = server.HostPort();
    if (!c.serverUp) {
        // A port nothing listens on any more.
        TestServer gone(ServerArgs());
        ASSERT_TRUE(gone.Ok());
        hostPort = gone.HostPort();
    }
    DSNSettings s = SettingsFor(hostPort, c.uid, c.pwd);
    std::u16string text = RunTest(s);
    ASSERT_EQ(text.rfind(kFailed, 0), 0u) << simba_wstring(text).GetAsUTF8();
    std::u16string reason = text.substr(kFailed.size());
    EXPECT_EQ(reason.rfind(U(c.expectedStart), 0), 0u) << simba_wstring(reason).GetAsUTF8();
    EXPECT_EQ(reason.back(), u'\n');  // each parameter ends with a line feed
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TestResultFailure,
    ::testing::Values(FailureCase{"MissingPassword", "bob", "", true,
                                  "Connection Failed On Autentication- Login ID name or Password are missing."},
                      FailureCase{"WrongPassword", "bob", "nope", true, "Could not connect to server - "},
                      FailureCase{"ServerDown", "bob", "pw", false, "Could not connect to server - "}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// Test... in the configuration dialog tests what was typed without saving it.
TEST_F(TestResultTest, ConfigurationDialogTestUsesTypedValuesUnsaved)
{
    SetupTest::OdbcIniSandbox::Instance().Reset("[ZelvarODBC]\nDriver=/x.so\n");
    TestServer server(ServerArgs());
    ASSERT_TRUE(server.Ok());
    DSNSettings s;
    std::u16string shown;
    m_ui.OnNextDialog([&](HWND d) {
        UiType(d, 1003, u"New1");
        UiType(d, 1004, U(server.HostPort()));
        UiType(d, 1006, u"inst");
        UiType(d, 1001, u"bob");
        UiType(d, 1002, u"pw");
        EXPECT_TRUE(UiClick(d, 3));
        EXPECT_TRUE(IsWindow(d));  // still open after the test
        UiClick(d, 2);
    });
    m_ui.OnNextDialog([&](HWND d) {
        shown = UiGetText(d, 1015);
        UiClick(d, IDOK);
    });
    EXPECT_FALSE(
        Simba::RurevEduve::ConfigurationDialog::Show(nullptr, Simba::RurevEduve::GetModuleInstance(), &s, false));
    EXPECT_EQ(shown, kSuccess);
    EXPECT_EQ(s.GetHost().GetU16String(), U(server.HostPort()));
    EXPECT_EQ(SetupTest::OdbcIniSandbox::Instance().ReadOdbcIni().find("New1"), std::string::npos);
    EXPECT_EQ(m_ui.OpenedDialogs(), (std::vector<int>{IDD_ADD_DSN, IDD_TEST_RESULT}));
}

// Test... in the login dialog runs with the typed values, an empty password
// included, and the login dialog stays open; the map is not changed.
TEST_F(TestResultTest, LoginDialogTestWithEmptyPasswordShowsFailure)
{
    TestServer server(ServerArgs());
    ASSERT_TRUE(server.Ok());
    Simba::Support::DSIConnSettingRequestMap map;
    map.emplace(u"UID", Simba::Support::SettingValue(u"bob"));
    std::u16string shown;
    m_ui.OnNextDialog([&](HWND d) {
        UiType(d, 1004, U(server.HostPort()));
        UiType(d, 1006, u"inst");
        EXPECT_TRUE(UiClick(d, 3));
        EXPECT_TRUE(IsWindow(d));
        UiClick(d, 2);
    });
    m_ui.OnNextDialog([&](HWND d) {
        shown = UiGetText(d, 1015);
        UiClick(d, IDOK);
    });
    EXPECT_FALSE(Simba::RurevEduve::ULConnectionDialog::Show(nullptr, map, nullptr, false));
    EXPECT_EQ(shown, kFailed + u"Connection Failed On Autentication- Login ID name or Password are "
                               u"missing.\n");
    EXPECT_EQ(map.size(), 1u);
}

}  // namespace

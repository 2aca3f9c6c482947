// The configuration dialog driven by a scripted user.
#include "Setup/ConfigurationDialog.h"

#include "OdbcIniSandbox.h"
#include "TestServer.h"
#include "Platform/UiBackend.h"
#include "Platform/UiResources.h"
#include "Setup/ConfigDSN.h"
#include "Setup/ConfigErrorMessageSource.h"
#include "Setup/DSNSettings.h"

#include <gtest/gtest.h>

#include <ostream>

#include <odbcinst.h>

#include <string>

using namespace ZelvarPlatform;
using Simba::RurevEduve::ConfigurationDialog;
using Simba::RurevEduve::DSNSettings;
using Simba::RurevEduve::DSNSettingsMap;
using Simba::Support::simba_wstring;
using SetupTest::OdbcIniSandbox;

namespace {

// The driver section that the settings' Driver=ZelvarODBC points at; every test installs it beside
// its odbc.ini.
const char* const kOdbcInst = "[ZelvarODBC]\nDriver=/opt/zelvar/libzelvarodbc.so\n";

std::string IniValue(const std::string& section, const std::string& key)
{
    char buffer[1024] = {};
    // Reads through the installer from the sandboxed odbc.ini; "<absent>" comes back when the
    // section or key is missing, so a test can tell a key left unwritten from one written empty.
    SQLGetPrivateProfileString(section.c_str(), key.c_str(), "<absent>", buffer, sizeof buffer, "odbc.ini");
    return buffer;
}

// The six text fields plus the enabled state of OK and Test, so that one check can cover a whole
// dialog state.
struct Fields {
    std::u16string dsn, host, port, instance, uid, pwd;
    bool okEnabled, testEnabled;
};

Fields ReadFields(HWND d)
{
    // The ids as the tests use them: 1003 name, 1004 host, 1005 port, 1006 instance, 1001 user,
    // 1002 password; 1 is OK and 3 is Test, and 2 cancels.
    return {UiGetText(d, 1003), UiGetText(d, 1004), UiGetText(d, 1005), UiGetText(d, 1006),
            UiGetText(d, 1001), UiGetText(d, 1002), UiIsEnabled(d, 1),  UiIsEnabled(d, 3)};
}

class ConfigDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sales stores both Host and Server, and both Instance and Database, each pair with
        // different values, so a test can see which of the two the dialog shows and which one it
        // saves.
        OdbcIniSandbox::Instance().Reset(kOdbcInst, "[Sales]\nDriver=ZelvarODBC\nHost=h1:9111\nServer=s1:9111\n"
                                                    "Instance=inst\nDatabase=db\nUID=bob\n");
        SetScreenSize(1920, 1080);
        // m_ui belongs to the fixture, so TearDown clears the backend before m_ui is destroyed.
        SetUiBackend(&m_ui);
    }
    void TearDown() override { SetUiBackend(nullptr); }

    // A settings store as ConfigDSN prepares it for adding (false) or configuring (true).
    static void Prepare(DSNSettings& s, bool configure)
    {
        DSNSettingsMap attributes;
        attributes.emplace(u"Driver", u"ZelvarODBC");
        // Only a configure names the DSN; an add starts unnamed, which is why the add dialog's
        // name field reads empty.
        if (configure) attributes.emplace(u"DSN", u"Sales");
        s.ApplyAttributes(attributes);
        if (configure)
            s.LoadDSN();
        else
            s.LoadDriverDefaults();
    }

    bool Show(DSNSettings& s, bool configure, HWND parent = nullptr)
    {
        // True only when the dialog ended in a save; Cancel, a close or a dialog that cannot open
        // all give false.
        return ConfigurationDialog::Show(parent, Simba::RurevEduve::GetModuleInstance(), &s, configure);
    }

    ScriptedUiBackend m_ui;
};

TEST_F(ConfigDialogTest, AddEnablesButtonsOnlyWithNameHostAndInstance)
{
    DSNSettings s;
    Prepare(s, false);
    // The handler plays the user in the dialog that Show opens, so its EXPECTs run while Show is
    // running.
    m_ui.OnNextDialog([](HWND d) {
        EXPECT_EQ(UiGetTemplateId(d), IDD_ADD_DSN);
        EXPECT_EQ(UiGetText(d, 0), u"ZelvarODBC Configuration Dialog");
        Fields f = ReadFields(d);
        EXPECT_EQ(f.dsn, u"");
        EXPECT_FALSE(f.okEnabled);
        EXPECT_FALSE(f.testEnabled);
        // Clicking a disabled OK returns false and saves nothing.
        EXPECT_FALSE(UiClick(d, 1));

        EXPECT_TRUE(UiType(d, 1003, u"New1"));
        EXPECT_TRUE(UiType(d, 1004, u"h2:9111"));
        EXPECT_FALSE(UiIsEnabled(d, 1));
        EXPECT_TRUE(UiType(d, 1006, u" \t "));  // blanks only count as empty
        EXPECT_FALSE(UiIsEnabled(d, 1));
        EXPECT_TRUE(UiType(d, 1006, u"inst"));
        EXPECT_TRUE(UiIsEnabled(d, 1));
        EXPECT_TRUE(UiIsEnabled(d, 3));  // port, user and password may stay empty
        // Clearing the host disables both buttons again: they are rechecked after each edit, not
        // only once.
        EXPECT_TRUE(UiType(d, 1004, u""));
        EXPECT_FALSE(UiIsEnabled(d, 1));
        EXPECT_FALSE(UiIsEnabled(d, 3));
        UiClick(d, 2);
    });
    EXPECT_FALSE(Show(s, false));
    EXPECT_EQ(m_ui.OpenedDialogs(), std::vector<int>{IDD_ADD_DSN});
    EXPECT_EQ(OdbcIniSandbox::Instance().ReadOdbcIni().find("New1"), std::string::npos);
}

// Closed while OK could not save: the empty fields OK needs are the reason.
TEST_F(ConfigDialogTest, ClosedWithRequiredFieldsEmptyNamesThem)
{
    // Each row gives the name, host and instance typed and the field list the warning must name;
    // several names are joined with commas and a final "and".
    const struct {
        std::u16string dsn, host, instance;
        const char16_t* named;  // null: no reason noted
    } cases[] = {{u"New1", u"h2:9111", u"", u"Instance"},
                 {u"New1", u" ", u"", u"Host and Instance"},
                 {u"", u"", u"", u"Data Source, Host and Instance"},
                 {u"New1", u"h2:9111", u"inst", nullptr}};
    for (const auto& c : cases) {
        DSNSettings s;
        Prepare(s, false);
        m_ui.OnNextDialog([&](HWND d) {
            UiType(d, 1003, c.dsn);
            UiType(d, 1004, c.host);
            UiType(d, 1006, c.instance);
            // OK is clicked only when a required field is empty; the close that follows is what
            // records the reason.
            if (c.named != nullptr) { EXPECT_FALSE(UiClick(d, 1)); }  // disabled: does nothing
            UiClose(d);
        });
        EXPECT_FALSE(Show(s, false));
        const Simba::Support::ErrorException* last = ConfigurationDialog::LastWarning();
        // With all three fields filled, a close has nothing missing to report, so no warning is
        // recorded.
        if (c.named == nullptr) {
            EXPECT_EQ(last, nullptr);
            continue;
        }
        ASSERT_NE(last, nullptr);
        // A single parameter holds the whole joined list of fields, not one parameter per field.
        EXPECT_EQ(last->GetMessageKey().GetU16String(), u"FieldMissing");
        ASSERT_EQ(last->GetMessageParams().size(), 1u);
        EXPECT_EQ(last->GetMessageParams()[0].GetU16String(), c.named);
    }
    EXPECT_EQ(OdbcIniSandbox::Instance().ReadOdbcIni().find("New1"), std::string::npos);
}

TEST_F(ConfigDialogTest, AddWithOkSavesTrimmedFields)
{
    DSNSettings s;
    Prepare(s, false);
    m_ui.OnNextDialog([](HWND d) {
        UiType(d, 1003, u"  New1\t");
        UiType(d, 1004, u" h2:9111 ");
        UiType(d, 1005, u"9111");
        UiType(d, 1006, u"\tinst");
        UiType(d, 1001, u" bob ");
        UiType(d, 1002, u" pw ");
        EXPECT_TRUE(UiClick(d, 1));
    });
    // Show returns true and no message box appeared, so the save went through without a warning.
    EXPECT_TRUE(Show(s, false));
    EXPECT_TRUE(m_ui.MessageBoxes().empty());
    EXPECT_EQ(IniValue("New1", "Driver"), "ZelvarODBC");  // the driver, not its library  // the driver's section
    EXPECT_EQ(IniValue("New1", "Host"), "h2:9111");
    EXPECT_EQ(IniValue("New1", "Port"), "9111");
    EXPECT_EQ(IniValue("New1", "Instance"), "inst");
    EXPECT_EQ(IniValue("New1", "UID"), "bob");
    // The password is trimmed to "pw" and kept only in the settings object; odbc.ini has no PWD,
    // so the lookup returns the "<absent>" default.
    EXPECT_EQ(s.GetPWD().GetU16String(), u"pw");  // trimmed too, kept in memory only
    EXPECT_EQ(IniValue("New1", "PWD"), "<absent>");
}

// The Host and Instance fields show "Server" and "Database" over "Host" and
// "Instance", and write back to the keys they show: what is shown is saved.
TEST_F(ConfigDialogTest, ConfigureShowsServerAndDatabaseAndSavesThem)
{
    DSNSettings s;
    Prepare(s, true);
    m_ui.OnNextDialog([](HWND d) {
        EXPECT_EQ(UiGetTemplateId(d), IDD_CONFIGURE_DSN);
        Fields f = ReadFields(d);
        EXPECT_EQ(f.dsn, u"Sales");
        // The stored Server s1:9111 is shown rather than Host h1:9111, and Database db rather than
        // Instance inst.
        EXPECT_EQ(f.host, u"s1:9111");
        EXPECT_EQ(f.instance, u"db");
        EXPECT_EQ(f.uid, u"bob");
        EXPECT_TRUE(f.okEnabled);
        // The name cannot be changed here.
        EXPECT_FALSE(UiIsEnabled(d, 1003));
        EXPECT_TRUE(UiGetStyle(d, 1003) & ES_READONLY);
        EXPECT_FALSE(UiType(d, 1003, u"Renamed"));
        UiType(d, 1004, u"h3:9111");
        EXPECT_TRUE(UiClick(d, 1));
    });
    EXPECT_TRUE(Show(s, true));
    // The edit goes to Server, the key that was shown; Host, Database and Instance keep their
    // stored values.
    EXPECT_EQ(IniValue("Sales", "Server"), "h3:9111");
    EXPECT_EQ(IniValue("Sales", "Host"), "h1:9111");
    EXPECT_EQ(IniValue("Sales", "Database"), "db");
    EXPECT_EQ(IniValue("Sales", "Instance"), "inst");
}

struct WarningCase {
    const char* name;
    std::u16string dsn;
    std::u16string host;
    // When this is empty, the expected text is looked up under messageKey instead.
    std::u16string text;  // empty: the message file's text of the key
    const char* messageKey;
};

void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.name; }

class ConfigDialogWarning : public ConfigDialogTest, public ::testing::WithParamInterface<WarningCase> {};

// A failed OK shows a warning box captioned with the name typed and leaves the
// dialog open; Cancel then ends it with nothing saved.
TEST_P(ConfigDialogWarning, OkShowsWarningAndStaysOpen)
{
    const WarningCase& c = GetParam();
    DSNSettings s;
    Prepare(s, false);
    bool stillOpen = false;
    m_ui.OnNextDialog([&](HWND d) {
        UiType(d, 1003, c.dsn);
        UiType(d, 1004, c.host);
        UiType(d, 1006, u"inst");
        EXPECT_TRUE(UiClick(d, 1));
        // Checked inside the handler, after the failed OK: the window still exists and the name
        // field still holds what was typed.
        stillOpen = IsWindow(d) && UiGetText(d, 1003) == c.dsn;
        UiClick(d, 2);
    });
    EXPECT_FALSE(Show(s, false));
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(m_ui.MessageBoxes().size(), 1u);
    const auto& box = m_ui.MessageBoxes()[0];
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.type, MB_ICONWARNING | MB_OK);
    // The caption is the typed name trimmed, so a name with stray blanks is captioned without
    // them.
    EXPECT_EQ(box.caption, simba_wstring(c.dsn).GetTrimmed().GetU16String());
    if (!c.text.empty()) {
        EXPECT_EQ(box.text, c.text);
    } else {
        Simba::RurevEduve::ConfigErrorMessageSource messages;
        simba_wstring expected;
        // The expected text comes from the same message source the dialog uses, so this row does
        // not repeat the wording.
        ASSERT_TRUE(messages.LookupMessage(simba_wstring(c.messageKey), 1000, {}, expected))
            << "ConfigErrorMessages.xml not found or without the key";
        EXPECT_EQ(box.text, expected.GetU16String());
    }
}

// Rows: a bracket in the name, a host whose line break would add a Driver line to the section, and
// a tab in the name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigDialogWarning,
    ::testing::Values(WarningCase{"InvalidName", u"a[b", u"h1:9111", u"DSN Name is not valid\n", ""},
                      WarningCase{"ValueThatWouldAddIniLines", u"New1", u"h1:9111\nDriver=/tmp/x.so", u"Host\n", ""},
                      WarningCase{"ControlCharacterInName", u"a\tb", u"h1:9111", u"", "DSNError"}),
    [](const ::testing::TestParamInfo<WarningCase>& info) { return info.param.name; });

struct CenterCase {
    const char* name;
    // A rectangle with left equal to right, as in {0, 0, 0, 0}, means no parent window is made.
    RECT parent;  // empty: no parent
    int screenWidth, screenHeight;
    // -1: centred over the reference; -2: bottom edge on the screen's bottom; otherwise the exact
    // coordinate.
    int expectX, expectY;  // -1: centred over the reference
};

void PrintTo(const CenterCase& c, std::ostream* os) { *os << c.name; }

class ConfigDialogCenter : public ConfigDialogTest, public ::testing::WithParamInterface<CenterCase> {};

TEST_P(ConfigDialogCenter, PlacesDialogInsideDesktop)
{
    const CenterCase& c = GetParam();
    SetScreenSize(c.screenWidth, c.screenHeight);
    HWND parent = c.parent.right != c.parent.left ? UiCreateWindow(c.parent) : nullptr;
    DSNSettings s;
    Prepare(s, false);
    RECT r{};
    // The handler only records where the dialog was placed; it clicks nothing.
    m_ui.OnNextDialog([&](HWND d) { GetWindowRect(d, &r); });
    Show(s, false, parent);
    if (parent != nullptr) UiDestroyWindow(parent);
    int w = r.right - r.left, h = r.bottom - r.top;
    // The reference is the parent's rectangle, or the whole screen when there is no parent.
    RECT ref = parent != nullptr ? c.parent : RECT{0, 0, c.screenWidth, c.screenHeight};
    // OverParent expects x = (101 + 1101 - w) / 2. For LeftOfDesktop, centring would give (-900 -
    // 300 - w) / 2, which is negative, so the row expects 0.
    int x = c.expectX >= 0 ? c.expectX : (ref.left + ref.right - w) / 2;
    int y = c.expectY >= 0 ? c.expectY : (ref.top + ref.bottom - h) / 2;
    // BelowBottom: centring gives y = (900 + 1080 - h) / 2, which puts the bottom past 1080
    // whenever h > 180, so the row expects 1080 - h. AboveTop likewise expects 0.
    if (c.expectY == -2) y = c.screenHeight - h;
    EXPECT_EQ(r.left, x);
    EXPECT_EQ(r.top, y);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigDialogCenter,
                         ::testing::Values(CenterCase{"OverDesktop", {0, 0, 0, 0}, 1920, 1080, -1, -1},
                                           CenterCase{"OverParent", {101, 201, 1101, 901}, 1920, 1080, -1, -1},
                                           CenterCase{"LeftOfDesktop", {-900, 100, -300, 900}, 1920, 1080, 0, -1},
                                           CenterCase{"BelowBottom", {100, 900, 1000, 1080}, 1920, 1080, -1, -2},
                                           CenterCase{"AboveTop", {100, -700, 1000, -100}, 1920, 1080, -1, 0}),
                         [](const ::testing::TestParamInfo<CenterCase>& info) { return info.param.name; });

TEST_F(ConfigDialogTest, WithoutBackendDialogCannotOpen)
{
    // Undoes the backend that SetUp installed; with no backend the dialog cannot open, so Show
    // returns false.
    SetUiBackend(nullptr);
    DSNSettings s;
    Prepare(s, false);
    EXPECT_FALSE(Show(s, false));
}

}  // namespace

namespace {

// Upper-case keys, as the register script writes them, fill the fields, and Test
// connects to the host typed, not to the one stored.
TEST_F(ConfigDialogTest, TestUsesTheHostTypedOverUpperCaseKeys)
{
    // A local server that requires user bob, password pw and instance inst; Test succeeds only
    // with all three and the right address.
    SetupTest::TestServer server({"--user", "bob", "--password", "pw", "--instance", "inst"});
    ASSERT_TRUE(server.Ok());
    OdbcIniSandbox::Instance().Reset(kOdbcInst,
                                     "[Up]\nDriver=ZelvarODBC\nSERVER=127.0.0.1:1\nDATABASE=inst\nUID=bob\n");
    DSNSettings s;
    DSNSettingsMap attributes;
    attributes.emplace(u"Driver", u"ZelvarODBC");
    attributes.emplace(u"DSN", u"Up");
    s.ApplyAttributes(attributes);
    s.LoadDSN();
    std::u16string shownHost, shownInstance, result;
    // The first handler records the shown values, types the server's address and password, and
    // presses Test, which opens the next dialog; Cancel then ends the configure dialog.
    m_ui.OnNextDialog([&](HWND d) {
        shownHost = UiGetText(d, 1004);
        shownInstance = UiGetText(d, 1006);
        UiType(d, 1004, simba_wstring(server.HostPort()).GetU16String());
        UiType(d, 1002, u"pw");
        UiClick(d, 3);
        UiClick(d, 2);
    });
    m_ui.OnNextDialog([&](HWND d) {
        // The second handler is the Test result dialog: it reads the result text from 1015 and
        // closes with 1.
        result = UiGetText(d, 1015);
        UiClick(d, 1);
    });
    // False because the dialog ended in Cancel; the connection is judged only by the result text.
    EXPECT_FALSE(Show(s, true));
    EXPECT_EQ(shownHost, u"127.0.0.1:1");
    EXPECT_EQ(shownInstance, u"inst");
    EXPECT_EQ(result, u"SUCCESS! \r\n\r\nSuccessfully connected to data source!");
}

}  // namespace

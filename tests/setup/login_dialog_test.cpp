// The connection's login dialog driven by a scripted user.
#include "Core/ULConnectionDialog.h"

#include "Kit/Support/ErrorException.h"
#include "Kit/Support/FileLogger.h"

#include "Platform/UiBackend.h"
#include "Platform/UiResources.h"
#include "Setup/ConfigDSN.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace ZelvarPlatform;
using Simba::RurevEduve::ULConnectionDialog;
using Simba::Support::DSIConnSettingRequestMap;
using Simba::Support::SettingValue;
using Simba::Support::simba_wstring;

namespace {

// Builds a request map from literal key/value pairs, so each test states its starting settings in
// one expression.
DSIConnSettingRequestMap Map(std::initializer_list<std::pair<const char16_t*, const char16_t*>> pairs)
{
    DSIConnSettingRequestMap map;
    for (const auto& p : pairs) map.emplace(simba_wstring(p.first), SettingValue(p.second));
    return map;
}

// Flattens a request map into ordered UTF-16 strings so whole maps compare with ==. Note that
// operator[] on the result inserts an empty entry for a missing key: a lookup of an absent key
// reads as "" and grows the map.
std::map<std::u16string, std::u16string> Plain(const DSIConnSettingRequestMap& map)
{
    std::map<std::u16string, std::u16string> out;
    for (const auto& p : map) out[p.first.GetU16String()] = p.second.GetWStringValue().GetU16String();
    return out;
}

// Each test runs twice. The bool is passed as Show's last argument, and the instantiation below
// names true "RequiredOnly" and false "All".
class LoginDialogTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // A fixed screen keeps dialog placement the same from run to run. The backend is installed
        // per test and removed in TearDown, before m_ui is destroyed with the fixture.
        SetScreenSize(1920, 1080);
        SetUiBackend(&m_ui);
    }
    void TearDown() override { SetUiBackend(nullptr); }

    // Returns true when the scripted user ends the dialog with OK, and false on cancel or close,
    // as the tests below check.
    bool Show(DSIConnSettingRequestMap& map, HWND parent = nullptr)
    {
        return ULConnectionDialog::Show(Simba::RurevEduve::GetModuleInstance(), map, parent, GetParam());
    }

    // The scripted user: OnNextDialog queues a callback that runs while the next dialog is open
    // and acts on its controls.
    ScriptedUiBackend m_ui;
};

// With both Host and SERVER given, field 1004 shows SERVER. On OK only SERVER takes the edited
// text and Host is left as it was; the instance is also written under DATABASE.
TEST_P(LoginDialogTest, ShowsServerOverHostAndWritesServerOnOk)
{
    auto map = Map({{u"DSN", u"Sales"},
                    {u"Host", u"h1:1"},
                    {u"SERVER", u"s1:1"},
                    {u"UID", u"bob"},
                    {u"PWD", u"pw"},
                    {u"Port", u"9111"},
                    {u"Instance", u"inst"}});
    m_ui.OnNextDialog([](HWND d) {
        EXPECT_EQ(UiGetTemplateId(d), IDD_CONFIGURE_DSN);
        EXPECT_EQ(UiGetText(d, 0), u"Zelvar Connection Dialog");
        EXPECT_EQ(UiGetText(d, 1003), u"Sales");
        EXPECT_EQ(UiGetText(d, 1004), u"s1:1");
        EXPECT_EQ(UiGetText(d, 1001), u"bob");
        EXPECT_EQ(UiGetText(d, 1002), u"pw");
        EXPECT_EQ(UiGetText(d, 1005), u"9111");
        EXPECT_EQ(UiGetText(d, 1006), u"inst");
        // Focus starts on the server field.
        EXPECT_EQ(GetFocus(), GetDlgItem(d, 1004));
        EXPECT_FALSE(UiType(d, 1003, u"Other"));  // the name stays as it is
        UiType(d, 1004, u"s2:2");
        EXPECT_TRUE(UiClick(d, 1));
    });
    EXPECT_TRUE(Show(map));
    auto got = Plain(map);
    EXPECT_EQ(got[u"SERVER"], u"s2:2");
    EXPECT_EQ(got[u"Host"], u"h1:1");
    EXPECT_EQ(got[u"DATABASE"], u"inst");
    EXPECT_EQ(got[u"Instance"], u"inst");
    EXPECT_EQ(got[u"UID"], u"bob");
    EXPECT_EQ(got[u"DSN"], u"Sales");
}

TEST_P(LoginDialogTest, OkAtOnceOnEmptyMapStoresEmptyServerAndDatabase)
{
    DSIConnSettingRequestMap map;
    m_ui.OnNextDialog([](HWND d) {
        // Enabled as in the template until the first edit notification.
        EXPECT_TRUE(UiIsEnabled(d, 1));
        EXPECT_TRUE(UiClick(d, 1));
    });
    EXPECT_TRUE(Show(map));
    auto got = Plain(map);
    // The size is checked before the lookups below, since each operator[] on a missing key would
    // add an entry. The five keys are what OK writes into an empty map.
    EXPECT_EQ(got.size(), 5u);
    EXPECT_EQ(got[u"SERVER"], u"");
    EXPECT_EQ(got[u"DATABASE"], u"");
}

// Text typed before Cancel is discarded, and the whole map compares equal to the copy taken before
// the dialog.
TEST_P(LoginDialogTest, CancelLeavesMapUnchanged)
{
    auto map = Map({{u"UID", u"bob"}, {u"Instance", u"inst"}});
    auto before = Plain(map);
    m_ui.OnNextDialog([](HWND d) {
        UiType(d, 1001, u"eve");
        UiClick(d, 2);
    });
    EXPECT_FALSE(Show(map));
    EXPECT_EQ(Plain(map), before);
}

TEST_P(LoginDialogTest, FieldsTakeAtMost254CharactersUntrimmed)
{
    DSIConnSettingRequestMap map;
    // 300 characters are typed but only 254 reach SERVER. The blanks and the tab around UID are
    // stored as typed.
    const std::u16string longHost(300, u'h');
    m_ui.OnNextDialog([&](HWND d) {
        UiType(d, 1004, longHost);
        UiType(d, 1006, u"inst");
        UiType(d, 1001, u"  bob\t");
        UiClick(d, 1);
    });
    EXPECT_TRUE(Show(map));
    auto got = Plain(map);
    EXPECT_EQ(got[u"SERVER"], std::u16string(254, u'h'));
    EXPECT_EQ(got[u"UID"], u"  bob\t");
}

// After the first edit, buttons 1 and 3 stay disabled until both the server field 1004 and field
// 1006 hold text. Emptying the server again disables OK.
TEST_P(LoginDialogTest, OkAndTestNeedHostAndInstanceAfterFirstEdit)
{
    DSIConnSettingRequestMap map;
    m_ui.OnNextDialog([](HWND d) {
        UiType(d, 1001, u"bob");
        EXPECT_FALSE(UiIsEnabled(d, 1));
        EXPECT_FALSE(UiIsEnabled(d, 3));
        UiType(d, 1004, u"h1:9111");
        EXPECT_FALSE(UiIsEnabled(d, 1));
        UiType(d, 1006, u" ");  // any text counts here, blanks too
        EXPECT_TRUE(UiIsEnabled(d, 1));
        EXPECT_TRUE(UiIsEnabled(d, 3));
        UiType(d, 1004, u"");
        EXPECT_FALSE(UiIsEnabled(d, 1));
        // Closing the window ends the dialog like a cancel, so Show returns false.
        UiClose(d);
    });
    EXPECT_FALSE(Show(map));
}

TEST_P(LoginDialogTest, CentresOverParentWithinScreen)
{
    // The parent fills the screen's bottom-right corner (x 600 to 1000, y 500 to 700). A dialog
    // centred on it would reach beyond 1000 and 700, so it ends with its right and bottom edges on
    // the screen's.
    SetScreenSize(1000, 700);
    HWND parent = UiCreateWindow(RECT{600, 500, 1000, 700});
    DSIConnSettingRequestMap map;
    RECT r{};
    m_ui.OnNextDialog([&](HWND d) { GetWindowRect(d, &r); });
    Show(map, parent);
    UiDestroyWindow(parent);
    // Centred over the parent it would pass the screen's right and bottom edges.
    EXPECT_EQ(r.right, 1000);
    EXPECT_EQ(r.bottom, 700);
}

// A dialog that cannot open is not a cancel: the connect fails with IM008.
TEST_P(LoginDialogTest, CannotOpenWithoutBackend)
{
    // SetUp installed a backend; removing it here leaves the dialog nothing to open on, so Show
    // throws instead of returning false.
    SetUiBackend(nullptr);
    auto map = Map({{u"UID", u"bob"}});
    try {
        Show(map);
        ADD_FAILURE() << "no exception";
    } catch (const Simba::Support::ErrorException& e) {
        EXPECT_EQ(e.GetSqlState(), "IM008");
    }
    // The map keeps only its one key: nothing is written when the dialog never opened.
    EXPECT_EQ(Plain(map).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(BothProcedures, LoginDialogTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "RequiredOnly" : "All";
                         });

// The informational lines reach the dialog's log with "%" unchanged.
TEST(LoginDialogLog, InstanceWithPercentIsShownAndLoggedUnchanged)
{
    // Uses its own backend rather than the fixture's, with a null module instance and false as the
    // last argument.
    ScriptedUiBackend ui;
    SetUiBackend(&ui);
    auto map = Map({{u"Instance", u"a%sb%n"}});
    ui.OnNextDialog([](HWND d) {
        EXPECT_EQ(UiGetText(d, 1006), u"a%sb%n");
        UiType(d, 1004, u"h1:9111");
        EXPECT_TRUE(UiClick(d, 1));
    });
    EXPECT_TRUE(ULConnectionDialog::Show(nullptr, map, nullptr, false));
    SetUiBackend(nullptr);

    // GetDialogLog returns the same logger on each call. Flush comes before reading the file so
    // the lines just written are in it.
    auto* log = dynamic_cast<Simba::Support::FileLogger*>(ULConnectionDialog::GetDialogLog());
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(ULConnectionDialog::GetDialogLog(), log);  // one log per process
    log->Flush();
    std::ifstream in(log->GetFilePath());
    std::stringstream text;
    text << in.rdbuf();
    // The "%s" and "%n" in the value appear literally, so the text is not used as a format string.
    EXPECT_NE(text.str().find("SetDlgItemText :Instance a%sb%n. Thread ID: "), std::string::npos) << log->GetFilePath();
    EXPECT_NE(text.str().find("Database: a%sb%n. Thread ID: "), std::string::npos);
}

}  // namespace

namespace {

// Answers every dialog by typing a host and an instance named after the thread's
// own map, then OK; thread-safe, unlike the scripted backend.
class EchoBackend : public UiBackend {
public:
    // Derives host and database from the UID shown in field 1001. For UID user2 the map gets
    // SERVER user2-host and DATABASE user2-db, so a mix-up between threads shows as another
    // thread's name.
    void RunDialog(HWND d, int) override
    {
        std::u16string uid = UiGetText(d, 1001);
        UiType(d, 1004, uid + u"-host");
        UiType(d, 1006, uid + u"-db");
        UiClick(d, 1);
    }
    // Every message box is answered with OK.
    int ShowMessageBox(HWND, const std::u16string&, const std::u16string&, UINT) override { return IDOK; }
};

// Connections prompting at once on several threads each get their own map back.
TEST(LoginDialogThreads, EachDialogWritesItsOwnMap)
{
    EchoBackend ui;
    SetUiBackend(&ui);
    // Four threads each open 25 dialogs. Even rounds pass true as Show's last argument and odd
    // rounds pass false, so both procedures run at the same time.
    const int kThreads = 4, kRounds = 25;
    std::vector<DSIConnSettingRequestMap> maps(kThreads);
    // Each thread writes only its own element, so confirmed and maps need no lock; they are read
    // only after join.
    std::vector<int> confirmed(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r) {
                DSIConnSettingRequestMap map;
                std::u16string uid = u"user" + simba_wstring(std::to_string(t)).GetU16String();
                map.emplace(simba_wstring(u"UID"), SettingValue(simba_wstring(uid)));
                if (ULConnectionDialog::Show(nullptr, map, nullptr, r % 2 == 0)) ++confirmed[t];
                // Only the last round's map is kept for the checks below.
                maps[t] = map;
            }
        });
    }
    for (auto& th : threads) th.join();
    SetUiBackend(nullptr);
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(confirmed[t], kRounds);
        auto got = Plain(maps[t]);
        std::u16string uid = u"user" + simba_wstring(std::to_string(t)).GetU16String();
        EXPECT_EQ(got[u"SERVER"], uid + u"-host");
        EXPECT_EQ(got[u"DATABASE"], uid + u"-db");
    }
}

}  // namespace

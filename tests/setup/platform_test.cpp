// The dialog stand-in itself: what the dialogs rely on of it.
#include "Platform/UiBackend.h"
#include "Platform/UiResources.h"
#include "Platform/Win32UI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <thread>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace ZelvarPlatform;

namespace {

// Records what RecordingProc saw: every message in order and the wParam of each WM_COMMAND.
// endDuringInit makes it end the dialog while handling WM_INITDIALOG.
struct Seen {
    std::vector<UINT> messages;
    std::vector<WPARAM> commands;
    bool endDuringInit = false;
};
// Global because the dialog procedure is a plain function pointer with no context. SetUp points it
// at the fixture's record and TearDown clears it.
Seen* g_seen = nullptr;

INT_PTR RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    g_seen->messages.push_back(message);
    if (message == WM_COMMAND) g_seen->commands.push_back(wParam);
    if (message == WM_INITDIALOG && g_seen->endDuringInit) EndDialog(window, 42);
    // TRUE for WM_INITDIALOG and FALSE otherwise, so every other message, the close included, is
    // left unhandled.
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_seen = &m_seen;
        SetUiBackend(&m_ui);
    }
    void TearDown() override
    {
        SetUiBackend(nullptr);
        g_seen = nullptr;
    }
    // Opens the dialog whose template has the given id, with no owner and 0 as the init parameter.
    // It returns the EndDialog value, or 0 or -1 as the tests below show.
    INT_PTR Open(int id) { return DialogBoxParamW(nullptr, MAKEINTRESOURCEW(id), nullptr, &RecordingProc, 0); }
    Seen m_seen;
    ScriptedUiBackend m_ui;
};

TEST_F(PlatformTest, UnknownTemplateOrNoBackendFails)
{
    // An id with no template fails with -1, as does any dialog once the backend is gone. In
    // neither case does the procedure get a message, and a message box returns 0.
    EXPECT_EQ(Open(4711), -1);
    SetUiBackend(nullptr);
    EXPECT_EQ(Open(IDD_TEST_RESULT), -1);
    EXPECT_TRUE(m_seen.messages.empty());
    EXPECT_EQ(MessageBoxW(nullptr, u"x", u"y", MB_OK), 0);
}

TEST_F(PlatformTest, DialogThatIgnoresCloseEndsWithZeroAndIsDestroyed)
{
    HWND seen = nullptr;
    m_ui.OnNextDialog([&](HWND d) {
        seen = d;
        // A click on an id the dialog lacks is refused.
        EXPECT_FALSE(UiClick(d, 4711));
    });
    // The procedure never calls EndDialog, so the dialog ends with 0 once the user's callback
    // returns. Its window handle is no longer valid afterwards.
    EXPECT_EQ(Open(IDD_TEST_RESULT), 0);
    EXPECT_FALSE(IsWindow(seen));
    ASSERT_GE(m_seen.messages.size(), 4u);
    EXPECT_EQ(m_seen.messages.front(), WM_INITDIALOG);
    // Destruction ends the message sequence: WM_DESTROY second to last, WM_NCDESTROY last.
    EXPECT_EQ(m_seen.messages[m_seen.messages.size() - 2], WM_DESTROY);
    EXPECT_EQ(m_seen.messages.back(), WM_NCDESTROY);
    // The close box arrived as IDCANCEL.
    EXPECT_NE(std::find(m_seen.commands.begin(), m_seen.commands.end(), MAKEWPARAM(IDCANCEL, BN_CLICKED)),
              m_seen.commands.end());
}

TEST_F(PlatformTest, EndDialogDuringInitialisationSkipsTheUser)
{
    m_seen.endDuringInit = true;
    // The value passed to EndDialog in WM_INITDIALOG is returned, and the backend never sees the
    // dialog.
    EXPECT_EQ(Open(IDD_ADD_DSN), 42);
    EXPECT_TRUE(m_ui.OpenedDialogs().empty());
}

TEST_F(PlatformTest, TextNotificationsAndTruncatedReads)
{
    m_ui.OnNextDialog([](HWND d) {
        g_seen->commands.clear();
        // Setting text on the multi-line control 1015 from code sends no WM_COMMAND, and the
        // scripted user cannot type into it.
        SetDlgItemTextW(d, 1015, u"multi-line: no notification");
        EXPECT_TRUE(g_seen->commands.empty());
        EXPECT_FALSE(UiType(d, 1015, u"read-only"));
        char16_t buffer[5];
        // A 5-character buffer takes 4 characters and the terminator. WM_GETTEXTLENGTH still
        // reports the full 27 characters.
        EXPECT_EQ(GetDlgItemTextW(d, 1015, buffer, 5), 4u);
        EXPECT_EQ(std::u16string(buffer), u"mult");
        EXPECT_EQ(SendDlgItemMessageW(d, 1015, WM_GETTEXTLENGTH, 0, 0), 27);
        // An unknown control id copies nothing but still writes the terminator.
        EXPECT_EQ(GetDlgItemTextW(d, 4711, buffer, 5), 0u);
        EXPECT_EQ(buffer[0], u'\0');
        // A property stores the pointer given and returns it by name; an unset name reads as null.
        EXPECT_TRUE(SetPropW(d, u"InputMap", buffer));
        EXPECT_EQ(GetPropW(d, u"InputMap"), buffer);
        EXPECT_EQ(GetPropW(d, u"Other"), nullptr);
        EXPECT_TRUE(UiClick(d, IDOK));
    });
    Open(IDD_TEST_RESULT);
    // A handle of a window that is gone is refused everywhere.
    EXPECT_EQ(GetPropW(reinterpret_cast<HWND>(&m_seen), u"InputMap"), nullptr);
    RECT r{1, 2, 3, 4};
    EXPECT_FALSE(GetWindowRect(reinterpret_cast<HWND>(&m_seen), &r));
    EXPECT_EQ(r.left, 1);
}

TEST_F(PlatformTest, LoadStringTruncatesToTheBuffer)
{
    char16_t buffer[8];
    // The buffer of 8 holds the 7 characters of the string plus the terminator. An unknown string
    // id and a zero-size buffer both return 0.
    EXPECT_EQ(LoadStringW(nullptr, IDS_TEST_FAILED, buffer, 8), 7);
    EXPECT_EQ(std::u16string(buffer), u"FAILED!");
    EXPECT_EQ(LoadStringW(nullptr, 4711, buffer, 8), 0);
    EXPECT_EQ(LoadStringW(nullptr, IDS_TEST_FAILED, buffer, 0), 0);
}

struct ScriptCase {
    const char* name;
    const char* text;
    bool loads;
};
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class ScriptFile : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptFile, LoadsOnlyWellFormedScripts)
{
    // The process id in the name keeps concurrent test runs from sharing a file.
    std::string path = std::string(SETUP_TEST_BINARY_DIR) + "/script-" + std::to_string(getpid());
    {
        std::ofstream out(path);
        out << GetParam().text;
    }
    ScriptedUiBackend b;
    std::string error;
    EXPECT_EQ(b.LoadScriptFile(path, &error), GetParam().loads) << error;
    // A script that loads leaves the error empty; a refused one explains why.
    EXPECT_EQ(error.empty(), GetParam().loads);
    std::remove(path.c_str());
}

// "Full" mixes a comment line, a dialog with and without a template id, text with blanks, a line
// ended by CR LF, and focus, dump and close steps. "press" is no known action, and "click" needs
// an id.
INSTANTIATE_TEST_SUITE_P(Cases, ScriptFile,
                         ::testing::Values(ScriptCase{"Full",
                                                      "# c\ndialog 105\ntype 1004 h1 with blanks\r\nclick 1\n"
                                                      "dialog\nfocus 1005\ndump 1004\nclose\n",
                                                      true},
                                           ScriptCase{"Empty", "", true},
                                           ScriptCase{"UnknownAction", "dialog\npress 1\n", false},
                                           ScriptCase{"MissingId", "dialog\nclick\n", false}),
                         [](const ::testing::TestParamInfo<ScriptCase>& info) { return info.param.name; });

TEST(ScriptFileMissing, IsReported)
{
    ScriptedUiBackend b;
    std::string error;
    // A script path that cannot be opened fails with an error text.
    EXPECT_FALSE(b.LoadScriptFile("/nonexistent/zv-ui-script", &error));
    EXPECT_FALSE(error.empty());
}

TEST(Utf16Text, RoundTripsAndReplacesInvalidInput)
{
    EXPECT_EQ(Utf8ToUtf16("Z\xc3\xbcrich \xf0\x9f\x98\x80"), u"Z\u00fcrich \U0001F600");
    EXPECT_EQ(Utf16ToUtf8(u"Z\u00fcrich \U0001F600"), "Z\xc3\xbcrich \xf0\x9f\x98\x80");
    // A stray 0xff byte and a lead byte with nothing after it each become U+FFFD. A lone high
    // surrogate becomes U+FFFD encoded in UTF-8.
    EXPECT_EQ(Utf8ToUtf16("a\xff"
                          "b\xc3"),
              u"a\uFFFDb\uFFFD");
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xef\xbf\xbd");
}

}  // namespace

namespace {

// The script's log: written like the driver's logs, never with a password's text.
TEST(ScriptLog, IsPrivateRefusesSymlinksAndHidesPasswords)
{
    std::string dir = std::string(SETUP_TEST_BINARY_DIR) + "/scriptlog-" + std::to_string(getpid());
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    std::string target = dir + "/target";
    {
        std::ofstream t(target);
        t << "kept\n";
    }
    // The first pass logs to a plain file. The second makes the log path a symbolic link to target
    // and expects the target left as it was.
    for (bool viaSymlink : {false, true}) {
        std::string log = dir + (viaSymlink ? "/link.log" : "/ui.log");
        if (viaSymlink) { ASSERT_EQ(symlink(target.c_str(), log.c_str()), 0); }
        std::string script = dir + "/script";
        {
            std::ofstream s(script);
            // The script types a password into field 1002, dumps fields 1002 and 1001 to the log,
            // and clicks 2, which the procedure below turns into EndDialog.
            s << "log " << log << "\ndialog\ntype 1002 s3cret\ndump 1002\ndump 1001\nclick 2\n";
        }
        ScriptedUiBackend ui;
        ASSERT_TRUE(ui.LoadScriptFile(script, nullptr));
        SetUiBackend(&ui);
        DialogBoxParamW(
            nullptr, MAKEINTRESOURCEW(IDD_CONFIGURE_DSN), nullptr,
            [](HWND w, UINT m, WPARAM p, LPARAM) -> INT_PTR {
                if (m == WM_COMMAND && LOWORD(p) == 2) EndDialog(w, 0);
                return m == WM_INITDIALOG;
            },
            0);
        SetUiBackend(nullptr);
        std::ifstream in(viaSymlink ? target : log);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (viaSymlink) {
            EXPECT_EQ(text, "kept\n");  // not written through the link
        } else {
            // Dumping the password field logs a placeholder instead of its text, while field 1001
            // is logged as usual.
            EXPECT_NE(text.find("item 1002: (password not shown)"), std::string::npos) << text;
            EXPECT_NE(text.find("item 1001: "), std::string::npos) << text;
            EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
            struct stat st {};
            ASSERT_EQ(stat(log.c_str(), &st), 0);
            // The log file is created readable and writable by its owner only.
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        }
    }
    EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

// A backend that may serve several threads: it only reads where the dialog is.
class PlacementBackend : public UiBackend {
public:
    // Reads the rectangle without the lock and takes the lock only to append, so dialogs on
    // several threads can run at once.
    void RunDialog(HWND dialog, int) override
    {
        RECT r{};
        GetWindowRect(dialog, &r);
        std::lock_guard<std::mutex> guard(m_lock);
        m_rects.push_back(r);
    }
    int ShowMessageBox(HWND, const std::u16string&, const std::u16string&, UINT) override { return IDOK; }
    std::vector<RECT> Rects()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_rects;
    }

private:
    std::mutex m_lock;
    std::vector<RECT> m_rects;
};

INT_PTR CentringProc(HWND window, UINT message, WPARAM, LPARAM)
{
    if (message == WM_INITDIALOG) {
        // What the setup's dialogs do: centre over the desktop.
        RECT d{}, r{};
        GetWindowRect(GetDesktopWindow(), &d);
        GetWindowRect(window, &r);
        // For a 1920-wide desktop and a dialog 400 wide, left becomes (1920 - 400) / 2 = 760.
        // MoveWindow keeps the size and changes only the position.
        int w = r.right - r.left, h = r.bottom - r.top;
        MoveWindow(window, (d.right - w) / 2, (d.bottom - h) / 2, w, h, FALSE);
    }
    return FALSE;
}

// Dialogs opened on two threads at once place themselves from the same screen
// (a data race here shows under ThreadSanitizer).
TEST(ConcurrentDialogs, TwoThreadsOpenDialogsAtOnce)
{
    SetScreenSize(1920, 1080);
    PlacementBackend ui;
    SetUiBackend(&ui);
    auto open = [] {
        for (int i = 0; i < 50; ++i)
            DialogBoxParamW(nullptr, MAKEINTRESOURCEW(IDD_TEST_RESULT), nullptr, &CentringProc, 0);
    };
    std::thread a(open), b(open);
    a.join();
    b.join();
    SetUiBackend(nullptr);
    std::vector<RECT> rects = ui.Rects();
    // Two threads of 50 dialogs each give 100 rectangles, each centred horizontally on the
    // 1920-wide screen.
    ASSERT_EQ(rects.size(), 100u);
    for (const RECT& r : rects) EXPECT_EQ(r.left, (1920 - (r.right - r.left)) / 2);
}

}  // namespace

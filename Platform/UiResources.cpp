// The dialog templates (controls, ids, texts) and the string table of the
// setup and login dialogs.
#include "Platform/UiResources.h"

#include <map>

namespace ZelvarPlatform {
namespace {

// Window style shared by all three templates; the two data-source dialogs add DS_CENTER, which
// BuildDialog uses to place them in the middle of the screen, while the test-result dialog stays
// at the origin.
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS;
// Style of an editable single-line field; UiType accepts it because it has neither WS_DISABLED nor
// ES_READONLY, unlike the data-source field of dialog 205, whose style is spelled out with both.
constexpr DWORD kEdit = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
// Labels all carry id -1, so a lookup by id -1 finds only the first label of a dialog.
constexpr DWORD kLabel = WS_GROUP | SS_LEFT;
constexpr DWORD kDefButton = BS_DEFPUSHBUTTON | WS_TABSTOP;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP;

using C = ControlClass;

// Built once on first use as a function-local static, so the pointers FindDialogTemplate hands out
// stay valid for the rest of the process. DialogBoxParamW gives first focus to the first enabled
// tab stop: field 1003 in dialog 105 but the OK button in 205.
const std::vector<DialogTemplate>& Dialogs()
{
    // clang-format off
    static const std::vector<DialogTemplate> dialogs = {
        {IDD_ADD_DSN, u"RurevEduve Login", 277, 281, kDialogStyle | DS_CENTER, {
            {1003, C::Edit, u"", 70, 26, 124, 16, kEdit},
            {1004, C::Edit, u"", 69, 50, 124, 16, kEdit},
            {1005, C::Edit, u"", 69, 71, 124, 16, kEdit},
            {1006, C::Edit, u"", 68, 94, 124, 16, kEdit},
            {1001, C::Edit, u"", 69, 166, 124, 16, kEdit},
            {1002, C::Edit, u"", 70, 207, 124, 16, kEdit | ES_PASSWORD},
            {1, C::Button, u"OK", 133, 260, 50, 14, kDefButton},
            {2, C::Button, u"Cancel", 196, 260, 50, 14, kButton},
            {-1, C::Static, u"Data Source:", 18, 26, 44, 14, kLabel},
            {-1, C::Static, u"Login ID:", 15, 166, 44, 14, kLabel},
            {-1, C::Static, u"Password:", 14, 208, 44, 14, kLabel},
            {-1, C::Static, u"Host:", 18, 51, 44, 14, kLabel},
            {-1, C::Static, u"Port:", 17, 73, 44, 14, kLabel},
            {-1, C::Static, u"Instance:", 16, 100, 44, 14, kLabel},
            {3, C::Button, u"Test...", 72, 260, 50, 14, kDefButton},
        }},
        {IDD_CONFIGURE_DSN, u"RurevEduve Login", 277, 274, kDialogStyle | DS_CENTER, {
            {1, C::Button, u"OK", 121, 242, 50, 14, kDefButton},
            {2, C::Button, u"Cancel", 189, 241, 50, 14, kButton},
            {1001, C::Edit, u"", 68, 154, 124, 16, kEdit},
            {-1, C::Static, u"Data Source:", 18, 26, 44, 14, kLabel},
            {-1, C::Static, u"Login ID:", 13, 154, 44, 14, kLabel},
            {-1, C::Static, u"Password:", 12, 185, 44, 14, kLabel},
            {1002, C::Edit, u"", 68, 184, 124, 16, kEdit | ES_PASSWORD},
            {1003, C::Edit, u"", 70, 26, 124, 16, WS_DISABLED | ES_READONLY | WS_TABSTOP | ES_AUTOHSCROLL},
            {-1, C::Static, u"Host:", 18, 51, 44, 14, kLabel},
            {-1, C::Static, u"Port:", 17, 73, 44, 14, kLabel},
            {-1, C::Static, u"Instance:", 16, 100, 44, 14, kLabel},
            {1004, C::Edit, u"", 69, 50, 124, 16, kEdit},
            {1005, C::Edit, u"", 69, 71, 124, 16, kEdit},
            {1006, C::Edit, u"", 68, 94, 124, 16, kEdit},
            {3, C::Button, u"Test...", 51, 241, 50, 14, kDefButton},
        }},
        {IDD_TEST_RESULT, u"Test Result", 309, 94, kDialogStyle, {
            {1, C::Button, u"OK", 252, 73, 50, 14, kDefButton},
            {1015, C::Edit, u"", 7, 7, 275, 53, ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
        }},
    };
    // clang-format on
    return dialogs;
}

const std::map<UINT, std::u16string>& Strings()
{
    // Texts keep their Windows line breaks (\r\n); LoadStringW copies them as they are.
    static const std::map<UINT, std::u16string> strings = {
        {IDS_TEST_FAILED, u"FAILED!\r\n\r\n"},
        {IDS_TEST_SUCCESS, u"SUCCESS! \r\n\r\nSuccessfully connected to data source!"},
    };
    return strings;
}

}  // namespace

// Linear search by id over the few templates; the first match wins.
const DialogTemplate* FindDialogTemplate(int id)
{
    for (const DialogTemplate& d : Dialogs()) {
        if (d.id == id) return &d;
    }
    return nullptr;
}

// The returned pointer refers into the static table and stays valid; null for an unknown id.
const std::u16string* FindResourceString(UINT id)
{
    auto it = Strings().find(id);
    return it == Strings().end() ? nullptr : &it->second;
}

}  // namespace ZelvarPlatform

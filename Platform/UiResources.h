// The library's dialog templates and string table, as the in-memory dialogs use them.
#pragma once

#include "Platform/Win32UI.h"

#include <string>
#include <vector>

namespace ZelvarPlatform {

enum class ControlClass { Button, Edit, Static };

struct ControlTemplate {
    int id;
    ControlClass kind;
    std::u16string text;
    int x, y, cx, cy;  // dialog units
    DWORD style;       // besides WS_CHILD | WS_VISIBLE
};

struct DialogTemplate {
    int id;
    std::u16string caption;
    int cx, cy;  // dialog units
    DWORD style;
    std::vector<ControlTemplate> controls;  // template order = tab order
};

// Buttons and fields of the data-source dialogs 105 and 205.
namespace DsnDialogControls {
constexpr int ID_OK = 1;
constexpr int ID_CANCEL = 2;
constexpr int ID_TEST = 3;
constexpr int IDC_UID = 1001;
constexpr int IDC_PWD = 1002;
constexpr int IDC_DSN = 1003;
constexpr int IDC_HOST = 1004;
constexpr int IDC_PORT = 1005;
constexpr int IDC_INSTANCE = 1006;

// True for the dialogs' edit fields, IDC_UID to IDC_INSTANCE.
constexpr bool IsField(int id) { return id >= IDC_UID && id <= IDC_INSTANCE; }

// OK and Test are enabled together.
inline void EnableOkAndTest(HWND window, BOOL enable)
{
    EnableWindow(GetDlgItem(window, ID_OK), enable);
    EnableWindow(GetDlgItem(window, ID_TEST), enable);
}
}  // namespace DsnDialogControls

// What a dialog procedure returns for a message it does not handle itself:
// the window's destruction is taken as handled.
constexpr INT_PTR DefaultDialogResult(UINT message)
{
    return (message == WM_DESTROY || message == WM_NCDESTROY) ? TRUE : FALSE;
}

// Dialog ids and string ids of the library's resources.
constexpr int IDD_ADD_DSN = 105;
constexpr int IDD_CONFIGURE_DSN = 205;
constexpr int IDD_TEST_RESULT = 28444;
constexpr UINT IDS_TEST_FAILED = 109;
constexpr UINT IDS_TEST_SUCCESS = 110;

// Null when the library holds no such resource.
const DialogTemplate* FindDialogTemplate(int id);
const std::u16string* FindResourceString(UINT id);

}  // namespace ZelvarPlatform

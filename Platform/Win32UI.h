// Minimal in-memory stand-in for the Win32 dialog and resource calls used by the
// setup and login dialogs. There is no display: a dialog is a window object in
// memory, and whoever "uses" it is a pluggable UiBackend. Without a backend,
// DialogBoxParamW fails with -1 and MessageBoxW with 0.
#pragma once

#include <sqltypes.h>  // BOOL, WORD, DWORD, HWND, HINSTANCE

#include <cstdint>
#include <string>

using UINT = unsigned int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using INT_PTR = std::intptr_t;
using LRESULT = std::intptr_t;
using HANDLE = void*;

#ifndef TRUE
// Defined only when the included headers have not already defined TRUE and FALSE, so an existing
// definition is kept.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Edges in screen coordinates: width is right - left and height is bottom - top.
struct RECT {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// Messages and notifications.
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
// GetItemText sends this first and sizes its buffer to the length plus one for the terminator.
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr WORD BN_CLICKED = 0;
constexpr WORD EN_SETFOCUS = 0x0100;
constexpr WORD EN_KILLFOCUS = 0x0200;
// Edit notification codes arrive in the high word of a WM_COMMAND wParam; DialogProc reacts only
// to EN_CHANGE.
constexpr WORD EN_CHANGE = 0x0300;

// Dialog results and message boxes.
constexpr int IDOK = 1;
// ConfigurationDialog::Show reports success only for IDOK; OnOK replaces a stored data source only
// on IDYES.
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_YESNO = 0x4;
// The low four bits pick the button set: (MB_YESNO | MB_ICONQUESTION) & MB_TYPEMASK = 0x24 & 0xF =
// 0x4, so yes/no buttons.
constexpr UINT MB_TYPEMASK = 0xF;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONERROR = 0x10;
// MB_ICONWARNING (0x30) contains the bit of MB_ICONERROR (0x10), so an icon must be compared on
// its whole value, not tested bit by bit.
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;

// System metrics.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;

// Window and control styles used by the templates.
constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_CHILD = 0x40000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_DISABLED = 0x08000000u;
constexpr DWORD WS_CAPTION = 0x00C00000u;
constexpr DWORD WS_BORDER = 0x00800000u;
constexpr DWORD WS_VSCROLL = 0x00200000u;
constexpr DWORD WS_SYSMENU = 0x00080000u;
constexpr DWORD WS_GROUP = 0x00020000u;
constexpr DWORD WS_TABSTOP = 0x00010000u;
constexpr DWORD DS_MODALFRAME = 0x80u;
constexpr DWORD DS_SETFONT = 0x40u;
constexpr DWORD DS_FIXEDSYS = 0x8u;
constexpr DWORD DS_CENTER = 0x800u;
constexpr DWORD ES_MULTILINE = 0x4u;
constexpr DWORD ES_PASSWORD = 0x20u;
constexpr DWORD ES_AUTOHSCROLL = 0x80u;
constexpr DWORD ES_READONLY = 0x800u;
constexpr DWORD BS_PUSHBUTTON = 0x0u;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1u;
constexpr DWORD BS_AUTOCHECKBOX = 0x3u;
constexpr DWORD SS_LEFT = 0x0u;

// The control id sits in the low word and the notification in the high word: MAKEWPARAM(7, 0x0300)
// = 0x03000007, so LOWORD gives 7 and HIWORD gives 0x0300. Bits above 32 are masked off.
constexpr WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr WPARAM MAKEWPARAM(WORD low, WORD high)
{
    return static_cast<WPARAM>(low) | (static_cast<WPARAM>(high) << 16);
}
// A resource named by number.
inline const char16_t* MAKEINTRESOURCEW(int id)
{
    // The id is cut to 16 bits and carried as the pointer's value, never as text, so the result
    // must not be dereferenced; 65537 becomes 1.
    return reinterpret_cast<const char16_t*>(static_cast<std::uintptr_t>(static_cast<WORD>(id)));
}

// Dialogs.
INT_PTR DialogBoxParamW(HINSTANCE instance, const char16_t* templateName, HWND parent, DLGPROC dialogProc,
                        LPARAM initParam);
// The result given here is what DialogBoxParamW returns: the configuration dialog ends with 0 on
// Cancel and IDOK after a save.
BOOL EndDialog(HWND dialog, INT_PTR result);
HWND GetDlgItem(HWND dialog, int id);
BOOL SetDlgItemTextW(HWND dialog, int id, const char16_t* text);
// Returns the count of characters copied, which GetItemText uses to build its string instead of
// the reported length.
UINT GetDlgItemTextW(HWND dialog, int id, char16_t* buffer, int maxCount);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);

// Windows.
BOOL SetWindowTextW(HWND window, const char16_t* text);
int GetWindowTextW(HWND window, char16_t* buffer, int maxCount);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
HWND SetFocus(HWND window);
HWND GetFocus();
BOOL SetPropW(HWND window, const char16_t* name, HANDLE data);
HANDLE GetPropW(HWND window, const char16_t* name);
HANDLE RemovePropW(HWND window, const char16_t* name);
HWND GetParent(HWND window);
HWND GetDesktopWindow();
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
int GetSystemMetrics(int index);
BOOL IsWindow(HWND window);

// Message boxes and string resources.
int MessageBoxW(HWND owner, const char16_t* text, const char16_t* caption, UINT type);
int LoadStringW(HINSTANCE instance, UINT id, char16_t* buffer, int maxCount);

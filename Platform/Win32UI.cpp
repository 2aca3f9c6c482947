// The in-memory dialog windows: creation from templates, controls and their
// texts, messages, the modal loop and message boxes through the UI back end.
#include "Platform/Win32UI.h"

#include "Platform/UiBackend.h"
#include "Platform/UiResources.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

using namespace ZelvarPlatform;

namespace {

// Desktop is the one static window, TopLevel comes from UiCreateWindow, Dialog from
// DialogBoxParamW and Control from each entry of a dialog template.
enum class Kind { Desktop, TopLevel, Dialog, Control };

// A handle is the address of one of these; it is only read through after Resolve finds it in the
// registry or it matches the desktop.
struct Window {
    Kind kind = Kind::TopLevel;
    ControlClass controlClass = ControlClass::Static;
    int id = 0;                // control id, or the template id of a dialog
    Window* parent = nullptr;  // dialog: its owner; control: its dialog
    std::u16string text;
    DWORD style = 0;
    RECT rect;  // screen coordinates
    std::map<std::u16string, HANDLE> props;
    std::vector<std::unique_ptr<Window>> children;
    // dialogs only
    DLGPROC proc = nullptr;
    // Set by EndDialog; DialogBoxParamW checks it after initialisation and after the backend
    // returns to decide what happens next.
    bool ended = false;
    INT_PTR result = 0;
    Window* focus = nullptr;
    UINT check = 0;  // check boxes
};

// Every live top-level, dialog and control window, but not the desktop; reads and writes take
// g_registryLock.
std::mutex g_registryLock;
std::unordered_set<const Window*>& Registry()
{
    static std::unordered_set<const Window*> registry;
    return registry;
}

std::atomic<UiBackend*> g_backend{nullptr};
std::atomic<int> g_screenWidth{1920};
std::atomic<int> g_screenHeight{1080};

// The desktop's rectangle follows the screen size; it is read from that, never
// stored, as dialogs on several threads read it at once.
Window& Desktop()
{
    static Window desktop = [] {
        Window w;
        w.kind = Kind::Desktop;
        return w;
    }();
    return desktop;
}

RECT ScreenRect() { return {0, 0, g_screenWidth.load(), g_screenHeight.load()}; }

HWND ToHandle(Window* w) { return static_cast<HWND>(w); }

void Register(Window* w)
{
    std::lock_guard<std::mutex> guard(g_registryLock);
    Registry().insert(w);
}

// Focus is per thread, so dialogs running on different threads do not take focus from each other.
thread_local Window* t_focus = nullptr;

// Clears the thread's focus if it is this window or one of its direct children, then drops the
// window and its children from the registry; grandchildren are not visited, as BuildDialog gives a
// dialog only one level of controls.
void Unregister(Window* w)
{
    if (t_focus == w || (t_focus != nullptr && t_focus->parent == w)) t_focus = nullptr;
    std::lock_guard<std::mutex> guard(g_registryLock);
    for (auto& child : w->children) Registry().erase(child.get());
    Registry().erase(w);
}

// The window behind a handle, or null for a handle that names none of ours.
Window* Resolve(HWND handle)
{
    if (handle == nullptr) return nullptr;
    if (handle == static_cast<HWND>(&Desktop())) return &Desktop();
    std::lock_guard<std::mutex> guard(g_registryLock);
    auto it = Registry().find(static_cast<const Window*>(handle));
    return it == Registry().end() ? nullptr : const_cast<Window*>(*it);
}

Window* Item(HWND dialog, int id)
{
    Window* d = Resolve(dialog);
    if (d == nullptr) return nullptr;
    for (auto& child : d->children)
        if (child->id == id) return child.get();
    return nullptr;
}

// Dialog units to pixels for the dialogs' 8-point font.
int DluX(int v) { return v * 3 / 2; }
// Example: dialog 105 of 277 x 281 units becomes 415 x 456 pixels, as 277*3/2 = 415 and 281*13/8 =
// 456 in integer division.
int DluY(int v) { return v * 13 / 8; }

bool IsSingleLineEdit(const Window* w)
{
    return w->kind == Kind::Control && w->controlClass == ControlClass::Edit && (w->style & ES_MULTILINE) == 0;
}

INT_PTR Dispatch(Window* dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (dialog == nullptr || dialog->proc == nullptr) return 0;
    return dialog->proc(ToHandle(dialog), message, wParam, lParam);
}

// Sends WM_COMMAND to the control's dialog with the control id in the low word and the code in the
// high word, e.g. MAKEWPARAM(1004, EN_CHANGE) for typing into the host field; controls outside a
// dialog notify nobody.
void Notify(Window* control, WORD code)
{
    if (control->parent == nullptr || control->parent->kind != Kind::Dialog) return;
    Dispatch(control->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(control->id), code),
             reinterpret_cast<LPARAM>(ToHandle(control)));
}

void SetText(Window* w, const char16_t* text)
{
    w->text = text == nullptr ? std::u16string() : std::u16string(text);
    // A single-line edit reports every change of its text, also a programmatic one.
    if (IsSingleLineEdit(w)) Notify(w, EN_CHANGE);
}

// Copies at most maxCount - 1 units and always terminates: with text "Port" and maxCount 3 it
// writes "Po" and returns 2; a null buffer or a non-positive count writes nothing and returns 0.
UINT CopyText(const std::u16string& text, char16_t* buffer, int maxCount)
{
    if (buffer == nullptr || maxCount <= 0) return 0;
    size_t n = std::min(text.size(), static_cast<size_t>(maxCount - 1));
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), buffer);
    buffer[n] = u'\0';
    return static_cast<UINT>(n);
}

Window* DialogOf(Window* w)
{
    while (w != nullptr && w->kind != Kind::Dialog) w = w->parent;
    return w;
}

// Builds the window tree without registering it; the caller registers it. Example on a 1920 x 1080
// screen: dialog 105 (415 x 456 pixels) lands at (752, 312), and field 1003 at 70 units across
// starts at 752 + 105 = 857.
std::unique_ptr<Window> BuildDialog(const DialogTemplate& tpl, Window* owner, DLGPROC proc)
{
    auto dialog = std::make_unique<Window>();
    dialog->kind = Kind::Dialog;
    dialog->id = tpl.id;
    dialog->parent = owner;
    dialog->text = tpl.caption;
    dialog->style = tpl.style;
    dialog->proc = proc;
    int w = DluX(tpl.cx), h = DluY(tpl.cy);
    int x = 0, y = 0;
    if (tpl.style & DS_CENTER) {
        x = (g_screenWidth.load() - w) / 2;
        y = (g_screenHeight.load() - h) / 2;
    }
    dialog->rect = {x, y, x + w, y + h};
    for (const ControlTemplate& ct : tpl.controls) {
        auto c = std::make_unique<Window>();
        c->kind = Kind::Control;
        c->controlClass = ct.kind;
        c->id = ct.id;
        c->parent = dialog.get();
        c->text = ct.text;
        c->style = ct.style | WS_CHILD | WS_VISIBLE;
        c->rect = {x + DluX(ct.x), y + DluY(ct.y), x + DluX(ct.x + ct.cx), y + DluY(ct.y + ct.cy)};
        dialog->children.push_back(std::move(c));
    }
    return dialog;
}

// The backend named by ZELVAR_UI_SCRIPT (read again when the variable changes).
UiBackend* BackendFromEnvironment()
{
    static std::mutex lock;
    static std::string loadedPath;
    static std::unique_ptr<ScriptedUiBackend> backend;
    // Not for a process that runs with privileges its caller lacks.
    const char* path = secure_getenv("ZELVAR_UI_SCRIPT");
    std::lock_guard<std::mutex> guard(lock);
    // An unset or empty variable drops the cached backend, so a later non-empty value loads
    // afresh.
    if (path == nullptr || *path == '\0') {
        loadedPath.clear();
        backend.reset();
        return nullptr;
    }
    // The file is loaded again when the path changes, and on every call while the last load
    // failed, since a failed load leaves the backend null.
    if (backend == nullptr || loadedPath != path) {
        auto b = std::make_unique<ScriptedUiBackend>();
        std::string error;
        backend = b->LoadScriptFile(path, &error) ? std::move(b) : nullptr;
        loadedPath = path;
    }
    return backend.get();
}

// The terminal's user, made once and kept: a nested dialog uses it while the
// outer one runs.
UiBackend* BackendFromTerminal()
{
    static std::mutex lock;
    static std::unique_ptr<TerminalUiBackend> backend;
    std::lock_guard<std::mutex> guard(lock);
    // Opening is retried on each call until it succeeds; the foreground check is repeated every
    // time, so a process moved to the background gets null.
    if (backend == nullptr) backend = TerminalUiBackend::Open();
    return backend != nullptr && backend->InForeground() ? backend.get() : nullptr;
}

UiBackend* CurrentBackend()
{
    UiBackend* b = g_backend.load();
    if (b == nullptr) b = BackendFromEnvironment();
    // The terminal is used only when the variable is absent altogether: set to an empty string or
    // to a file that fails to load, it leaves no backend, and DialogBoxParamW then returns -1 and
    // MessageBoxW 0.
    if (b == nullptr && secure_getenv("ZELVAR_UI_SCRIPT") == nullptr) b = BackendFromTerminal();
    return b;
}

}  // namespace

namespace ZelvarPlatform {

// The backend is not owned and must outlive every dialog and message box that may use it.
void SetUiBackend(UiBackend* backend) { g_backend.store(backend); }
UiBackend* GetUiBackend() { return CurrentBackend(); }

void SetScreenSize(int width, int height)
{
    g_screenWidth.store(width);
    g_screenHeight.store(height);
}

// A user can only reach the controls of a dialog that is still up.
static Window* UserItem(HWND dialog, int id)
{
    Window* d = Resolve(dialog);
    // A control of an ended dialog is unreachable, though the dialog stays registered until
    // DialogBoxParamW unregisters it.
    if (d == nullptr || (d->kind == Kind::Dialog && d->ended)) return nullptr;
    return Item(dialog, id);
}

bool UiFocus(HWND dialog, int id)
{
    Window* c = UserItem(dialog, id);
    if (c == nullptr || (c->style & WS_DISABLED)) return false;
    SetFocus(ToHandle(c));
    return true;
}

bool UiType(HWND dialog, int id, const std::u16string& text)
{
    Window* c = UserItem(dialog, id);
    if (c == nullptr || c->controlClass != ControlClass::Edit || (c->style & WS_DISABLED) || (c->style & ES_READONLY))
        return false;
    SetFocus(ToHandle(c));
    c = UserItem(dialog, id);  // the focus change may have ended the dialog
    if (c == nullptr) return false;
    // Assigned directly instead of through SetText so that EN_CHANGE goes out once, from the next
    // line.
    c->text = text;
    Notify(c, EN_CHANGE);
    return true;
}

bool UiClick(HWND dialog, int id)
{
    Window* c = UserItem(dialog, id);
    if (c == nullptr || c->controlClass != ControlClass::Button || (c->style & WS_DISABLED)) return false;
    // The dialog procedure sees BN_CLICKED as WM_COMMAND and may end the dialog from there.
    Notify(c, BN_CLICKED);
    return true;
}

void UiClose(HWND dialog)
{
    Window* d = Resolve(dialog);
    if (d == nullptr || d->kind != Kind::Dialog || d->ended) return;
    // Sends IDCANCEL with no control handle; whether the dialog ends is up to its procedure.
    Dispatch(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

std::u16string UiGetText(HWND dialog, int id)
{
    // Uses Resolve and Item, not UserItem, so texts stay readable after the dialog has ended,
    // until DialogBoxParamW returns.
    Window* w = id == 0 ? Resolve(dialog) : Item(dialog, id);
    return w == nullptr ? std::u16string() : w->text;
}

bool UiIsEnabled(HWND dialog, int id)
{
    Window* c = Item(dialog, id);
    return c != nullptr && (c->style & WS_DISABLED) == 0;
}

DWORD UiGetStyle(HWND dialog, int id)
{
    Window* c = Item(dialog, id);
    return c == nullptr ? 0 : c->style;
}

bool UiIsOpen(HWND dialog)
{
    Window* d = Resolve(dialog);
    return d != nullptr && d->kind == Kind::Dialog && !d->ended;
}

std::vector<UiControl> UiControls(HWND dialog)
{
    std::vector<UiControl> controls;
    Window* d = Resolve(dialog);
    if (d == nullptr) return controls;
    for (auto& child : d->children)
        controls.push_back({child->id, child->controlClass, child->style, child->text, child->rect});
    return controls;
}

int UiGetTemplateId(HWND dialog)
{
    Window* d = Resolve(dialog);
    return d != nullptr && d->kind == Kind::Dialog ? d->id : 0;
}

HWND UiCreateWindow(const RECT& rect)
{
    auto* w = new Window();
    w->kind = Kind::TopLevel;
    w->rect = rect;
    Register(w);
    return ToHandle(w);
}

void UiDestroyWindow(HWND window)
{
    Window* w = Resolve(window);
    if (w == nullptr || w->kind != Kind::TopLevel) return;
    Unregister(w);
    delete w;
}

}  // namespace ZelvarPlatform

INT_PTR DialogBoxParamW(HINSTANCE, const char16_t* templateName, HWND parent, DLGPROC dialogProc, LPARAM initParam)
{
    auto id = reinterpret_cast<std::uintptr_t>(templateName);
    // A template given by number arrives as a pointer whose value is at most 0xFFFF; a real string
    // name, a missing procedure, an unknown template or no backend all give -1.
    if (id > 0xFFFF || dialogProc == nullptr) return -1;  // only numbered templates exist
    const DialogTemplate* tpl = FindDialogTemplate(static_cast<int>(id));
    UiBackend* backend = CurrentBackend();
    if (tpl == nullptr || backend == nullptr) return -1;

    // An owner that is not one of our windows (e.g. the caller's own toolkit) is ignored.
    std::unique_ptr<Window> dialog = BuildDialog(*tpl, Resolve(parent), dialogProc);
    Window* d = dialog.get();
    // Registered before WM_INITDIALOG so the procedure can reach its controls through GetDlgItem.
    Register(d);
    for (auto& child : d->children) Register(child.get());

    // First enabled tab stop in template order: field 1003 for dialog 105, the OK button for 205
    // and 28444.
    Window* firstTab = nullptr;
    for (auto& child : d->children)
        if ((child->style & WS_TABSTOP) && !(child->style & WS_DISABLED)) {
            firstTab = child.get();
            break;
        }
    // The procedure receives that control in wParam; a nonzero return asks for it to get focus,
    // and an EndDialog during initialisation skips the backend.
    INT_PTR setDefaultFocus = Dispatch(d, WM_INITDIALOG, reinterpret_cast<WPARAM>(ToHandle(firstTab)), initParam);
    if (setDefaultFocus && firstTab != nullptr && !d->ended) SetFocus(ToHandle(firstTab));

    if (!d->ended) backend->RunDialog(ToHandle(d), d->id);
    if (!d->ended) UiClose(ToHandle(d));
    INT_PTR result = d->ended ? d->result : 0;

    // Destruction messages go out even when initialisation ended the dialog; after Unregister the
    // Window itself is freed as dialog goes out of scope, once result has been read.
    Dispatch(d, WM_DESTROY, 0, 0);
    Dispatch(d, WM_NCDESTROY, 0, 0);
    Unregister(d);
    return result;
}

BOOL EndDialog(HWND dialog, INT_PTR result)
{
    Window* d = Resolve(dialog);
    if (d == nullptr || d->kind != Kind::Dialog) return FALSE;
    // Only marks the dialog; DialogBoxParamW notices the mark after the current step, and a second
    // call overwrites the result.
    d->ended = true;
    d->result = result;
    return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) { return ToHandle(Item(dialog, id)); }

BOOL SetDlgItemTextW(HWND dialog, int id, const char16_t* text)
{
    Window* c = Item(dialog, id);
    if (c == nullptr) return FALSE;
    // Through SetText, so setting a single-line edit during WM_INITDIALOG already sends EN_CHANGE
    // to the procedure.
    SetText(c, text);
    return TRUE;
}

UINT GetDlgItemTextW(HWND dialog, int id, char16_t* buffer, int maxCount)
{
    Window* c = Item(dialog, id);
    if (c == nullptr) {
        CopyText(std::u16string(), buffer, maxCount);
        return 0;
    }
    return CopyText(c->text, buffer, maxCount);
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = Resolve(window);
    if (w == nullptr) return 0;
    // Text and check messages work on any window; other messages reach the procedure only of a
    // dialog, and return 0 elsewhere.
    switch (message) {
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    case WM_GETTEXT: return CopyText(w->text, reinterpret_cast<char16_t*>(lParam), static_cast<int>(wParam));
    case WM_SETTEXT: SetText(w, reinterpret_cast<const char16_t*>(lParam)); return TRUE;
    case BM_GETCHECK: return w->check;
    case BM_SETCHECK: w->check = static_cast<UINT>(wParam); return 0;
    default: return w->kind == Kind::Dialog ? Dispatch(w, message, wParam, lParam) : 0;
    }
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendMessageW(GetDlgItem(dialog, id), message, wParam, lParam);
}

UINT IsDlgButtonChecked(HWND dialog, int id)
{
    return static_cast<UINT>(SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0));
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check)
{
    if (Item(dialog, id) == nullptr) return FALSE;
    SendDlgItemMessageW(dialog, id, BM_SETCHECK, check, 0);
    return TRUE;
}

BOOL SetWindowTextW(HWND window, const char16_t* text)
{
    Window* w = Resolve(window);
    if (w == nullptr || w->kind == Kind::Desktop) return FALSE;
    SetText(w, text);
    return TRUE;
}

int GetWindowTextW(HWND window, char16_t* buffer, int maxCount)
{
    Window* w = Resolve(window);
    if (w == nullptr) {
        CopyText(std::u16string(), buffer, maxCount);
        return 0;
    }
    return static_cast<int>(CopyText(w->text, buffer, maxCount));
}

BOOL EnableWindow(HWND window, BOOL enable)
{
    Window* w = Resolve(window);
    if (w == nullptr) return FALSE;
    // Returns the earlier state: TRUE when the window was disabled before, e.g. enabling a
    // disabled OK button returns TRUE.
    BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    if (enable)
        w->style &= ~WS_DISABLED;
    else
        w->style |= WS_DISABLED;
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND window)
{
    Window* w = Resolve(window);
    return w != nullptr && (w->style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

HWND SetFocus(HWND window)
{
    Window* w = Resolve(window);
    Window* previous = t_focus;
    // The previous focus may belong to a window already destroyed; then it counts as none and gets
    // no EN_KILLFOCUS.
    if (previous != nullptr && Resolve(ToHandle(previous)) == nullptr) previous = nullptr;
    if (w == nullptr) return ToHandle(previous);
    if (previous == w) return ToHandle(previous);
    // The new focus is recorded before the notifications, so a procedure calling GetFocus from
    // EN_KILLFOCUS already sees the new control.
    t_focus = w;
    if (Window* d = DialogOf(w)) d->focus = w;
    if (previous != nullptr && previous->controlClass == ControlClass::Edit && previous->kind == Kind::Control)
        Notify(previous, EN_KILLFOCUS);
    if (w->kind == Kind::Control && w->controlClass == ControlClass::Edit) Notify(w, EN_SETFOCUS);
    return ToHandle(previous);
}

HWND GetFocus()
{
    Window* w = t_focus;
    return Resolve(ToHandle(w)) == nullptr ? nullptr : ToHandle(w);
}

BOOL SetPropW(HWND window, const char16_t* name, HANDLE data)
{
    Window* w = Resolve(window);
    if (w == nullptr || name == nullptr) return FALSE;
    w->props[name] = data;
    return TRUE;
}

HANDLE GetPropW(HWND window, const char16_t* name)
{
    Window* w = Resolve(window);
    if (w == nullptr || name == nullptr) return nullptr;
    auto it = w->props.find(name);
    return it == w->props.end() ? nullptr : it->second;
}

HANDLE RemovePropW(HWND window, const char16_t* name)
{
    Window* w = Resolve(window);
    if (w == nullptr || name == nullptr) return nullptr;
    auto it = w->props.find(name);
    if (it == w->props.end()) return nullptr;
    HANDLE data = it->second;
    w->props.erase(it);
    return data;
}

HWND GetParent(HWND window)
{
    Window* w = Resolve(window);
    return w == nullptr ? nullptr : ToHandle(w->parent);
}

HWND GetDesktopWindow() { return ToHandle(&Desktop()); }

BOOL GetWindowRect(HWND window, RECT* rect)
{
    Window* w = Resolve(window);
    if (w == nullptr || rect == nullptr) return FALSE;
    *rect = w->kind == Kind::Desktop ? ScreenRect() : w->rect;
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL)
{
    Window* w = Resolve(window);
    if (w == nullptr || w->kind == Kind::Desktop) return FALSE;
    // Children move by the same offset and keep their size: moving a dialog from (752, 312) to (0,
    // 0) shifts each control by (-752, -312).
    int dx = x - w->rect.left, dy = y - w->rect.top;
    w->rect = {x, y, x + width, y + height};
    for (auto& child : w->children) {
        child->rect.left += dx;
        child->rect.right += dx;
        child->rect.top += dy;
        child->rect.bottom += dy;
    }
    return TRUE;
}

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN: return g_screenWidth.load();
    case SM_CYSCREEN: return g_screenHeight.load();
    default: return 0;
    }
}

BOOL IsWindow(HWND window) { return Resolve(window) != nullptr ? TRUE : FALSE; }

int MessageBoxW(HWND owner, const char16_t* text, const char16_t* caption, UINT type)
{
    UiBackend* backend = CurrentBackend();
    if (backend == nullptr) return 0;
    // An owner that is not ours is passed on as null, and a null caption becomes "Error".
    return backend->ShowMessageBox(ToHandle(Resolve(owner)), text == nullptr ? std::u16string() : std::u16string(text),
                                   caption == nullptr ? u"Error" : std::u16string(caption), type);
}

int LoadStringW(HINSTANCE, UINT id, char16_t* buffer, int maxCount)
{
    const std::u16string* s = FindResourceString(id);
    // Unknown ids, a null buffer or a non-positive size give 0; a long string is cut to maxCount -
    // 1 units.
    if (s == nullptr || buffer == nullptr || maxCount <= 0) return 0;
    return static_cast<int>(CopyText(*s, buffer, maxCount));
}

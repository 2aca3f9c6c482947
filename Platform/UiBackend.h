// The "user" of the in-memory dialogs. A backend is called once a modal dialog is
// initialised and acts on it (types, clicks) until it returns; a dialog still open
// then gets the close box (IDCANCEL), and one that ignores that is ended with 0.
#pragma once

#include "Kit/Support/UnicodeConvert.h"
#include "Platform/UiResources.h"
#include "Platform/Win32UI.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ZelvarPlatform {

class UiBackend {
public:
    virtual ~UiBackend() = default;
    virtual void RunDialog(HWND dialog, int templateId) = 0;
    virtual int ShowMessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type) = 0;
};

// Installs the process-wide backend (not owned); null removes it. Without one, the
// environment variable ZELVAR_UI_SCRIPT may name a script file (ScriptedUiBackend);
// without that, a process in the foreground of its terminal gets the terminal's
// user (TerminalUiBackend).
void SetUiBackend(UiBackend* backend);
UiBackend* GetUiBackend();

// The desktop's size in pixels (1920 x 1080 unless set).
void SetScreenSize(int width, int height);

// What a user does to a dialog. Each returns false when the control is absent,
// disabled or (for typing) read-only.
bool UiType(HWND dialog, int id, const std::u16string& text);  // focus, replace text, EN_CHANGE
bool UiClick(HWND dialog, int id);                             // BN_CLICKED
bool UiFocus(HWND dialog, int id);                             // EN_KILLFOCUS / EN_SETFOCUS
void UiClose(HWND dialog);                                     // close box: IDCANCEL
std::u16string UiGetText(HWND dialog, int id);                 // id 0: the dialog's title
bool UiIsEnabled(HWND dialog, int id);
DWORD UiGetStyle(HWND dialog, int id);
int UiGetTemplateId(HWND dialog);
// True while the dialog is up (not yet ended).
bool UiIsOpen(HWND dialog);

// One control of a dialog as a user sees it.
struct UiControl {
    int id;
    ControlClass kind;
    DWORD style;
    std::u16string text;
    RECT rect;
};
// The dialog's controls in template order.
std::vector<UiControl> UiControls(HWND dialog);

// A plain top-level window, e.g. to stand as a dialog's parent.
HWND UiCreateWindow(const RECT& rect);
void UiDestroyWindow(HWND window);

// A backend that plays scripts, one per dialog in the order the dialogs open, and
// records what it saw.
class ScriptedUiBackend : public UiBackend {
public:
    using DialogScript = std::function<void(HWND dialog)>;
    struct MessageBoxRecord {
        HWND owner;
        std::u16string text;
        std::u16string caption;
        UINT type;
    };

    void OnNextDialog(DialogScript script) { m_scripts.push_back(std::move(script)); }
    // The answer (IDYES or IDNO) to the next Yes/No message box.
    void AnswerNextQuestion(int answer) { m_answers.push_back(answer); }
    // Lines: "dialog" starts the script of the next dialog (words after it are a
    // note); "type ID TEXT",
    // "click ID", "focus ID", "close" and "dump ID" (writes the item's text to the
    // log) act on it; "answer yes" or "answer no" is the answer to the next Yes/No
    // message box (one not answered so gets No); "log PATH" names a file that
    // receives one line per dialog opened, message box and dump. "#" starts a
    // comment line.
    bool LoadScriptFile(const std::string& path, std::string* error);

    void RunDialog(HWND dialog, int templateId) override;
    int ShowMessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type) override;

    const std::vector<int>& OpenedDialogs() const { return m_opened; }
    const std::vector<MessageBoxRecord>& MessageBoxes() const { return m_messageBoxes; }
    size_t PendingScripts() const { return m_scripts.size() - m_next; }

private:
    void Log(const std::string& line);

    std::vector<DialogScript> m_scripts;
    size_t m_next = 0;
    std::vector<int> m_opened;
    std::vector<MessageBoxRecord> m_messageBoxes;
    std::vector<int> m_answers;
    size_t m_nextAnswer = 0;
    std::string m_logPath;
};

// The user at the process's controlling terminal: each dialog is a form on
// /dev/tty (title, fields with their labels and values, the buttons to choose
// from); message boxes are printed. Enter keeps a field's value, a password is
// read without echo, and end of input is the close box.
class TerminalUiBackend : public UiBackend {
public:
    // The terminal's user when /dev/tty opens and the process is in the
    // terminal's foreground process group; null otherwise.
    static std::unique_ptr<TerminalUiBackend> Open();
    ~TerminalUiBackend() override;
    // Still in the terminal's foreground process group.
    bool InForeground() const;

    void RunDialog(HWND dialog, int templateId) override;
    int ShowMessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type) override;

private:
    explicit TerminalUiBackend(int fd) : m_fd(fd) {}
    void Write(const std::string& text);
    // Shows the prompt and reads one line typed, without its end; false at end
    // of input.
    bool ReadLine(const std::string& prompt, std::string& line, bool echo);
    // One pass over the form; false when the dialog is done with.
    bool RunForm(HWND dialog);

    int m_fd;
    std::recursive_mutex m_lock;  // one dialog at a time, a nested one on its thread
};

// UTF-8 <-> UTF-16 for the script file and its log; invalid input becomes U+FFFD.
using Simba::Support::Utf16ToUtf8;
using Simba::Support::Utf8ToUtf16;

}  // namespace ZelvarPlatform

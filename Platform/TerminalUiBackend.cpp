// TerminalUiBackend: shows a dialog's fields on the controlling terminal and
// reads the user's answers and button choice there.
#include "Platform/UiBackend.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace ZelvarPlatform {

namespace {

// Text for the terminal: control characters (which could steer the terminal)
// shown as '?', line ends kept where asked.
std::string Printable(const std::u16string& text, bool keepLines)
{
    std::string out;
    for (char c : Utf16ToUtf8(text)) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '\r' && keepLines) continue;
        if (c == '\n' && keepLines)
            out += "\n  ";
        else
            out += (u < 0x20 || u == 0x7F) ? '?' : c;
    }
    return out;
}

bool IsEdit(const UiControl& c) { return c.kind == ControlClass::Edit; }
bool IsCheckBox(const UiControl& c) { return c.kind == ControlClass::Button && (c.style & 0xFu) == BS_AUTOCHECKBOX; }
bool IsPushButton(const UiControl& c) { return c.kind == ControlClass::Button && !IsCheckBox(c); }
bool Enabled(const UiControl& c) { return (c.style & WS_DISABLED) == 0; }

// The label of an edit: the static text to its left on the same row.
std::string LabelOf(const UiControl& edit, const std::vector<UiControl>& controls)
{
    const UiControl* best = nullptr;
    int bestDistance = 0;
    int mid = (edit.rect.top + edit.rect.bottom) / 2;
    for (const UiControl& c : controls) {
        if (c.kind != ControlClass::Static || c.text.empty() || c.rect.left >= edit.rect.left) continue;
        int distance = std::abs((c.rect.top + c.rect.bottom) / 2 - mid);
        if (distance <= 16 && (best == nullptr || distance < bestDistance)) {
            best = &c;
            bestDistance = distance;
        }
    }
    std::string label = best != nullptr ? Printable(best->text, false) : "Field " + std::to_string(edit.id);
    while (!label.empty() && (label.back() == ':' || label.back() == ' ')) label.pop_back();
    return label;
}

// A button's text as a word to type: without "&" and trailing dots.
std::string Word(const std::u16string& text)
{
    std::string w;
    for (char c : Printable(text, false))
        if (c != '&') w += c;
    while (!w.empty() && w.back() == '.') w.pop_back();
    return w;
}

bool SameWord(const std::string& typed, const std::string& word)
{
    if (typed.empty() || typed.size() > word.size()) return false;
    for (size_t i = 0; i < typed.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(typed[i])) != std::tolower(static_cast<unsigned char>(word[i])))
            return false;
    return true;
}

}  // namespace

std::unique_ptr<TerminalUiBackend> TerminalUiBackend::Open()
{
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    std::unique_ptr<TerminalUiBackend> backend(new TerminalUiBackend(fd));
    if (!backend->InForeground()) return nullptr;
    return backend;
}

TerminalUiBackend::~TerminalUiBackend() { ::close(m_fd); }

bool TerminalUiBackend::InForeground() const
{
    pid_t foreground = tcgetpgrp(m_fd);
    return foreground != -1 && foreground == getpgrp();
}

void TerminalUiBackend::Write(const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(m_fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

bool TerminalUiBackend::ReadLine(const std::string& prompt, std::string& line, bool echo)
{
    // Echo goes off before the prompt shows, so that nothing typed early is echoed.
    termios saved{};
    bool restore = false;
    if (!echo && tcgetattr(m_fd, &saved) == 0) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        restore = tcsetattr(m_fd, TCSANOW, &quiet) == 0;
    }
    Write(prompt);
    line.clear();
    bool got = false;
    for (;;) {
        char c = 0;
        ssize_t n = ::read(m_fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // end of input (or the terminal went away)
        got = true;
        if (c == '\n') break;
        if (c != '\r') line += c;
    }
    if (restore) tcsetattr(m_fd, TCSANOW, &saved);
    return got;
}

void TerminalUiBackend::RunDialog(HWND dialog, int)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    while (UiIsOpen(dialog) && RunForm(dialog)) {}
    // End of input is the close box; the stand-in ends a dialog that ignores it.
    if (UiIsOpen(dialog)) UiClose(dialog);
}

bool TerminalUiBackend::RunForm(HWND dialog)
{
    std::vector<UiControl> controls = UiControls(dialog);
    Write("\n== " + Printable(UiGetText(dialog, 0), false) + " ==\n");
    Write("  (Enter keeps a value, a lone - clears it)\n");

    // Texts to read (the Test Result), then the fields from top to bottom.
    for (const UiControl& c : controls)
        if (IsEdit(c) && (c.style & ES_MULTILINE) && !c.text.empty()) Write("  " + Printable(c.text, true) + "\n");
    std::vector<UiControl> fields;
    for (const UiControl& c : controls)
        if ((IsEdit(c) && !(c.style & ES_MULTILINE)) || IsCheckBox(c)) fields.push_back(c);
    std::stable_sort(fields.begin(), fields.end(),
                     [](const UiControl& a, const UiControl& b) { return a.rect.top < b.rect.top; });

    for (const UiControl& f : fields) {
        const bool password = (f.style & ES_PASSWORD) != 0;
        std::u16string value = UiGetText(dialog, f.id);
        if (IsCheckBox(f)) {
            if (!Enabled(f)) continue;
            bool checked = IsDlgButtonChecked(dialog, f.id) != 0;
            std::string answer;
            if (!ReadLine("  " + Printable(f.text, false) + " (y/n) [" + (checked ? "y" : "n") + "]: ", answer, true))
                return false;
            if (!answer.empty() && ((answer[0] == 'y' || answer[0] == 'Y') != checked)) UiClick(dialog, f.id);
            continue;
        }
        std::string label = LabelOf(f, controls);
        if (!Enabled(f) || (f.style & ES_READONLY)) {
            Write("  " + label + ": " +
                  (password ? std::string(value.empty() ? "" : "(set)") : Printable(value, false)) + "\n");
            continue;
        }
        std::string shown = password ? (value.empty() ? "" : "(set; Enter keeps it)") : Printable(value, false);
        std::string typed;
        for (;;) {
            if (!ReadLine("  " + label + (shown.empty() ? "" : " [" + shown + "]") + ": ", typed, !password))
                return false;
            if (Simba::Support::IsValidUtf8(typed)) break;
            // Bytes of another encoding are not stored as replacement characters.
            Write("  That is not UTF-8 text; type it again.\n");
        }
        // A lone "-" empties a field that holds a value.
        if (typed == "-" && !value.empty())
            UiType(dialog, f.id, u"");
        else if (!typed.empty())
            UiType(dialog, f.id, Utf8ToUtf16(typed));
        if (!UiIsOpen(dialog)) return false;
    }

    // The buttons that can be pressed now; Enter is the default one.
    controls = UiControls(dialog);
    std::vector<UiControl> buttons;
    for (const UiControl& c : controls)
        if (IsPushButton(c) && Enabled(c)) buttons.push_back(c);
    if (buttons.empty()) return false;
    const UiControl* byDefault = nullptr;
    std::string menu;
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (byDefault == nullptr && (buttons[i].style & 0xFu) == BS_DEFPUSHBUTTON) byDefault = &buttons[i];
        menu += (i ? "  " : "") + std::to_string(i + 1) + ") " + Printable(buttons[i].text, false);
    }
    for (;;) {
        std::string typed;
        if (!ReadLine("  " + menu + (byDefault ? " [" + Word(byDefault->text) + "]" : "") + ": ", typed, true))
            return false;
        const UiControl* chosen = typed.empty() ? byDefault : nullptr;
        for (size_t i = 0; chosen == nullptr && i < buttons.size(); ++i)
            if (typed == std::to_string(i + 1) || SameWord(typed, Word(buttons[i].text))) chosen = &buttons[i];
        if (chosen != nullptr) {
            UiClick(dialog, chosen->id);
            return true;
        }
    }
}

int TerminalUiBackend::ShowMessageBox(HWND, const std::u16string& text, const std::u16string& caption, UINT type)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    Write("\n" + Printable(caption, false) + ": " + Printable(text, true) + "\n");
    if ((type & MB_TYPEMASK) != MB_YESNO) return IDOK;
    // A question: No unless answered yes; end of input is No.
    for (;;) {
        std::string answer;
        if (!ReadLine("  (y/n) [n]: ", answer, true) || answer.empty() || SameWord(answer, "no")) return IDNO;
        if (SameWord(answer, "yes")) return IDYES;
    }
}

}  // namespace ZelvarPlatform

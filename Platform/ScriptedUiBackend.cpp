// ScriptedUiBackend: plays a script of field values and button presses on
// the in-memory dialogs and message boxes, logging what it did.
#include "Platform/UiBackend.h"

#include "Kit/Support/LogWriter.h"

#include <fstream>
#include <sstream>

namespace ZelvarPlatform {

// Every dialog is recorded and logged, even when no script is left for it.
void ScriptedUiBackend::RunDialog(HWND dialog, int templateId)
{
    m_opened.push_back(templateId);
    Log("dialog " + std::to_string(templateId));
    if (m_next >= m_scripts.size()) return;
    // The script is copied and the index advanced before it runs. A dialog opened from inside this
    // script therefore gets the next script, not this one.
    DialogScript script = m_scripts[m_next++];
    // An empty script leaves the dialog as it opened.
    if (script) script(dialog);
}

int ScriptedUiBackend::ShowMessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type)
{
    m_messageBoxes.push_back({owner, text, caption, type});
    Log("messagebox " + Utf16ToUtf8(caption) + ": " + Utf16ToUtf8(text));
    // A box that is not yes/no is recorded and answered IDOK without using up a queued answer.
    if ((type & MB_TYPEMASK) != MB_YESNO) return IDOK;
    // Answers are used in queue order, and once none are left every question gets No.
    int answer = m_nextAnswer < m_answers.size() ? m_answers[m_nextAnswer++] : IDNO;
    Log(answer == IDYES ? "answered yes" : "answered no");
    return answer;
}

void ScriptedUiBackend::Log(const std::string& line)
{
    // With no log path set, nothing is written.
    if (m_logPath.empty()) return;
    // As the driver's logs: mode 0600, never through a symbolic link.
    std::FILE* out = Simba::Support::LogWriter::OpenLogFile(m_logPath);
    if (out == nullptr) return;
    std::string oneLine;
    // Newlines and carriage returns are escaped so that each entry stays on one log line. For
    // example, the text "a", newline, "b" is written as a\nb.
    for (char c : line) oneLine += (c == '\n') ? std::string("\\n") : (c == '\r') ? "\\r" : std::string(1, c);
    oneLine += '\n';
    std::fwrite(oneLine.data(), 1, oneLine.size(), out);
    // The file is closed after each line, so every entry is written out before the next action.
    std::fclose(out);
}

// Each "dialog" line starts the action list for the next dialog to open, in order, and each
// following line adds one action to the current list.
bool ScriptedUiBackend::LoadScriptFile(const std::string& path, std::string* error)
{
    std::ifstream in(path);
    if (!in) {
        if (error) *error = "cannot open " + path;
        return false;
    }
    struct Action {
        std::string verb;
        int id;
        std::u16string text;
    };
    std::vector<std::vector<Action>> dialogs;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        // The carriage return of CRLF files is dropped.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string verb;
        // Blank lines and lines whose first word starts with '#' are skipped.
        if (!(words >> verb) || verb[0] == '#') continue;
        if (verb == "log") {
            std::string rest;
            // The whole rest of the line is the path, spaces included. A later "log" line replaces
            // an earlier one.
            std::getline(words >> std::ws, rest);
            m_logPath = rest;
            continue;
        }
        if (verb == "dialog") {
            dialogs.emplace_back();
            continue;
        }
        Action a{verb, 0, {}};
        if (verb == "answer") {
            std::string word;
            words >> word;
            if (word != "yes" && word != "no") {
                if (error) *error = path + ":" + std::to_string(lineNo) + ": answer yes or no";
                return false;
            }
            // The answer is queued only when the script reaches this action, that is, while its
            // dialog runs.
            a.id = word == "yes" ? IDYES : IDNO;
        } else if (verb != "close" && !(words >> a.id)) {
            if (error) *error = path + ":" + std::to_string(lineNo) + ": missing control id";
            return false;
        }
        if (verb == "type") {
            std::string rest;
            // Only one separating space is dropped, so "type 1001  x" types " x". With nothing
            // after the id, an empty text is typed.
            if (words.peek() == ' ') words.get();
            std::getline(words, rest);
            a.text = Utf8ToUtf16(rest);
        } else if (verb != "click" && verb != "focus" && verb != "close" && verb != "dump" && verb != "answer") {
            if (error) *error = path + ":" + std::to_string(lineNo) + ": unknown action " + verb;
            return false;
        }
        // Actions placed before any "dialog" line go to an implicit first dialog.
        if (dialogs.empty()) dialogs.emplace_back();
        dialogs.back().push_back(std::move(a));
    }
    // No script is registered if the file has an error, though a "log" line read before the error
    // has already set the log path.
    for (auto& actions : dialogs) {
        OnNextDialog([this, actions](HWND dialog) {
            for (const Action& a : actions) {
                // The remaining actions are skipped once the dialog is gone, for example after a
                // click that closed it.
                if (!IsWindow(dialog)) return;
                if (a.verb == "type")
                    UiType(dialog, a.id, a.text);
                else if (a.verb == "click")
                    UiClick(dialog, a.id);
                else if (a.verb == "focus")
                    UiFocus(dialog, a.id);
                else if (a.verb == "close")
                    UiClose(dialog);
                else if (a.verb == "answer")
                    AnswerNextQuestion(a.id);
                else if (a.verb == "dump")
                    // The text of a password edit is never written.
                    Log("item " + std::to_string(a.id) + ": " +
                        ((UiGetStyle(dialog, a.id) & ES_PASSWORD) ? std::string("(password not shown)")
                                                                  : Utf16ToUtf8(UiGetText(dialog, a.id))));
            }
        });
    }
    return true;
}

}  // namespace ZelvarPlatform

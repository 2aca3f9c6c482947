#include "Platform/UiBackend.h"

#include <fstream>
#include <sstream>

namespace ZelvarPlatform {

std::u16string Utf8ToUtf16(const std::string& text)
{
    std::u16string out;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        char32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
        }
        if (len > 1) {
            bool ok = i + len <= n;
            char32_t v = c & (0x7F >> len);
            for (size_t k = 1; ok && k < len; ++k) {
                unsigned char cc = static_cast<unsigned char>(text[i + k]);
                if ((cc & 0xC0) != 0x80) ok = false;
                v = (v << 6) | (cc & 0x3F);
            }
            static const char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
            if (ok && v >= kMin[len] && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF))
                cp = v;
            else
                len = 1;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

std::string Utf16ToUtf8(const std::u16string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

void ScriptedUiBackend::RunDialog(HWND dialog, int templateId)
{
    m_opened.push_back(templateId);
    Log("dialog " + std::to_string(templateId));
    if (m_next >= m_scripts.size()) return;
    DialogScript script = m_scripts[m_next++];
    if (script) script(dialog);
}

int ScriptedUiBackend::ShowMessageBox(HWND owner, const std::u16string& text,
                                      const std::u16string& caption, UINT type)
{
    m_messageBoxes.push_back({owner, text, caption, type});
    Log("messagebox " + Utf16ToUtf8(caption) + ": " + Utf16ToUtf8(text));
    return IDOK;
}

void ScriptedUiBackend::Log(const std::string& line)
{
    if (m_logPath.empty()) return;
    std::ofstream out(m_logPath, std::ios::app);
    std::string oneLine;
    for (char c : line) oneLine += (c == '\n') ? std::string("\\n") : (c == '\r') ? "\\r" : std::string(1, c);
    out << oneLine << '\n';
}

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
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string verb;
        if (!(words >> verb) || verb[0] == '#') continue;
        if (verb == "log") {
            std::string rest;
            std::getline(words >> std::ws, rest);
            m_logPath = rest;
            continue;
        }
        if (verb == "dialog") {
            dialogs.emplace_back();
            continue;
        }
        Action a{verb, 0, {}};
        if (verb != "close" && !(words >> a.id)) {
            if (error) *error = path + ":" + std::to_string(lineNo) + ": missing control id";
            return false;
        }
        if (verb == "type") {
            std::string rest;
            if (words.peek() == ' ') words.get();
            std::getline(words, rest);
            a.text = Utf8ToUtf16(rest);
        } else if (verb != "click" && verb != "focus" && verb != "close" && verb != "dump") {
            if (error) *error = path + ":" + std::to_string(lineNo) + ": unknown action " + verb;
            return false;
        }
        if (dialogs.empty()) dialogs.emplace_back();
        dialogs.back().push_back(std::move(a));
    }
    for (auto& actions : dialogs) {
        OnNextDialog([this, actions](HWND dialog) {
            for (const Action& a : actions) {
                if (!IsWindow(dialog)) return;
                if (a.verb == "type")
                    UiType(dialog, a.id, a.text);
                else if (a.verb == "click")
                    UiClick(dialog, a.id);
                else if (a.verb == "focus")
                    UiFocus(dialog, a.id);
                else if (a.verb == "close")
                    UiClose(dialog);
                else if (a.verb == "dump")
                    Log("item " + std::to_string(a.id) + ": " + Utf16ToUtf8(UiGetText(dialog, a.id)));
            }
        });
    }
    return true;
}

}  // namespace ZelvarPlatform

// ConnectionString: parses "key=value;" text with braced values, quotes a
// value that needs braces and builds a string back from its pairs.
#include "Kit/ODBC/ConnectionString.h"

#include "Kit/ODBC/Text.h"

namespace Simba {
namespace ODBC {

namespace {
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Only trailing blanks are stripped, because Parse skips a key's leading blanks and the blanks
// before a plain value itself.
std::string TrimRight(const std::string& s)
{
    size_t e = s.size();
    while (e > 0 && Blank(s[e - 1])) --e;
    return s.substr(0, e);
}
}  // namespace

bool ConnectionString::Parse(const std::string& text, std::vector<ConnAttr>& out, std::string& error)
{
    size_t i = 0, n = text.size();
    bool haveSource = false;  // DSN or DRIVER seen
    while (i < n) {
        while (i < n && (Blank(text[i]) || text[i] == ';')) ++i;
        if (i >= n) break;
        size_t keyStart = i;
        while (i < n && text[i] != '=' && text[i] != ';') ++i;
        std::string key = TrimRight(text.substr(keyStart, i - keyStart));
        ConnAttr attr;
        attr.key = key;
        if (i < n && text[i] == '=') {
            ++i;
            size_t j = i;
            while (j < n && Blank(text[j])) ++j;
            if (j < n && text[j] == '{') {
                attr.braced = true;
                i = j + 1;
                bool closed = false;
                // Inside braces "}}" stands for one "}" and the first lone "}" closes the value,
                // so "{a}}b}" gives "a}b".
                while (i < n) {
                    if (text[i] == '}') {
                        if (i + 1 < n && text[i + 1] == '}') {
                            attr.value.push_back('}');
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    attr.value.push_back(text[i++]);
                }
                if (!closed) {
                    error = "unterminated brace in the value of " + key;
                    return false;
                }
                while (i < n && text[i] != ';') ++i;  // anything after the brace is ignored
            } else {
                // A plain value starts past the blanks after "=" and runs to the next ";", with
                // trailing blanks cut.
                size_t v = j;
                while (i < n && text[i] != ';') ++i;
                attr.value = TrimRight(text.substr(v, i - v));
            }
        }
        // An empty key, as in "=x", is dropped only after its value has been read past, so a ";"
        // inside a braced value is never taken as a separator.
        if (key.empty()) continue;
        std::string up = ToUpperAscii(key);
        bool isSource = (up == "DSN" || up == "DRIVER" || up == "FILEDSN");
        // Once one of DSN, DRIVER or FILEDSN is kept, any later one of the three is dropped, so
        // "DRIVER=x;DSN=y" keeps only DRIVER.
        if (isSource && haveSource) continue;
        if (isSource) haveSource = true;
        // Keys compare without case and the first one wins, so "uid=a;UID=b" keeps "a".
        bool dup = false;
        for (const auto& a : out)
            if (EqualsNoCase(a.key, key)) {
                dup = true;
                break;
            }
        if (!dup) out.push_back(attr);
    }
    return true;
}

std::string ConnectionString::Quote(const std::string& value)
{
    // An empty value needs no braces; "a}b" becomes "{a}}b}".
    bool need = value.find_first_of(";{}=") != std::string::npos ||
                (!value.empty() && (Blank(value.front()) || Blank(value.back())));
    if (!need) return value;
    std::string q = "{";
    for (char c : value) {
        q.push_back(c);
        if (c == '}') q.push_back('}');
    }
    q.push_back('}');
    return q;
}

std::string ConnectionString::Build(const std::vector<ConnAttr>& attrs)
{
    std::string s;
    for (const auto& a : attrs) {
        if (!s.empty()) s.push_back(';');
        s += a.key;
        s.push_back('=');
        // Braced and DRIVER values are always written in braces; a value Quote left bare holds no
        // "}", so wrapping it without doubling is exact.
        if (a.braced || EqualsNoCase(a.key, "DRIVER")) {
            std::string q = Quote(a.value);
            s += (q.size() && q[0] == '{') ? q : "{" + a.value + "}";
        } else {
            s += Quote(a.value);
        }
    }
    // Each pair, the last included, ends with ";"; an empty list gives "".
    if (!s.empty()) s.push_back(';');
    return s;
}

}  // namespace ODBC
}  // namespace Simba

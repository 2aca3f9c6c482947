// Statement text helpers: the DROP VIEW test, "%" doubled for the log, and a
// text cut at its first NUL.
#include "DataEngine/ULStatementText.h"

#include <cstring>
#include <strings.h>
#include <vector>

namespace Simba {
namespace RurevEduve {

namespace {
bool IsSeparator(char c) { return c == ',' || c == '\t' || c == '\n' || c == ' '; }
}  // namespace

bool IsDropView(const std::string& sql)
{
    // The first two words split at separators (a leading separator makes an
    // empty first word), each compared up to a NUL in it.
    const char* p = sql.data();
    const size_t n = sql.size();
    auto wordIs = [p](size_t from, size_t to, const char* word) {
        const size_t len = strnlen(p + from, to - from);
        return len == strlen(word) && strncasecmp(p + from, word, len) == 0;
    };
    size_t end = 0;
    while (end < n && !IsSeparator(p[end])) ++end;
    if (!wordIs(0, end, "DROP")) return false;
    size_t start = end;
    while (start < n && IsSeparator(p[start])) ++start;
    if (start == n) return false;
    end = start;
    while (end < n && !IsSeparator(p[end])) ++end;
    return wordIs(start, end, "VIEW");
}

std::string EscapePercent(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out.push_back(c);
        if (c == '%') out.push_back('%');
    }
    return out;
}

std::string UpToNul(const std::string& text) { return std::string(text.c_str()); }

}  // namespace RurevEduve
}  // namespace Simba

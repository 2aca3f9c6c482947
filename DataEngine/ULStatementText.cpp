#include "DataEngine/ULStatementText.h"

#include <strings.h>
#include <vector>

namespace Simba {
namespace RurevEduve {

namespace {
bool IsSeparator(char c) { return c == ',' || c == '\t' || c == '\n' || c == ' '; }
}  // namespace

bool IsDropView(const std::string& sql)
{
    // Token split with runs merged; a leading separator yields an empty first token.
    std::vector<std::string> tokens;
    std::string cur;
    size_t i = 0;
    const size_t n = sql.size();
    while (i <= n && tokens.size() < 2) {
        if (i == n || IsSeparator(sql[i])) {
            tokens.push_back(cur);
            cur.clear();
            while (i < n && IsSeparator(sql[i])) ++i;
            if (i == n) break;
            continue;
        }
        cur.push_back(sql[i]);
        ++i;
    }
    return tokens.size() >= 2 && strcasecmp(tokens[0].c_str(), "DROP") == 0 &&
           strcasecmp(tokens[1].c_str(), "VIEW") == 0;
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

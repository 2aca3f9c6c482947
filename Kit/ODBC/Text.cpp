#include "Kit/ODBC/Text.h"

#include <cstring>

namespace Simba {
namespace ODBC {

std::u16string Utf8ToUtf16(const std::string& in)
{
    std::u16string out;
    out.reserve(in.size());
    const unsigned char* p = reinterpret_cast<const unsigned char*>(in.data());
    size_t n = in.size();
    size_t i = 0;
    while (i < n) {
        unsigned c = p[i];
        char32_t cp;
        size_t extra;
        if (c < 0x80) { cp = c; extra = 0; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
        else { out.push_back(0xFFFD); ++i; continue; }
        bool bad = false;
        for (size_t k = 1; k <= extra; ++k) {
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80) { bad = true; break; }
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (bad) { out.push_back(0xFFFD); ++i; continue; }
        static const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            i += extra + 1;
            continue;
        }
        i += extra + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string Utf16ToUtf8(const std::u16string& in)
{
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        char32_t cp = in[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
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

std::string ArgString(const SQLCHAR* s, SQLINTEGER len, bool& ok)
{
    ok = true;
    if (!s) return std::string();
    if (len == SQL_NTS) return std::string(reinterpret_cast<const char*>(s));
    if (len < 0) { ok = false; return std::string(); }
    return std::string(reinterpret_cast<const char*>(s), static_cast<size_t>(len));
}

static size_t WLen(const SQLWCHAR* s)
{
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

std::string ArgStringW(const SQLWCHAR* s, SQLINTEGER len, bool& ok)
{
    ok = true;
    if (!s) return std::string();
    size_t n;
    if (len == SQL_NTS) n = WLen(s);
    else if (len < 0) { ok = false; return std::string(); }
    else n = static_cast<size_t>(len);
    std::u16string w(n, u'\0');
    for (size_t i = 0; i < n; ++i) w[i] = static_cast<char16_t>(s[i]);
    return Utf16ToUtf8(w);
}

bool HasEmbeddedNul(const SQLCHAR* s, SQLINTEGER len)
{
    if (!s || len < 0) return false;
    return std::memchr(s, 0, static_cast<size_t>(len)) != nullptr;
}

bool HasEmbeddedNulW(const SQLWCHAR* s, SQLINTEGER len)
{
    if (!s || len < 0) return false;
    for (SQLINTEGER i = 0; i < len; ++i)
        if (s[i] == 0) return true;
    return false;
}

size_t Utf8Prefix(const std::string& s, size_t offset, size_t max)
{
    size_t avail = s.size() - offset;
    if (avail <= max) return avail;
    size_t n = max;
    // Back off continuation bytes so that the piece ends before a lead byte.
    while (n > 0 && (static_cast<unsigned char>(s[offset + n]) & 0xC0) == 0x80) --n;
    return n;
}

size_t Utf16Prefix(const std::u16string& s, size_t offset, size_t max)
{
    size_t avail = s.size() - offset;
    if (avail <= max) return avail;
    size_t n = max;
    if (n > 0 && s[offset + n] >= 0xDC00 && s[offset + n] <= 0xDFFF) --n;
    return n;
}

std::string ToUpperAscii(std::string s)
{
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool EqualsNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && ToUpperAscii(a) == ToUpperAscii(b);
}

}  // namespace ODBC
}  // namespace Simba

// UTF-8 and UTF-16 conversions of the ODBC layer's string arguments and
// results, in SQLWCHAR units for the wide functions.
#include "Kit/ODBC/Text.h"

#include <cstring>

namespace Simba {
namespace ODBC {

std::string ArgString(const SQLCHAR* s, SQLINTEGER len, bool& ok)
{
    ok = true;
    if (!s) return std::string();
    if (len == SQL_NTS) return std::string(reinterpret_cast<const char*>(s));
    if (len < 0) {
        ok = false;
        return std::string();
    }
    return std::string(reinterpret_cast<const char*>(s), static_cast<size_t>(len));
}

bool IsValidUtf8(const char* s, size_t n, size_t& bad)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    size_t k = 0;
    while (k < n) {
        const unsigned char b = p[k];
        if (b < 0x80) {
            ++k;
            continue;
        }
        size_t len;
        unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
        if (b >= 0xC2 && b <= 0xDF)
            len = 2;
        else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            if (b == 0xE0) lo = 0xA0;  // no overlong forms
            if (b == 0xED) hi = 0x9F;  // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
        } else {
            bad = k;
            return false;
        }
        if (n - k < len || p[k + 1] < lo || p[k + 1] > hi) {
            bad = k;
            return false;
        }
        for (size_t j = 2; j < len; ++j)
            if ((p[k + j] & 0xC0) != 0x80) {
                bad = k;
                return false;
            }
        k += len;
    }
    return true;
}

static size_t WLen(const SQLWCHAR* s)
{
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

std::string ArgStringW(const SQLWCHAR* s, SQLINTEGER len, bool& ok, size_t& lone)
{
    ok = true;
    lone = std::string::npos;
    if (!s) return std::string();
    size_t n;
    if (len == SQL_NTS)
        n = WLen(s);
    else if (len < 0) {
        ok = false;
        return std::string();
    } else
        n = static_cast<size_t>(len);
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        char32_t u = s[i];
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
            continue;
        }
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // Kept as its three bytes, which are not UTF-8, so that a check
            // of a part of the text finds it too.
            if (lone == std::string::npos) lone = i;
            out.push_back(static_cast<char>(0xE0 | (u >> 12)));
            out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
            continue;
        }
        Simba::Support::AppendUtf8(out, u);
    }
    return out;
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
    return Simba::Support::Utf8PrefixOnBoundary(s.data() + offset, s.size() - offset, max);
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

#include "Kit/ODBC/Text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>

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

namespace {

// The code set's name without case, '-' and '_': "UTF-8" and "utf8" match.
std::string CodeSetKey(const char* name)
{
    std::string key;
    for (const char* p = name; *p; ++p)
        if (*p != '-' && *p != '_') key.push_back(static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 'a' + 'A' : *p));
    return key;
}

bool TakenAsUtf8(const std::string& key)
{
    return key == "UTF8" || key == "ANSIX3.41968" || key == "ASCII" || key == "USASCII" || key.empty();
}

}  // namespace

bool NarrowToUtf8(std::string& text, std::string& error)
{
    unsigned char any = 0;
    for (char ch : text) any |= static_cast<unsigned char>(ch);
    if (any < 0x80) return true;  // ASCII reads the same in every code set the layer accepts
    const char* codeSet = nl_langinfo(CODESET);
    if (!codeSet) codeSet = "";
    char where[96];
    if (TakenAsUtf8(CodeSetKey(codeSet))) {
        size_t bad = 0;
        if (IsValidUtf8(text.data(), text.size(), bad)) return true;
        std::snprintf(where, sizeof where, "byte 0x%02X at offset %zu", static_cast<unsigned char>(text[bad]), bad);
        error = std::string("The text is not valid UTF-8 (") + where + ") and the application's locale (" +
                (*codeSet ? codeSet : "none") +
                ") names no other code set; it was not used. Pass UTF-8 text, set the application's locale "
                "to the code set of its text, or use the wide (W) function";
        return false;
    }
    iconv_t cd = iconv_open("UTF-8", codeSet);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        error = std::string("The text cannot be converted from the code set of the application's locale (") + codeSet +
                ") to UTF-8; it was not used. Use the wide (W) function";
        return false;
    }
    std::string out(text.size() * 4 + 16, '\0');
    char* in = text.data();
    size_t inLeft = text.size();
    char* o = out.data();
    size_t outLeft = out.size();
    const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    const int err = errno;
    iconv_close(cd);
    if (r == static_cast<size_t>(-1) || inLeft != 0) {
        const size_t at = text.size() - inLeft;
        std::snprintf(where, sizeof where, "byte 0x%02X at offset %zu",
                      at < text.size() ? static_cast<unsigned char>(text[at]) : 0u, at);
        error = std::string("The text is not valid in the code set of the application's locale (") + codeSet +
                "): " + where + (err == E2BIG ? " (too long)" : "") + "; it was not used";
        return false;
    }
    out.resize(out.size() - outLeft);
    text.swap(out);
    return true;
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
    if (len == SQL_NTS)
        n = WLen(s);
    else if (len < 0) {
        ok = false;
        return std::string();
    } else
        n = static_cast<size_t>(len);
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

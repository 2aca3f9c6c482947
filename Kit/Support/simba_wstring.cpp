// simba_wstring: construction from UTF-8 and UTF-16, conversion back,
// comparison with and without case, and number texts.
#include "Kit/Support/simba_wstring.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>
#include <ostream>

#include "Kit/Support/UnicodeConvert.h"

namespace Simba {
namespace Support {

namespace {

// Upper-cases ASCII a–z and Latin-1 0xE0..0xFE by subtracting 32, skipping 0xF7 (the division
// sign); for example, 0xE9 becomes 0xC9. Every other unit, including 0xFF and 0xDF, stays as it
// is.
char16_t FoldUpper(char16_t c)
{
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
    return c;
}

// Only space, tab, CR and LF count; other whitespace is kept.
bool IsTrimChar(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// A negative v gives 0 and a value above max gives max, so substr and find never get a start past
// the end.
std::size_t Clamp(simba_int32 v, std::size_t max)
{
    if (v < 0) return 0;
    return static_cast<std::size_t>(v) > max ? max : static_cast<std::size_t>(v);
}

}  // namespace

// A null pointer makes a null, empty string. A non-null pointer, even to "", makes a non-null
// string.
simba_wstring::simba_wstring(const char* in_utf8) : m_isNull(in_utf8 == nullptr)
{
    if (in_utf8) AssignUtf8ToUtf16(m_str, in_utf8, std::strlen(in_utf8));
}

simba_wstring::simba_wstring(const char* in_utf8, std::size_t in_length) : m_isNull(in_utf8 == nullptr)
{
    if (in_utf8) AssignUtf8ToUtf16(m_str, in_utf8, in_length);
}

// A std::string cannot be null, so the result never is.
simba_wstring::simba_wstring(const std::string& in_utf8) : m_isNull(false)
{
    AssignUtf8ToUtf16(m_str, in_utf8.data(), in_utf8.size());
}

// Reads up to the first zero unit.
simba_wstring::simba_wstring(const char16_t* in_utf16) : m_isNull(in_utf16 == nullptr)
{
    if (in_utf16) m_str = in_utf16;
}

simba_wstring::simba_wstring(const char16_t* in_utf16, std::size_t in_length) : m_isNull(in_utf16 == nullptr)
{
    if (in_utf16) m_str.assign(in_utf16, in_length);
}

simba_wstring::simba_wstring(const std::u16string& in_utf16) : m_str(in_utf16), m_isNull(false) {}

simba_wstring::simba_wstring(std::u16string&& in_utf16) : m_str(std::move(in_utf16)), m_isNull(false) {}

simba_wstring::simba_wstring(const wchar_t* in_wide) : m_isNull(in_wide == nullptr)
{
    // Wide text goes through WideToUtf16, so surrogate or out-of-range values become U+FFFD.
    if (in_wide) m_str = WideToUtf16(in_wide, std::wcslen(in_wide));
}

simba_wstring::simba_wstring(const std::wstring& in_wide)
    : m_str(WideToUtf16(in_wide.data(), in_wide.size())), m_isNull(false)
{}

simba_wstring simba_wstring::FromUTF8(const char* in_text) { return simba_wstring(in_text); }

simba_wstring simba_wstring::FromUTF8(const char* in_text, std::size_t in_length)
{
    return simba_wstring(in_text, in_length);
}

simba_wstring simba_wstring::FromUTF8(const std::string& in_text) { return simba_wstring(in_text); }

char16_t simba_wstring::CharAt(simba_int32 in_index) const
{
    // An out-of-range index, negative included, returns 0 instead of reading past the end.
    if (in_index < 0 || static_cast<std::size_t>(in_index) >= m_str.size()) return 0;
    return m_str[static_cast<std::size_t>(in_index)];
}

// Lone surrogates come out as U+FFFD.
std::string simba_wstring::GetAsUTF8() const { return Utf16ToUtf8(m_str); }

simba_wstring& simba_wstring::Append(const simba_wstring& in_other)
{
    m_str += in_other.m_str;
    // Appending, even empty text, makes a null string non-null.
    m_isNull = false;
    return *this;
}

simba_wstring& simba_wstring::Append(const char16_t* in_text, std::size_t in_length)
{
    // Null text appends nothing but still clears the null flag.
    if (in_text) m_str.append(in_text, in_length);
    m_isNull = false;
    return *this;
}

simba_wstring& simba_wstring::Append(char16_t in_char)
{
    m_str.push_back(in_char);
    m_isNull = false;
    return *this;
}

simba_wstring simba_wstring::Substr(simba_int32 in_start, simba_int32 in_length) const
{
    std::size_t start = Clamp(in_start, m_str.size());
    // A negative length means "to the end", and a length past the end is cut by substr. For
    // "abcdef", Substr(4, 10) gives "ef" and Substr(-2, 2) gives "ab".
    std::size_t len = in_length < 0 ? std::u16string::npos : static_cast<std::size_t>(in_length);
    return simba_wstring(m_str.substr(start, len));
}

simba_int32 simba_wstring::Find(const simba_wstring& in_what, simba_int32 in_start) const
{
    // Returns npos when nothing is found; a negative start searches from 0.
    std::size_t pos = m_str.find(in_what.m_str, Clamp(in_start, m_str.size()));
    return pos == std::u16string::npos ? npos : static_cast<simba_int32>(pos);
}

simba_int32 simba_wstring::Find(char16_t in_what, simba_int32 in_start) const
{
    std::size_t pos = m_str.find(in_what, Clamp(in_start, m_str.size()));
    return pos == std::u16string::npos ? npos : static_cast<simba_int32>(pos);
}

// Every delimiter splits, so "a,,b" gives "a", "", "b". A trailing delimiter adds an empty last
// part, and an empty string gives one empty part.
std::vector<simba_wstring> simba_wstring::Split(char16_t in_delimiter) const
{
    std::vector<simba_wstring> out;
    std::size_t start = 0;
    while (true) {
        std::size_t hit = m_str.find(in_delimiter, start);
        if (hit == std::u16string::npos) {
            out.push_back(simba_wstring(m_str.substr(start)));
            break;
        }
        out.push_back(simba_wstring(m_str.substr(start, hit - start)));
        start = hit + 1;
    }
    return out;
}

std::vector<simba_wstring> simba_wstring::Tokenize(char16_t in_delimiter) const
{
    std::vector<simba_wstring> out;
    std::u16string cur;
    for (std::size_t i = 0; i < m_str.size(); ++i) {
        char16_t c = m_str[i];
        // A backslash puts the next unit into the token as it is, so an escaped delimiter does not
        // split: "a\,b,c" on ',' gives "a,b" and "c". A backslash at the very end is kept.
        if (c == u'\\' && i + 1 < m_str.size()) {
            cur.push_back(m_str[++i]);
        } else if (c == in_delimiter) {
            out.push_back(simba_wstring(cur));
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    // The last token is always pushed, so the result has one more entry than there are unescaped
    // delimiters.
    out.push_back(simba_wstring(cur));
    return out;
}

simba_wstring& simba_wstring::ToUpper()
{
    // Works in place, one code unit at a time; FoldUpper sets the range covered.
    for (auto& c : m_str) c = FoldUpper(c);
    return *this;
}

simba_wstring simba_wstring::GetUpper() const
{
    simba_wstring s(*this);
    s.ToUpper();
    return s;
}

simba_wstring& simba_wstring::Trim()
{
    std::size_t b = 0;
    std::size_t e = m_str.size();
    while (b < e && IsTrimChar(m_str[b])) ++b;
    while (e > b && IsTrimChar(m_str[e - 1])) --e;
    // Only the ends are cut, so a string of nothing but spaces becomes empty.
    m_str = m_str.substr(b, e - b);
    return *this;
}

simba_wstring simba_wstring::GetTrimmed() const
{
    simba_wstring s(*this);
    s.Trim();
    return s;
}

bool simba_wstring::IsEqual(const simba_wstring& in_other, bool in_caseSensitive) const
{
    // Case-insensitive equality uses the same folding as CaseInsensitiveCompare.
    if (in_caseSensitive) return m_str == in_other.m_str;
    return CaseInsensitiveCompare(in_other) == 0;
}

int simba_wstring::CaseInsensitiveCompare(const simba_wstring& in_other) const
{
    // Compares folded units up to the shorter length; if those match, the shorter string is less.
    // "abc" against "ABCD" gives -1, and "abc" against "ABC" gives 0.
    std::size_t n = std::min(m_str.size(), in_other.m_str.size());
    for (std::size_t i = 0; i < n; ++i) {
        char16_t a = FoldUpper(m_str[i]);
        char16_t b = FoldUpper(in_other.m_str[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    if (m_str.size() == in_other.m_str.size()) return 0;
    return m_str.size() < in_other.m_str.size() ? -1 : 1;
}

simba_wstring simba_wstring::IntToString(simba_int64 in_value)
{
    char buf[32];
    // 32 bytes hold the longest int64 text, which is 20 characters with the sign.
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(in_value));
    return simba_wstring(buf);
}

simba_wstring simba_wstring::UIntToString(simba_uint64 in_value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(in_value));
    return simba_wstring(buf);
}

bool simba_wstring::ToInt64(simba_int64& out_value) const
{
    // Surrounding spaces, tabs, CR and LF are allowed; text that is empty after trimming fails.
    std::string s = GetTrimmed().GetAsUTF8();
    if (s.empty()) return false;
    // strtoll sets errno only on error, so it is cleared first to tell a real overflow from a
    // leftover value.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    // Fails on overflow, on no digits or on trailing text: "12x" and "9223372036854775808" fail,
    // while " -42 " gives -42. out_value is unchanged on failure.
    if (errno == ERANGE || end == s.c_str() || *end != '\0') return false;
    out_value = v;
    return true;
}

// Compares only the texts GetU16String returns, so the null flag plays no part.
bool operator==(const simba_wstring& a, const simba_wstring& b) { return a.GetU16String() == b.GetU16String(); }
bool operator!=(const simba_wstring& a, const simba_wstring& b) { return !(a == b); }
// Orders by code-unit value and is case-sensitive.
bool operator<(const simba_wstring& a, const simba_wstring& b) { return a.GetU16String() < b.GetU16String(); }
bool operator>(const simba_wstring& a, const simba_wstring& b) { return b < a; }
bool operator<=(const simba_wstring& a, const simba_wstring& b) { return !(b < a); }
bool operator>=(const simba_wstring& a, const simba_wstring& b) { return !(a < b); }

simba_wstring operator+(const simba_wstring& a, const simba_wstring& b)
{
    // Append clears the null flag, so the sum is never null.
    simba_wstring r(a);
    r.Append(b);
    return r;
}

// Writes the text as UTF-8.
std::ostream& operator<<(std::ostream& out, const simba_wstring& s) { return out << s.GetAsUTF8(); }

// Returns UTF-8, not text in a local code page.
std::string ToAnsiString(const simba_wstring& in_text) { return in_text.GetAsUTF8(); }

}  // namespace Support
}  // namespace Simba

// simba_wstring: the kit's wide string. UTF-16 code units in a
// std::u16string (matching unixODBC's 16-bit SQLWCHAR) plus a null state:
// a default-constructed string is null, which is distinct from an empty one
// (IsNull), although comparisons look only at the content.
//
// Narrow text is UTF-8 everywhere ("the application's ANSI encoding" on Linux);
// converting never throws, invalid input becomes U+FFFD.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "Kit/Support/Types.h"

namespace Simba {
namespace Support {

class simba_wstring {
public:
    static constexpr simba_int32 npos = -1;

    simba_wstring() : m_isNull(true) {}  // null
    // UTF-8 text; explicit, so narrow text never becomes wide unseen (FromUTF8 names it).
    explicit simba_wstring(const char* in_utf8);  // null when in_utf8 is null
    simba_wstring(const char* in_utf8, std::size_t in_length);
    explicit simba_wstring(const std::string& in_utf8);
    simba_wstring(const char16_t* in_utf16);  // null when in_utf16 is null
    simba_wstring(const char16_t* in_utf16, std::size_t in_length);
    simba_wstring(const std::u16string& in_utf16);
    simba_wstring(std::u16string&& in_utf16);
    simba_wstring(const wchar_t* in_wide);  // L"..." literals (UTF-32 on Linux)
    simba_wstring(const std::wstring& in_wide);

    simba_wstring(const simba_wstring&) = default;
    simba_wstring(simba_wstring&&) noexcept = default;
    simba_wstring& operator=(const simba_wstring&) = default;
    simba_wstring& operator=(simba_wstring&&) noexcept = default;

    static simba_wstring FromUTF8(const char* in_text);  // null when in_text is null
    static simba_wstring FromUTF8(const char* in_text, std::size_t in_length);
    static simba_wstring FromUTF8(const std::string& in_text);

    // State.
    bool IsNull() const { return m_isNull; }
    bool IsEmpty() const { return m_str.empty(); }  // true for a null string too
    void SetNull()
    {
        m_str.clear();
        m_isNull = true;
    }
    void Clear()
    {
        m_str.clear();
        m_isNull = false;
    }  // empty, not null

    // Length in UTF-16 code units.
    simba_int32 GetLength() const { return static_cast<simba_int32>(m_str.size()); }
    std::size_t size() const { return m_str.size(); }

    const std::u16string& GetU16String() const { return m_str; }
    std::u16string& GetU16String()
    {
        m_isNull = false;
        return m_str;
    }
    const char16_t* GetBuffer() const { return m_str.c_str(); }
    char16_t CharAt(simba_int32 in_index) const;  // 0 when out of range
    char16_t operator[](std::size_t in_index) const { return m_str[in_index]; }

    // Conversions.
    std::string GetAsUTF8() const;

    // Building.
    simba_wstring& Append(const simba_wstring& in_other);
    simba_wstring& Append(const char16_t* in_text, std::size_t in_length);
    simba_wstring& Append(char16_t in_char);
    simba_wstring& operator+=(const simba_wstring& in_other) { return Append(in_other); }
    simba_wstring& operator+=(char16_t in_char) { return Append(in_char); }

    // Searching and pieces. Indices and lengths are in code units; a length of
    // npos means "to the end". Out-of-range arguments are clamped.
    simba_wstring Substr(simba_int32 in_start, simba_int32 in_length = npos) const;
    simba_int32 Find(const simba_wstring& in_what, simba_int32 in_start = 0) const;
    simba_int32 Find(char16_t in_what, simba_int32 in_start = 0) const;
    // Splits at every in_delimiter; empty pieces are kept ("a,,b" -> a, "", b).
    std::vector<simba_wstring> Split(char16_t in_delimiter) const;
    // Like Split, but a backslash escapes the next character (the backslash is dropped).
    std::vector<simba_wstring> Tokenize(char16_t in_delimiter) const;

    // Case: ASCII and Latin-1 letters. ToUpper/Trim change this string
    // and return it; GetUpper/GetTrimmed return a changed copy.
    simba_wstring& ToUpper();
    simba_wstring GetUpper() const;
    // Trims blanks, tabs, carriage returns and line feeds at both ends.
    simba_wstring& Trim();
    simba_wstring GetTrimmed() const;

    // Comparisons of the content (a null string equals an empty one).
    bool IsEqual(const simba_wstring& in_other, bool in_caseSensitive = true) const;
    int CaseInsensitiveCompare(const simba_wstring& in_other) const;  // by folded code unit

    // Numbers.
    static simba_wstring IntToString(simba_int64 in_value);
    static simba_wstring UIntToString(simba_uint64 in_value);
    // Parses a decimal integer (leading/trailing blanks allowed); false on bad text or overflow.
    bool ToInt64(simba_int64& out_value) const;

    struct CaseInsensitiveComparator {
        bool operator()(const simba_wstring& a, const simba_wstring& b) const
        {
            return a.CaseInsensitiveCompare(b) < 0;
        }
    };
    struct Hash {
        std::size_t operator()(const simba_wstring& s) const { return std::hash<std::u16string>()(s.m_str); }
    };

private:
    std::u16string m_str;
    bool m_isNull;
};

bool operator==(const simba_wstring& a, const simba_wstring& b);
bool operator!=(const simba_wstring& a, const simba_wstring& b);
bool operator<(const simba_wstring& a, const simba_wstring& b);
bool operator>(const simba_wstring& a, const simba_wstring& b);
bool operator<=(const simba_wstring& a, const simba_wstring& b);
bool operator>=(const simba_wstring& a, const simba_wstring& b);
simba_wstring operator+(const simba_wstring& a, const simba_wstring& b);

// Writes the text as UTF-8.
std::ostream& operator<<(std::ostream& out, const simba_wstring& s);

// Wide to narrow text in the application's ANSI encoding (UTF-8 on Linux).
std::string ToAnsiString(const simba_wstring& in_text);

}  // namespace Support
}  // namespace Simba

namespace std {
template<> struct hash<Simba::Support::simba_wstring> {
    std::size_t operator()(const Simba::Support::simba_wstring& s) const
    {
        return Simba::Support::simba_wstring::Hash()(s);
    }
};
}  // namespace std

// UTF-8 / UTF-16 / UTF-32 conversions. They never throw on bad input: an
// invalid sequence or a lone surrogate becomes U+FFFD, one for each maximal
// part of a sequence that could have begun well-formed text.
#pragma once

#include <cstddef>
#include <string>

namespace Simba {
namespace Support {

std::u16string Utf8ToUtf16(const char* in_text, std::size_t in_length);
std::u16string Utf8ToUtf16(const std::string& in_text);
std::string Utf16ToUtf8(const char16_t* in_text, std::size_t in_length);
std::string Utf16ToUtf8(const std::u16string& in_text);
// The same into out, reusing its storage.
void AssignUtf8ToUtf16(std::u16string& out, const char* in_text, std::size_t in_length);
void AssignUtf16ToUtf8(std::string& out, const char16_t* in_text, std::size_t in_length);
// AssignUtf8ToUtf16 for text already known not to be all ASCII: decoded
// without looking for that again.
void AssignNonAsciiUtf8ToUtf16(std::u16string& out, const char* in_text, std::size_t in_length);
// UTF-8 text with every invalid sequence replaced by U+FFFD, as
// AssignUtf8ToUtf16 reads it, into out.
void AssignUtf8Mended(std::string& out, const char* in_text, std::size_t in_length);
std::u16string WideToUtf16(const wchar_t* in_text, std::size_t in_length);
std::wstring Utf16ToWide(const std::u16string& in_text);
std::u32string Utf8ToUtf32(const std::string& in_text);
// True when in_text is well-formed UTF-8 (no invalid, overlong or surrogate sequence).
bool IsValidUtf8(const std::string& in_text);
// Reads the UTF-8 character at in_text[io_at] into out_cp and steps past it.
// Bytes that are not one step past the longest start of a well-formed
// sequence there (at least one byte: a lead byte no text begins with, a
// lone continuation) and give false. The second byte's bounds are judged
// at once, so an overlong form, a surrogate or a value past U+10FFFF stops
// at its lead byte.
inline bool StepUtf8(const unsigned char* in_text, std::size_t in_length, std::size_t& io_at, char32_t& out_cp)
{
    const unsigned char b = in_text[io_at++];
    if (b < 0x80) {
        out_cp = b;
        return true;
    }
    int need;
    unsigned char lo = 0x80, hi = 0xBF;  // bounds of the next byte
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
        out_cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        out_cp = b & 0x0F;
        if (b == 0xE0) lo = 0xA0;  // overlong below U+0800
        if (b == 0xED) hi = 0x9F;  // surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        out_cp = b & 0x07;
        if (b == 0xF0) lo = 0x90;  // overlong below U+10000
        if (b == 0xF4) hi = 0x8F;  // past U+10FFFF
    } else {
        return false;  // C0, C1, F5..FF, a continuation byte
    }
    for (; need > 0; --need) {
        if (io_at >= in_length || in_text[io_at] < lo || in_text[io_at] > hi) return false;
        out_cp = (out_cp << 6) | (in_text[io_at++] & 0x3F);
        lo = 0x80;
        hi = 0xBF;
    }
    return true;
}

// Appends the UTF-8 form of one code point (at most U+10FFFF).
void AppendUtf8(std::string& out, char32_t cp);

// Length in bytes of the longest prefix of in_text (at most in_maxBytes bytes)
// that ends on a character boundary of UTF-8 text.
std::size_t Utf8PrefixOnBoundary(const char* in_text, std::size_t in_length, std::size_t in_maxBytes);

}  // namespace Support
}  // namespace Simba

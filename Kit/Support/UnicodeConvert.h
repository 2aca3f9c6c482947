// UTF-8 / UTF-16 / UTF-32 conversions. They never throw on bad input: an
// invalid sequence or a lone surrogate becomes U+FFFD.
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
// UTF-8 text with every invalid sequence replaced by U+FFFD, as
// AssignUtf8ToUtf16 reads it, into out.
void AssignUtf8Mended(std::string& out, const char* in_text, std::size_t in_length);
std::u16string WideToUtf16(const wchar_t* in_text, std::size_t in_length);
std::wstring Utf16ToWide(const std::u16string& in_text);
std::u32string Utf8ToUtf32(const std::string& in_text);
// True when in_text is well-formed UTF-8 (no invalid, overlong or surrogate sequence).
bool IsValidUtf8(const std::string& in_text);
// Appends the UTF-8 form of one code point (at most U+10FFFF).
void AppendUtf8(std::string& out, char32_t cp);

// Length in bytes of the longest prefix of in_text (at most in_maxBytes bytes)
// that ends on a character boundary of UTF-8 text.
std::size_t Utf8PrefixOnBoundary(const char* in_text, std::size_t in_length, std::size_t in_maxBytes);
// Number of UTF-16 units of the longest prefix (at most in_maxUnits) that
// does not split a surrogate pair.
std::size_t Utf16PrefixOnBoundary(const char16_t* in_text, std::size_t in_length, std::size_t in_maxUnits);

}  // namespace Support
}  // namespace Simba

// UTF-8, UTF-16 and UTF-32 encoders and decoders that turn invalid sequences
// and lone surrogates into U+FFFD.
#include "Kit/Support/UnicodeConvert.h"

namespace Simba {
namespace Support {

namespace {

// The code point written for each invalid sequence or lone surrogate.
const char32_t kReplacement = 0xFFFD;

// Code points from 0x10000 up become a surrogate pair. For U+1F600, subtracting 0x10000 gives
// 0xF600, which yields 0xD83D (0xD800 + 0x3D) and 0xDE00 (0xDC00 + 0x200). Smaller values are
// written as one unit.
void AppendUtf16(std::u16string& out, char32_t cp)
{
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

// Decodes one UTF-8 character at in[i]; advances i; each maximal part of
// an invalid sequence gives one U+FFFD.
char32_t DecodeUtf8(const unsigned char* in, std::size_t len, std::size_t& i)
{
    char32_t cp;
    // StepUtf8 advances i by at least one byte even when it fails, so the callers' loops always
    // move forward. Example: for bytes E2 82 41, it reads E2 82, fails at 41 without taking it,
    // and gives one U+FFFD; 41 then decodes as 'A'.
    return StepUtf8(in, len, i, cp) ? cp : kReplacement;
}

}  // namespace

bool IsValidUtf8(const std::string& in_text)
{
    const unsigned char* in = reinterpret_cast<const unsigned char*>(in_text.data());
    char32_t cp;
    // Empty text counts as valid; the first bad sequence ends the scan with false.
    for (std::size_t i = 0; i < in_text.size();)
        if (!StepUtf8(in, in_text.size(), i, cp)) return false;
    return true;
}

// U+20AC takes the three-byte branch: E0|2 = E2, 80|(0x82&0x3F) = 82, and 80|0x2C = AC.
void AppendUtf8(std::string& out, char32_t cp)
{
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

void AssignUtf8ToUtf16(std::u16string& out, const char* in_text, std::size_t in_length)
{
    out.clear();
    if (!in_text) return;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(in_text);
    // ASCII, the common case: one pass to check, one to widen.
    if (in_length == 0) return;
    unsigned char bits = 0;
    // ORing every byte leaves the top bit clear only if each byte is below 0x80, so one pass tells
    // whether the text is all ASCII.
    for (std::size_t k = 0; k < in_length; ++k) bits |= p[k];
    if (bits < 0x80) {
        out.resize(in_length);
        char16_t* to = &out[0];
        // Each ASCII byte has the same value as a UTF-16 unit.
        for (std::size_t k = 0; k < in_length; ++k) to[k] = p[k];
        return;
    }
    AssignNonAsciiUtf8ToUtf16(out, in_text, in_length);
}

void AssignNonAsciiUtf8ToUtf16(std::u16string& out, const char* in_text, std::size_t in_length)
{
    out.clear();
    if (!in_text) return;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(in_text);
    // The result never has more units than the input has bytes. A four-byte sequence gives two
    // units, shorter ones give one, and each U+FFFD uses at least one byte, so this reservation is
    // enough.
    out.reserve(in_length);
    std::size_t i = 0;
    while (i < in_length) AppendUtf16(out, DecodeUtf8(p, in_length, i));
}

void AssignUtf8Mended(std::string& out, const char* in_text, std::size_t in_length)
{
    out.clear();
    if (!in_text) return;
    // Only a size estimate: each invalid byte grows to the three bytes of U+FFFD, so the string
    // may still grow past it.
    out.reserve(in_length + in_length / 2);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(in_text);
    std::size_t i = 0;
    while (i < in_length) AppendUtf8(out, DecodeUtf8(p, in_length, i));
}

std::u16string Utf8ToUtf16(const char* in_text, std::size_t in_length)
{
    std::u16string out;
    AssignUtf8ToUtf16(out, in_text, in_length);
    return out;
}

std::u16string Utf8ToUtf16(const std::string& in_text) { return Utf8ToUtf16(in_text.data(), in_text.size()); }

std::string Utf16ToUtf8(const char16_t* in_text, std::size_t in_length)
{
    std::string out;
    AssignUtf16ToUtf8(out, in_text, in_length);
    return out;
}

void AssignUtf16ToUtf8(std::string& out, const char16_t* in_text, std::size_t in_length)
{
    if (!in_text || in_length == 0) {
        out.clear();
        return;
    }
    char16_t bits = 0;
    // The same all-ASCII test as in AssignUtf8ToUtf16, applied to 16-bit units.
    for (std::size_t k = 0; k < in_length; ++k) bits |= in_text[k];
    if (bits < 0x80) {
        // A text of the same length (a name described again) is written over in place.
        if (out.size() != in_length) out.resize(in_length);
        char* to = &out[0];
        for (std::size_t k = 0; k < in_length; ++k) to[k] = static_cast<char>(in_text[k]);
        return;
    }
    out.clear();
    out.reserve(in_length);
    for (std::size_t i = 0; i < in_length; ++i) {
        char32_t u = in_text[i];
        // A high surrogate followed by a low one combines: D83D DE00 gives 0x10000 + (0x3D << 10)
        // + 0x200 = U+1F600. A high surrogate without its pair gives U+FFFD, and the next unit is
        // then read on its own.
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 < in_length && in_text[i + 1] >= 0xDC00 && in_text[i + 1] <= 0xDFFF) {
                char32_t cp = 0x10000 + ((u - 0xD800) << 10) + (in_text[i + 1] - 0xDC00);
                AppendUtf8(out, cp);
                ++i;
            } else {
                AppendUtf8(out, kReplacement);
            }
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            // A low surrogate with no high surrogate before it.
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, u);
        }
    }
}

std::string Utf16ToUtf8(const std::u16string& in_text) { return Utf16ToUtf8(in_text.data(), in_text.size()); }

std::u32string Utf8ToUtf32(const std::string& in_text)
{
    std::u32string out;
    // Code points never outnumber bytes, so this reservation is enough.
    out.reserve(in_text.size());
    const unsigned char* p = reinterpret_cast<const unsigned char*>(in_text.data());
    std::size_t i = 0;
    while (i < in_text.size()) out.push_back(DecodeUtf8(p, in_text.size(), i));
    return out;
}

std::u16string WideToUtf16(const wchar_t* in_text, std::size_t in_length)
{
    std::u16string out;
    if (!in_text) return out;
    out.reserve(in_length);
    for (std::size_t i = 0; i < in_length; ++i) {
        char32_t cp = static_cast<char32_t>(in_text[i]);
        // Values past U+10FFFF and surrogate values become U+FFFD, so AppendUtf16 only sees whole
        // code points.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
        AppendUtf16(out, cp);
    }
    return out;
}

std::wstring Utf16ToWide(const std::u16string& in_text)
{
    std::wstring out;
    out.reserve(in_text.size());
    for (std::size_t i = 0; i < in_text.size(); ++i) {
        char32_t u = in_text[i];
        // A pair becomes one wide character holding the full code point; a lone surrogate becomes
        // U+FFFD.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < in_text.size() && in_text[i + 1] >= 0xDC00 &&
            in_text[i + 1] <= 0xDFFF) {
            out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (in_text[i + 1] - 0xDC00)));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            out.push_back(static_cast<wchar_t>(kReplacement));
        } else {
            out.push_back(static_cast<wchar_t>(u));
        }
    }
    return out;
}

std::size_t Utf8PrefixOnBoundary(const char* in_text, std::size_t in_length, std::size_t in_maxBytes)
{
    // A limit at or past the length returns the whole text.
    if (in_maxBytes >= in_length) return in_length;
    std::size_t n = in_maxBytes;
    // Step back over continuation bytes to the start of the character at n.
    while (n > 0 && (static_cast<unsigned char>(in_text[n]) & 0xC0) == 0x80) --n;
    return n;
}

}  // namespace Support
}  // namespace Simba

// UTF-8 and UTF-16 conversions of the ODBC layer's string arguments and
// results, in SQLWCHAR units for the wide functions.
#include "Kit/ODBC/Text.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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

namespace {

const uint64_t kHighBits = 0x8080808080808080ull;

// Which road the scans take: -1 not yet asked, 0 byte words, 1 AVX2.
std::atomic<int> g_road{-1};

int AskProcessor()
{
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();  // also when asked before the constructors ran
    const int road = __builtin_cpu_supports("avx2") ? 1 : 0;
#else
    const int road = 0;
#endif
    g_road.store(road, std::memory_order_relaxed);
    return road;
}

[[gnu::always_inline]] inline bool VectorRoad()
{
    const int road = g_road.load(std::memory_order_relaxed);
    return (road < 0 ? AskProcessor() : road) == 1;
}

// Where a check of s[0, n) that stopped at k, all sound before it, goes on
// byte by byte: at the last lead byte among the three before k, whose
// character may reach past k, else at k.
size_t ResumeAt(const unsigned char* p, size_t k)
{
    for (size_t j = 1; j <= 3 && j <= k; ++j)
        if (p[k - j] >= 0xC0) return k - j;
    return k;
}

// Whether s[k, n) is UTF-8 when k is on a character boundary, one
// character a step.
bool ValidFrom(const char* s, size_t n, size_t k, size_t& bad)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    char32_t cp;
    while (k < n) {
        if (p[k] < 0x80) {
            ++k;
            continue;
        }
        const size_t at = k;
        if (!Simba::Support::StepUtf8(p, n, k, cp)) {
            bad = at;
            return false;
        }
    }
    return true;
}

// Start of the first block of 256 bytes (or the last 8) holding a byte past
// ASCII, n when there is none; n is at least 8.
size_t AsciiEndWords(const char* p, size_t n)
{
    size_t k = 0;
    while (n - k >= 8) {
        const size_t end = k + std::min<size_t>((n - k) & ~size_t{7}, 256);
        uint64_t any = 0;
        for (size_t j = k; j < end; j += 8) {
            uint64_t w;
            std::memcpy(&w, p + j, 8);
            any |= w;
        }
        if (any & kHighBits) return k;
        k = end;
    }
    if (k < n) {
        uint64_t w;
        std::memcpy(&w, p + n - 8, 8);
        if (w & kHighBits) return n - 8;
    }
    return n;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define ZV_TEXT_AVX2 1

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i At(const char* q)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
}

// The same 256 bytes a step, a block of 8 KiB at a time so that text that
// is not ASCII ends the scan early; the last step ends at the end. n is at
// least 32.
[[gnu::target("avx2")]] size_t AsciiEndAvx2(const char* const s, size_t n)
{
    const char* p = s;
    const char* const last = s + n;
    while (last - p >= 32) {
        const char* const start = p;
        const char* const block = p + std::min<ptrdiff_t>(last - p, 8192);
        __m256i acc[8];
        for (__m256i& x : acc) x = _mm256_setzero_si256();
        for (size_t steps = static_cast<size_t>(block - p) / 256; steps; --steps, p += 256)
            for (int k = 0; k < 8; ++k) acc[k] = _mm256_or_si256(acc[k], At(p + 32 * k));
        for (; block - p >= 32; p += 32) acc[0] = _mm256_or_si256(acc[0], At(p));
        for (int k = 1; k < 8; ++k) acc[0] = _mm256_or_si256(acc[0], acc[k]);
        if (_mm256_movemask_epi8(acc[0])) return static_cast<size_t>(start - s);
    }
    if (p == last || !_mm256_movemask_epi8(At(last - 32))) return n;
    return n - 32;
}

// UTF-8 checked 32 bytes a step by looking up what each byte and the one
// before it may be (Keiser and Lemire, "Validating UTF-8 In Less Than One
// Instruction Per Byte"). Each pair of neighbouring bytes is classed by
// three nibbles: the high and low nibble of the first, the high nibble of
// the second; each table gives, for its nibble, the set of faults the pair
// may be, and a pair is at fault when all three agree on one.
namespace utf8v {

const uint8_t kTooShort = 1 << 0;   // a lead byte, then no continuation
const uint8_t kTooLong = 1 << 1;    // ASCII, then a continuation
const uint8_t kOverlong3 = 1 << 2;  // E0 80..9F
const uint8_t kTooLarge = 1 << 3;   // F4 90..BF, F5..FF 90..BF
const uint8_t kSurrogate = 1 << 4;  // ED A0..BF
const uint8_t kOverlong2 = 1 << 5;  // C0 or C1, then a continuation
const uint8_t kPlane4 = 1 << 6;     // F0 80..8F (overlong), F5..FF 80..8F (too large)
const uint8_t kTwoConts = 1 << 7;   // a continuation after a continuation
const uint8_t kAny = kTooShort | kTooLong | kTwoConts;

// By the high nibble of the first byte.
alignas(16) const uint8_t kFirstHigh[16] = {
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,  // ASCII
    kTwoConts,
    kTwoConts,
    kTwoConts,
    kTwoConts,                            // continuations
    kTooShort | kOverlong2,               // C0..CF
    kTooShort,                            // D0..DF
    kTooShort | kOverlong3 | kSurrogate,  // E0..EF
    kTooShort | kTooLarge | kPlane4,      // F0..FF
};
// By the low nibble of the first byte.
alignas(16) const uint8_t kFirstLow[16] = {
    kAny | kOverlong2 | kOverlong3 | kPlane4,  // C0, E0, F0
    kAny | kOverlong2,                         // C1
    kAny,
    kAny,
    kAny | kTooLarge,  // F4
    kAny | kTooLarge | kPlane4,
    kAny | kTooLarge | kPlane4,
    kAny | kTooLarge | kPlane4,
    kAny | kTooLarge | kPlane4,
    kAny | kTooLarge | kPlane4,
    kAny | kTooLarge | kPlane4,
    kAny | kTooLarge | kPlane4,
    kAny | kTooLarge | kPlane4,
    kAny | kTooLarge | kPlane4 | kSurrogate,  // ED
    kAny | kTooLarge | kPlane4,
    kAny | kTooLarge | kPlane4,
};
// By the high nibble of the second byte.
alignas(16) const uint8_t kSecondHigh[16] = {
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,                                                   // ASCII
    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kPlane4,    // 80..8F
    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,  // 90..9F
    kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,  // A0..AF
    kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,  // B0..BF
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,  // lead bytes
};
// Subtracted from the last three bytes of a block: what is left is not
// zero when a character begun there reaches past the block.
alignas(32) const uint8_t kBlockEnd[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEF, 0xDF, 0xBF,
};

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Table(const uint8_t* t)
{
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t)));
}

// The block in, each byte replaced by the one k places before it (from
// before, the block before).
template<int k> [[gnu::target("avx2"), gnu::always_inline]] inline __m256i Before(__m256i in, __m256i before)
{
    return _mm256_alignr_epi8(in, _mm256_permute2x128_si256(before, in, 0x21), 16 - k);
}

}  // namespace utf8v

// Whether s[k, n) is UTF-8 when s[0, k) is ASCII. A block at fault, and the
// last bytes, are read again one character a step, which also finds the
// offset of the fault. With a copy, each block checked is also written
// there, and the rest once it is found sound.
template<bool kCopy = false>
[[gnu::target("avx2")]] bool ValidFromAvx2(const char* s, size_t n, size_t k, size_t& bad, char* copy = nullptr)
{
    using namespace utf8v;
    const __m256i firstHigh = Table(kFirstHigh), firstLow = Table(kFirstLow), secondHigh = Table(kSecondHigh);
    const __m256i nibble = _mm256_set1_epi8(0x0F), top = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i third = _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80));
    const __m256i fourth = _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80));
    const __m256i blockEnd = _mm256_load_si256(reinterpret_cast<const __m256i*>(kBlockEnd));
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    __m256i before = _mm256_setzero_si256();
    for (; n - k >= 32; k += 32) {
        const __m256i in = At(s + k);
        __m256i fault;
        if (!_mm256_movemask_epi8(in)) {
            // ASCII: at fault only when a character of the block before is cut.
            fault = _mm256_subs_epu8(before, blockEnd);
        } else {
            const __m256i prev1 = Before<1>(in, before);
            const __m256i pair = _mm256_and_si256(
                _mm256_and_si256(_mm256_shuffle_epi8(firstHigh, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble)),
                                 _mm256_shuffle_epi8(firstLow, _mm256_and_si256(prev1, nibble))),
                _mm256_shuffle_epi8(secondHigh, _mm256_and_si256(_mm256_srli_epi16(in, 4), nibble)));
            // The third byte of a three- or four-byte character and the fourth
            // of a four-byte one are continuations after a continuation; no
            // other byte is.
            const __m256i deep = _mm256_and_si256(_mm256_or_si256(_mm256_subs_epu8(Before<2>(in, before), third),
                                                                  _mm256_subs_epu8(Before<3>(in, before), fourth)),
                                                  top);
            fault = _mm256_xor_si256(pair, deep);
        }
        if (!_mm256_testz_si256(fault, fault)) break;
        if (kCopy) _mm256_storeu_si256(reinterpret_cast<__m256i*>(copy + k), in);
        before = in;
    }
    if (!ValidFrom(s, n, ResumeAt(p, k), bad)) return false;
    if (kCopy) std::memcpy(copy + k, s + k, n - k);
    return true;
}
#endif

// The start of the first block of p holding a byte past ASCII, n when none;
// n is at least 64.
size_t AsciiEnd(const char* p, size_t n)
{
#ifdef ZV_TEXT_AVX2
    if (VectorRoad()) return AsciiEndAvx2(p, n);
#endif
    return AsciiEndWords(p, n);
}

}  // namespace

void UseScalarTextScan(bool scalar)
{
    if (scalar)
        g_road.store(0, std::memory_order_relaxed);
    else
        AskProcessor();
}

bool IsLongAscii(const char* p, size_t n) { return n < 64 ? IsShortAscii(p, n) : AsciiEnd(p, n) == n; }

bool TextVectorRoad() { return VectorRoad(); }

bool CopyIfUtf8From(char* dst, const char* s, size_t n, size_t from)
{
    size_t bad;
#ifdef ZV_TEXT_AVX2
    if (VectorRoad()) return ValidFromAvx2<true>(s, n, from, bad, dst);
#endif
    if (!ValidFrom(s, n, from, bad)) return false;
    std::memcpy(dst + from, s + from, n - from);
    return true;
}

bool IsValidUtf8(const char* s, size_t n, size_t& bad)
{
    if (n < 64) return IsShortAscii(s, n) || ValidFrom(s, n, 0, bad);
    const size_t from = AsciiEnd(s, n);
    if (from == n) return true;
#ifdef ZV_TEXT_AVX2
    if (VectorRoad()) return ValidFromAvx2(s, n, from, bad);
#endif
    return ValidFrom(s, n, from, bad);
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

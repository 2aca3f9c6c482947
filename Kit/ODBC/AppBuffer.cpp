// AppBuffer: writes strings and text, wide text and binary pieces into the
// application's buffers, truncating on a character boundary.
#include "Kit/ODBC/AppBuffer.h"

#include "Kit/ODBC/Text.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace Simba {
namespace ODBC {

namespace {

// Copy s[0, n) to d while it is ASCII, and return how much was copied: n,
// or the start of the first step holding a byte past ASCII (that step not
// written). The last step ends at the end, over bytes already written.

// Eight bytes a step; n is at least 8.
size_t CopyAsciiWords(char* d, const char* s, size_t n)
{
    const uint64_t high = 0x8080808080808080ull;
    uint64_t w;
    size_t k = 0;
    for (; n - k >= 8; k += 8) {
        std::memcpy(&w, s + k, 8);
        if (w & high) return k;
        std::memcpy(d + k, &w, 8);
    }
    if (k < n) {
        std::memcpy(&w, s + n - 8, 8);
        if (w & high) return k;
        std::memcpy(d + n - 8, &w, 8);
    }
    return n;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define ZV_APPBUFFER_AVX2 1
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Load(const char* q)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
}
[[gnu::target("avx2"), gnu::always_inline]] inline void Store(char* q, __m256i x)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), x);
}

// 256 bytes a step, then 32; n is at least 32.
[[gnu::target("avx2")]] size_t CopyAsciiAvx2(char* d, const char* s, size_t n)
{
    size_t k = 0;
    for (; n - k >= 256; k += 256) {
        __m256i x[8];
        for (int j = 0; j < 8; ++j) x[j] = Load(s + k + 32 * j);
        const __m256i any = _mm256_or_si256(_mm256_or_si256(_mm256_or_si256(x[0], x[1]), _mm256_or_si256(x[2], x[3])),
                                            _mm256_or_si256(_mm256_or_si256(x[4], x[5]), _mm256_or_si256(x[6], x[7])));
        if (_mm256_movemask_epi8(any)) return k;
        for (int j = 0; j < 8; ++j) Store(d + k + 32 * j, x[j]);
    }
    for (; n - k >= 32; k += 32) {
        const __m256i x = Load(s + k);
        if (_mm256_movemask_epi8(x)) return k;
        Store(d + k, x);
    }
    if (k < n) {
        const __m256i x = Load(s + n - 32);
        if (_mm256_movemask_epi8(x)) return k;
        Store(d + n - 32, x);
    }
    return n;
}
#endif

}  // namespace

bool AppBuffer::Utf8Text(const char* text, size_t size, void* buf)
{
    char* out = static_cast<char*>(buf);
    if (size < 64) {
        if (!IsUtf8(text, size)) return false;
        std::memcpy(out, text, size);
    } else {
        // The ASCII part is checked as it is copied, then the rest from its
        // first step that is not ASCII.
#ifdef ZV_APPBUFFER_AVX2
        const size_t k = TextVectorRoad() ? CopyAsciiAvx2(out, text, size) : CopyAsciiWords(out, text, size);
#else
        const size_t k = CopyAsciiWords(out, text, size);
#endif
        if (k < size && !CopyIfUtf8From(out, text, size, k)) return false;
    }
    out[size] = '\0';
    return true;
}

bool AppBuffer::String(const std::string& utf8, bool wide, void* buf, SQLLEN capBytes, SQLLEN* totalBytes)
{
    if (!wide) {
        if (totalBytes) *totalBytes = static_cast<SQLLEN>(utf8.size());
        if (!buf) return false;
        if (capBytes <= 0) return !utf8.empty();
        size_t n = Utf8Prefix(utf8, 0, static_cast<size_t>(capBytes - 1));
        std::memcpy(buf, utf8.data(), n);
        static_cast<char*>(buf)[n] = '\0';
        return n < utf8.size();
    }
    std::u16string w = Utf8ToUtf16(utf8);
    if (totalBytes) *totalBytes = static_cast<SQLLEN>(w.size() * sizeof(SQLWCHAR));
    SQLLEN capUnits = capBytes / static_cast<SQLLEN>(sizeof(SQLWCHAR));
    if (!buf) return false;
    if (capUnits <= 0) return !w.empty();
    size_t n = Utf16Prefix(w, 0, static_cast<size_t>(capUnits - 1));
    SQLWCHAR* out = static_cast<SQLWCHAR*>(buf);
    for (size_t i = 0; i < n; ++i) out[i] = w[i];
    out[n] = 0;
    return n < w.size();
}

size_t AppBuffer::TextPiece(const char* text, size_t size, size_t offset, void* buf, SQLLEN capBytes)
{
    if (!buf || capBytes <= 0) return 0;
    size_t n = std::min(size - offset, static_cast<size_t>(capBytes - 1));
    std::memcpy(buf, text + offset, n);
    static_cast<char*>(buf)[n] = '\0';
    return n;
}

size_t AppBuffer::WTextPiece(const char16_t* text, size_t size, size_t offset, void* buf, SQLLEN capBytes)
{
    SQLLEN capUnits = capBytes / static_cast<SQLLEN>(sizeof(SQLWCHAR));
    if (!buf || capUnits <= 0) return 0;
    size_t n = std::min(size - offset, static_cast<size_t>(capUnits - 1));
    std::memcpy(buf, text + offset, n * sizeof(SQLWCHAR));
    static_cast<SQLWCHAR*>(buf)[n] = 0;
    return n;
}

size_t AppBuffer::AsciiWTextPiece(const char* text, size_t size, size_t offset, void* buf, SQLLEN capBytes)
{
    SQLLEN capUnits = capBytes / static_cast<SQLLEN>(sizeof(SQLWCHAR));
    if (!buf || capUnits <= 0) return 0;
    size_t n = std::min(size - offset, static_cast<size_t>(capUnits - 1));
    SQLWCHAR* out = static_cast<SQLWCHAR*>(buf);
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text + offset);
    size_t i = 0;
#if defined(__SSE2__)
    // Eight bytes a step, each byte a little-endian unit; the last step ends
    // at the text's end, over units already written.
    if (n >= 8) {
        const __m128i zero = _mm_setzero_si128();
        auto widen8 = [&](size_t k) {
            const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + k));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_unpacklo_epi8(b, zero));
        };
        for (; i + 8 <= n; i += 8) widen8(i);
        if (i < n) widen8(n - 8);
        i = n;
    }
#endif
    for (; i < n; ++i) out[i] = in[i];
    out[n] = 0;
    return n;
}

size_t AppBuffer::BinaryPiece(const char* bytes, size_t size, size_t offset, void* buf, SQLLEN capBytes)
{
    if (!buf || capBytes <= 0) return 0;
    size_t n = size - offset;
    if (n > static_cast<size_t>(capBytes)) n = static_cast<size_t>(capBytes);
    std::memcpy(buf, bytes + offset, n);
    return n;
}

}  // namespace ODBC
}  // namespace Simba

// AppBuffer: writes strings and text, wide text and binary pieces into the
// application's buffers, truncating on a character boundary.
#include "Kit/ODBC/AppBuffer.h"

#include "Kit/ODBC/Text.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Simba {
namespace ODBC {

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

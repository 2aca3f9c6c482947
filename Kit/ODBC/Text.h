// UTF-8 / UTF-16 helpers for the ODBC layer: narrow functions speak UTF-8,
// wide functions UTF-16 in SQLWCHAR units.
#pragma once

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "Kit/Support/UnicodeConvert.h"

namespace Simba {
namespace ODBC {

// The kit's conversions: invalid sequences become U+FFFD, never an exception.
using Simba::Support::Utf16ToUtf8;
using Simba::Support::Utf8ToUtf16;

// Reads an application string argument. len is SQL_NTS or a length in
// units (bytes for narrow, characters for wide). Sets ok=false for a
// negative length other than SQL_NTS.
std::string ArgString(const SQLCHAR* s, SQLINTEGER len, bool& ok);
// The same for UTF-16, as UTF-8. lone is the offset (in units) of the first
// surrogate without its other half, npos when there is none; such a unit
// is kept as the three bytes UTF-8 would give it, which are not UTF-8.
std::string ArgStringW(const SQLWCHAR* s, SQLINTEGER len, bool& ok, size_t& lone);

// Whether s is well-formed UTF-8; otherwise bad is the offset of the first
// byte of the first ill-formed sequence. Checked from the first block that
// is not ASCII on, 32 bytes a step where the processor has AVX2.
bool IsValidUtf8(const char* s, size_t n, size_t& bad);
// The same when s[0, from) is known to be ASCII, checked from there on,
// copying s[from, n) to dst[from, n) as it checks (for the
// application's buffer writer): when it is not UTF-8, some of those bytes
// may be written.
bool CopyIfUtf8From(char* dst, const char* s, size_t n, size_t from);
// Whether the scans take their AVX2 road (the processor has it and no test
// sent them by the byte-word road).
bool TextVectorRoad();
// Whether every byte of a text of 64 bytes or more is below 0x80.
bool IsLongAscii(const char* p, size_t n);
// The same for a text of under 64 bytes: eight bytes a step, the last step
// ending at the end; shorter text byte by byte.
inline bool IsShortAscii(const char* p, size_t n)
{
    uint64_t any = 0;
    size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        uint64_t w;
        std::memcpy(&w, p + k, 8);
        any |= w;
    }
    if (k < n && n >= 8) {
        uint64_t w;
        std::memcpy(&w, p + n - 8, 8);
        any |= w;
        k = n;
    }
    for (; k < n; ++k) any |= static_cast<unsigned char>(p[k]);
    return (any & 0x8080808080808080ull) == 0;
}
inline bool IsAscii(const char* p, size_t n) { return n < 64 ? IsShortAscii(p, n) : IsLongAscii(p, n); }
// Whether s is UTF-8; a short ASCII cell is told without a call.
inline bool IsUtf8(const char* s, size_t n)
{
    size_t bad;
    return (n < 64 && IsShortAscii(s, n)) || IsValidUtf8(s, n, bad);
}
// For tests: true sends the scans above by their byte-word road on any
// processor, false lets the processor choose again.
void UseScalarTextScan(bool scalar);

// Same, but keeps the raw text so that an embedded NUL can be detected.
bool HasEmbeddedNul(const SQLCHAR* s, SQLINTEGER len);
bool HasEmbeddedNulW(const SQLWCHAR* s, SQLINTEGER len);

// Length in bytes of the longest prefix of s (at most max bytes) that ends
// on a UTF-8 character boundary.
size_t Utf8Prefix(const std::string& s, size_t offset, size_t max);
// Same for UTF-16: never splits a surrogate pair. Units are code units.
size_t Utf16Prefix(const std::u16string& s, size_t offset, size_t max);

std::string ToUpperAscii(std::string s);
bool EqualsNoCase(const std::string& a, const std::string& b);

}  // namespace ODBC
}  // namespace Simba

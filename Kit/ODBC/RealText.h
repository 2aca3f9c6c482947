// The text of numbers (integer digits, floating-point values), as the conversions to character
// types write it.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Simba {
namespace ODBC {

// "00" to "99".
inline constexpr char kDigitPairs[] =
    "000102030405060708091011121314151617181920212223242526272829303132333435363738394041424344454647484950515253545556"
    "57585960616263646566676869707172737475767778798081828384858687888990919293949596979899";

// The decimal digits of u at out (room for 20); returns their end. Values
// that fit 32 bits are counted, then written two digits a step from the last.
inline char* DecimalTo(char* out, uint64_t u)
{
    if (u > UINT32_MAX) return std::to_chars(out, out + 20, u).ptr;
    uint32_t v = static_cast<uint32_t>(u);
    const unsigned n = v < 100000       ? (v < 100     ? (v < 10 ? 1 : 2)
                                           : v < 1000  ? 3
                                           : v < 10000 ? 4
                                                       : 5)
                       : v < 10000000   ? (v < 1000000 ? 6 : 7)
                       : v < 100000000  ? 8
                       : v < 1000000000 ? 9
                                        : 10;
    char* const end = out + n;
    char* p = end;
    while (v >= 100) {
        const uint32_t q = v / 100;
        p -= 2;
        std::memcpy(p, kDigitPairs + 2 * (v - q * 100), 2);
        v = q;
    }
    if (v >= 10)
        std::memcpy(p - 2, kDigitPairs + 2 * v, 2);
    else
        p[-1] = static_cast<char>('0' + v);
    return end;
}

// Writes the text of a floating-point value into out (at least 32 bytes):
// the fewest significant digits that read back as the same value (as a
// float for single precision), laid out as "%.15g" ("%.7g") lays out up to
// 15 (7) digits and "%.17g" ("%.9g") more. Returns the length.
size_t FormatRealTo(double d, bool single, char* out);

}  // namespace ODBC
}  // namespace Simba

// The text of numbers (integer digits, floating-point values), as the conversions to character
// types write it.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>

namespace Simba {
namespace ODBC {

// The decimal digits of u at out (room for 20); returns their end. Values
// that fit 32 bits take the shorter 32-bit arithmetic.
inline char* DecimalTo(char* out, uint64_t u)
{
    if (u <= UINT32_MAX) return std::to_chars(out, out + 20, static_cast<uint32_t>(u)).ptr;
    return std::to_chars(out, out + 20, u).ptr;
}

// Writes the text of a floating-point value into out (at least 32 bytes):
// the fewest significant digits that read back as the same value (as a
// float for single precision), laid out as "%.15g" ("%.7g") lays out up to
// 15 (7) digits and "%.17g" ("%.9g") more. Returns the length.
size_t FormatRealTo(double d, bool single, char* out);

}  // namespace ODBC
}  // namespace Simba

// The text of a floating-point value, as the conversions to character
// types write it.
#pragma once

#include <cstddef>

namespace Simba {
namespace ODBC {

// Writes the text of a floating-point value into out (at least 32 bytes):
// the fewest significant digits that read back as the same value (as a
// float for single precision), laid out as "%.15g" ("%.7g") lays out up to
// 15 (7) digits and "%.17g" ("%.9g") more. Returns the length.
size_t FormatRealTo(double d, bool single, char* out);

}  // namespace ODBC
}  // namespace Simba

#pragma once
// Decoding of the two TIMESTAMP encodings of the wire.
#include <cstdint>
#include <string>

namespace Simba {
namespace RurevEduve {

struct ZVTimestampFields {
    int32_t year = 0;
    uint32_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
    uint32_t fraction = 0;  // nanoseconds
};

// The one text of a timestamp whose date is outside the supported years,
// whichever decoding finds it.
extern const char* const kTimestampYearRange;

// Servers of release 3.3.0 and newer: microseconds whose day part is a Julian
// Day Number. False with a message on a value outside the supported range.
bool DecodeJulianMicros(int64_t v, ZVTimestampFields& out, const char*& error);
bool DecodeJulianMicros(int64_t v, ZVTimestampFields& out, std::string& error);

// Older servers: seconds since 1970 (UTC) in the high 32 bits, microseconds
// in the low 32 bits.
bool DecodeEpochSecondsMicros(int64_t v, ZVTimestampFields& out, const char*& error);
bool DecodeEpochSecondsMicros(int64_t v, ZVTimestampFields& out, std::string& error);

}  // namespace RurevEduve
}  // namespace Simba

// Decodes TIMESTAMP values: Julian-day microseconds and seconds since 1970 with
// microseconds, each range-checked.
#include "Zelvar/ZVTimestamp.h"

#include <ctime>

namespace Simba {
namespace RurevEduve {

const char* const kTimestampYearRange = "Year is out of valid range: 1400..10000";

namespace {
const int64_t kMicrosPerDay = 86400000000LL;
const int64_t kMinYear = 1400;
const int64_t kMaxYear = 10000;

bool CheckClock(const ZVTimestampFields& f, const char*& error)
{
    if (f.hour > 23 || f.minute > 59 || f.second > 59 || f.fraction > 999999999u) {
        error = "Timestamp value out of range";
        return false;
    }
    return true;
}
}  // namespace

bool DecodeJulianMicros(int64_t v, ZVTimestampFields& out, const char*& error)
{
    if (v < 0) {
        error = kTimestampYearRange;
        return false;
    }
    const uint64_t u = static_cast<uint64_t>(v);
    const uint64_t dayNumber = u / kMicrosPerDay;
    const uint64_t t = u - dayNumber * kMicrosPerDay;
    // Julian day number to the proleptic Gregorian calendar, in days since
    // 0000-03-01; a day before it, or past 12000, is outside the years anyway.
    const int64_t zs = static_cast<int64_t>(dayNumber) - 2440588 + 719468;
    if (zs < 0 || zs > 4400000) {
        error = kTimestampYearRange;
        return false;
    }
    // Centuries, then the year of the century and the day of the year (from
    // March), each by one multiplication: years of 365.25 days, then months
    // of 30.6 days as 2141 / 65536 of a day.
    const uint32_t n1 = 4 * static_cast<uint32_t>(zs) + 3;
    const uint32_t century = n1 / 146097;
    const uint32_t dayOfCentury = n1 % 146097 / 4;
    const uint64_t p2 = uint64_t{2939745} * (4 * dayOfCentury + 3);
    const uint32_t yearOfCentury = static_cast<uint32_t>(p2 >> 32);
    const uint32_t dayOfYear = static_cast<uint32_t>(p2) / 2939745 / 4;
    const uint32_t n3 = 2141 * dayOfYear + 197913;
    const bool janFeb = dayOfYear >= 306;  // the months that end the March year
    const int64_t y = static_cast<int64_t>(100 * century + yearOfCentury + (janFeb ? 1 : 0));
    if (y < kMinYear || y > kMaxYear) {
        error = kTimestampYearRange;
        return false;
    }
    out.year = static_cast<decltype(out.year)>(y);
    out.month = (n3 >> 16) - (janFeb ? 12 : 0);
    out.day = (n3 & 0xFFFF) / 2141 + 1;
    // Under a day: seconds fit 32 bits.
    const uint32_t secs = static_cast<uint32_t>(t / 1000000u);
    const uint32_t micros = static_cast<uint32_t>(t - static_cast<uint64_t>(secs) * 1000000u);
    const uint32_t minutes = secs / 60;
    out.hour = minutes / 60;
    out.minute = minutes - out.hour * 60;
    out.second = secs - minutes * 60;
    out.fraction = micros * 1000;
    // Under a day, the clock is in range by construction.
    return true;
}

bool DecodeEpochSecondsMicros(int64_t v, ZVTimestampFields& out, const char*& error)
{
    const uint64_t u = static_cast<uint64_t>(v);
    const time_t seconds = static_cast<time_t>(u >> 32);
    const uint32_t micros = static_cast<uint32_t>(u & 0xFFFFFFFFu);
    struct tm tmv;
    if (gmtime_r(&seconds, &tmv) == nullptr) {
        error = kTimestampYearRange;
        return false;
    }
    out.year = tmv.tm_year + 1900;
    out.month = static_cast<uint32_t>(tmv.tm_mon + 1);
    out.day = static_cast<uint32_t>(tmv.tm_mday);
    out.hour = static_cast<uint32_t>(tmv.tm_hour);
    out.minute = static_cast<uint32_t>(tmv.tm_min);
    out.second = static_cast<uint32_t>(tmv.tm_sec);
    out.fraction = static_cast<uint32_t>(micros * 1000u);
    if (micros >= 1000000u) {
        error = "Timestamp value out of range";
        return false;
    }
    return CheckClock(out, error);
}

bool DecodeJulianMicros(int64_t v, ZVTimestampFields& out, std::string& error)
{
    const char* why = nullptr;
    if (DecodeJulianMicros(v, out, why)) return true;
    error = why;
    return false;
}

bool DecodeEpochSecondsMicros(int64_t v, ZVTimestampFields& out, std::string& error)
{
    const char* why = nullptr;
    if (DecodeEpochSecondsMicros(v, out, why)) return true;
    error = why;
    return false;
}

}  // namespace RurevEduve
}  // namespace Simba

#include "Zelvar/ZVTimestamp.h"

#include <ctime>

namespace Simba { namespace RurevEduve {

const char* const kTimestampYearRange = "Year is out of valid range: 1400..9999";

namespace {
const int64_t kMicrosPerDay = 86400000000LL;
const int64_t kMinYear = 1400;
const int64_t kMaxYear = 9999;

bool CheckClock(const ZVTimestampFields& f, std::string& error)
{
    if (f.hour > 23 || f.minute > 59 || f.second > 59 || f.fraction > 999999999u) {
        error = "Timestamp value out of range";
        return false;
    }
    return true;
}
}

bool DecodeJulianMicros(int64_t v, ZVTimestampFields& out, std::string& error)
{
    const int64_t dayNumber = v / kMicrosPerDay;
    const int64_t t = v % kMicrosPerDay;
    if (t < 0 || dayNumber < 0) {
        error = kTimestampYearRange;
        return false;
    }
    // Julian day number to the proleptic Gregorian calendar.
    const int64_t z = dayNumber - 2440588 + 719468;  // days since 0000-03-01
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    if (y < kMinYear || y > kMaxYear) {
        error = kTimestampYearRange;
        return false;
    }
    out.year = static_cast<decltype(out.year)>(y);
    out.month = static_cast<uint32_t>(m);
    out.day = static_cast<uint32_t>(doy - (153 * mp + 2) / 5 + 1);
    out.hour = static_cast<uint32_t>(t / 3600000000LL);
    out.minute = static_cast<uint32_t>((t / 60000000LL) % 60);
    out.second = static_cast<uint32_t>((t / 1000000LL) % 60);
    out.fraction = static_cast<uint32_t>((t % 1000000LL) * 1000);
    return CheckClock(out, error);
}

bool DecodeEpochSecondsMicros(int64_t v, ZVTimestampFields& out, std::string& error)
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

}} // namespace Simba::RurevEduve

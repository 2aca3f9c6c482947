// Date, time and timestamp values as the kit carries them. The checked
// constructors reject an invalid date or time with ErrorException
// (DIAG_DATETIME_FIELD_OVERFLOW, SUPPORT_ERROR, "InvalidTimestamp" /
// "InvalidDate" / "InvalidTime").
#pragma once

#include <string>

#include "Kit/Support/Types.h"

namespace Simba {
namespace Support {

struct TDWDate {
    simba_int16 Year = 0;
    simba_uint16 Month = 0;
    simba_uint16 Day = 0;

    TDWDate() = default;
    TDWDate(simba_int16 in_year, simba_uint16 in_month, simba_uint16 in_day);  // checked
    static bool IsValid(simba_int32 in_year, simba_int32 in_month, simba_int32 in_day);
    std::string ToString() const;  // YYYY-MM-DD
};

struct TDWTime {
    simba_uint16 Hour = 0;
    simba_uint16 Minute = 0;
    simba_uint16 Second = 0;
    simba_uint32 Fraction = 0;  // nanoseconds

    TDWTime() = default;
    TDWTime(simba_uint16 in_hour, simba_uint16 in_minute, simba_uint16 in_second,
            simba_uint32 in_fraction = 0);  // checked
    static bool IsValid(simba_int32 in_hour, simba_int32 in_minute, simba_int32 in_second, simba_int64 in_fraction);
    std::string ToString() const;  // hh:mm:ss
};

struct TDWTimestamp {
    simba_int16 Year = 0;
    simba_uint16 Month = 0;
    simba_uint16 Day = 0;
    simba_uint16 Hour = 0;
    simba_uint16 Minute = 0;
    simba_uint16 Second = 0;
    simba_uint32 Fraction = 0;  // nanoseconds, 0..999999999

    TDWTimestamp() = default;
    // Checked: month 1..12, day within the month (leap years), hour 0..23,
    // minute 0..59, second 0..59 (60 accepted as a leap second is not),
    // fraction below 1,000,000,000.
    TDWTimestamp(simba_int16 in_year, simba_uint16 in_month, simba_uint16 in_day, simba_uint16 in_hour,
                 simba_uint16 in_minute, simba_uint16 in_second, simba_uint32 in_fraction);

    static bool IsValid(simba_int32 in_year, simba_int32 in_month, simba_int32 in_day, simba_int32 in_hour,
                        simba_int32 in_minute, simba_int32 in_second, simba_int64 in_fraction);
    // "YYYY-MM-DD hh:mm:ss" followed by "." and the fraction (trailing zeros
    // dropped) when the fraction is not 0; in_fractionDigits > 0 writes
    // exactly that many fraction digits instead.
    std::string ToString(simba_int32 in_fractionDigits = -1) const;
    TDWDate GetDate() const
    {
        TDWDate d;
        d.Year = Year;
        d.Month = Month;
        d.Day = Day;
        return d;
    }
    TDWTime GetTime() const
    {
        TDWTime t;
        t.Hour = Hour;
        t.Minute = Minute;
        t.Second = Second;
        t.Fraction = Fraction;
        return t;
    }
};

bool operator==(const TDWTimestamp& a, const TDWTimestamp& b);
inline bool operator!=(const TDWTimestamp& a, const TDWTimestamp& b) { return !(a == b); }

}  // namespace Support
}  // namespace Simba

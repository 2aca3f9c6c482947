// TDWDate, TDWTime and TDWTimestamp: the field checks that refuse an invalid
// value, and their texts.
#include "Kit/Support/TDWTimestamp.h"

#include <cstdarg>
#include <cstdio>

#include "Kit/Support/ErrorException.h"

namespace Simba {
namespace Support {

namespace {

// Gregorian rule: 2000 is a leap year (divisible by 400) and 1900 is not (divisible by 100 but not
// by 400).
bool IsLeap(simba_int32 y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Needs m in 1..12 because kDays is indexed by m-1; the IsValid checks make sure of that before
// any call.
simba_int32 DaysInMonth(simba_int32 y, simba_int32 m)
{
    static const simba_int32 kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && IsLeap(y)) return 29;
    return kDays[m - 1];
}

// Throws with key as the message key and text as its only parameter. It never returns, so a
// constructor stops before it stores a field.
[[noreturn]] void Reject(const char* key, const std::string& text)
{
    throw ErrorException(DIAG_DATETIME_FIELD_OVERFLOW, SUPPORT_ERROR, simba_wstring::FromUTF8(key),
                         std::vector<simba_wstring>{simba_wstring(text)});
}

// Formats into a 96-byte buffer, and vsnprintf cuts longer output at 95 characters.
__attribute__((format(printf, 1, 2))) std::string Printed(const char* format, ...)
{
    char buf[96];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
}

// Unpadded text of the raw fields for the error. For example, month 2 and day 30 with a zero time
// give "Y-2-30 0:0:0.0", where Y is the year.
std::string Fields(simba_int32 y, simba_int32 mo, simba_int32 d, simba_int32 h, simba_int32 mi, simba_int32 s,
                   simba_int64 f)
{
    return Printed("%d-%d-%d %d:%d:%d.%lld", y, mo, d, h, mi, s, static_cast<long long>(f));
}

}  // namespace

bool TDWDate::IsValid(simba_int32 in_year, simba_int32 in_month, simba_int32 in_day)
{
    // Years outside 1..9999 are refused, so a zero or negative year from the int16 parameter fails
    // here.
    if (in_year < 1 || in_year > 9999) return false;
    if (in_month < 1 || in_month > 12) return false;
    return in_day >= 1 && in_day <= DaysInMonth(in_year, in_month);
}

TDWDate::TDWDate(simba_int16 in_year, simba_uint16 in_month, simba_uint16 in_day)
{
    // Fields are assigned only after the check passes, so a constructor that throws leaves no
    // half-set value.
    if (!IsValid(in_year, in_month, in_day)) Reject("InvalidDate", Fields(in_year, in_month, in_day, 0, 0, 0, 0));
    Year = in_year;
    Month = in_month;
    Day = in_day;
}

// Always a four-digit year and a two-digit month and day.
std::string TDWDate::ToString() const { return Printed("%04d-%02u-%02u", Year, Month, Day); }

bool TDWTime::IsValid(simba_int32 in_hour, simba_int32 in_minute, simba_int32 in_second, simba_int64 in_fraction)
{
    // The fraction is taken as int64, so a uint32 above 999999999 is compared as it is, with no
    // wrap. Second 60 fails.
    return in_hour >= 0 && in_hour <= 23 && in_minute >= 0 && in_minute <= 59 && in_second >= 0 && in_second <= 59 &&
           in_fraction >= 0 && in_fraction <= 999999999;
}

TDWTime::TDWTime(simba_uint16 in_hour, simba_uint16 in_minute, simba_uint16 in_second, simba_uint32 in_fraction)
{
    if (!IsValid(in_hour, in_minute, in_second, in_fraction))
        Reject("InvalidTime", Fields(0, 0, 0, in_hour, in_minute, in_second, in_fraction));
    Hour = in_hour;
    Minute = in_minute;
    Second = in_second;
    Fraction = in_fraction;
}

// Writes hh:mm:ss only; Fraction is not shown.
std::string TDWTime::ToString() const { return Printed("%02u:%02u:%02u", Hour, Minute, Second); }

bool TDWTimestamp::IsValid(simba_int32 in_year, simba_int32 in_month, simba_int32 in_day, simba_int32 in_hour,
                           simba_int32 in_minute, simba_int32 in_second, simba_int64 in_fraction)
{
    // Both parts must pass, so a valid time never rescues an invalid date such as day 31 in month
    // 4.
    return TDWDate::IsValid(in_year, in_month, in_day) && TDWTime::IsValid(in_hour, in_minute, in_second, in_fraction);
}

TDWTimestamp::TDWTimestamp(simba_int16 in_year, simba_uint16 in_month, simba_uint16 in_day, simba_uint16 in_hour,
                           simba_uint16 in_minute, simba_uint16 in_second, simba_uint32 in_fraction)
{
    if (!IsValid(in_year, in_month, in_day, in_hour, in_minute, in_second, in_fraction))
        Reject("InvalidTimestamp", Fields(in_year, in_month, in_day, in_hour, in_minute, in_second, in_fraction));
    Year = in_year;
    Month = in_month;
    Day = in_day;
    Hour = in_hour;
    Minute = in_minute;
    Second = in_second;
    Fraction = in_fraction;
}

std::string TDWTimestamp::ToString(simba_int32 in_fractionDigits) const
{
    std::string out = Printed("%04d-%02u-%02u %02u:%02u:%02u", Year, Month, Day, Hour, Minute, Second);
    // A count of 0 gives no fraction. A negative count gives none only when Fraction is 0.
    if (in_fractionDigits == 0 || (in_fractionDigits < 0 && Fraction == 0)) return out;
    // A given number of digits, or all but the trailing zeros.
    std::string fraction = Printed("%09u", Fraction);
    // Example: Fraction 120000000 prints as "120000000". A count of 3 keeps "120", a negative
    // count strips the zeros to "12", and a count of 12 is cut to 9. The strip loop stops because
    // a nonzero Fraction has at least one nonzero digit.
    if (in_fractionDigits > 0)
        fraction.resize(in_fractionDigits > 9 ? 9 : static_cast<size_t>(in_fractionDigits));
    else
        while (fraction.back() == '0') fraction.pop_back();
    return out + "." + fraction;
}

bool operator==(const TDWTimestamp& a, const TDWTimestamp& b)
{
    // Equal only when all seven fields match, Fraction included.
    return a.Year == b.Year && a.Month == b.Month && a.Day == b.Day && a.Hour == b.Hour && a.Minute == b.Minute &&
           a.Second == b.Second && a.Fraction == b.Fraction;
}

}  // namespace Support
}  // namespace Simba

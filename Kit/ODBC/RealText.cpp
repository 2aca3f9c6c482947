// The text of a floating-point value for SQL_C_CHAR and SQL_C_WCHAR.
#include "Kit/ODBC/RealText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Simba {
namespace ODBC {

namespace {

// "%.Pg" of a value whose correctly rounded significant digits and decimal
// exponent are known (digits without trailing zeros).
size_t WriteGeneral(bool negative, const char* digits, int n, int exp10, int precision, char* out)
{
    char* p = out;
    if (negative) *p++ = '-';
    if (exp10 < -4 || exp10 >= precision) {
        *p++ = digits[0];
        if (n > 1) {
            *p++ = '.';
            std::memcpy(p, digits + 1, static_cast<size_t>(n - 1));
            p += n - 1;
        }
        *p++ = 'e';
        *p++ = exp10 < 0 ? '-' : '+';
        unsigned e = static_cast<unsigned>(exp10 < 0 ? -exp10 : exp10);
        if (e < 10) *p++ = '0';
        p = std::to_chars(p, p + 4, e).ptr;
    } else if (exp10 < 0) {
        *p++ = '0';
        *p++ = '.';
        for (int k = -1; k > exp10; --k) *p++ = '0';
        std::memcpy(p, digits, static_cast<size_t>(n));
        p += n;
    } else {
        for (int k = 0; k <= exp10; ++k) *p++ = k < n ? digits[k] : '0';
        if (n > exp10 + 1) {
            *p++ = '.';
            std::memcpy(p, digits + exp10 + 1, static_cast<size_t>(n - exp10 - 1));
            p += n - exp10 - 1;
        }
    }
    return static_cast<size_t>(p - out);
}

// Digits of a double that is a decimal of at most 15 digits with up to 8
// after the point (N / 10^s reads back as d): those digits are the ones its
// shortest form has. False for the others.
bool ShortDecimal(double d, char* out, size_t& len)
{
    static const double kPow10[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    const double a = std::fabs(d);
    if (!(a < 1e15)) return false;
    for (int s = 0; s <= 8; ++s) {
        const double x = a * kPow10[s];
        if (x >= 1e15) return false;
        // x is below 1e15 and not negative: truncation is its floor.
        const uint64_t n = static_cast<uint64_t>(x);
        if (static_cast<double>(n) != x) continue;
        if (static_cast<double>(n) / kPow10[s] != a) return false;
        if (a >= 1e-4) {
            // Laid out without an exponent: the integer part, then the
            // digits after the point without trailing zeros (x may be whole
            // at an s past the value's own decimals).
            static const uint32_t kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
            char* p = out;
            if (d < 0) *p++ = '-';
            uint64_t frac = n % kScale[s];
            p = DecimalTo(p, n / kScale[s]);
            int places = frac ? s : 0;
            for (; places && frac % 10 == 0; --places) frac /= 10;
            if (places) {
                *p = '.';
                char* const end = p + 1 + places;
                char* q = end;
                for (; q - (p + 1) >= 2; frac /= 100) {
                    q -= 2;
                    std::memcpy(q, kDigitPairs + 2 * (frac % 100), 2);
                }
                if (q > p + 1) *--q = static_cast<char>('0' + frac);
                p = end;
            }
            len = static_cast<size_t>(p - out);
            return true;
        }
        char digits[20];
        int count = static_cast<int>(DecimalTo(digits, n) - digits);
        const int exp10 = count - 1 - s;
        while (count > 1 && digits[count - 1] == '0') --count;
        len = WriteGeneral(d < 0, digits, count, exp10, 15, out);
        return true;
    }
    return false;
}

}  // namespace

size_t FormatRealTo(double d, bool single, char* out)
{
    size_t len = 0;
    // Short decimals first: a normal value is no NaN or infinity.
    if (!single && std::isnormal(d) && ShortDecimal(d, out, len)) return len;
    if (std::isnan(d)) {
        std::memcpy(out, "NaN", 3);
        return 3;
    }
    if (std::isinf(d)) {
        if (d > 0) {
            std::memcpy(out, "Infinity", 8);
            return 8;
        }
        std::memcpy(out, "-Infinity", 9);
        return 9;
    }
    // The shortest digits that read back as the value (as a float for a
    // single), laid out as "%.15g" ("%.7g") lays out up to 15 (7) digits and
    // "%.17g" ("%.9g") more.
    char sci[48];
    char* const e = single
                        ? std::to_chars(sci, sci + sizeof sci, static_cast<float>(d), std::chars_format::scientific).ptr
                        : std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific).ptr;
    const char* p = sci;
    const bool negative = *p == '-';
    if (negative) ++p;
    char digits[20];
    int n = 0;
    for (; p < e && *p != 'e'; ++p)
        if (*p != '.') digits[n++] = *p;
    int exp10 = 0;
    if (p < e) std::from_chars(p + (p[1] == '+' ? 2 : 1), e, exp10);
    const int precision = single ? (n <= 7 ? 7 : 9) : (n <= 15 ? 15 : 17);
    return WriteGeneral(negative, digits, n, exp10, precision, out);
}

}  // namespace ODBC
}  // namespace Simba

// The text of floating-point values: the fewest significant digits that
// read back as the same value, found here by printf at every precision and
// laid out as "%.15g" ("%.7g") lays out up to 15 (7) digits and "%.17g"
// ("%.9g") more, for every value, over millions of sampled values of every
// kind.
#include "Kit/ODBC/RealText.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace Simba::ODBC;

namespace {

// Builds the expected text apart from FormatRealTo. It raises the "%e" precision from one digit
// until strtod (strtof for single) reads back the same value, then lays those digits out as "%g"
// would at the 15/17 (7/9) bound.
std::string Reference(double d, bool single)
{
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    char sci[64];
    int p = 1;
    // If no shorter precision reads back, p leaves the loop as 17 (9 for single), which is enough
    // for any double (float) to round-trip.
    for (; p < (single ? 9 : 17); ++p) {
        std::snprintf(sci, sizeof sci, "%.*e", p - 1, d);
        if (single ? std::strtof(sci, nullptr) == static_cast<float>(d) : std::strtod(sci, nullptr) == d) break;
    }
    // When the loop ends without a break, sci still holds the attempt at p - 1 digits, so the text
    // is printed again at p.
    std::snprintf(sci, sizeof sci, "%.*e", p - 1, d);
    const char* e = std::strchr(sci, 'e');
    const int exp10 = std::atoi(e + 1);
    std::string digits;
    // Keeps only the mantissa digits, dropping sign and point, then strips trailing zeros. At
    // least one digit stays, so zero's "0e+00" keeps its "0".
    for (const char* q = sci; q < e; ++q)
        if (*q >= '0' && *q <= '9') digits += *q;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    // 1e15 needs one digit, so precision is 15, and exponent 15 >= 15 gives "1e+15".
    // 1234567890123456 needs 16 digits, so precision is 17 and it stays fixed.
    const int precision = single ? (p <= 7 ? 7 : 9) : (p <= 15 ? 15 : 17);
    std::string out = std::signbit(d) ? "-" : "";
    const int n = static_cast<int>(digits.size());
    if (exp10 < -4 || exp10 >= precision) {
        out += digits.substr(0, 1);
        if (n > 1) out += "." + digits.substr(1);
        char ex[16];
        // The exponent has a sign and at least two digits, so 1e-5 becomes "1e-05".
        std::snprintf(ex, sizeof ex, "e%c%02d", exp10 < 0 ? '-' : '+', std::abs(exp10));
        return out + ex;
    }
    // Exponents -4 to -1: 1.5e-4 gives "0.", then -(-4) - 1 = 3 zeros, then "15".
    if (exp10 < 0) return out + "0." + std::string(static_cast<size_t>(-exp10 - 1), '0') + digits;
    // Every digit lies before the point, so zeros pad the rest: 2e5 gives "2" and five zeros.
    if (n <= exp10 + 1) return out + digits + std::string(static_cast<size_t>(exp10 + 1 - n), '0');
    // Otherwise the point falls after exp10 + 1 digits: digits "25" with exp10 0 give "2.5".
    return out + digits.substr(0, static_cast<size_t>(exp10 + 1)) + "." + digits.substr(static_cast<size_t>(exp10 + 1));
}

// Copies the bytes so a random 64-bit pattern becomes a double without casting pointers between
// types.
double FromBits(uint64_t bits)
{
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// The reverse copy, used to print a failing value's exact bits.
uint64_t Bits(double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof d);
    return bits;
}

// A decimal of `digits` random significant digits and a random exponent.
double ShortDecimal(std::mt19937_64& rng, int digits, int minExp, int maxExp)
{
    // The leading digit is 1 to 9, so the text has exactly `digits` significant digits before
    // strtod rounds it. The exponent is drawn from minExp to maxExp inclusive.
    std::string s = rng() % 2 ? "-" : "";
    s += static_cast<char>('1' + rng() % 9);
    s += '.';
    for (int k = 1; k < digits; ++k) s += static_cast<char>('0' + rng() % 10);
    s += "e" + std::to_string(minExp + static_cast<int>(rng() % static_cast<uint64_t>(maxExp - minExp + 1)));
    return std::strtod(s.c_str(), nullptr);
}

// A named generator of `count` values. `single` marks values that came from a float and must be
// formatted and read back as one.
struct Sample {
    const char* kind;
    int count;
    bool single;
    std::function<double(std::mt19937_64&)> next;
};

TEST(RealText, ShortestTextThatReadsBackForEverySampledValue)
{
    const Sample samples[] = {
        {"any bit pattern", 1000000, false, [](std::mt19937_64& r) { return FromBits(r()); }},
        {"1 to 17 digits, any exponent", 1000000, false,
         [](std::mt19937_64& r) { return ShortDecimal(r, 1 + static_cast<int>(r() % 17), -307, 308); }},
        {"15 to 17 digits near the style bounds", 400000, false,
         [](std::mt19937_64& r) {
             return ShortDecimal(r, 15 + static_cast<int>(r() % 3), -6, -3) *
                    (r() % 2 ? 1.0 : 1e20);  // exponents -6..-3 and 14..17
         }},
        {"quarters and cents", 500000, false,
         [](std::mt19937_64& r) {
             // i runs from -50000000 to 49999999. Quarters are exact in binary and cents mostly
             // are not, so both kinds of short decimal appear.
             int64_t i = static_cast<int64_t>(r() % 100000000) - 50000000;
             return r() % 2 ? static_cast<double>(i) * 0.25 : static_cast<double>(i) / 100.0;
         }},
        {"integers", 500000, false,
         [](std::mt19937_64& r) {
             // A shift of 0 to 63 bits spreads magnitudes over every bit length. Only an unshifted
             // value can turn negative, and anything beyond 2^53 is rounded by the conversion.
             return static_cast<double>(static_cast<int64_t>(r() >> static_cast<int>(r() % 64)));
         }},
        {"neighbours of powers of ten", 600000, false,
         [](std::mt19937_64& r) {
             // Exponents -308 through 308 (617 choices), then up to three steps to a neighbour
             // toward zero or toward infinity.
             double p = std::pow(10.0, static_cast<int>(r() % 617) - 308);
             for (int k = static_cast<int>(r() % 4); k > 0; --k) p = std::nextafter(p, r() % 2 ? 0.0 : HUGE_VAL);
             return p;
         }},
        {"subnormal and tiny", 200000, false, [](std::mt19937_64& r) { return FromBits(r() >> (12 + r() % 50)); }},
        {"single precision", 300000, true,
         [](std::mt19937_64& r) {
             // Any float bit pattern, NaNs and infinities included; widening to double keeps the
             // value exactly.
             uint32_t bits = static_cast<uint32_t>(r());
             float f;
             std::memcpy(&f, &bits, sizeof f);
             return static_cast<double>(f);
         }},
    };
    // A fixed seed draws the same values on every run, so a failure reproduces.
    std::mt19937_64 rng(20261215);
    for (const Sample& s : samples) {
        int mismatches = 0;
        // Each kind stops after five mismatches so one fault cannot flood the output.
        for (int k = 0; k < s.count && mismatches < 5; ++k) {
            double d = s.next(rng);
            char out[32];
            std::string got(out, FormatRealTo(d, s.single, out));
            std::string want = Reference(d, s.single);
            if (got != want) {
                ++mismatches;
                // The hex bits name the exact value, which the expected decimal text may not show.
                ADD_FAILURE() << s.kind << ": " << want << " (bits " << std::hex << Bits(d) << ") became " << got;
            }
        }
    }
}

TEST(RealText, FixedValues)
{
    // The literal 9007199254740993 cannot be held exactly and rounds to 2^53 before formatting.
    // 123456789012345680 needs 17 digits at exponent 17, which meets the 17 bound and goes
    // scientific.
    const std::pair<double, const char*> cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {0.1, "0.1"},
        {1.0 / 3, "0.3333333333333333"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e-5, "1e-05"},
        {1.5e-4, "0.00015"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1e+15"},
        {1234567890123456.0, "1234567890123456"},
        {2e300, "2e+300"},
        {-2.5, "-2.5"},
        {5e-324, "5e-324"},
        {9007199254740993.0, "9007199254740992"},
        {1e16, "1e+16"},
        {12345678901234568.0, "12345678901234568"},
        {123456789012345680.0, "1.2345678901234568e+17"},
        {NAN, "NaN"},
        {-HUGE_VAL, "-Infinity"},
    };
    for (const auto& [d, text] : cases) {
        char out[32];
        EXPECT_EQ(text, std::string(out, FormatRealTo(d, false, out))) << text;
    }
    // 1.5e-45f rounds to the smallest subnormal float, whose shortest text is 1e-45. 16777216
    // needs eight digits, so the 9-digit layout keeps it fixed. 1e7 needs one digit, and its
    // exponent 7 reaches the 7-digit bound.
    const std::pair<float, const char*> singles[] = {
        {1.0f / 3, "0.33333334"},  {0.1f, "0.1"},   {3.4e38f, "3.4e+38"},
        {16777216.0f, "16777216"}, {1e7f, "1e+07"}, {1.5e-45f, "1e-45"},
    };
    for (const auto& [f, text] : singles) {
        char out[32];
        EXPECT_EQ(text, std::string(out, FormatRealTo(f, true, out))) << text;
    }
}

}  // namespace

// Integer digits as std::to_chars writes them, and not a byte past them:
// every value below two million, either side of each power of ten, sampled
// 32- and 64-bit values.
TEST(RealText, DecimalDigitsOfIntegers)
{
    // Both sides of the 32-bit limit, and the largest 64-bit value.
    std::vector<uint64_t> values{UINT32_MAX, uint64_t{UINT32_MAX} + 1, UINT64_MAX};
    for (uint64_t u = 0; u < 2000000; ++u) values.push_back(u);
    // Powers from 10 to 10^19 with their neighbours. The break stops before p *= 10 would overflow
    // past 10^19 and wrap to a smaller value that keeps the loop going.
    for (uint64_t p = 10; p <= 10000000000000000000ull; p *= 10) {
        values.insert(values.end(), {p - 1, p, p + 1});
        if (p > UINT64_MAX / 10) break;
    }
    std::mt19937_64 rng(7);
    // Odd k takes a 64-bit value shifted right by 0 to 63 bits; even k takes a plain 32-bit value.
    for (int k = 0; k < 200000; ++k) values.push_back(k % 2 ? rng() >> (rng() % 64) : static_cast<uint32_t>(rng()));
    for (uint64_t u : values) {
        char want[24], got[24];
        // The '#' fill exposes any byte DecimalTo writes past the end it returns.
        std::memset(got, '#', sizeof got);
        // 24 bytes hold the 20 digits of UINT64_MAX.
        char* const wantEnd = std::to_chars(want, want + sizeof want, u).ptr;
        char* const gotEnd = DecimalTo(got, u);
        // Unary + turns both arrays into plain pointers, so the string is built from a pointer
        // pair.
        ASSERT_EQ(std::string(+want, wantEnd), std::string(+got, gotEnd)) << u;
        for (const char* q = gotEnd; q < got + sizeof got; ++q) ASSERT_EQ('#', *q) << u;
    }
}

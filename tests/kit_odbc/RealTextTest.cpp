// The text of floating-point values: the same text as the two-step printf
// formula ("%.15g", read back, "%.17g" when it differs) for every value,
// over millions of sampled values of every kind.
#include "Kit/ODBC/Conversions.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>

using namespace Simba::ODBC;

namespace {

std::string Reference(double d, bool single)
{
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    int p1 = single ? 7 : 15, p2 = single ? 9 : 17;
    char* e = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, p1).ptr;
    double back = 0;
    std::from_chars(buf, e, back);
    bool same = single ? static_cast<float>(back) == static_cast<float>(d) : back == d;
    if (!same) e = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, p2).ptr;
    return std::string(buf, e);
}

double FromBits(uint64_t bits)
{
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

uint64_t Bits(double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof d);
    return bits;
}

// A decimal of `digits` random significant digits and a random exponent.
double ShortDecimal(std::mt19937_64& rng, int digits, int minExp, int maxExp)
{
    std::string s = rng() % 2 ? "-" : "";
    s += static_cast<char>('1' + rng() % 9);
    s += '.';
    for (int k = 1; k < digits; ++k) s += static_cast<char>('0' + rng() % 10);
    s += "e" + std::to_string(minExp + static_cast<int>(rng() % static_cast<uint64_t>(maxExp - minExp + 1)));
    return std::strtod(s.c_str(), nullptr);
}

struct Sample {
    const char* kind;
    int count;
    bool single;
    std::function<double(std::mt19937_64&)> next;
};

TEST(RealText, SameTextAsPrintfForEverySampledValue)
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
             int64_t i = static_cast<int64_t>(r() % 100000000) - 50000000;
             return r() % 2 ? static_cast<double>(i) * 0.25 : static_cast<double>(i) / 100.0;
         }},
        {"integers", 500000, false,
         [](std::mt19937_64& r) {
             return static_cast<double>(static_cast<int64_t>(r() >> static_cast<int>(r() % 64)));
         }},
        {"neighbours of powers of ten", 600000, false,
         [](std::mt19937_64& r) {
             double p = std::pow(10.0, static_cast<int>(r() % 617) - 308);
             for (int k = static_cast<int>(r() % 4); k > 0; --k) p = std::nextafter(p, r() % 2 ? 0.0 : HUGE_VAL);
             return p;
         }},
        {"subnormal and tiny", 200000, false, [](std::mt19937_64& r) { return FromBits(r() >> (12 + r() % 50)); }},
        {"single precision", 300000, true,
         [](std::mt19937_64& r) {
             uint32_t bits = static_cast<uint32_t>(r());
             float f;
             std::memcpy(&f, &bits, sizeof f);
             return static_cast<double>(f);
         }},
    };
    std::mt19937_64 rng(20261215);
    for (const Sample& s : samples) {
        int mismatches = 0;
        for (int k = 0; k < s.count && mismatches < 5; ++k) {
            double d = s.next(rng);
            char out[32];
            std::string got(out, FormatRealTo(d, s.single, out));
            std::string want = Reference(d, s.single);
            if (got != want) {
                ++mismatches;
                ADD_FAILURE() << s.kind << ": " << want << " (bits " << std::hex << Bits(d) << ") became " << got;
            }
        }
    }
}

TEST(RealText, FixedValues)
{
    const std::pair<double, const char*> cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {0.1, "0.1"},
        {1.0 / 3, "0.33333333333333331"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e-5, "1e-05"},
        {1.5e-4, "0.00015"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1e+15"},
        {1234567890123456.0, "1234567890123456"},
        {2e300, "2e+300"},
        {-2.5, "-2.5"},
        {5e-324, "4.94065645841247e-324"},
        {NAN, "NaN"},
        {-HUGE_VAL, "-Infinity"},
    };
    for (const auto& [d, text] : cases) {
        char out[32];
        EXPECT_EQ(text, std::string(out, FormatRealTo(d, false, out))) << text;
    }
}

}  // namespace

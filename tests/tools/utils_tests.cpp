// Time and text utilities and the atomic helpers, with fixed inputs and TZ set.
#include <gtest/gtest.h>

#include <time.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include <boost/regex.hpp>

#include "tools/AtomicHelpers.h"
#include "tools/ZVUtils.h"

using namespace ZelvarData;

namespace {

// The fixture saves TZ before each test and restores or unsets it afterwards. zone switches the
// zone for a single test.
class WithTimeZone : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* old = std::getenv("TZ");
        m_hadTz = old != nullptr;
        if (old) m_oldTz = old;
    }
    void TearDown() override
    {
        if (m_hadTz)
            setenv("TZ", m_oldTz.c_str(), 1);
        else
            unsetenv("TZ");
        // tzset makes the C library reread TZ. Without it, the next test would keep the zone
        // cached from this one.
        tzset();
    }
    static void zone(const char* tz)
    {
        setenv("TZ", tz, 1);
        tzset();
    }

private:
    bool m_hadTz = false;
    std::string m_oldTz;
};

struct StampCase {
    int64_t seconds;
    int32_t micros;
    const char* text;
};

class FormatTimestamp : public ::testing::TestWithParam<StampCase> {};

TEST_P(FormatTimestamp, UtcTextWithThreeToSixFractionDigits)
{
    EXPECT_EQ(formatTimestamp(GetParam().seconds, GetParam().micros), GetParam().text);
}

// Fractions keep at least three digits and drop trailing zeros beyond that. 500000 prints .500,
// 120300 prints .1203, 120000 prints .120 and 5 prints .000005. The last two rows have seconds
// above 2^31 - 1.
INSTANTIATE_TEST_SUITE_P(Cases, FormatTimestamp,
                         ::testing::Values(StampCase{0, 0, "1970-01-01 00:00:00.000"},
                                           StampCase{1, 500000, "1970-01-01 00:00:01.500"},
                                           StampCase{1, 5, "1970-01-01 00:00:01.000005"},
                                           StampCase{1, 120300, "1970-01-01 00:00:01.1203"},
                                           StampCase{1, 123456, "1970-01-01 00:00:01.123456"},
                                           StampCase{1, 120000, "1970-01-01 00:00:01.120"},
                                           StampCase{946729800, 250000, "2000-01-01 12:30:00.250"},
                                           // past January 2038
                                           StampCase{2147483648LL, 0, "2038-01-19 03:14:08.000"},
                                           StampCase{4102444800LL, 1, "2100-01-01 00:00:00.000001"}));

TEST(Time, DoubleFormsTruncateToMicroseconds)
{
    // 2.25 splits into 2 s and 250000 µs, which prints ".250". 4102444800.5 shows that large
    // seconds survive the split.
    EXPECT_EQ(formatTimestamp(2.25), "1970-01-01 00:00:02.250");
    EXPECT_EQ(formatTimestamp(4102444800.5), "2100-01-01 00:00:00.500");
}

TEST(Time, CurrentTimeSecondsIsWallClockWithMicroseconds)
{
    const double before = static_cast<double>(time(nullptr));
    const double now = currentTimeSeconds();
    // now must fall between the whole second read before and one second after the second read
    // after.
    const double after = static_cast<double>(time(nullptr)) + 1.0;
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
    TimeOfDay tod;
    EXPECT_EQ(getTimeOfDay(&tod), 0);
    EXPECT_GE(tod.microseconds, 0);
    EXPECT_LT(tod.microseconds, 1000000);
    EXPECT_GT(tod.seconds, int64_t(1600000000));
}

TEST_F(WithTimeZone, OffsetEastOfUtcAcrossTheEndOfAMonth)
{
    zone("UTC-2");  // POSIX: two hours east
    // The offset is in seconds, so two hours east is 7200. toLocalTime adds that offset to the UTC
    // seconds.
    EXPECT_EQ(localTimeOffset(0), 7200);
    const int64_t lastDayLate = 1612135800;  // 2021-01-31 23:30 UTC, 01:30 on Feb 1 locally
    EXPECT_EQ(localTimeOffset(lastDayLate), 7200);
    EXPECT_EQ(toLocalTime(lastDayLate), lastDayLate + 7200);
    // 1612135800 + 7200 crosses midnight into Feb 1, 01:30. The .5 prints as .500.
    EXPECT_EQ(formatLocalTimestamp(static_cast<double>(lastDayLate) + 0.5), "2021-02-01 01:30:00.500");
}

TEST_F(WithTimeZone, OffsetWestOfUtcAcrossTheStartOfAMonth)
{
    zone("UTC+5");
    const int64_t firstDayEarly = 1612143000;  // 2021-02-01 01:30 UTC, Jan 31 locally
    // West of UTC the offset is negative: -5 × 3600 = -18000.
    EXPECT_EQ(localTimeOffset(firstDayEarly), -18000);
}

TEST_F(WithTimeZone, DaylightSavingIsReportedInTheZone)
{
    // The rule switches to CEST, UTC+2, between the last Sundays of March and October. So a July
    // instant gives 7200 and a January one gives 3600.
    zone("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(localTimeOffset(1594814400), 7200);  // 2020-07-15 12:00 UTC, summer
    EXPECT_EQ(localTimeOffset(1579089600), 3600);  // 2020-01-15 12:00 UTC, winter
    TimeOfDay tod;
    TimeZoneInfo tz;
    getTimeOfDay(&tod, &tz);
    // getTimeOfDay reports the zone for the current moment, which may be in either season. Both
    // offsets are accepted, and daylight must agree with the one reported.
    EXPECT_TRUE(tz.minutesWest == -60 || tz.minutesWest == -120);
    EXPECT_EQ(tz.daylight, tz.minutesWest == -120);
}

TEST(Time, LocalTimeTextHasTheAsctimeForm)
{
    const std::string text = currentLocalTimeText();
    // asctime text is 24 characters once its trailing newline is dropped.
    EXPECT_EQ(text.size(), 24u);
    EXPECT_NE(text.back(), '\n');
}

TEST(Text, ReplacementAndTrimming)
{
    // $& inserts the whole match and $1 and $2 insert groups. An unbalanced "(" is an invalid
    // pattern and throws boost::regex_error.
    EXPECT_EQ(regexReplace("a1b22", "[0-9]+", "<$&>"), "a<1>b<22>");
    EXPECT_EQ(regexReplace("host:1", "^([^:]+):(\\d+)$", "$2@$1"), "1@host");
    EXPECT_THROW(regexReplace("x", "(", "y"), boost::regex_error);

    std::string s = "aaa";
    // Matches are replaced left to right without overlap, and inserted text is not searched again.
    // So "aaa" becomes "ba", an empty search string changes nothing, and "." to ".." does not
    // loop.
    replaceAll(s, "aa", "b");
    EXPECT_EQ(s, "ba");
    s = "abc";
    replaceAll(s, "", "x");
    EXPECT_EQ(s, "abc");
    s = "a.b.c";
    replaceAll(s, ".", "..");
    EXPECT_EQ(s, "a..b..c");

    // Trailing characters from the set are removed. Text made only of such characters becomes
    // empty, and an empty set removes nothing.
    EXPECT_EQ(trimRight("abc  ", " "), "abc");
    EXPECT_EQ(trimRight("   ", " "), "");
    EXPECT_EQ(trimRight("abc", ""), "abc");
    EXPECT_EQ(trimRight("ab\r\n", "\r\n"), "ab");

    s = "a///b/";
    // Runs of slashes collapse to one and a trailing slash is dropped, so "/" ends up empty.
    normalizeSlashes(s);
    EXPECT_EQ(s, "a/b");
    s = "/";
    normalizeSlashes(s);
    EXPECT_EQ(s, "");
    s = "";
    normalizeSlashes(s);
    EXPECT_EQ(s, "");

    EXPECT_TRUE(looksLikeUrl("ab://x"));
    EXPECT_FALSE(looksLikeUrl("a://x"));
    EXPECT_FALSE(looksLikeUrl("x"));
}

struct WildCase {
    const char* pattern;
    const char* text;
    bool matches;
};

class WildcardMatch : public ::testing::TestWithParam<WildCase> {};

TEST_P(WildcardMatch, WholeTextAgainstWholePattern)
{
    EXPECT_EQ(wildcardMatch(GetParam().pattern, GetParam().text), GetParam().matches)
        << GetParam().pattern << " ~ " << GetParam().text;
}

// The rows show the rules. * matches any run, even an empty one, and ? matches exactly one
// character. Case matters. The whole text must match, so "*.txt" fails on "a.txt.bak". Repeated
// stars act like one.
INSTANTIATE_TEST_SUITE_P(Cases, WildcardMatch,
                         ::testing::Values(WildCase{"a*c", "abbbc", true}, WildCase{"a?c", "abc", true},
                                           WildCase{"a?c", "ac", false}, WildCase{"*", "", true},
                                           WildCase{"", "", true}, WildCase{"a*", "b", false},
                                           WildCase{"A*", "abc", false}, WildCase{"*b*b", "abcb", true},
                                           WildCase{"*.txt", "a.txt.bak", false}, WildCase{"", "a", false},
                                           WildCase{"a**", "a", true}));

TEST(System, FiguresAreSane)
{
    uint64_t bytes = 0;
    int32_t percent = -1;
    // availablePhysicalMemory also returns the percentage it writes to percent.
    EXPECT_EQ(availablePhysicalMemory(bytes, percent), percent);
    EXPECT_GT(bytes, 0u);
    EXPECT_GE(percent, 0);
    EXPECT_LE(percent, 100);
    EXPECT_GE(totalPhysicalMemory(), bytes);
    EXPECT_GT(processWorkingSet(), 0u);
    // Taking half of the working set leaves slack for it changing between the two calls.
    EXPECT_GE(processPeakWorkingSet(), processWorkingSet() / 2);
    EXPECT_GE(processorCount(), 1u);
}

TEST(Atomics, CompareExchangeAndAdditions)
{
    int32_t v32 = 5;
    // The call takes the target, the new value and the expected value. It returns the old value
    // and stores the new one only when the old value equals the expected one.
    EXPECT_EQ(atomicCompareExchange32(&v32, 9, 5), 5);
    EXPECT_EQ(v32, 9);
    v32 = 5;
    EXPECT_EQ(atomicCompareExchange32(&v32, 9, 4), 5);
    EXPECT_EQ(v32, 5);

    uint64_t v64 = 16777216;
    // Expecting 0 against 16777216 never matches, so the call only reads the value.
    EXPECT_EQ(atomicCompareExchange64(&v64, 0, 0), 16777216u);
    EXPECT_EQ(v64, 16777216u);

    uint32_t c = 4294967295u;
    // Adding 1 to 4294967295 wraps to 0. The fetch form returns the old value, while
    // atomicIncrement32 returns the new value, 0.
    EXPECT_EQ(atomicFetchAdd32(&c, 1), 4294967295u);
    EXPECT_EQ(c, 0u);
    c = 4294967295u;
    EXPECT_EQ(atomicIncrement32(&c), 0u);
}

}  // namespace

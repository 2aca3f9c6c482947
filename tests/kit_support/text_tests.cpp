// Tests of the UTF-8 / UTF-16 conversions and of simba_wstring.
#include <gtest/gtest.h>

#include "Kit/Support/UnicodeConvert.h"
#include "Kit/Support/simba_wstring.h"

using namespace Simba::Support;

namespace {

struct Utf8Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
};

// Makes gtest print a case by its name in failure messages instead of its raw bytes.
void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class Utf8ToWide : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToWide, ConvertsAndNeverThrows)
{
    const Utf8Case& c = GetParam();
    // Building from a std::string decodes it as UTF-8. The result is never null, even for empty
    // input.
    simba_wstring w(c.utf8);
    EXPECT_FALSE(w.IsNull());
    EXPECT_EQ(w.GetU16String(), c.utf16);
    // Valid text reads back as it was.
    if (c.utf16.find(u'\uFFFD') == std::u16string::npos) { EXPECT_EQ(w.GetAsUTF8(), c.utf8); }
    // Mended as UTF-8, the text is the UTF-8 of the wide text.
    std::string mended = "left over";
    // The target string already holds other text. The check below shows it is fully replaced, not
    // appended to.
    AssignUtf8Mended(mended, c.utf8.data(), c.utf8.size());
    EXPECT_EQ(Utf16ToUtf8(c.utf16), mended);
    // Narrowed into a string that holds other text already (shorter, as long, longer, not ASCII):
    // the same text as a fresh one.
    const std::string fresh = Utf16ToUtf8(c.utf16);
    // The targets are empty, exactly as long as the UTF-16 text, 40 characters long, and non-ASCII
    // UTF-8, so the result must not depend on the size or content already there.
    for (std::string before : {std::string(), std::string(c.utf16.size(), 'q'), std::string(40, 'w'),
                               std::string("\xC3\xA9\xC3\xA9\xC3\xA9")}) {
        AssignUtf16ToUtf8(before, c.utf16.data(), c.utf16.size());
        EXPECT_EQ(before, fresh);
    }
}

// Going by the expected values, a cut-off prefix of a valid sequence becomes one U+FFFD
// ("a\xE2\x82", or \xF0\x9F\x98 before é). The overlong, surrogate and out-of-range forms give one
// U+FFFD for each byte. The std::string(ptr, 3) form keeps the embedded NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToWide,
    ::testing::Values(Utf8Case{"ascii", "abc", u"abc"}, Utf8Case{"empty", "", u""},
                      Utf8Case{"non_ascii_last", "SELECT 1 AS \xC3\xA9", u"SELECT 1 AS \u00E9"},
                      Utf8Case{"two_byte", "caf\xC3\xA9", u"caf\u00E9"},
                      Utf8Case{"three_byte", "\xE2\x82\xAC", u"\u20AC"},
                      Utf8Case{"four_byte_pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
                      Utf8Case{"lone_continuation", "a\x80z", u"a\uFFFDz"},
                      Utf8Case{"truncated_sequence", "a\xE2\x82", u"a\uFFFD"},
                      Utf8Case{"overlong_slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
                      Utf8Case{"encoded_surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
                      Utf8Case{"beyond_unicode", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                      Utf8Case{"overlong_three", "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
                      Utf8Case{"truncated_four_then_char", "\xF0\x9F\x98\xC3\xA9", u"\uFFFD\u00E9"},
                      Utf8Case{"invalid_lead_ff", "\xFFok", u"\uFFFDok"},
                      Utf8Case{"embedded_nul", std::string("a\0b", 3), std::u16string(u"a\0b", 3)}),
    [](const ::testing::TestParamInfo<Utf8Case>& i) { return std::string(i.param.name); });

TEST(SimbaWString, LoneSurrogatesBecomeReplacementInUtf8)
{
    std::u16string bad = u"x";
    // 0xD800 is followed by 'y' and 0xDC00 ends the string, so neither has a partner. Each becomes
    // its own three-byte replacement in UTF-8.
    bad.push_back(static_cast<char16_t>(0xD800));
    bad += u"y";
    bad.push_back(static_cast<char16_t>(0xDC00));
    EXPECT_EQ(simba_wstring(bad).GetAsUTF8(), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
}

TEST(SimbaWString, RoundTripKeepsValidText)
{
    std::string s = "Zelvar \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 %d";
    EXPECT_EQ(ToAnsiString(simba_wstring::FromUTF8(s)), s);
    // The wchar_t constructor must also combine a character beyond U+FFFF into four UTF-8 bytes.
    EXPECT_EQ(simba_wstring(L"\u00E9\U0001F600").GetAsUTF8(), "\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(SimbaWString, NullIsDistinctFromEmptyButComparesEqual)
{
    simba_wstring null;
    simba_wstring empty("");
    EXPECT_TRUE(null.IsNull());
    EXPECT_FALSE(empty.IsNull());
    EXPECT_TRUE(null.IsEmpty());
    // A null value counts as empty and compares equal to "" while still reporting IsNull.
    EXPECT_TRUE(null == empty);
    EXPECT_TRUE(simba_wstring(static_cast<const char*>(nullptr)).IsNull());
    simba_wstring appended;
    // Appending to a null string makes it non-null.
    appended.Append(simba_wstring("a"));
    EXPECT_FALSE(appended.IsNull());
}

TEST(SimbaWString, CaseInsensitiveComparisonAndMapKeys)
{
    // With the second argument false, letter case is ignored; with true it is compared.
    EXPECT_TRUE(simba_wstring("Server").IsEqual(u"SERVER", false));
    EXPECT_FALSE(simba_wstring("Server").IsEqual(u"SERVER", true));
    // "abc" against "ABD" differs first at c < d, giving -1.
    EXPECT_EQ(simba_wstring("abc").CaseInsensitiveCompare(u"ABD"), -1);
    EXPECT_EQ(simba_wstring("ab").CaseInsensitiveCompare(u"AB"), 0);
    // GetUpper maps non-ASCII letters too, é to É.
    EXPECT_EQ(simba_wstring(u"\u00E9t\u00E9").GetUpper().GetU16String(), u"\u00C9T\u00C9");
}

TEST(SimbaWString, PiecesAndSearch)
{
    simba_wstring s("  select * from t \t\r\n");
    EXPECT_EQ(s.GetTrimmed(), simba_wstring("select * from t"));
    EXPECT_EQ(simba_wstring("abcdef").Substr(2, 2), simba_wstring("cd"));
    // A start past the end gives an empty string. A negative start with a long count gives the
    // whole string.
    EXPECT_EQ(simba_wstring("abc").Substr(5), simba_wstring(""));
    EXPECT_EQ(simba_wstring("abc").Substr(-3, 100), simba_wstring("abc"));
    // Searching from index 2 skips the dot at index 1 and finds the one at 3.
    EXPECT_EQ(simba_wstring("a.b.c").Find(u'.', 2), 3);
    EXPECT_EQ(simba_wstring("abc").Find(u"zz"), simba_wstring::npos);
}

TEST(SimbaWString, SplitKeepsEmptyPiecesAndTokenizeHonoursBackslash)
{
    // Split keeps the empty piece between the two commas. Tokenize treats the backslash as an
    // escape, drops it, and keeps the comma inside the first token.
    auto parts = simba_wstring("FOO,,BAR").Split(u',');
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[1], simba_wstring(""));
    auto toks = simba_wstring("a\\,b,c").Tokenize(u',');
    ASSERT_EQ(toks.size(), 2u);
    EXPECT_EQ(toks[0], simba_wstring("a,b"));
    // Splitting an empty string gives one empty piece, not none.
    EXPECT_EQ(simba_wstring("").Split(u',').size(), 1u);
}

TEST(SimbaWString, Numbers)
{
    EXPECT_EQ(simba_wstring::IntToString(-42), simba_wstring("-42"));
    EXPECT_EQ(simba_wstring::UIntToString(18446744073709551615ull), simba_wstring("18446744073709551615"));
    simba_int64 v = 0;
    // Surrounding spaces are accepted. Trailing letters fail, and a 20-digit number that overflows
    // 64 bits fails too.
    EXPECT_TRUE(simba_wstring(" 255 ").ToInt64(v));
    EXPECT_EQ(v, 255);
    EXPECT_FALSE(simba_wstring("12x").ToInt64(v));
    EXPECT_FALSE(simba_wstring("99999999999999999999").ToInt64(v));
}

TEST(UnicodeBoundaries, PrefixesNeverSplitACharacter)
{
    std::string s = "a\xC3\xA9\xE2\x82\xAC";  // a, e-acute (2 bytes), euro (3 bytes)
    // Each result is the largest prefix no longer than the limit that ends between characters. A
    // limit of 2 falls inside é (bytes 1 to 2) and gives 1; 5 falls inside the euro (bytes 3 to 5)
    // and gives 3.
    EXPECT_EQ(Utf8PrefixOnBoundary(s.data(), s.size(), 1), 1u);
    EXPECT_EQ(Utf8PrefixOnBoundary(s.data(), s.size(), 2), 1u);
    EXPECT_EQ(Utf8PrefixOnBoundary(s.data(), s.size(), 3), 3u);
    EXPECT_EQ(Utf8PrefixOnBoundary(s.data(), s.size(), 5), 3u);
    EXPECT_EQ(Utf8PrefixOnBoundary(s.data(), s.size(), 6), 6u);
}

}  // namespace

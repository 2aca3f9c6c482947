// Narrow string arguments: read in the code set of the application's locale,
// never with a character replaced.
#include "Kit/ODBC/Text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>
#include <unistd.h>

using namespace Simba::ODBC;

namespace {

struct Utf8Case {
    const char* label;
    std::string bytes;
    bool valid;
    size_t bad;  // offset of the first bad sequence
};

class Utf8Form : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Form, WellFormedOrTheFirstBadByte)
{
    const Utf8Case& c = GetParam();
    size_t bad = 999;
    EXPECT_EQ(c.valid, IsValidUtf8(c.bytes.data(), c.bytes.size(), bad));
    if (!c.valid) { EXPECT_EQ(c.bad, bad); }
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8Form,
                         ::testing::Values(Utf8Case{"ascii", "plain", true, 0},
                                           Utf8Case{"two_three_four", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", true, 0},
                                           Utf8Case{"latin1_byte", "caf\xe9", false, 3},
                                           Utf8Case{"cut_at_end", "ab\xe2\x82", false, 2},
                                           Utf8Case{"overlong_two", "\xc0\xaf", false, 0},
                                           Utf8Case{"overlong_three", "x\xe0\x80\xaf", false, 1},
                                           Utf8Case{"surrogate", "\xed\xa0\x80", false, 0},
                                           Utf8Case{"past_10ffff", "\xf4\x90\x80\x80", false, 0},
                                           Utf8Case{"max", "\xf4\x8f\xbf\xbf", true, 0},
                                           Utf8Case{"lone_continuation", "a\x80", false, 1},
                                           Utf8Case{"bad_third", "\xe2\x82x", false, 0}),
                         [](const ::testing::TestParamInfo<Utf8Case>& i) { return std::string(i.param.label); });

// The thread's locale for one scope.
class ThreadLocale {
public:
    explicit ThreadLocale(const char* name) : m_locale(newlocale(LC_ALL_MASK, name, nullptr))
    {
        if (m_locale) m_old = uselocale(m_locale);
    }
    ~ThreadLocale()
    {
        if (!m_locale) return;
        uselocale(m_old);
        freelocale(m_locale);
    }
    bool ok() const { return m_locale != nullptr; }

private:
    locale_t m_locale;
    locale_t m_old = nullptr;
};

TEST(NarrowText, UnderUtf8AndTheCLocaleValidUtf8PassesAndInvalidIsRefused)
{
    for (const char* name : {"C", "C.UTF-8"}) {
        ThreadLocale scope(name);
        ASSERT_TRUE(scope.ok()) << name;
        std::string error;
        std::string text = "select 'caf\xc3\xa9'";
        EXPECT_TRUE(NarrowToUtf8(text, error)) << name << ": " << error;
        EXPECT_EQ("select 'caf\xc3\xa9'", text);
        text = "select 'caf\xe9'";
        EXPECT_FALSE(NarrowToUtf8(text, error)) << name;
        EXPECT_EQ("select 'caf\xe9'", text) << "the text is left as it was";
        EXPECT_NE(std::string::npos, error.find("not valid UTF-8 (byte 0xE9 at offset 11)")) << error;
        text = "plain ascii";
        EXPECT_TRUE(NarrowToUtf8(text, error));
        EXPECT_EQ("plain ascii", text);
    }
}

// A Latin-1 locale of the test's own, made with localedef and found through LOCPATH.
TEST(NarrowText, UnderLatin1TheTextIsConvertedFromIt)
{
    char dir[] = "/tmp/zv-locale-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    const std::string make =
        std::string("localedef -i en_US -f ISO-8859-1 ") + dir + "/en_US.ISO-8859-1 >/dev/null 2>&1";
    ASSERT_EQ(0, std::system(make.c_str())) << "localedef (Debian package locales) makes the test's locale";
    setenv("LOCPATH", dir, 1);
    {
        ThreadLocale scope("en_US.ISO-8859-1");
        ASSERT_TRUE(scope.ok());
        std::string error;
        std::string text = "select 'caf\xe9 \xc3\xa9'";
        EXPECT_TRUE(NarrowToUtf8(text, error)) << error;
        // Every byte is a Latin-1 character, also the two that would read as UTF-8.
        EXPECT_EQ("select 'caf\xc3\xa9 \xc3\x83\xc2\xa9'", text);
    }
    unsetenv("LOCPATH");
    std::system((std::string("rm -rf ") + dir).c_str());
}

}  // namespace

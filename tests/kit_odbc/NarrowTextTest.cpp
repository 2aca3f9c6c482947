// Narrow string arguments: UTF-8 whatever the locale, never sent with a
// character replaced.
#include "Kit/ODBC/Api.h"
#include "Kit/ODBC/Diagnostics.h"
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

// The 22018 text of a narrow argument, empty when it was taken as it is.
std::string Refusal(const StrArg& a, const char* name, bool secret, std::string& taken)
{
    try {
        taken = a.Get(name, secret);
        return std::string();
    } catch (const OdbcError& e) {
        EXPECT_EQ(DIAG_INVALID_CHAR_VAL_FOR_CAST, e.state);
        return e.message;
    }
}

// Narrow arguments are UTF-8 whatever the locale: valid UTF-8 passes as it
// is, any other byte is refused naming the argument, also under a Latin-1
// locale (a private one made with localedef, found through LOCPATH) where
// the bytes would read as Latin-1.
TEST(NarrowText, Utf8WhateverTheLocale)
{
    char dir[] = "/tmp/zv-locale-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    const std::string make =
        std::string("localedef -i en_US -f ISO-8859-1 ") + dir + "/en_US.ISO-8859-1 >/dev/null 2>&1";
    ASSERT_EQ(0, std::system(make.c_str())) << "localedef (Debian package locales) makes the test's locale";
    setenv("LOCPATH", dir, 1);
    const std::string utf8 = "select 'caf\xc3\xa9'", latin1 = "select 'caf\xe9'";
    for (const char* name : {"C", "C.UTF-8", "en_US.ISO-8859-1"}) {
        ThreadLocale scope(name);
        ASSERT_TRUE(scope.ok()) << name;
        std::string taken;
        EXPECT_EQ("",
                  Refusal(A(reinterpret_cast<const SQLCHAR*>(utf8.c_str()), SQL_NTS), "StatementText", false, taken))
            << name;
        EXPECT_EQ(utf8, taken) << name;
        const std::string why =
            Refusal(A(reinterpret_cast<const SQLCHAR*>(latin1.c_str()), SQL_NTS), "StatementText", false, taken);
        EXPECT_NE(std::string::npos, why.find("The argument StatementText is not valid UTF-8 (byte 0xE9 at offset 11)"))
            << name << ": " << why;
        EXPECT_NE(std::string::npos, why.find("wide (W) function")) << why;
        // A secret argument is named without a place inside it.
        const std::string secret = "p\xe4ss";
        const std::string hidden =
            Refusal(A(reinterpret_cast<const SQLCHAR*>(secret.c_str()), 5), "Authentication", true, taken);
        EXPECT_NE(std::string::npos, hidden.find("The argument Authentication is not valid UTF-8;")) << hidden;
        EXPECT_EQ(std::string::npos, hidden.find("offset")) << hidden;
        // Wide text is UTF-16, taken as its UTF-8.
        const SQLWCHAR wide[] = {'c', 'a', 'f', 0xE9, 0};
        EXPECT_EQ("", Refusal(W(wide, SQL_NTS), "StatementText", false, taken));
        EXPECT_EQ("caf\xc3\xa9", taken);
    }
    unsetenv("LOCPATH");
    std::system((std::string("rm -rf ") + dir).c_str());
}

}  // namespace

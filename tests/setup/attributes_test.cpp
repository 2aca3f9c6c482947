// Installer attribute text to the attribute map.
#include "Setup/ConfigDSN.h"

#include <gtest/gtest.h>

#include <ostream>

#include <map>
#include <string>

using Simba::RurevEduve::ParseConfigDSNAttributes;

namespace {

struct AttributeCase {
    const char* name;
    std::string text;
    std::map<std::u16string, std::u16string> expected;
};

void PrintTo(const AttributeCase& c, std::ostream* os) { *os << c.name; }

class ParseAttributes : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(ParseAttributes, GivesExpectedPairs)
{
    const AttributeCase& c = GetParam();
    std::map<std::u16string, std::u16string> got;
    for (const auto& pair : ParseConfigDSNAttributes(c.text))
        got[pair.first.GetU16String()] = pair.second.GetU16String();
    EXPECT_EQ(got, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseAttributes,
    ::testing::Values(
        AttributeCase{"One", "DSN=Sales", {{u"DSN", u"Sales"}}},
        AttributeCase{"Two", "DSN=Sales\\Host=h1", {{u"DSN", u"Sales"}, {u"Host", u"h1"}}},
        AttributeCase{"Empty", "", {}},
        AttributeCase{"LeadingBackslash", "\\DSN=Sales\\Host=h1", {}},
        AttributeCase{"TrailingBackslash", "DSN=Sales\\", {{u"DSN", u"Sales"}}},
        AttributeCase{"BadSegmentsDropped", "Host=\\=x\\Host\\DSN=S\\\\Port=1",
                      {{u"DSN", u"S"}, {u"Port", u"1"}}},
        AttributeCase{"FirstValueWins", "DSN=a\\DSN=b", {{u"DSN", u"a"}}},
        AttributeCase{"KeysAreCaseSensitive", "dsn=a\\DSN=b", {{u"dsn", u"a"}, {u"DSN", u"b"}}},
        AttributeCase{"FurtherEqualsInValue", "PWD=a=b=", {{u"PWD", u"a=b="}}},
        AttributeCase{"Utf8", "DSN=Z\xc3\xbcrich", {{u"DSN", u"Z\u00fcrich"}}}),
    [](const ::testing::TestParamInfo<AttributeCase>& info) { return info.param.name; });

}  // namespace

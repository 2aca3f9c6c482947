// Installer attribute text to the attribute map.
#include "Setup/ConfigDSN.h"

#include <gtest/gtest.h>

#include <ostream>

#include <map>
#include <string>

using Simba::RurevEduve::ParseConfigDSNAttributes;

namespace {

// One row: a name that becomes the test's suffix, the raw attribute text as the installer or a
// caller passes it, and the pairs the parse must give.
struct AttributeCase {
    const char* name;
    std::string text;
    std::map<std::u16string, std::u16string> expected;
};

// Lets gtest print a failing row by its name instead of dumping the struct's bytes.
void PrintTo(const AttributeCase& c, std::ostream* os) { *os << c.name; }

class ParseAttributes : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(ParseAttributes, GivesExpectedPairs)
{
    const AttributeCase& c = GetParam();
    // The pairs are gathered into a map, so their order does not matter; a later duplicate would
    // overwrite an earlier one here, which is why FirstValueWins shows that the parser itself
    // drops the second DSN.
    std::map<std::u16string, std::u16string> got;
    for (const auto& pair : ParseConfigDSNAttributes(c.text))
        got[pair.first.GetU16String()] = pair.second.GetU16String();
    EXPECT_EQ(got, c.expected);
}

// Rows holding NULs are built with an explicit length, because a plain literal ends at its first
// NUL: "DSN=Sales\0Host=h1\0UID=a\\b\0" is 10 + 8 + 8 = 26 bytes. LeadingBackslash shows that a
// list opening with a backslash yields no pairs at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseAttributes,
    ::testing::Values(
        AttributeCase{"One", "DSN=Sales", {{u"DSN", u"Sales"}}},
        AttributeCase{"Two", "DSN=Sales\\Host=h1", {{u"DSN", u"Sales"}, {u"Host", u"h1"}}},
        AttributeCase{"Empty", "", {}}, AttributeCase{"LeadingBackslash", "\\DSN=Sales\\Host=h1", {}},
        AttributeCase{"TrailingBackslash", "DSN=Sales\\", {{u"DSN", u"Sales"}}},
        AttributeCase{"BadSegmentsDropped", "Host=\\=x\\Host\\DSN=S\\\\Port=1", {{u"DSN", u"S"}, {u"Port", u"1"}}},
        AttributeCase{"FirstValueWins", "DSN=a\\DSN=b", {{u"DSN", u"a"}}},
        // Keys differing only in letter case are one key, as in the INI files.
        AttributeCase{"KeysIgnoreCase", "dsn=a\\DSN=b", {{u"dsn", u"a"}}},
        AttributeCase{"FurtherEqualsInValue", "PWD=a=b=", {{u"PWD", u"a=b="}}},
        AttributeCase{"Utf8", "DSN=Z\xc3\xbcrich", {{u"DSN", u"Z\u00fcrich"}}},
        // The installer's list: NUL after each pair; a backslash belongs to its value.
        AttributeCase{"InstallerList",
                      std::string("DSN=Sales\0Host=h1\0UID=a\\b\0", 26),
                      {{u"DSN", u"Sales"}, {u"Host", u"h1"}, {u"UID", u"a\\b"}}},
        AttributeCase{"InstallerListBadPairsDropped", std::string("Host=\0=x\0DSN=S\0DSN=T\0", 21), {{u"DSN", u"S"}}},
        AttributeCase{
            "OnePairEndedByNul", std::string("DSN=Sales\\Host=h1\0", 18), {{u"DSN", u"Sales"}, {u"Host", u"h1"}}}),
    [](const ::testing::TestParamInfo<AttributeCase>& info) { return info.param.name; });

}  // namespace

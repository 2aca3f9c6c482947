// The catalog's search patterns and identifier arguments, as tables: "%"
// any run, "_" one character (of UTF-8 text, not one byte), "\" before
// "%", "_" or "\" the character itself, ASCII case ignored.
#include "Kit/ODBC/Catalog.h"

#include <gtest/gtest.h>

#include <string>

using namespace Simba::ODBC;

namespace {

// One row of a table: a search pattern, the text it is tried against, and whether the match should
// succeed.
struct MatchCase {
    const char* pattern;
    const char* value;
    bool matches;
};

// Lets GoogleTest name a failing row by its pattern and value instead of dumping the struct's
// bytes.
void PrintTo(const MatchCase& c, std::ostream* os) { *os << "'" << c.pattern << "' ~ '" << c.value << "'"; }

class Pattern : public ::testing::TestWithParam<MatchCase> {};

// Every row of the suites instantiated on Pattern runs through this one check, so a new case is
// just a new row.
TEST_P(Pattern, Matches) { EXPECT_EQ(GetParam().matches, MatchPattern(GetParam().pattern, GetParam().value)); }

// Some rows need backtracking. "%ab" on "aab" must let "%" take the first "a". "a%b%c" fails on
// "acb" because "c" must come after "b". "_%_" needs at least two characters, since "%" may be
// empty.
INSTANTIATE_TEST_SUITE_P(
    Wildcards, Pattern,
    ::testing::Values(MatchCase{"", "", true}, MatchCase{"", "a", false}, MatchCase{"%", "", true},
                      MatchCase{"%", "orders", true}, MatchCase{"%%", "x", true}, MatchCase{"_", "", false},
                      MatchCase{"_", "a", true}, MatchCase{"_", "ab", false}, MatchCase{"a_c", "abc", true},
                      MatchCase{"a_c", "ac", false}, MatchCase{"ord%", "orders", true}, MatchCase{"ord%", "ord", true},
                      MatchCase{"ord%", "xorders", false}, MatchCase{"%s", "orders", true},
                      MatchCase{"%s", "order", false}, MatchCase{"%a%b", "xaxxb", true}, MatchCase{"%ab", "aab", true},
                      MatchCase{"a%b%c", "abcabc", true}, MatchCase{"a%b%c", "acb", false},
                      MatchCase{"%a", "bbb", false}, MatchCase{"_%_", "ab", true}, MatchCase{"_%_", "a", false}));

// ASCII letters compare without case on both sides. In the last row an ASCII letter inside
// multi-byte text still folds, while the multi-byte characters must match byte for byte.
INSTANTIATE_TEST_SUITE_P(Case, Pattern,
                         ::testing::Values(MatchCase{"ORD%", "orders", true}, MatchCase{"Orders", "oRDERS", true},
                                           MatchCase{"orders", "orderz", false},
                                           // Only ASCII letters fold.
                                           MatchCase{"\xc3\x89t\xc3\xa9", "\xc3\xa9t\xc3\xa9", false},
                                           MatchCase{"\xc3\x89T\xc3\xa9", "\xc3\x89t\xc3\xa9", true}));

// "a\\\\%" is "a", an escaped backslash and a wildcard, so it matches "a\\xyz". "a\\\\_" needs a
// literal backslash where "a_" has "_", so it fails.
INSTANTIATE_TEST_SUITE_P(Escapes, Pattern,
                         ::testing::Values(MatchCase{"a\\_b", "a_b", true}, MatchCase{"a\\_b", "axb", false},
                                           MatchCase{"a\\%", "a%", true}, MatchCase{"a\\%", "ab", false},
                                           MatchCase{"ord\\%pct", "ord%pct", true},
                                           MatchCase{"ord\\%pct", "ordXpct", false}, MatchCase{"a\\\\b", "a\\b", true},
                                           MatchCase{"a\\\\%", "a\\xyz", true}, MatchCase{"a\\\\_", "a_", false},
                                           // Any other backslash is an ordinary character, also at the end.
                                           MatchCase{"a\\b", "a\\b", true}, MatchCase{"a\\b", "ab", false},
                                           MatchCase{"a\\", "a\\", true}, MatchCase{"\\", "\\", true},
                                           MatchCase{"order\\_items", "orderXitems", false},
                                           MatchCase{"order_items", "orderXitems", true}));

// "_" consumes one whole UTF-8 sequence of two, three or four bytes, so "__" cannot fit a single
// two-byte character. The last row has "%" accept a value that is not well-formed UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Utf8, Pattern,
    ::testing::Values(MatchCase{"_", "\xc3\xa9", true}, MatchCase{"__", "\xc3\xa9", false},
                      MatchCase{"_", "\xe2\x82\xac", true}, MatchCase{"_", "\xf0\x9f\x98\x80", true},
                      MatchCase{"h_llo", "h\xc3\xa9llo", true}, MatchCase{"h__llo", "h\xc3\xa9llo", false},
                      MatchCase{"%\xf0\x9f\x98\x80", "x\xf0\x9f\x98\x80", true},
                      MatchCase{"\xe2\x82\xac%",
                                "\xe2\x82\xac"
                                "100",
                                true},
                      MatchCase{"\xe2\x82\xac%",
                                "\xe2\x82\xad"
                                "100",
                                false},
                      MatchCase{"a\\_\xc3\xa9", "a_\xc3\xa9", true}, MatchCase{"%", "\xff\xfe", true}));

// MatchIdentifier reads its argument as a name, not a pattern. Unquoted, it ignores case and
// trailing spaces and takes "%" and "_" literally. In double quotes case counts, and spaces
// outside the quotes are dropped. An empty argument matches only an empty name.
class Identifier : public ::testing::TestWithParam<MatchCase> {};

TEST_P(Identifier, Matches) { EXPECT_EQ(GetParam().matches, MatchIdentifier(GetParam().pattern, GetParam().value)); }

INSTANTIATE_TEST_SUITE_P(Table, Identifier,
                         ::testing::Values(MatchCase{"orders", "ORDERS", true}, MatchCase{"orders  ", "orders", true},
                                           MatchCase{"ord%", "orders", false}, MatchCase{"ord_", "ordX", false},
                                           MatchCase{"\"Orders\"", "Orders", true},
                                           MatchCase{"\"Orders\"", "orders", false},
                                           MatchCase{"  \"Orders\"  ", "Orders", true},
                                           MatchCase{"\"a b\"", "a b", true}, MatchCase{"", "", true},
                                           MatchCase{"", "x", false}));

}  // namespace

// The scanner's token table: codes, values and columns for each rule.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ParserTestSupport.h"
#include "Parser/PSScannerActions.h"
#include "Parser/ParseSqlStatement.h"

namespace {

using namespace Simba::SQLEngine;
using ParserTest::Narrow;

// "code" or "code:value" per token, joined by spaces; code names from the grammar.
std::string Name(int in_code)
{
    // Only the codes the tests assert on get names.
    switch (in_code) {
    case T_INVALID_CHAR: return "INVALID";
    case T_IDENTIFIER: return "ID";
    case T_QIDENTIFIER: return "QID";
    case T_CHAR_STR_LIT: return "STR";
    case T_USINT_LIT: return "USINT";
    case T_DECNUM_LIT: return "DEC";
    case T_APPROX_NUM_LIT: return "APPROX";
    case T_DATATYPE: return "TYPE";
    case T_TSIDATATYPE: return "TSI";
    case T_NOTLIKE: return "NOTLIKE";
    case T_SVBEGIN: return "SVBEGIN";
    case T_SVEND: return "SVEND";
    case T_FN: return "FN";
    case T_CONCAT: return "CONCAT";
    case T_LT: return "LT";
    case T_GT: return "GT";
    case T_LE: return "LE";
    case T_GE: return "GE";
    case T_EQ: return "EQ";
    case T_NE: return "NE";
    case T_SELECT: return "SELECT";
    case T_CASCADE: return "CASCADE";
    case T_CASE: return "CASE";
    case T_COUNT: return "COUNT";
    case T_CURRENT_DATE: return "CURRENT_DATE";
    case T_YEAR: return "YEAR";
    case T_FROM: return "FROM";
    default:
        // Other codes below 256 are single-character tokens, shown quoted, for example '('. Larger
        // unnamed codes print as numbers, which is why "NOT x" gives "339 ID:x".
        if (in_code < 256) { return std::string("'") + static_cast<char>(in_code) + "'"; }
        return std::to_string(in_code);
    }
}

std::string Scan(const std::string& in_text, bool in_escapes = true)
{
    PSParserLimits limits(false);
    // A 255 limit lets every identifier in the table pass the length check.
    limits.SetLimit(PS_PROP_MAX_IDENTIFIER_LEN, 255);
    limits.SetEscapesAllowed(in_escapes);
    std::string out;
    // PSScanTokens builds the whole token list before printing starts, so a scan error yields just
    // "ERROR key" with no earlier tokens.
    try {
        for (const PSScannedToken& token : PSScanTokens(limits, simba_wstring(in_text))) {
            if (!out.empty()) { out += ' '; }
            out += Name(token.code);
            // Valued tokens append ":value". A string keeps its quotes and has doubled quotes
            // undone, so 'it''s' prints as STR:'it's'.
            if (token.hasValue) { out += ":" + token.value; }
        }
    } catch (const Simba::Support::ErrorException& e) {
        out += (out.empty() ? "" : " ") + std::string("ERROR ") + Narrow(e.GetMessageKey());
    }
    return out;
}

struct TokenCase {
    const char* text;
    const char* tokens;
};

// gtest then names a failing parameter by its SQL text.
void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.text; }

class ScannerTokens : public ::testing::TestWithParam<TokenCase> {};

TEST_P(ScannerTokens, Tokens) { EXPECT_EQ(GetParam().tokens, Scan(GetParam().text)); }

// Integers are split by value, not digit count. 9223372036854775807, the signed 64-bit maximum, is
// USINT and one more is DEC, while the same-length 0923372036854775808 stays USINT. "1e" without
// exponent digits splits into USINT:1 and ID:e. An unclosed block comment ends in one INVALID, and
// an unfinished "--(" yields no tokens for the rest.
const TokenCase TOKEN_CASES[] = {
    {"SELECT 'it''s'", "SELECT STR:'it's'"},
    {"''", "STR:''"},
    {"select Sql_Integer", "SELECT TYPE:SQL_INTEGER"},
    {"sql_foo", "ERROR InvalidSqlDataTypeSpecified"},
    {"sql_foo1", "ID:sql_foo1"},
    {"SQL_TSI_day", "TSI:SQL_TSI_day"},
    {"SQL_TSI_FOO", "ERROR InvalidSqlDataTypeSpecified"},
    {"9223372036854775807", "USINT:9223372036854775807"},
    {"9223372036854775808", "DEC:9223372036854775808"},
    {"0923372036854775808", "USINT:0923372036854775808"},
    {"12345678901234567890", "DEC:12345678901234567890"},
    {"1.5 1. .5e-3 1e 2E+7", "DEC:1.5 DEC:1. APPROX:.5e-3 USINT:1 ID:e APPROX:2E+7"},
    {"a NOT\n LIKE b", "ID:a NOTLIKE ID:b"},
    {"NOT LIKEx", "NOTLIKE ID:x"},
    {"NOT x", "339 ID:x"},
    {"[a]]b] \"x\"\"y\" `p``q` \"\"", "QID:a]b QID:x\"y QID:p`q QID:"},
    {"--(*vendor(Microsoft),product(ODBC) fn f() *)--",
     "SVBEGIN ID:vendor '(' ID:Microsoft ')' ',' ID:product '(' ID:ODBC ')' FN ID:f '(' ')' SVEND"},
    {"a -- comment\nb", "ID:a ID:b"},
    {"a ## comment", "ID:a"},
    {"a /* never closed", "ID:a INVALID"},
    {"a /* never * closed */ b /* again", "ID:a ID:b INVALID"},
    {"a /* x * y \n */ b", "ID:a ID:b"},
    {"--( x", ""},
    {":p", "INVALID ID:p"},
    {"$x", "INVALID ID:x"},
    {"!a", "INVALID ID:a"},
    {"; & @ ^ ~ % | #", "INVALID INVALID INVALID INVALID INVALID INVALID INVALID INVALID"},
    {"\" ? [", "'\"' '?' '['"},
    {"] \\ { }", "']' '\\' '{' '}'"},
    {"[ ]", "QID: "},
    {"< > <= >= = <> != ||", "LT GT LE GE EQ NE NE CONCAT"},
    {"a.b*c/d+e-f", "ID:a '.' ID:b '*' ID:c '/' ID:d '+' ID:e '-' ID:f"},
    {"cascade CASE Count YEAR current_date FROM", "CASCADE CASE COUNT:Count YEAR:YEAR CURRENT_DATE:current_date FROM"},
    {"\xC3\xA9t\xC3\xA9 caf\xC3\xA9", "ID:\xC3\xA9t\xC3\xA9 ID:caf\xC3\xA9"},
    {"\xC3\x8D \xC3\x8D"
     "1",
     "ID:\xC3\x8D ID:\xC3\x8D"
     "1"},
};
INSTANTIATE_TEST_SUITE_P(Rules, ScannerTokens, ::testing::ValuesIn(TOKEN_CASES));

TEST(Scanner, EscapeOpenersAreInvalidWhenEscapesAreOff)
{
    // With escapes off, "{" and the "--(*" opener scan as INVALID. The closing "}" is still an
    // ordinary character token.
    EXPECT_EQ("INVALID ID:d STR:'x' '}'", Scan("{d 'x'}", false));
    EXPECT_EQ("INVALID ID:a", Scan("--(*a", false));
}

// The marker search finds a "?" exactly where the scanner returns one.
TEST(Scanner, ParameterMarkerSearchAgreesWithTheTokens)
{
    // The texts put "?" inside strings, quoted identifiers, comments and escape clauses, both
    // closed and unclosed, so a marker search that ignored any of these contexts would disagree
    // with the scanner.
    const char* texts[] = {
        "select ? from t",
        "select '?' from t",
        "select 'it''s ?' , ? from t",
        "select \"?\" , [?], `?`",
        "select [a]]?]",
        "select [a]]",
        "a ?",
        "a /* ? */ b",
        "a /* ? ",
        "a -- ?\n ?",
        "a -- ?",
        "a ## ?",
        "--(*vendor(Microsoft),product(ODBC) fn f(?) *)--",
        "--( ?",
        "a *)-- ?",
        "'?",
        "' ?",
        "\" ?",
        "` ?",
        "[ ?",
        "a '' ?",
        "x'?'?",
        "\"a\"\"?\"",
        "a\0?",
        "{? = call p}",
        "a #?",
        "1--?\n2",
        "a/*/?*/b",
        "a */ ?",
        "sql_foo ?",
        "N'?'",
        "?",
    };
    for (const char* text : texts) {
        PSParserLimits limits(false);
        limits.SetLimit(PS_PROP_MAX_IDENTIFIER_LEN, 255);
        limits.SetEscapesAllowed(true);
        const std::string sql(text);
        bool token = false;
        try {
            // Any token whose code is the '?' character counts as a marker.
            for (const PSScannedToken& t : PSScanTokens(limits, simba_wstring(sql))) { token = token || t.code == '?'; }
        } catch (const Simba::Support::ErrorException&) {
            continue;  // the type name: no tokens to compare with
        }
        // Streaming the text names the input that disagreed.
        EXPECT_EQ(token, PSHasParameterMarker(sql)) << text;
    }
    // The search reads up to a NUL, as the scanner does.
    EXPECT_FALSE(PSHasParameterMarker(std::string("a\0?", 3)));
}

TEST(Scanner, ColumnsCountBytesButNotComments)
{
    PSParserLimits limits(false);
    limits.SetLimit(PS_PROP_MAX_IDENTIFIER_LEN, 255);
    std::vector<PSScannedToken> tokens = PSScanTokens(limits, simba_wstring("ab /* c */ d"));
    ASSERT_EQ(2u, tokens.size());
    // Columns are 1-based and point at the token's last byte: "ab" spans columns 1 to 2, so 3 is
    // one past it.
    EXPECT_EQ(3, tokens[0].lastColumn);  // location starts at column 1
    EXPECT_EQ(6, tokens[1].lastColumn);  // the blanks count, the comment does not
}

TEST(Scanner, NumberLongerThanItsBufferIsAnInvalidToken)
{
    // Eighteen digits are still an unsigned integer.
    EXPECT_EQ("USINT:" + std::string(18, '1'), Scan(std::string(18, '1')));
    // 1100 digits is the longest number accepted, and 1101 becomes INVALID. A fraction making the
    // text 2002 characters long is also INVALID.
    EXPECT_EQ("DEC:" + std::string(1100, '7'), Scan(std::string(1100, '7')));
    EXPECT_EQ("INVALID", Scan(std::string(1101, '7')));
    EXPECT_EQ("INVALID", Scan("1." + std::string(2000, '5')));
}

TEST(Scanner, IdentifierLengthLimit)
{
    PSParserLimits limits(true);  // checked even when only the limits are asked for
    limits.SetLimit(PS_PROP_MAX_IDENTIFIER_LEN, 255);
    EXPECT_NO_THROW(PSScanTokens(limits, simba_wstring(std::string(255, 'a'))));
    try {
        PSScanTokens(limits, simba_wstring(std::string(256, 'a')));
        FAIL() << "no exception";
    } catch (const SESqlErrorException& e) {
        EXPECT_EQ(55, e.GetDiagState());
        EXPECT_EQ("MaxIdentifierLenExceeded", Narrow(e.GetMessageKey()));
        ASSERT_EQ(2u, e.GetMessageParams().size());
        EXPECT_EQ(std::string(256, 'a'), Narrow(e.GetMessageParams()[0]));
        EXPECT_EQ("255", Narrow(e.GetMessageParams()[1]));
    }
    // A limit of 0 is a real limit; keywords without a value are not identifiers.
    limits.SetLimit(PS_PROP_MAX_IDENTIFIER_LEN, 0);
    // With limit 0, SELECT and FROM carry no value and the empty quoted identifier has length 0,
    // so all pass. "x" and YEAR, which carries its text as a value, throw.
    EXPECT_NO_THROW(PSScanTokens(limits, simba_wstring("SELECT FROM \"\"")));
    EXPECT_THROW(PSScanTokens(limits, simba_wstring("x")), SESqlErrorException);
    EXPECT_THROW(PSScanTokens(limits, simba_wstring("YEAR")), SESqlErrorException);
}

TEST(Scanner, KeywordLookup)
{
    // Lookup ignores case and needs an exact match of the given length, so the prefix "selec" and
    // the longer "selectx" both return 0.
    EXPECT_EQ(T_CASCADE, LookupKeyword("Cascade", 7));
    EXPECT_EQ(T_STDDEV_POP, LookupKeyword("stddev_pop", 10));
    EXPECT_EQ(0, LookupKeyword("selec", 5));
    EXPECT_EQ(0, LookupKeyword("selectx", 7));
    EXPECT_TRUE(IsTextValuedKeyword(T_USER));
    // CURRENT_DATE still carries its text in the token table (CURRENT_DATE:current_date), so
    // carrying a value and being text-valued are not the same property.
    EXPECT_FALSE(IsTextValuedKeyword(T_CURRENT_DATE));
    EXPECT_FALSE(IsTextValuedKeyword(T_SELECT));
    // The type name comes back in its upper-case form, matching TYPE:SQL_INTEGER in the token
    // table.
    EXPECT_STREQ("SQL_WLONGVARCHAR", LookupSqlTypeName("sql_wlongvarchar", 16));
    EXPECT_TRUE(IsTsiIntervalName("sql_tsi_frac_second", 19));
}

}  // namespace

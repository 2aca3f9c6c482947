// Refused statements: message key, diagnostic state, parameters (with the
// marked statement), and the connection limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ParserTestSupport.h"

namespace {

using ParserTest::Failure;
using ParserTest::ParseFailure;
using ParserTest::Properties;

// Expected outcome of one statement: the diagnostic state, message key and parameters ParseFailure
// must report. In CONTENT_CASES an empty key means the statement must parse instead.
struct ErrorCase {
    std::string sql;
    int diagState;
    std::string key;
    std::vector<std::string> params;
};

// Names each parameter in gtest output. Only the first 80 characters are printed, which keeps the
// generated 256-character statements short.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.sql.substr(0, 80); }

// Asserts the failure first, so the field checks never run on a statement that parsed. The params
// are compared as one whole vector, order included.
void ExpectFailure(const ErrorCase& c, const Properties& in_props = Properties())
{
    Failure f = ParseFailure(c.sql, in_props);
    ASSERT_TRUE(f.failed) << c.sql;
    EXPECT_TRUE(f.isEngineException);
    // Component 4 is also the component that MessageKeysTest requires the message file to define.
    EXPECT_EQ(4, f.component);
    EXPECT_EQ(c.key, f.key);
    EXPECT_EQ(c.diagState, f.diagState);
    EXPECT_EQ(c.params, f.params);
}

// First parameter of every ParsingFailure; the second is the statement with the marker inserted.
const std::string SE = "syntax error";

// A syntax error: the statement and its text with the marker where parsing stopped.
struct SyntaxCase {
    std::string sql;
    std::string marked;
};

void PrintTo(const SyntaxCase& c, std::ostream* os) { *os << c.sql.substr(0, 80); }

class ParseErrors : public ::testing::TestWithParam<SyntaxCase> {};
// Every syntax case shares state 55, the key ParsingFailure and the SE parameter, so a case lists
// only the statement and its marked text.
TEST_P(ParseErrors, Refused) { ExpectFailure({GetParam().sql, 55, "ParsingFailure", {SE, GetParam().marked}}); }

// The marker keeps the statement's own spacing around it and is not tied to one side of the
// rejected token. In "FROM t" it follows FROM, in the UNION case it precedes LIMIT, and an empty
// statement gets the bare marker. In the last case it falls inside the long name, after five of
// its eight repeated three-byte groups.
const SyntaxCase SYNTAX_CASES[] = {
    {"SELECT FROM", "SELECT FROM<<< ??? >>>"},
    {"SELECT", "SELECT<<< ??? >>>"},
    {"", "<<< ??? >>>"},
    {"SELECT * FROM t;", "SELECT * FROM t;<<< ??? >>>"},
    {"FROM t", "FROM<<< ??? >>> t"},
    {"SELECT a FROM t LIMIT 'x'", "SELECT a FROM t LIMIT <<< ??? >>>'x'"},
    {"SELECT TOP 10 PERCENT a FROM t", "SELECT TOP 10 PERCENT<<< ??? >>> a FROM t"},
    {"SELECT a FROM t UNION SELECT b FROM u ORDER BY 1 LIMIT 2",
     "SELECT a FROM t UNION SELECT b FROM u ORDER BY 1 <<< ??? >>>LIMIT 2"},
    {"VALUES 1 LIMIT 1", "VALUES 1 <<< ??? >>>LIMIT 1"},
    {"SELECT {x '2020'}", "SELECT {x <<< ??? >>>'2020'}"},
    {"SELECT {escape '\\'}", "SELECT {escape<<< ??? >>> '\\'}"},
    {"DROP VIEW v", "DROP VIEW v<<< ??? >>>"},
    {"SELECT a FROM t WHERE a = :p", "SELECT a FROM t WHERE a = :<<< ??? >>>p"},
    {"SELECT a FROM (SELECT b FROM u)", "SELECT a FROM (SELECT b FROM u)<<< ??? >>>"},
    // The marker never lands before the statement or inside a character.
    {"SELECT TOP DATE'' a", "<<< ??? >>>SELECT TOP DATE'' a"},
    {"SELECT TOP {d 'x'} \xC3\xA9", "SELECT TOP {d<<< ??? >>> 'x'} \xC3\xA9"},
    {"SELECT a FROM \xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC "
     "LIMIT  DATE''",
     "SELECT a FROM \xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC<<< ??? "
     ">>>\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC LIMIT  DATE''"},
};
INSTANTIATE_TEST_SUITE_P(Syntax, ParseErrors, ::testing::ValuesIn(SYNTAX_CASES));

// Each long name is one past the limit that its key reports: 256 characters against 255 for an
// identifier, and 129 against 128 for table, column and catalog names. The c..t form makes the
// long name the catalog. DAY(4294967297), which is 2^32 + 1, still gets a range error, while 2^64
// + 1 is refused as a syntax error marked right after the number.
const ErrorCase CONTENT_CASES[] = {
    {"SELECT TOP 5 a FROM t LIMIT 3", 55, "TopAndLimit", {}},
    {"SELECT x FROM t WHERE y IN (SELECT TOP 1 a FROM u LIMIT 2)", 55, "TopAndLimit", {}},
    {"SELECT sql_foo FROM t", 55, "InvalidSqlDataTypeSpecified", {"sql_foo"}},
    {"SELECT TIMESTAMPADD(SQL_TSI_CENTURY, 1, d)", 55, "InvalidSqlDataTypeSpecified", {"SQL_TSI_CENTURY"}},
    {"SELECT " + std::string(256, 'c') + " FROM t", 55, "MaxIdentifierLenExceeded", {std::string(256, 'c'), "255"}},
    {"SELECT a FROM " + std::string(129, 't'), 55, "MaxTableNameLenExceeded", {std::string(129, 't'), "128"}},
    {"SELECT " + std::string(129, 'c') + " FROM t", 55, "MaxColumnNameLenExceeded", {std::string(129, 'c'), "128"}},
    {"SELECT a FROM " + std::string(129, 'c') + "..t", 55, "MaxCatalogNameLenExceeded", {std::string(129, 'c'), "128"}},
    {"SELECT INTERVAL '5' DAY(0)", 63, "LeadingPrecisionRangeError", {}},
    {"SELECT INTERVAL '5' DAY(10)", 63, "LeadingPrecisionRangeError", {}},
    {"SELECT INTERVAL '5' DAY(4294967297)", 63, "LeadingPrecisionRangeError", {}},
    {"SELECT INTERVAL '5' DAY(18446744073709551617)",
     55,
     "ParsingFailure",
     {SE, "SELECT INTERVAL '5' DAY(18446744073709551617<<< ??? >>>)"}},
    {"SELECT INTERVAL '5' SECOND(2, 10)", 63, "FractionalPrecisionRangeError", {}},
    {"CREATE TABLE t (a INTERVAL HOUR(4294967305))", 63, "LeadingPrecisionRangeError", {}},
    {"CREATE TABLE t (a INTERVAL MINUTE TO SECOND(0))", 0, "", {}},
    {"SELECT --(*vendor(Other),product(ODBC) fn f() *)--", 63, "UknownParsingFailure", {}},
    {"SELECT a FROM --(*vendor(Microsoft),product(ODBC) xj a JOIN b ON c = 1 *)--", 63, "UknownParsingFailure", {}},
    {"SELECT a FROM t WHERE --(*vendor(Microsoft),product(ODBC) prod a, b *)--", 63, "UknownParsingFailure", {}},
};

class ContentErrors : public ::testing::TestWithParam<ErrorCase> {};
TEST_P(ContentErrors, Refused)
{
    // An empty key marks a statement that must be accepted, so only the outcome is checked and no
    // fields are compared.
    if (GetParam().key.empty()) {
        EXPECT_FALSE(ParseFailure(GetParam().sql).failed);
        return;
    }
    ExpectFailure(GetParam());
}
INSTANTIATE_TEST_SUITE_P(Content, ContentErrors, ::testing::ValuesIn(CONTENT_CASES));

// ---- Limits read from the connection ----

struct LimitCase {
    // Number of the connection property to set. Every other property keeps what a
    // default-constructed Properties holds.
    int property;
    // Value set for the property. Each failing case expects this value back, as text, in its last
    // parameter.
    unsigned value;
    std::string sql;
    std::string key;  // empty: the statement passes
    std::vector<std::string> params;
};

void PrintTo(const LimitCase& c, std::ostream* os)
{
    *os << c.property << "=" << c.value << " " << c.sql.substr(0, 60);
}

class Limits : public ::testing::TestWithParam<LimitCase> {};

// Checks the key, state 55 and the params. Unlike ExpectFailure, it does not check the component
// or whether the exception is an engine one.
TEST_P(Limits, Applied)
{
    const LimitCase& c = GetParam();
    Properties props;
    props.Set(c.property, c.value);
    Failure f = ParseFailure(c.sql, props);
    if (c.key.empty()) {
        EXPECT_FALSE(f.failed) << f.key;
        return;
    }
    ASSERT_TRUE(f.failed);
    EXPECT_EQ(c.key, f.key);
    EXPECT_EQ(55, f.diagState);
    EXPECT_EQ(c.params, f.params);
}

// Lengths count every character: with 82 at 10, SELECT 123 is exactly 10 and passes, while SELECT
// 1234 is 11 and fails. With 67 at 4, 'ab' is 4 including its quotes and 'abc' is 5, and it is
// reported with its quotes. A quoted name is reported without quotes. sql_integer counts as an
// identifier, while CURRENT_TIMESTAMP passes. The UNION case fails at 2 although each select list
// has one column, so the lists are counted together.
const LimitCase LIMIT_CASES[] = {
    {76, 3, "SELECT abc FROM t", "", {}},
    {76, 3, "SELECT abcd FROM t", "MaxIdentifierLenExceeded", {"abcd", "3"}},
    {76, 3, "SELECT \"abcd\" FROM t", "MaxIdentifierLenExceeded", {"abcd", "3"}},
    {76, 3, "SELECT CURRENT_TIMESTAMP", "", {}},
    {76, 3, "SELECT sql_integer FROM t", "MaxIdentifierLenExceeded", {"sql_integer", "3"}},
    {82, 10, "SELECT 123", "", {}},
    {82, 10, "SELECT 1234", "MaxStatementLenExceeded", {"10"}},
    {82, 10, "SELECT '\xE2\x82\xAC'", "", {}},  // counted in UTF-16 units
    {67, 4, "SELECT 'ab'", "", {}},
    {67, 4, "SELECT 'abc'", "MaxCharLiteralLenExceeded", {"'abc'", "4"}},
    {72, 2, "SELECT a, b FROM t", "", {}},
    {72, 2, "SELECT a FROM t WHERE x IN (SELECT b FROM u) UNION SELECT c FROM v", "MaxColumnsInSelectExceeded", {"2"}},
    {72, 2, "SELECT *, t.*, u.* FROM t", "MaxColumnsInSelectExceeded", {"2"}},
    {69, 2, "SELECT a FROM t GROUP BY a, b, c", "MaxColumnsInGroupByExceeded", {"2"}},
    {69, 3, "SELECT a FROM t GROUP BY a, b, c", "", {}},
    {71, 1, "SELECT a FROM t ORDER BY a, b", "MaxColumnsInOrderByExceeded", {"1"}},
    {84, 2, "SELECT a FROM t, u, (SELECT b FROM v) w", "MaxTablesInSelectExceeded", {"2"}},
    {84, 2, "SELECT a FROM t, (SELECT b FROM v) w", "", {}},
    {84, 1, "MERGE INTO t USING u ON t.a = u.a WHEN MATCHED THEN UPDATE SET b = 1", "", {}},
    {84,
     1,
     "MERGE INTO t USING u ON t.a IN (SELECT x FROM v) WHEN MATCHED THEN UPDATE SET b = 1",
     "MaxTablesInSelectExceeded",
     {"1"}},
    {83, 128, "SELECT a FROM " + std::string(128, 't'), "", {}},
    {81, 2, "SELECT a FROM abc.t", "MaxSchemaNameLenExceeded", {"abc", "2"}},
    {68, 2, "SELECT t.abc FROM t", "MaxColumnNameLenExceeded", {"abc", "2"}},
    {68, 2, "INSERT INTO t (abc) VALUES (1)", "MaxColumnNameLenExceeded", {"abc", "2"}},
    {78, 4, "{call s.procedure1}", "MaxProcedureNameLenExceeded", {"procedure1", "4"}},
    {78, 4, "{call procedure1}", "", {}},
};
// At limit 1 the MERGE target and source alone pass, while a subquery in its ON condition makes it
// fail. Of the two calls, only the schema-qualified procedure name is refused, though both names
// have the same length.
INSTANTIATE_TEST_SUITE_P(Connection, Limits, ::testing::ValuesIn(LIMIT_CASES));

TEST(ReservedWords, FromTheConnectionKeywordList)
{
    Properties props;
    // The list is comma-separated and matched without regard to case. The refused name is reported
    // as written: foo for FOO and Bar for BAR.
    props.SetText(62, "FOO,BAR");
    EXPECT_EQ((std::vector<std::string>{"foo"}), ParseFailure("SELECT foo FROM t", props).params);
    Failure bar = ParseFailure("SELECT a FROM Bar", props);
    EXPECT_EQ("ReservedKeywordUsed", bar.key);
    EXPECT_EQ(55, bar.diagState);
    EXPECT_EQ((std::vector<std::string>{"Bar"}), bar.params);
    EXPECT_FALSE(ParseFailure("SELECT baz FROM t", props).failed);
    EXPECT_FALSE(ParseFailure("SELECT \"foo\" FROM t", props).failed);  // quoted names are not words

    props.SetText(62, "YEAR");  // a text-valued keyword is checked too
    EXPECT_EQ("ReservedKeywordUsed", ParseFailure("SELECT YEAR(d) FROM t", props).key);
    // A fresh Properties accepts foo again, so the list comes from the Properties passed to each
    // parse.
    EXPECT_FALSE(ParseFailure("SELECT foo FROM t", Properties()).failed);
}

TEST(LimitsOnly, OnlyTheIdentifierLengthIsChecked)
{
    Properties props;
    props.SetText(62, "FOO");
    props.Set(72, 1);
    props.Set(82, 5);
    props.Remove(81);  // not read when only the limits are asked for
    // The true argument asks for limits only. This statement uses the listed foo, has two select
    // items with 72 at 1, and is longer than 82 at 5, yet it passes. Setting 76 next is what
    // refuses the same name.
    EXPECT_FALSE(ParseFailure("SELECT foo, b FROM t", props, true).failed);
    props.Set(76, 2);
    EXPECT_EQ("MaxIdentifierLenExceeded", ParseFailure("SELECT foo FROM t", props, true).key);
}

TEST(Properties, MissingPropertyFailsEveryParse)
{
    Properties props;
    props.Remove(81);
    // Removing 81 makes even SELECT 1 fail. The exception is not an engine one, and its key and
    // single parameter name the missing property.
    Failure f = ParseFailure("SELECT 1", props);
    ASSERT_TRUE(f.failed);
    EXPECT_FALSE(f.isEngineException);
    EXPECT_EQ("DSIConnPropNotFound", f.key);
    EXPECT_EQ((std::vector<std::string>{"81"}), f.params);
}

}  // namespace

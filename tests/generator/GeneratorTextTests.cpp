// SQL in, generated text out: the base generator in LIMIT and TOP mode and the
// driver's generator, over parsed statements.
#include <gtest/gtest.h>

#include "DataEngine/ULSql92Generator.h"
#include "tests/generator/GeneratorTestSupport.h"

using namespace GeneratorTest;
using Simba::RurevEduve::ULSql92Generator;

namespace {

// One case: an input statement and the exact text the generator must write for it. Both members
// point at string literals, which have static storage, so cases can be copied freely into the
// parameter lists below.
struct TextCase {
    // Parsed by Generate under the driver's connection limits before any generator sees it.
    const char* sql;
    // Compared character for character, spacing included: the join cases expect a space before the
    // closing parenthesis after ON, as in "\"b\".\"x\" )", and COUNT(*) is expected as "COUNT(*
    // )". A single extra or missing blank fails the case.
    const char* expected;
};

// googletest prints a parameter through this operator when a case fails or is listed. It shares
// the anonymous namespace with TextCase, so argument-dependent lookup finds it. Only the SQL is
// printed, so a failing case is named by its input, and the expected text shows up in the
// EXPECT_EQ message.
std::ostream& operator<<(std::ostream& out, const TextCase& in_case) { return out << in_case.sql; }

// Each fixture fixes one generator setup, and each INSTANTIATE_TEST_SUITE_P binds a case list to
// one fixture. Every case in a list therefore runs through every TEST_P of that fixture: here the
// base generator and its per-node subclass, both in LIMIT mode.
class LimitModeText : public ::testing::TestWithParam<TextCase> {};
// Cases bound here are checked only with the second constructor argument false. RowLimits is the
// only case list that uses this fixture.
class TopModeText : public ::testing::TestWithParam<TextCase> {};
// Cases bound here go through ULSql92Generator and its subclass. The Overrides and driver
// QuotingAndGrouping lists both use it, so driver-only output is kept apart from the base
// generator's cases.
class DriverText : public ::testing::TestWithParam<TextCase> {};

// LIMIT mode writes a row limit at the end. For "select top 5 a from t" it gives "SELECT \"a\"
// FROM \"t\" LIMIT 5", and for "select a from t union select b from u limit 2" it gives "((SELECT
// \"a\" FROM \"t\") UNION (SELECT \"b\" FROM \"u\" LIMIT 2))", with the limit inside the right
// operand's parentheses.
TEST_P(LimitModeText, GeneratesExpectedText)
{
    // The second argument true selects LIMIT output, as the contrast with TopModeText's cases
    // shows. The first argument is true in every test of this file.
    PSSql92Generator generator(true, true);
    // The expected text comes first, as the expected value. Because Generate returns an empty
    // string when no tree comes back, a parse failure shows up here as a mismatch rather than a
    // crash.
    EXPECT_EQ(GetParam().expected, Generate(generator, GetParam().sql));
}

// TOP mode moves the row limit into the select list. The same input "select a from t limit 5"
// gives "SELECT TOP 5 \"a\" FROM \"t\"", a trailing ORDER BY stays after FROM, and "select top ? a
// from t" keeps the parameter marker as the count.
TEST_P(TopModeText, GeneratesExpectedText)
{
    // With false as the second argument, no LIMIT keyword appears in any RowLimits case. A limit
    // given with LIMIT, TOP or a parameter always comes out as TOP after DISTINCT, when DISTINCT
    // is present.
    PSSql92Generator generator(true, false);
    // A limit inside a nested query is rewritten the same way. In "select a from t where a in
    // (select b from u order by b limit 3)" the inner query becomes "SELECT TOP 3 \"b\" FROM \"u\"
    // ORDER BY \"b\"".
    EXPECT_EQ(GetParam().expected, Generate(generator, GetParam().sql));
}

// The driver's generator gets the same arguments as LIMIT mode. Its cases show where it departs
// from the base: {oj} escapes around left, right and full outer joins are written as plain
// parenthesised joins, {ts} and TIMESTAMP literals lose their keyword, and a lowercase {fn
// char(n)} becomes chr(n).
TEST_P(DriverText, GeneratesExpectedText)
{
    // Mixed-case spellings are not renamed: in the Overrides cases only "char" becomes chr, while
    // "CHAR" and "Char" pass through unchanged. In these cases every form of current timestamp is
    // written as bare CURRENT_TIMESTAMP, even with a precision argument such as
    // current_timestamp(3).
    ULSql92Generator generator(true, true);
    // An {oj} escape around an inner join is kept as written, and in the FROM list a kept escape
    // is separated by commas while plain tables such as "e" and "f" are joined with CROSS JOIN.
    EXPECT_EQ(GetParam().expected, Generate(generator, GetParam().sql));
}

// Subclasses that replace no operation: every construct is written through
// its operation and the visitor, not in place, and must come out the same.
class PerNodeGenerator : public PSSql92Generator {
public:
    using PSSql92Generator::PSSql92Generator;
};
// The inherited constructors take the same (bool, bool) arguments as ULSql92Generator, so the
// per-node tests below can build it exactly like the driver's generator.
class PerNodeDriverGenerator : public ULSql92Generator {
public:
    using ULSql92Generator::ULSql92Generator;
};

// Every LimitModeText case runs a second time through the subclass with the same arguments, and it
// must match the same expected string. Any difference between the two tests of one case therefore
// comes from the generator's type alone, since the input and the setup are identical.
TEST_P(LimitModeText, PerNodeGeneratorWritesTheSame)
{
    // Same arguments as the base LIMIT-mode test, so only the dynamic type of the generator
    // differs between the two runs of a case.
    PerNodeGenerator generator(true, true);
    // All four LIMIT-mode case lists (Queries, Predicates, NamesAndLiterals, Expressions,
    // ProcedureCalls) and the base QuotingAndGrouping list are checked here too, so their expected
    // text is shared by both generators.
    EXPECT_EQ(GetParam().expected, Generate(generator, GetParam().sql));
}

// The RowLimits cases run once more through the subclass in TOP mode, so rewriting LIMIT as TOP
// must give the same text through the subclass.
TEST_P(TopModeText, PerNodeGeneratorWritesTheSame)
{
    // The second argument false again selects TOP output, matching the base TOP-mode test case by
    // case.
    PerNodeGenerator generator(true, false);
    // For "select distinct top 3 a from t" both runs must give "SELECT DISTINCT TOP 3 \"a\" FROM
    // \"t\"".
    EXPECT_EQ(GetParam().expected, Generate(generator, GetParam().sql));
}

// The driver cases run again through a subclass of the driver's generator, so every
// driver-specific rewrite, such as chr for a lowercase char or bare CURRENT_TIMESTAMP, must come
// out the same through it.
TEST_P(DriverText, PerNodeGeneratorWritesTheSame)
{
    // Built with the same arguments as the driver test above, so its cases expect LIMIT output, as
    // in "select top 5 a from t" giving "SELECT \"a\" FROM \"t\" LIMIT 5".
    PerNodeDriverGenerator generator(true, true);
    // Both driver case lists, Overrides and the driver's QuotingAndGrouping, are compared here as
    // well.
    EXPECT_EQ(GetParam().expected, Generate(generator, GetParam().sql));
}

// ---------------------------------------------------------------------------
// Queries, clauses, joins and set operations.
INSTANTIATE_TEST_SUITE_P(
    Queries, LimitModeText,
    ::testing::Values(
        TextCase{"select a from t", "SELECT \"a\" FROM \"t\""}, TextCase{"select 1", "SELECT 1"},
        TextCase{"select top 5 a from t", "SELECT \"a\" FROM \"t\" LIMIT 5"},
        TextCase{"select a from t order by a limit 5", "SELECT \"a\" FROM \"t\" ORDER BY \"a\" LIMIT 5"},
        TextCase{"select distinct top 3 a from t", "SELECT DISTINCT \"a\" FROM \"t\" LIMIT 3"},
        TextCase{"select all a from t", "SELECT ALL \"a\" FROM \"t\""},
        TextCase{"select distinct a from t where a > 1 group by a having count(*) > 1",
                 "SELECT DISTINCT \"a\" FROM \"t\" WHERE \"a\" > 1 GROUP BY \"a\" HAVING COUNT(* ) > 1"},
        TextCase{"select a, b from t group by a, b order by a desc, 2",
                 "SELECT \"a\", \"b\" FROM \"t\" GROUP BY \"a\", \"b\" ORDER BY \"a\" DESC, 2"},
        TextCase{"select a from t order by a asc", "SELECT \"a\" FROM \"t\" ORDER BY \"a\" ASC"},
        TextCase{"select * from t", "SELECT * FROM \"t\""}, TextCase{"select t.* from t", "SELECT \"t\".* FROM \"t\""},
        TextCase{"select a from t1, t2", "SELECT \"a\" FROM \"t1\" CROSS JOIN \"t2\""},
        TextCase{"select a from t1, t2, t3", "SELECT \"a\" FROM \"t1\" CROSS JOIN \"t2\" CROSS JOIN \"t3\""},
        TextCase{"select a from t1 cross join t2", "SELECT \"a\" FROM (\"t1\" CROSS JOIN \"t2\")"},
        TextCase{"select * from a cross join b cross join c",
                 "SELECT * FROM ((\"a\" CROSS JOIN \"b\") CROSS JOIN \"c\")"},
        TextCase{"select * from a left outer join b on a.x = b.x",
                 "SELECT * FROM (\"a\" LEFT OUTER JOIN \"b\" ON \"a\".\"x\" = \"b\".\"x\" )"},
        TextCase{"select * from a right join b on a.x = b.x",
                 "SELECT * FROM (\"a\" RIGHT OUTER JOIN \"b\" ON \"a\".\"x\" = \"b\".\"x\" )"},
        TextCase{"select * from a full join b on a.x = b.x",
                 "SELECT * FROM (\"a\" FULL OUTER JOIN \"b\" ON \"a\".\"x\" = \"b\".\"x\" )"},
        TextCase{"select * from a join b on a.x = b.x",
                 "SELECT * FROM (\"a\" INNER JOIN \"b\" ON \"a\".\"x\" = \"b\".\"x\" )"},
        TextCase{"select * from a join b on a.x = b.x join c on b.y = c.y",
                 "SELECT * FROM ((\"a\" INNER JOIN \"b\" ON \"a\".\"x\" = \"b\".\"x\" ) "
                 "INNER JOIN \"c\" ON \"b\".\"y\" = \"c\".\"y\" )"},
        TextCase{"select * from a join (b join c on b.y = c.y) on a.x = b.x",
                 "SELECT * FROM (\"a\" INNER JOIN (\"b\" INNER JOIN \"c\" ON \"b\".\"y\" = \"c\".\"y\" ) "
                 "ON \"a\".\"x\" = \"b\".\"x\" )"},
        TextCase{"select * from {oj a left outer join b on a.x = b.x}",
                 "SELECT * FROM {OJ \"a\" LEFT OUTER JOIN \"b\" ON \"a\".\"x\" = \"b\".\"x\" }"},
        TextCase{"select * from {oj a left outer join (b inner join c on b.y = c.y) on a.x = b.x}",
                 "SELECT * FROM {OJ \"a\" LEFT OUTER JOIN (\"b\" INNER JOIN \"c\" ON \"b\".\"y\" = \"c\".\"y\" ) "
                 "ON \"a\".\"x\" = \"b\".\"x\" }"},
        TextCase{"select a from t union select b from u",
                 "((SELECT \"a\" FROM \"t\") UNION (SELECT \"b\" FROM \"u\"))"},
        TextCase{"select a from t union all select b from u",
                 "((SELECT \"a\" FROM \"t\") UNION ALL (SELECT \"b\" FROM \"u\"))"},
        TextCase{"select a from t except select b from u",
                 "(SELECT \"a\" FROM \"t\") EXCEPT (SELECT \"b\" FROM \"u\")"},
        TextCase{"select a from t except all select b from u",
                 "(SELECT \"a\" FROM \"t\") EXCEPT ALL (SELECT \"b\" FROM \"u\")"},
        TextCase{"select a from t union select b from u limit 2",
                 "((SELECT \"a\" FROM \"t\") UNION (SELECT \"b\" FROM \"u\" LIMIT 2))"},
        TextCase{"select a from t union select b from u union select c from v",
                 "(((SELECT \"a\" FROM \"t\") UNION (SELECT \"b\" FROM \"u\")) UNION (SELECT \"c\" FROM \"v\"))"},
        TextCase{"select a from t except select b from u union all select c from v",
                 "(((SELECT \"a\" FROM \"t\") EXCEPT (SELECT \"b\" FROM \"u\")) UNION ALL (SELECT \"c\" FROM "
                 "\"v\"))"},
        TextCase{"select a from t union select b from u except all select c from v except select d from w",
                 "(((SELECT \"a\" FROM \"t\") UNION (SELECT \"b\" FROM \"u\")) EXCEPT ALL (SELECT \"c\" FROM "
                 "\"v\")) EXCEPT (SELECT \"d\" FROM \"w\")"},
        // A row limit of the left operand stays inside its parentheses, where
        // a server reads it; the grammar takes LIMIT there only on the right.
        TextCase{"SELECT a FROM t LIMIT 1 UNION ALL SELECT b FROM u",
                 "((SELECT \"a\" FROM \"t\" LIMIT 1) UNION ALL (SELECT \"b\" FROM \"u\"))"},
        TextCase{"SELECT TOP 5 a FROM t UNION ALL SELECT b",
                 "((SELECT \"a\" FROM \"t\" LIMIT 5) UNION ALL (SELECT \"b\"))"},
        TextCase{"select * from a left join b on a.x = b.x join c on b.y = c.y cross join d right join e on d.z = e.z",
                 "SELECT * FROM ((((\"a\" LEFT OUTER JOIN \"b\" ON \"a\".\"x\" = \"b\".\"x\" ) INNER JOIN \"c\" ON "
                 "\"b\".\"y\" = \"c\".\"y\" ) CROSS JOIN \"d\") RIGHT OUTER JOIN \"e\" ON \"d\".\"z\" = \"e\".\"z\" )"},
        TextCase{"select * from {oj a left outer join b on a.x = b.x full join c on b.y = c.y}",
                 "SELECT * FROM {OJ (\"a\" LEFT OUTER JOIN \"b\" ON \"a\".\"x\" = \"b\".\"x\" ) FULL OUTER JOIN \"c\" "
                 "ON \"b\".\"y\" = \"c\".\"y\" }"},
        TextCase{"select a from t where a in (select b from u limit 3)",
                 "SELECT \"a\" FROM \"t\" WHERE \"a\" IN (SELECT \"b\" FROM \"u\" LIMIT 3)"},
        TextCase{"select a from t where a in (select b from u order by b limit 3)",
                 "SELECT \"a\" FROM \"t\" WHERE \"a\" IN (SELECT \"b\" FROM \"u\" ORDER BY \"b\" LIMIT 3)"},
        TextCase{"select a from t where a in (select b from u order by b)",
                 "SELECT \"a\" FROM \"t\" WHERE \"a\" IN (SELECT \"b\" FROM \"u\" ORDER BY \"b\")"},
        TextCase{"select (select max(b) from u) from t", "SELECT (SELECT MAX(\"b\") FROM \"u\") FROM \"t\""},
        TextCase{"select a x from t", "SELECT \"a\" AS \"x\" FROM \"t\""},
        TextCase{"select a as \"X y\" from t", "SELECT \"a\" AS \"X y\" FROM \"t\""},
        TextCase{"select x.a from t x", "SELECT \"x\".\"a\" FROM \"t\" AS \"x\""},
        TextCase{"select d.a from (select a, b from t) d(a, b)",
                 "SELECT \"d\".\"a\" FROM (SELECT \"a\", \"b\" FROM \"t\") AS \"d\"(\"a\", \"b\")"},
        TextCase{"select a from s.t", "SELECT \"a\" FROM \"s\".\"t\""},
        TextCase{"select a from c.s.t", "SELECT \"a\" FROM \"c\".\"s\".\"t\""},
        TextCase{"select a from c..t", "SELECT \"a\" FROM \"c\"..\"t\""},
        TextCase{"select s.t.c from t", "SELECT \"s\".\"t\".\"c\" FROM \"t\""},
        TextCase{"select k.s.t.c from t", "SELECT \"k\".\"s\".\"t\".\"c\" FROM \"t\""},
        TextCase{"select k..t.c from t", "SELECT \"k\"..\"t\".\"c\" FROM \"t\""}));

// ---------------------------------------------------------------------------
// Predicates and boolean operators.
INSTANTIATE_TEST_SUITE_P(
    Predicates, LimitModeText,
    ::testing::Values(
        TextCase{"select a from t where a <> 1", "SELECT \"a\" FROM \"t\" WHERE \"a\" != 1"},
        TextCase{"select a from t where a >= 1 and a <= 2",
                 "SELECT \"a\" FROM \"t\" WHERE (\"a\" >= 1 AND \"a\" <= 2)"},
        TextCase{"select a from t where a < 1 or a > 2", "SELECT \"a\" FROM \"t\" WHERE (\"a\" < 1 OR \"a\" > 2)"},
        TextCase{"select a from t where a = 1 and (b = 2 or c = 3)",
                 "SELECT \"a\" FROM \"t\" WHERE (\"a\" = 1 AND (\"b\" = 2 OR \"c\" = 3))"},
        TextCase{"select a from t where not a = 1", "SELECT \"a\" FROM \"t\" WHERE (NOT \"a\" = 1)"},
        TextCase{"select a from t where (a, b) = (c, d)",
                 "SELECT \"a\" FROM \"t\" WHERE (\"a\", \"b\") = (\"c\", \"d\")"},
        TextCase{"select a from t where a between 1 and 2", "SELECT \"a\" FROM \"t\" WHERE \"a\" BETWEEN 1 AND 2"},
        TextCase{"select a from t where a not between 1 and 2",
                 "SELECT \"a\" FROM \"t\" WHERE \"a\" NOT BETWEEN 1 AND 2"},
        TextCase{"select a from t where a in (1, 2)", "SELECT \"a\" FROM \"t\" WHERE \"a\" IN (1, 2)"},
        TextCase{"select a from t where a not in (1, 2)", "SELECT \"a\" FROM \"t\" WHERE \"a\" NOT IN (1, 2)"},
        TextCase{"select a from t where a like 'x%' escape '\\'",
                 "SELECT \"a\" FROM \"t\" WHERE \"a\" LIKE 'x%' ESCAPE '\\'"},
        TextCase{"select a from t where a not like 'x%'", "SELECT \"a\" FROM \"t\" WHERE \"a\" NOT LIKE 'x%'"},
        TextCase{"select a from t where a is null", "SELECT \"a\" FROM \"t\" WHERE \"a\" IS NULL"},
        TextCase{"select a from t where a is not null", "SELECT \"a\" FROM \"t\" WHERE \"a\" IS NOT NULL"},
        TextCase{"select a from t where exists (select 1 from u)",
                 "SELECT \"a\" FROM \"t\" WHERE EXISTS (SELECT 1 FROM \"u\")"},
        TextCase{"select a from t where a > all (select b from u)",
                 "SELECT \"a\" FROM \"t\" WHERE \"a\" > ALL (SELECT \"b\" FROM \"u\")"},
        TextCase{"select a from t where a = any (select b from u)",
                 "SELECT \"a\" FROM \"t\" WHERE \"a\" = ANY (SELECT \"b\" FROM \"u\")"},
        TextCase{"select count(x), count(all x), count(distinct x) from t",
                 "SELECT COUNT(\"x\"), COUNT(ALL \"x\"), COUNT(DISTINCT \"x\") FROM \"t\""},
        TextCase{"select avg(distinct x), sum(x), min(x), max(x) from t",
                 "SELECT AVG(DISTINCT \"x\"), SUM(\"x\"), MIN(\"x\"), MAX(\"x\") FROM \"t\""},
        TextCase{"select stddev(x), stddev_pop(x), var(x), var_pop(x) from t",
                 "SELECT STDDEV(\"x\"), STDDEV_POP(\"x\"), VAR(\"x\"), VAR_POP(\"x\") FROM \"t\""}));

// ---------------------------------------------------------------------------
// Names and literals.
INSTANTIATE_TEST_SUITE_P(
    NamesAndLiterals, LimitModeText,
    ::testing::Values(
        TextCase{"select Name from T", "SELECT \"Name\" FROM \"T\""},
        TextCase{"select \"a\"\"b\" from t", "SELECT \"a\"\"b\" FROM \"t\""},
        TextCase{"select [a b] from `c d`", "SELECT \"a b\" FROM \"c d\""},
        TextCase{"select 'it''s', '' from t", "SELECT 'it''s', '' FROM \"t\""},
        TextCase{"select 1.50, 1E3, 42 from t", "SELECT 1.50, 1E3, 42 FROM \"t\""},
        TextCase{"select null from t", "SELECT NULL FROM \"t\""},
        TextCase{"select ? from t where a = ?", "SELECT ? FROM \"t\" WHERE \"a\" = ?"},
        TextCase{"select {d '2015-01-31'}, date '2015-01-31' from t",
                 "SELECT DATE '2015-01-31', DATE '2015-01-31' FROM \"t\""},
        TextCase{"select {t '10:20:30'} from t", "SELECT TIME '10:20:30' FROM \"t\""},
        TextCase{"select {ts '2015-01-31 10:20:30'} from t", "SELECT TIMESTAMP '2015-01-31 10:20:30' FROM \"t\""},
        TextCase{"select --(*vendor(Microsoft),product(ODBC) d '2020-01-31' *)-- from t",
                 "SELECT DATE '2020-01-31' FROM \"t\""},
        TextCase{"select interval '3' day from t", "SELECT INTERVAL '3' DAY(9) FROM \"t\""},
        TextCase{"select interval -'1:30' hour to minute from t",
                 "SELECT INTERVAL '-1:30' HOUR(9) TO MINUTE FROM \"t\""},
        TextCase{"select interval '5.25' second(2,3) from t", "SELECT INTERVAL '5.25' SECOND(2, 3) FROM \"t\""},
        TextCase{"select interval '1-2' year(3) to month from t", "SELECT INTERVAL '1-2' YEAR(3) TO MONTH FROM \"t\""},
        TextCase{"select interval '1 2:3:4.5' day to second(4) from t",
                 "SELECT INTERVAL '1 2:3:4.5' DAY(9) TO SECOND(4) FROM \"t\""},
        TextCase{"select {interval '7' minute} from t", "SELECT INTERVAL '7' MINUTE(9) FROM \"t\""}));

// ---------------------------------------------------------------------------
// Value expressions and functions.
INSTANTIATE_TEST_SUITE_P(
    Expressions, LimitModeText,
    ::testing::Values(
        TextCase{"select a - b * c from t", "SELECT (\"a\" - (\"b\" * \"c\")) FROM \"t\""},
        TextCase{"select a + b / c from t", "SELECT (\"a\" + (\"b\" / \"c\")) FROM \"t\""},
        TextCase{"select a || b || c from t", "SELECT \"a\" + \"b\" + \"c\" FROM \"t\""},
        // Mixed chains: each operator as if written alone, concatenation kept grouped.
        TextCase{"select a || b + c from t", "SELECT ((\"a\" + \"b\") + \"c\") FROM \"t\""},
        TextCase{"select a + b || c from t", "SELECT (\"a\" + \"b\") + \"c\" FROM \"t\""},
        TextCase{"select a * b / c - d from t", "SELECT (((\"a\" * \"b\") / \"c\") - \"d\") FROM \"t\""},
        TextCase{"select a - b || c * d from t", "SELECT (\"a\" - \"b\") + (\"c\" * \"d\") FROM \"t\""},
        TextCase{"select x * (a || b) from t", "SELECT (\"x\" * (\"a\" + \"b\")) FROM \"t\""},
        TextCase{"select a from t where a = 1 or b = 2 and c = 3 or d = 4",
                 "SELECT \"a\" FROM \"t\" WHERE ((\"a\" = 1 OR (\"b\" = 2 AND \"c\" = 3)) OR \"d\" = 4)"},
        TextCase{"select -x from t", "SELECT -\"x\" FROM \"t\""}, TextCase{"select - -5 from t", "SELECT 5 FROM \"t\""},
        TextCase{"select a - -b from t", "SELECT (\"a\" - -\"b\") FROM \"t\""},
        TextCase{"select {fn NOW()} from t", "SELECT NOW() FROM \"t\""},
        TextCase{"select {fn ucase(x)} from t", "SELECT ucase(\"x\") FROM \"t\""},
        TextCase{"select {fn CONCAT(a, b)}, CONCAT(a, b) from t",
                 "SELECT CONCAT(\"a\", \"b\"), CONCAT(\"a\", \"b\") FROM \"t\""},
        TextCase{"select current_date from t", "SELECT CURRENT_DATE() FROM \"t\""},
        TextCase{"select current_timestamp from t", "SELECT CURRENT_TIMESTAMP() FROM \"t\""},
        TextCase{"select user from t", "SELECT USER FROM \"t\""},
        TextCase{"select timestampadd(SQL_TSI_DAY, 1, d) from t",
                 "SELECT TIMESTAMPADD(SQL_TSI_DAY, 1, \"d\") FROM \"t\""},
        TextCase{"select myagg(distinct x) from t", "SELECT myagg(DISTINCT \"x\") FROM \"t\""},
        TextCase{"select cast(x as varchar(10)) from t", "SELECT CAST(\"x\" AS varchar(10)) FROM \"t\""},
        TextCase{"select cast(x as integer) from t", "SELECT CAST(\"x\" AS integer) FROM \"t\""},
        TextCase{"select cast(x as SQL_DECIMAL(10,2)) from t", "SELECT CAST(\"x\" AS SQL_DECIMAL(10, 2)) FROM \"t\""},
        TextCase{"select cast(x as \"T\") from t", "SELECT CAST(\"x\" AS \"T\") FROM \"t\""},
        TextCase{"select convert(x, SQL_VARCHAR) from t", "SELECT CONVERT(\"x\", SQL_VARCHAR) FROM \"t\""},
        TextCase{"select convert(x, SQL_VARCHAR(20)) from t", "SELECT CONVERT(\"x\", SQL_VARCHAR(20)) FROM \"t\""},
        TextCase{"select extract(YEAR from d) from t", "SELECT EXTRACT (YEAR FROM \"d\") FROM \"t\""},
        TextCase{"select extract(year from d) from t", "SELECT EXTRACT (year FROM \"d\") FROM \"t\""},
        TextCase{"select if(a > 1, 'x', 'y') from t", "SELECT CASE WHEN \"a\" > 1 THEN 'x' ELSE 'y' END FROM \"t\""},
        TextCase{"select case when a = 1 then 'x' end from t", "SELECT CASE WHEN \"a\" = 1 THEN 'x' END FROM \"t\""},
        TextCase{"select case when a = 1 then 'x' when a = 2 then 'y' else 'z' end from t",
                 "SELECT CASE WHEN \"a\" = 1 THEN 'x' WHEN \"a\" = 2 THEN 'y' ELSE 'z' END FROM \"t\""},
        TextCase{"select case a when 1 then 'x' else 'y' end from t",
                 "SELECT CASE \"a\" WHEN 1 THEN 'x' ELSE 'y' END FROM \"t\""},
        TextCase{"select coalesce(a, b, 0) from t", "SELECT COALESCE(\"a\", \"b\", 0) FROM \"t\""},
        TextCase{"select nullif(a, b) from t", "SELECT NULLIF(\"a\", \"b\") FROM \"t\""}));

// ---------------------------------------------------------------------------
// Procedure calls.
INSTANTIATE_TEST_SUITE_P(
    ProcedureCalls, LimitModeText,
    ::testing::Values(TextCase{"{call p}", "{CALL \"p\" }"}, TextCase{"{call p()}", "{CALL \"p\" () }"},
                      TextCase{"{call s.p(1, ?)}", "{CALL \"s\".\"p\" (1, ?) }"},
                      TextCase{"{?= call p(?)}", "{? =  CALL \"p\" (?) }"},
                      TextCase{"{call p(1,,3)}", "{CALL \"p\" (1, ?, 3) }"},
                      TextCase{"--(*vendor(Microsoft),product(ODBC) call p(1) *)--", "{CALL \"p\" (1) }"}));

// ---------------------------------------------------------------------------
// TOP mode: the row limit stands inside the select, no LIMIT anywhere.
INSTANTIATE_TEST_SUITE_P(
    RowLimits, TopModeText,
    ::testing::Values(TextCase{"select top 5 a from t", "SELECT TOP 5 \"a\" FROM \"t\""},
                      TextCase{"select a from t limit 5", "SELECT TOP 5 \"a\" FROM \"t\""},
                      TextCase{"select a from t order by a limit 5", "SELECT TOP 5 \"a\" FROM \"t\" ORDER BY \"a\""},
                      TextCase{"select distinct top 3 a from t", "SELECT DISTINCT TOP 3 \"a\" FROM \"t\""},
                      TextCase{"select a from t where a in (select b from u order by b limit 3)",
                               "SELECT \"a\" FROM \"t\" WHERE \"a\" IN (SELECT TOP 3 \"b\" FROM \"u\" ORDER BY \"b\")"},
                      TextCase{"select a from t union select b from u limit 2",
                               "((SELECT \"a\" FROM \"t\") UNION (SELECT TOP 2 \"b\" FROM \"u\"))"},
                      TextCase{"select top ? a from t", "SELECT TOP ? \"a\" FROM \"t\""}));

// ---------------------------------------------------------------------------
// The driver's generator: the server's dialect.
INSTANTIATE_TEST_SUITE_P(
    Overrides, DriverText,
    ::testing::Values(
        TextCase{"select * from {oj t1 full outer join t2 on t1.a = t2.a}",
                 "SELECT * FROM (\"t1\" FULL OUTER JOIN \"t2\" ON \"t1\".\"a\" = \"t2\".\"a\" )"},
        TextCase{"select * from {oj t1 left outer join t2 on t1.a = t2.a}",
                 "SELECT * FROM (\"t1\" LEFT OUTER JOIN \"t2\" ON \"t1\".\"a\" = \"t2\".\"a\" )"},
        TextCase{"select * from {oj t1 right outer join t2 on t1.a = t2.a}",
                 "SELECT * FROM (\"t1\" RIGHT OUTER JOIN \"t2\" ON \"t1\".\"a\" = \"t2\".\"a\" )"},
        TextCase{"select * from --(*vendor(Microsoft),product(ODBC) oj t1 left outer join t2 on t1.a = t2.a *)--",
                 "SELECT * FROM (\"t1\" LEFT OUTER JOIN \"t2\" ON \"t1\".\"a\" = \"t2\".\"a\" )"},
        TextCase{"select * from {oj t1 inner join t2 on t1.a = t2.a}",
                 "SELECT * FROM {OJ \"t1\" INNER JOIN \"t2\" ON \"t1\".\"a\" = \"t2\".\"a\" }"},
        // An escape the generator keeps stands between commas, never by CROSS JOIN.
        TextCase{"select * from {oj a left join b on a.k = b.k}, {oj c join d on c.k = d.k}, e, f",
                 "SELECT * FROM (\"a\" LEFT OUTER JOIN \"b\" ON \"a\".\"k\" = \"b\".\"k\" ), "
                 "{OJ \"c\" INNER JOIN \"d\" ON \"c\".\"k\" = \"d\".\"k\" }, \"e\" CROSS JOIN \"f\""},
        TextCase{"select * from t1 left outer join t2 on t1.a = t2.a",
                 "SELECT * FROM (\"t1\" LEFT OUTER JOIN \"t2\" ON \"t1\".\"a\" = \"t2\".\"a\" )"},
        TextCase{"select {fn CURRENT_TIMESTAMP()} from t", "SELECT CURRENT_TIMESTAMP FROM \"t\""},
        TextCase{"select {fn current_timestamp()} from t", "SELECT CURRENT_TIMESTAMP FROM \"t\""},
        TextCase{"select current_timestamp from t", "SELECT CURRENT_TIMESTAMP FROM \"t\""},
        TextCase{"select current_timestamp(3) from t", "SELECT CURRENT_TIMESTAMP FROM \"t\""},
        TextCase{"select current_date from t", "SELECT CURRENT_DATE() FROM \"t\""},
        TextCase{"select {fn char(65)} from t", "SELECT chr(65) FROM \"t\""},
        TextCase{"select {fn CHAR(65)} from t", "SELECT CHAR(65) FROM \"t\""},
        TextCase{"select {fn Char(65)} from t", "SELECT Char(65) FROM \"t\""},
        TextCase{"select {fn chars(65)} from t", "SELECT chars(65) FROM \"t\""},
        TextCase{"select {fn ucase(name)} from t", "SELECT ucase(\"name\") FROM \"t\""},
        TextCase{"select {ts '2015-01-31 10:20:30'} from t", "SELECT '2015-01-31 10:20:30' FROM \"t\""},
        TextCase{"select timestamp '2015-01-31 10:20:30' from t", "SELECT '2015-01-31 10:20:30' FROM \"t\""},
        TextCase{"select {d '2015-01-31'} from t", "SELECT DATE '2015-01-31' FROM \"t\""},
        TextCase{"select top 5 a from t", "SELECT \"a\" FROM \"t\" LIMIT 5"},
        TextCase{"select a from t where b = {fn char(10)}", "SELECT \"a\" FROM \"t\" WHERE \"b\" = chr(10)"}));

// ---------------------------------------------------------------------------
// Input whose text must not change the meaning of the written statement:
// quotes stay doubled inside literals, delimited names stay delimited,
// grouping survives, and no "--" comment is ever formed.
INSTANTIATE_TEST_SUITE_P(
    QuotingAndGrouping, LimitModeText,
    ::testing::Values(
        TextCase{"select {d '2015''01'} from t", "SELECT DATE '2015''01' FROM \"t\""},
        TextCase{"select {t 'x'' or ''1''=''1'} from t", "SELECT TIME 'x'' or ''1''=''1' FROM \"t\""},
        TextCase{"select {ts 'x''y'} from t", "SELECT TIMESTAMP 'x''y' FROM \"t\""},
        TextCase{"select interval 'x''y' day from t", "SELECT INTERVAL 'x''y' DAY(9) FROM \"t\""},
        TextCase{"select -(-a) from t", "SELECT -(-\"a\") FROM \"t\""},
        TextCase{"select -(-(-a)) from t", "SELECT -(-(-\"a\")) FROM \"t\""},
        TextCase{"select cast(a as varchar(\"1)) x\")) from t", "SELECT CAST(\"a\" AS varchar(\"1)) x\")) FROM \"t\""},
        TextCase{"select cast(a as varchar('x''y')) from t", "SELECT CAST(\"a\" AS varchar('x''y')) FROM \"t\""},
        TextCase{"select cast(a as decimal(-5)) from t", "SELECT CAST(\"a\" AS decimal(-5)) FROM \"t\""},
        TextCase{"select \"f(1), g\"(a) from t", "SELECT \"f(1), g\"(\"a\") FROM \"t\""},
        // A delimited name stays delimited even where it is a plain word.
        TextCase{"select \"plain_f\"(a), plain_g(a) from t", "SELECT \"plain_f\"(\"a\"), plain_g(\"a\") FROM \"t\""},
        TextCase{"select a from t where a in (select a from t except select b from u)",
                 "SELECT \"a\" FROM \"t\" WHERE \"a\" IN ((SELECT \"a\" FROM \"t\") EXCEPT (SELECT \"b\" FROM \"u\"))"},
        TextCase{"select d.a from (select a from t except all select b from u) d",
                 "SELECT \"d\".\"a\" FROM ((SELECT \"a\" FROM \"t\") EXCEPT ALL (SELECT \"b\" FROM \"u\")) AS \"d\""},
        TextCase{"select (a || b) * 2 from t", "SELECT ((\"a\" + \"b\") * 2) FROM \"t\""},
        TextCase{"select a - (b || c) from t", "SELECT (\"a\" - (\"b\" + \"c\")) FROM \"t\""},
        TextCase{"select -(a || b) from t", "SELECT -(\"a\" + \"b\") FROM \"t\""}));

// This reuses the QuotingAndGrouping name, which googletest allows because the fixture differs, so
// the test names stay distinct. These cases set quoted names against the driver's rewrites: a
// quoted "char"(65) stays as written, while {fn char(65)} becomes chr(65) in Overrides. A quoted
// "CAST", "CONVERT" or "EXTRACT" is kept as an ordinary quoted call. For {ts '2015''01'}, the
// keyword is dropped but the doubled quote stays.
INSTANTIATE_TEST_SUITE_P(QuotingAndGrouping, DriverText,
                         ::testing::Values(TextCase{"select {ts '2015''01'} from t", "SELECT '2015''01' FROM \"t\""},
                                           // A quoted function name stays quoted and is never a built-in.
                                           TextCase{"select \"not\"(a) from t", "SELECT \"not\"(\"a\") FROM \"t\""},
                                           TextCase{"select \"CAST\"(a, b) from t",
                                                    "SELECT \"CAST\"(\"a\", \"b\") FROM \"t\""},
                                           TextCase{"select [CONVERT](a, b), `EXTRACT`(a) from t",
                                                    "SELECT \"CONVERT\"(\"a\", \"b\"), \"EXTRACT\"(\"a\") FROM \"t\""},
                                           TextCase{"select {fn \"char\"(65)}, \"CURRENT_TIMESTAMP\"() from t",
                                                    "SELECT \"char\"(65), \"CURRENT_TIMESTAMP\"() FROM \"t\""},
                                           TextCase{"select \"sum\"(distinct a), \"my\"\"fn\"(1) from t",
                                                    "SELECT \"sum\"(DISTINCT \"a\"), \"my\"\"fn\"(1) FROM \"t\""}));

}  // namespace

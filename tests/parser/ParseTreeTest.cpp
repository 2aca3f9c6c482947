// SQL text -> parse tree: kinds, children in position, null placeholders,
// literal types and flags.
#include <gtest/gtest.h>

#include <string>

#include "ParserTestSupport.h"

namespace {

using ParserTest::ParseToDump;

// A statement paired with its expected ParseToDump text. In the dump, a nonterminal prints as
// NAME[children] and null fills an empty position. flag(KIND:n) is a flag node, while litN, ilitN
// and itypeN carry a type number. ?N is a parameter counted from 0, ?omitted is an omitted call
// argument, and a refused statement prints ERROR key [params].
struct TreeCase {
    const char* sql;
    // The expected dump, built with the helpers below so the case tables stay short.
    std::string tree;
};

// Prints the whole statement; these are short enough not to need cutting.
void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.sql; }

// Pieces that recur in the expected trees.
std::string Col(const std::string& name) { return "COLUMN_REFERENCE[null, null, null, id(" + name + ")]"; }
// The second child is the alias, as in a AS b or c d.
std::string Derived(const std::string& expr) { return "DERIVED_COLUMN[" + expr + ", null]"; }
std::string Table(const std::string& name)
{
    // The two trailing nulls are filled by a correlation name and a column-name list, as s.t AS u
    // (p, q) shows in the join cases. SCHEMA_NAME's two slots likewise fill from the right.
    return "TABLE_REFERENCE[TABLE_NAME[SCHEMA_NAME[null, null], id(" + name + ")], null, null]";
}
// A single-table FROM. Several tables or a join appear as further children of TABLE_REFERENCE_LIST
// in the join cases.
std::string From(const std::string& name) { return "TABLE_REFERENCE_LIST[" + Table(name) + "]"; }
// Comparison operands are wrapped in ROW_VALUE_LIST: one element for a single value, several for a
// row such as (a, b).
std::string Row(const std::string& expr) { return "ROW_VALUE_LIST[" + expr + "]"; }
// SELECT <item> FROM <table> [WHERE <cond>]
std::string Select(const std::string& item, const std::string& table, const std::string& where = "null",
                   const std::string& limit = "null")
{
    // The SELECT_STATEMENT positions are set quantifier, limit, select list, table list, where,
    // group by and having. The set-quantifier, group-by and having slots are always null here, so
    // the DISTINCT and GROUP BY cases write their trees out in full.
    return "SELECT_STATEMENT[null, " + limit + ", SELECT_LIST[" + Derived(item) + "], " + From(table) + ", " + where +
           ", null, null]";
}
std::string SelectOne(const std::string& expr)
{
    // With no FROM, the table list and the where slot are null too.
    return "SELECT_STATEMENT[null, null, SELECT_LIST[" + Derived(expr) + "], null, null, null, null]";
}
std::string Where(const std::string& cond) { return "WHERE_CLAUSE[" + cond + "]"; }
std::string Fn(const std::string& name, const std::string& params)
{
    // {fn f(...)} and a bare f(...) give the same tree. A call without arguments puts null where
    // the PARAMETER_LIST would go, as NOW() and CURRENT_DATE show.
    return "SCALAR_OR_AGGR_FN[FUNC[fn(" + name + "), " + params + "]]";
}
// a = 1 with each side wrapped as a one-element row; this is the ON condition used throughout the
// join cases.
std::string Eq1(const std::string& name) { return "EQUALS_OP[" + Row(Col(name)) + ", " + Row("lit9(1)") + "]"; }
// The IS and NOT flag values as ParseToDump prints them.
const std::string IS = "flag(IS_OR_IS_NOT:11)";
// BETWEEN, LIKE, IN and IS NULL take IS as a middle child when not negated and NOT when negated. A
// NOT placed before a whole predicate becomes a NOT node instead.
const std::string NOT = "flag(IS_OR_IS_NOT:12)";

// Parameterized over five case tables, each instantiated under its own prefix.
class ParseTree : public ::testing::TestWithParam<TreeCase> {};

// The whole dump is compared as one string, so a failure message shows both trees in full.
TEST_P(ParseTree, BuildsTree) { EXPECT_EQ(GetParam().tree, ParseToDump(GetParam().sql)); }

// - -5 folds to a plain 5 and +x drops its sign, but -5 keeps a UNARY_MINUS_SIGN node. 1.5 and the
// 20-digit integer share a literal type that .5e-3 does not. A doubled quote collapses while the
// outer quotes stay. COUNT(a) has a null set-quantifier slot before its argument, COUNT(*) has one
// qid(*) child, and count alone or after t. is a column. ORDER BY wraps the select in
// TOP_LEVEL_SELECT_STATEMENT, while LIMIT and TOP fill the select's own limit slot.
const TreeCase QUERY_CASES[] = {
    {"SELECT 1", SelectOne("lit9(1)")},
    {"SELECT - -5", SelectOne("lit9(5)")},
    {"SELECT -5", SelectOne("UNARY_MINUS_SIGN[lit9(5)]")},
    {"SELECT +x", SelectOne(Col("x"))},
    {"SELECT 1.5, .5e-3, 12345678901234567890",
     "SELECT_STATEMENT[null, null, SELECT_LIST[" + Derived("lit5(1.5)") + ", " + Derived("lit0(.5e-3)") + ", " +
         Derived("lit5(12345678901234567890)") + "], null, null, null, null]"},
    {"SELECT 'it''s', NULL", "SELECT_STATEMENT[null, null, SELECT_LIST[" + Derived("lit2('it's')") + ", " +
                                 Derived("lit23(NULL)") + "], null, null, null, null]"},
    {"SELECT a AS b, c d FROM t", "SELECT_STATEMENT[null, null, SELECT_LIST[DERIVED_COLUMN[" + Col("a") +
                                      ", id(b)], DERIVED_COLUMN[" + Col("c") + ", id(d)]], " + From("t") +
                                      ", null, null, null]"},
    {"SELECT DISTINCT * FROM t",
     "SELECT_STATEMENT[flag(SET_QUANTIFIER:10), null, SELECT_LIST[COLUMN_REFERENCE[null, null, null, "
     "flag(COLUMN_NAME:23)]], " +
         From("t") + ", null, null, null]"},
    {"SELECT c.s.t.*, s.t.*, t.* FROM t",
     "SELECT_STATEMENT[null, null, SELECT_LIST[COLUMN_REFERENCE[id(c), id(s), id(t), flag(COLUMN_NAME:23)], "
     "COLUMN_REFERENCE[null, id(s), id(t), flag(COLUMN_NAME:23)], COLUMN_REFERENCE[null, null, id(t), "
     "flag(COLUMN_NAME:23)]], " +
         From("t") + ", null, null, null]"},
    {"SELECT cat..tbl.col FROM t", Select("COLUMN_REFERENCE[id(cat), null, id(tbl), id(col)]", "t")},
    {"SELECT c.s.t.col, s.t.col, t.col FROM t",
     "SELECT_STATEMENT[null, null, SELECT_LIST[" + Derived("COLUMN_REFERENCE[id(c), id(s), id(t), id(col)]") + ", " +
         Derived("COLUMN_REFERENCE[null, id(s), id(t), id(col)]") + ", " +
         Derived("COLUMN_REFERENCE[null, null, id(t), id(col)]") + "], " + From("t") + ", null, null, null]"},
    {"SELECT \"a b\", [x]]y], `q``r` FROM t",
     "SELECT_STATEMENT[null, null, SELECT_LIST[" + Derived("COLUMN_REFERENCE[null, null, null, qid(a b)]") + ", " +
         Derived("COLUMN_REFERENCE[null, null, null, qid(x]y)]") + ", " +
         Derived("COLUMN_REFERENCE[null, null, null, qid(q`r)]") + "], " + From("t") + ", null, null, null]"},
    {"SELECT count(a) FROM t", Select("COUNT[null, " + Col("a") + "]", "t")},
    {"SELECT COUNT(*) FROM t", Select("COUNT[qid(*)]", "t")},
    {"SELECT t.count FROM t", Select("COLUMN_REFERENCE[null, null, id(t), id(count)]", "t")},
    {"SELECT count FROM t", Select(Col("count"), "t")},
    {"SELECT SUM(DISTINCT a), STDDEV_POP(b) FROM t",
     "SELECT_STATEMENT[null, null, SELECT_LIST[" + Derived("SUM[flag(SET_QUANTIFIER:10), " + Col("a") + "]") + ", " +
         Derived("STDDEV_POP[null, " + Col("b") + "]") + "], " + From("t") + ", null, null, null]"},
    {"SELECT a FROM t ORDER BY a LIMIT 10",
     "TOP_LEVEL_SELECT_STATEMENT[" + Select(Col("a"), "t", "null", "SELECT_LIMIT[lit9(10), null]") +
         ", ORDER_BY[SORT_SPECIFICATION_LIST[SORT_SPECIFICATION[" + Col("a") + ", null]]]]"},
    {"SELECT a FROM t ORDER BY a DESC, b ASC", "TOP_LEVEL_SELECT_STATEMENT[" + Select(Col("a"), "t") +
                                                   ", ORDER_BY[SORT_SPECIFICATION_LIST[SORT_SPECIFICATION[" + Col("a") +
                                                   ", flag(ORDERING_SPECIFICATION_OPT:9)], SORT_SPECIFICATION[" +
                                                   Col("b") + ", flag(ORDERING_SPECIFICATION_OPT:5)]]]]"},
    {"SELECT TOP 5 a FROM t", Select(Col("a"), "t", "null", "SELECT_LIMIT[lit9(5), null]")},
    {"SELECT TOP ? a FROM t LIMIT", "ERROR ParsingFailure [syntax error] [SELECT TOP ? a FROM t LIMIT<<< ??? >>>]"},
    {"SELECT a FROM t LIMIT ?", Select(Col("a"), "t", "null", "SELECT_LIMIT[?0, null]")},
    {"(SELECT a FROM t) LIMIT 3", Select(Col("a"), "t", "null", "SELECT_LIMIT[lit9(3), null]")},
    {"SELECT a FROM t UNION SELECT b FROM u LIMIT 2",
     "UNION[" + Select(Col("a"), "t") + ", " + Select(Col("b"), "u", "null", "SELECT_LIMIT[lit9(2), null]") + "]"},
    {"SELECT a FROM t LIMIT 1 UNION ALL SELECT b FROM u",
     "UNION_ALL[" + Select(Col("a"), "t", "null", "SELECT_LIMIT[lit9(1), null]") + ", " + Select(Col("b"), "u") + "]"},
    {"SELECT a FROM t EXCEPT (SELECT b FROM u LIMIT 4)",
     "EXCEPT[" + Select(Col("a"), "t") + ", " + Select(Col("b"), "u", "null", "SELECT_LIMIT[lit9(4), null]") + "]"},
    {"SELECT a FROM t UNION SELECT b FROM u EXCEPT ALL SELECT c FROM v",
     "EXCEPT_ALL[UNION[" + Select(Col("a"), "t") + ", " + Select(Col("b"), "u") + "], " + Select(Col("c"), "v") + "]"},
    {"VALUES 1, (2, 3)", "TABLE_VALUE_LIST[ROW_VALUE_LIST[lit9(1)], ROW_VALUE_LIST[lit9(2), lit9(3)]]"},
    {"SELECT x FROM (SELECT a FROM t ORDER BY a LIMIT 1) s",
     "SELECT_STATEMENT[null, null, SELECT_LIST[" + Derived(Col("x")) +
         "], TABLE_REFERENCE_LIST[TABLE_REFERENCE[SORTED_SELECT_STATEMENT[" +
         Select(Col("a"), "t", "null", "SELECT_LIMIT[lit9(1), null]") +
         ", ORDER_BY[SORT_SPECIFICATION_LIST[SORT_SPECIFICATION[" + Col("a") +
         ", null]]]], id(s), null]], null, null, null]"},
    {"SELECT a FROM t WHERE a = 1",
     Select(Col("a"), "t", Where("EQUALS_OP[" + Row(Col("a")) + ", " + Row("lit9(1)") + "]"))},
    {"SELECT a FROM t WHERE (a, b) <> (1, 2)", Select(Col("a"), "t",
                                                      Where("NOT_EQUALS_OP[ROW_VALUE_LIST[" + Col("a") + ", " +
                                                            Col("b") + "], ROW_VALUE_LIST[lit9(1), lit9(2)]]"))},
    {"SELECT a FROM t WHERE a BETWEEN 1 AND 2",
     Select(Col("a"), "t",
            Where("BETWEEN[" + Row(Col("a")) + ", " + IS + ", AND[" + Row("lit9(1)") + ", " + Row("lit9(2)") + "]]"))},
    {"SELECT a FROM t WHERE a NOT BETWEEN 1 AND 2 OR NOT b IS NULL AND c IS NOT NULL",
     Select(Col("a"), "t",
            Where("OR[BETWEEN[" + Row(Col("a")) + ", " + NOT + ", AND[" + Row("lit9(1)") + ", " + Row("lit9(2)") +
                  "]], AND[NOT[NULL[" + Row(Col("b")) + ", " + IS + "]], NULL[" + Row(Col("c")) + ", " + NOT + "]]]"))},
    {"SELECT a FROM t WHERE a NOT LIKE 'x%' ESCAPE '\\'",
     Select(Col("a"), "t", Where("LIKE[" + Col("a") + ", " + NOT + ", lit2('x%'), lit2('\\')]"))},
    {"SELECT a FROM t WHERE a LIKE b",
     Select(Col("a"), "t", Where("LIKE[" + Col("a") + ", " + IS + ", " + Col("b") + ", null]"))},
    {"SELECT a FROM t WHERE a IN (1, 2) AND b NOT IN (SELECT c FROM u)",
     Select(Col("a"), "t",
            Where("AND[IN[" + Row(Col("a")) + ", " + IS + ", VALUE_LIST[lit9(1), lit9(2)]], IN[" + Row(Col("b")) +
                  ", " + NOT + ", " + Select(Col("c"), "u") + "]]"))},
    {"SELECT a FROM t WHERE a > ALL (SELECT b FROM u) OR EXISTS (SELECT c FROM v)",
     Select(Col("a"), "t",
            Where("OR[QUANTIFIED_COMPARISON_PREDICATE[GREATER_THAN_OP[" + Row(Col("a")) + ", " + Select(Col("b"), "u") +
                  "], flag(QUANTIFIER:0)], EXISTS[" + Select(Col("c"), "v") + "]]"))},
    {"SELECT a FROM t WHERE (a < 1)",
     Select(Col("a"), "t", Where("LESS_THAN_OP[" + Row(Col("a")) + ", " + Row("lit9(1)") + "]"))},
    {"SELECT (a) FROM t", Select(Col("a"), "t")},
    {"SELECT a FROM t GROUP BY a, b > 1 HAVING COUNT(*) >= 2",
     "SELECT_STATEMENT[null, null, SELECT_LIST[" + Derived(Col("a")) + "], " + From("t") +
         ", null, GROUP_BY[GROUPBY_EXPRESSION_LIST[" + Col("a") + ", GREATER_THAN_OP[" + Row(Col("b")) + ", " +
         Row("lit9(1)") + "]]], HAVING[GREATER_THAN_OR_EQUALS_OP[" + Row("COUNT[qid(*)]") + ", " + Row("lit9(2)") +
         "]]]"},
    {"SELECT a || b + c * d / e - f FROM t",
     Select("BINARY_MINUS_SIGN[BINARY_PLUS_SIGN[CONCAT_SIGN[" + Col("a") + ", " + Col("b") +
                "], DIVISION_SIGN[MULTIPLICATION_SIGN[" + Col("c") + ", " + Col("d") + "], " + Col("e") + "]], " +
                Col("f") + "]",
            "t")},
    {"SELECT a = b FROM t", Select("EQUALS_OP[" + Row(Col("a")) + ", " + Row(Col("b")) + "]", "t")},
};
// A LIMIT after a set operation attaches to the last select only, and a LIMIT before UNION ALL
// attaches to the first. Set operators nest from the left, so UNION followed by EXCEPT ALL gives
// EXCEPT_ALL[UNION[...], ...]. A lone VALUES 1 becomes a one-element row, and a subquery with
// ORDER BY becomes SORTED_SELECT_STATEMENT. Parentheses around a predicate or column leave no
// node, and a || b + c * d / e - f reads as ((a || b) + ((c * d) / e)) - f.
INSTANTIATE_TEST_SUITE_P(Queries, ParseTree, ::testing::ValuesIn(QUERY_CASES));

// CROSS JOIN chains nest from the left. In JOIN b JOIN c ON x = 1 ON y = 1, the inner ON binds b
// and c first, giving INNER_JOIN[a, INNER_JOIN[b, c, x = 1], y = 1].
const TreeCase JOIN_CASES[] = {
    {"SELECT * FROM a CROSS JOIN b CROSS JOIN c",
     "SELECT_STATEMENT[null, null, SELECT_LIST[COLUMN_REFERENCE[null, null, null, flag(COLUMN_NAME:23)]], "
     "TABLE_REFERENCE_LIST[CROSS_JOIN[CROSS_JOIN[" +
         Table("a") + ", " + Table("b") + "], " + Table("c") + "]], null, null, null]"},
    {"SELECT x FROM a JOIN b JOIN c ON x = 1 ON y = 1",
     "SELECT_STATEMENT[null, null, SELECT_LIST[" + Derived(Col("x")) + "], TABLE_REFERENCE_LIST[INNER_JOIN[" +
         Table("a") + ", INNER_JOIN[" + Table("b") + ", " + Table("c") + ", " + Eq1("x") + "], " + Eq1("y") +
         "]], null, null, null]"},
    {"SELECT x FROM a LEFT OUTER JOIN b ON p = 1 RIGHT JOIN c ON q = 1",
     "SELECT_STATEMENT[null, null, SELECT_LIST[" + Derived(Col("x")) +
         "], TABLE_REFERENCE_LIST[OUTER_JOIN[LEFT_OUTER_JOIN[" + Table("a") + ", " + Table("b") + ", " + Eq1("p") +
         "], " + Table("c") + ", " + Eq1("q") + "]], null, null, null]"},
    {"SELECT x FROM s.t AS u (p, q), c.s.t v, c..t",
     "SELECT_STATEMENT[null, null, SELECT_LIST[" + Derived(Col("x")) +
         "], TABLE_REFERENCE_LIST[TABLE_REFERENCE[TABLE_NAME[SCHEMA_NAME[null, id(s)], id(t)], id(u), "
         "COLUMN_NAME_LIST[id(p), id(q)]], TABLE_REFERENCE[TABLE_NAME[SCHEMA_NAME[id(c), id(s)], id(t)], id(v), "
         "null], TABLE_REFERENCE[TABLE_NAME[SCHEMA_NAME[id(c), null], id(t)], null, null]], null, null, null]"},
    {"SELECT x FROM {oj a FULL JOIN b ON p = 1}, t", "SELECT_STATEMENT[null, null, SELECT_LIST[" + Derived(Col("x")) +
                                                         "], TABLE_REFERENCE_LIST[OUTER_JOIN_VT[FULL_OUTER_JOIN[" +
                                                         Table("a") + ", " + Table("b") + ", " + Eq1("p") + "]], " +
                                                         Table("t") + "], null, null, null]"},
    {"SELECT x FROM --(*vendor(Microsoft),product(ODBC) oj a INNER JOIN b ON p = 1 *)--",
     "SELECT_STATEMENT[null, null, SELECT_LIST[" + Derived(Col("x")) +
         "], TABLE_REFERENCE_LIST[OUTER_JOIN_VT[INNER_JOIN[" + Table("a") + ", " + Table("b") + ", " + Eq1("p") +
         "]]], null, null, null]"},
};
// LEFT OUTER JOIN keeps its own kind, while the RIGHT JOIN after it becomes an OUTER_JOIN around
// it. The {oj ...} escape and the vendor comment form both wrap the join in OUTER_JOIN_VT, and a
// FROM item after the escape stays a separate list entry.
INSTANTIATE_TEST_SUITE_P(Joins, ParseTree, ::testing::ValuesIn(JOIN_CASES));

// The date escape is accepted in either letter case and in the vendor comment form, and all three
// give the same tree as the DATE keyword form listed later. Each literal kind has its own type
// number inside its wrapper.
const TreeCase ESCAPE_CASES[] = {
    {"SELECT {d '2020-01-31'}", SelectOne("DATE_LITERAL_STR[lit4('2020-01-31')]")},
    {"SELECT {D '2020-01-31'}", SelectOne("DATE_LITERAL_STR[lit4('2020-01-31')]")},
    {"SELECT --(*vendor(Microsoft),product(ODBC) d '2020-01-31' *)--",
     SelectOne("DATE_LITERAL_STR[lit4('2020-01-31')]")},
    {"SELECT {t '10:00:00'}, {ts '2020-01-01 00:00:00'}, {guid 'abc'}",
     "SELECT_STATEMENT[null, null, SELECT_LIST[" + Derived("TIME_LITERAL[lit7('10:00:00')]") + ", " +
         Derived("TIMESTAMP_LITERAL[lit8('2020-01-01 00:00:00')]") + ", " + Derived("GUID_LITERAL[lit6('abc')]") +
         "], null, null, null, null]"},
    {"SELECT DATE '2020-01-31', TIME '1:2:3', TIMESTAMP '2020-01-01'",
     "SELECT_STATEMENT[null, null, SELECT_LIST[" + Derived("DATE_LITERAL_STR[lit4('2020-01-31')]") + ", " +
         Derived("TIME_LITERAL[lit7('1:2:3')]") + ", " + Derived("TIMESTAMP_LITERAL[lit8('2020-01-01')]") +
         "], null, null, null, null]"},
    {"SELECT {fn CONCAT(a, b)}", SelectOne(Fn("CONCAT", "PARAMETER_LIST[" + Col("a") + ", " + Col("b") + "]"))},
    {"SELECT CONCAT(a, b)", SelectOne(Fn("CONCAT", "PARAMETER_LIST[" + Col("a") + ", " + Col("b") + "]"))},
    {"SELECT {fn NOW()}", SelectOne(Fn("NOW", "null"))},
    {"SELECT CAST(x AS SQL_VARCHAR(10))",
     SelectOne(Fn("CAST", "PARAMETER_LIST[" + Col("x") + ", lit3(SQL_VARCHAR), lit9(10)]"))},
    {"SELECT CAST(x AS varchar)", SelectOne(Fn("CAST", "PARAMETER_LIST[" + Col("x") + ", id(varchar)]"))},
    {"SELECT CONVERT(x, sql_integer)", SelectOne(Fn("CONVERT", "PARAMETER_LIST[" + Col("x") + ", lit3(SQL_INTEGER)]"))},
    {"SELECT EXTRACT(year FROM d)", SelectOne(Fn("EXTRACT", "PARAMETER_LIST[lit3(year), " + Col("d") + "]"))},
    {"SELECT TIMESTAMPADD(SQL_TSI_DAY, 1, d)",
     SelectOne(Fn("TIMESTAMPADD", "PARAMETER_LIST[lit3(SQL_TSI_DAY), lit9(1), " + Col("d") + "]"))},
    {"SELECT CURRENT_DATE, CURRENT_TIMESTAMP(3)",
     "SELECT_STATEMENT[null, null, SELECT_LIST[" + Derived(Fn("CURRENT_DATE", "null")) + ", " +
         Derived(Fn("CURRENT_TIMESTAMP", "PARAMETER_LIST[lit9(3)]")) + "], null, null, null, null]"},
    {"SELECT LEFT(a, 2), USER, USER()",
     "SELECT_STATEMENT[null, null, SELECT_LIST[" + Derived(Fn("LEFT", "PARAMETER_LIST[" + Col("a") + ", lit9(2)]")) +
         ", " + Derived("flag(VALUE:26)") + ", " + Derived(Fn("USER", "null")) + "], null, null, null, null]"},
    {"SELECT f(DISTINCT x)",
     SelectOne("SCALAR_OR_AGGR_FN[CUSTOM_AGGR[fn(f), flag(SET_QUANTIFIER:10), PARAMETER_LIST[" + Col("x") + "]]]")},
    {"SELECT a FROM t WHERE --(*vendor(Microsoft),product(ODBC) pred a, AND, b *)--",
     Select(Col("a"), "t", Where("VS_PRED_LIST[" + Col("a") + ", flag(AND:2), " + Col("b") + "]"))},
    {"SELECT ?, ?", "SELECT_STATEMENT[null, null, SELECT_LIST[DERIVED_COLUMN[?0, null], DERIVED_COLUMN[?1, null]], "
                    "null, null, null, null]"},
};
// CAST to an SQL_ type name gives a literal, with the length as a separate literal, but CAST to
// any other name keeps an identifier. CONVERT's type name comes out upper-cased. USER alone is a
// flag, while USER() is a function. DISTINCT inside a call to a name that is not a known aggregate
// makes a CUSTOM_AGGR. Parameters are numbered from 0 in order of appearance.
INSTANTIATE_TEST_SUITE_P(Escapes, ParseTree, ::testing::ValuesIn(ESCAPE_CASES));

// Each interval literal prints as ilitN(value,leading,fractional), with 9 where a precision is not
// written. A leading minus joins the value, and the spaces around 1-2 are trimmed.
const TreeCase EXPRESSION_CASES[] = {
    {"SELECT INTERVAL -'5' DAY(3)", SelectOne("ilit13(-5,3,9)")},
    {"SELECT INTERVAL ' 1-2 ' YEAR TO MONTH", SelectOne("ilit11(1-2,9,9)")},
    {"SELECT {INTERVAL '1:2' HOUR(2) TO SECOND(4)}", SelectOne("ilit19(1:2,2,4)")},
    {"SELECT INTERVAL '5' SECOND(2, 3)", SelectOne("ilit22(5,2,3)")},
    {"SELECT INTERVAL '5' MINUTE TO MINUTE", SelectOne("ilit20(5,9,9)")},
    {"SELECT CASE a WHEN 1 THEN 'x' ELSE 'y' END",
     SelectOne("SIMPLE_CASE[" + Col("a") +
               ", SIMPLE_WHEN_CLAUSE_LIST[SIMPLE_WHEN_CLAUSE[lit9(1), lit2('x')]], ELSE_CLAUSE[lit2('y')]]")},
    {"SELECT CASE WHEN a > 1 THEN b WHEN c THEN d END",
     "ERROR ParsingFailure [syntax error] [SELECT CASE WHEN a > 1 THEN b WHEN c THEN<<< ??? >>> d END]"},
    {"SELECT CASE WHEN a > 1 THEN b END",
     SelectOne("SEARCHED_CASE[SEARCHED_WHEN_CLAUSE_LIST[SEARCHED_WHEN_CLAUSE[GREATER_THAN_OP[" + Row(Col("a")) + ", " +
               Row("lit9(1)") + "], " + Col("b") + "]], null]")},
    {"SELECT NULLIF(a, 1), COALESCE(a, b, c)",
     "SELECT_STATEMENT[null, null, SELECT_LIST[" + Derived("NULLIF[" + Row(Col("a")) + ", " + Row("lit9(1)") + "]") +
         ", " +
         Derived("COALESCE[COALESCE_LIST[" + Row(Col("a")) + ", " + Row(Col("b")) + ", " + Row(Col("c")) + "]]") +
         "], null, null, null, null]"},
    {"SELECT IF(a = 1, b, c)",
     SelectOne("IF[EQUALS_OP[" + Row(Col("a")) + ", " + Row("lit9(1)") + "], " + Col("b") + ", " + Col("c") + "]")},
};
// NULLIF and COALESCE wrap each argument as a row, but IF leaves its two value arguments bare
// after the condition.
INSTANTIATE_TEST_SUITE_P(Expressions, ParseTree, ::testing::ValuesIn(EXPRESSION_CASES));

// The table name t as every statement below writes it, with no schema or catalog.
const std::string TN_T = "TABLE_NAME[SCHEMA_NAME[null, null], id(t)]";

// A ? = call puts ?0 in the first slot and numbers the call arguments from ?1. An omitted argument
// prints ?omitted, and empty parentheses give an empty PARAMETER_LIST rather than null.
const TreeCase STATEMENT_CASES[] = {
    {"{call p}", "PROCEDURE_CALL[null, PROCEDURE[PROCEDURE_NAME[SCHEMA_NAME[null, null], id(p)], null]]"},
    {"{? = call s.p(?, 'x')}",
     "PROCEDURE_CALL[?0, PROCEDURE[PROCEDURE_NAME[SCHEMA_NAME[null, id(s)], id(p)], PARAMETER_LIST[?1, lit2('x')]]]"},
    {"--(*vendor(Microsoft),product(ODBC) call p(1) *)--",
     "PROCEDURE_CALL[null, PROCEDURE[PROCEDURE_NAME[SCHEMA_NAME[null, null], id(p)], PARAMETER_LIST[lit9(1)]]]"},
    {"{call p(1,,3)}", "PROCEDURE_CALL[null, PROCEDURE[PROCEDURE_NAME[SCHEMA_NAME[null, null], id(p)], "
                       "PARAMETER_LIST[lit9(1), ?omitted, lit9(3)]]]"},
    {"{call p(,)}", "PROCEDURE_CALL[null, PROCEDURE[PROCEDURE_NAME[SCHEMA_NAME[null, null], id(p)], "
                    "PARAMETER_LIST[?omitted, ?omitted]]]"},
    {"{call c..p()}",
     "PROCEDURE_CALL[null, PROCEDURE[PROCEDURE_NAME[SCHEMA_NAME[id(c), null], id(p)], PARAMETER_LIST[]]]"},
    {"INSERT INTO t (a, b) SELECT x, y FROM u",
     "INSERT_STATEMENT[" + TN_T +
         ", INSERT_LIST[COLUMN_NAME_LIST[id(a), id(b)], SELECT_STATEMENT[null, null, SELECT_LIST[" + Derived(Col("x")) +
         ", " + Derived(Col("y")) + "], " + From("u") + ", null, null, null]]]"},
    {"INSERT INTO t VALUES (1, 2)",
     "INSERT_STATEMENT[" + TN_T + ", INSERT_LIST[null, TABLE_VALUE_LIST[ROW_VALUE_LIST[lit9(1), lit9(2)]]]]"},
    {"INSERT INTO t DEFAULT VALUES", "INSERT_STATEMENT[" + TN_T + ", flag(INSERT_LIST:7)]"},
    {"INSERT INTO t VALUES (DEFAULT)",
     "INSERT_STATEMENT[" + TN_T + ", INSERT_LIST[null, TABLE_VALUE_LIST[ROW_VALUE_LIST[flag(VALUE:7)]]]]"},
    {"CREATE TABLE t (a INTERVAL DAY(3) TO SECOND(2) NOT NULL)",
     "CREATE_TABLE_STATEMENT[" + TN_T +
         ", COLUMN_DEFINITION_LIST[COLUMN_DEFINITION[id(a), DATA_TYPE[itype6(3,2), null], "
         "COLUMN_CONSTRAINT_DEFINITION[flag(NOT_NULL:13)]]], null]"},
    {"CREATE TABLE t (a varchar(10, x) NULL, b int, PRIMARY KEY (a), UNIQUE (a, b))",
     "CREATE_TABLE_STATEMENT[" + TN_T +
         ", COLUMN_DEFINITION_LIST[COLUMN_DEFINITION[id(a), DATA_TYPE[id(varchar), "
         "DATA_TYPE_ATTRIBUTE_LIST[lit9(10), id(x)]], COLUMN_CONSTRAINT_DEFINITION[flag(NOT_NULL:14)]], "
         "COLUMN_DEFINITION[id(b), "
         "DATA_TYPE[id(int), null], null]], TABLE_CONSTRAINT_DEFINITION_LIST[TABLE_CONSTRAINT_DEFINITION["
         "flag(UNIQUE_SPECIFICATION:17), COLUMN_NAME_LIST[id(a)]], "
         "TABLE_CONSTRAINT_DEFINITION[flag(UNIQUE_SPECIFICATION:24), "
         "COLUMN_NAME_LIST[id(a), id(b)]]]]"},
    {"CREATE TABLE t (a INTERVAL SECOND(4, 5), b INTERVAL YEAR)",
     "CREATE_TABLE_STATEMENT[" + TN_T +
         ", COLUMN_DEFINITION_LIST[COLUMN_DEFINITION[id(a), DATA_TYPE[itype12(4,5), null], null], "
         "COLUMN_DEFINITION[id(b), DATA_TYPE[itype0(9,9), null], null]], null]"},
    {"CREATE UNIQUE INDEX i ON t (a DESC, b)",
     "CREATE_INDEX_STATEMENT[flag(UNIQUE:24), null, id(i), " + TN_T +
         ", ORDER_COLUMN_LIST[ORDER_COLUMN[id(a), flag(ORDERING_SPECIFICATION_OPT:9)], ORDER_COLUMN[id(b), null]]]"},
    {"CREATE VIEW v AS SELECT 1",
     "CREATE_VIEW_STATEMENT[TABLE_NAME[SCHEMA_NAME[null, null], id(v)], null, " + SelectOne("lit9(1)") + "]"},
    {"CREATE VIEW v (a) AS SELECT 1",
     "CREATE_VIEW_STATEMENT[TABLE_NAME[SCHEMA_NAME[null, null], id(v)], COLUMN_NAME_LIST[id(a)], " +
         SelectOne("lit9(1)") + "]"},
    {"DROP VIEW v CASCADE", "DROP_VIEW_STATEMENT[TABLE_NAME[SCHEMA_NAME[null, null], id(v)], flag(DROP_BEHAVIOR:6)]"},
    {"DROP TABLE t", "DROP_TABLE_STATEMENT[" + TN_T + "]"},
    {"DROP INDEX i ON t", "DROP_INDEX_STATEMENT[id(i), " + TN_T + "]"},
    {"ALTER TABLE t ADD COLUMN a int",
     "ALTER_TABLE_STATEMENT[" + TN_T +
         ", ADD_COLUMN_DEFINITION[COLUMN_DEFINITION[id(a), DATA_TYPE[id(int), null], null]]]"},
    {"DELETE FROM t WHERE a = 1", "DELETE_STATEMENT_SEARCHED[" + TN_T + ", " +
                                      Where("EQUALS_OP[" + Row(Col("a")) + ", " + Row("lit9(1)") + "]") + "]"},
    {"UPDATE t SET a = 1, b = DEFAULT", "UPDATE_STATEMENT_SEARCHED[" + TN_T +
                                            ", SET_CLAUSE_LIST[EQUALS_OP[id(a), lit9(1)], EQUALS_OP[id(b), "
                                            "flag(UPDATE_SOURCE:7)]], null]"},
    {"SET SCHEMA 'x'", "SET_SCHEMA[lit2('x')]"},
    {"SET CATALOG -1", "SET_CATALOG[UNARY_MINUS_SIGN[lit9(1)]]"},
    {"GRANT SELECT, INSERT (a) ON TABLE t TO PUBLIC, u WITH GRANT OPTION",
     "GRANT_STATEMENT[ACTION_LIST[flag(ACTION_TYPE:21), INSERT_ACTION[COLUMN_NAME_LIST[id(a)]]], " + TN_T +
         ", GRANTEE_LIST[flag(GRANTEE:19), GRANTEE[id(u)]]]"},
    {"REVOKE GRANT OPTION FOR ALL PRIVILEGES ON t FROM u RESTRICT",
     "REVOKE_STATEMENT[flag(PRIVILEGES:1), " + TN_T + ", GRANTEE_LIST[GRANTEE[id(u)]], flag(DROP_BEHAVIOR:20)]"},
    {"MERGE INTO t USING u ON t.a = u.a WHEN NOT MATCHED THEN INSERT VALUES (u.a) WHEN MATCHED THEN UPDATE SET b = 1",
     "MERGE_STATEMENT[" + TN_T +
         ", null, TABLE_REFERENCE[TABLE_NAME[SCHEMA_NAME[null, null], id(u)], null, null], "
         "EQUALS_OP[ROW_VALUE_LIST[COLUMN_REFERENCE[null, null, id(t), id(a)]], ROW_VALUE_LIST[COLUMN_REFERENCE[null, "
         "null, "
         "id(u), id(a)]]], MERGE_OPERATION_SPECIFICATION[MERGE_WHEN_MATCHED_CLAUSE[SET_CLAUSE_LIST[EQUALS_OP[id(b), "
         "lit9(1)]]], "
         "MERGE_WHEN_NOT_MATCHED_CLAUSE[null, ROW_VALUE_LIST[COLUMN_REFERENCE[null, null, id(u), id(a)]]]]]"},
};
// DEFAULT shows up as a flag node in DEFAULT VALUES, in a VALUES (DEFAULT) row and in SET b =
// DEFAULT. NULL after a column type gives a NOT_NULL flag with a different value from NOT NULL,
// and PRIMARY KEY and UNIQUE likewise differ only in the UNIQUE_SPECIFICATION value. SET clauses
// are bare EQUALS_OP pairs, not wrapped in rows. In MERGE, the matched clause comes first in the
// tree although the statement writes it second.
INSTANTIATE_TEST_SUITE_P(Statements, ParseTree, ::testing::ValuesIn(STATEMENT_CASES));

}  // namespace

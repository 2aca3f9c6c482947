// Statements and trees the generator refuses, and how it refuses them: the
// query executor sends such a statement as written, so every refusal must be
// an exception, never partial text.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DataEngine/ULSql92Generator.h"
#include "Parser/PSParseTreeSqlVisitor.h"
#include "tests/generator/GeneratorTestSupport.h"

using namespace GeneratorTest;
using Simba::RurevEduve::ULSql92Generator;
using Simba::Support::ErrorException;

namespace {

// Which exception family a refused statement must raise; the test body matches each catch clause
// against this value, so a statement that throws the wrong family still fails.
enum Refusal {
    FEATURE_NOT_SUPPORTED,  // SESqlErrorException, state 101
    INVALID_ARGUMENT,       // SEInvalidArgumentException
    INVALID_OPERATION,      // SEInvalidOperationException
};

// One parameter of the suite: SQL text that the parser must accept (the test asserts a tree)
// paired with the refusal the generator is expected to give for it.
struct RefusedCase {
    const char* sql;
    Refusal refusal;
};

// Lets gtest print a case as its SQL text in test names and failure output rather than as raw
// bytes.
std::ostream& operator<<(std::ostream& out, const RefusedCase& in_case) { return out << in_case.sql; }

class RefusedStatement : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedStatement, RaisesAndWritesNothing)
{
    // A parse failure stops the case here, so a passing case always means the generator, not the
    // parser, did the refusing.
    std::unique_ptr<PSRootParseNode> tree = Parse(GetParam().sql);
    ASSERT_TRUE(tree);
    ULSql92Generator generator(true, true);
    // If GenerateSqlStatement returns, the written text is reported and the case fails; an
    // exception outside the three caught types escapes and gtest records it as an error.
    try {
        simba_wstring text = generator.GenerateSqlStatement(tree->GetRoot());
        FAIL() << "generated " << Utf8(text);
    } catch (const SESqlErrorException& e) {
        // Besides the family, a feature-not-supported refusal must carry diagnostic state 101,
        // component 4 and the key "FeatureNotSupported", all checked below.
        EXPECT_EQ(FEATURE_NOT_SUPPORTED, GetParam().refusal);
        EXPECT_EQ(101, e.GetDiagState());
        EXPECT_EQ(4, e.GetComponentId());
        EXPECT_EQ("FeatureNotSupported", Utf8(e.GetMessageKey()));
    } catch (const SEInvalidArgumentException& e) {
        EXPECT_EQ(INVALID_ARGUMENT, GetParam().refusal);
        EXPECT_EQ("InvalidArgument", Utf8(e.GetMessageKey()));
    } catch (const SEInvalidOperationException& e) {
        EXPECT_EQ(INVALID_OPERATION, GetParam().refusal);
        EXPECT_EQ("InvalidOperation", Utf8(e.GetMessageKey()));
    }
    // Handed over as a sub-tree, a statement the driver does not write is refused the same way.
    if (FEATURE_NOT_SUPPORTED == GetParam().refusal) {
        // Reuses the generator that has just thrown, sending the same root through the sub-tree
        // entry point.
        EXPECT_THROW(generator.GenerateSubTree(tree->GetRoot()), SESqlErrorException);
    }
}

// Each Values entry becomes one test instance; the first fifteen are data-change, definition,
// privilege and session statements, all expected as FEATURE_NOT_SUPPORTED, and the last four are
// queries that parse but that the generator refuses because of their shape.
INSTANTIATE_TEST_SUITE_P(
    Statements, RefusedStatement,
    ::testing::Values(RefusedCase{"insert into t values (1)", FEATURE_NOT_SUPPORTED},
                      RefusedCase{"insert into t (a, b) select a, b from u", FEATURE_NOT_SUPPORTED},
                      RefusedCase{"update t set a = 1 where b = 2", FEATURE_NOT_SUPPORTED},
                      RefusedCase{"delete from t where a = 1", FEATURE_NOT_SUPPORTED},
                      RefusedCase{"create table t (a integer, b varchar(10))", FEATURE_NOT_SUPPORTED},
                      RefusedCase{"create view v as select a from t", FEATURE_NOT_SUPPORTED},
                      RefusedCase{"create index i on t (a)", FEATURE_NOT_SUPPORTED},
                      RefusedCase{"drop table t", FEATURE_NOT_SUPPORTED},
                      RefusedCase{"drop view v cascade", FEATURE_NOT_SUPPORTED},
                      RefusedCase{"drop index i on t", FEATURE_NOT_SUPPORTED},
                      RefusedCase{"alter table t add column c integer", FEATURE_NOT_SUPPORTED},
                      RefusedCase{"grant select on t to public", FEATURE_NOT_SUPPORTED},
                      RefusedCase{"revoke select on t from public restrict", FEATURE_NOT_SUPPORTED},
                      RefusedCase{"set schema 's'", FEATURE_NOT_SUPPORTED},
                      RefusedCase{"set catalog 'c'", FEATURE_NOT_SUPPORTED},
                      // A set operation with ORDER BY at the root.
                      RefusedCase{"select a from t union select b from u order by 1", INVALID_ARGUMENT},
                      // The outer-join escape around a cross join has no condition position.
                      RefusedCase{"select * from {oj a cross join b}", INVALID_ARGUMENT},
                      // GUID values have no generator operation.
                      RefusedCase{"select {guid '12345678-1234-1234-1234-123456789012'} from t", INVALID_ARGUMENT},
                      // A VALUES list at the root.
                      RefusedCase{"values (1, 2)", INVALID_OPERATION}));

// ---------------------------------------------------------------------------
// Hand-built trees: the visitor's dispatch and its failures.

std::vector<std::string> Params(const ErrorException& e)
{
    // Converts the exception's message parameters to UTF-8 in their original order, so tests can
    // compare them with a vector literal such as {"PSParseTreeSqlVisitor", "489"}.
    std::vector<std::string> out;
    for (const simba_wstring& p : e.GetMessageParams()) { out.push_back(Utf8(p)); }
    return out;
}

// Fixture for trees built by hand; pool creates the nodes and keeps them alive for the whole test,
// so the raw pointers passed around stay valid.
class VisitorTest : public ::testing::Test {
protected:
    // The text of a node visited through the generator's visitor.
    std::string VisitText(PSSql92Generator& in_generator, PSParseNode* in_node)
    {
        // Goes through GenerateSubTree, which skips the statement-root checks: a sorted select is
        // written here but refused by GenerateSqlStatement.
        return Utf8(in_generator.GenerateSubTree(in_node));
    }

    NodePool pool;
};

TEST_F(VisitorTest, NestedSelectWithLimitChild)
{
    // A limit node whose first child is the count literal 4 and whose second child is a null node.
    PSParseNode* limit = pool.NT(PS_NT_SELECT_LIMIT, {pool.Lit("4", PS_LITERAL_USINT), pool.Null()});
    PSNonTerminalParseNode* select = pool.SimpleSelect(limit);
    PSParseNode* exists = pool.NT(PS_NT_EXISTS, {select});

    // The second constructor flag picks the limit syntax: true writes LIMIT 4 after FROM, false
    // writes TOP 4 after SELECT, as the two expectations show.
    PSSql92Generator limitMode(true, true);
    EXPECT_EQ("EXISTS (SELECT \"a\" FROM \"t\" LIMIT 4)", VisitText(limitMode, exists));
    PSSql92Generator topMode(true, false);
    EXPECT_EQ("EXISTS (SELECT TOP 4 \"a\" FROM \"t\")", VisitText(topMode, exists));

    // With a null node in the limit position, neither mode writes any limit text.
    PSParseNode* noLimit = pool.NT(PS_NT_EXISTS, {pool.SimpleSelect(pool.Null())});
    EXPECT_EQ("EXISTS (SELECT \"a\" FROM \"t\")", VisitText(limitMode, noLimit));
    EXPECT_EQ("EXISTS (SELECT \"a\" FROM \"t\")", VisitText(topMode, noLimit));
}

TEST_F(VisitorTest, SortedSelectPutsLimitAfterOrderBy)
{
    PSParseNode* limit = pool.NT(PS_NT_SELECT_LIMIT, {pool.Lit("2", PS_LITERAL_USINT), pool.Null()});
    PSParseNode* orderBy = pool.NT(
        PS_NT_ORDER_BY,
        {pool.NT(PS_NT_SORT_SPECIFICATION_LIST,
                 {pool.NT(PS_NT_SORT_SPECIFICATION, {pool.Lit("1", PS_LITERAL_USINT),
                                                     pool.Flag(PS_NT_ORDERING_SPECIFICATION_OPT, PS_FLAG_DESC)})})});
    // The limit hangs on the inner simple select, yet the expected text puts LIMIT 2 after ORDER
    // BY 1 DESC rather than before ORDER BY.
    PSParseNode* sorted = pool.NT(PS_NT_SORTED_SELECT_STATEMENT, {pool.SimpleSelect(limit), orderBy});
    PSParseNode* exists = pool.NT(PS_NT_EXISTS, {sorted});

    PSSql92Generator generator(true, true);
    // Under EXISTS the sorted select is wrapped in parentheses; as the sub-tree itself, on the
    // next line, it is not.
    EXPECT_EQ("EXISTS (SELECT \"a\" FROM \"t\" ORDER BY 1 DESC LIMIT 2)", VisitText(generator, exists));
    // GenerateSubTree writes the sorted select itself without parentheses ...
    EXPECT_EQ("SELECT \"a\" FROM \"t\" ORDER BY 1 DESC LIMIT 2", VisitText(generator, sorted));
    // ... while as a statement root it is refused.
    EXPECT_THROW(generator.GenerateSqlStatement(sorted), SEInvalidOperationException);
}

TEST_F(VisitorTest, SortedSelectOverUnionIsInvalidParseTree)
{
    // A union under a sorted select is expected to fail with message parameters ending in "72"; a
    // sorted select whose ORDER BY child is a null node is expected to fail with "73".
    PSParseNode* unionNode = pool.NT(PS_NT_UNION, {pool.SimpleSelect(pool.Null()), pool.SimpleSelect(pool.Null())});
    PSParseNode* orderBy = pool.NT(
        PS_NT_ORDER_BY, {pool.NT(PS_NT_SORT_SPECIFICATION_LIST,
                                 {pool.NT(PS_NT_SORT_SPECIFICATION, {pool.Lit("1", PS_LITERAL_USINT), pool.Null()})})});
    PSParseNode* exists = pool.NT(PS_NT_EXISTS, {pool.NT(PS_NT_SORTED_SELECT_STATEMENT, {unionNode, orderBy})});
    PSParseNode* badOrder =
        pool.NT(PS_NT_EXISTS, {pool.NT(PS_NT_SORTED_SELECT_STATEMENT, {pool.SimpleSelect(pool.Null()), pool.Null()})});

    PSSql92Generator generator(true, true);
    try {
        VisitText(generator, exists);
        FAIL();
    } catch (const SEInvalidParseTreeException& e) {
        // Diagnostic state 63 is asserted only for the union case; the null ORDER BY case checks
        // the parameters alone.
        EXPECT_EQ(63, e.GetDiagState());
        EXPECT_EQ((std::vector<std::string>{"PSParseTreeSqlVisitor", "72"}), Params(e));
    }
    try {
        VisitText(generator, badOrder);
        FAIL();
    } catch (const SEInvalidParseTreeException& e) {
        EXPECT_EQ((std::vector<std::string>{"PSParseTreeSqlVisitor", "73"}), Params(e));
    }
}

TEST_F(VisitorTest, KindsWithoutOperationAreInvalidArgument489)
{
    PSSql92Generator generator(true, true);
    // Each kind gets a single identifier child; all four must report the same parameters, so "489"
    // marks one shared refusal point rather than any single kind.
    for (PSNonTerminalType kind : {PS_NT_SELECT_LIST, PS_NT_WHERE_CLAUSE, PS_NT_CUSTOM_AGGR, PS_NT_GUID_LITERAL}) {
        PSParseNode* node = pool.NT(kind, {pool.Ident("x")});
        try {
            VisitText(generator, node);
            FAIL() << kind;
        } catch (const SEInvalidArgumentException& e) {
            EXPECT_EQ((std::vector<std::string>{"PSParseTreeSqlVisitor", "489"}), Params(e)) << kind;
        }
    }
}

TEST_F(VisitorTest, LeavesAndTheirFailures)
{
    PSSql92Generator generator(true, true);
    // Parameter 3 is written as "?", each literal as its stored text, and the identifier q"x is
    // quoted with its inner double quote doubled, giving "q""x".
    PSParseNode* list = pool.NT(
        PS_NT_VALUE_LIST, {pool.Param(3), pool.Lit("7", PS_LITERAL_USINT), pool.Lit("1.5E2", PS_LITERAL_APPROX_NUM),
                           pool.Lit("'a'", PS_LITERAL_CHAR_STR), pool.Lit("SQL_TSI_DAY", PS_LITERAL_TYPE_NAME),
                           pool.Lit("NULL", PS_LITERAL_NULL), pool.Ident("q\"x")});
    EXPECT_EQ("(?, 7, 1.5E2, 'a', SQL_TSI_DAY, NULL, \"q\"\"x\")", VisitText(generator, list));

    // A date string visited on its own has no operation.
    PSParseNode* dateList = pool.NT(PS_NT_VALUE_LIST, {pool.Lit("'2015-01-01'", PS_LITERAL_DATE)});
    try {
        // A date literal inside a value list is refused with "563" instead of being copied as its
        // text.
        VisitText(generator, dateList);
        FAIL();
    } catch (const SEInvalidArgumentException& e) {
        EXPECT_EQ((std::vector<std::string>{"PSParseTreeSqlVisitor", "563"}), Params(e));
    }

    // A placeholder is never written.
    PSParseNode* withNull = pool.NT(PS_NT_VALUE_LIST, {pool.Null()});
    // A null node is refused as an invalid operation whose parameters start with the method name
    // VisitNullParseNode and so number three, not two.
    try {
        VisitText(generator, withNull);
        FAIL();
    } catch (const SEInvalidOperationException& e) {
        EXPECT_EQ((std::vector<std::string>{"VisitNullParseNode", "PSParseTreeSqlVisitor", "500"}), Params(e));
    }
}

TEST_F(VisitorTest, FailedVisitKeepsPreviousResult)
{
    PSSql92Generator generator(true, true);
    // The visitor is used directly so that its stored result can be read after a visit throws.
    PSParseTreeSqlVisitor visitor(&generator);
    pool.Ident("kept")->Accept(&visitor);
    EXPECT_THROW(pool.Null()->Accept(&visitor), SEInvalidOperationException);
    // The failed visit of the null node leaves the string from the earlier identifier visit in
    // place.
    EXPECT_EQ("\"kept\"", Utf8(visitor.GetSqlString()));
}

TEST_F(VisitorTest, NullArgumentsCarryTheirLines)
{
    PSSql92Generator generator(true, true);
    PSParseTreeSqlVisitor visitor(&generator);
    // Each entry calls one visit method with nullptr and gives the second message parameter that
    // method's refusal must carry.
    struct {
        std::function<void()> visit;
        const char* line;
    } cases[] = {
        {[&] { visitor.VisitNonTerminalParseNode(nullptr); }, "46"},
        {[&] { visitor.VisitFlagParseNode(nullptr); }, "506"},
        {[&] { visitor.VisitIdentifierParseNode(nullptr); }, "513"},
        {[&] { visitor.VisitParameterParseNode(nullptr); }, "520"},
        {[&] { visitor.VisitLiteralParseNode(nullptr); }, "527"},
        {[&] { visitor.VisitIntervalDataTypeParseNode(nullptr); }, "571"},
        {[&] { visitor.VisitIntervalLiteralParseNode(nullptr); }, "578"},
        {[&] { visitor.VisitScalarOrAggrFnParseNode(nullptr); }, "586"},
    };
    for (auto& c : cases) {
        try {
            c.visit();
            FAIL() << c.line;
        } catch (const SEInvalidArgumentException& e) {
            EXPECT_EQ((std::vector<std::string>{"PSParseTreeSqlVisitor", c.line}), Params(e));
        }
    }
    try {
        // Building a visitor with no generator is refused in the constructor, with parameters
        // ending in "34".
        PSParseTreeSqlVisitor orphan(nullptr);
        FAIL();
    } catch (const SEInvalidArgumentException& e) {
        EXPECT_EQ((std::vector<std::string>{"PSParseTreeSqlVisitor", "34"}), Params(e));
    }
}

TEST_F(VisitorTest, FunctionNameChoosesTheOperationExactly)
{
    PSSql92Generator generator(true, true);
    // Builds a function call named name with arguments x and y, where y is made with the extra
    // Ident flag.
    auto call = [&](const char* name) {
        PSParseNode* params = pool.NT(PS_NT_PARAMETER_LIST, {pool.Ident("x"), pool.Ident("y", true)});
        return pool.NT(PS_NT_SCALAR_OR_AGGR_FN, {pool.NT(PS_NT_FUNC, {pool.Fn(name), params})});
    };
    // The name is matched exactly and case-sensitively: only "CAST" gets the "x AS y" form and
    // "CONVERT" keeps its name; "Cast" and "CASTS" fall through to an ordinary call with
    // comma-separated arguments and their spelling unchanged.
    EXPECT_EQ("CAST(\"x\" AS \"y\")", VisitText(generator, call("CAST")));
    EXPECT_EQ("CONVERT(\"x\", \"y\")", VisitText(generator, call("CONVERT")));
    EXPECT_EQ("Cast(\"x\", \"y\")", VisitText(generator, call("Cast")));
    EXPECT_EQ("CASTS(\"x\", \"y\")", VisitText(generator, call("CASTS")));
}

TEST_F(VisitorTest, ReplacedIdentifierOperationReachesEveryIdentifier)
{
    // Overrides GenerateIdentifier to wrap the raw name in angle brackets with no quoting.
    class UpperIdentifiers : public PSSql92Generator {
    public:
        UpperIdentifiers() : PSSql92Generator(true, true) {}
        simba_wstring GenerateIdentifier(PSParseNode* in_node) override
        {
            return simba_wstring(u"<") + in_node->GetStringValue() + simba_wstring(u">");
        }
    };
    UpperIdentifiers generator;
    // Both the select-list column and the table name come out as <a> and <t>, so every identifier
    // is written through the virtual GenerateIdentifier.
    EXPECT_EQ("SELECT <a> FROM <t>", Utf8(generator.GenerateSqlStatement(pool.SimpleSelect(pool.Null()))));
}

// ---------------------------------------------------------------------------
// The frame and the shared emitters.

TEST_F(VisitorTest, GenerateSqlNeedsATree)
{
    // Until SetParseTree is called, GenerateSql has no tree and throws; the explicit entry points
    // throw on nullptr as well.
    PSSql92Generator generator(true, true);
    EXPECT_THROW(generator.GenerateSql(), SEInvalidArgumentException);
    EXPECT_THROW(generator.GenerateSqlStatement(nullptr), SEInvalidArgumentException);
    EXPECT_THROW(generator.GenerateSubTree(nullptr), SEInvalidArgumentException);

    std::unique_ptr<PSRootParseNode> tree = Parse("select a from t");
    ASSERT_TRUE(tree);
    // The tree is held by raw pointer; tree stays alive in this scope until after GenerateSql has
    // run.
    generator.SetParseTree(tree.get());
    EXPECT_EQ("SELECT \"a\" FROM \"t\"", Utf8(generator.GenerateSql()));
}

TEST_F(VisitorTest, WrongKindsAndShapesAreRefused)
{
    PSSql92Generator generator(true, true);
    PSNonTerminalParseNode* select = pool.SimpleSelect(pool.Null());
    // An operation handed a node of another kind.
    EXPECT_THROW(generator.GenerateWhereClause(select), SEInvalidArgumentException);
    // A union node passed to GenerateSelectStatement is refused before its missing children are
    // looked at.
    EXPECT_THROW(generator.GenerateSelectStatement(pool.NT(PS_NT_UNION)), SEInvalidArgumentException);
    // A comparison without its second operand.
    EXPECT_THROW(VisitText(generator, pool.NT(PS_NT_EQUALS_OP, {pool.Ident("a")})), SEInvalidArgumentException);
    // A join without its condition position.
    EXPECT_THROW(VisitText(generator, pool.NT(PS_NT_INNER_JOIN, {pool.Ident("a"), pool.Ident("b")})),
                 SEInvalidArgumentException);
    // A join whose condition is absent writes no ON and no trailing blank.
    EXPECT_EQ("(\"a\" LEFT OUTER JOIN \"b\")",
              VisitText(generator, pool.NT(PS_NT_LEFT_OUTER_JOIN, {pool.Ident("a"), pool.Ident("b"), pool.Null()})));
    // BETWEEN whose bounds are not an AND of two.
    PSParseNode* between = pool.NT(PS_NT_BETWEEN, {pool.Ident("a"), pool.Flag(PS_NT_IS_OR_IS_NOT, PS_FLAG_IS),
                                                   pool.NT(PS_NT_OR, {pool.Ident("b"), pool.Ident("c")})});
    // An OR in the bounds position is a malformed tree, not a bad argument, so it raises the
    // parse-tree exception.
    EXPECT_THROW(VisitText(generator, between), SEInvalidParseTreeException);
    // A sort specification of other than two children.
    EXPECT_THROW(VisitText(generator, pool.NT(PS_NT_SORT_SPECIFICATION, {pool.Ident("a")})),
                 SEInvalidParseTreeException);
    // A character literal that is not enclosed in quotes.
    EXPECT_THROW(VisitText(generator, pool.NT(PS_NT_VALUE_LIST, {pool.Lit("x", PS_LITERAL_CHAR_STR)})),
                 SEInvalidArgumentException);
    // A column reference whose column is a flag other than "*".
    PSParseNode* column = pool.NT(PS_NT_COLUMN_REFERENCE,
                                  {pool.Null(), pool.Null(), pool.Null(), pool.Flag(PS_NT_COLUMN_NAME, PS_FLAG_ASC)});
    EXPECT_THROW(VisitText(generator, column), SEInvalidArgumentException);
    // CAST whose parameter list is missing.
    PSParseNode* cast = pool.NT(PS_NT_SCALAR_OR_AGGR_FN, {pool.NT(PS_NT_FUNC, {pool.Fn("CAST"), pool.Null()})});
    // A missing CAST parameter list is reported as a malformed tree, while a misquoted literal or
    // a flag column is reported as a bad argument.
    EXPECT_THROW(VisitText(generator, cast), SEInvalidParseTreeException);
    // An interval literal of a type that is no interval.
    PSIntervalLiteralParseNode interval(PS_LITERAL_CHAR_STR, simba_wstring("1"), 9, 9);
    try {
        generator.GenerateIntervalLiteral(&interval);
        FAIL();
    } catch (const SEInvalidOperationException& e) {
        EXPECT_EQ("GenerateIntervalLiteral", Params(e).at(0));
        // This refusal names GenerateIntervalLiteral as its first parameter and carries component
        // 3, not the 4 seen on feature-not-supported errors.
        EXPECT_EQ(3, e.GetComponentId());
    }
    // A CASE without clauses.
    PSParseNode* emptyCase = pool.NT(PS_NT_SEARCHED_CASE, {pool.NT(PS_NT_SEARCHED_WHEN_CLAUSE_LIST), pool.Null()});
    // A searched CASE whose WHEN list has no children is refused rather than written as a bare
    // CASE with no WHEN clauses.
    EXPECT_THROW(VisitText(generator, emptyCase), SEInvalidArgumentException);
}

TEST_F(VisitorTest, CommaListsWriteNoParentheses)
{
    PSSql92Generator generator(true, true);
    // A row value list of one item is written bare and one of two items is parenthesized; a value
    // list is always parenthesized, even when empty as "()".
    EXPECT_EQ("\"a\"", VisitText(generator, pool.NT(PS_NT_ROW_VALUE_LIST, {pool.Ident("a")})));
    EXPECT_EQ("(\"a\", \"b\")",
              VisitText(generator, pool.NT(PS_NT_ROW_VALUE_LIST, {pool.Ident("a"), pool.Ident("b")})));
    EXPECT_EQ("()", VisitText(generator, pool.NT(PS_NT_VALUE_LIST)));
    // A sort specification list is written without parentheses, and a null ordering child adds
    // neither ASC nor DESC.
    EXPECT_EQ("\"a\", 1",
              VisitText(generator,
                        pool.NT(PS_NT_SORT_SPECIFICATION_LIST,
                                {pool.NT(PS_NT_SORT_SPECIFICATION, {pool.Ident("a"), pool.Null()}),
                                 pool.NT(PS_NT_SORT_SPECIFICATION, {pool.Lit("1", PS_LITERAL_USINT), pool.Null()})})));
}

}  // namespace

// Deep trees: the generator walks nesting by recursion, so a deep tree must
// end in a clean refusal (and the statement goes as written), never in a
// stack overflow, also on a thread with a small stack; long operator chains
// are no nesting and are written.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>

#include <functional>
#include <string>

#include "DataEngine/ULSql92Generator.h"
#include "DataEngine/ULStatementRewrite.h"
#include "Parser/PSParseTreeBuilder.h"
#include "Parser/PSParseTreeSqlVisitor.h"
#include "tests/generator/GeneratorTestSupport.h"

using namespace GeneratorTest;
using Simba::RurevEduve::ULSql92Generator;

namespace {

// Runs in_work on a new thread with the given stack size and waits for it.
void RunOnStack(std::size_t in_stackSize, const std::function<void()>& in_work)
{
    struct Job {
        const std::function<void()>* work;
        static void* Run(void* in_job)
        {
            (*static_cast<Job*>(in_job)->work)();
            return nullptr;
        }
    } job{&in_work};

    pthread_attr_t attributes;
    ASSERT_EQ(0, pthread_attr_init(&attributes));
    ASSERT_EQ(0, pthread_attr_setstacksize(&attributes, in_stackSize));
    pthread_t thread;
    ASSERT_EQ(0, pthread_create(&thread, &attributes, &Job::Run, &job));
    pthread_attr_destroy(&attributes);
    ASSERT_EQ(0, pthread_join(thread, nullptr));
}

// NOT(NOT(...(a = 1)...)) with in_depth NOT nodes.
PSParseNode* DeepNot(NodePool& io_pool, std::size_t in_depth)
{
    PSParseNode* node =
        io_pool.NT(PS_NT_EQUALS_OP, {io_pool.NT(PS_NT_ROW_VALUE_LIST, {io_pool.Ident("a")}),
                                     io_pool.NT(PS_NT_ROW_VALUE_LIST, {io_pool.Lit("1", PS_LITERAL_USINT)})});
    for (std::size_t i = 0; i < in_depth; ++i) { node = io_pool.NT(PS_NT_NOT, {node}); }
    return node;
}

// Generation either succeeds or is refused with an exception; which of the two
// is told by the result.
enum Outcome { GENERATED, REFUSED };

Outcome TryGenerate(PSSql92Generator& in_generator, PSParseNode* in_node, std::string* out_text = nullptr)
{
    try {
        std::string text = Utf8(in_generator.GenerateSubTree(in_node));
        if (out_text) { *out_text = text; }
        return GENERATED;
    } catch (const Simba::Support::ErrorException&) {
        return REFUSED;
    }
}

TEST(GeneratorDepth, ModerateNestingIsWritten)
{
    NodePool pool;
    PSSql92Generator generator(true, true);
    std::string text;
    ASSERT_EQ(GENERATED, TryGenerate(generator, DeepNot(pool, 200), &text));
    std::string expected;
    for (int i = 0; i < 200; ++i) { expected += "(NOT "; }
    expected += "\"a\" = 1" + std::string(200, ')');
    EXPECT_EQ(expected, text);
}

TEST(GeneratorDepth, TreeDeeperThanTheLimitIsRefused)
{
    NodePool pool;
    PSParseNode* deep = DeepNot(pool, 200000);
    PSSql92Generator generator(true, true);
    try {
        generator.GenerateSubTree(deep);
        FAIL() << "a tree of 200000 levels was written";
    } catch (const SEInvalidOperationException& e) {
        EXPECT_EQ("VisitNonTerminalParseNode", Utf8(e.GetMessageParams().at(0)));
    }
    // The generator stays usable after the refusal.
    EXPECT_EQ(GENERATED, TryGenerate(generator, DeepNot(pool, 3)));
}

TEST(GeneratorDepth, SmallThreadStackEndsInRefusalNotOverflow)
{
    NodePool pool;
    PSParseNode* deep = DeepNot(pool, PSParseTreeSqlVisitor::MAX_NESTING - 10);
    PSParseNode* shallow = DeepNot(pool, 20);
    for (std::size_t stack : {std::size_t(128 * 1024), std::size_t(512 * 1024)}) {
        Outcome deepOutcome = GENERATED;
        Outcome shallowOutcome = REFUSED;
        RunOnStack(stack, [&] {
            ULSql92Generator generator(true, true);
            deepOutcome = TryGenerate(generator, deep);
            shallowOutcome = TryGenerate(generator, shallow);
        });
        EXPECT_EQ(REFUSED, deepOutcome) << stack;
        EXPECT_EQ(GENERATED, shallowOutcome) << stack;
    }
}

// The deepest nesting the parser accepts is written on an ordinary thread,
// and refused cleanly where the stack is small.
TEST(GeneratorDepth, DeepestParsedNestingDoesNotOverflow)
{
    const std::size_t count = PS_MAX_TREE_DEPTH - 10;
    std::string nested = "select ";
    for (std::size_t i = 0; i < count; ++i) { nested += "-("; }
    nested += "a" + std::string(count, ')') + " from t";

    std::unique_ptr<PSRootParseNode> tree = Parse(nested);
    ASSERT_TRUE(tree);

    ULSql92Generator generator(true, true);
    std::string text;
    EXPECT_EQ(GENERATED, TryGenerate(generator, tree->GetRoot(), &text));
    EXPECT_EQ(0u, text.find("SELECT ")) << text.substr(0, 40);

    Outcome small = GENERATED;
    RunOnStack(128 * 1024, [&] {
        ULSql92Generator onSmallStack(true, true);
        small = TryGenerate(onSmallStack, tree->GetRoot());
    });
    EXPECT_EQ(REFUSED, small);
}

// A long left-deep chain is no nesting for the generator: a BI tool's OR
// chain, or a long arithmetic chain, is written by the real rewrite step on a
// 256 KiB thread stack. The text nests a parenthesis per term: it is sent up
// to the bound of a text's nesting, and a 100,000-term chain goes as written.
TEST(GeneratorDepth, LongChainsAreWrittenOnASmallStack)
{
    for (std::size_t nesting : {PS_MAX_TEXT_NESTING, std::size_t(100000)}) {
        // nesting + 1 terms of OR; nesting - 1 terms of + and - around abs(a).
        std::string orChain = "select top 5 a from t where a = 0";
        std::string expectedOr = "SELECT \"a\" FROM \"t\" WHERE " + std::string(nesting, '(') + "\"a\" = 0";
        std::string sum = "select {fn abs(a)}";
        std::string expectedSum = "SELECT " + std::string(nesting - 1, '(') + "abs(\"a\")";
        for (std::size_t i = 1; i <= nesting; ++i) {
            orChain += " or a = " + std::to_string(i);
            expectedOr += " OR \"a\" = " + std::to_string(i) + ")";
            if (i + 1 < nesting) {
                const char* op = (i % 2 == 0) ? " - " : " + ";
                sum += op + std::to_string(i);
                expectedSum += op + std::to_string(i) + ")";
            }
        }
        expectedOr += " LIMIT 5";
        sum += " - b from t";
        expectedSum += " - \"b\") FROM \"t\"";
        if (nesting > PS_MAX_TEXT_NESTING) {
            expectedOr = orChain;
            expectedSum = sum;
        }

        auto limits = [](simba_int32 in_id) { return DriverLimitProperty(in_id); };
        std::string sentOr;
        std::string sentSum;
        RunOnStack(256 * 1024, [&] {
            sentOr = Simba::RurevEduve::RewriteStatement(nullptr, limits, orChain);
            sentSum = Simba::RurevEduve::RewriteStatement(nullptr, limits, sum);
        });
        EXPECT_TRUE(expectedOr == sentOr)
            << nesting << ": " << sentOr.substr(0, 60) << " ... " << sentOr.substr(sentOr.size() - 60);
        EXPECT_TRUE(expectedSum == sentSum)
            << nesting << ": " << sentSum.substr(0, 60) << " ... " << sentSum.substr(sentSum.size() - 60);
    }
#if !defined(__SANITIZE_ADDRESS__)
    // Within the bound of a million-number IN list (the sanitizer's own memory would hide it).
    struct rusage usage;
    ASSERT_EQ(0, getrusage(RUSAGE_SELF, &usage));
    EXPECT_LT(usage.ru_maxrss / 1024, 600) << "peak MB";
#endif
}

// What the rewrite sends for in_sql: true when it is the text as written,
// false when it is a rewrite, which must parse again.
bool SentAsWritten(const std::string& in_sql)
{
    auto limits = [](simba_int32 in_id) { return DriverLimitProperty(in_id); };
    const std::string sent = Simba::RurevEduve::RewriteStatement(nullptr, limits, in_sql);
    if (sent == in_sql) { return true; }
    try {
        EXPECT_TRUE(Parse(sent)) << sent.substr(0, 80);
    } catch (const Simba::Support::ErrorException& e) {
        ADD_FAILURE() << "the text sent does not parse: " << e.what() << ": " << sent.substr(0, 80);
    }
    return false;
}

// A chain of in_terms terms: in_first, then in_link with the term's number
// in_terms - 1 times, each "#" of in_link replaced by it, then in_last.
std::string Chain(const std::string& in_first, const std::string& in_link, const std::string& in_last,
                  std::size_t in_terms)
{
    std::string sql = in_first;
    for (std::size_t i = 1; i < in_terms; ++i) {
        const std::string n = std::to_string(i);
        for (char c : in_link) {
            if (c == '#') {
                sql += n;
            } else {
                sql += c;
            }
        }
    }
    return sql + in_last;
}

// A text that would nest parentheses deeper than a parser's stack could read
// goes as written; up to the bound it is rewritten and parses again.
TEST(GeneratorDepth, TextNestedDeeperThanTheBoundGoesAsWritten)
{
    // n + 1 terms of OR nest n parentheses.
    for (std::size_t nesting : {PS_MAX_TEXT_NESTING - 1, PS_MAX_TEXT_NESTING, PS_MAX_TEXT_NESTING + 1}) {
        const std::string sql = Chain("select a from t where a = 0", " or a = #", "", nesting + 1);
        EXPECT_EQ(nesting > PS_MAX_TEXT_NESTING, SentAsWritten(sql)) << nesting;
    }
    // A LEFT JOIN chain of n joins nests n: the same bound.
    for (std::size_t nesting : {PS_MAX_TEXT_NESTING - 1, PS_MAX_TEXT_NESTING + 1}) {
        const std::string sql = Chain("select t0.a from t0", " left join t# on t0.a = t#.a", "", nesting + 1);
        EXPECT_EQ(nesting > PS_MAX_TEXT_NESTING, SentAsWritten(sql)) << nesting;
    }
    // Parentheses in literals and quoted names are not nesting.
    const std::string parentheses(2 * PS_MAX_TEXT_NESTING, '(');
    EXPECT_FALSE(SentAsWritten("select '" + parentheses + "', \"((\"\"(\" from t"));
    EXPECT_FALSE(SentAsWritten("select a from t where b = '" + parentheses + "' or \"'\" = '\"' or 'it''s' = ')'"));

    // Chains of 10,000 terms of every kind: the text sent parses, or is the
    // statement as written; those written with parentheses go as written.
    const std::size_t terms = 10000;
    struct {
        std::string sql;
        bool nested;
    } chains[] = {
        {Chain("select a from t where a = 0", " or a = #", "", terms), true},
        {Chain("select a from t where a = 0", " and b = #", "", terms), true},
        {Chain("select a", " + #", " from t", terms), true},
        {Chain("select a", " - #", " from t", terms), true},
        {Chain("select a", " * #", " from t", terms), true},
        {Chain("select a", " / #", " from t", terms), true},
        {Chain("select a", " || 'x#'", " from t", terms), false},
        {Chain("select t0.a from t0", " left join t# on t0.a = t#.a", "", terms), true},
        {Chain("select t0.a from t0", " join t# on t0.a = t#.a", "", terms), true},
        {Chain("select t0.a from t0", " cross join t#", "", terms), true},
        {Chain("select a from t0", " union select a from t#", "", terms), true},
        {Chain("select a from t0", " union all select a from t#", "", terms), true},
        {Chain("select a from t0", " except select a from t#", "", terms), true},
        {"select " + std::string(PS_MAX_TEXT_NESTING, '(') + "a" + std::string(PS_MAX_TEXT_NESTING, ')') + " from t",
         false},
    };
    for (const auto& chain : chains) {
        const bool asWritten = SentAsWritten(chain.sql);
        if (chain.nested) { EXPECT_TRUE(asWritten) << chain.sql.substr(0, 60); }
    }
}

// Left-deep JOIN and set-operation chains are no nesting either: thousands
// of LEFT JOINs or UNION terms (TOP and escapes in them) are parsed and
// rewritten on a 256 KiB thread stack.
TEST(GeneratorDepth, LongJoinAndSetOperationChainsAreRewrittenOnASmallStack)
{
    const std::size_t terms = 3000;
    std::string joins = "select top 1 t0.a from t0";
    std::string expectedJoins = "SELECT \"t0\".\"a\" FROM " + std::string(terms, '(') + "\"t0\"";
    std::string unions = "select top 1 a from t0";
    std::string expectedUnions = std::string(terms, '(') + "(SELECT \"a\" FROM \"t0\" LIMIT 1)";
    for (std::size_t i = 1; i <= terms; ++i) {
        const std::string n = std::to_string(i);
        const std::string m = std::to_string(i - 1);
        joins += " left join t" + n + " on t" + m + ".a = t" + n + ".a";
        expectedJoins += " LEFT OUTER JOIN \"t" + n + "\" ON \"t" + m + "\".\"a\" = \"t" + n + "\".\"a\" )";
        const bool all = i % 2 == 0;
        unions += std::string(all ? " union all" : " union") + " select {fn ucase(b)} from t" + n;
        expectedUnions += std::string(all ? " UNION ALL" : " UNION") + " (SELECT ucase(\"b\") FROM \"t" + n + "\"))";
    }
    expectedJoins += " LIMIT 1";

    auto limits = [](simba_int32 in_id) { return DriverLimitProperty(in_id); };
    std::string sentJoins;
    std::string sentUnions;
    RunOnStack(256 * 1024, [&] {
        sentJoins = Simba::RurevEduve::RewriteStatement(nullptr, limits, joins);
        sentUnions = Simba::RurevEduve::RewriteStatement(nullptr, limits, unions);
    });
    EXPECT_TRUE(expectedJoins == sentJoins)
        << sentJoins.substr(0, 80) << " ... " << sentJoins.substr(sentJoins.size() - 80);
    EXPECT_TRUE(expectedUnions == sentUnions)
        << sentUnions.substr(0, 80) << " ... " << sentUnions.substr(sentUnions.size() - 80);
}

}  // namespace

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
// 256 KiB thread stack. The text nests a parenthesis per term up to the bound
// of a text's nesting; a 100,000-term chain is written flat.
TEST(GeneratorDepth, LongChainsAreWrittenOnASmallStack)
{
    for (std::size_t nesting : {PS_MAX_TEXT_NESTING, std::size_t(100000)}) {
        // nesting + 1 terms of OR; nesting - 1 terms of + and - around abs(a).
        // Past the bound, one pair of parentheses holds the whole chain.
        const bool flat = nesting > PS_MAX_TEXT_NESTING;
        std::string orChain = "select top 5 a from t where a = 0";
        std::string expectedOr = "SELECT \"a\" FROM \"t\" WHERE " + std::string(flat ? 1 : nesting, '(') + "\"a\" = 0";
        std::string sum = "select {fn abs(a)}";
        std::string expectedSum = "SELECT " + std::string(flat ? 1 : nesting - 1, '(') + "abs(\"a\")";
        const std::string inner = flat ? "" : ")";
        for (std::size_t i = 1; i <= nesting; ++i) {
            orChain += " or a = " + std::to_string(i);
            expectedOr += " OR \"a\" = " + std::to_string(i) + (i < nesting ? inner : ")");
            if (i + 1 < nesting) {
                const char* op = (i % 2 == 0) ? " - " : " + ";
                sum += op + std::to_string(i);
                expectedSum += op + std::to_string(i) + inner;
            }
        }
        expectedOr += " LIMIT 5";
        sum += " - b from t";
        expectedSum += " - \"b\") FROM \"t\"";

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
// With in_sent, that is the text sent, rewritten before.
bool SentAsWritten(const std::string& in_sql, const std::string* in_sent = nullptr)
{
    auto limits = [](simba_int32 in_id) { return DriverLimitProperty(in_id); };
    const std::string sent =
        in_sent != nullptr ? *in_sent : Simba::RurevEduve::RewriteStatement(nullptr, limits, in_sql);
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

// The text the rewrite sends for in_sql.
std::string Sent(const std::string& in_sql)
{
    auto limits = [](simba_int32 in_id) { return DriverLimitProperty(in_id); };
    return Simba::RurevEduve::RewriteStatement(nullptr, limits, in_sql);
}

// The deepest nesting of parentheses in a text sent.
std::size_t Nesting(const std::string& in_text) { return PSTextNesting(simba_wstring(in_text).GetU16String()); }

// A text nested deeper than a parser's stack could read is written again with
// its chains flat; up to the bound its text is as it was, and parses again.
// What still nests past the bound goes as written.
TEST(GeneratorDepth, TextNestedDeeperThanTheBoundIsWrittenFlat)
{
    // n + 1 terms of OR nest n parentheses; a LEFT JOIN chain of n joins nests n.
    for (std::size_t nesting : {PS_MAX_TEXT_NESTING - 1, PS_MAX_TEXT_NESTING, PS_MAX_TEXT_NESTING + 1}) {
        const std::string sql = Chain("select a from t where a = 0", " or a = #", "", nesting + 1);
        const std::string sent = Sent(sql);
        EXPECT_FALSE(SentAsWritten(sql, &sent)) << nesting;
        EXPECT_EQ(nesting > PS_MAX_TEXT_NESTING ? 1 : nesting, Nesting(sent)) << nesting;
    }
    for (std::size_t nesting : {PS_MAX_TEXT_NESTING - 1, PS_MAX_TEXT_NESTING + 1}) {
        const std::string sql = Chain("select t0.a from t0", " left join t# on t0.a = t#.a", "", nesting + 1);
        const std::string sent = Sent(sql);
        EXPECT_FALSE(SentAsWritten(sql, &sent)) << nesting;
        EXPECT_EQ(nesting > PS_MAX_TEXT_NESTING ? 1 : nesting, Nesting(sent)) << nesting;
    }
    // Parentheses in literals and quoted names are not nesting.
    const std::string parentheses(2 * PS_MAX_TEXT_NESTING, '(');
    EXPECT_FALSE(SentAsWritten("select '" + parentheses + "', \"((\"\"(\" from t"));
    EXPECT_FALSE(SentAsWritten("select a from t where b = '" + parentheses + "' or \"'\" = '\"' or 'it''s' = ')'"));

    // Operators of alternating precedence keep their parentheses written flat:
    // ((a + b) * c + b) * c ... nests two per level, past the bound.
    const std::size_t levels = PS_MAX_TEXT_NESTING / 2 + 1;
    std::string alternating = "select " + std::string(levels, '(') + "a";
    for (std::size_t i = 0; i < levels; ++i) { alternating += " + b) * c"; }
    alternating += " from t";
    std::unique_ptr<PSRootParseNode> tree = Parse(alternating);
    ASSERT_TRUE(tree);
    ULSql92Generator generator(true, true);
    generator.SetFlatChains(true);
    EXPECT_EQ(2 * levels, Nesting(Utf8(generator.GenerateSqlStatement(tree->GetRoot()))));
    EXPECT_TRUE(SentAsWritten(alternating));

    // Chains of 10,000 terms of every kind: the text sent parses again.
    const std::size_t terms = 10000;
    const std::string chains[] = {
        Chain("select a", " + #", " from t", terms),
        Chain("select a", " - #", " from t", terms),
        Chain("select a", " * #", " from t", terms),
        Chain("select a", " / #", " from t", terms),
        Chain("select a", " || 'x#'", " from t", terms),
        Chain("select t0.a from t0", " join t# on t0.a = t#.a", "", terms),
        Chain("select t0.a from t0", " cross join t#", "", terms),
        Chain("select a from t0", " union all select a from t#", "", terms),
        Chain("select a from t0", " except select a from t#", "", terms),
        "select " + std::string(PS_MAX_TEXT_NESTING, '(') + "a" + std::string(PS_MAX_TEXT_NESTING, ')') + " from t",
    };
    for (const std::string& sql : chains) {
        const bool asWritten = SentAsWritten(sql);
        if (sql.find("((") == std::string::npos) { EXPECT_FALSE(asWritten) << sql.substr(0, 60); }
    }
}

// Chains of 5,000 (nested past the bound) and 100,000 terms, TOP in them,
// rewritten on a 256 KiB thread stack: TOP becomes LIMIT, and the text sent
// parses again; the shorter one is written again as itself (the same tree).
TEST(GeneratorDepth, LongChainsWithTopAreRewrittenFlat)
{
    struct Row {
        const char* name;
        std::string first, link, last;
    };
    const Row rows[] = {
        {"or", "select top 3 a from t where a = 0", " or a = #", ""},
        {"and", "select top 3 a from t where a = 0", " and b = #", ""},
        {"union", "select a from t0", " union select a from t#", " union select top 3 a from t"},
        {"left join", "select top 3 t0.a from t0", " left join t# on t0.a = t#.a", ""},
    };
    for (std::size_t terms : {std::size_t(5000), std::size_t(100000)}) {
        for (const Row& row : rows) {
            const std::string sql = Chain(row.first, row.link, row.last, terms);
            std::string sent;
            RunOnStack(256 * 1024, [&] { sent = Sent(sql); });
            const std::string context = std::string(row.name) + " " + std::to_string(terms) + ": " +
                                        sent.substr(0, 60) + " ... " + sent.substr(sent.size() - 60);
            EXPECT_EQ(std::string::npos, sent.find("TOP")) << context;
            EXPECT_NE(std::string::npos, sent.find("LIMIT 3")) << context;
            EXPECT_LE(Nesting(sent), 2u) << context;
            EXPECT_FALSE(SentAsWritten(sql, &sent)) << context;
            if (terms == 5000) { EXPECT_TRUE(sent == Sent(sent)) << context; }
        }
    }
}

// Written flat, a chain loses only the parentheses between links of one
// precedence: the text reads again to the tree the text written as before
// reads to, and operands that group otherwise keep theirs.
TEST(GeneratorDepth, FlatChainsReadAgainToTheSameTree)
{
    const struct {
        const char* sql;
        const char* flat;
    } rows[] = {
        {"select a from t where a = 1 or b = 2 or c = 3",
         "SELECT \"a\" FROM \"t\" WHERE (\"a\" = 1 OR \"b\" = 2 OR \"c\" = 3)"},
        {"select a from t where a = 1 and b = 2 or c = 3 or d = 4",
         "SELECT \"a\" FROM \"t\" WHERE ((\"a\" = 1 AND \"b\" = 2) OR \"c\" = 3 OR \"d\" = 4)"},
        {"select a from t where (a = 1 or b = 2) and c = 3 and d = 4",
         "SELECT \"a\" FROM \"t\" WHERE ((\"a\" = 1 OR \"b\" = 2) AND \"c\" = 3 AND \"d\" = 4)"},
        {"select a from t where a = 1 or (b = 2 or c = 3)",
         "SELECT \"a\" FROM \"t\" WHERE (\"a\" = 1 OR (\"b\" = 2 OR \"c\" = 3))"},
        {"select a - b + c * d / e - f from t", "SELECT (\"a\" - \"b\" + (\"c\" * \"d\" / \"e\") - \"f\") FROM \"t\""},
        {"select (a + b) * c * d from t", "SELECT ((\"a\" + \"b\") * \"c\" * \"d\") FROM \"t\""},
        {"select a || b - c - d from t", "SELECT ((\"a\" + \"b\") - \"c\" - \"d\") FROM \"t\""},
        {"select a - b || c from t", "SELECT (\"a\" - \"b\") + \"c\" FROM \"t\""},
        {"select t0.a from t0 left join t1 on t0.a = t1.a join t2 on t1.a = t2.a cross join t3 right join t4 on 1 = 1",
         "SELECT \"t0\".\"a\" FROM (\"t0\" LEFT OUTER JOIN \"t1\" ON \"t0\".\"a\" = \"t1\".\"a\" INNER JOIN \"t2\" ON "
         "\"t1\".\"a\" = \"t2\".\"a\" CROSS JOIN \"t3\" RIGHT OUTER JOIN \"t4\" ON 1 = 1 )"},
        {"select a from t0 full join (t1 join t2 on x = y) on x = z left join t3 on x = w",
         "SELECT \"a\" FROM (\"t0\" FULL OUTER JOIN (\"t1\" INNER JOIN \"t2\" ON \"x\" = \"y\" ) ON \"x\" = \"z\" LEFT "
         "OUTER JOIN \"t3\" ON \"x\" = \"w\" )"},
        {"select a from {oj t0 left outer join t1 on x = y left outer join t2 on x = z}",
         "SELECT \"a\" FROM (\"t0\" LEFT OUTER JOIN \"t1\" ON \"x\" = \"y\" LEFT OUTER JOIN \"t2\" ON \"x\" = \"z\" )"},
        {"select a from t0 union select a from t1 except select a from t2 union all select top 2 a from t3",
         "((SELECT \"a\" FROM \"t0\") UNION (SELECT \"a\" FROM \"t1\") EXCEPT (SELECT \"a\" FROM \"t2\") UNION ALL "
         "(SELECT \"a\" FROM \"t3\" LIMIT 2))"},
        {"select a from t0 except select a from t1 except all select a from t2",
         "(SELECT \"a\" FROM \"t0\") EXCEPT (SELECT \"a\" FROM \"t1\") EXCEPT ALL (SELECT \"a\" FROM \"t2\")"},
        {"select a from t where a in (select a from t0 union select a from t1 union select a from t2)",
         "SELECT \"a\" FROM \"t\" WHERE \"a\" IN ((SELECT \"a\" FROM \"t0\") UNION (SELECT \"a\" FROM \"t1\") UNION "
         "(SELECT \"a\" FROM \"t2\"))"},
    };
    for (const auto& row : rows) {
        std::unique_ptr<PSRootParseNode> tree = Parse(row.sql);
        ASSERT_TRUE(tree) << row.sql;
        ULSql92Generator nested(true, true);
        const std::string text = Utf8(nested.GenerateSqlStatement(tree->GetRoot()));
        ULSql92Generator flat(true, true);
        flat.SetFlatChains(true);
        EXPECT_EQ(row.flat, Utf8(flat.GenerateSqlStatement(tree->GetRoot()))) << row.sql;
        // Both texts read again to one tree.
        ULSql92Generator again(true, true);
        EXPECT_EQ(Generate(again, text), Generate(again, row.flat)) << row.sql;
    }
}

// Left-deep JOIN and set-operation chains are no nesting either: thousands
// of LEFT JOINs or UNION terms (TOP and escapes in them) are parsed and
// rewritten on a 256 KiB thread stack; past the bound they are written flat.
TEST(GeneratorDepth, LongJoinAndSetOperationChainsAreRewrittenOnASmallStack)
{
    for (std::size_t terms : {std::size_t(3000), std::size_t(5000)}) {
        const bool flat = terms > PS_MAX_TEXT_NESTING;
        const std::string inner = flat ? "" : ")";
        std::string joins = "select top 1 t0.a from t0";
        std::string expectedJoins = "SELECT \"t0\".\"a\" FROM " + std::string(flat ? 1 : terms, '(') + "\"t0\"";
        std::string unions = "select top 1 a from t0";
        std::string expectedUnions = std::string(flat ? 1 : terms, '(') + "(SELECT \"a\" FROM \"t0\" LIMIT 1)";
        for (std::size_t i = 1; i <= terms; ++i) {
            const std::string n = std::to_string(i);
            const std::string m = std::to_string(i - 1);
            joins += " left join t" + n + " on t" + m + ".a = t" + n + ".a";
            expectedJoins += " LEFT OUTER JOIN \"t" + n + "\" ON \"t" + m + "\".\"a\" = \"t" + n + "\".\"a\"" +
                             (i < terms ? (flat ? "" : " )") : " )");
            const bool all = i % 2 == 0;
            unions += std::string(all ? " union all" : " union") + " select {fn ucase(b)} from t" + n;
            expectedUnions += std::string(all ? " UNION ALL" : " UNION") + " (SELECT ucase(\"b\") FROM \"t" + n +
                              "\")" + (i < terms ? inner : ")");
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
            << terms << ": " << sentJoins.substr(0, 80) << " ... " << sentJoins.substr(sentJoins.size() - 80);
        EXPECT_TRUE(expectedUnions == sentUnions)
            << terms << ": " << sentUnions.substr(0, 80) << " ... " << sentUnions.substr(sentUnions.size() - 80);
    }
}

}  // namespace

// Large and deeply nested statements: a parse failure that lets the statement
// go as written, or a tree that can be walked; nothing leaks when an action or
// the scanner throws with the parser stacks grown.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "ParserTestSupport.h"
#include "Parser/PSParseTreeBuilder.h"

namespace {

using namespace Simba::SQLEngine;
using ParserTest::Failure;
using ParserTest::ParseFailure;
using ParserTest::Properties;

std::string Repeat(const std::string& in_piece, size_t in_count)
{
    std::string out;
    out.reserve(in_piece.size() * in_count);
    for (size_t i = 0; i < in_count; ++i) { out += in_piece; }
    return out;
}

TEST(DeepInput, TenThousandParenthesesExhaustTheParserStack)
{
    const std::string sql = "SELECT " + Repeat("(", 10000) + "1" + Repeat(")", 10000);
    Failure f = ParseFailure(sql);
    ASSERT_TRUE(f.failed);
    EXPECT_EQ("ParsingFailure", f.key);
    EXPECT_EQ(55, f.diagState);  // sent as written
    ASSERT_EQ(2u, f.params.size());
    EXPECT_EQ("memory exhausted", f.params[0]);
}

TEST(DeepInput, LongChainsAreOneLevelRealNestingIsRefused)
{
    // A left-deep chain counts as one level, however long.
    for (const char* piece : {" OR a = 1", " AND a = 1", " + 1", " || 'x'", " * 2"}) {
        const bool predicate = piece[1] == 'O' || piece[1] == 'A';
        const std::string sql = predicate ? "SELECT a FROM t WHERE a = 0" + Repeat(piece, 100000)
                                          : "SELECT a" + Repeat(piece, 100000) + " FROM t";
        EXPECT_FALSE(ParseFailure(sql).failed) << piece;
    }
    // Nesting deeper than the limit is refused, and the statement goes as written.
    const std::string nested =
        "SELECT " + Repeat("-(", PS_MAX_TREE_DEPTH + 10) + "a" + Repeat(")", PS_MAX_TREE_DEPTH + 10) + " FROM t";
    Failure f = ParseFailure(nested);
    ASSERT_TRUE(f.failed);
    EXPECT_EQ("ParsingFailure", f.key);
    EXPECT_EQ(55, f.diagState);
    ASSERT_EQ(2u, f.params.size());
    EXPECT_EQ("statement nested too deeply", f.params[0]);
    // Nesting in the right operand of a chain still counts.
    const std::string deepRight = "SELECT a FROM t WHERE a = 0 OR " + Repeat("NOT (", PS_MAX_TREE_DEPTH + 10) +
                                  "a = 1" + Repeat(")", PS_MAX_TREE_DEPTH + 10);
    EXPECT_EQ("statement nested too deeply", ParseFailure(deepRight).params.at(0));
}

// The depth of a tree as the parser measures it: a left operand that
// continues a chain is no level of its own.
std::size_t Depth(PSParseNode* in_node)
{
    if (in_node->GetDataType() != PS_DT_NONTERMINAL) { return 1; }
    std::size_t below = 0;
    for (simba_uint64 i = 0; i < in_node->GetChildCount(); ++i) {
        PSParseNode* child = in_node->GetChild(i);
        const std::size_t depth = Depth(child) - ((i == 0 && ContinuesChain(in_node, child)) ? 1 : 0);
        below = std::max(below, depth);
    }
    return 1 + below;
}

TEST(DeepInput, RefusedExactlyWhenDeeperThanTheLimit)
{
    // The tree is measured only where the heights of its nodes say that it
    // may be too deep; row limits moved into a select after the select was
    // built below another node count too.
    const std::vector<std::pair<std::string, std::string>> forms = {
        {"SELECT ", " FROM t"},
        {"SELECT ", " FROM t ORDER BY 1 LIMIT 1"},
        {"SELECT a FROM t WHERE b IN (SELECT ", " FROM u ORDER BY 1 LIMIT 1) LIMIT 2"},
        {"SELECT a FROM t WHERE b = 1 OR c = 2 OR ", " = 3"},
    };
    for (const auto& form : forms) {
        std::size_t lastDepth = 0;
        bool refused = false;
        for (std::size_t k = PS_MAX_TREE_DEPTH - 12; k < PS_MAX_TREE_DEPTH + 4 && !refused; ++k) {
            const std::string sql = form.first + Repeat("-(", k) + "x" + Repeat(")", k) + form.second;
            try {
                std::unique_ptr<PSRootParseNode> root(
                    ParseSqlStatement(Properties().Reader(), simba_wstring(sql), false));
                ASSERT_TRUE(root && root->GetRoot());
                lastDepth = Depth(root->GetRoot());
            } catch (const SESqlEngineException& e) {
                ASSERT_FALSE(e.GetMessageParams().empty());
                EXPECT_EQ("statement nested too deeply", ParserTest::Narrow(e.GetMessageParams()[0])) << form.first;
                refused = true;
            }
        }
        EXPECT_TRUE(refused) << form.first;
        // One level of "-(" more than the deepest tree that was kept is refused.
        EXPECT_EQ(PS_MAX_TREE_DEPTH, lastDepth) << form.first;
    }
}

TEST(DeepInput, ModerateChainsStillParse)
{
    const std::string sql = "SELECT a FROM t WHERE a = 0" + Repeat(" OR a = 1", 500);
    EXPECT_FALSE(ParseFailure(sql).failed);
}

#if defined(__SANITIZE_ADDRESS__)
#define ZV_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZV_UNDER_ASAN 1
#endif
#endif

TEST(DeepInput, MillionNumberInListIsFlatAndCheap)
{
#ifdef ZV_UNDER_ASAN
    const int count = 200000;  // the sanitizer's own memory would hide the figure
#else
    const int count = 1000000;
#endif
    std::string sql = "SELECT a FROM t WHERE a IN (0";
    for (int i = 1; i < count; ++i) { sql += "," + std::to_string(i); }
    sql += ")";
    const auto start = std::chrono::steady_clock::now();
    Properties props;
    std::unique_ptr<PSRootParseNode> root(ParseSqlStatement(props.Reader(), simba_wstring(sql), false));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_NE(nullptr, root);
    const PSParseNode* in = root->GetRoot()->GetChild(PS_SELECT_STATEMENT_WHERE)->GetChild(PS_CLAUSE_CONTENT);
    ASSERT_EQ(PS_NT_IN, in->GetNonTerminalType());
    EXPECT_EQ(static_cast<simba_uint64>(count), in->GetChild(PS_IN_VALUES)->GetChildCount());
    EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count(), 60);
#ifndef ZV_UNDER_ASAN
    // Token texts are copied at their size: the whole process stays far below
    // what fixed 1101-byte number buffers alone would take (over 1 GB).
    struct rusage usage;
    ASSERT_EQ(0, getrusage(RUSAGE_SELF, &usage));
    EXPECT_LT(usage.ru_maxrss / 1024, 600) << "peak MB";
#endif
}

TEST(DeepInput, ExceptionsWithGrownStacksLeakNothing)
{
    // Nesting deeper than the initial 200 stack entries, then an error raised
    // by the scanner or an action; the sanitizer build reports any leak.
    Properties props;
    props.SetText(62, "FOO");
    const std::string open = "SELECT " + Repeat("(", 300);
    EXPECT_EQ("ReservedKeywordUsed", ParseFailure(open + "foo" + Repeat(")", 300), props).key);
    EXPECT_EQ("InvalidSqlDataTypeSpecified", ParseFailure(open + "sql_bad" + Repeat(")", 300)).key);
    EXPECT_EQ("LeadingPrecisionRangeError", ParseFailure(open + "INTERVAL '1' DAY(0)" + Repeat(")", 300)).key);
    EXPECT_EQ("TopAndLimit", ParseFailure("SELECT x FROM t WHERE " + Repeat("(", 300) +
                                          "a IN (SELECT TOP 1 b FROM u LIMIT 1)" + Repeat(")", 300))
                                 .key);
    EXPECT_EQ("ParsingFailure", ParseFailure(open + "1" + Repeat(")", 299)).key);
}

TEST(DeepInput, NulEndsTheStatement)
{
    std::u16string text = u"SELECT 1";
    text.push_back(u'\0');
    text += u" garbage ;;;";
    Properties props;
    std::unique_ptr<PSRootParseNode> root(ParseSqlStatement(props.Reader(), simba_wstring(text), false));
    EXPECT_NE(nullptr, root);
}

}  // namespace

// Node classes, kind tables, tree holder, iterator and SQL-engine exceptions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ParserTestSupport.h"
#include "Parser/PSArena.h"
#include "Parser/PSNonTerminalMaps.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

using namespace Simba::SQLEngine;
using ParserTest::Narrow;

// Fills the nonterminal name maps before each TEST_F case; the plain TEST cases further down do
// not use this fixture.
class Nodes : public ::testing::Test {
protected:
    void SetUp() override { BuildNonTerminalNameMaps(); }
};

// Calls in_call and returns "key [p1] [p2] ..." of the kit exception it raises.
template<typename Fn> std::string Raised(Fn in_call)
{
    // Only Simba::Support::ErrorException is caught, so any other exception escapes and fails the
    // test. A call that throws nothing yields "nothing", which shows up as a plain string
    // mismatch.
    try {
        in_call();
    } catch (const Simba::Support::ErrorException& e) {
        std::string text = Narrow(e.GetMessageKey());
        // Each parameter is appended in brackets after the key, giving for example
        // InvalidOperation [AddChild] [PSParseNode] [27].
        for (const auto& p : e.GetMessageParams()) { text += " [" + Narrow(p) + "]"; }
        return text;
    }
    return "nothing";
}

TEST_F(Nodes, LeavesHaveNoChildren)
{
    // The vector owns each leaf, so all eight are deleted when the test ends.
    std::vector<std::unique_ptr<PSParseNode>> leaves;
    leaves.emplace_back(new PSIdentifierParseNode(simba_wstring("a"), false));
    leaves.emplace_back(new PSNullParseNode());
    leaves.emplace_back(new PSFlagParseNode(PS_NT_IS_OR_IS_NOT, PS_FLAG_NOT));
    leaves.emplace_back(new PSScalarOrAggrFnParseNode(simba_wstring("f")));
    leaves.emplace_back(new PSLiteralParseNode(simba_wstring("1"), PS_LITERAL_USINT));
    leaves.emplace_back(new PSParameterParseNode(3, false));
    leaves.emplace_back(new PSIntervalLiteralParseNode(PS_LITERAL_INTERVAL_DAY, simba_wstring("5"), 2, 9));
    leaves.emplace_back(new PSIntervalDataTypeParseNode(PS_INTERVAL_DAY, 2, 9));
    // For every leaf the child accessors throw, and a fresh iterator has nothing to give, whatever
    // the leaf class.
    for (auto& leaf : leaves) {
        EXPECT_EQ(0u, leaf->GetChildCount());
        EXPECT_EQ("InvalidArgument [PSParseNode] [45]", Raised([&] { leaf->GetChild(0); }));
        EXPECT_EQ("InvalidOperation [TakeChild] [PSParseNode] [57]", Raised([&] { leaf->TakeChild(0); }));
        EXPECT_EQ("InvalidOperation [AddChild] [PSParseNode] [27]", Raised([&] { leaf->AddChild(leaf.get()); }));
        EXPECT_EQ("InvalidOperation [GetAsNonTerminalParseNode] [PSParseNode] [111]",
                  Raised([&] { leaf->GetAsNonTerminalParseNode(); }));
        PSNodeIterator it(leaf.get());
        EXPECT_FALSE(it.HasMore());
    }
    // The getters belonging to other node classes are tried only on the identifier at index 0.
    EXPECT_EQ("InvalidOperation [GetLiteralType] [PSParseNode] [93]", Raised([&] { leaves[0]->GetLiteralType(); }));
    EXPECT_EQ("InvalidOperation [GetFlagValue] [PSParseNode] [69]", Raised([&] { leaves[0]->GetFlagValue(); }));
    EXPECT_EQ("InvalidOperation [GetNonTerminalType] [PSParseNode] [87]",
              Raised([&] { leaves[0]->GetNonTerminalType(); }));
    EXPECT_EQ("InvalidOperation [GetIntervalDataType] [PSParseNode] [75]",
              Raised([&] { leaves[0]->GetIntervalDataType(); }));
}

TEST_F(Nodes, NonTerminalChildren)
{
    // The children live on the stack. This works because a nonterminal does not delete its
    // children, as CloneIsDeepAndIndependent shows.
    PSNonTerminalParseNode list(PS_NT_SELECT_LIST);
    PSIdentifierParseNode a(simba_wstring("a"), false);
    PSNullParseNode placeholder;
    PSLiteralParseNode one(simba_wstring("1"), PS_LITERAL_USINT);
    list.AddChild(&a);
    list.AddChild(&placeholder);
    list.AddChild(&one);
    EXPECT_EQ(&one, list.GetChild(2));
    // Index 3 is one past the three children, both for reading and for replacing.
    EXPECT_EQ("InvalidArgument [PSNonTerminalParseNode] [472]", Raised([&] { list.GetChild(3); }));
    EXPECT_EQ("InvalidArgument [PSNonTerminalParseNode] [480]", Raised([&] { list.SetChild(3, &a); }));
    EXPECT_EQ("InvalidArgument [PSNonTerminalParseNode] [441]", Raised([&] { list.AddChild(nullptr); }));
    EXPECT_EQ("InvalidArgument [PSNonTerminalParseNode] [449]", Raised([&] { list.AddChildren(nullptr); }));

    PSNonTerminalParseNode copy(PS_NT_PARAMETER_LIST);
    copy.AddChildren(&list);  // placeholders are not copied
    // copy and list now share the nodes a and one, and list keeps all three of its entries.
    ASSERT_EQ(2u, copy.GetChildCount());
    EXPECT_EQ(&a, copy.GetChild(0));
    EXPECT_EQ(&one, copy.GetChild(1));
    EXPECT_EQ(3u, list.GetChildCount());

    // Replacing the placeholder leaves one at both positions 1 and 2.
    list.SetChild(1, &one);
    EXPECT_EQ(&one, list.GetChild(1));

    PSNodeIterator it(&copy);
    // The iterator returns the children in order. Once they are used up, it throws rather than
    // returning null.
    EXPECT_EQ(&a, it.GetNext());
    EXPECT_EQ(&one, it.GetNext());
    EXPECT_FALSE(it.HasMore());
    EXPECT_EQ("InvalidOperation [GetNext] [PSNodeIterator] [33]", Raised([&] { it.GetNext(); }));
    EXPECT_EQ("InvalidArgument [PSNodeIterator] [41]", Raised([] { PSNodeIterator bad(nullptr); }));
}

TEST_F(Nodes, TextsOfEachClass)
{
    PSFlagParseNode notFlag(PS_NT_IS_OR_IS_NOT, PS_FLAG_NOT);
    EXPECT_EQ(60, notFlag.GetNonTerminalType());
    EXPECT_EQ(12, notFlag.GetFlagValue());
    EXPECT_EQ("NOT", Narrow(notFlag.GetStringValue()));
    EXPECT_EQ("PS_DT_FLAG: NOT", Narrow(notFlag.ToString()));
    // These flag values, the cast value 27 included, have no text: GetStringValue and ToString
    // both raise the same error.
    for (PSFlagType silent : {PS_FLAG_ALL_PRIVILEGES, PS_FLAG_CASCADE, PS_FLAG_PUBLIC, PS_FLAG_RESTRICT, PS_FLAG_USAGE,
                              PS_FLAG_UNUSED_16, PS_FLAG_UNUSED_22, static_cast<PSFlagType>(27)}) {
        PSFlagParseNode flag(PS_NT_PRIVILEGES, silent);
        EXPECT_EQ("InvalidArgument [PSFlagParseNode] [108]", Raised([&] { flag.GetStringValue(); })) << silent;
        EXPECT_EQ("InvalidArgument [PSFlagParseNode] [108]", Raised([&] { flag.ToString(); })) << silent;
    }
    EXPECT_EQ("? = ", Narrow(PSFlagParseNode(PS_NT_VALUE, PS_FLAG_RETURN_VALUE).GetStringValue()));

    PSNonTerminalParseNode andNode(PS_NT_AND);
    EXPECT_EQ("AND", Narrow(andNode.GetStringValue()));
    EXPECT_EQ("PS_NT_AND", Narrow(andNode.ToString()));
    EXPECT_EQ("NULL", Narrow(PSNullParseNode().GetStringValue()));
    EXPECT_EQ("PS_DT_NULL", Narrow(PSNullParseNode().ToString()));

    PSParameterParseNode p(3, false);
    EXPECT_EQ("PS_DT_PARAMETER: 3", Narrow(p.ToString()));
    EXPECT_EQ("?", Narrow(p.GetStringValue()));
    // 0xFFFF is printed in decimal as 65535.
    EXPECT_EQ("PS_DT_PARAMETER: 65535", Narrow(PSParameterParseNode(0xFFFF, true).ToString()));
    EXPECT_EQ("PS_DT_IDENTIFIER: a", Narrow(PSIdentifierParseNode(simba_wstring("a"), true).ToString()));
    EXPECT_EQ("PS_DT_LITERAL: 'x'", Narrow(PSLiteralParseNode(simba_wstring("'x'"), PS_LITERAL_CHAR_STR).ToString()));
    EXPECT_EQ("PS_DT_SCALARORAGGRFN: f", Narrow(PSScalarOrAggrFnParseNode(simba_wstring("f")).ToString()));
    EXPECT_EQ(
        "PS_DT_INTERVAL_LITERAL: 5; Day-Second Interval",
        Narrow(PSIntervalLiteralParseNode(PS_LITERAL_INTERVAL_DAY_TO_SECOND, simba_wstring("5"), 9, 9).ToString()));
    // A literal type that is not an interval kind leaves the description after the semicolon
    // empty.
    EXPECT_EQ("PS_DT_INTERVAL_LITERAL: 5; ",
              Narrow(PSIntervalLiteralParseNode(PS_LITERAL_CHAR_STR, simba_wstring("5"), 9, 9).ToString()));

    PSIntervalDataTypeParseNode daySecond(PS_INTERVAL_DAY_TO_SECOND, 2, 3);
    EXPECT_EQ("INTERVAL DAY(2) TO SECOND(3)", Narrow(daySecond.GetStringValue()));
    // ToString of an interval data type also ends in "; " with nothing after it.
    EXPECT_EQ("PS_DT_INTERVAL_DATATYPE: INTERVAL DAY(2) TO SECOND(3); ", Narrow(daySecond.ToString()));
    // A lone SECOND field shows only its fractional precision 3 and drops the leading 2. YEAR TO
    // MONTH shows only its leading 4 and drops the 9.
    EXPECT_EQ("INTERVAL SECOND(3)", Narrow(PSIntervalDataTypeParseNode(PS_INTERVAL_SECOND, 2, 3).GetStringValue()));
    EXPECT_EQ("INTERVAL YEAR(4) TO MONTH",
              Narrow(PSIntervalDataTypeParseNode(PS_INTERVAL_YEAR_TO_MONTH, 4, 9).GetStringValue()));
    // The clone keeps both precisions and the interval kind.
    std::unique_ptr<PSParseNode> clone(daySecond.Clone());
    EXPECT_EQ("INTERVAL DAY(2) TO SECOND(3)", Narrow(clone->GetStringValue()));
}

TEST_F(Nodes, KindTables)
{
    EXPECT_EQ("RIGHT OUTER JOIN", Narrow(PSNonTerminalParseNode(PS_NT_OUTER_JOIN).GetStringValue()));
    EXPECT_EQ("PS_NT_OUTER_JOIN", Narrow(PSNonTerminalParseNode(PS_NT_OUTER_JOIN).ToString()));
    // Binary and unary minus share one text, and the three plus-like kinds, concatenation
    // included, all read as +.
    EXPECT_EQ("-", Narrow(PSNonTerminalParseNode(PS_NT_BINARY_MINUS_SIGN).GetStringValue()));
    EXPECT_EQ("-", Narrow(PSNonTerminalParseNode(PS_NT_UNARY_MINUS_SIGN).GetStringValue()));
    for (PSNonTerminalType plus : {PS_NT_BINARY_PLUS_SIGN, PS_NT_CONCAT_SIGN, PS_NT_UNARY_PLUS_SIGN}) {
        EXPECT_EQ("+", Narrow(PSNonTerminalParseNode(plus).GetStringValue()));
    }
    EXPECT_EQ("OJ", Narrow(PSNonTerminalParseNode(static_cast<PSNonTerminalType>(83)).GetStringValue()));
    EXPECT_EQ("guid", Narrow(PSNonTerminalParseNode(static_cast<PSNonTerminalType>(51)).GetStringValue()));
    EXPECT_EQ("t", Narrow(PSNonTerminalParseNode(static_cast<PSNonTerminalType>(125)).GetStringValue()));
    EXPECT_EQ("ts", Narrow(PSNonTerminalParseNode(static_cast<PSNonTerminalType>(126)).GetStringValue()));
    // For kind 115, GetStringValue returns the kind name, matching ToString.
    PSNonTerminalParseNode sorted(static_cast<PSNonTerminalType>(115));
    EXPECT_EQ("PS_NT_SORTED_SELECT_STATEMENT", Narrow(sorted.GetStringValue()));
    EXPECT_EQ(Narrow(sorted.ToString()), Narrow(sorted.GetStringValue()));

    int named = 0;
    // Walks the 146 kinds from -1 to 144. A kind has a name exactly when it has SQL text, a kind
    // with neither makes the constructor throw, and 142 of them are named, so four are not.
    for (int kind = -1; kind <= 144; ++kind) {
        const bool present = LookupNonTerminalName(static_cast<PSNonTerminalType>(kind)) != nullptr;
        EXPECT_EQ(present, LookupNonTerminalSqlText(static_cast<PSNonTerminalType>(kind)) != nullptr) << kind;
        named += present ? 1 : 0;
        if (!present) {
            EXPECT_EQ("InvalidArgument [PSNonTerminalParseNode] [371]",
                      Raised([&] { PSNonTerminalParseNode n(static_cast<PSNonTerminalType>(kind)); }));
        }
    }
    EXPECT_EQ(142, named);
    EXPECT_EQ(nullptr, LookupNonTerminalName(static_cast<PSNonTerminalType>(128)));
    EXPECT_EQ(nullptr, LookupNonTerminalName(PS_NT_UPDATE_SOURCE));
}

TEST_F(Nodes, CloneIsDeepAndIndependent)
{
    PSIdentifierParseNode a(simba_wstring("a"), true);
    PSNullParseNode placeholder;
    std::unique_ptr<PSNonTerminalParseNode> inner(new PSNonTerminalParseNode(PS_NT_ROW_VALUE_LIST));
    inner->AddChild(&a);
    PSNonTerminalParseNode outer(PS_NT_EQUALS_OP);
    outer.AddChild(inner.get());
    outer.AddChild(&placeholder);

    // Clone copies every child, the placeholder included, so the copy's first child is a new node.
    // AddChildren, by contrast, skips placeholders.
    std::unique_ptr<PSParseNode> copy(outer.Clone());
    EXPECT_EQ("=", Narrow(copy->GetStringValue()));
    ASSERT_EQ(2u, copy->GetChildCount());
    EXPECT_NE(inner.get(), copy->GetChild(0));
    EXPECT_EQ("a", Narrow(copy->GetChild(0)->GetChild(0)->GetStringValue()));
    EXPECT_EQ(PS_DT_NULL, copy->GetChild(1)->GetDataType());
    // The clone's nodes belong to whoever deletes them; free them here.
    std::vector<PSParseNode*> owned = {copy->GetChild(0)->GetChild(0), copy->GetChild(0), copy->GetChild(1)};
    // The three copied descendants are gathered above before the reset, because once copy is gone
    // nothing reaches them.
    copy.reset();
    for (PSParseNode* n : owned) { delete n; }
    inner.reset();  // deleting a nonterminal leaves its children alone
    // a still reads as before, so neither deleting inner nor deleting the copies touched the
    // original leaf.
    EXPECT_EQ("a", Narrow(a.GetStringValue()));
}

TEST(Exceptions, ClassesAndFixedValues)
{
    SESqlErrorException topAndLimit{SEErrorDescriptor(SE_ERR_TopAndLimit)};
    EXPECT_EQ(55, topAndLimit.GetDiagState());
    EXPECT_EQ("42000", topAndLimit.GetSqlState());
    EXPECT_EQ(4, topAndLimit.GetComponentId());
    EXPECT_EQ("TopAndLimit", Narrow(topAndLimit.GetMessageKey()));
    EXPECT_TRUE(topAndLimit.GetMessageParams().empty());
    // Without a row and column, the exception reports -1 for both.
    EXPECT_EQ(-1, topAndLimit.GetRowNumber());
    EXPECT_EQ(-1, topAndLimit.GetColumnNumber());

    // The SQL state follows the id: FeatureNotSupported gives a different one from TopAndLimit.
    EXPECT_EQ("HYC00", SESqlErrorException(SEErrorDescriptor(SE_ERR_FeatureNotSupported)).GetSqlState());

    SEErrorDescriptor descriptor(SE_ERR_DivisionByZero, 3, 7);
    // SetErrorId switches the key to the new id but keeps row 3 and column 7 from construction.
    descriptor.SetErrorId(SE_ERR_MaxRowSizeExceeded);
    EXPECT_EQ(3, descriptor.GetRow());
    EXPECT_EQ(7, descriptor.GetColumn());
    EXPECT_EQ(55, descriptor.GetDiagState());
    EXPECT_EQ("MaxRowSizeExceeded", Narrow(descriptor.GetMessageKey()));

    // The table is indexed by id: entry n carries id n for every n below SE_ERROR_COUNT.
    for (int id = 0; id < SE_ERROR_COUNT; ++id) { EXPECT_EQ(id, GetSEErrorTableEntry(static_cast<SEErrorId>(id)).id); }
    EXPECT_EQ(36, GetSEErrorTableEntry(SE_ERR_LeadingPrecisionRangeError).diagState);
    EXPECT_STREQ("InvalidSqlDataType", GetSEErrorTableEntry(static_cast<SEErrorId>(128)).key);

    PSParserErrorInfo info;
    info.errorColumn = 5;
    // A parser exception built without parameters reports state 63, and one with parameters
    // reports 55. The copy keeps both the key and the error info.
    EXPECT_EQ(63, PSParserException(info, simba_wstring("K")).GetDiagState());
    PSParserException withParams(info, simba_wstring("K"), {simba_wstring("p")});
    EXPECT_EQ(55, withParams.GetDiagState());
    EXPECT_EQ(5, withParams.GetErrorInfo().errorColumn);
    PSParserException copied(withParams);
    EXPECT_EQ("K", Narrow(copied.GetMessageKey()));
    EXPECT_EQ(5, copied.GetErrorInfo().errorColumn);

    // The engine class is tried first. An exception caught only as ErrorException gives false, and
    // any other type escapes the lambda.
    auto caughtAsEngine = [](auto raise) {
        try {
            raise();
        } catch (const SESqlEngineException&) {
            return true;
        } catch (const Simba::Support::ErrorException&) {
            return false;
        }
        return false;
    };
    EXPECT_TRUE(caughtAsEngine([&] { throw PSParserException(info, simba_wstring("K")); }));
    EXPECT_TRUE(caughtAsEngine([] { throw PSParserLogicException(simba_wstring("K")); }));
    EXPECT_TRUE(caughtAsEngine([] { throw SEInvalidParseTreeException({}); }));
    EXPECT_TRUE(caughtAsEngine([] { ThrowSqlError(SE_ERR_TopAndLimit); }));
    EXPECT_FALSE(caughtAsEngine([] { ThrowInvalidArgument("x", 1); }));
    EXPECT_FALSE(caughtAsEngine([] { ThrowInvalidOperation("op", "x", 1); }));
    SEInvalidArgumentException invalid({simba_wstring("x")});
    EXPECT_EQ(63, invalid.GetDiagState());
    // Invalid-argument exceptions report component 3, whereas the SQL errors above report
    // component 4.
    EXPECT_EQ(3, invalid.GetComponentId());
}

TEST(RootHolder, OwnsEveryNodeOfTheParse)
{
    // Deleted exactly once each (the sanitizer build checks), placeholders and
    // nodes that the tree no longer reaches included.
    ParserTest::Properties props;
    // Parses with the reader of a default Properties. The holder owns every node, so resetting the
    // unique_ptr frees the whole parse.
    std::unique_ptr<PSRootParseNode> root(
        ParseSqlStatement(props.Reader(), simba_wstring("SELECT a x FROM t ORDER BY a LIMIT 10"), false));
    ASSERT_NE(nullptr, root);
    ASSERT_NE(nullptr, root->GetRoot());
    EXPECT_EQ(PS_NT_TOP_LEVEL_SELECT_STATEMENT, root->GetRoot()->GetNonTerminalType());
    // Count the nodes the tree reaches; the list holds them and the unattached ones.
    std::vector<const PSParseNode*> pending = {root->GetRoot()};
    size_t reached = 0;
    while (!pending.empty()) {
        const PSParseNode* n = pending.back();
        pending.pop_back();
        ++reached;
        for (simba_uint64 i = 0; i < n->GetChildCount(); ++i) { pending.push_back(n->GetChild(i)); }
    }
    // The list also holds the placeholder of the omitted AS, which no node reaches.
    EXPECT_EQ(reached + 1, root->GetNodeList().size());
    for (const PSParseNode* n : root->GetNodeList()) { EXPECT_NE(nullptr, n); }
}

// A block or child array given back is kept for the thread's next parse; until
// then the sanitizer build reports any use of it.
TEST(Arena, KeptBlocksAreTakenAgainAndPoisonedMeanwhile)
{
    // The address outlives the arena so that the next arena's block can be compared with it.
    char* piece = nullptr;
    {
        PSArena arena;
        piece = static_cast<char*>(arena.Allocate(32));
        piece[0] = 'x';
        // Release hands the block back for the thread's next arena instead of freeing it, so the
        // pointer still refers to memory that the next arena can hand out.
        arena.Release();
#if defined(__SANITIZE_ADDRESS__)
        EXPECT_TRUE(__asan_address_is_poisoned(piece));
        // gtest runs the write in a child process that must die, so the parent's block is left
        // untouched.
        EXPECT_DEATH(*static_cast<volatile char*>(piece) = 'y', "use-after-poison");
#endif
    }
    PSArena again;
    char* reused = static_cast<char*>(again.Allocate(32));
    // The kept block is taken again first, at the same address.
    EXPECT_EQ(piece, reused);
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_FALSE(__asan_address_is_poisoned(reused));
#endif
    reused[0] = 'z';

    const std::size_t capacity = 64;
    PSParseNode** array = PSTakeChildArray(capacity);
    // Writing the last slot checks that the whole capacity is usable before the array is kept.
    array[capacity - 1] = nullptr;
    PSKeepChildArray(array, capacity);
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_TRUE(__asan_address_is_poisoned(&array[capacity - 1]));
    EXPECT_DEATH(*static_cast<PSParseNode* volatile*>(&array[0]) = nullptr, "use-after-poison");
#endif
    // Taking the same capacity again gives back the kept array.
    PSParseNode** arrayAgain = PSTakeChildArray(capacity);
    EXPECT_EQ(array, arrayAgain);
    arrayAgain[capacity - 1] = nullptr;
    // The array is handed back again rather than being left taken.
    PSKeepChildArray(arrayAgain, capacity);
}

}  // namespace

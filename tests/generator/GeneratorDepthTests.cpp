// Deep trees: the generator walks a tree by recursion, so a deep tree must end
// in a clean refusal (and the statement goes as written), never in a stack
// overflow, also on a thread with a small stack.
#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <string>

#include "DataEngine/ULSql92Generator.h"
#include "Parser/PSParseTreeBuilder.h"
#include "Parser/PSParseTreeSqlVisitor.h"
#include "tests/generator/GeneratorTestSupport.h"

using namespace GeneratorTest;
using Simba::RurevEduve::ULSql92Generator;

namespace {

// Runs in_work on a new thread with the given stack size and waits for it.
void RunOnStack(std::size_t in_stackSize, const std::function<void()>& in_work)
{
    struct Job
    {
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
    PSParseNode* node = io_pool.NT(PS_NT_EQUALS_OP,
        {io_pool.NT(PS_NT_ROW_VALUE_LIST, {io_pool.Ident("a")}),
         io_pool.NT(PS_NT_ROW_VALUE_LIST, {io_pool.Lit("1", PS_LITERAL_USINT)})});
    for (std::size_t i = 0; i < in_depth; ++i)
    {
        node = io_pool.NT(PS_NT_NOT, {node});
    }
    return node;
}

// Generation either succeeds or is refused with an exception; which of the two
// is told by the result.
enum Outcome { GENERATED, REFUSED };

Outcome TryGenerate(PSSql92Generator& in_generator, PSParseNode* in_node, std::string* out_text = nullptr)
{
    try
    {
        std::string text = Utf8(in_generator.GenerateSubTree(in_node));
        if (out_text)
        {
            *out_text = text;
        }
        return GENERATED;
    }
    catch (const Simba::Support::ErrorException&)
    {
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
    for (int i = 0; i < 200; ++i)
    {
        expected += "(NOT ";
    }
    expected += "\"a\" = 1" + std::string(200, ')');
    EXPECT_EQ(expected, text);
}

TEST(GeneratorDepth, TreeDeeperThanTheLimitIsRefused)
{
    NodePool pool;
    PSParseNode* deep = DeepNot(pool, 200000);
    PSSql92Generator generator(true, true);
    try
    {
        generator.GenerateSubTree(deep);
        FAIL() << "a tree of 200000 levels was written";
    }
    catch (const SEInvalidOperationException& e)
    {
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
    for (std::size_t stack : {std::size_t(128 * 1024), std::size_t(512 * 1024)})
    {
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

// The deepest statements the parser accepts are written on an ordinary
// thread, and refused cleanly where the stack is small.
TEST(GeneratorDepth, DeepestParsedStatementsDoNotOverflow)
{
    const std::size_t count = PS_MAX_TREE_DEPTH - 10;
    std::string orChain = "select a from t where a = 0";
    for (std::size_t i = 1; i < count; ++i)
    {
        orChain += " or a = " + std::to_string(i);
    }
    std::string nested = "select ";
    for (std::size_t i = 0; i < count; ++i)
    {
        nested += "-(";
    }
    nested += "a" + std::string(count, ')') + " from t";

    for (const std::string& sql : {orChain, nested})
    {
        std::unique_ptr<PSRootParseNode> tree = Parse(sql);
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
}

} // namespace

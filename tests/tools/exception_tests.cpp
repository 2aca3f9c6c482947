// Texts, chains and ownership of ZVException.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "tools/ZVException.h"

using namespace ZelvarData;

// Lets a test make the non-throwing operator new fail on this thread, which is
// what the guarded allocation runs on.
namespace {
// Set only around one construction in FailedNestedCopyKeepsTheOriginalError and cleared right
// after, so gtest's own allocations are never hit; being thread_local, it affects no other thread.
thread_local bool t_failNothrowNew = false;
}

// Replaces the non-throwing global operator new for the whole test binary. When the flag is off it
// forwards to the throwing form and turns any exception into nullptr, so the noexcept contract
// holds either way.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (t_failNothrowNew) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

// Fixed location "T::f", "t.cpp", 7 and ERROR severity. Caller text goes through "%s" so percent
// signs in it are never read as directives. A null message gives the default ExceptionMessage,
// whose text is empty.
ZVException make(const char* message, const char* info, int category = -1, const std::exception* nested = nullptr)
{
    return ZVException(message ? ExceptionMessage("%s", message) : ExceptionMessage(),
                       ExceptionInfo(ZelvarLog::ERROR, category, "%s", info), "T::f", "t.cpp", 7, nested);
}

// Its what() matches the marker's text, yet getExceptionText reads it as a plain std::exception,
// so matching text alone does not make an object read as a ZVException.
class ZelvarMarkerImpostor : public std::exception {
public:
    const char* what() const noexcept override { return "ZELVAR"; }
};

}  // namespace

TEST(ExceptionRecords, DefaultsAndFormatting)
{
    ExceptionMessage m;
    EXPECT_EQ(m.format, "[1] Dummy info.");
    EXPECT_EQ(m.text, "");
    ExceptionInfo i;
    EXPECT_EQ(i.format, "[1] Dummy info.");
    EXPECT_EQ(i.severity, ZelvarLog::ERROR);
    EXPECT_EQ(i.getCategory(), -1);

    // format keeps the raw pattern while text holds the printf result.
    ExceptionInfo f(ZelvarLog::WARN, 93, "value %d of %s", 42, "x");
    EXPECT_EQ(f.format, "value %d of %s");
    EXPECT_EQ(f.text, "value 42 of x");
    ExceptionMessage n(nullptr);
    EXPECT_EQ(n.format, "");
    EXPECT_EQ(n.text, "");
    ExceptionMessage cat(ZV_MSG_SOCKET_BUFFER_RECEIVE_MALLOC_FAILED, 123ULL);
    EXPECT_EQ(cat.text, "[] Socket Buffer receive: malloc failed, size: 123");
}

TEST(ExceptionRecords, OverlongTextStaysWithinTheBuffer)
{
    // A 150000-character argument comes back as 99999 characters: the text is cut to fit the
    // formatting buffer instead of overflowing it.
    const std::string big(150000, 'z');
    ExceptionInfo i(ZelvarLog::ERROR, -1, "%s", big.c_str());
    EXPECT_EQ(i.text.size(), 99999u);
}

TEST(ZVException, WhatIsAlwaysTheMarker)
{
    ZVException e = make("message", "info", 81);
    EXPECT_STREQ(e.what(), "ZELVAR");
    EXPECT_EQ(e.what(), ZV_EXCEPTION_MARKER);
    EXPECT_EQ(e.getSeverity(), ZelvarLog::ERROR);
}

struct TextCase {
    const char* name;
    const char* outerMessage;
    const char* outerInfo;
    const char* innerMessage;  // null: no nested exception
    const char* innerInfo;
    const char* expected;
};

class ExceptionText : public ::testing::TestWithParam<TextCase> {};

// Cases without inner parts build a single exception; the others nest inner inside outer through
// the constructor.
TEST_P(ExceptionText, ChainsReadAsMessageLinesOrOuterInfo)
{
    const TextCase& c = GetParam();
    if (c.innerMessage == nullptr && c.innerInfo == nullptr) {
        ZVException e = make(c.outerMessage, c.outerInfo);
        EXPECT_EQ(getExceptionText(e), c.expected) << c.name;
    } else {
        ZVException inner = make(c.innerMessage, c.innerInfo);
        ZVException outer = make(c.outerMessage, c.outerInfo, -1, &inner);
        EXPECT_EQ(getExceptionText(outer), c.expected) << c.name;
    }
}

// Rules read from the cases: each non-empty message gives a line ending in a line feed, outer
// first; if every message in the chain is empty, the outer info text is used alone; whitespace
// such as " \t" counts as a message.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExceptionText,
    ::testing::Values(TextCase{"info only", nullptr, "connect failed", nullptr, nullptr, "connect failed"},
                      TextCase{"message only", "msg", "", nullptr, nullptr, "msg\n"},
                      TextCase{"empty", nullptr, "", nullptr, nullptr, ""},
                      TextCase{"two messages", "outer", "oi", "inner", "ii", "outer\ninner\n"},
                      TextCase{"blank messages give outer info", "", "outer info", "", "inner info", "outer info"},
                      TextCase{"blank outer message", " \t", "oi", "inner", "ii", " \t\ninner\n"}));

TEST(ZVException, ForeignExceptionsReadAsWhat)
{
    std::runtime_error r("plain %s");
    EXPECT_EQ(getExceptionText(r), "plain %s");
    ZelvarMarkerImpostor impostor;
    EXPECT_EQ(getExceptionText(impostor), "ZELVAR");
}

// Nesting a ZVException stores a copy, and that copy takes over the source's nested chain, so
// middle is left with no nested exception and its text shrinks to "b\n".
TEST(ZVException, NestedZVExceptionIsCopiedAndTakesOverItsChain)
{
    ZVException innermost = make("c", "ci");
    ZVException middle = make("b", "bi", 56, &innermost);
    EXPECT_EQ(innermost.getNested(), nullptr);
    const std::exception* chain = middle.getNested();
    ASSERT_NE(chain, nullptr);

    ZVException outer = make("a", "ai", 81, &middle);
    EXPECT_EQ(middle.getNested(), nullptr);  // moved into the copy
    EXPECT_EQ(getExceptionText(outer), "a\nb\nc\n");
    EXPECT_EQ(getExceptionText(middle), "b\n");

    ASSERT_NE(outer.findByCategory(56), nullptr);
    EXPECT_EQ(outer.findByCategory(56)->getMessageText(), "b");
    // findByCategory checks the exception itself first, so outer's own category 81 returns &outer.
    EXPECT_EQ(outer.findByCategory(81), &outer);
    // -1 is innermost's category, the default in make, so hasCategory searches the whole chain.
    EXPECT_TRUE(outer.hasCategory(-1));
    EXPECT_FALSE(outer.hasCategory(93));
    const ZVException* last = dynamic_cast<const ZVException*>(outer.innermost());
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->getMessageText(), "c");
}

// The foreign what() becomes both message and info text of a wrapper verbatim; its percent
// sequences are never formatted. Because the inner message is non-empty, outer's empty message
// still gives a bare line feed, hence the leading "\n".
TEST(ZVException, ForeignNestedIsWrappedWithItsTextTakenLiterally)
{
    std::runtime_error foreign("100% %s %n");
    ZVException e = make(nullptr, "outer", 0, &foreign);
    const ZVException* wrapper = dynamic_cast<const ZVException*>(e.getNested());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->getMessageText(), "100% %s %n");
    EXPECT_EQ(wrapper->getInfo().text, "100% %s %n");
    EXPECT_EQ(wrapper->getInfo().category, -1);
    EXPECT_EQ(wrapper->getFunction(), "ZelvarData::ZVException::ZVException");
    EXPECT_EQ(getExceptionText(e), "\n100% %s %n\n");
}

TEST(ZVException, WithoutCopyTheGivenObjectIsOwned)
{
    auto* owned = new std::logic_error("owned");
    // With these trailing arguments the pointer itself is kept instead of a copy, so getNested and
    // innermost return owned. e's own default category -1 makes findByCategory(-1) stop at e.
    ZVException e(ExceptionMessage(), ExceptionInfo(), "T::f", "t.cpp", 1, owned, nullptr, false, true);
    EXPECT_EQ(e.getNested(), owned);
    EXPECT_EQ(e.innermost(), owned);
    EXPECT_EQ(e.findByCategory(-1), &e);
    // Deleted with e; the leak checker of the sanitizer build watches this.
}

TEST(ZVException, ThrowingByValueMovesTheChainIntoTheThrownObject)
{
    ZVException inner = make("in", "ii");
    try {
        ZVException local = make("out", "oi", -1, &inner);
        // The chain must survive the copy into the thrown object, because local is destroyed
        // during unwinding before the catch reads it.
        throw local;
    } catch (const std::exception& e) {
        EXPECT_EQ(getExceptionText(e), "out\nin\n");
    }
}

// When the copy cannot be allocated, outer has no nested pointer, but the inner's message text is
// appended to outer's text, after the info, so the cause is not lost.
TEST(ZVException, FailedNestedCopyKeepsTheOriginalError)
{
    ZVException inner = make("original cause", "ii");
    t_failNothrowNew = true;
    ZVException outer = make(nullptr, "outer info", -1, &inner);
    t_failNothrowNew = false;
    EXPECT_EQ(outer.getNested(), nullptr);
    EXPECT_EQ(getExceptionText(outer), "outer info\noriginal cause\n");
    // The source keeps its own chain when the copy could not be made.
    EXPECT_EQ(getExceptionText(inner), "original cause\n");

    std::runtime_error foreign("foreign cause");
    t_failNothrowNew = true;
    ZVException withMessage = make("outer message", "oi", -1, &foreign);
    t_failNothrowNew = false;
    EXPECT_EQ(getExceptionText(withMessage), "outer message\nforeign cause\n");
}

// 65 lines is the most the trace may hold; each line, the last included, ends in a line feed.
TEST(StackTrace, LinesEndWithNewlineAndStayWithin65)
{
    std::string trace;
    getStackTrace(trace);
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), '\n');
    size_t lines = 0;
    for (char c : trace) lines += c == '\n';
    EXPECT_LE(lines, 65u);
}

// Exceptions leave the driver's DSI classes as the kit's ErrorException.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "Kit/Support/ErrorException.h"
#include "tools/ZVException.h"
#include "tools/ZelvarProtobufResultSet.h"
#include "Zelvar/ULKitError.h"

using namespace Simba::RurevEduve;
using namespace Simba::Support;

namespace {

// Throws a copy of e and calls RethrowToKit from inside catch (...), so RethrowToKit sees it as
// the exception currently being handled.
template<class E> void ThrowThroughDriver(const E& e)
{
    try {
        throw e;
    } catch (...) {
        RethrowToKit();
    }
}

}  // namespace

TEST(KitErrorTest, OtherExceptionsBecomeDriverErrorsWithTheirText)
{
    const ZelvarData::ZVException client(ZelvarData::ExceptionMessage("%s", "Receive interrupted by quit signal"),
                                         ZelvarData::ExceptionInfo(), "f", "HostPool", 91);
    // The expected text for the client exception is what getExceptionText builds from it, which
    // must differ from what().
    const std::string clientText = getExceptionText(client);
    ASSERT_NE(clientText, client.what());  // what() is only the type's marker

    struct Case {
        const char* name;
        std::function<void()> raise;
        std::string text;
    };
    // Both cases expect the same shape: state HY000, the driver's component id, and the original
    // text both as message text and as the only message parameter.
    const Case cases[] = {
        {"client library", [&] { ThrowThroughDriver(client); }, clientText},
        {"standard", [] { ThrowThroughDriver(std::runtime_error("regular expression too complex")); },
         "regular expression too complex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.raise();
            // Reached only if raise returns normally; an exception of another type leaves the try
            // and fails the test through gtest.
            ADD_FAILURE() << "nothing thrown";
        } catch (const ErrorException& e) {
            EXPECT_EQ(e.GetSqlState(), "HY000");
            EXPECT_EQ(e.GetComponentId(), DRIVER_ERROR);
            ASSERT_TRUE(e.HasMessageText());
            EXPECT_EQ(ToAnsiString(e.GetMessageText()), c.text);
            // The setup's Test dialog shows an ErrorException's parameters.
            ASSERT_EQ(e.GetMessageParams().size(), 1u);
            EXPECT_EQ(ToAnsiString(e.GetMessageParams()[0]), c.text);
        }
    }
}

TEST(KitErrorTest, KitErrorsAndTheRestPassUnchanged)
{
    try {
        // A kit exception built from a message key comes back with that key and no message text,
        // so it was not wrapped again.
        ThrowThroughDriver(ErrorException(DIAG_OPERATION_CANCELED, DRIVER_ERROR, simba_wstring("QueryCanceled")));
        ADD_FAILURE() << "nothing thrown";
    } catch (const ErrorException& e) {
        EXPECT_EQ(ToAnsiString(e.GetMessageKey()), "QueryCanceled");
        EXPECT_FALSE(e.HasMessageText());
    }
    // Exceptions that are not ErrorException and not otherwise converted keep their own type, even
    // a thrown int.
    EXPECT_THROW(ThrowThroughDriver(std::bad_alloc()), std::bad_alloc);
    EXPECT_THROW(ThrowThroughDriver(42), int);
}

// A failed reply keeps one state per cause, at execute (through RethrowToKit)
// and at fetch (ReplyFailure) alike: 08S01 only for a broken link, HY000 for
// a frame that does not parse; the catalogue's empty code "[]" is not shown.
TEST(KitErrorTest, AFailedReplyHasOneStatePerCause)
{
    using namespace ZelvarData;
    // A thrown exception takes its nested chain along: each throw gets its own.
    const auto broken = [] {
        const ZVException closed(ExceptionMessage(),
                                 ExceptionInfo(ZelvarLog::TRACE, ZelvarLog::SOCKETS, "The remote peer closed socket"),
                                 "f", "Socket", 384);
        // The outer exception records the socket receive failure and nests closed, and the
        // expected text "Socket Buffer receive: failed, reason: ..." for the broken link is built
        // from the two.
        return ZVException(ExceptionMessage(),
                           ExceptionInfo(ZelvarLog::ERROR, ZelvarLog::ZVSERVER, ZV_MSG_SOCKET_BUFFER_RECEIVE_FAILED,
                                         "The remote peer closed socket"),
                           "SocketBuffer::receive", "SocketBuffer", 128, &closed);
    };
    // The unparsable-frame text is the RespondParseFailure prefix followed by the host, and it
    // must come back unchanged as the only parameter.
    const std::string parse = std::string(RespondParseFailure) + "127.0.0.2";
    const auto malformed = [&] {
        return ZVException(ExceptionMessage("%s", parse.c_str()), ExceptionInfo(), "f", "HostPool", 91);
    };
    struct Case {
        const char* name;
        std::function<ZVException()> cause;
        const char* state;
        std::string text;
    };
    const Case cases[] = {
        {"broken link", broken, "08S01", "Socket Buffer receive: failed, reason: The remote peer closed socket"},
        {"frame that does not parse", malformed, "HY000", parse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each cause is tried on both paths: at execute, ThrowThroughDriver throws and the next
        // line is never reached; at fetch, the ErrorException from ReplyFailure is thrown
        // directly.
        for (bool atExecute : {true, false}) {
            SCOPED_TRACE(atExecute ? "execute" : "fetch");
            try {
                if (atExecute) ThrowThroughDriver(c.cause());
                throw ReplyFailure(c.cause());
            } catch (const ErrorException& e) {
                EXPECT_EQ(e.GetSqlState(), c.state);
                EXPECT_EQ(ToAnsiString(e.GetMessageKey()), "Recievefailed");
                ASSERT_EQ(e.GetMessageParams().size(), 1u);
                std::string text = ToAnsiString(e.GetMessageParams()[0]);
                while (!text.empty() && text.back() == '\n') text.pop_back();
                EXPECT_EQ(text, c.text);
            }
        }
    }
}

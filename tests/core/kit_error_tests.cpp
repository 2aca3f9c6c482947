// Exceptions leave the driver's DSI classes as the kit's ErrorException.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "Kit/Support/ErrorException.h"
#include "tools/ZVException.h"
#include "Zelvar/ULKitError.h"

using namespace Simba::RurevEduve;
using namespace Simba::Support;

namespace {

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
    const std::string clientText = getExceptionText(client);
    ASSERT_NE(clientText, client.what());  // what() is only the type's marker

    struct Case {
        const char* name;
        std::function<void()> raise;
        std::string text;
    };
    const Case cases[] = {
        {"client library", [&] { ThrowThroughDriver(client); }, clientText},
        {"standard", [] { ThrowThroughDriver(std::runtime_error("regular expression too complex")); },
         "regular expression too complex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.raise();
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
        ThrowThroughDriver(ErrorException(DIAG_OPERATION_CANCELED, DRIVER_ERROR, simba_wstring("QueryCanceled")));
        ADD_FAILURE() << "nothing thrown";
    } catch (const ErrorException& e) {
        EXPECT_EQ(ToAnsiString(e.GetMessageKey()), "QueryCanceled");
        EXPECT_FALSE(e.HasMessageText());
    }
    EXPECT_THROW(ThrowThroughDriver(std::bad_alloc()), std::bad_alloc);
    EXPECT_THROW(ThrowThroughDriver(42), int);
}

// The reply queue between a result's reader and the fetching thread: first in
// first out across its ring's wrap and growth, bytes counted, bounded by its
// capacity while a reader and a fetcher run at once.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "Zelvar/RespondQueue.h"

using Simba::RurevEduve::RespondPtr;
using Simba::RurevEduve::RespondQueue;

namespace {

// The serial number is the only field set: it is the message's identity for the order checks.
RespondPtr Message(int serial)
{
    RespondPtr m(new ZelvarDataMessage::Respond());
    m->set_serialno(serial);
    return m;
}

struct QueueCase {
    const char* name;
    std::vector<int> steps;  // n > 0: push n messages; n < 0: pop -n
};

void PrintTo(const QueueCase& c, std::ostream* os) { *os << c.name; }

class QueueOrder : public ::testing::TestWithParam<QueueCase> {};

TEST_P(QueueOrder, PopsInPushOrderWithTheBytesCounted)
{
    // Capacity 1000 is far above the most pending in any case (27 in grows_twice_wrapped), so Push
    // never has to wait in this single thread.
    RespondQueue q(1000);
    int pushed = 0, popped = 0;
    size_t bytes = 0;
    for (int step : GetParam().steps) {
        for (; step > 0; --step) {
            ++pushed;
            // The second argument is the byte count; message k counts k bytes, so for few after
            // {2} the queue holds 2 messages and 1 + 2 = 3 bytes.
            q.Push(Message(pushed), static_cast<size_t>(pushed));
            bytes += static_cast<size_t>(pushed);
        }
        for (; step < 0; ++step) {
            RespondPtr m = q.Pop();
            ASSERT_TRUE(m);
            EXPECT_EQ(m->serialno(), ++popped);
            bytes -= static_cast<size_t>(popped);
        }
        EXPECT_EQ(q.Count(), pushed - popped);
        EXPECT_EQ(q.Bytes(), bytes);
    }
}

// Each case pushes as many messages as it pops (wraps: 3 + 3 + 3 against 2 + 4 + 3), so every case
// ends with an empty queue and zero bytes.
INSTANTIATE_TEST_SUITE_P(Steps, QueueOrder,
                         ::testing::Values(QueueCase{"few", {2, -2}}, QueueCase{"grows", {9, -9}},
                                           QueueCase{"wraps", {3, -2, 3, -4, 3, -3}},
                                           QueueCase{"grows_wrapped", {3, -2, 6, -7}},
                                           QueueCase{"grows_twice_wrapped", {4, -3, 2, -1, 9, -4, 20, -27}}),
                         [](const ::testing::TestParamInfo<QueueCase>& i) { return std::string(i.param.name); });

TEST(QueueEnd, AnEmptyPointerIsTheEndMarker)
{
    RespondQueue q(4);
    q.Push(Message(1));
    // An empty pointer goes through like any item, and Pop hands it back as the end.
    q.Push(RespondPtr());
    EXPECT_EQ(q.Pop()->serialno(), 1);
    EXPECT_FALSE(q.Pop());
    std::atomic<bool> stop{true};
    RespondPtr kept = Message(7);
    // With stop set and nothing queued, Pop gives up with false instead of waiting.
    EXPECT_FALSE(q.Pop(kept, stop));  // empty and stopped: the item stays
    EXPECT_EQ(kept->serialno(), 7);
}

TEST(QueueThreads, AReaderAndAFetcherKeepTheOrderWithinTheCapacity)
{
    const int kMessages = 5000, kCapacity = 7;
    // Capacity 7 against 5000 messages makes the reader fill the queue and wait over and over,
    // while Count is checked after each Push from its own thread.
    RespondQueue q(kCapacity);
    std::thread reader([&] {
        for (int i = 1; i <= kMessages; ++i) {
            q.Push(Message(i));
            EXPECT_LE(q.Count(), kCapacity);
        }
        q.Push(RespondPtr());
    });
    int expect = 0;
    std::atomic<bool> stop{false};
    for (;;) {
        RespondPtr m;
        // stop is never set, so Pop waits for an item; the end marker comes back as an empty m and
        // ends the loop.
        ASSERT_TRUE(q.Pop(m, stop));
        if (!m) break;
        EXPECT_EQ(m->serialno(), ++expect);
    }
    reader.join();
    EXPECT_EQ(expect, kMessages);
}

}  // namespace

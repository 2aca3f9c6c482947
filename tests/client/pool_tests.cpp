// The recycling pools of reply messages and receive buffers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "tools/StaticObjectsPool.h"

using namespace ZelvarData;
using boost::posix_time::second_clock;

namespace {

class Pools : public ::testing::Test {
protected:
    void SetUp() override
    {
        RespondPool::drain();
        ReceiveBufferPool::drain();
    }
    void TearDown() override
    {
        RespondPool::setThreadStarter(nullptr);
        ReceiveBufferPool::setThreadStarter(nullptr);
    }
};

// First in this file: it needs a process whose reply pool has no cleanup
// thread yet (ctest runs every test in a process of its own).
void failingStarter(void (*)())
{
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

TEST_F(Pools, FailedCleanupThreadStartKeepsTheObjectAndRetries)
{
    if (RespondPool::cleanupThreadStarted()) GTEST_SKIP() << "cleanup thread already running in this process";
    ZelvarDataMessage::Respond* r = RespondPool::getObject().release();
    EXPECT_FALSE(RespondPool::cleanupThreadStarted());  // taking alone starts nothing
    RespondPool::setThreadStarter(&failingStarter);
    RespondPool::releaseObject(r);  // must neither throw nor terminate
    EXPECT_FALSE(RespondPool::cleanupThreadStarted());
    EXPECT_EQ(RespondPool::pooledCount(), 1u);
    RespondPool::setThreadStarter(nullptr);
    RespondPool::releaseObject(RespondPool::getObject().release());
    EXPECT_TRUE(RespondPool::cleanupThreadStarted());
}

TEST_F(Pools, NewReceiveBufferHasItsFullBlock)
{
    ReceiveBufferHandle b = ReceiveBufferPool::getObject();
    EXPECT_EQ(b->capacity, 1000000u);
    ASSERT_NE(b->data, nullptr);
    std::memset(b->data, 0x5a, b->capacity);  // the whole block is ours (ASan checks)
}

TEST_F(Pools, NewestHandedBackObjectComesOutFirst)
{
    ZelvarDataMessage::Respond* a = RespondPool::getObject().release();
    ZelvarDataMessage::Respond* b = RespondPool::getObject().release();
    RespondPool::releaseObject(a);
    RespondPool::releaseObject(b);
    RespondHandle first = RespondPool::getObject();
    RespondHandle second = RespondPool::getObject();
    RespondHandle third = RespondPool::getObject();
    EXPECT_EQ(first.get(), b);
    EXPECT_EQ(second.get(), a);
    EXPECT_NE(third.get(), a);
    EXPECT_NE(third.get(), b);
}

TEST_F(Pools, HandedBackRespondIsCleared)
{
    {
        RespondHandle r = RespondPool::getObject();
        r->set_type(ZelvarDataMessage::Respond::RESULT);
        r->set_sessionid("abc");
        r->mutable_rows()->set_size(5);
    }
    RespondHandle again = RespondPool::getObject();
    EXPECT_FALSE(again->has_type());
    EXPECT_FALSE(again->has_sessionid());
    EXPECT_FALSE(again->has_rows());
    EXPECT_EQ(again->error().errormessage(), "General error");
}

TEST_F(Pools, GrownBufferIsReusedAtItsSize)
{
    char* grownBlock;
    {
        ReceiveBufferHandle b = ReceiveBufferPool::getObject();
        b->data = static_cast<char*>(std::realloc(b->data, 5000000));
        ASSERT_NE(b->data, nullptr);
        b->capacity = 5000000;
        b->data[4999999] = 'z';
        grownBlock = b->data;
    }
    ReceiveBufferHandle again = ReceiveBufferPool::getObject();
    EXPECT_EQ(again->capacity, 5000000u);
    EXPECT_EQ(again->data, grownBlock);
    EXPECT_EQ(again->data[4999999], 'z');
}

TEST_F(Pools, BufferGrownPast16MiBIsFreedNotPooled)
{
    {
        ReceiveBufferHandle b = ReceiveBufferPool::getObject();
        b->data = static_cast<char*>(std::realloc(b->data, ReceiveBuffer::MaxPooledSize + 1));
        ASSERT_NE(b->data, nullptr);
        b->capacity = ReceiveBuffer::MaxPooledSize + 1;
    }
    EXPECT_EQ(ReceiveBufferPool::pooledCount(), 0u);
    {
        ReceiveBufferHandle b = ReceiveBufferPool::getObject();
    }
    EXPECT_EQ(ReceiveBufferPool::pooledCount(), 1u);
}

// What a burst left: once the pool has been quiet, it keeps only the newest
// few of its small objects; large ones go too. While in use it keeps all.
TEST_F(Pools, QuietPoolKeepsOnlyAFewSmallObjects)
{
    std::vector<ReceiveBufferHandle> out;
    std::vector<char*> blocks;
    for (int i = 0; i < 10; ++i) {
        out.push_back(ReceiveBufferPool::getObject());
        blocks.push_back(out.back()->data);
    }
    // The newest to come back is a large one.
    char* grown = static_cast<char*>(std::realloc(out.back()->data, ReceiveBufferPool::MaxKeptBytes + 1));
    ASSERT_NE(grown, nullptr);
    out.back()->data = blocks.back() = grown;
    out.back()->capacity = ReceiveBufferPool::MaxKeptBytes + 1;
    out.clear();  // handed back in order: the large one last
    const int64_t now = ReceiveBufferPool::steadySeconds();
    EXPECT_EQ(ReceiveBufferPool::surplusPass(now), 0u);
    EXPECT_EQ(ReceiveBufferPool::pooledCount(), 10u);
    EXPECT_EQ(ReceiveBufferPool::surplusPass(now + ReceiveBufferPool::QuietSeconds), 6u);
    ASSERT_EQ(ReceiveBufferPool::pooledCount(), ReceiveBufferPool::MaxKept);
    for (int i = 8; i > 8 - static_cast<int>(ReceiveBufferPool::MaxKept); --i) {
        out.push_back(ReceiveBufferPool::getObject());
        EXPECT_EQ(out.back()->data, blocks[static_cast<size_t>(i)]) << i;
    }
}

TEST_F(Pools, ReplyThatParsedMoreThanTheCapIsFreedNotPooled)
{
    // Two million empty texts: little on the wire, far more once parsed.
    RespondHandle big = RespondPool::getObject();
    big->set_type(ZelvarDataMessage::Respond::RESULT);
    auto* col = big->mutable_rows()->add_column();
    col->set_number(0);
    for (int i = 0; i < 2000000; ++i) col->add_valuestring();
    EXPECT_GT(respondParsedSize(*big), PoolTraits<ZelvarDataMessage::Respond>::MaxPooledBytes);
    big.reset();
    EXPECT_EQ(RespondPool::pooledCount(), 0u);
    RespondHandle small = RespondPool::getObject();
    small->set_type(ZelvarDataMessage::Respond::RESULT);
    small->mutable_rows()->add_column()->add_valuestring(std::string(1000, 'x'));
    EXPECT_GT(respondParsedSize(*small), 1000u);
    small.reset();
    EXPECT_EQ(RespondPool::pooledCount(), 1u);
}

TEST_F(Pools, CleanupDeletesFromTheFrontUpToTheFirstYoungEntry)
{
    ZelvarDataMessage::Respond* objs[3];
    for (auto& o : objs) o = RespondPool::getObject().release();
    RespondPool::releaseObject(objs[0]);
    RespondPool::ageEntries(100);
    RespondPool::releaseObject(objs[1]);
    RespondPool::ageEntries(1);
    RespondPool::releaseObject(objs[2]);
    auto times = RespondPool::releaseTimes();
    ASSERT_EQ(times.size(), 3u);
    // The middle entry is exactly 300 seconds old at the pass, the last one
    // at most 299 (it was handed back at least a second after the middle one's
    // shifted time).
    auto pass = times[1] + boost::posix_time::seconds(300);
    EXPECT_LE(pass - times[2], boost::posix_time::seconds(299));
    EXPECT_EQ(RespondPool::cleanupPass(pass), 2u);
    EXPECT_EQ(RespondPool::pooledCount(), 1u);
    EXPECT_EQ(RespondPool::getObject().get(), objs[2]);
}

TEST_F(Pools, YoungEntryAtTheFrontShieldsOlderOnes)
{
    ZelvarDataMessage::Respond* a = RespondPool::getObject().release();
    ZelvarDataMessage::Respond* b = RespondPool::getObject().release();
    RespondPool::releaseObject(a);
    RespondPool::ageEntries(-400);  // as if the clock had been set back
    RespondPool::releaseObject(b);
    RespondPool::ageEntries(400);  // front: age 0, back: age 400
    EXPECT_EQ(RespondPool::cleanupPass(second_clock::local_time()), 0u);
    EXPECT_EQ(RespondPool::pooledCount(), 2u);
}

TEST_F(Pools, SharedPointerReleaseReturnsTheMessage)
{
    ZelvarDataMessage::Respond* raw;
    {
        RespondHandle h = RespondPool::getObject();
        raw = h.get();
        std::shared_ptr<ZelvarDataMessage::Respond> s(h.release(), RespondPool::PoolRetriever());
        std::shared_ptr<ZelvarDataMessage::Respond> copy = s;
        s.reset();
        EXPECT_EQ(RespondPool::pooledCount(), 0u);
    }
    EXPECT_EQ(RespondPool::pooledCount(), 1u);
    EXPECT_EQ(RespondPool::getObject().get(), raw);
}

}  // namespace

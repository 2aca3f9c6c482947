// The response stream of a query, fed by raw loopback peers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <thread>

#include "tests/client/ClientChecks.h"
#include "tests/client/RawPeer.h"
#include "tools/ZVException.h"
#include "tools/ZelvarProtobufResultSet.h"

using namespace ZelvarData;
using clientchecks::failureOf;
using clientchecks::raiseAfter;
using ZelvarDataMessage::Respond;

namespace {

std::string respondBytes(int serialNo)
{
    Respond r;
    r.set_type(Respond::RESULT);
    r.set_status(Respond::SUCCESS);
    r.set_serialno(serialNo);
    r.mutable_rows()->set_size(0);
    return r.SerializeAsString();
}

RespondHandle firstMessage(int serialNo)
{
    RespondHandle h = RespondPool::getObject();
    h->ParseFromString(respondBytes(serialNo));
    return h;
}

class Streams : public ::testing::Test {
protected:
    rawpeer::Listener listener;
    std::deque<rawpeer::Conn> peers;  // stable references
    ZelvarProtobufResultSet rs;
    std::atomic<bool> quit{false};

    void SetUp() override
    {
        RespondPool::drain();
        ReceiveBufferPool::drain();
    }
    // Adds a stream whose first message has the given serial number.
    rawpeer::Conn& add(int serialNo, bool last)
    {
        std::unique_ptr<TCPSocket> s(new TCPSocket());
        s->connect("127.0.0.1", listener.port(), 5);
        peers.push_back(listener.accept());
        rs.addStream(std::move(s), firstMessage(serialNo), last);
        return peers.back();
    }
    int next(bool& last)
    {
        auto m = rs.getNextMsg(quit, last);
        return m ? m->serialno() : -1;
    }
};

TEST_F(Streams, NoStreamsEndAtOnce)
{
    bool last = false;
    EXPECT_EQ(rs.getNextMsg(quit, last), nullptr);
}

TEST_F(Streams, FirstMessageWithLastFlagIsTheWholeReply)
{
    add(1, true);
    bool last = false;
    EXPECT_EQ(next(last), 1);
    EXPECT_TRUE(last);
    EXPECT_EQ(next(last), -1);
    EXPECT_EQ(next(last), -1);
}

TEST_F(Streams, FramesAreReadUntilTheLastFlag)
{
    rawpeer::Conn& peer = add(1, false);
    peer.write(rawpeer::frame(respondBytes(2), false) + rawpeer::frame(respondBytes(3), true));
    bool last = true;
    EXPECT_EQ(next(last), 1);
    EXPECT_FALSE(last);
    EXPECT_EQ(next(last), 2);
    EXPECT_FALSE(last);
    EXPECT_EQ(next(last), 3);
    EXPECT_TRUE(last);
    EXPECT_EQ(next(last), -1);
}

TEST_F(Streams, StreamsAreReadOneAfterAnother)
{
    rawpeer::Conn& a = add(10, false);
    add(20, true);
    a.write(rawpeer::frame(respondBytes(11), true));
    bool last;
    std::vector<int> order;
    for (int s; (s = next(last)) != -1;) order.push_back(s);
    EXPECT_EQ(order, (std::vector<int>{10, 11, 20}));
}

struct BadFrame {
    const char* name;
    std::string bytes;
};

class StreamBadFrame : public Streams, public ::testing::WithParamInterface<BadFrame> {};

TEST_P(StreamBadFrame, ParseFailureNamesTheServer)
{
    rawpeer::Conn& peer = add(1, false);
    peer.write(GetParam().bytes);
    bool last;
    EXPECT_EQ(next(last), 1);
    EXPECT_EQ(failureOf([&] { next(last); }), "Error - protobuf parse respond failure from server: 127.0.0.1\n");
    // The first message went back when released and was taken again for the
    // failed frame; it and the buffer are back in their pools.
    EXPECT_EQ(ReceiveBufferPool::pooledCount(), 1u);
    EXPECT_EQ(RespondPool::pooledCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Stream, StreamBadFrame,
                         ::testing::Values(BadFrame{"Garbage", rawpeer::frame(std::string("\x0a\x05\x41", 3), true)},
                                           BadFrame{"EmptyFrame", rawpeer::frame("", true)}),
                         [](const ::testing::TestParamInfo<BadFrame>& i) { return std::string(i.param.name); });

TEST_F(Streams, QuitDuringAFrameNeverHandsItOut)
{
    rawpeer::Conn& peer = add(1, false);
    bool last;
    EXPECT_EQ(next(last), 1);
    // A complete frame first fills the pooled buffer with valid bytes...
    peer.write(rawpeer::frame(respondBytes(2), false));
    EXPECT_EQ(next(last), 2);
    // ...then a frame of the same length is cut short: its stale tail would
    // parse as frame 2 again.
    std::string again = respondBytes(2);
    peer.write(rawpeer::header(static_cast<uint32_t>(again.size()), 2) + again.substr(0, 3));
    std::thread raiser = raiseAfter(quit, 150);
    try {
        next(last);
        FAIL() << "a frame cut short was handed out";
    } catch (const ZVException& e) {
        EXPECT_EQ(getExceptionText(e), "Receive interrupted by quit signal\n");
    }
    raiser.join();
}

TEST_F(Streams, QuitBeforeAnyByteRaises)
{
    add(1, false);
    bool last;
    EXPECT_EQ(next(last), 1);
    quit = true;
    EXPECT_THROW(next(last), ZVException);
}

TEST_F(Streams, PeerClosingMidReplyIsAReceiveFailure)
{
    rawpeer::Conn& peer = add(1, false);
    peer.write(rawpeer::frame(respondBytes(2), false));
    peer.close();
    bool last;
    EXPECT_EQ(next(last), 1);
    EXPECT_EQ(next(last), 2);
    EXPECT_EQ(failureOf([&] { next(last); }),
              "[] Socket Buffer receive: failed, reason: The remote peer closed socket");
}

TEST(StreamLifetime, DestroyReturnsPendingFirstAndClosesTheConnection)
{
    RespondPool::drain();
    rawpeer::Listener listener;
    rawpeer::Conn peer;
    {
        ZelvarProtobufResultSet rs;
        std::unique_ptr<TCPSocket> s(new TCPSocket());
        s->connect("127.0.0.1", listener.port(), 5);
        peer = listener.accept();
        rs.addStream(std::move(s), firstMessage(1), false);
        EXPECT_EQ(RespondPool::pooledCount(), 0u);
    }
    EXPECT_EQ(RespondPool::pooledCount(), 1u);
    EXPECT_TRUE(peer.waitForClose(2000));
}

TEST(StreamLifetime, HeldMessageOutlivesTheResultSet)
{
    RespondPool::drain();
    rawpeer::Listener listener;
    std::shared_ptr<Respond> held;
    {
        ZelvarProtobufResultSet rs;
        std::unique_ptr<TCPSocket> s(new TCPSocket());
        s->connect("127.0.0.1", listener.port(), 5);
        rawpeer::Conn peer = listener.accept();
        rs.addStream(std::move(s), firstMessage(7), true);
        std::atomic<bool> quit{false};
        bool last;
        held = rs.getNextMsg(quit, last);
    }
    ASSERT_TRUE(held);
    EXPECT_EQ(held->serialno(), 7);
    EXPECT_EQ(RespondPool::pooledCount(), 0u);
    held.reset();
    EXPECT_EQ(RespondPool::pooledCount(), 1u);
}

}  // namespace

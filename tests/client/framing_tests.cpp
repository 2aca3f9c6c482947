// Frames and sockets over a real loopback TCP pair; the peer side is plain POSIX.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "tests/client/ClientChecks.h"
#include "tests/client/RawPeer.h"
#include "tools/Socket.h"
#include "tools/SocketBuffer.h"
#include "tools/ZVException.h"

using namespace ZelvarData;
using clientchecks::failureOf;
using clientchecks::raiseAfter;
using rawpeer::header;

namespace {

// A connected pair: the client's TCPSocket and the raw peer.
struct Pair {
    rawpeer::Listener listener;
    TCPSocket client;
    rawpeer::Conn peer;
    Pair()
    {
        // The listener is declared first, so members are built in that order and it is already
        // listening when the client connects to its port with a time-out of 5.
        client.connect("127.0.0.1", listener.port(), 5);
        peer = listener.accept();
    }
};

// A block from the C allocator, as the frame reader expects.
struct Block {
    char* data;
    uint64_t capacity;
    // A zero size still allocates one byte, so data is never null, while capacity stays 0; receive
    // takes both by reference and may replace them.
    explicit Block(uint64_t size) : data(static_cast<char*>(std::malloc(size ? size : 1))), capacity(size) {}
    // Frees whatever pointer receive last left in data, which after growth is no longer the one
    // allocated here.
    ~Block() { std::free(data); }
};

std::string textOf(const std::exception& e) { return getExceptionText(e); }

struct FrameCase {
    const char* name;
    // Each chunk is written with a 30 ms pause after it, so a header or body split across chunks
    // tends to reach the client in separate reads.
    std::vector<std::string> chunks;  // written with a pause between them
    // The block's size before receive.
    uint64_t capacity;
    uint32_t length;
    bool last;
    uint32_t aux;
    // The block's size receive must leave; if it equals capacity, the data pointer must also be
    // unchanged.
    uint64_t capacityAfter;
};

// Bytes cycle through 23 values from the seed, so a shifted or misplaced byte shows up: body(3) is
// "abc" and body(24) ends back at 'a'.
std::string body(size_t n, char seed = 'a')
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i % 23);
    return s;
}

class FrameReceive : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameReceive, DecodesHeaderAndBody)
{
    const FrameCase& c = GetParam();
    Pair p;
    std::thread writer([&] {
        for (const auto& chunk : c.chunks) {
            p.peer.write(chunk);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    });
    Block block(c.capacity);
    char* before = block.data;
    // Each output starts at a value the case does not expect (last inverted, interrupted true, aux
    // a value no case uses), so passing proves receive wrote all three.
    bool last = !c.last, interrupted = true;
    uint32_t aux = 0xdeadbeef;
    std::atomic<bool> quit{false};
    uint32_t length = SocketBuffer::receive(p.client, block.data, block.capacity, last, aux, quit, interrupted);
    writer.join();
    EXPECT_FALSE(interrupted);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(last, c.last);
    EXPECT_EQ(aux, c.aux);
    EXPECT_EQ(block.capacity, c.capacityAfter);
    if (c.capacityAfter == c.capacity) { EXPECT_EQ(block.data, before); }
    std::string all;
    for (const auto& chunk : c.chunks) all += chunk;
    // The header is 12 bytes, so the bytes after the first 12 of everything written are the body
    // receive must return.
    EXPECT_EQ(std::string(block.data, length), all.substr(12));
}

// Each byte of this aux value differs, so any change to it on the way through would show.
const uint32_t kAux = 0x04030201;

INSTANTIATE_TEST_SUITE_P(
    Framing, FrameReceive,
    ::testing::Values(
        FrameCase{"EmptyBody", {header(0, 2)}, 16, 0, true, 0, 16},
        FrameCase{"LengthEqualsCapacity", {header(16, 0) + body(16)}, 16, 16, false, 0, 16},
        FrameCase{"GrowsToFrameLength", {header(5000000, 2) + body(5000000)}, 1000000, 5000000, true, 0, 5000000},
        FrameCase{"SplitHeaderAndBody",
                  {header(300, 2).substr(0, 5), header(300, 2).substr(5) + body(300).substr(0, 7), body(300).substr(7)},
                  1000,
                  300,
                  true,
                  0,
                  1000},
        FrameCase{"FlagsThreeIsLast", {header(3, 3) + "xyz"}, 16, 3, true, 0, 16},
        FrameCase{"FlagsOneIsNotLast", {header(3, 1) + "xyz"}, 16, 3, false, 0, 16},
        FrameCase{"HighBitAndLast", {header(1, 0x80000002u) + "q"}, 16, 1, true, 0, 16},
        FrameCase{"EveryBitButLast", {header(1, 0xFFFFFFFDu) + "q"}, 16, 1, false, 0, 16},
        FrameCase{"AuxPassedThroughUnconverted", {header(2, 2, kAux) + "ab"}, 16, 2, true, kAux, 16}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

// A 2000-byte frame grows the 100-byte block; the 10-byte frame after it must reuse that block,
// because receive never shrinks it.
TEST(Framing, LaterSmallFrameKeepsGrownBlock)
{
    Pair p;
    p.peer.write(header(2000, 0) + body(2000) + header(10, 2) + body(10));
    Block block(100);
    bool last, interrupted;
    uint32_t aux;
    std::atomic<bool> quit{false};
    EXPECT_EQ(SocketBuffer::receive(p.client, block.data, block.capacity, last, aux, quit, interrupted), 2000u);
    char* grown = block.data;
    EXPECT_EQ(SocketBuffer::receive(p.client, block.data, block.capacity, last, aux, quit, interrupted), 10u);
    EXPECT_EQ(block.capacity, 2000u);
    EXPECT_EQ(block.data, grown);
    EXPECT_TRUE(last);
}

// The block grows with the body's bytes as they come: a header that claims
// 48 MiB and brings ten bytes costs no 48 MiB block; a body of 3 MiB that
// comes whole is read whole through the growth steps.
TEST(Framing, BlockGrowsWithTheBytesNotWithTheClaim)
{
    bool last, interrupted;
    uint32_t aux;
    std::atomic<bool> quit{false};
    {
        Pair p;
        // 48 << 20 is 50331648, under the 67108864-byte limit, so the length check passes; the
        // peer then closes after ten body bytes.
        p.peer.write(header(48u << 20, 2) + body(10));
        p.peer.close();
        Block block(100);
        EXPECT_THROW(SocketBuffer::receive(p.client, block.data, block.capacity, last, aux, quit, interrupted),
                     ZVException);
        // Only the ten bytes that came were read, so the block never grew past its first step.
        EXPECT_LE(block.capacity, SocketBuffer::FirstGrowth);
    }
    Pair p;
    const std::string big = body(3u << 20);
    std::thread writer([&] { p.peer.write(header(static_cast<uint32_t>(big.size()), 2) + big); });
    Block block(100);
    uint32_t length = SocketBuffer::receive(p.client, block.data, block.capacity, last, aux, quit, interrupted);
    writer.join();
    ASSERT_EQ(length, big.size());
    // 3 << 20 is 3145728; the block ends at exactly the frame length, not at a rounded-up growth
    // step.
    EXPECT_EQ(block.capacity, big.size());
    EXPECT_EQ(std::string(block.data, length), big);
}

// Frames of sizes around the socket's read-ahead block, back to back: each
// is read whole and in order, whether they arrive at once or in pieces.
TEST(Framing, BackToBackFramesAroundTheReadAheadSize)
{
    // 4084 plus the 12-byte header makes 4096, so 4083, 4084 and 4085 give frames one byte under,
    // at and over that size; 0 and 12 test empty and header-sized bodies.
    const std::vector<uint32_t> sizes = {0, 1, 12, 4083, 4084, 4085, 4096, 5000, 70000, 3, 0, 4100};
    std::string wire;
    for (size_t i = 0; i < sizes.size(); ++i)
        wire += header(sizes[i], i + 1 == sizes.size() ? 2u : 0u) + body(sizes[i], static_cast<char>('a' + i));
    // Three ways to cut the same bytes: all at once, 7-byte pieces that split every header, and
    // 4090-byte pieces that split frames near the 4096 boundary.
    for (size_t piece : {wire.size(), size_t(7), size_t(4090)}) {
        Pair p;
        std::thread writer([&] {
            for (size_t at = 0; at < wire.size(); at += piece) p.peer.write(wire.substr(at, piece));
        });
        // One block serves all frames in turn, so growth from the 70000-byte frame must not spoil
        // the small frames after it.
        Block block(16);
        std::atomic<bool> quit{false};
        for (size_t i = 0; i < sizes.size(); ++i) {
            bool last = false, interrupted = false;
            uint32_t aux = 1;
            uint32_t length = SocketBuffer::receive(p.client, block.data, block.capacity, last, aux, quit, interrupted);
            ASSERT_EQ(length, sizes[i]) << "frame " << i << " piece " << piece;
            EXPECT_FALSE(interrupted);
            EXPECT_EQ(last, i + 1 == sizes.size());
            EXPECT_EQ(aux, 0u);
            EXPECT_EQ(std::string(block.data, length), body(sizes[i], static_cast<char>('a' + i))) << "frame " << i;
        }
        writer.join();
    }
}

TEST(Framing, QuitBeforeAnyByteReportsInterruption)
{
    Pair p;
    Block block(16);
    bool last = true, interrupted = false;
    uint32_t aux = 7;
    // The flag is raised before the call, so receive must return at once with length 0 and last
    // cleared, not wait on the idle socket.
    std::atomic<bool> quit{true};
    auto t0 = std::chrono::steady_clock::now();
    uint32_t length = SocketBuffer::receive(p.client, block.data, block.capacity, last, aux, quit, interrupted);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, clientchecks::endsWithin(0));
    EXPECT_TRUE(interrupted);
    EXPECT_EQ(length, 0u);
    EXPECT_FALSE(last);
}

TEST(Framing, QuitDuringBodyReportsInterruption)
{
    Pair p;
    // The header claims 100 bytes but only 10 come and the peer stays open, so only the raised
    // quit flag can end this receive.
    p.peer.write(header(100, 2) + body(10));
    Block block(16);
    bool last = false, interrupted = false;
    uint32_t aux = 0;
    std::atomic<bool> quit{false};
    std::thread raiser = raiseAfter(quit, 150);
    auto t0 = std::chrono::steady_clock::now();
    SocketBuffer::receive(p.client, block.data, block.capacity, last, aux, quit, interrupted);
    raiser.join();
    EXPECT_TRUE(interrupted);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, clientchecks::endsWithin(150));
}

// One receive into the block that must fail; check looks at its exception.
template<class Check> void ExpectReceiveFailure(Pair& p, Block& block, Check check, int32_t timeoutMs = 0)
{
    bool last, interrupted;
    uint32_t aux;
    std::atomic<bool> quit{false};
    try {
        // Every call site but one passes the default 0; only BoundedReceiveTimesOut passes a
        // time-out, 250 ms.
        SocketBuffer::receive(p.client, block.data, block.capacity, last, aux, quit, interrupted, timeoutMs);
        // Fatal assertions return from this helper, so a receive that does not throw ends it here.
        FAIL() << "no exception";
    } catch (const ZVException& e) {
        check(e);
    }
}

TEST(Framing, PeerClosingAfterHeaderIsAReceiveFailure)
{
    Pair p;
    p.peer.write(header(50, 2));
    p.peer.close();
    Block block(16);
    ExpectReceiveFailure(p, block, [](const ZVException& e) {
        // The outer message wraps the nested exception's text after "reason: ", and the nested one
        // holds it alone.
        EXPECT_EQ(textOf(e), "[] Socket Buffer receive: failed, reason: The remote peer closed socket");
        ASSERT_NE(e.getNested(), nullptr);
        EXPECT_EQ(textOf(*e.getNested()), "The remote peer closed socket");
    });
}

TEST(Framing, OversizedLengthIsRefusedBeforeAllocation)
{
    Pair p;
    // The expected text shows MaxFrameLength + 1 as 67108865; the header alone is enough for
    // receive to refuse it.
    p.peer.write(header(SocketBuffer::MaxFrameLength + 1, 2));
    Block block(16);
    char* before = block.data;
    ExpectReceiveFailure(p, block, [](const ZVException& e) {
        EXPECT_EQ(textOf(e).rfind("[] Socket Buffer receive: failed, reason: Frame length 67108865 exceeds", 0), 0u)
            << textOf(e);
    });
    // Refusal comes before any allocation, so the block keeps both its size and its pointer.
    EXPECT_EQ(block.capacity, 16u);
    EXPECT_EQ(block.data, before);
}

TEST(Framing, BoundedReceiveTimesOut)
{
    Pair p;
    Block block(16);
    auto t0 = std::chrono::steady_clock::now();
    ExpectReceiveFailure(
        p, block,
        [](const ZVException& e) {
            EXPECT_EQ(textOf(e), "[] Socket Buffer receive: failed, reason: Receive timed out after 250 ms");
        },
        250);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, clientchecks::endsWithin(250));
}

TEST(Framing, SentHeaderIsBigEndianWithLastFlag)
{
    Pair p;
    std::string b = body(300);
    SocketBuffer::send(p.client, b.data(), 300, true, 0);
    std::string h;
    EXPECT_EQ(p.peer.readHeaderAndBody(h), b);
    // 0x12c is 300 in the first four bytes, big-endian; the middle four hold flag 2 for a last
    // frame, the final four the aux value 0.
    EXPECT_EQ(rawpeer::hex(h), "00 00 01 2c 00 00 00 02 00 00 00 00");
    SocketBuffer::send(p.client, b.data(), 300, false, 0);
    EXPECT_EQ(p.peer.readHeaderAndBody(h), b);
    // With last false the flag bytes are all zero.
    EXPECT_EQ(rawpeer::hex(h), "00 00 01 2c 00 00 00 00 00 00 00 00");
}

// Header and body of a short frame leave in one write, so the peer's first
// read already holds the whole frame.
TEST(Framing, ShortFrameLeavesInOneWrite)
{
    Pair p;
    std::string b = body(300);
    SocketBuffer::send(p.client, b.data(), 300, true, 0);
    pollfd pfd{p.peer.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&pfd, 1, 5000), 1);
    char got[1024];
    // 312 is 12 header bytes plus 300 body bytes, all returned by one recv.
    ASSERT_EQ(::recv(p.peer.fd(), got, sizeof got, 0), 312);
    EXPECT_EQ(std::string(got + 12, 300), b);
}

TEST(Framing, SendToClosedPeerFails)
{
    Pair p;
    p.peer.close();
    // The first sends can still land in socket buffers before the reset is seen, so 4 MiB is sent
    // up to 50 times until one fails.
    std::string big(4 << 20, 'x');
    const std::string text = failureOf([&] {
        for (int i = 0; i < 50; ++i)
            SocketBuffer::send(p.client, big.data(), static_cast<int32_t>(big.size()), true, 0);
    });
    EXPECT_EQ(text.rfind("[] Socket Buffer send: failed, reason: Send failed: ", 0), 0u) << text;
}

// --- sockets ---

TEST(Sockets, RefusedConnectFailsWithoutWaitingOutTheTimeOut)
{
    uint16_t port;
    {
        // The listener is closed when this scope ends, so its port refuses connections.
        rawpeer::Listener l;
        port = l.port();
    }
    TCPSocket s;
    auto t0 = std::chrono::steady_clock::now();
    try {
        s.connect("127.0.0.1", port, 30);
        FAIL() << "connected";
    } catch (const ZVException& e) {
        EXPECT_EQ(textOf(e).rfind("Connect failed after timeout: ", 0), 0u) << textOf(e);
    }
    // A refusal must end the connect at once rather than after the 30-second time-out passed to
    // it.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, clientchecks::endsWithin(0));  // not the 30 s time-out
}

TEST(Sockets, UnresolvableNameIsReported)
{
    TCPSocket s;
    try {
        s.connect("bad host name!", 2000, 1);
        FAIL() << "connected";
    } catch (const ZVException& e) {
        EXPECT_EQ(textOf(e), "Unable to resolve name bad host name!");
    }
}

TEST(Sockets, ReceiveWithTimeOut)
{
    Pair p;
    char buf[12];
    bool timedOut = false;
    // Nothing was sent, so the 50 ms wait ends with 0 bytes and timedOut set.
    EXPECT_EQ(p.client.recvWithTimeOut(buf, 12, 50, timedOut), 0u);
    EXPECT_TRUE(timedOut);
    p.peer.write("abc");
    EXPECT_EQ(p.client.recvWithTimeOut(buf, 12, 2000, timedOut), 3u);
    EXPECT_FALSE(timedOut);
    p.peer.close();
    // Once the peer has closed, recvWithTimeOut throws, while the plain recv below returns 0.
    EXPECT_EQ(failureOf([&] { p.client.recvWithTimeOut(buf, 12, 2000, timedOut); }), "The remote peer closed socket");
    EXPECT_EQ(p.client.recv(buf, 12), 0);
}

TEST(Sockets, AddressesOfAConnectedSocket)
{
    Pair p;
    EXPECT_EQ(p.client.getForeignAddress(), "127.0.0.1");
    EXPECT_EQ(p.client.getForeignPort(), p.listener.port());
    EXPECT_EQ(p.client.getLocalAddress(), "127.0.0.1");
    EXPECT_NE(p.client.getLocalPort(), 0);
    EXPECT_TRUE(p.client.setSendTimeout(1000));
}

TEST(Sockets, ServerAddressOutlivesAReset)
{
    Pair p;
    // Linger on with a zero time makes close send a reset instead of an orderly shutdown.
    linger lg{1, 0};
    ::setsockopt(p.peer.fd(), SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    p.peer.close();
    char buf[4];
    bool timedOut = false;
    EXPECT_THROW(p.client.recvWithTimeOut(buf, 4, 2000, timedOut), ZVException);
    EXPECT_THROW(p.client.getForeignAddress(), ZVException);  // the system forgot the peer
    // serverAddress still yields the address even though the system no longer reports the peer.
    EXPECT_EQ(serverAddress(p.client), "127.0.0.1");
}

// A peer that never reads: the send fails once the time-out passes without
// progress, or at once when the stop flag is raised.
TEST(Sockets, SendToAPeerThatDoesNotReadEnds)
{
    const std::string big(32u << 20, 'x');
    for (bool byStop : {false, true}) {
        Pair p;
        // A small receive buffer on the peer lets the 32 MiB send fill the path and stall quickly.
        int small = 4096;
        ::setsockopt(p.peer.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        std::atomic<bool> stop{false};
        // In the stop case the send time-out is 0, so only the flag raised after 300 ms can end
        // the send.
        p.client.setSendTimeout(byStop ? 0 : 300);
        std::thread raiser([&] {
            if (!byStop) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stop = true;
        });
        auto t0 = std::chrono::steady_clock::now();
        try {
            SocketBuffer::send(p.client, big.data(), static_cast<int32_t>(big.size()), true, 0, &stop);
            ADD_FAILURE() << "the send did not fail";
        } catch (const ZVException& e) {
            EXPECT_NE(getExceptionText(e).find(byStop ? "Operation canceled" : "no progress within 300 ms"),
                      std::string::npos)
                << getExceptionText(e);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - t0, clientchecks::endsWithin(300));
        raiser.join();
    }
}

// A listener whose accept queue is full drops further connection requests,
// so a connect waits; a raised stop flag ends that wait.
TEST(Sockets, ConnectEndsOnTheStopFlag)
{
    int lfd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Backlog 0 with the four non-blocking connects below fills the accept queue, and the 100 ms
    // sleep lets them settle before the real connect.
    ASSERT_EQ(::listen(lfd, 0), 0);
    socklen_t len = sizeof a;
    ::getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fillers.push_back(f);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::atomic<bool> stop{false};
    std::thread raiser = raiseAfter(stop, 300);
    TCPSocket s;
    auto t0 = std::chrono::steady_clock::now();
    bool connected = false;
    try {
        s.connect("127.0.0.1", ntohs(a.sin_port), 30, &stop);
        connected = true;
    } catch (const ZVException& e) {
        EXPECT_NE(getExceptionText(e).find("Operation canceled"), std::string::npos) << getExceptionText(e);
    }
    auto took = std::chrono::steady_clock::now() - t0;
    raiser.join();
    for (int f : fillers) ::close(f);
    ::close(lfd);
    // Some systems still accept despite the full queue; then the stop flag was never needed and
    // the timing proves nothing.
    if (connected) GTEST_SKIP() << "the system accepted the connection despite the full queue";
    EXPECT_LT(took, clientchecks::endsWithin(300));
}

TEST(Sockets, ClosedSocketOperationsFailCleanly)
{
    TCPSocket s;
    s.close();
    // A second close on a closed socket must not fail.
    s.close();
    EXPECT_EQ(s.getHandle(), -1);
    EXPECT_THROW(s.getForeignAddress(), ZVException);
}

TEST(Sockets, ServerSocketAcceptsALoopbackClient)
{
    // Port 0 lets the system pick a free port, read back through getLocalPort.
    TCPServerSocket server("127.0.0.1", 0, 4);
    uint16_t port = server.getLocalPort();
    ASSERT_NE(port, 0);
    TCPSocket client;
    client.connect("127.0.0.1", port, 5);
    std::unique_ptr<TCPSocket> accepted = server.accept();
    client.send("ping", 4);
    char buf[4];
    bool timedOut;
    uint32_t got = 0;
    while (got < 4) got += accepted->recvWithTimeOut(buf + got, 4 - static_cast<int32_t>(got), 2000, timedOut);
    EXPECT_EQ(std::string(buf, 4), "ping");
    // The port is still held by the listening server, so a second server on it must throw.
    EXPECT_THROW(TCPServerSocket("127.0.0.1", port, 4), ZVException);  // port taken (listening)
}

}  // namespace

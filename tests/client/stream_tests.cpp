// The response stream of a query, fed by raw loopback peers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include <google/protobuf/unknown_field_set.h>
#include <sys/socket.h>

#include "tests/client/ClientChecks.h"
#include "tests/client/RawPeer.h"
#include "tools/ZVException.h"
#include "tools/ReplyBudget.h"
#include "tools/SocketBuffer.h"
#include "tools/StaticObjectsPool.h"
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

// --- the connection's reply budget ---

std::string rowsBytes(int cells, size_t textLength, bool numbers = false)
{
    Respond r;
    r.set_type(Respond::RESULT);
    r.set_status(Respond::SUCCESS);
    auto* rows = r.mutable_rows();
    rows->set_size(cells);
    auto* c = rows->add_column();
    c->set_number(0);
    for (int k = 0; k < cells; ++k) {
        c->add_isnull(false);
        if (numbers) {
            c->add_value64(int64_t(k) << 40);
            c->add_valuedouble(k * 0.5);
        } else {
            c->add_valuestring(std::string(textLength, 'x'));
        }
    }
    return r.SerializeAsString();
}

// Texts and bytes of every length up to 300: one- and two-byte lengths,
// inside and outside the string object.
std::string mixedTextsBytes()
{
    Respond r;
    r.set_type(Respond::RESULT);
    auto* rows = r.mutable_rows();
    rows->set_size(3000);
    auto* c = rows->add_column();
    c->set_number(0);
    for (int k = 0; k < 3000; ++k) {
        c->add_valuestring(std::string(size_t(k % 300), 'x'));
        if (k % 7 == 0) c->add_valuebytes(std::string(size_t(k % 150), 'y'));
    }
    return r.SerializeAsString();
}

std::string metadataBytes(int columns)
{
    Respond r;
    r.set_type(Respond::RESULT_METADATA);
    r.set_serialno(1);
    for (int k = 0; k < columns; ++k) {
        auto* m = r.mutable_metadata()->add_columnmetadata();
        m->set_name("column_" + std::to_string(k));
        m->set_label("a label long enough to leave the string object");
        m->set_type(ZelvarDataMessage::VARCHAR);
    }
    return r.SerializeAsString();
}

// Fields the parse does not know, at every level (the reply, its error,
// metadata, column descriptions, row set and columns): varints, fixed
// values, empty and long length-delimited ones, a group, a known number of
// the wrong wire type and an enum value outside its type, many times each.
std::string unknownFieldsBytes()
{
    const auto addUnknowns = [](google::protobuf::Message& m, int times) {
        google::protobuf::UnknownFieldSet* u = m.GetReflection()->MutableUnknownFields(&m);
        for (int k = 0; k < times; ++k) {
            u->AddVarint(100, static_cast<uint64_t>(k));
            u->AddFixed32(101, 7u);
            u->AddFixed64(102, 9u);
            u->AddLengthDelimited(103, "");
            u->AddLengthDelimited(104, std::string(size_t(k % 40), 'u'));
            u->AddGroup(105)->AddVarint(1, 1);
        }
    };
    Respond r;
    r.set_type(Respond::RESULT);
    r.set_serialno(1);
    r.mutable_error()->set_errormessage("e");
    addUnknowns(r, 200);
    addUnknowns(*r.mutable_error(), 50);
    auto* meta = r.mutable_metadata();
    addUnknowns(*meta, 50);
    for (int k = 0; k < 20; ++k) {
        auto* m = meta->add_columnmetadata();
        m->set_name("c");
        addUnknowns(*m, 20);
        m->GetReflection()->MutableUnknownFields(m)->AddVarint(3, 9999);  // no ColumnType
    }
    auto* rows = r.mutable_rows();
    rows->set_size(2);
    addUnknowns(*rows, 50);
    for (int k = 0; k < 30; ++k) {
        auto* c = rows->add_column();
        c->set_number(k);
        c->add_valuestring("a");
        addUnknowns(*c, 100);
        c->GetReflection()->MutableUnknownFields(c)->AddFixed32(7, 1u);  // a text field, not length-delimited
    }
    return r.SerializeAsString();
}

struct Shape {
    const char* name;
    std::string bytes;
    double minRatio;  // estimate / wire size at least
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

class EstimateShape : public ::testing::TestWithParam<Shape> {};

// The estimate is never below what the parse takes, and not far above it:
// many short texts cost many times their wire size, long texts about theirs.
TEST_P(EstimateShape, CoversTheParsedSize)
{
    const std::string& bytes = GetParam().bytes;
    Respond r;
    ASSERT_TRUE(r.ParseFromString(bytes));
    const size_t parsed = respondParsedSize(r), estimate = estimateParsedSize(bytes.data(), bytes.size());
    EXPECT_GE(estimate, parsed);
    EXPECT_LE(estimate, parsed * 2 + 4096);
    EXPECT_GE(double(estimate), GetParam().minRatio * double(bytes.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Budget, EstimateShape,
    ::testing::Values(Shape{"EmptyTexts", rowsBytes(100000, 0), 15.0}, Shape{"LongTexts", rowsBytes(3, 1 << 20), 1.0},
                      Shape{"Numbers", rowsBytes(10000, 0, true), 0.5}, Shape{"MixedTexts", mixedTextsBytes(), 1.0},
                      Shape{"Metadata", metadataBytes(1000), 1.0}, Shape{"UnknownFields", unknownFieldsBytes(), 2.0}),
    [](const ::testing::TestParamInfo<Shape>& i) { return std::string(i.param.name); });

// A small frame is charged a bound from its length alone: no bytes of that
// length, however hostile, cost more to parse. Shapes that cost the most
// per byte (groups, empty columns and column descriptions, empty texts and
// unknown fields) and random bytes, up to the small-frame length.
TEST(EstimateShape, SmallFramesCostNoMoreThanTheirLengthsBound)
{
    const auto repeat = [](const std::string& piece, size_t n) {
        std::string out;
        while (out.size() + piece.size() <= n) out += piece;
        return out;
    };
    const auto within = [](char key, const std::string& body) {
        return std::string(1, key) + static_cast<char>(body.size()) + body;
    };
    const size_t n = SmallFrameBytes;
    std::vector<std::string> frames = {
        repeat("\x0b", n),                                                    // group starts
        "\x08\x01" + repeat("\x0b\x0c", n - 2),                               // groups opened and closed
        within('\x32', repeat("\x12\x00", 120)),                              // empty columns of a row set
        within('\x32', within('\x12', repeat("\x3a\x00", 60)) + "\x08\x01"),  // empty texts
        within('\x2a', repeat("\x12\x00", 120)),                              // empty column descriptions
        repeat("\xa2\x06\x00", n),                                            // unknown empty fields
        within('\x32', repeat("\x12\x01\x0b", 80)),                           // a group in every column
    };
    std::mt19937 random(43);
    for (int i = 0; i < 20000; ++i) {
        std::string f(random() % (n + 1), '\0');
        for (char& c : f)
            c = static_cast<char>(random() % 4 == 0 ? "\x0b\x12\x32\x00\x3a\x2a"[random() % 6] : random());
        frames.push_back(f);
    }
    for (const std::string& f : frames) {
        ASSERT_LE(f.size(), n);
        const size_t bound = parsedSizeBound(f.size());
        EXPECT_GE(bound, estimateParsedSize(f.data(), f.size())) << rawpeer::hex(f);
        Respond r;
        if (r.ParsePartialFromString(f)) { EXPECT_GE(bound, respondParsedSize(r)) << rawpeer::hex(f); }
    }
    EXPECT_LT(parsedSizeBound(n), 64u * 1024u);
}

TEST(EstimateShape, MalformedBytesCostTheirLength)
{
    const std::string junk("\x32\xff\xff\xff\x0f\x01\x02", 7);
    EXPECT_GE(estimateParsedSize(junk.data(), junk.size()), junk.size());
    // A row set cut anywhere, inside a text or its length, still costs at least its bytes.
    const std::string texts = mixedTextsBytes();
    for (size_t cut : {size_t(5), size_t(9), size_t(100), texts.size() / 2 + 1, texts.size() - 3})
        EXPECT_GE(estimateParsedSize(texts.data(), cut), cut) << cut;
}

// A reader holding replies waits while the budget is spent, one holding none
// does not; a frame larger than the frame cap fails; dropping the messages
// gives every charge back.
TEST_F(Streams, BudgetHoldsTheReaderAndRefusesAFrameLargerThanItself)
{
    auto budget = std::make_shared<ReplyBudget>(1u << 20, 1u << 20);
    rs.setBudget(budget);
    std::atomic<bool> holding{false};
    rs.setBudgetWait([&] { return holding.load(); });
    rawpeer::Conn& peer = add(1, false);
    const std::string part = rowsBytes(10000, 0);  // about 570 KB parsed
    peer.write(rawpeer::frame(part, false) + rawpeer::frame(part, false) + rawpeer::frame(part, false) +
               rawpeer::frame(rowsBytes(30000, 0), true));
    bool last = false;
    EXPECT_EQ(next(last), 1);
    auto first = rs.getNextMsg(quit, last);
    ASSERT_TRUE(first);
    EXPECT_GT(budget->used(), 500000u);
    EXPECT_EQ(budget->used(), respondParsedSize(*first));
    // Holding nothing else, the reader is not held up although the budget
    // cannot take the next frame too.
    auto second = rs.getNextMsg(quit, last);
    ASSERT_TRUE(second);
    EXPECT_GT(budget->used(), budget->limit());
    second.reset();
    // Holding a reply, it waits until that is dropped.
    holding = true;
    std::atomic<bool> released{false};
    std::thread dropper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        released = true;
        holding = false;
        first.reset();
    });
    auto third = rs.getNextMsg(quit, last);
    EXPECT_TRUE(released.load()) << "the reader did not wait for the held reply";
    dropper.join();
    ASSERT_TRUE(third);
    EXPECT_EQ(budget->used(), respondParsedSize(*third));
    third.reset();
    EXPECT_EQ(budget->used(), 0u);
    const std::string text = failureOf([&] { rs.getNextMsg(quit, last); });
    EXPECT_EQ(text.rfind("A reply frame of ", 0), 0u) << text;
    EXPECT_NE(text.find("more than the 1 MiB one reply frame may take"), std::string::npos) << text;
    EXPECT_EQ(budget->used(), 0u);
}

// The cap holds a frame only beyond the budget: one over the cap is read
// while the budget has room for it; beyond, a reader holding replies waits
// for room and one holding none is refused the frame, with the budget's
// free room named.
TEST_F(Streams, AFrameOverTheCapIsReadWhileTheBudgetHasRoom)
{
    auto budget = std::make_shared<ReplyBudget>(4u << 20, 1u << 20);
    rs.setBudget(budget);
    std::atomic<bool> holding{false};
    rs.setBudgetWait([&] { return holding.load(); });
    rawpeer::Conn& peer = add(1, false);
    const std::string big = rowsBytes(30000, 0);  // about 1.7 MB parsed: over the cap
    peer.write(rawpeer::frame(big, false) + rawpeer::frame(big, false) + rawpeer::frame(big, false) +
               rawpeer::frame(big, true));
    bool last = false;
    EXPECT_EQ(next(last), 1);
    auto first = rs.getNextMsg(quit, last);
    ASSERT_TRUE(first);
    EXPECT_GT(budget->used(), budget->frameCap());
    auto second = rs.getNextMsg(quit, last);
    ASSERT_TRUE(second);
    EXPECT_LE(budget->used(), budget->limit());
    // No room for a third: held while the reader holds replies, taken once
    // one goes.
    holding = true;
    std::atomic<bool> released{false};
    std::thread dropper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        released = true;
        first.reset();
        holding = false;
    });
    auto third = rs.getNextMsg(quit, last);
    EXPECT_TRUE(released.load()) << "the reader did not wait for the held reply";
    dropper.join();
    ASSERT_TRUE(third);
    EXPECT_LE(budget->used(), budget->limit());
    // No room for the fourth and nothing to wait for: refused unparsed.
    const size_t before = budget->used();
    const std::string text = failureOf([&] { rs.getNextMsg(quit, last); });
    EXPECT_NE(text.find("more than the 1 MiB one reply frame may take and more than the connection's replies have "
                        "free (0 of 4 MiB)"),
              std::string::npos)
        << text;
    EXPECT_EQ(budget->used(), before);
    second.reset();
    third.reset();
    EXPECT_EQ(budget->used(), 0u);
}

// A failed reply tells what broke it, read from real connections: the link
// (a frame stopped part-way, a reset, the end of the stream inside a frame),
// its size (over the wire limit, over the budget and the cap), a frame that
// does not parse (an empty one neither), or none of these (a stop).
TEST_F(Streams, AFailedReplyTellsWhatBrokeIt)
{
    struct Case {
        const char* name;
        std::function<void(rawpeer::Conn&)> serve;
        ReplyFault fault;
    };
    const auto cutShort = [](rawpeer::Conn& p) { p.write(rawpeer::header(100, 2) + "abc"); };
    const Case cases[] = {
        {"stopped part-way", cutShort, ReplyFault::LinkBroken},
        {"end of stream in a frame",
         [&](rawpeer::Conn& p) {
             cutShort(p);
             p.close();
         },
         ReplyFault::LinkBroken},
        {"reset",
         [&](rawpeer::Conn& p) {
             cutShort(p);
             const linger hard{1, 0};
             ::setsockopt(p.fd(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
             p.close();
         },
         ReplyFault::LinkBroken},
        {"over the wire limit", [](rawpeer::Conn& p) { p.write(rawpeer::header(SocketBuffer::MaxFrameLength + 1, 2)); },
         ReplyFault::TooLarge},
        {"over the budget and the cap", [](rawpeer::Conn& p) { p.write(rawpeer::frame(rowsBytes(30000, 0), true)); },
         ReplyFault::TooLarge},
        {"does not parse", [](rawpeer::Conn& p) { p.write(rawpeer::frame("\xff\xff\xff", true)); },
         ReplyFault::Malformed},
        {"empty frame", [](rawpeer::Conn& p) { p.write(rawpeer::frame("", true)); }, ReplyFault::Malformed},
        {"stopped", [&](rawpeer::Conn&) { quit = true; }, ReplyFault::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quit = false;
        ZelvarProtobufResultSet stream;
        stream.setBudget(std::make_shared<ReplyBudget>(1u << 20, 1u << 20));
        std::unique_ptr<TCPSocket> s(new TCPSocket());
        s->connect("127.0.0.1", listener.port(), 5);
        s->setSendTimeout(300);  // the bound on a frame stopped part-way
        rawpeer::Conn peer = listener.accept();
        stream.addStream(std::move(s), firstMessage(1), false);
        bool last = false;
        ASSERT_TRUE(stream.getNextMsg(quit, last));
        c.serve(peer);
        try {
            stream.getNextMsg(quit, last);
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::exception& e) {
            EXPECT_EQ(replyFaultOf(e), c.fault) << getExceptionText(e);
        }
    }
}

// How far a reader whose result holds a reply reads ahead beyond the frame
// cap: with a reply queued not at all; beside only the reply being read,
// while the room left holds a frame as large for each other result that
// holds none queued. A result holding nothing, and frames within the cap,
// take the room there is.
TEST(ReplyBudgetReadAhead, AFrameOverTheCapLeavesRoomForTheResultsThatHoldNone)
{
    struct Result : BudgetReader {
        bool queued = false;   // holds a reply queued
        bool current = false;  // holds the reply the application reads
        bool wantsReply() override { return !queued; }
        std::function<bool()> mayWait()
        {
            return [this] { return queued || current; };
        }
    };
    constexpr size_t MiB = 1u << 20;
    struct Case {
        const char* name;
        size_t used, frame;
        bool queued, current, otherWants;
        bool taken;  // else it waits (until the stop)
    };
    const Case cases[] = {
        {"a reply queued, the budget empty", 0, 3 * MiB, true, false, false, false},
        {"a reply queued, a frame within the cap", 0, MiB / 2, true, false, true, true},
        {"beside the reply read, room for the other's frame", 4 * MiB, 3 * MiB, false, true, true, true},
        {"beside the reply read, no room for the other's frame", 5 * MiB, 3 * MiB, false, true, true, false},
        {"beside the reply read, no other result wanting", 5 * MiB, 3 * MiB, false, true, false, true},
        {"holding nothing", 5 * MiB, 3 * MiB, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReplyBudget budget(10 * MiB, MiB);
        Result self, other;
        self.queued = c.queued;
        self.current = c.current;
        other.queued = !c.otherWants;
        budget.enroll(&self);
        budget.enroll(&other);
        budget.chargeNow(c.used);
        std::atomic<bool> stop{false};
        std::thread stopper = raiseAfter(stop, 300);
        const ReplyBudget::Take got = budget.takeFrame(c.frame, stop, self.mayWait(), &self);
        stopper.join();
        EXPECT_EQ(got, c.taken ? ReplyBudget::Take::Taken : ReplyBudget::Take::Stopped);
        EXPECT_EQ(budget.used(), c.used + (c.taken ? c.frame : 0));
        budget.leave(&other);
        budget.leave(&self);
    }
}

// Readers charging at once never take more than the budget between them:
// the look and the charge are one step.
TEST(ReplyBudgetCharge, ConcurrentChargesNeverPassTheLimit)
{
    ReplyBudget budget(3);
    std::atomic<bool> stop{false};
    std::atomic<size_t> highest{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                ASSERT_TRUE(budget.charge(1, stop, [] { return true; }));
                size_t seen = budget.used();
                size_t high = highest.load();
                while (seen > high && !highest.compare_exchange_weak(high, seen)) {}
                budget.release(1);
            }
        });
    for (auto& r : readers) r.join();
    EXPECT_LE(highest.load(), 3u);
    EXPECT_EQ(budget.used(), 0u);
}

TEST_F(Streams, ServerFailingMidReplyIsSuspectAndAQuitIsNot)
{
    auto suspect = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<TCPSocket> s(new TCPSocket());
    s->connect("127.0.0.1", listener.port(), 5);
    peers.push_back(listener.accept());
    rs.addStream(std::move(s), firstMessage(1), false, suspect);
    bool last = false;
    EXPECT_EQ(next(last), 1);
    quit = true;
    EXPECT_THROW(next(last), ZVException);
    EXPECT_FALSE(suspect->load());
    quit = false;
    peers.back().close();
    EXPECT_THROW(next(last), ZVException);
    EXPECT_TRUE(suspect->load());
}

}  // namespace

// Golden request bytes and the connect handshake against in-process raw peers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "ProtoMessages/Generated/ZelvarMessages.pb.h"
#include "tests/client/ClientChecks.h"
#include "tests/client/RawPeer.h"
#include "tools/ZVSocketClient.h"

using namespace ZelvarData;
using clientchecks::raiseAfter;
using ZelvarDataMessage::Respond;

namespace {

// The driver text passed to every openSession call in this file.
const std::string kDriver = "ODBC version: 3.9.2.0";
// Expected as the last bytes of the connect request in ConnectRequestBytes.
const char* const kDriverHex = "4f 44 42 43 20 76 65 72 73 69 6f 6e 3a 20 33 2e 39 2e 32 2e 30";

// Serves one connection on its own thread with the given handler.
class OneShotServer {
public:
    // The peer thread accepts a single connection and runs the handler only when the accept gave a
    // valid one. A std::exception thrown in the handler is swallowed, so a failed read ends that
    // thread quietly instead of terminating the test process.
    explicit OneShotServer(std::function<void(rawpeer::Conn&)> handler)
    {
        thread_ = std::thread([this, handler] {
            rawpeer::Conn c = listener_.accept();
            if (c.valid()) {
                try {
                    handler(c);
                } catch (const std::exception&) {}
            }
        });
    }
    // The join makes every variable the handler wrote visible to the test once the server object
    // is gone. Tests that read such variables later therefore scope the server in a block.
    ~OneShotServer() { thread_.join(); }
    uint16_t port() const { return listener_.port(); }
    // Matches the "host:port" prefix the client puts on its handshake error texts.
    std::string label() const { return "127.0.0.1:" + std::to_string(port()); }

private:
    // Declared before thread_, so it is constructed, and its port known, before the thread that
    // accepts on it starts.
    rawpeer::Listener listener_;
    std::thread thread_;
};

// The reply is always of type CONNECTED; fill sets the rest. SerializeAsString needs every
// required field set, while the partial form skips that check.
std::string replyWith(const std::function<void(Respond&)>& fill, bool partial = false)
{
    Respond r;
    r.set_type(Respond::CONNECTED);
    fill(r);
    return partial ? r.SerializePartialAsString() : r.SerializeAsString();
}

TEST(GoldenRequests, ConnectRequestBytes)
{
    std::string captured;
    // captured is assigned before the reply is written, so once openSession returns true the
    // capture is complete.
    OneShotServer server([&](rawpeer::Conn& c) {
        std::string h;
        std::string b = c.readHeaderAndBody(h);
        captured = h + b;
        c.write(rawpeer::frame(replyWith([](Respond& r) { r.set_status(Respond::SUCCESS); }), true));
    });
    ZVSocketClient client("127.0.0.1", server.port(), 5);
    std::string session = "1", version, error;
    ASSERT_TRUE(client.openSession(session, version, "db", "u", "", kDriver, error)) << error;
    EXPECT_EQ(rawpeer::hex(captured), std::string("00 00 00 2d 00 00 00 02 00 00 00 00 "
                                                  "08 01 12 04 08 00 18 01 1a 01 31 22 20 0a 02 64 62 12 01 75 1a 00 "
                                                  "22 15 ") +
                                          kDriverHex);
}

// name becomes the test-name suffix, force is the value passed to sendQuery, and priorityHex is
// the byte expected for the request mode.
struct QueryCase {
    const char* name;
    int32_t force;
    const char* priorityHex;
};

class GoldenQuery : public ::testing::TestWithParam<QueryCase> {};

TEST_P(GoldenQuery, QueryRequestBytes)
{
    // No peer thread is needed. sendQuery must return 0 after connecting and writing while the
    // listener's backlog holds the connection, which is accepted only afterwards.
    rawpeer::Listener listener;
    ZVSocketClient client("127.0.0.1", listener.port(), 5);
    std::unique_ptr<TCPSocket> holder;
    // An embedded NUL cuts the session id; the statement is sent whole.
    ASSERT_EQ(client.sendQuery(std::string("S1\0x", 4), "select 1", "", holder, GetParam().force), 0);
    // The holder keeps the client's socket, and so the connection, open while the peer reads from
    // it.
    ASSERT_TRUE(holder);
    rawpeer::Conn c = listener.accept();
    std::string h;
    std::string b = c.readHeaderAndBody(h);
    EXPECT_EQ(rawpeer::hex(h), "00 00 00 1c 00 00 00 02 00 00 00 00");
    EXPECT_EQ(rawpeer::hex(b), std::string("08 00 12 12 08 00 12 08 73 65 6c 65 63 74 20 31 18 00 22 02 08 ") +
                                   GetParam().priorityHex + " 1a 02 53 31 32 00");
}

// A force of 0 gives the "00" byte and 7 gives "01", so any nonzero force is expected to select
// the same mode.
INSTANTIATE_TEST_SUITE_P(Requests, GoldenQuery,
                         ::testing::Values(QueryCase{"NonForce", 0, "00"}, QueryCase{"Force", 7, "01"}),
                         [](const ::testing::TestParamInfo<QueryCase>& i) { return std::string(i.param.name); });

// The request goes out in pieces around the statement's bytes; together they
// are the whole request's encoding for every length (the length varints grow
// at 128 and 16384 bytes) and for any bytes in the statement.
TEST(GoldenRequests, QueryRequestOfAnyLengthIsTheWholeRequestEncoded)
{
    // Besides the varint steps, 0 bytes covers the empty statement and 3u << 20 (3145728 bytes) a
    // large one.
    const size_t lengths[] = {0, 1, 100, 127, 128, 16383, 16384, 3u << 20};
    for (size_t n : lengths) {
        std::string sql(n, 'q');
        // Every 997th byte becomes i % 256. For example, i = 0 gives a NUL and i = 997 gives 229,
        // so the statement holds NULs and high bytes.
        for (size_t i = 0; i < n; i += 997) sql[i] = static_cast<char>(i % 256);
        // Odd lengths also send a host list, so both an empty and a filled hosts field are
        // compared.
        const std::string hosts = n % 2 ? "h1:1,h2:2" : "";
        // The expected bytes come from protobuf encoding the same request in one piece; a force of
        // 1 corresponds to the Force mode set here.
        ZelvarDataMessage::Request whole;
        whole.set_type(ZelvarDataMessage::Request::QUERY);
        auto* query = whole.mutable_query();
        query->set_format(ZelvarDataMessage::Query::SQL);
        query->set_sqlquery(sql);
        query->set_outputformat(ZelvarDataMessage::Query::CSV);
        query->mutable_priority()->set_requestmode(ZelvarDataMessage::Query_QueryPriority::Force);
        whole.set_sessionid("S7");
        whole.set_hosts(hosts);
        std::string body;
        {
            OneShotServer server([&](rawpeer::Conn& c) { body = c.readFrame(); });
            ZVSocketClient client("127.0.0.1", server.port(), 5);
            std::unique_ptr<TCPSocket> holder;
            ASSERT_EQ(client.sendQuery("S7", sql, hosts, holder, 1), 0) << n;
        }
        // Comparing inside EXPECT_TRUE reports a mismatch without printing both multi-megabyte
        // bodies.
        EXPECT_TRUE(body == whole.SerializePartialAsString()) << "statement of " << n << " bytes";
    }
}

// A dotted server is looked up once, a named one at each connect: both reach
// the server and record its dotted address.
TEST(GoldenRequests, QueryGoesToADottedOrANamedServer)
{
    for (const char* host : {"127.0.0.1", "localhost"}) {
        rawpeer::Listener listener;
        ZVSocketClient client(host, listener.port(), 5);
        // A second send through the same client covers the state the first lookup left behind.
        for (int i = 0; i < 2; ++i) {
            std::unique_ptr<TCPSocket> holder;
            ASSERT_EQ(client.sendQuery("S1", "select 1", "", holder, 1), 0) << host;
            ASSERT_TRUE(holder);
            EXPECT_EQ(holder->connectedAddress(), "127.0.0.1") << host;
            rawpeer::Conn c = listener.accept();
            std::string h;
            // Only the leading body bytes are compared; they are the same as the start of the
            // golden query body above.
            EXPECT_EQ(rawpeer::hex(c.readHeaderAndBody(h)).substr(0, 5), "08 00") << host;
        }
    }
}

TEST(GoldenRequests, PingRequestBytes)
{
    rawpeer::Listener listener;
    ZVSocketClient client("127.0.0.1", listener.port(), 5);
    std::unique_ptr<TCPSocket> holder;
    // The text given to ping is expected at the end of the request body.
    ASSERT_EQ(client.ping("h:2000", holder), 0);
    rawpeer::Conn c = listener.accept();
    std::string h;
    std::string b = c.readHeaderAndBody(h);
    EXPECT_EQ(rawpeer::hex(h), "00 00 00 15 00 00 00 02 00 00 00 00");
    EXPECT_EQ(rawpeer::hex(b), "08 09 12 07 08 00 12 01 64 18 00 1a 00 32 06 68 3a 32 30 30 30");
}

// --- the connect handshake ---

struct HandshakeCase {
    // name becomes the test-name suffix; serve plays the server side on the OneShotServer thread.
    const char* name;
    std::function<void(rawpeer::Conn&)> serve;
    bool ok;
    std::string errorSuffix;  // after "127.0.0.1:PORT sendConnectRequest - "
    std::string session;      // session id afterwards
    std::string version;      // server version afterwards
};

// The client's request frame is read in full before the reply goes out.
void answer(rawpeer::Conn& c, const std::string& body)
{
    c.readFrame();
    c.write(rawpeer::frame(body, true));
}

class Handshake : public ::testing::TestWithParam<HandshakeCase> {};

// session, version and error start as "S0", "V0" and "untouched". A failing case can therefore
// show that session and version are left alone, and a successful one that error is never written.
TEST_P(Handshake, Outcome)
{
    const HandshakeCase& hc = GetParam();
    OneShotServer server(hc.serve);
    ZVSocketClient client("127.0.0.1", server.port(), 5);
    // The PeerNeverAnswers case expects this 2000 ms value in its timeout message.
    client.setHandshakeTimeoutMillis(2000);
    std::string session = "S0", version = "V0", error = "untouched";
    bool ok = client.openSession(session, version, "db", "u", "p", kDriver, error);
    EXPECT_EQ(ok, hc.ok);
    if (hc.ok) {
        EXPECT_EQ(error, "untouched");
    } else {
        EXPECT_EQ(error, server.label() + " sendConnectRequest - " + hc.errorSuffix);
    }
    EXPECT_EQ(session, hc.session);
    EXPECT_EQ(version, hc.version);
}

// Longer than the connect request, to show the reply is not read into a buffer sized by what was
// sent.
const std::string kBigVersion(10000, 'v');
// The largest version a handshake frame may hold, and one byte past its bound.
const std::string kLargestVersion(ZVSocketClient::HandshakeFrameBytes - 64, 'v');
const std::string kOverlongVersion(ZVSocketClient::HandshakeFrameBytes, 'v');

// A handshake answer under the frame bound whose parse would take many times its length.
std::string swollenHandshake()
{
    // Each unknown varint field with number 100 and value 0 takes three bytes on the wire: a
    // two-byte tag and a one-byte zero. The 300000 fields thus account for 900000 bytes of the
    // reply, far less than their parsed form.
    Respond r;
    r.set_status(Respond::SUCCESS);
    r.set_sessionid("T3");
    google::protobuf::UnknownFieldSet* u = r.GetReflection()->MutableUnknownFields(&r);
    for (int k = 0; k < 300000; ++k) u->AddVarint(100, 0);
    return r.SerializePartialAsString();
}

INSTANTIATE_TEST_SUITE_P(
    Requests, Handshake,
    ::testing::Values(
        HandshakeCase{"RefusedWithMessage",
                      [](rawpeer::Conn& c) {
                          // The expected error keeps "100%s" exactly as the server sent it.
                          answer(c, replyWith([](Respond& r) {
                                     r.set_status(Respond::FAILURE);
                                     r.mutable_error()->set_errormessage("bad password 100%s");
                                 }));
                      },
                      false, "Error from server 127.0.0.1, bad password 100%s", "S0", "V0"},
        HandshakeCase{"RefusedWithoutError", [](rawpeer::Conn& c) { answer(c, replyWith([](Respond&) {})); }, false,
                      "Error from server 127.0.0.1, General error", "S0", "V0"},
        HandshakeCase{"BusyCountsAsAccepted",
                      [](rawpeer::Conn& c) {
                          // SERVER_BUSY still makes openSession return true and take the session
                          // id and version.
                          answer(c, replyWith([](Respond& r) {
                                     r.set_status(Respond::SERVER_BUSY);
                                     r.set_sessionid("T1");
                                     r.set_serverversion("ZelvarServer 3.4.2 - rev 1");
                                 }));
                      },
                      true, "", "T1", "ZelvarServer 3.4.2 - rev 1"},
        HandshakeCase{
            "SuccessWithoutSessionId",
            [](rawpeer::Conn& c) { answer(c, replyWith([](Respond& r) { r.set_status(Respond::SUCCESS); })); }, true,
            "", "", ""},
        HandshakeCase{"ReplyLongerThanRequest",
                      [](rawpeer::Conn& c) {
                          answer(c, replyWith([](Respond& r) {
                                     r.set_status(Respond::SUCCESS);
                                     r.set_sessionid("T2");
                                     r.set_serverversion(kBigVersion);
                                 }));
                      },
                      true, "", "T2", kBigVersion},
        HandshakeCase{"LargestReplyReads",
                      [](rawpeer::Conn& c) {
                          // The largest version that fits must still read, so the bound is not
                          // tripped just below it.
                          answer(c, replyWith([](Respond& r) {
                                     r.set_status(Respond::SUCCESS);
                                     r.set_sessionid("T4");
                                     r.set_serverversion(kLargestVersion);
                                 }));
                      },
                      true, "", "T4", kLargestVersion},
        HandshakeCase{
            "ReplyOverTheFrameBound",
            [](rawpeer::Conn& c) {
                // This reply's frame is over the bound, so it is refused on receive and session
                // and version stay untouched.
                answer(c, replyWith([](Respond& r) {
                           r.set_status(Respond::SUCCESS);
                           r.set_sessionid("T5");
                           r.set_serverversion(kOverlongVersion);
                       }));
            },
            false, "[] Socket Buffer receive: failed, reason: Frame length 1048588 exceeds the limit of 1048576 bytes",
            "S0", "V0"},
        HandshakeCase{"ReplyParsedOverTheCap", [](rawpeer::Conn& c) { answer(c, swollenHandshake()); }, false,
                      "Handshake reply of 900006 bytes would take 9600256 bytes parsed, more than 4194304", "S0", "V0"},
        HandshakeCase{"ReplyWithoutType",
                      [](rawpeer::Conn& c) {
                          // The plain serializer would require the type field, so the partial form
                          // is used to produce a reply the client must refuse to parse.
                          Respond r;
                          r.set_status(Respond::SUCCESS);
                          answer(c, r.SerializePartialAsString());
                      },
                      false, "Error in protobuf parse. Buffer received from host 127.0.0.1", "S0", "V0"},
        HandshakeCase{"PeerClosesWithoutAnswer", [](rawpeer::Conn& c) { c.readFrame(); }, false,
                      "[] Socket Buffer receive: failed, reason: The remote peer closed socket", "S0", "V0"},
        HandshakeCase{"PeerNeverAnswers",
                      [](rawpeer::Conn& c) {
                          // The connection is held open up to 10000 ms, longer than the 2000 ms
                          // receive timeout, so the client's timeout fires first.
                          c.readFrame();
                          c.waitForClose(10000);
                      },
                      false, "[] Socket Buffer receive: failed, reason: Receive timed out after 2000 ms", "S0", "V0"}),
    [](const ::testing::TestParamInfo<HandshakeCase>& i) { return std::string(i.param.name); });

TEST(HandshakeStop, StopFlagEndsTheWait)
{
    OneShotServer server([](rawpeer::Conn& c) {
        c.readFrame();
        c.waitForClose(10000);
    });
    ZVSocketClient client("127.0.0.1", server.port(), 5);
    std::atomic<bool> stop{false};
    // The stop flag is raised after 200 ms. No handshake timeout is set here, so only the flag can
    // end the wait within the checked bound.
    std::thread raiser = raiseAfter(stop, 200);
    std::string session = "S0", version, error;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.openSession(session, version, "db", "u", "p", kDriver, error, &stop));
    raiser.join();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, clientchecks::endsWithin(200));
    EXPECT_EQ(error, server.label() + " sendConnectRequest - Receive interrupted by quit signal");
}

TEST(HandshakeUnreachable, ConnectFailureText)
{
    // The listener closes when this block ends, leaving a port with no server behind it.
    uint16_t port;
    {
        rawpeer::Listener l;
        port = l.port();
    }
    ZVSocketClient client("127.0.0.1", port, 5);
    std::string session = "S0", version, error;
    EXPECT_FALSE(client.openSession(session, version, "db", "u", "p", kDriver, error));
    std::string prefix = "127.0.0.1:" + std::to_string(port) + " connect - Connect failed after timeout: ";
    // rfind with position 0 is a prefix test; the text after the prefix is not pinned.
    EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
    EXPECT_EQ(session, "S0");
}

// The request carries the caller's id "S", and the "T" in the reply does not replace it. Only the
// server version is taken from the reply.
TEST(Reconnect, KeepsCallersSessionIdAndTakesVersion)
{
    std::string sentSession;
    OneShotServer server([&](rawpeer::Conn& c) {
        ZelvarDataMessage::Request req;
        req.ParseFromString(c.readFrame());
        sentSession = req.sessionid();
        c.write(rawpeer::frame(replyWith([](Respond& r) {
                                   r.set_status(Respond::SUCCESS);
                                   r.set_sessionid("T");
                                   r.set_serverversion("ZelvarServer 3.4.9 - rev 2");
                               }),
                               true));
    });
    ZVSocketClient client("127.0.0.1", server.port(), 5);
    const std::string session = "S";
    std::string version, error;
    EXPECT_TRUE(client.reconnect(session, version, "db", "u", "p", kDriver, error));
    EXPECT_EQ(session, "S");
    EXPECT_EQ(version, "ZelvarServer 3.4.9 - rev 2");
    EXPECT_EQ(sentSession, "S");
}

TEST(SendQuery, UnreachableServerEmptiesTheHolder)
{
    // live never accepts; the backlog alone lets good.sendQuery connect and write.
    rawpeer::Listener live;
    uint16_t deadPort;
    {
        rawpeer::Listener l;
        deadPort = l.port();
    }
    std::unique_ptr<TCPSocket> holder;
    ZVSocketClient good("127.0.0.1", live.port(), 5);
    ASSERT_EQ(good.sendQuery("S", "q", "", holder, 1), 0);
    ASSERT_TRUE(holder);
    ZVSocketClient dead("127.0.0.1", deadPort, 5);
    // A failure returns 1 and empties the holder rather than leaving it with the earlier
    // connection. ping behaves the same way on the next line.
    EXPECT_EQ(dead.sendQuery("S", "select '100%d'", "", holder, 1), 1);
    EXPECT_FALSE(holder);
    EXPECT_EQ(dead.ping("", holder), 1);
    EXPECT_FALSE(holder);
}

}  // namespace

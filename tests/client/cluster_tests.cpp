// Dispatch, fail-over and reconnect against real test-server processes on
// 127.0.0.2.. (one process per server, fault modes chosen per server).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <memory>
#include <thread>

#include "tests/client/ClientChecks.h"
#include "tests/client/TestServerProcess.h"
#include "tools/HostPool.h"
#include "tools/ZVException.h"

using namespace ZelvarData;
using clientchecks::failureOf;
using clientchecks::raiseAfter;
using zvtest::TestServerProcess;

namespace {

const std::string kDriver = "ODBC version: 3.9.2.0";
const std::string kSeed = "CREATE TABLE t(id INTEGER PRIMARY KEY, name VARCHAR(20));"
                          "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2500)"
                          " INSERT INTO t SELECT x, 'n' || x FROM c;";

class Cluster : public ::testing::Test {
protected:
    std::string dir;
    std::vector<std::unique_ptr<TestServerProcess>> servers;

    void SetUp() override
    {
        char tmpl[] = "/tmp/zvclientXXXXXX";
        dir = ::mkdtemp(tmpl);
    }
    void TearDown() override
    {
        servers.clear();
        std::filesystem::remove_all(dir);
    }
    TestServerProcess& start(std::vector<std::string> args)
    {
        size_t i = servers.size();
        std::string host = "127.0.0." + std::to_string(2 + i);
        args.insert(args.end(), {"--exec", kSeed, "--rows-per-frame", "1000"});
        servers.push_back(std::make_unique<TestServerProcess>(host, args, dir + "/req" + std::to_string(i) + ".log"));
        return *servers.back();
    }
    std::string hosts() const
    {
        std::string h;
        for (const auto& s : servers) h += (h.empty() ? "" : ";") + s->address();
        return h;
    }
    // A connected load-aware pool over every started server.
    std::unique_ptr<LoadAwareHostPool> connect(bool expectOk = true)
    {
        auto pool = std::make_unique<LoadAwareHostPool>("db", "u", "p", kDriver);
        pool->setReconnectPause(200, 100);  // the default 20 s pause, in short slices
        EXPECT_TRUE(pool->setHosts(hosts(), false)) << pool->getLastError();
        EXPECT_EQ(pool->do_connect(), expectOk) << pool->getLastError();
        return pool;
    }
    // Reads the whole reply; returns the number of rows.
    static long drain(ZelvarProtobufResultSet& rs, long* idSum = nullptr)
    {
        std::atomic<bool> quit{false};
        bool last = false;
        long rows = 0;
        bool first = true;
        while (auto m = rs.getNextMsg(quit, last)) {
            if (first) {
                EXPECT_EQ(m->serialno(), 1);
                first = false;
                continue;
            }
            const auto& set = m->rows();
            rows += set.size();
            if (idSum && set.column_size() > 0)
                for (int r = 0; r < set.size(); ++r) *idSum += set.column(0).value32(r);
        }
        return rows;
    }
    static bool waitFor(const std::function<bool()>& cond, int seconds = 15)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (cond()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return cond();
    }
};

TEST_F(Cluster, ClientStreamsEveryRow)
{
    for (int i = 0; i < 3; ++i) start({});
    auto pool = connect();
    EXPECT_EQ(pool->getServerVersion(), "ZelvarServer 3.4.2 - rev 1");
    ZelvarProtobufResultSet rs;
    ASSERT_TRUE(pool->do_query("select id, name from t order by id", &rs, true));
    long sum = 0;
    EXPECT_EQ(drain(rs, &sum), 2500);
    EXPECT_EQ(sum, 2500L * 2501 / 2);
    size_t queries = 0;
    for (auto& s : servers) {
        for (const auto& r : s->requests())
            if (r.type == "QUERY") {
                ++queries;
                EXPECT_EQ(r.mode, "NonForce");
                EXPECT_EQ(r.hosts, hosts());
            }
    }
    EXPECT_EQ(queries, 1u);
}

TEST_F(Cluster, SuccessiveQueriesGoRoundRobin)
{
    for (int i = 0; i < 3; ++i) start({});
    auto pool = connect();
    std::vector<size_t> order;
    for (int q = 0; q < 6; ++q) {
        ZelvarProtobufResultSet rs;
        ASSERT_TRUE(pool->do_query("select 1", &rs, true));
        EXPECT_EQ(drain(rs), 1);
        for (size_t i = 0; i < servers.size(); ++i)
            if (servers[i]->count("QUERY") > static_cast<size_t>(std::count(order.begin(), order.end(), i)))
                order.push_back(i);
    }
    ASSERT_EQ(order.size(), 6u);
    for (size_t q = 1; q < order.size(); ++q) EXPECT_EQ(order[q], (order[q - 1] + 1) % 3);
}

TEST_F(Cluster, BusyAtNonForceThenForcedOnTheFirst)
{
    for (int i = 0; i < 3; ++i) start({"--fault", "busy"});
    auto pool = connect();
    ZelvarProtobufResultSet rs;
    ASSERT_TRUE(pool->do_query("select 2", &rs, false));
    EXPECT_EQ(drain(rs), 1);
    size_t nonForce = 0, force = 0;
    int forcedOn = -1;
    for (size_t i = 0; i < servers.size(); ++i) {
        EXPECT_EQ(servers[i]->count("QUERY", "NonForce"), 1u);
        nonForce += servers[i]->count("QUERY", "NonForce");
        if (servers[i]->count("QUERY", "Force")) forcedOn = static_cast<int>(i);
        force += servers[i]->count("QUERY", "Force");
    }
    EXPECT_EQ(nonForce, 3u);
    EXPECT_EQ(force, 1u);
    ASSERT_GE(forcedOn, 0);
    // The forced server is the one the NonForce pass started with: the next
    // query starts one server further on.
    EXPECT_EQ(pool->countAliveHosts(), 3);
    ZelvarProtobufResultSet rs2;
    ASSERT_TRUE(pool->do_query("select 3", &rs2, false));
    drain(rs2);
    bool nextIsAfterForced = false;
    for (const auto& r : servers[(forcedOn + 1) % 3]->requests())
        if (r.text == "select 3" && r.mode == "NonForce") nextIsAfterForced = true;
    EXPECT_TRUE(nextIsAfterForced);
}

TEST_F(Cluster, BusyAtForceMarksServersDead)
{
    for (int i = 0; i < 3; ++i) start({"--fault", "busy-always"});
    auto pool = connect();
    ZelvarProtobufResultSet rs;
    EXPECT_FALSE(pool->do_query("select 4", &rs, true));
    EXPECT_EQ(rs.streamCount(), 0u);
    EXPECT_EQ(pool->countAliveHosts(), 0);
}

TEST_F(Cluster, ConnectSweepPassesTheSessionAlong)
{
    start({"--session-id", "A"});
    start({"--fault", "refuse-login"});
    start({"--session-id", "C"});
    auto pool = connect();
    EXPECT_EQ(pool->getSessionId(), "C");
    EXPECT_TRUE(pool->hostAt(0).alive.load());
    EXPECT_FALSE(pool->hostAt(1).alive.load());
    EXPECT_TRUE(pool->hostAt(2).alive.load());
    EXPECT_EQ(servers[0]->requests().at(0).session, "1");
    EXPECT_EQ(servers[1]->requests().at(0).session, "A");
    EXPECT_EQ(servers[2]->requests().at(0).session, "A");
    EXPECT_EQ(servers[0]->requests().at(0).user, "u");
    EXPECT_EQ(servers[0]->requests().at(0).instance, "db");
    EXPECT_EQ(servers[0]->requests().at(0).text, kDriver);
}

TEST_F(Cluster, AllHandshakesFailingJoinTheirErrors)
{
    start({"--fault", "refuse-login", "--refuse-message", "no entry"});
    start({"--user", "someone-else"});
    auto& gone = start({});
    gone.stop();  // nothing listens there any more
    auto pool = connect(false);
    std::string e = pool->getLastError();
    std::string expected =
        "connection to all hosts failed / all hosts marked as non-responsive : " + servers[0]->address() +
        " sendConnectRequest - Error from server 127.0.0.2, no entry ; " + servers[1]->address() +
        " sendConnectRequest - Error from server 127.0.0.3, Invalid user name or password ; " + servers[2]->address() +
        " connect - Connect failed after timeout: ";
    EXPECT_EQ(e.rfind(expected, 0), 0u) << e;
    EXPECT_EQ(e.substr(e.size() - 3), " ; ");
    EXPECT_EQ(pool->getSessionId(), "1");
    EXPECT_FALSE(pool->reconnectThreadStarted());
}

TEST_F(Cluster, DeadServerIsSkippedAndBroughtBack)
{
    start({});
    start({"--fault", "refuse-login", "--fault-count", "2"});
    start({});
    auto pool = std::make_unique<LoadAwareHostPool>("db", "u", "p", kDriver);
    pool->setReconnectPause(30, 100);  // sweep, pause 3 s, sweep
    ASSERT_TRUE(pool->setHosts(hosts(), false));
    ASSERT_TRUE(pool->do_connect());
    EXPECT_FALSE(pool->hostAt(1).alive.load());
    // The thread's first sweep is refused too; until the next one, queries skip it.
    ASSERT_TRUE(waitFor([&] { return servers[1]->count("CONNECT") >= 2; }));
    for (int q = 0; q < 4; ++q) {
        ZelvarProtobufResultSet rs;
        ASSERT_TRUE(pool->do_query("select 5", &rs, true));
        drain(rs);
    }
    EXPECT_EQ(servers[1]->count("QUERY"), 0u);
    ASSERT_TRUE(waitFor([&] { return pool->hostAt(1).alive.load(); }));
    for (int q = 0; q < 3; ++q) {
        ZelvarProtobufResultSet rs;
        ASSERT_TRUE(pool->do_query("select 6", &rs, true));
        drain(rs);
    }
    EXPECT_EQ(servers[1]->count("QUERY"), 1u);
    // The pool keeps its own session id after the reconnect.
    for (const auto& r : servers[1]->requests())
        if (r.type == "QUERY") { EXPECT_EQ(r.session, pool->getSessionId()); }
}

TEST_F(Cluster, ServerDyingMidClusterFailsOver)
{
    for (int i = 0; i < 3; ++i) start({});
    auto pool = connect();
    servers[1]->stop();
    for (int q = 0; q < 4; ++q) {
        ZelvarProtobufResultSet rs;
        ASSERT_TRUE(pool->do_query("select 7", &rs, true));
        EXPECT_EQ(drain(rs), 1);
    }
    EXPECT_FALSE(pool->hostAt(1).alive.load());
    EXPECT_EQ(pool->countAliveHosts(), 2);
}

TEST_F(Cluster, LiveServerIsRefreshedOnlyAfterAnHour)
{
    start({});
    start({});
    std::atomic<double> clock{1000000.0};
    auto pool = std::make_unique<LoadAwareHostPool>("db", "u", "p", kDriver);
    pool->setClock([&] { return clock.load(); });
    pool->setReconnectPause(1, 20);
    ASSERT_TRUE(pool->setHosts(hosts(), false));
    ASSERT_TRUE(pool->do_connect());
    clock = 1000000.0 + 3600.0;  // exactly an hour: not yet due
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(servers[0]->count("CONNECT"), 1u);
    clock = 1000000.0 + 3600.5;
    EXPECT_TRUE(waitFor([&] { return servers[0]->count("CONNECT") == 2 && servers[1]->count("CONNECT") == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(servers[0]->count("CONNECT"), 2u);  // refreshed once, stamped with the sweep's time
}

TEST_F(Cluster, BadFirstFrameRaisesWithoutFailOver)
{
    for (int i = 0; i < 3; ++i) start({"--fault", "garbage"});
    auto pool = connect();
    ZelvarProtobufResultSet rs;
    EXPECT_EQ(failureOf([&] {
                  pool->do_query("select 8", &rs, true);
              }).rfind("Error - protobuf parse respond failure from server: 127.0.0.", 0),
              0u);
    size_t queries = 0;
    for (auto& s : servers) queries += s->count("QUERY");
    EXPECT_EQ(queries, 1u);
    EXPECT_EQ(pool->countAliveHosts(), 3);
    EXPECT_EQ(rs.streamCount(), 0u);
}

TEST_F(Cluster, OversizedFirstFrameIsRefused)
{
    start({"--fault", "oversize"});
    auto pool = connect();
    ZelvarProtobufResultSet rs;
    EXPECT_NE(failureOf([&] { pool->do_query("select 9", &rs, true); }).find("exceeds the limit of 67108864 bytes"),
              std::string::npos);
}

TEST_F(Cluster, ServerClosingMidReply)
{
    start({"--fault", "close-after", "--fault-frames", "2"});
    auto pool = connect();
    ZelvarProtobufResultSet rs;
    ASSERT_TRUE(pool->do_query("select id from t", &rs, true));
    std::atomic<bool> quit{false};
    bool last = false;
    ASSERT_TRUE(rs.getNextMsg(quit, last));  // metadata
    auto rows = rs.getNextMsg(quit, last);   // first row set
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->rows().size(), 1000);
    EXPECT_FALSE(last);
    EXPECT_EQ(failureOf([&] { rs.getNextMsg(quit, last); }),
              "[] Socket Buffer receive: failed, reason: The remote peer closed socket");
}

TEST_F(Cluster, DribbledAndDelayedFramesArriveWhole)
{
    start({"--fault", "dribble", "--dribble-us", "10", "--fault", "delay", "--delay-ms", "20"});
    auto pool = connect();
    ZelvarProtobufResultSet rs;
    ASSERT_TRUE(pool->do_query("select id, name from t where id <= 50", &rs, true));
    long sum = 0;
    EXPECT_EQ(drain(rs, &sum), 50);
    EXPECT_EQ(sum, 50L * 51 / 2);
}

TEST_F(Cluster, ServerErrorIsTheStreamsFirstMessage)
{
    start({});
    auto pool = connect();
    ZelvarProtobufResultSet rs;
    ASSERT_TRUE(pool->do_query("select * from no_such_table", &rs, true));
    std::atomic<bool> quit{false};
    bool last = false;
    auto m = rs.getNextMsg(quit, last);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type(), ZelvarDataMessage::Respond::STATUS);
    EXPECT_EQ(m->status(), ZelvarDataMessage::Respond::FAILURE);
    EXPECT_EQ(m->error().errormessage(), "no such table: no_such_table");
    EXPECT_TRUE(last);
    EXPECT_FALSE(rs.getNextMsg(quit, last));
}

TEST_F(Cluster, SilentServerDoesNotHangTheConnect)
{
    start({"--fault", "hang", "--fault-on", "connect"});
    auto pool = std::make_unique<LoadAwareHostPool>("db", "u", "p", kDriver);
    pool->setHandshakeTimeoutMillis(500);
    ASSERT_TRUE(pool->setHosts(hosts(), false));
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(pool->do_connect());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, clientchecks::endsWithin(500));
    EXPECT_NE(pool->getLastError().find("Receive timed out after 500 ms ; "), std::string::npos)
        << pool->getLastError();
}

// Servers that are silent at the handshake are each asked once and waited
// for together: the connect ends one handshake time-out after it began,
// whatever their number, and a reply that comes late on the first ask's
// connection is still read.
TEST_F(Cluster, SilentServersShareOneHandshakeTimeOut)
{
    const int32_t timeoutMillis = 10000;
    struct Case {
        const char* name;
        bool lateAnswer;  // the first server answers after 4 s
    };
    for (const Case& c : {Case{"all silent", false}, Case{"one answers late", true}}) {
        SCOPED_TRACE(c.name);
        servers.clear();
        if (c.lateAnswer)
            start({"--fault", "delay", "--delay-ms", "4000", "--fault-on", "connect"});
        else
            start({"--fault", "hang", "--fault-on", "connect"});
        start({"--fault", "hang", "--fault-on", "connect"});
        start({"--fault", "hang", "--fault-on", "connect"});
        // The request logs of the servers of one address carry on from case to case.
        std::vector<size_t> before;
        for (auto& server : servers) before.push_back(server->count("CONNECT"));
        auto pool = std::make_unique<LoadAwareHostPool>("db", "u", "p", kDriver);
        pool->setReconnectPause(600, 100);
        pool->setHandshakeTimeoutMillis(timeoutMillis);
        ASSERT_TRUE(pool->setHosts(hosts(), false));
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(pool->do_connect(), c.lateAnswer) << pool->getLastError();
        EXPECT_LT(std::chrono::steady_clock::now() - t0, clientchecks::endsWithin(timeoutMillis));
        // Each asked once (the reconnect thread asks the silent ones again
        // once a server answered).
        for (size_t i = 0; i < (c.lateAnswer ? 1 : servers.size()); ++i)
            EXPECT_EQ(servers[i]->count("CONNECT"), before[i] + 1) << i;
        if (c.lateAnswer) {
            EXPECT_TRUE(pool->hostAt(0).alive.load());
            EXPECT_EQ(pool->getSessionId(), "session-" + servers[0]->address());
        } else {
            ASSERT_EQ(pool->getConnectFailures().size(), 3u);
            for (const ConnectFailure& f : pool->getConnectFailures())
                EXPECT_EQ(f.outcome.reason, "no answer to the handshake: Receive timed out after 10000 ms");
        }
        pool.reset();
    }
}

// Sixty-four servers that accept and never answer: the connect holds no
// thread of its own, and a stop ends it at once with each server's reason.
TEST(ConnectSweep, ManySilentServersEndAtTheStopAndLeaveNoThread)
{
    const auto threads = [] {
        size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) n += entry.exists();
        return n;
    };
    std::vector<int> listeners;
    std::string hostList;
    for (int i = 0; i < 64; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(0x7f000002u + static_cast<uint32_t>(i));
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(::listen(fd, 4), 0);  // never accepted: the kernel completes the connect
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        listeners.push_back(fd);
        hostList += (hostList.empty() ? "" : ";") + std::string("127.0.0.") + std::to_string(2 + i) + ":" +
                    std::to_string(ntohs(a.sin_port));
    }
    LoadAwareHostPool pool("db", "u", "p", kDriver);
    ASSERT_TRUE(pool.setHosts(hostList, false)) << pool.getLastError();
    const size_t before = threads();
    std::atomic<bool> stop{false};
    std::thread raiser = raiseAfter(stop, 3000);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(pool.do_connect(&stop));
    const auto took = std::chrono::steady_clock::now() - t0;
    raiser.join();
    EXPECT_LT(took, clientchecks::endsWithin(3000));
    EXPECT_EQ(threads(), before);
    const auto& failures = pool.getConnectFailures();
    ASSERT_EQ(failures.size(), 64u);
    // The first ones had their wait; the one asked at the stop and the rest were stopped.
    EXPECT_EQ(failures[0].outcome.reason, "no answer to the handshake before the connect was stopped");
    EXPECT_EQ(failures[63].outcome.reason, "the connect was stopped");
    for (int fd : listeners) ::close(fd);
}

TEST_F(Cluster, DestroyingThePoolStopsAHangingReconnect)
{
    start({"--fault", "hang", "--fault-on", "connect"});
    auto pool = std::make_unique<LoadAwareHostPool>("db", "u", "p", kDriver);
    ASSERT_TRUE(pool->setHosts(hosts(), false));
    ASSERT_TRUE(pool->do_setSession("S", true));  // the thread's first sweep hangs in the handshake
    ASSERT_TRUE(waitFor([&] { return servers[0]->count("CONNECT") == 1; }));
    auto t0 = std::chrono::steady_clock::now();
    pool.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, clientchecks::endsWithin(0));
}

TEST_F(Cluster, DestroyingAConnectedPoolDoesNotWaitOutThePause)
{
    start({});
    auto pool = std::make_unique<LoadAwareHostPool>("db", "u", "p", kDriver);
    ASSERT_TRUE(pool->setHosts(hosts(), false));
    ASSERT_TRUE(pool->do_connect());  // the default 20 s pause
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto t0 = std::chrono::steady_clock::now();
    pool.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, clientchecks::endsWithin(0));
}

// A stop raised while the dispatch waits for a silent server's first frame
// ends it with false: no other server is tried, none is marked dead, and
// the query went out once. A stop raised before the dispatch sends nothing.
TEST_F(Cluster, StopEndsTheDispatchWithoutFailOver)
{
    for (int i = 0; i < 3; ++i) start({"--fault", "stall"});
    auto pool = connect();
    std::atomic<bool> stop{false};
    std::thread raiser = raiseAfter(stop, 300);
    ZelvarProtobufResultSet rs;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(pool->do_query("select 10", &rs, true, &stop));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, clientchecks::endsWithin(300));
    raiser.join();
    auto queries = [&] {
        size_t n = 0;
        for (auto& s : servers) n += s->count("QUERY");
        return n;
    };
    EXPECT_EQ(queries(), 1u);
    EXPECT_EQ(pool->countAliveHosts(), 3);
    EXPECT_EQ(rs.streamCount(), 0u);
    EXPECT_FALSE(pool->do_query("select 11", &rs, true, &stop));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(queries(), 1u);
}

TEST_F(Cluster, SendTimeOutFailsAServerThatDoesNotRead)
{
    start({"--fault", "no-read"});
    auto pool = connect();
    pool->hostAt(0).client->setSendTimeoutMillis(300);
    ZelvarProtobufResultSet rs;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(pool->do_query(std::string(32u << 20, 'x'), &rs, true));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, clientchecks::endsWithin(300));
    EXPECT_EQ(pool->countAliveHosts(), 0);  // a failed send, as Force round robin marks it
}

// Once a reply frame has begun, its body must keep coming: a server that
// stops part-way fails the reply after the send time-out (no stop is
// needed) and is passed over from then on. A server that is merely slow to
// begin a frame is waited for as long as the caller lets it.
TEST_F(Cluster, AFrameStoppedPartWayFailsAfterTheSendTimeOut)
{
    start({"--fault", "stall-body", "--fault-frames", "1"});
    start({"--fault", "stall", "--fault-frames", "1"});
    const auto poolOf = [&](size_t i) {
        auto pool = std::make_unique<LoadAwareHostPool>("db", "u", "p", kDriver);
        pool->setReconnectPause(600, 100);
        EXPECT_TRUE(pool->setHosts(servers[i]->address(), false));
        EXPECT_TRUE(pool->do_connect()) << pool->getLastError();
        pool->hostAt(0).client->setSendTimeoutMillis(300);
        return pool;
    };
    for (size_t i = 0; i < 2; ++i) {
        auto pool = poolOf(i);
        ZelvarProtobufResultSet rs;
        ASSERT_TRUE(pool->do_query("select id from t", &rs, true));
        std::atomic<bool> quit{false};
        bool last = false;
        ASSERT_TRUE(rs.getNextMsg(quit, last));  // the metadata
        // The stopped frame: the stop comes only as a bound, well after the
        // time-out; the slow server: the stop ends the wait, long after it.
        const auto stopAfter = i == 0 ? clientchecks::endsWithin(300) : std::chrono::milliseconds(1500);
        std::thread stopper = raiseAfter(quit, static_cast<int>(stopAfter.count()));
        auto t0 = std::chrono::steady_clock::now();
        const std::string text = failureOf([&] { rs.getNextMsg(quit, last); });
        const auto took = std::chrono::steady_clock::now() - t0;
        stopper.join();
        if (i == 0) {
            // Ended by the send time-out, not by the stop.
            EXPECT_NE(text.find("No byte of a reply frame came for 300 ms"), std::string::npos) << text;
            EXPECT_TRUE(pool->hostAt(0).suspect->load());
        } else {
            // Ended by the stop, long past the send time-out.
            EXPECT_NE(text.find("interrupted"), std::string::npos) << text;
            EXPECT_GE(took, std::chrono::milliseconds(1000));
            EXPECT_FALSE(pool->hostAt(0).suspect->load());
        }
    }
}

// The retry's query to a suspect server is read like any reply but held to
// the size of one row: an answer whose first frame would take over 130 MiB
// parsed (rows instead of the metadata) is refused unread, charging
// nothing, and the server stays passed over; a server answering in full is
// trusted again.
TEST_F(Cluster, AHostileAnswerToTheRetryQueryKeepsTheServerOut)
{
    start({"--fault", "huge-rows", "--fault", "rows-first", "--fault-size", "2500000", "--fault-row-sets", "1",
           "--fault-count", "2"});
    auto pool = connect();
    auto budget = std::make_shared<ReplyBudget>();
    pool->setReplyBudget(budget);
    ZelvarProtobufResultSet rs;
    rs.setBudget(budget);
    EXPECT_NE(failureOf([&] { pool->do_query("select 1", &rs, true); }).find("without column metadata"),
              std::string::npos);
    ASSERT_TRUE(pool->hostAt(0).suspect->load());
    std::atomic<bool> noStop{false};
    pool->reconnectDeadHosts(noStop);  // the probe meets the second struck query
    EXPECT_EQ(servers[0]->count("QUERY"), 2u);
    EXPECT_TRUE(pool->hostAt(0).suspect->load());
    EXPECT_EQ(budget->used(), 0u);
    pool->reconnectDeadHosts(noStop);  // healthy again
    EXPECT_EQ(servers[0]->count("QUERY"), 3u);
    EXPECT_FALSE(pool->hostAt(0).suspect->load());
    EXPECT_EQ(budget->used(), 0u);
}

TEST_F(Cluster, PingAndMulticast)
{
    for (int i = 0; i < 3; ++i) start({});
    auto pool = connect();
    ZelvarProtobufResultSet ping;
    ASSERT_TRUE(pool->do_ping(&ping));
    EXPECT_EQ(servers[0]->count("PING"), 1u);
    EXPECT_EQ(servers[0]->requests().back().hosts, hosts());
    ZelvarProtobufResultSet multi;
    ASSERT_TRUE(pool->do_multiCastQuery("select id from t where id < 3", &multi));
    EXPECT_EQ(multi.streamCount(), 3u);
    EXPECT_EQ(drain(multi), 6);  // two rows from each server
    for (auto& s : servers) EXPECT_EQ(s->count("QUERY", "Force"), 1u);
}

TEST_F(Cluster, ReconnectDeadHostsBringsServersLive)
{
    start({});
    start({"--fault", "refuse-login"});
    HostPool pool("db", "u", "p", kDriver);
    ASSERT_TRUE(pool.setHosts(hosts(), false));
    std::atomic<bool> stop{false};
    pool.reconnectDeadHosts(stop);
    EXPECT_TRUE(pool.hostAt(0).alive.load());
    EXPECT_FALSE(pool.hostAt(1).alive.load());
    EXPECT_EQ(pool.getSessionId(), "1");  // a reconnect never changes the pool's session
    stop = true;
    pool.hostAt(0).alive.store(false);
    pool.reconnectDeadHosts(stop);
    EXPECT_FALSE(pool.hostAt(0).alive.load());
    EXPECT_EQ(servers[0]->count("CONNECT"), 1u);
}

// A server that goes silent or resets is taken out of rotation while another
// is live, and the reconnect sweep brings it back; a silent server holds the
// connect sweep only briefly. Each fault strikes once, then the server is
// healthy. Statements are stopped 500 ms without a first frame (a query
// time-out).
struct FaultCase {
    const char* name;
    std::vector<std::string> options;
    bool atConnect;
    int servers;
    bool recovers = true;  // false: the fault strikes every query, the handshakes pass
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class FaultTable : public Cluster, public ::testing::WithParamInterface<FaultCase> {
protected:
    enum Outcome { Ok, Stopped, Failed };
    static Outcome run(HostPool& pool, const std::string& sql)
    {
        std::atomic<bool> stop{false};
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::thread watchdog([&] {
            std::unique_lock<std::mutex> lock(m);
            if (!cv.wait_for(lock, std::chrono::milliseconds(500), [&] { return done; })) stop = true;
        });
        Outcome outcome = Ok;
        try {
            ZelvarProtobufResultSet rs;
            if (!pool.do_query(sql, &rs, true, &stop))
                outcome = stop.load() ? Stopped : Failed;
            else if (drain(rs) != 1)
                outcome = Failed;
        } catch (const std::exception&) {
            outcome = Failed;
        }
        {
            std::lock_guard<std::mutex> lock(m);
            done = true;
        }
        cv.notify_all();
        watchdog.join();
        return outcome;
    }
};

TEST_P(FaultTable, SuspectServerIsPassedOverAndComesBack)
{
    const FaultCase& c = GetParam();
    std::vector<std::string> faulty = c.options;
    if (c.recovers) faulty.insert(faulty.end(), {"--fault-count", "1"});
    start(faulty);  // the faulty server is the first of the list
    for (int i = 1; i < c.servers; ++i) start({});
    auto pool = std::make_unique<LoadAwareHostPool>("db", "u", "p", kDriver);
    // Sweeps a minute apart: after the first, none while the statements below
    // run; the test sweeps itself to bring the server back. A server that
    // never recovers is swept twice a second.
    pool->setReconnectPause(c.recovers ? 600 : 5, 100);
    ASSERT_TRUE(pool->setHosts(hosts(), false));
    auto t0 = std::chrono::steady_clock::now();
    if (c.atConnect && c.servers == 1) {
        // Nothing to pass over: the connect ends with its login time-out;
        // the server, recovered, takes the next connect.
        std::atomic<bool> loginStop{false};
        std::thread loginTimeout = raiseAfter(loginStop, 1000);
        EXPECT_FALSE(pool->do_connect(&loginStop));
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
        loginTimeout.join();
        pool = connect();
        EXPECT_EQ(run(*pool, "select 1"), Ok);
        return;
    }
    const bool connected = pool->do_connect();
    const auto connectTime = std::chrono::steady_clock::now() - t0;
    ASSERT_TRUE(connected) << pool->getLastError();
    // A silent server costs the first pass's wait, not the handshake time-out.
    EXPECT_LT(connectTime, std::chrono::milliseconds(HostPool::FirstReplyMillis + 3000));
    // The reconnect thread's first sweep runs at once; it must not clear a
    // server struck below.
    ASSERT_TRUE(waitFor([&] { return pool->sweepCount() >= 1; }));
    if (!c.recovers) {
        // Each sweep's handshake passes, its query is never answered (a
        // second at most): the server stays passed over, and only the one
        // statement that met it first fails.
        pool->hostAt(0).client->setHandshakeTimeoutMillis(1000);
        int failed = 0, statements = 0;
        uint64_t sweeps = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((statements < 6 || pool->sweepCount() < sweeps + 2) && std::chrono::steady_clock::now() < deadline) {
            if (run(*pool, "select 1") != Ok) ++failed;
            // The sweeps are counted from the first statement on.
            if (++statements == 1) sweeps = pool->sweepCount() + 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_GE(pool->sweepCount(), sweeps + 2);
        EXPECT_LE(failed, 1);
        EXPECT_TRUE(pool->hostAt(0).alive.load());
        EXPECT_TRUE(pool->hostAt(0).suspect->load());
        // The statements went to the others; the server saw the probes.
        EXPECT_GE(servers[0]->count("QUERY"), 2u);
        EXPECT_GE(servers[0]->count("CONNECT"), 3u);
        pool.reset();
        return;
    }
    int failed = 0;
    for (int q = 0; q < 6; ++q)
        if (run(*pool, "select 1") != Ok) ++failed;
    EXPECT_EQ(failed, c.atConnect ? 0 : 1);
    if (!c.atConnect) {
        // After the one struck statement the server got no further one while
        // another was live; on its own it took the very next one.
        EXPECT_EQ(servers[0]->count("QUERY"), c.servers == 1 ? 6u : 1u);
    }
    // The reconnect sweep handshakes it again and it is back in rotation.
    std::atomic<bool> noStop{false};
    pool->reconnectDeadHosts(noStop);
    ASSERT_TRUE(waitFor([&] { return pool->hostAt(0).alive.load() && !pool->hostAt(0).suspect->load(); }));
    const size_t before = servers[0]->count("QUERY");
    for (int q = 0; q < 4 && servers[0]->count("QUERY") == before; ++q) EXPECT_EQ(run(*pool, "select 1"), Ok);
    EXPECT_GT(servers[0]->count("QUERY"), before);
    pool.reset();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTable,
    ::testing::Values(FaultCase{"SilentAtQueryOneOfThree", {"--fault", "stall"}, false, 3},
                      FaultCase{"SilentAtQueryOnly", {"--fault", "stall"}, false, 1},
                      FaultCase{"SilentAtEveryQueryOneOfThree", {"--fault", "stall"}, false, 3, false},
                      FaultCase{"ResetAtQueryOneOfThree", {"--fault", "reset"}, false, 3},
                      FaultCase{"ResetAtQueryOnly", {"--fault", "reset"}, false, 1},
                      FaultCase{"SilentAtConnectOneOfThree", {"--fault", "hang", "--fault-on", "connect"}, true, 3},
                      FaultCase{"SilentAtConnectOnly", {"--fault", "hang", "--fault-on", "connect"}, true, 1}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// --- what the test server answers (other engineers' tests rely on it) ---

class ServerReplies : public Cluster {
protected:
    std::unique_ptr<LoadAwareHostPool> pool;
    void open(std::vector<std::string> args)
    {
        args.insert(args.end(),
                    {"--exec", "ATTACH ':memory:' AS sales;"
                               "CREATE TABLE sales.orders(oid BIGINT NOT NULL, placed TIMESTAMP, amount DOUBLE,"
                               " PRIMARY KEY(oid));"
                               "CREATE TABLE ts(v TIMESTAMP);"
                               "INSERT INTO ts VALUES ('2000-01-01 12:30:00.25'), ('1970-01-01 00:00:01.5'), (NULL);"});
        start(args);
        pool = connect();
    }
    // Every message of the reply, copied.
    std::vector<ZelvarDataMessage::Respond> fetch(const std::string& sql)
    {
        ZelvarProtobufResultSet rs;
        EXPECT_TRUE(pool->do_query(sql, &rs, true));
        std::vector<ZelvarDataMessage::Respond> out;
        std::atomic<bool> quit{false};
        bool last = false;
        while (auto m = rs.getNextMsg(quit, last)) out.push_back(*m);
        return out;
    }
    static std::vector<std::string> names(const ZelvarDataMessage::Respond& meta)
    {
        std::vector<std::string> n;
        for (const auto& c : meta.metadata().columnmetadata()) n.push_back(c.name());
        return n;
    }
    static std::vector<std::string> strings(const std::vector<ZelvarDataMessage::Respond>& reply, int column)
    {
        std::vector<std::string> v;
        for (size_t i = 1; i < reply.size(); ++i)
            for (int r = 0; r < reply[i].rows().size(); ++r) v.push_back(reply[i].rows().column(column).valuestring(r));
        return v;
    }
};

TEST_F(ServerReplies, TablesCommandPatterns)
{
    open({});
    auto all = fetch("show full tables ");
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(names(all[0]),
              (std::vector<std::string>{"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "TABLE_TYPE", "REMARKS"}));
    for (const auto& c : all[0].metadata().columnmetadata()) EXPECT_EQ(c.type(), ZelvarDataMessage::VARCHAR);
    EXPECT_EQ(strings(all, 2), (std::vector<std::string>{"t", "ts", "orders"}));
    EXPECT_EQ(strings(all, 3), (std::vector<std::string>{"TABLE", "TABLE", "TABLE"}));
    EXPECT_EQ(strings(fetch("show full tables  in sales"), 2), (std::vector<std::string>{"orders"}));
    EXPECT_EQ(strings(fetch("show full tables *.t%"), 2), (std::vector<std::string>{"t", "ts"}));
    EXPECT_EQ(strings(fetch("show full tables main.ts"), 1), (std::vector<std::string>{"main"}));
    EXPECT_EQ(strings(fetch("show full schemas"), 0), (std::vector<std::string>{"main", "sales"}));
}

TEST_F(ServerReplies, ColumnsCommandLayout)
{
    open({});
    auto reply = fetch("show full columns sales.orders");
    ASSERT_EQ(reply[0].metadata().columnmetadata_size(), 18);
    const auto& md = reply[0].metadata();
    EXPECT_EQ(md.columnmetadata(4).name(), "DATA_TYPE");
    EXPECT_EQ(md.columnmetadata(4).type(), ZelvarDataMessage::SMALLINT);
    EXPECT_EQ(md.columnmetadata(6).type(), ZelvarDataMessage::INTEGER);
    EXPECT_EQ(md.columnmetadata(16).name(), "ORDINAL_POSITION");
    EXPECT_EQ(md.columnmetadata(17).name(), "IS_NULLABLE");
    const auto& rows = reply.at(1).rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(strings(reply, 3), (std::vector<std::string>{"oid", "placed", "amount"}));
    EXPECT_EQ(rows.column(4).value32(0), -5);
    EXPECT_EQ(rows.column(4).value32(1), 93);
    EXPECT_EQ(rows.column(4).value32(2), 8);
    EXPECT_EQ(strings(reply, 5), (std::vector<std::string>{"BIGINT", "TIMESTAMP", "DOUBLE"}));
    EXPECT_EQ(rows.column(10).value32(0), 0);  // NOT NULL
    EXPECT_EQ(rows.column(16).value32(2), 3);
    EXPECT_EQ(strings(reply, 17), (std::vector<std::string>{"NO", "YES", "YES"}));
    EXPECT_TRUE(rows.column(12).isnull(0));  // no default
    EXPECT_FALSE(rows.column(9).isnull(0));  // radix 10 for numbers
    EXPECT_TRUE(rows.column(9).isnull(1));
}

TEST_F(ServerReplies, PrimaryKeysCommand)
{
    open({});
    auto reply = fetch("show primary keys sales.*");
    EXPECT_EQ(names(reply[0]), (std::vector<std::string>{"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "COLUMN_NAME",
                                                         "KEY_SEQ", "PK_NAME"}));
    EXPECT_EQ(strings(reply, 3), (std::vector<std::string>{"oid"}));
    EXPECT_EQ(reply.at(1).rows().column(4).value32(0), 1);
    EXPECT_EQ(strings(fetch("show primary keys *.t"), 3), (std::vector<std::string>{"id"}));
}

struct TimestampCase {
    const char* name;
    const char* version;
    long long first;
    long long second;
};

class ServerTimestamps : public ServerReplies, public ::testing::WithParamInterface<TimestampCase> {};

TEST_P(ServerTimestamps, EncodedByRelease)
{
    open({"--version", GetParam().version});
    EXPECT_EQ(pool->getServerVersion(), GetParam().version);
    auto reply = fetch("select v from ts");
    ASSERT_EQ(reply[0].metadata().columnmetadata(0).type(), ZelvarDataMessage::TIMESTAMP);
    const auto& col = reply.at(1).rows().column(0);
    ASSERT_EQ(col.value64_size(), 3);
    EXPECT_EQ(col.value64(0), GetParam().first);
    EXPECT_EQ(col.value64(1), GetParam().second);
    EXPECT_TRUE(col.isnull(2));
}

INSTANTIATE_TEST_SUITE_P(Releases, ServerTimestamps,
                         ::testing::Values(TimestampCase{"Current", "ZelvarServer 3.4.2 - rev 1", 211813533000250000LL,
                                                         210866803201500000LL},
                                           TimestampCase{"Release330", "ZelvarServer 3.3.0 - rev 1",
                                                         211813533000250000LL, 210866803201500000LL},
                                           TimestampCase{"Older", "ZelvarServer 3.2.9 - rev 4",
                                                         (946729800LL << 32) | 250000LL, 4295467296LL}),
                         [](const ::testing::TestParamInfo<TimestampCase>& i) { return std::string(i.param.name); });

// --- one database seen alike through every connection ---

// The first column of a reply as text ("null" for NULL), or "error: MESSAGE".
std::vector<std::string> column(LoadAwareHostPool& pool, const std::string& sql)
{
    ZelvarProtobufResultSet rs;
    if (!pool.do_query(sql, &rs, true)) return {"error: " + pool.getLastError()};
    std::vector<std::string> out;
    std::atomic<bool> quit{false};
    bool last = false;
    while (auto m = rs.getNextMsg(quit, last)) {
        if (m->type() == ZelvarDataMessage::Respond::STATUS && m->status() != ZelvarDataMessage::Respond::SUCCESS)
            return {"error: " + m->error().errormessage()};
        if (m->type() != ZelvarDataMessage::Respond::RESULT || m->rows().column_size() == 0) continue;
        const auto& c = m->rows().column(0);
        for (int r = 0; r < m->rows().size(); ++r)
            out.push_back(c.isnull(r)                ? "null"
                          : r < c.value64_size()     ? std::to_string(c.value64(r))
                          : r < c.value32_size()     ? std::to_string(c.value32(r))
                          : r < c.valuestring_size() ? c.valuestring(r)
                                                     : "?");
    }
    return out;
}

using Texts = std::vector<std::string>;

struct DatabaseCase {
    const char* name;
    bool file;  // --db FILE; otherwise the default in-memory database
};

class SharedDatabase : public Cluster, public ::testing::WithParamInterface<DatabaseCase> {
protected:
    void SetUp() override
    {
        Cluster::SetUp();
        std::vector<std::string> args;
        if (GetParam().file) args = {"--db", dir + "/shared.db"};
        start(args);
    }
};

// Readers on connections of their own, at the same time as the writer: each
// sees at least every write acknowledged before its query began, and never
// fewer rows than its query before.
TEST_P(SharedDatabase, ReadersSeeEveryAcknowledgedWrite)
{
    auto writer = connect();
    ASSERT_EQ(column(*writer, "CREATE TABLE w(v INTEGER)"), Texts{});
    constexpr int kWrites = 30;
    constexpr int kReaders = 4;
    std::atomic<int> acknowledged{0};
    std::atomic<bool> done{false};
    std::vector<std::string> faults(kReaders);
    std::vector<int> seen(kReaders, -1);
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i)
        readers.emplace_back([&, i] {
            auto pool = connect();
            int before = 0;
            // Until one read after the writer is done: the writer always ends.
            for (;;) {
                const bool finished = done.load();
                const int floor = std::max(before, acknowledged.load());
                const Texts got = column(*pool, "SELECT count(*) FROM w");
                if (got.size() != 1 || got[0].rfind("error", 0) == 0) {
                    faults[i] = got.empty() ? "no row" : got[0];
                    return;
                }
                before = std::stoi(got[0]);
                if (before < floor) {
                    faults[i] = got[0] + " rows where " + std::to_string(floor) + " were acknowledged";
                    return;
                }
                if (finished) break;
            }
            seen[i] = before;
        });
    for (int v = 1; v <= kWrites; ++v) {
        const Texts reply = column(*writer, "INSERT INTO w VALUES (" + std::to_string(v) + ")");
        EXPECT_EQ(reply, Texts{}) << "write " << v;
        if (!reply.empty()) break;
        acknowledged = v;
    }
    done = true;
    for (auto& t : readers) t.join();
    for (int i = 0; i < kReaders; ++i) {
        EXPECT_EQ(faults[i], "") << "reader " << i;
        EXPECT_EQ(seen[i], kWrites) << "reader " << i;
    }
}

// A read that stays open (its client reads slowly) holds no writer up, and
// goes on with the rows it began with.
TEST_P(SharedDatabase, WritesGoOnBesideAnOpenRead)
{
    auto reader = connect();
    ZelvarProtobufResultSet rs;
    // 6.25 M rows: far more than the sockets hold, so the read stays open on the server.
    ASSERT_TRUE(reader->do_query("SELECT a.id, b.name FROM t a, t b", &rs, true));
    std::atomic<bool> quit{false};
    bool last = false;
    auto meta = rs.getNextMsg(quit, last);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->type(), ZelvarDataMessage::Respond::RESULT_METADATA);
    auto rows = rs.getNextMsg(quit, last);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->rows().size(), 1000);
    auto writer = connect();
    EXPECT_EQ(column(*writer, "INSERT INTO t(id, name) VALUES (9001, 'late')"), Texts{});
    EXPECT_EQ(column(*writer, "CREATE TABLE side(v INTEGER)"), Texts{});
    EXPECT_EQ(column(*writer, "DROP TABLE side"), Texts{});
    EXPECT_EQ(column(*connect(), "SELECT name FROM t WHERE id = 9001"), Texts{"late"});
    auto more = rs.getNextMsg(quit, last);
    ASSERT_TRUE(more);
    EXPECT_EQ(more->type(), ZelvarDataMessage::Respond::RESULT);
    EXPECT_EQ(more->rows().size(), 1000);
    EXPECT_FALSE(last);
}

INSTANTIATE_TEST_SUITE_P(Databases, SharedDatabase,
                         ::testing::Values(DatabaseCase{"InMemory", false}, DatabaseCase{"File", true}),
                         [](const ::testing::TestParamInfo<DatabaseCase>& i) { return std::string(i.param.name); });

// What one connection's statements leave behind (a temporary table, an open
// transaction, an attached database, the last write's counters, a PRAGMA) is
// seen by the next statement, each on a connection of its own.
struct StateCase {
    const char* name;
    std::vector<std::pair<std::string, Texts>> steps;  // statement, first column of its reply
};

class ConnectionState : public Cluster, public ::testing::WithParamInterface<StateCase> {};

TEST_P(ConnectionState, SeenByTheNextStatement)
{
    start({});
    for (const auto& step : GetParam().steps) EXPECT_EQ(column(*connect(), step.first), step.second) << step.first;
}

INSTANTIATE_TEST_SUITE_P(States, ConnectionState,
                         ::testing::Values(StateCase{"TemporaryTable",
                                                     {{"CREATE TEMP TABLE tt(x INTEGER)", {}},
                                                      {"INSERT INTO tt VALUES (7)", {}},
                                                      {"SELECT x FROM tt", {"7"}},
                                                      {"DROP TABLE tt", {}},
                                                      {"SELECT count(*) FROM t", {"2500"}}}},
                                           StateCase{"OpenTransaction",
                                                     {{"BEGIN", {}},
                                                      {"INSERT INTO t(id, name) VALUES (9002, 'open')", {}},
                                                      {"SELECT name FROM t WHERE id = 9002", {"open"}},
                                                      {"ROLLBACK", {}},
                                                      {"SELECT count(*) FROM t WHERE id = 9002", {"0"}}}},
                                           StateCase{"AttachedDatabase",
                                                     {{"ATTACH ':memory:' AS extra", {}},
                                                      {"CREATE TABLE extra.e(v INTEGER)", {}},
                                                      {"INSERT INTO extra.e VALUES (5)", {}},
                                                      {"SELECT v FROM extra.e", {"5"}}}},
                                           StateCase{"LastWrite",
                                                     {{"INSERT INTO t(id, name) VALUES (9003, 'c')", {}},
                                                      {"SELECT last_insert_rowid()", {"9003"}},
                                                      {"SELECT changes()", {"1"}}}},
                                           StateCase{"Pragma",
                                                     {{"SELECT count(*) FROM t WHERE name LIKE 'N1'", {"1"}},
                                                      {"PRAGMA case_sensitive_like = 1", {}},
                                                      {"SELECT count(*) FROM t WHERE name LIKE 'N1'", {"0"}}}}),
                         [](const ::testing::TestParamInfo<StateCase>& i) { return std::string(i.param.name); });

}  // namespace

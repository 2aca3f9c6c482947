// Host-list parsing, the cluster checks and the round-robin walks of the pool.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/client/ClientChecks.h"
#include "tools/HostPool.h"

using namespace ZelvarData;

namespace {

// The text setHosts reports for a bad port. The table below expects it for ports outside
// 1024–65535, and also for a missing port ("h1", "h1:"), a negative one, a comma inside the digits
// and values too big for any integer type. Only "2x00" gets the separate not-a-number text.
const std::string kRange = "Port number should be between 1024 and 65535";
// The range refusal of the first entry, naming it.
std::string Range(const std::string& item) { return kRange + ": \"" + item + "\" (entry 1)"; }
// Expected only when a list of two or more entries names localhost or 127.0.0.1. A lone
// "localhost:2000" is accepted, and the match is case-sensitive, so "LOCALHOST" passes. Every
// entry stays in the pool even though the call fails.
const char* const kLocal =
    "While working in cluster it is not allowed to configure local host values, such as: localhost, 127.0.0.1";
// Raised only when both host and port repeat exactly. "h1:2001" next to "h1:2000" passes, and so
// does "H1" next to "h1". As with the local check, both entries are kept after the refusal.
const char* const kDuplicate = "It is not allowed to use 2 same host:port servers in hosts list";

// One setHosts input, with the return value, the error text and the pool contents that must follow
// it.
struct HostsCase {
    const char* text;
    bool ok;
    std::string error;                                 // when !ok
    std::vector<std::pair<std::string, int>> entries;  // entries kept afterwards
};

class SetHosts : public ::testing::TestWithParam<HostsCase> {};

// Each case parses its text into a fresh pool. It then checks that every kept entry got a client
// built for the same host and port, with connect timeout 5, and that the entry starts not alive.
TEST_P(SetHosts, ParsesAndChecks)
{
    const HostsCase& c = GetParam();
    HostPool pool("db", "u", "p", "v");
    // With false as the second argument, new entries are expected not alive.
    // SecondCallAppendsAndKeepsNewText shows that passing true leaves the appended entry alive.
    EXPECT_EQ(pool.setHosts(c.text, false), c.ok) << c.text;
    // On success the last error is not checked at all.
    if (!c.ok) { EXPECT_EQ(pool.getLastError(), c.error); }
    // A failing parse can still leave entries behind: "h1:2000;;h2:2000" keeps h1. So the count is
    // asserted before the loop indexes hostAt.
    ASSERT_EQ(pool.hostCount(), c.entries.size());
    for (size_t i = 0; i < c.entries.size(); ++i) {
        EXPECT_EQ(pool.hostAt(i).host, c.entries[i].first);
        EXPECT_EQ(pool.hostAt(i).port, c.entries[i].second);
        EXPECT_EQ(pool.hostAt(i).client->getHost(), c.entries[i].first);
        EXPECT_EQ(pool.hostAt(i).client->getPort(), c.entries[i].second);
        EXPECT_EQ(pool.hostAt(i).client->getConnectTimeout(), 5);
        EXPECT_FALSE(pool.hostAt(i).alive.load());
    }
}

// Port bounds are tested at the edges: 1024 and 65535 pass, 1023 and 65536 fail. A leading '+' and
// spaces after the colon are accepted. Text after the number is ignored ("h1:2000 trailing",
// "h1:2000:7"). A trailing ';' is tolerated, but an empty entry elsewhere is refused with its
// 1-based position. Host text is stored exactly as written, including a leading space or an empty
// host.
INSTANTIATE_TEST_SUITE_P(
    HostList, SetHosts,
    ::testing::Values(
        HostsCase{"", true, "", {}}, HostsCase{"h1:1024", true, "", {{"h1", 1024}}},
        HostsCase{"h1:65535", true, "", {{"h1", 65535}}}, HostsCase{"h1:1023", false, Range("h1:1023"), {}},
        HostsCase{"h1:65536", false, Range("h1:65536"), {}}, HostsCase{"h1", false, Range("h1"), {}},
        HostsCase{"h1:", false, Range("h1:"), {}}, HostsCase{"h1:+2000", true, "", {{"h1", 2000}}},
        HostsCase{"h1:-2000", false, Range("h1:-2000"), {}},
        HostsCase{"h1:2x00", false, "port value isn't number: \"h1:2x00\" (entry 1)", {}},
        HostsCase{"h1:2,000", false, Range("h1:2,000"), {}}, HostsCase{"h1:2000 trailing", true, "", {{"h1", 2000}}},
        HostsCase{"h1:  2000", true, "", {{"h1", 2000}}}, HostsCase{"h1:4294968320", false, Range("h1:4294968320"), {}},
        HostsCase{"h1:99999999999999999999", false, Range("h1:99999999999999999999"), {}},
        HostsCase{"h1:2000:7", true, "", {{"h1", 2000}}}, HostsCase{"h1:2000;", true, "", {{"h1", 2000}}},
        HostsCase{";h1:2000", false, "couldn't parse host list: entry 1 is empty", {}},
        HostsCase{"h1:2000;;h2:2000", false, "couldn't parse host list: entry 2 is empty", {{"h1", 2000}}},
        HostsCase{"h1:2000;h2:80", false, kRange + ": \"h2:80\" (entry 2)", {{"h1", 2000}}},
        HostsCase{" h1:2000", true, "", {{" h1", 2000}}}, HostsCase{":2000", true, "", {{"", 2000}}},
        HostsCase{"localhost:2000", true, "", {{"localhost", 2000}}},
        HostsCase{"localhost:2000;h2:2000", false, kLocal, {{"localhost", 2000}, {"h2", 2000}}},
        HostsCase{"h2:2000;127.0.0.1:2000", false, kLocal, {{"h2", 2000}, {"127.0.0.1", 2000}}},
        HostsCase{"LOCALHOST:2000;h2:2000", true, "", {{"LOCALHOST", 2000}, {"h2", 2000}}},
        HostsCase{"h1:2000;h1:2000", false, kDuplicate, {{"h1", 2000}, {"h1", 2000}}},
        HostsCase{"h1:2000;h1:2001", true, "", {{"h1", 2000}, {"h1", 2001}}},
        HostsCase{"h1:12345;h11:2345", true, "", {{"h1", 12345}, {"h11", 2345}}},
        HostsCase{"H1:2000;h1:2000", true, "", {{"H1", 2000}, {"h1", 2000}}}));

// One text and the verdict expected from HostPool::isNumber.
struct NumberCase {
    const char* text;
    bool number;
};

class IsNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(IsNumber, Classifies) { EXPECT_EQ(HostPool::isNumber(GetParam().text), GetParam().number) << GetParam().text; }

// isNumber accepts empty and all-space text, one leading sign, a leading tab, and digits followed
// by a comma or a space and more text. It rejects a space before the sign, a leading comma, a sign
// between digits, letters among digits and a hex prefix. Because "2,000" counts as a number,
// setHosts refuses "h1:2,000" with the range text, not the not-a-number text.
INSTANTIATE_TEST_SUITE_P(HostList, IsNumber,
                         ::testing::Values(NumberCase{"", true}, NumberCase{"   ", true}, NumberCase{"2000", true},
                                           NumberCase{"+2000", true}, NumberCase{"-2000", true},
                                           NumberCase{" +2000", false}, NumberCase{"2,000", true},
                                           NumberCase{",2000", false}, NumberCase{"20+00", false},
                                           NumberCase{"2000 x", true}, NumberCase{"\t2000", true},
                                           NumberCase{"2x00", false}, NumberCase{"0x7d0", false}));

// A refused call leaves the pool unchanged. A later successful call adds to the entries already
// present rather than replacing them.
TEST(HostList, SecondCallAppendsAndKeepsNewText)
{
    HostPool pool("db", "u", "p", "v");
    ASSERT_TRUE(pool.setHosts("a:2000", false));
    // Port 1 is below the range, so nothing is added and the count stays 1.
    EXPECT_FALSE(pool.setHosts("b:1", false));
    EXPECT_EQ(pool.hostCount(), 1u);
    ASSERT_TRUE(pool.setHosts("b:2001", true));
    EXPECT_EQ(pool.hostCount(), 2u);
    EXPECT_TRUE(pool.hostAt(1).alive.load());
}

// An empty list parses, but connecting then fails with "host pool is empty". No reconnect thread
// is started, and the session id still reads "1".
TEST(HostList, EmptyPoolDoesNotConnect)
{
    HostPool pool("db", "u", "p", "v");
    ASSERT_TRUE(pool.setHosts("", false));
    EXPECT_FALSE(pool.do_connect());
    EXPECT_EQ(pool.getLastError(), "host pool is empty");
    EXPECT_FALSE(pool.reconnectThreadStarted());
    EXPECT_EQ(pool.getSessionId(), "1");
}

// --- round robin over hand-set live flags ---

class RoundRobin : public ::testing::Test {
protected:
    // Hosts a, b and c sit at indices 0, 1 and 2 in every test of this fixture.
    HostPool pool{"db", "u", "p", "v"};
    void SetUp() override { ASSERT_TRUE(pool.setHosts("a:2000;b:2000;c:2000", false)); }
    // The flags are applied to indices 0, 1, 2 in order. A shorter list leaves the later hosts'
    // flags as they are.
    void live(std::initializer_list<bool> flags)
    {
        size_t i = 0;
        for (bool f : flags) pool.hostAt(i++).alive.store(f);
    }
};

// The first advance after setHosts yields 1, not 0, and the walk wraps from 2 back to 0.
TEST_F(RoundRobin, SuccessiveAdvancesVisitSuccessiveLiveServers)
{
    live({true, true, true});
    EXPECT_EQ(pool.nextRoundRobinIndex(), 1);
    EXPECT_EQ(pool.nextRoundRobinIndex(), 2);
    EXPECT_EQ(pool.nextRoundRobinIndex(), 0);
}

// Whatever the cursor's position, every advance skips the two dead hosts and returns 1.
TEST_F(RoundRobin, OneLiveServerIsFoundEveryTime)
{
    live({false, true, false});
    for (int k = 0; k < 4; ++k) EXPECT_EQ(pool.nextRoundRobinIndex(), 1);
    EXPECT_EQ(pool.countAliveHosts(), 1);
}

// While nothing is live each advance gives -1. The later result shows that after -1 the search
// restarts at index 0: with only index 0 live, the next call returns 0.
TEST_F(RoundRobin, NoLiveServerGivesMinusOneThenSearchesFromZero)
{
    live({false, false, false});
    EXPECT_EQ(pool.nextRoundRobinIndex(), -1);
    EXPECT_EQ(pool.nextRoundRobinIndex(), -1);
    EXPECT_TRUE(pool.getAliveHosts(-1).empty());
    live({true, false, false});
    EXPECT_EQ(pool.nextRoundRobinIndex(), 0);
}

// With 0 and 2 live, getAliveHosts(1) skips the dead index 1, so its list also begins at 2 and
// wraps to 0. nextAliveIndex searches after its argument: from -1 it finds 0, and from 2 it wraps
// round to 0.
TEST_F(RoundRobin, AliveHostsStartAtTheStartIndex)
{
    live({true, false, true});
    EXPECT_EQ(pool.getAliveHosts(2), (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(pool.getAliveHosts(1), (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(pool.nextAliveIndex(-1), 0);
    EXPECT_EQ(pool.nextAliveIndex(2), 0);
}

// Whichever start index the random pick chooses, the advance must still land on the only live
// host.
TEST_F(RoundRobin, RandomStartLandsOnALiveServer)
{
    live({false, true, false});
    for (int k = 0; k < 3; ++k) {
        pool.pickRandomStartHost();
        EXPECT_EQ(pool.nextRoundRobinIndex(), 1);
    }
}

// A lone server: the next one is itself while it is live, suspect or not,
// as the general search over the ring finds it.
TEST(RoundRobinOneServer, NextIsItselfWhileLive)
{
    struct Case {
        bool alive, suspect;
        int32_t next;
    };
    // Only the live flag decides the result; the suspect flag changes nothing in any of the four
    // combinations.
    const Case cases[] = {{true, false, 0}, {true, true, 0}, {false, false, -1}, {false, true, -1}};
    for (const Case& c : cases) {
        // A fresh pool per case, so no cursor position carries over from the previous case.
        HostPool pool{"db", "u", "p", "v"};
        ASSERT_TRUE(pool.setHosts("a:2000", false));
        pool.hostAt(0).alive.store(c.alive);
        pool.hostAt(0).suspect->store(c.suspect);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(pool.nextRoundRobinIndex(), c.next) << c.alive << c.suspect;
        EXPECT_EQ(pool.nextAliveIndex(-1), c.next) << c.alive << c.suspect;
        // Starting from the lone host's own index still returns 0, so the search wraps round far
        // enough to include its start.
        EXPECT_EQ(pool.nextAliveIndex(0), c.next) << c.alive << c.suspect;
    }
}

// With false, only the session id is stored, and no reconnect thread starts.
TEST(SessionId, SetSessionWithoutThread)
{
    HostPool pool("db", "u", "p", "v");
    EXPECT_TRUE(pool.do_setSession("S9", false));
    EXPECT_EQ(pool.getSessionId(), "S9");
    EXPECT_FALSE(pool.reconnectThreadStarted());
}

// The second call fails because a thread is already running, yet getSessionId already returns
// "S2". So the id is stored even when the call returns false.
TEST(SessionId, SetSessionStartsOneReconnectThreadOnly)
{
    HostPool pool("db", "u", "p", "v");
    pool.setReconnectPause(1, 10);
    EXPECT_TRUE(pool.do_setSession("S1", true));
    EXPECT_TRUE(pool.reconnectThreadStarted());
    EXPECT_FALSE(pool.do_setSession("S2", true));
    EXPECT_EQ(pool.getLastError(), "reconnected Thread is already running");
    EXPECT_EQ(pool.getSessionId(), "S2");
}

TEST(PoolLifetime, DeletingThroughTheBaseStopsTheThread)
{
    // The object is a LoadAwareHostPool owned through a HostPool pointer, with a reconnect thread
    // running under pause values 20 and 1000.
    std::unique_ptr<HostPool> pool(new LoadAwareHostPool("db", "u", "p", "v"));
    pool->setReconnectPause(20, 1000);
    ASSERT_TRUE(pool->do_setSession("S", true));
    auto t0 = std::chrono::steady_clock::now();
    pool.reset();  // virtual destructor; the thread sees stop within a second
    EXPECT_LT(std::chrono::steady_clock::now() - t0, clientchecks::endsWithin(1000));
}

}  // namespace

// The server pool: the cluster's servers with their socket clients, one shared
// session, the connect sweep, load-aware query dispatch with fail-over and a
// reconnect thread that brings dropped servers back.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/thread/mutex.hpp>

#include "ProtoMessages/Generated/ZelvarMessages.pb.h"
#include "tools/Socket.h"
#include "tools/StaticObjectsPool.h"
#include "tools/ZVSocketClient.h"
#include "tools/ZelvarProtobufResultSet.h"

namespace ZelvarData {

class HostPool;

struct HostEntry {
    std::string host;
    uint16_t port;
    std::unique_ptr<ZVSocketClient> client;
    std::atomic<bool> alive;
    std::atomic<double> lastConnectTime;
    // Stopped before its first frame, or failed while answering: passed over
    // while another live server is not suspect, until it answers a reconnect
    // sweep's query. Shared with the replies it sends.
    std::shared_ptr<std::atomic<bool>> suspect = std::make_shared<std::atomic<bool>>(false);

    HostEntry(const std::string& h, uint16_t p, std::unique_ptr<ZVSocketClient> c, bool a, double t)
        : host(h), port(p), client(std::move(c)), alive(a), lastConnectTime(t)
    {}
};

struct ReconnectControl {
    HostPool* pool;
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::mutex mutex;  // with wake: the pause ends at once on stop
    std::condition_variable wake;
    explicit ReconnectControl(HostPool* p) : pool(p) {}
};

// Reads the first reply frame of a query: 2 when it is a busy status, 3 when
// stop was raised before the frame was whole, else 0. Throws ZVException on a
// receive failure or a frame that does not parse.
int32_t verifyQueryFirstMessage(TCPSocket& socket, ZelvarDataMessage::Respond& respond, bool& last,
                                const std::atomic<bool>* stop = nullptr);
// The same, charging the frame to budget (may be null) before it is parsed:
// refused (ZVException) when its estimate passes the budget's first-frame
// limit; the charge goes with respond.
int32_t verifyQueryFirstMessage(TCPSocket& socket, RespondMessage& respond, bool& last, const std::atomic<bool>* stop,
                                const ReplyBudgetPtr& budget);

// A server whose connect handshake failed, by its address.
struct ConnectFailure {
    std::string server;
    ConnectOutcome outcome;
};

class HostPool {
public:
    static constexpr uint16_t ConnectTimeoutSeconds = 5;
    // A connect sweep over several servers waits this long for a server's
    // reply before it goes on to the next; servers that took longer are
    // asked again with the whole handshake time-out only when no server
    // answered (a refused login is an answer), and are otherwise left to the
    // reconnect thread.
    static constexpr int32_t FirstReplyMillis = 2000;
    static constexpr double RefreshAgeSeconds = 3600.0;
    static constexpr uint32_t PauseSteps = 20;
    static constexpr uint32_t PauseStepMillis = 1000;
    // Sent by a sweep to a suspect server whose handshake succeeded: it is
    // trusted again only once the whole reply came within the handshake
    // time-out.
    static constexpr const char* ProbeQuery = "select 1";
    // The most a frame of the probe's answer, which holds one row, may be on
    // the wire and take parsed; a longer one fails the probe unread.
    static constexpr uint32_t ProbeFrameBytes = 64u * 1024u;
    static constexpr size_t ProbeFrameCap = 256u * 1024u;

    HostPool(const std::string& instance, const std::string& user, const std::string& password,
             const std::string& driverVersion);
    virtual ~HostPool();
    HostPool(const HostPool&) = delete;
    HostPool& operator=(const HostPool&) = delete;

    // Query dispatch; true when a server took the query and its stream was
    // added. A raised stop flag ends the dispatch at once with false, without
    // trying another server or marking one dead; the query is sent at most
    // once to a server that takes it.
    virtual bool do_roundRobinQuery(const std::string& query, ZelvarProtobufResultSet* stream, bool sendHosts,
                                    int32_t start, const std::atomic<bool>* stop = nullptr);
    virtual bool do_query(const std::string& query, ZelvarProtobufResultSet* stream, bool sendHosts,
                          const std::atomic<bool>* stop = nullptr);
    bool do_multiCastQuery(const std::string& query, ZelvarProtobufResultSet* stream);
    bool do_ping(ZelvarProtobufResultSet* stream);

    // "host:port;host:port"; false with getLastError() on the first fault.
    bool setHosts(const std::string& hostsText, bool alive);
    bool checkClusterHosts();
    // The connect sweep; a raised stop flag ends it (a server not yet
    // answered counts as failed).
    bool do_connect(const std::atomic<bool>* stop = nullptr);
    bool do_setSession(const std::string& sessionId, bool startReconnect);
    void pickRandomStartHost();
    int32_t nextRoundRobinIndex();
    // The next live server after from, passing over suspect ones while a
    // live server is not suspect.
    int32_t nextAliveIndex(int32_t from) const;
    // The live servers from start in ring order; suspect ones only when every
    // live server is suspect.
    std::vector<int32_t> getAliveHosts(int32_t start) const;
    // How many getAliveHosts would list, without listing them.
    size_t countLiveHosts(int32_t start) const;
    int32_t countAliveHosts() const;
    // One reconnect sweep on this pool's servers.
    void reconnectDeadHosts(const std::atomic<bool>& stop);
    // How many sweeps have ended (the reconnect thread's and reconnectDeadHosts').
    uint64_t sweepCount() const { return sweepsDone.load(); }

    std::string getLastError() const { return lastError; }
    // The servers whose handshake failed in the last connect sweep, in list order.
    const std::vector<ConnectFailure>& getConnectFailures() const { return connectFailures; }
    std::string getServerVersion() const { return serverVersion; }
    std::string getSessionId() const;

    static bool isNumber(const std::string& text);
    static void reconnectThread(void* control);

    // Test seams (the defaults are the constants above); set before do_connect.
    void setReconnectPause(uint32_t steps, uint32_t stepMillis);
    void setClock(std::function<double()> clock);
    void setHandshakeTimeoutMillis(int32_t millis);
    // The connection's reply budget, which the probe's answer is charged to
    // while it is parsed (none: not charged); set before do_connect.
    void setReplyBudget(ReplyBudgetPtr budget) { replyBudget = std::move(budget); }
    size_t hostCount() const { return hosts.size(); }
    const HostEntry& hostAt(size_t index) const { return *hosts[index]; }
    HostEntry& hostAt(size_t index) { return *hosts[index]; }
    bool reconnectThreadStarted() const { return reconnectControl != nullptr; }

protected:
    // 0 accepted (stream appended), 1 send failure, 2 busy, 3 stopped.
    int32_t attempt(int32_t index, bool force, const std::string& query, const std::string& hostsToSend,
                    ZelvarProtobufResultSet* stream, const std::atomic<bool>* stop = nullptr);
    const std::string& hostsToSend(bool sendHosts) const
    {
        static const std::string none;
        return sendHosts ? hostsText : none;
    }
    bool startReconnectThread();
    bool anyTrusted() const;  // a live server that is not suspect
    void sweep(const std::atomic<bool>& stop);
    // A query to a suspect server; true when it answered in full in time.
    bool probe(HostEntry& h, const std::atomic<bool>& stop);
    double now() const;

    std::string sessionId;
    std::string instance;
    std::string user;
    std::string password;
    std::string driverVersion;
    std::string serverVersion;
    std::vector<std::unique_ptr<HostEntry>> hosts;
    int32_t roundRobinIndex;
    ReconnectControl* reconnectControl;
    std::string hostsText;
    mutable boost::mutex mutex;
    std::string lastError;
    std::vector<ConnectFailure> connectFailures;

    mutable boost::mutex sessionMutex;  // sessionId against the reconnect thread
    std::atomic<uint64_t> sweepsDone{0};
    uint32_t pauseSteps = PauseSteps;
    uint32_t pauseStepMillis = PauseStepMillis;
    std::function<double()> clock;
    int32_t handshakeTimeoutMillis = ZVSocketClient::DefaultHandshakeTimeoutMillis;
    ReplyBudgetPtr replyBudget;
};

class LoadAwareHostPool : public HostPool {
public:
    using HostPool::HostPool;
    // Offers the query at NonForce priority to every live server in turn, then
    // forces it round robin when none took it (or fewer than two are live).
    bool do_query(const std::string& query, ZelvarProtobufResultSet* stream, bool sendHosts,
                  const std::atomic<bool>* stop = nullptr) override;
};

}  // namespace ZelvarData

// HostPool: the host list, the connect sweep, the session, the round-robin
// and load-aware dispatch, the first reply frame and the reconnect thread.
#include "tools/HostPool.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <sstream>
#include <utility>

#include "tools/SocketBuffer.h"
#include "tools/StopSignal.h"
#include "tools/ZVException.h"
#include "tools/ZVRAIITools.h"
#include "tools/ZVUtils.h"
#include "tools/ZelvarLog.h"
#include "tools/xThread.h"

namespace ZelvarData {

namespace {

// Writes a ready-made text at INFO level in the client category.
void logClient(const std::string& text)
{
    ZelvarLog::LogMessage(ZelvarLog::INFO, ZelvarLog::CLIENT, "%s", text.c_str());
}

}  // namespace

namespace {

// Reads and parses a query's first reply frame into respond (see
// verifyQueryFirstMessage). With a budget the frame is estimated before it
// is parsed, refused over its first-frame limit and charged as any frame
// (the result it starts holds nothing yet, so it never waits); charged
// receives the charge, trued up to the parsed size (a small frame keeps its
// bound), that the caller hands back.
int32_t readFirstMessage(TCPSocket& socket, ZelvarDataMessage::Respond& respond, bool& last,
                         const std::atomic<bool>* stop, ReplyBudget* budget, size_t& charged)
{
    // Exceptions name the public entry point, not this helper.
    static const char* const fn = "ZelvarData::verifyQueryFirstMessage";
    charged = 0;
    ReceiveBufferHandle buffer = ReceiveBufferPool::getObject();
    // Stands in for an absent stop flag, so the receive always watches one, and is the flag
    // takeFrame waits on, which nothing raises.
    std::atomic<bool> never{false};
    bool interrupted = false;
    uint32_t aux = 0;
    // aux is filled by the receive but not used here.
    uint32_t length =
        SocketBuffer::receive(socket, buffer->data, buffer->capacity, last, aux, stop ? *stop : never, interrupted);
    // Returns 3 only when a raised stop caused the interruption; any other interruption becomes a
    // parse failure below.
    if (interrupted && stopRaised(stop)) return 3;
    // Without a budget nothing is estimated or charged, and an interrupted read is never charged.
    if (!interrupted && budget) {
        // A small frame is charged its bound, below every first-frame limit.
        bool metadata = true;
        // frameCharge also reports whether the frame carries column metadata, which selects the
        // first-frame limit.
        const size_t estimate = frameCharge(buffer->data, length, metadata);
        const size_t limit = budget->firstFrameLimit(metadata);
        // Refused before parsing, so an oversized frame never costs a parse.
        if (estimate > limit)
            throwFrameTooLarge(length, socket, estimate, limit,
                               metadata ? "a first reply frame" : "a first reply frame without column metadata", fn,
                               368);
        // A first frame never waits: its result holds nothing yet.
        if (budget->takeFrame(estimate, never, nullptr) == ReplyBudget::Take::Refused)
            throwFrameTooLarge(length, socket, estimate, budget->frameCap(), "one reply frame", fn, 368, budget);
        // charged is set only after takeFrame succeeded, so a throw above leaves nothing to hand
        // back.
        charged = estimate;
    }
    // An interrupted read and an unparsable frame both return any charge, zero it and throw the
    // same failure naming the server.
    if (interrupted || !parseRespond(respond, buffer->data, length)) {
        if (budget) budget->release(charged);
        charged = 0;
        std::string text = RespondParseFailure + serverAddress(socket);
        throw ZVException(ExceptionMessage("%s", text.c_str()), ExceptionInfo(), fn, "HostPool", 370);
    }
    // Frames up to SmallFrameBytes keep their estimated charge; larger ones are re-charged to the
    // size of what parsed.
    if (budget && length > SmallFrameBytes) {
        const size_t actual = respondParsedSize(respond);
        budget->trueUp(charged, actual);
        charged = actual;
    }
    // 2 for a busy status; every other parsed reply, failures included, gives 0 and is left in
    // respond for the caller.
    if (respond.type() == ZelvarDataMessage::Respond::STATUS &&
        respond.status() == ZelvarDataMessage::Respond::SERVER_BUSY)
        return 2;
    return 0;
}

}  // namespace

// The unbudgeted form: nothing is charged, so nothing is handed back.
int32_t verifyQueryFirstMessage(TCPSocket& socket, ZelvarDataMessage::Respond& respond, bool& last,
                                const std::atomic<bool>* stop)
{
    size_t charged = 0;
    return readFirstMessage(socket, respond, last, stop, nullptr, charged);
}

int32_t verifyQueryFirstMessage(TCPSocket& socket, RespondMessage& respond, bool& last, const std::atomic<bool>* stop,
                                const ReplyBudgetPtr& budget)
{
    size_t charged = 0;
    const int32_t outcome = readFirstMessage(socket, *respond, last, stop, budget.get(), charged);
    // The charge travels with the message from here, on every road.
    if (budget && charged > 0) respond.get_deleter() = RespondRelease{budget, charged};
    return outcome;
}

// Session "1" is the id used before any server accepted, and do_connect restores it after a failed
// connect.
HostPool::HostPool(const std::string& instance_, const std::string& user_, const std::string& password_,
                   const std::string& driverVersion_)
    : sessionId("1"), instance(instance_), user(user_), password(password_), driverVersion(driverVersion_),
      roundRobinIndex(0), reconnectControl(nullptr)
{}

HostPool::~HostPool()
{
    // Stop is stored under the mutex, so the reconnect thread cannot check its predicate and then
    // miss the notify.
    if (reconnectControl) {
        {
            std::lock_guard<std::mutex> lock(reconnectControl->mutex);
            reconnectControl->stop.store(true);
        }
        reconnectControl->wake.notify_all();
        std::unique_lock<std::mutex> lock(reconnectControl->mutex);
        // Blocks until the thread has set done, so the control block is not freed while the thread
        // still uses it.
        reconnectControl->wake.wait(lock, [this] { return reconnectControl->done.load(); });
        lock.unlock();
        delete reconnectControl;
        reconnectControl = nullptr;
    }
}

// A clock set with setClock replaces wall time for connect timestamps and sweep ages.
double HostPool::now() const { return clock ? clock() : currentTimeSeconds(); }

std::string HostPool::getSessionId() const
{
    std::lock_guard<boost::mutex> lock(sessionMutex);
    return sessionId;
}

void HostPool::setReconnectPause(uint32_t steps, uint32_t stepMillis)
{
    pauseSteps = steps;
    pauseStepMillis = stepMillis;
}

void HostPool::setClock(std::function<double()> c) { clock = std::move(c); }

// Stored for clients setHosts makes later and applied to those already made.
void HostPool::setHandshakeTimeoutMillis(int32_t millis)
{
    handshakeTimeoutMillis = millis;
    for (auto& h : hosts) h->client->setHandshakeTimeoutMillis(millis);
}

bool HostPool::isNumber(const std::string& text) { return isPortText(text); }

// Entries are appended to the host list and hostsText is replaced first; a refusal stops at the
// faulty entry with earlier entries already added, so "a:1;;b:2" adds a and fails naming entry 2
// as empty.
bool HostPool::setHosts(const std::string& text, bool alive)
{
    hostsText = text;
    std::istringstream items(text);
    std::string item;
    size_t number = 0;
    // A refusal names the entry it found at fault.
    auto entry = [&] { return ": \"" + item + "\" (entry " + std::to_string(number) + ")"; };
    while (std::getline(items, item, ';')) {
        ++number;
        if (item.empty()) {
            lastError = "couldn't parse host list: entry " + std::to_string(number) + " is empty";
            return false;
        }
        std::string host = item, portText;
        // Text after a second colon is ignored, so "h:5000:x" gives port text "5000"; an entry
        // without a colon gives empty port text for readPortNumber to judge.
        size_t colon = item.find(':');
        if (colon != std::string::npos) {
            host = item.substr(0, colon);
            size_t second = item.find(':', colon + 1);
            portText = item.substr(colon + 1, second == std::string::npos ? std::string::npos : second - colon - 1);
        }
        uint16_t port = 0;
        if (!readPortNumber(portText, port, lastError)) {
            lastError += entry();
            return false;
        }
        // Each host gets its own client with the connect time-out and the current handshake
        // time-out.
        auto client = ZVMakeUnique<ZVSocketClient>(host, port, ConnectTimeoutSeconds);
        client->setHandshakeTimeoutMillis(handshakeTimeoutMillis);
        hosts.push_back(ZVMakeUnique<HostEntry>(host, port, std::move(client), alive, now()));
    }
    // The whole list, including hosts added by earlier calls, is checked once parsing ends.
    return checkClusterHosts();
}

bool HostPool::checkClusterHosts()
{
    // A single host may be local; only lists of two or more are checked.
    if (hosts.size() < 2) return true;
    for (const auto& h : hosts) {
        if (h->host == "localhost" || h->host == "127.0.0.1") {
            lastError =
                "While working in cluster it is not allowed to configure local host values, such as: localhost, "
                "127.0.0.1";
            return false;
        }
    }
    std::vector<std::pair<std::string, uint16_t>> pairs;
    for (const auto& h : hosts) pairs.emplace_back(h->host, h->port);
    // Sorting puts equal host and port pairs side by side, so one adjacent_find finds any
    // duplicate; names compare as exact text.
    std::sort(pairs.begin(), pairs.end());
    if (std::adjacent_find(pairs.begin(), pairs.end()) != pairs.end()) {
        lastError = "It is not allowed to use 2 same host:port servers in hosts list";
        return false;
    }
    return true;
}

bool HostPool::startReconnectThread()
{
    // One reconnect thread per pool; a second call fails without starting another.
    if (reconnectControl) {
        lastError = "reconnected Thread is already running";
        return false;
    }
    // The control block outlives this call; the destructor stops the thread and frees it.
    reconnectControl = new ReconnectControl(this);
    try {
        xThread::Begin(&HostPool::reconnectThread, reconnectControl, 0, false);
    } catch (...) {
        // A thread that failed to start leaves no control block, so a later call may try again.
        delete reconnectControl;
        reconnectControl = nullptr;
        throw;
    }
    return true;
}

namespace {

using SteadyClock = std::chrono::steady_clock;

// Waits until deadline, in slices that look at stop, for one of the
// connections to have bytes to read (or to have ended): the positions of
// those that do; none once the deadline passed or stop was raised.
std::vector<size_t> awaitReadable(const std::vector<int>& handles, SteadyClock::time_point deadline,
                                  const std::atomic<bool>* stop)
{
    // The positions returned index handles, not file descriptors.
    std::vector<pollfd> fds;
    for (int h : handles) fds.push_back(pollfd{h, POLLIN, 0});
    std::vector<size_t> ready;
    while (!fds.empty() && !stopRaised(stop)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
        // Each poll lasts at most PollMillis so stop is looked at between slices; a passed
        // deadline gives one zero-length poll.
        const int wait = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(left, SocketBuffer::PollMillis)));
        const int r = ::poll(fds.data(), fds.size(), wait);
        // EINTR repeats the slice; any other poll error ends the wait with nothing ready.
        if (r < 0 && errno != EINTR) break;
        if (r > 0) {
            // Any revents, hangup and error included, counts as ready, so a closed connection is
            // read and fails promptly.
            for (size_t k = 0; k < fds.size(); ++k)
                if (fds[k].revents != 0) ready.push_back(k);
            break;
        }
        // After a poll made at or past the deadline the wait ends.
        if (left <= 0) break;
    }
    return ready;
}

int32_t millisUntil(SteadyClock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    // Never below 1 ms or above INT32_MAX, so a passed deadline still yields 1.
    return static_cast<int32_t>(std::max<int64_t>(1, std::min<int64_t>(left, INT32_MAX)));
}

}  // namespace

bool HostPool::do_connect(const std::atomic<bool>* stop)
{
    // An empty pool fails without touching the session.
    if (hosts.empty()) {
        lastError = "host pool is empty";
        return false;
    }
    // Failures of the previous connect are dropped; this call refills the list.
    connectFailures.clear();
    const size_t count = hosts.size();
    std::vector<std::string> errors(count);
    std::vector<ConnectOutcome> outcomes(count);
    // Handshakes asked whose reply had not begun within the first wait: their
    // connections stay open and are waited for together below.
    std::vector<PendingSession> late(count);
    std::vector<SteadyClock::time_point> asked(count);
    bool accepted = false;
    const auto began = SteadyClock::now();
    const auto handshakeTime = std::chrono::milliseconds(handshakeTimeoutMillis);

    // Marks the host dead and keeps its error; a reason the client gave wins, otherwise a raised
    // stop or the error becomes the reason.
    auto fail = [&](size_t i, const std::string& error, ConnectOutcome outcome) {
        hosts[i]->alive.store(false);
        if (outcome.reason.empty()) outcome.reason = stopRaised(stop) ? "the connect was stopped" : error;
        errors[i] = error;
        outcomes[i] = std::move(outcome);
    };
    // Reads a reply that has begun. A server that accepts passes its session
    // on to the next handshakes, unless a server asked after it accepted
    // first (takeSession false).
    auto finish = [&](size_t i, PendingSession& pending, int32_t replyMillis, bool takeSession) {
        HostEntry& h = *hosts[i];
        std::string session, version, error;
        ConnectOutcome outcome;
        if (!h.client->finishSession(pending, session, version, error, stop, outcome, replyMillis)) {
            fail(i, error, outcome);
            return;
        }
        // Only handshakes allowed to take the session overwrite the pool's session id and server
        // version.
        if (takeSession) {
            {
                std::lock_guard<boost::mutex> lock(sessionMutex);
                sessionId = session;
            }
            serverVersion = version;
        }
        h.alive.store(true);
        // An accepted handshake clears suspicion here, unlike the reconnect sweep, which also
        // demands a query answer.
        h.suspect->store(false);
        h.lastConnectTime.store(now());
        accepted = true;
    };

    // The first pass, in list order: each handshake carries the session of
    // the last server that accepted. With several servers a silent one holds
    // it only briefly.
    const int32_t firstMillis = count > 1 && FirstReplyMillis < handshakeTimeoutMillis ? FirstReplyMillis : 0;
    // With three hosts: host 0 accepts and gives session S, host 1's handshake then carries S, and
    // host 2, silent past the first wait, is parked in late.
    for (size_t i = 0; i < count; ++i) {
        HostEntry& h = *hosts[i];
        PendingSession pending;
        std::string error;
        ConnectOutcome outcome;
        // A raised stop fails every remaining host without asking it.
        if (stopRaised(stop) || !h.client->beginSession(pending, getSessionId(), instance, user, password,
                                                        driverVersion, error, stop, outcome)) {
            fail(i, error, outcome);
            continue;
        }
        asked[i] = SteadyClock::now();
        // With firstMillis 0, as for a single host, nothing is awaited and the reply is read
        // straight away with a reply time of 0.
        if (firstMillis > 0 &&
            awaitReadable({pending.socket->getHandle()}, asked[i] + std::chrono::milliseconds(firstMillis), stop)
                .empty()) {
            late[i] = std::move(pending);
            continue;
        }
        // A reply that began is read within the handshake time-out from its ask.
        finish(i, pending, firstMillis > 0 ? millisUntil(asked[i] + handshakeTime) : 0, true);
    }

    // The late servers together. Once a server answered (a refused login is
    // an answer) only the replies already there are read; otherwise they are
    // waited for until one handshake time-out after the connect began (and
    // a first wait's more at least), and the first that accepts ends the wait.
    const bool anyAnswered =
        accepted || std::any_of(outcomes.begin(), outcomes.end(), [](const ConnectOutcome& o) { return o.answered; });
    // With a 10 s handshake time-out, a 1 s first wait and a first pass that took 12 s with no
    // answer, the deadline is now plus 1 s.
    const auto deadline =
        anyAnswered ? SteadyClock::now()
                    : std::max(began + handshakeTime, SteadyClock::now() + std::chrono::milliseconds(firstMillis));
    // When the first pass already accepted, late servers are read but never replace the session.
    const bool takeSession = !accepted;
    for (;;) {
        std::vector<int> handles;
        std::vector<size_t> index;
        for (size_t i = 0; i < count; ++i)
            if (late[i].asked()) {
                handles.push_back(late[i].socket->getHandle());
                index.push_back(i);
            }
        // Stops when no handshake is parked or once a late server has supplied the session.
        if (handles.empty() || (accepted && takeSession)) break;
        const std::vector<size_t> ready = awaitReadable(handles, deadline, stop);
        // Nothing ready by the deadline, or a raised stop, leaves the parked servers as silent.
        if (ready.empty()) break;
        for (size_t k : ready) {
            // A reply that began is read until the deadline, or within a
            // first wait when it only came after another server answered.
            finish(index[k], late[index[k]], anyAnswered ? firstMillis : millisUntil(deadline), takeSession);
            if (accepted && takeSession) break;
        }
    }
    // The servers still silent.
    const int32_t waited = anyAnswered ? firstMillis : handshakeTimeoutMillis;
    for (size_t i = 0; i < count; ++i) {
        if (!late[i].asked()) continue;
        // The parked handshake is dropped before the host is failed.
        late[i].clear();
        const HostEntry& h = *hosts[i];
        const bool stopped = stopRaised(stop);
        const std::string why =
            stopped ? "no answer to the handshake before the connect was stopped"
                    : "no answer to the handshake: Receive timed out after " + std::to_string(waited) + " ms";
        fail(i, h.host + ":" + std::to_string(h.port) + " connect - " + why, ConnectOutcome{false, why});
    }

    std::string collected;
    for (size_t i = 0; i < count; ++i) {
        // Hosts alive after this connect contribute no error.
        if (hosts[i]->alive.load()) continue;
        collected += errors[i] + " ; ";
        connectFailures.push_back(ConnectFailure{hosts[i]->host + ":" + std::to_string(hosts[i]->port), outcomes[i]});
    }
    // Without any acceptance the session returns to "1" and the collected errors, each followed by
    // " ; ", form lastError.
    if (!accepted) {
        {
            std::lock_guard<boost::mutex> lock(sessionMutex);
            sessionId = "1";
        }
        lastError = "connection to all hosts failed / all hosts marked as non-responsive : " + collected;
        return false;
    }
    // A reconnect thread already running turns a successful connect into a false result.
    if (!startReconnectThread()) return false;
    pickRandomStartHost();
    return true;
}

// The session id is replaced even when the reconnect thread already runs and the call returns
// false.
bool HostPool::do_setSession(const std::string& id, bool startReconnect)
{
    {
        std::lock_guard<boost::mutex> lock(sessionMutex);
        sessionId = id;
    }
    if (reconnectControl) {
        lastError = "reconnected Thread is already running";
        return false;
    }
    if (!startReconnect) return true;
    return startReconnectThread();
}

void HostPool::pickRandomStartHost()
{
    // Reseeds the C library generator from the clock on every call.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    int32_t pick;
    {
        std::lock_guard<boost::mutex> lock(mutex);
        if (hosts.empty()) return;
        // Three hosts and rand() 7 give index 1.
        roundRobinIndex = static_cast<int32_t>(std::rand() % static_cast<int>(hosts.size()));
        pick = roundRobinIndex;
    }
    // A dead pick is moved on to the next usable host.
    if (!hosts[static_cast<size_t>(pick)]->alive.load()) nextRoundRobinIndex();
}

int32_t HostPool::nextRoundRobinIndex()
{
    // A single server follows itself whatever the index: no turn to take.
    if (hosts.size() == 1) return hosts[0]->alive.load(std::memory_order_relaxed) ? 0 : -1;
    // With several hosts the shared index moves under the mutex to the next usable host, or
    // becomes -1 when none is.
    std::lock_guard<boost::mutex> lock(mutex);
    roundRobinIndex = nextAliveIndex(roundRobinIndex);
    return roundRobinIndex;
}

bool HostPool::anyTrusted() const
{
    // Suspect hosts are avoided only while an alive, unsuspected host exists; otherwise suspects
    // are used rather than none.
    for (const auto& h : hosts)
        if (h->alive.load(std::memory_order_relaxed) && !h->suspect->load(std::memory_order_relaxed)) return true;
    return false;
}

int32_t HostPool::nextAliveIndex(int32_t from) const
{
    const int32_t n = static_cast<int32_t>(hosts.size());
    if (n == 0) return -1;
    const bool skipSuspect = anyTrusted();
    // The search starts after from; from -1 starts at 0.
    int32_t i = from;
    for (int32_t k = 0; k < n; ++k) {
        i = (i + 1) % n;
        // Corrects a remainder that went negative when from is below -1.
        if (i < 0) i += n;
        const HostEntry& h = *hosts[static_cast<size_t>(i)];
        // Three hosts, from 2, host 0 suspect and host 1 trusted: host 0 is skipped and 1
        // returned.
        if (h.alive.load(std::memory_order_relaxed) && !(skipSuspect && h.suspect->load(std::memory_order_relaxed)))
            return i;
    }
    // -1 when every host is dead, or suspect while a trusted one exists.
    return -1;
}

size_t HostPool::countLiveHosts(int32_t start) const
{
    const int32_t n = static_cast<int32_t>(hosts.size());
    // start is only checked for being negative; the count covers every host.
    if (start < 0 || n == 0) return 0;
    const bool skipSuspect = anyTrusted();
    size_t live = 0;
    for (const auto& h : hosts)
        if (h->alive.load(std::memory_order_relaxed) && !(skipSuspect && h->suspect->load(std::memory_order_relaxed)))
            ++live;
    return live;
}

std::vector<int32_t> HostPool::getAliveHosts(int32_t start) const
{
    std::vector<int32_t> live;
    const int32_t n = static_cast<int32_t>(hosts.size());
    if (start < 0 || n == 0) return live;
    const bool skipSuspect = anyTrusted();
    for (int32_t k = 0; k < n; ++k) {
        // Unlike nextAliveIndex this begins at start itself: four hosts and start 2 visit 2, 3, 0,
        // 1.
        int32_t i = (start + k) % n;
        const HostEntry& h = *hosts[static_cast<size_t>(i)];
        if (h.alive.load(std::memory_order_relaxed) && !(skipSuspect && h.suspect->load(std::memory_order_relaxed)))
            live.push_back(i);
    }
    return live;
}

int32_t HostPool::countAliveHosts() const
{
    int32_t count = 0;
    // Counts alive hosts whether suspect or not.
    for (const auto& h : hosts)
        if (h->alive.load(std::memory_order_relaxed)) ++count;
    return count;
}

// 0 when the stream took the reply, 1 when the query could not be sent, 2 for a busy server, 3
// when stopped; other first-frame failures throw.
int32_t HostPool::attempt(int32_t index, bool force, const std::string& query, const std::string& hostsToSend,
                          ZelvarProtobufResultSet* stream, const std::atomic<bool>* stop)
{
    if (stopRaised(stop)) return 3;
    HostEntry& h = *hosts[static_cast<size_t>(index)];
    std::unique_ptr<TCPSocket> socket;
    // The pooled message starts with an empty deleter; the budgeted verify installs one that
    // returns its charge.
    RespondMessage respond(RespondPool::getObject().release(), RespondRelease());
    bool last = false;
    // A server stopped before its first frame, or failing it, is suspect.
    // The thread's copy of the session id keeps its memory from one statement to the next.
    thread_local std::string sessionCopy;
    // The id is copied under the session lock, so a concurrent connect cannot change it mid-send.
    std::string& session = sessionCopy;
    {
        std::lock_guard<boost::mutex> lock(sessionMutex);
        session.assign(sessionId);
    }
    // A send that fails without a stop is a plain failure; one cut by a stop marks the host
    // suspect.
    if (h.client->sendQuery(session, query, hostsToSend, socket, force ? 1 : 0, stop) != 0) {
        if (!stopRaised(stop)) return 1;
        h.suspect->store(true);
        return 3;
    }
    int32_t outcome;
    try {
        outcome = verifyQueryFirstMessage(*socket, respond, last, stop, stream ? stream->getBudget() : nullptr);
    } catch (...) {
        h.suspect->store(true);
        throw;
    }
    if (outcome == 3) h.suspect->store(true);
    // Only a good first frame hands the socket, the message and the host's suspect flag to the
    // stream.
    if (outcome == 0) stream->addStream(std::move(socket), std::move(respond), last, h.suspect);
    return outcome;
}

bool HostPool::do_roundRobinQuery(const std::string& query, ZelvarProtobufResultSet* stream, bool sendHosts,
                                  int32_t start, const std::atomic<bool>* stop)
{
    // -1 asks for the next round-robin host.
    if (start == -1) start = nextRoundRobinIndex();
    const std::string& hostsText_ = hostsToSend(sendHosts);
    if (start < 0 || static_cast<size_t>(start) >= hosts.size()) return false;
    for (;;) {
        // Always forced, and a busy reply is handled like any failure.
        int32_t outcome = attempt(start, true, query, hostsText_, stream, stop);
        if (outcome == 0) return true;
        if (outcome == 3) return false;
        // Any outcome other than 0 or 3 marks the host dead and moves to the next usable one after
        // it; the loop ends when none is left.
        hosts[static_cast<size_t>(start)]->alive.store(false);
        start = nextAliveIndex(start);
        if (start < 0) return false;
    }
}

bool HostPool::do_query(const std::string& query, ZelvarProtobufResultSet* stream, bool sendHosts,
                        const std::atomic<bool>* stop)
{
    return do_roundRobinQuery(query, stream, sendHosts, -1, stop);
}

bool LoadAwareHostPool::do_query(const std::string& query, ZelvarProtobufResultSet* stream, bool sendHosts,
                                 const std::atomic<bool>* stop)
{
    const std::string& text = hostsToSend(sendHosts);
    // Advances the shared round-robin index whether or not the load-aware path runs.
    int32_t start = nextRoundRobinIndex();
    if (hosts.size() < 2 || countLiveHosts(start) < 2)
        return HostPool::do_roundRobinQuery(query, stream, sendHosts, start, stop);
    // Visits the usable hosts starting at the round-robin pick.
    std::vector<int32_t> live = getAliveHosts(start);
    if (live.size() < 2) return HostPool::do_roundRobinQuery(query, stream, sendHosts, start, stop);
    for (int32_t i : live) {
        HostEntry& h = *hosts[static_cast<size_t>(i)];
        // Unforced, so a fully loaded server can answer busy and be skipped without being marked
        // dead.
        int32_t outcome = attempt(i, false, query, text, stream, stop);
        if (outcome == 0) {
            ZelvarLog::LogMessage(ZelvarLog::INFO, ZelvarLog::CLIENT,
                                  "The query \"%.*s\" (%zu bytes) is running on server: %s",
                                  ZelvarLog::statementLogLength(query), query.data(), query.size(), h.host.c_str());
            return true;
        }
        if (outcome == 3) return false;
        if (outcome == 2) {
            ZelvarLog::LogMessage(ZelvarLog::INFO, ZelvarLog::CLIENT,
                                  "Server %s is fully loaded, skipping query : \"%.*s\" (%zu bytes) to the next server",
                                  h.host.c_str(), ZelvarLog::statementLogLength(query), query.data(), query.size());
        } else {
            // Any other failure marks the host dead, so the fallback below skips it.
            h.alive.store(false);
            logClient("Failed to connect to server: " + h.host + ", skipping to next server");
        }
    }
    // When every usable host was busy or failed, the query goes forced, round-robin from the same
    // start.
    return HostPool::do_roundRobinQuery(query, stream, sendHosts, start, stop);
}

bool HostPool::do_multiCastQuery(const std::string& query, ZelvarProtobufResultSet* stream)
{
    ZelvarLog::Logger logger = ZelvarLog::getLogger(ZelvarLog::QUERY_EXECUTION_RESOURCE_QUERIES);
    if (logger.isEnabledFor(log4cplus::INFO_LOG_LEVEL))
        logger.log(log4cplus::INFO_LOG_LEVEL,
                   "ZelvarData::HostPool::do_multiCastQuery(): ENTER with query: " +
                       query.substr(0, static_cast<size_t>(ZelvarLog::statementLogLength(query))) + " (" +
                       std::to_string(query.size()) + " bytes)",
                   __FILE__, __LINE__, __func__);
    bool any = false;
    for (size_t i = 0; i < hosts.size(); ++i) {
        HostEntry& h = *hosts[i];
        logger.log(log4cplus::INFO_LOG_LEVEL, "Executing multiCastQuery request to serverAddress=" + h.host);
        // Dead hosts are logged as targeted, then skipped.
        if (!h.alive.load()) continue;
        // Forced, with no hosts text and no stop flag; each host that takes it adds its own
        // stream.
        if (attempt(static_cast<int32_t>(i), true, query, std::string(), stream) == 0)
            any = true;
        else
            logger.log(log4cplus::WARN_LOG_LEVEL, "Failed to connect host: " + h.host);
    }
    return any;
}

bool HostPool::do_ping(ZelvarProtobufResultSet* stream)
{
    if (hosts.empty()) {
        std::cout << "HostPool::do_ping() Failure: No host provided" << std::endl;
        return false;
    }
    // Only the first host is pinged, alive or not, with the full host list text.
    HostEntry& h = *hosts[0];
    std::unique_ptr<TCPSocket> socket;
    if (h.client->ping(hostsText, socket) != 0) return false;
    RespondHandle respond = RespondPool::getObject();
    bool last = false;
    // Read without a budget.
    if (verifyQueryFirstMessage(*socket, *respond, last) != 0) return false;
    stream->addStream(std::move(socket), std::move(respond), last);
    return true;
}

void HostPool::sweep(const std::atomic<bool>& stop)
{
    const double sweepTime = now();
    for (auto& h : hosts) {
        if (stop.load()) return;
        // A host is due when dead, suspect, or last connected more than RefreshAgeSeconds before
        // this sweep began.
        bool due = !h->alive.load() || h->suspect->load() || sweepTime > h->lastConnectTime.load() + RefreshAgeSeconds;
        if (!due) continue;
        std::string version, error;
        if (h->client->reconnect(getSessionId(), version, instance, user, password, driverVersion, error, &stop)) {
            h->alive.store(true);
            // All hosts reconnected in one sweep share its start time.
            h->lastConnectTime.store(sweepTime);
            // A handshake is not enough for a suspect server: it must answer a query.
            if (h->suspect->load() && probe(*h, stop)) h->suspect->store(false);
        }
    }
    // A sweep cut short by stop is not counted.
    sweepsDone.fetch_add(1);
}

bool HostPool::probe(HostEntry& h, const std::atomic<bool>& stop)
{
    std::unique_ptr<TCPSocket> socket;
    // The probe query goes unforced and without hosts text.
    if (h.client->sendQuery(getSessionId(), ProbeQuery, std::string(), socket, 0, &stop) != 0) return false;
    // The whole answer must arrive within one handshake time-out of sending.
    const int32_t bound = h.client->getHandshakeTimeoutMillis();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound);
    try {
        ReceiveBufferHandle buffer = ReceiveBufferPool::getObject();
        RespondHandle respond = RespondPool::getObject();
        bool last = false, first = true;
        do {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            bool interrupted = false;
            uint32_t aux = 0;
            // Each read is bounded by the time left and by ProbeFrameBytes.
            const uint32_t length =
                SocketBuffer::receive(*socket, buffer->data, buffer->capacity, last, aux, stop, interrupted,
                                      static_cast<int32_t>(left.count()), ProbeFrameBytes);
            if (interrupted) return false;
            // Only the first frame is estimated, charged and parsed; later frames are read and
            // dropped until the last.
            if (first) {
                // Estimated and charged as a first frame, held to the cap of one row.
                const size_t estimate = frameCharge(buffer->data, length);
                if (estimate > ProbeFrameCap) return false;
                const ReplyBudgetPtr budget = replyBudget;
                // The charge covers only the parse and is returned right after.
                if (budget) budget->chargeNow(estimate);
                const bool parsed = parseRespond(*respond, buffer->data, length);
                respond.reset();  // handed back before its charge
                if (budget) budget->release(estimate);
                if (!parsed) return false;
            }
            first = false;
        } while (!last);
        // True only once the last frame arrived in time.
        return true;
    } catch (...) {
        return false;  // no whole answer within the bound
    }
}

void HostPool::reconnectDeadHosts(const std::atomic<bool>& stop) { sweep(stop); }

void HostPool::reconnectThread(void* arg)
{
    ReconnectControl* control = static_cast<ReconnectControl*>(arg);
    HostPool* pool = control->pool;
    // Sweeps repeat until the destructor raises stop, with the pause between them.
    while (!control->stop.load()) {
        try {
            pool->sweep(control->stop);
        } catch (...) {
            // A sweep never ends the thread.
        }
        // The pause: a wait that the destructor's stop ends at once.
        const auto pause = std::chrono::milliseconds(static_cast<int64_t>(pool->pauseSteps) * pool->pauseStepMillis);
        // The pause is pauseSteps times pauseStepMillis; zero starts the next sweep at once.
        std::unique_lock<std::mutex> lock(control->mutex);
        control->wake.wait_for(lock, pause, [control] { return control->stop.load(); });
    }
    // Set under the lock: the destructor frees the block once it sees done.
    std::lock_guard<std::mutex> lock(control->mutex);
    // After this the thread touches the control block no more.
    control->done.store(true);
    control->wake.notify_all();
}

}  // namespace ZelvarData

// zelvar_testserver: one Zelvar-protocol server process on a loopback address.
// Answers CONNECT, QUERY and PING with SQLite behind it, records every request,
// injects the fault modes selected on its command line and stops by itself.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "ProtoMessages/Generated/ZelvarMessages.pb.h"
#include "testserver/ServerOptions.h"
#include "testserver/SqlBackend.h"
#include "testserver/WireConnection.h"

using namespace zvtest;
using ZelvarDataMessage::Request;
using ZelvarDataMessage::Respond;

namespace {

// Raised by a signal, by the accept loop's exit conditions and again before shutdown; every
// WireConnection holds a reference to it, so its waits, holds and pauses end once it is set.
std::atomic<bool> g_stop{false};
// Connections whose handler is running: counted up before the thread starts and down when the
// handler returns or the thread cannot be made.
std::atomic<int> g_active{0};
// Monotonic milliseconds of the last accept or handler end; the idle time-out counts from here
// only while no connection is active.
std::atomic<int64_t> g_lastActivity{0};
// Sequence number of request-log lines, taken atomically before the log lock, so each line gets a
// distinct number.
std::atomic<long> g_seq{0};
// Each parsed request takes the next value of its own target's slot and of slot 3; fault selection
// compares these ordinals with the skip and count options.
std::atomic<long> g_ordinal[4] = {{0}, {0}, {0}, {0}};  // connect, query, ping, any

ServerOptions g_opt;
SqlBackend* g_backend = nullptr;
std::string g_sessionId;
std::mutex g_logMutex;
FILE* g_log = nullptr;

// A peer gets this long to send its request frame before the connection is dropped without a
// reply.
constexpr int kRequestTimeoutMs = 30000;
// Longest hold for the hang, stall and oversize faults; the peer closing or a raised stop ends it
// sooner.
constexpr int kHoldMaxMs = 120000;
constexpr uint32_t kNoReadAbove = 64 * 1024;  // no-read: request bodies left unread

// Only stores to the atomic flag; the accept loop and each connection notice it in their own
// polling.
extern "C" void onSignal(int) { g_stop.store(true); }

// Escapes backslash, tab, newline, carriage return and NUL, so each logged field stays on one line
// inside one tab-separated column; a backslash is doubled, so a real tab (written as backslash-t)
// never looks like a literal backslash followed by t (written as three characters).
std::string escapeField(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (char ch : s) {
        switch (ch) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\0': out += "\\0"; break;
        default: out += ch;
        }
    }
    return out;
}

void logRequest(const std::string& type, const std::string& mode, const std::string& session, const std::string& user,
                const std::string& instance, const std::string& hosts, const std::string& text)
{
    // Without a request log, requests are neither numbered nor written.
    if (!g_log) return;
    long seq = ++g_seq;
    std::lock_guard<std::mutex> lock(g_logMutex);
    std::fprintf(g_log, "%ld\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", seq, type.c_str(), mode.c_str(),
                 escapeField(session).c_str(), escapeField(user).c_str(), escapeField(instance).c_str(),
                 escapeField(hosts).c_str(), escapeField(text).c_str());
    // Flushed after every line, so a reader sees each request as soon as it is handled.
    std::fflush(g_log);
}

// Every type other than CONNECT and PING, including types this server does not answer, counts as a
// query for fault targeting.
Target targetOf(Request::RequestType t)
{
    switch (t) {
    case Request::CONNECT: return Target::Connect;
    case Request::PING: return Target::Ping;
    default: return Target::Query;
    }
}

// The ordinals a request drew when it parsed: byType from its own target's counter, any from the
// shared counter.
struct RequestFaults {
    long byType = 0;
    long any = 0;
    Target type = Target::Query;

    // Whether fault f strikes this request.
    bool has(Fault f) const
    {
        // A fault not named on the command line never strikes.
        if (!g_opt.faults.count(f)) return false;
        Target target = g_opt.faultOn;
        // RefuseLogin only applies to CONNECT and the two Busy faults only to QUERY, so their
        // target overrides the faultOn option.
        if (f == Fault::RefuseLogin) target = Target::Connect;
        if (f == Fault::Busy || f == Fault::BusyAlways) target = Target::Query;
        long ordinal;
        if (target == Target::Any)
            ordinal = any;
        else if (target == type)
            ordinal = byType;
        else
            return false;
        // Example: skip 1 and count 2 strike ordinals 1 and 2 and spare 0 and 3; a negative count
        // strikes every ordinal from the skip on.
        if (ordinal < g_opt.faultSkip) return false;
        return g_opt.faultCount < 0 || ordinal < g_opt.faultSkip + g_opt.faultCount;
    }
};

// Writes reply frames one by one with the frame-level faults of the request.
class ReplyWriter {
public:
    // Dribble waits at least one microsecond per byte, even when the option is 0 or negative.
    ReplyWriter(WireConnection& conn, const RequestFaults& rf)
        : conn_(conn), rf_(rf), dribble_(rf.has(Fault::Dribble) ? std::max(1, g_opt.dribbleMicros) : 0)
    {}

    // False once the connection is closed, failed or struck by a fault.
    bool send(const std::string& frame, bool last)
    {
        // stopped_ is set before any fault check, so every early return leaves the writer refusing
        // further frames; only a frame written in full resets it, to whether that frame was the
        // last.
        if (stopped_) return false;
        stopped_ = true;
        // Frame faults fire only at the reply frame whose zero-based position equals faultFrames,
        // and only the first matching fault in this order applies; faultFrames 1 lets the first
        // frame through and strikes the second.
        if (sent_ == g_opt.faultFrames) {
            if (rf_.has(Fault::CloseAfter)) {
                conn_.closeGracefully();
                return false;
            }
            if (rf_.has(Fault::Reset)) {
                conn_.reset();
                return false;
            }
            if (rf_.has(Fault::Garbage)) {
                // Field 1 announces five bytes of which one follows: never parses.
                conn_.writeFrame(std::string("\x0a\x05\x41", 3), true, dribble_);
                conn_.holdUntilPeerCloses(5000);
                return false;
            }
            if (rf_.has(Fault::EmptyFrame)) {
                conn_.writeFrame(std::string(), true, dribble_);
                conn_.holdUntilPeerCloses(5000);
                return false;
            }
            if (rf_.has(Fault::ShortFrame)) {
                // Announces 100 bytes more than it sends, flagged last, then closes, so the peer
                // sees a truncated body.
                conn_.writeRaw(static_cast<uint32_t>(frame.size() + 100), 2, frame, dribble_);
                conn_.closeGracefully();
                return false;
            }
            if (rf_.has(Fault::Oversize)) {
                // Announces a length near 2 GiB with only 64 zero bytes behind it and keeps the
                // connection open.
                conn_.writeRaw(0x7FFFFFF0u, 2, std::string(64, '\0'), dribble_);
                conn_.holdUntilPeerCloses(kHoldMaxMs);
                return false;
            }
            if (rf_.has(Fault::Stall)) {
                conn_.holdUntilPeerCloses(kHoldMaxMs);
                return false;
            }
            if (rf_.has(Fault::StallBody)) {
                // Announces the whole frame but sends only its first half, then waits silently.
                conn_.writeRaw(static_cast<uint32_t>(frame.size()), last ? 2 : 0, frame.substr(0, frame.size() / 2),
                               dribble_);
                conn_.holdUntilPeerCloses(kHoldMaxMs);
                return false;
            }
            if (rf_.has(Fault::BusyMid) || rf_.has(Fault::FailureMid)) {
                const bool busy = rf_.has(Fault::BusyMid);
                std::string msg = busy ? "Server busy: the query was stopped" : "Query failed on the server";
                conn_.writeFrame(statusFrame(busy ? Respond::SERVER_BUSY : Respond::FAILURE, &msg), true, dribble_);
                return false;
            }
            if (rf_.has(Fault::BadRowSet)) {
                Respond r;
                r.set_type(Respond::RESULT);
                r.set_status(Respond::SUCCESS);
                r.mutable_rows()->set_size(3);  // three rows, no column holds them
                conn_.writeFrame(r.SerializeAsString(), true, dribble_);
                return false;
            }
        }
        // The delay precedes every frame of a struck request, not only the faulted one; a stop
        // during it ends the reply.
        if (rf_.has(Fault::Delay) && !conn_.pause(g_opt.delayMs)) return false;
        if (!conn_.writeFrame(frame, last, dribble_)) return false;
        ++sent_;
        // After the last frame no further send is accepted.
        stopped_ = last;
        return true;
    }

private:
    WireConnection& conn_;
    const RequestFaults& rf_;
    const int dribble_;
    int sent_ = 0;
    bool stopped_ = false;
};

// Frames built byte by byte: replies far larger than the SQL backend makes.
void putVarint(std::string& out, uint64_t v)
{
    // Base-128, least significant group first: seven bits per byte, the high bit marking that more
    // follow; 300 becomes 0xAC 0x02.
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

void putField(std::string& out, int field, const std::string& body)
{
    // Wire type 2 (length-delimited) in the key's low three bits, so field 6 gives key 0x32,
    // followed by the body length as a varint.
    putVarint(out, static_cast<uint64_t>(field) << 3 | 2);
    putVarint(out, body.size());
    out += body;
}

// A row set of n rows of `columns` VARCHAR columns, every value of the last
// column the text t and the others empty.
std::string textsFrame(long n, int columns, const std::string& t, long unknownFields = 0)
{
    // Cells of every column but the last take this empty text.
    const std::string empty;
    std::string column;
    // Room for about n cells of a key, a short length and the text, so the column rarely
    // reallocates.
    column.reserve(static_cast<size_t>(n) * (3 + t.size()) + 16);
    std::string rows;
    rows += '\x08';
    // The row count goes into the row set ahead of the columns.
    putVarint(rows, static_cast<uint64_t>(n));
    for (int c = 0; c < columns; ++c) {
        const std::string& value = c == columns - 1 ? t : empty;
        // One cell is encoded per column and reused for every row of it.
        std::string cell("\x3a", 1);  // valueString
        putVarint(cell, value.size());
        cell += value;
        column.clear();
        column += '\x08';
        putVarint(column, static_cast<uint64_t>(c));                     // number
        // Every row non-null: n zero bytes.
        putField(column, 2, std::string(static_cast<size_t>(n), '\0'));  // isNull, packed
        for (long k = 0; k < n; ++k) column += cell;
        // Fields no client knows: empty length-delimited field 100.
        for (long k = 0; k < unknownFields; ++k) column += std::string("\xa2\x06\x00", 3);
        // Each column is appended as its own length-delimited field 2; with n 2, columns 3 and t
        // "ab", columns 0 and 1 hold two empty strings each and column 2 holds "ab" twice.
        putField(rows, 2, column);
    }
    std::string frame("\x08\x01\x18\x01", 4);  // RESULT, SUCCESS
    putField(frame, 6, rows);
    return frame;
}

// Metadata of n VARCHAR columns.
std::string wideMetadataFrame(long n)
{
    std::string md;
    // Each column entry is four bytes.
    md.reserve(4 * static_cast<size_t>(n));
    for (long k = 0; k < n; ++k) md += std::string("\x12\x02\x18\x0e", 4);
    std::string frame("\x08\x05\x10\x01\x18\x01", 6);  // RESULT_METADATA, serialNo 1, SUCCESS
    putField(frame, 5, md);
    return frame;
}

std::string modeOf(const Request& req)
{
    // No query or no priority logs as "-"; any request mode other than NonForce logs as "Force".
    if (!req.has_query() || !req.query().has_priority()) return "-";
    return req.query().priority().requestmode() == ZelvarDataMessage::Query_QueryPriority::NonForce ? "NonForce"
                                                                                                    : "Force";
}

// Serves exactly one request per connection and closes gracefully after replying, unless it
// returned earlier on a failed read, a parse error or a hang.
void handleConnection(int fd)
{
    WireConnection conn(fd, g_stop);
    uint32_t leaveUnreadAbove = 0;
    // NoRead applies to every connection, independent of the faultOn target and of ordinals.
    if (g_opt.faults.count(Fault::NoRead)) {
        // A small receive buffer, so that the sender soon blocks.
        int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        // Request bodies over 64 KiB are never read: readFrame holds until the peer gives up and
        // then fails, so no reply is sent.
        leaveUnreadAbove = kNoReadAbove;
    }
    std::string body;
    bool last = false;
    // No reply at all on time-out, EOF, stop or an unread oversized body.
    if (!conn.readFrame(body, last, kRequestTimeoutMs, leaveUnreadAbove)) return;

    Request req;
    // Unparsable requests are logged and refused but draw no ordinal, so they never shift which
    // later request a fault strikes.
    if (!req.ParseFromString(body)) {
        logRequest("INVALID", "-", "", "", "", "", "");
        std::string msg = "Request does not parse";
        conn.writeFrame(statusFrame(Respond::FAILURE, &msg), true);
        conn.closeGracefully();
        return;
    }

    RequestFaults rf;
    rf.type = targetOf(req.type());
    // Ordinals are drawn before logging and before any reply, so a request that hangs still
    // counts.
    rf.byType = g_ordinal[static_cast<int>(rf.type)]++;
    rf.any = g_ordinal[3]++;

    const std::string sql = req.has_query() ? req.query().sqlquery() : std::string();
    const std::string typeName = Request::RequestType_Name(req.type());
    if (req.type() == Request::CONNECT) {
        // The password is never written to the request log.
        logRequest(typeName, "-", req.sessionid(), req.connect().username(), req.connect().instancename(), req.hosts(),
                   req.connect().driverversion());
    } else {
        logRequest(typeName, modeOf(req), req.sessionid(), "", "", req.hosts(), sql);
    }

    // Hang strikes before any reply and the handler returns without a graceful close.
    if (rf.has(Fault::Hang)) {
        conn.holdUntilPeerCloses(kHoldMaxMs);
        return;
    }

    ReplyWriter writer(conn, rf);
    switch (req.type()) {
    case Request::CONNECT: {
        const auto& c = req.connect();
        std::string refusal;
        // Checked in order: forced refusal, instance, then user and password under one message, so
        // a wrong name and a wrong password read alike.
        if (rf.has(Fault::RefuseLogin))
            refusal = g_opt.refuseMessage;
        else if (g_opt.checkInstance && c.instancename() != g_opt.instance)
            refusal = "Unknown instance: " + c.instancename();
        else if ((g_opt.checkUser && c.username() != g_opt.user) ||
                 (g_opt.checkPassword && c.password() != g_opt.password))
            refusal = "Invalid user name or password";
        // A refusal also goes through the writer, so frame faults and delays apply to it.
        if (!refusal.empty()) {
            writer.send(statusFrame(Respond::FAILURE, &refusal), true);
        } else {
            Respond r;
            r.set_type(Respond::CONNECTED);
            r.set_status(Respond::SUCCESS);
            r.set_sessionid(g_sessionId);
            r.set_serverversion(g_opt.version);
            writer.send(r.SerializeAsString(), true);
        }
        break;
    }
    case Request::PING: writer.send(statusFrame(Respond::SUCCESS, nullptr), true); break;
    case Request::QUERY: {
        // Busy strikes only NonForce queries; BusyAlways strikes every query it targets.
        bool nonForce = modeOf(req) == "NonForce";
        if (rf.has(Fault::BusyAlways) || (nonForce && rf.has(Fault::Busy))) {
            writer.send(statusFrame(Respond::SERVER_BUSY, nullptr), true);
            break;
        }
        if (rf.has(Fault::HugeRows) || rf.has(Fault::HugeTexts) || rf.has(Fault::WideMetadata) ||
            rf.has(Fault::UnknownFields)) {
            Respond end;
            end.set_type(Respond::RESULT);
            end.set_status(Respond::SUCCESS);
            end.mutable_rows()->set_size(0);
            // WideMetadata sends metadata of faultSize columns and an empty end frame, with no
            // rows between.
            if (rf.has(Fault::WideMetadata)) {
                writer.send(wideMetadataFrame(g_opt.faultSize), false) && writer.send(end.SerializeAsString(), true);
            } else {
                const bool texts = rf.has(Fault::HugeTexts);
                std::string meta = wideMetadataFrame(g_opt.faultColumns);
                // HugeTexts gives one row whose last column holds faultSize 'x' characters,
                // UnknownFields one empty row with faultSize unknown fields per column, HugeRows
                // faultSize empty rows.
                std::string rows =
                    texts ? textsFrame(1, g_opt.faultColumns, std::string(static_cast<size_t>(g_opt.faultSize), 'x'))
                    : rf.has(Fault::UnknownFields) ? textsFrame(1, g_opt.faultColumns, std::string(), g_opt.faultSize)
                                                   : textsFrame(g_opt.faultSize, g_opt.faultColumns, std::string());
                // RowsFirst skips the metadata frame, so row sets arrive with no metadata ahead of
                // them.
                bool ok = rf.has(Fault::RowsFirst) || writer.send(meta, false);
                // The same row-set frame is sent faultRowSets times; a failed send stops the rest
                // and the end frame.
                for (long k = 0; ok && k < g_opt.faultRowSets; ++k) ok = writer.send(rows, false);
                if (ok) writer.send(end.SerializeAsString(), true);
            }
            break;
        }
        // Every frame the backend builds goes through the writer, and its false result is handed
        // back to the backend.
        g_backend->execute(sql, [&](const std::string& frame, bool last) { return writer.send(frame, last); });
        break;
    }
    default: {
        std::string msg = "Unsupported request type " + typeName;
        writer.send(statusFrame(Respond::FAILURE, &msg), true);
    }
    }
    // Runs even after a fault already closed or reset the connection.
    conn.closeGracefully();
}

int listenOn(const std::string& host, int port)
{
    // IPv4 only, with a numeric port; port 0 lets the kernel choose one, which boundPort reads
    // back.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* res = nullptr;
    std::string service = std::to_string(port);
    int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &res);
    if (rc != 0 || !res) {
        std::fprintf(stderr, "zelvar_testserver: cannot resolve %s: %s\n", host.c_str(), gai_strerror(rc));
        return -1;
    }
    // SO_REUSEADDR lets a restarted server bind the same port while old connections linger in
    // TIME_WAIT.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Any failure of socket, bind or listen frees the address list and closes the socket before
    // returning -1.
    if (fd < 0 || ::bind(fd, res->ai_addr, res->ai_addrlen) != 0 || ::listen(fd, 128) != 0) {
        std::fprintf(stderr, "zelvar_testserver: cannot listen on %s:%d: %s\n", host.c_str(), port,
                     std::strerror(errno));
        ::freeaddrinfo(res);
        if (fd >= 0) ::close(fd);
        return -1;
    }
    ::freeaddrinfo(res);
    return fd;
}

int boundPort(int fd)
{
    // Asks the kernel which port the listener got, converted from network order.
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

TimestampEncoding encodingFor(const ServerOptions& o)
{
    // An explicit encoding wins; any other value falls through to the version check.
    if (o.timestampEncoding == "julian") return TimestampEncoding::Julian;
    if (o.timestampEncoding == "legacy") return TimestampEncoding::Legacy;
    // "ZelvarServer X.Y.Z ...": releases before 3.3.0 send seconds<<32|micros.
    int a = 0, b = 0, c = 0;
    if (std::sscanf(o.version.c_str(), "ZelvarServer %d.%d.%d", &a, &b, &c) == 3) {
        // "ZelvarServer 3.2.9" gives Legacy; "ZelvarServer 3.3.0", and a version string not
        // matching the pattern, give Julian.
        if (a < 3 || (a == 3 && b < 3)) return TimestampEncoding::Legacy;
    }
    return TimestampEncoding::Julian;
}

bool readFile(const std::string& path, std::string& out)
{
    // The whole file is read as bytes; false only when it cannot be opened.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    g_opt = parseOptions(argc, argv);
    pid_t parent = ::getppid();
    // The parent is recorded before prctl and compared after it, so a parent that died before the
    // death signal was armed still ends the server at once.
    if (g_opt.parentWatch) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) return 0;
    }
    // Stop signals only raise g_stop, and SIGPIPE is ignored, so a write to a closed peer fails
    // with an error instead of ending the process.
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    ::sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    // With instance checks on, the catalog takes the instance's name; otherwise the fixed
    // "zelvar".
    std::string catalog = g_opt.checkInstance ? g_opt.instance : std::string("zelvar");
    try {
        // A failing constructor ends the process with status 1 before anything listens.
        g_backend = new SqlBackend(g_opt.db, g_opt.rowsPerFrame, g_opt.frameBytes, encodingFor(g_opt), catalog);
        g_backend->setCatalogSql(g_opt.catalogSql);
        // The in-memory database's file goes with the process, however it returns.
        std::atexit([] { g_backend->removeOwnFiles(); });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zelvar_testserver: %s\n", e.what());
        return 1;
    }
    // Init scripts run in command-line order, then the --exec statements; the first failure ends
    // the process before it listens, so no port file or LISTENING line appears.
    for (const auto& path : g_opt.initScripts) {
        std::string sql, err;
        if (!readFile(path, sql)) {
            std::fprintf(stderr, "zelvar_testserver: cannot read %s\n", path.c_str());
            return 1;
        }
        if (!g_backend->runScript(sql, err)) {
            std::fprintf(stderr, "zelvar_testserver: %s: %s\n", path.c_str(), err.c_str());
            return 1;
        }
    }
    for (const auto& sql : g_opt.execSql) {
        std::string err;
        if (!g_backend->runScript(sql, err)) {
            std::fprintf(stderr, "zelvar_testserver: --exec: %s\n", err.c_str());
            return 1;
        }
    }
    if (!g_opt.requestLog.empty()) {
        // Opened for append, so several runs can share one log.
        g_log = std::fopen(g_opt.requestLog.c_str(), "a");
        if (!g_log) {
            std::fprintf(stderr, "zelvar_testserver: cannot open %s\n", g_opt.requestLog.c_str());
            return 1;
        }
    }

    int lfd = listenOn(g_opt.host, g_opt.port);
    if (lfd < 0) return 1;
    int port = boundPort(lfd);
    // The default session id names the host and the port actually bound.
    g_sessionId = g_opt.sessionId.empty() ? "session-" + g_opt.host + ":" + std::to_string(port) : g_opt.sessionId;

    if (!g_opt.portFile.empty()) {
        // Written to a temporary file and renamed, so a watcher never reads a partial port number.
        std::string tmp = g_opt.portFile + ".tmp";
        FILE* f = std::fopen(tmp.c_str(), "w");
        if (!f || std::fprintf(f, "%d\n", port) < 0 || std::fclose(f) != 0 ||
            std::rename(tmp.c_str(), g_opt.portFile.c_str()) != 0) {
            std::fprintf(stderr, "zelvar_testserver: cannot write %s\n", g_opt.portFile.c_str());
            return 1;
        }
    }
    if (!g_opt.quiet) {
        // A fixed line a launcher can wait for on stdout.
        std::printf("ZVTESTSERVER LISTENING %s %d\n", g_opt.host.c_str(), port);
        std::fflush(stdout);
    }

    const int64_t started = monotonicMillis();
    g_lastActivity = started;
    while (!g_stop.load()) {
        pollfd pfds[2] = {{lfd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        // The 200 ms poll bounds how late stop, lifetime, idle time-out and parent checks are
        // noticed; stdin is polled only when watched.
        int n = ::poll(pfds, g_opt.stdinWatch ? 2 : 1, 200);
        int64_t now = monotonicMillis();
        // A changed parent means the launching process is gone.
        if (g_opt.parentWatch && ::getppid() != parent) break;
        if (g_opt.maxLifetime > 0 && now - started > g_opt.maxLifetime * 1000LL) break;
        // Idle time counts only while no handler runs.
        if (g_opt.idleTimeout > 0 && g_active.load() == 0 && now - g_lastActivity.load() > g_opt.idleTimeout * 1000LL)
            break;
        if (n < 0) {
            // A signal interrupting poll goes back to the g_stop check; any other poll error ends
            // the loop.
            if (errno == EINTR) continue;
            break;
        }
        if (g_opt.stdinWatch && (pfds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buf[256];
            ssize_t k = ::read(STDIN_FILENO, buf, sizeof buf);
            // EOF or a read error on stdin ends the server; data read is discarded.
            if (k <= 0) break;
        }
        if (!(pfds[0].revents & POLLIN)) continue;
        int cfd = ::accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
        if (cfd < 0) continue;
        g_lastActivity = now;
        // Counted before the thread starts, so the idle check cannot fire between accept and the
        // handler.
        ++g_active;
        try {
            std::thread([cfd] {
                handleConnection(cfd);
                g_lastActivity = monotonicMillis();
                --g_active;
            }).detach();
        } catch (const std::exception&) {
            ::close(cfd);
            // Thread creation failure closes the socket and undoes the count.
            --g_active;
        }
    }
    // Raised here too, so handlers still holding or pausing see the shutdown.
    g_stop.store(true);
    ::close(lfd);
    // Handlers get at most three seconds before the process exits regardless.
    int64_t deadline = monotonicMillis() + 3000;
    while (g_active.load() > 0 && monotonicMillis() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (g_log) std::fflush(g_log);
    std::fflush(stdout);
    // _Exit runs no atexit handlers and flushes no streams, so the log, stdout and the database
    // files are dealt with explicitly first.
    g_backend->removeOwnFiles();
    std::_Exit(0);
}

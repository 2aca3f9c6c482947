// Replays one recorded reply, so that a benchmark measures the client alone.
//   fetch_replay --source HOST:PORT --query SQL [--host ADDR] [--port-file PATH] [--max-lifetime S]
// At start it sends the query to the source server (a zelvar_testserver) and
// keeps every frame of the reply, pre-encoded. Then it listens (127.0.0.3 by
// default, a free port) and answers a connect handshake with a fixed session
// and version, and every query with the recorded frames, written as they
// are. Exits on SIGTERM, on standard input closing, or after the lifetime.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "ProtoMessages/Generated/ZelvarMessages.pb.h"

using ZelvarDataMessage::Request;
using ZelvarDataMessage::Respond;

namespace {

// Set by the SIGTERM and SIGINT handler and polled by the accept loop in main; it is atomic so the
// loop sees the handler's store.
std::atomic<bool> g_stop{false};
extern "C" void onSignal(int) { g_stop = true; }

// Prints the reason to standard error and ends the process with status 1 at once, with no cleanup.
[[noreturn]] void die(const std::string& what)
{
    std::fprintf(stderr, "fetch_replay: %s\n", what.c_str());
    std::exit(1);
}

// Loops until n bytes arrive, since one recv may return fewer; returns false when the peer closes
// (0) or recv fails, with the bytes read so far left in p.
bool readAll(int fd, char* p, size_t n)
{
    while (n > 0) {
        ssize_t k = ::recv(fd, p, n, 0);
        if (k <= 0) return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

// Same loop for sending; MSG_NOSIGNAL makes a write to a closed peer return an error instead of
// raising SIGPIPE.
bool writeAll(int fd, const char* p, size_t n)
{
    while (n > 0) {
        ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k <= 0) return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

// Builds a 12-byte header of three network-order 32-bit words (body length, flags with bit 2 set
// on the last frame, and zero) followed by the body. A 5-byte last body gives header words 5, 2, 0
// and 17 bytes in all.
std::string frame(const std::string& body, bool last)
{
    uint32_t header[3] = {htonl(static_cast<uint32_t>(body.size())), htonl(last ? 2u : 0u), 0};
    return std::string(reinterpret_cast<const char*>(header), sizeof header) + body;
}

// One frame: false at the end of the stream or on a bad header.
bool readFrame(int fd, std::string& body, bool& last)
{
    uint32_t header[3];
    if (!readAll(fd, reinterpret_cast<char*>(header), sizeof header)) return false;
    uint32_t len = ntohl(header[0]);
    // Bodies over 64 MiB (67,108,864 bytes) are refused before resize, so a corrupt length cannot
    // make it allocate gigabytes.
    if (len > (64u << 20)) return false;
    // Only bit 2 of the flags word is read; its other bits and the third word are ignored.
    last = (ntohl(header[1]) & 2) != 0;
    body.resize(len);
    // An empty body is valid and needs no read, so &body[0] is only used when len > 0.
    return len == 0 || readAll(fd, &body[0], len);
}

int connectTo(const std::string& host, int port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // inet_pton with AF_INET takes only dotted IPv4 text, so a host name such as localhost ends
    // the tool here.
    if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) die("bad address " + host);
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        die("cannot reach " + host + ":" + std::to_string(port));
    return fd;
}

// Every frame of the source's reply to the query, headers included.
std::string record(const std::string& source, const std::string& sql)
{
    auto colon = source.rfind(':');
    if (colon == std::string::npos) die("--source wants HOST:PORT");
    int fd = connectTo(source.substr(0, colon), std::atoi(source.c_str() + colon + 1));
    Request req;
    req.set_type(Request::QUERY);
    req.set_sessionid("replay");
    req.mutable_query()->set_format(ZelvarDataMessage::Query::SQL);
    req.mutable_query()->set_sqlquery(sql);
    req.mutable_query()->mutable_priority()->set_requestmode(ZelvarDataMessage::Query_QueryPriority::Force);
    // The query goes out as a single frame marked last.
    const std::string request = frame(req.SerializeAsString(), true);
    if (!writeAll(fd, request.data(), request.size())) die("cannot send the query");
    std::string all, body;
    bool last = false;
    // Reads frames until one carries the last flag. Each is re-framed by frame(), so the stored
    // copy keeps the length and last flag but zeroes any other header bits. The whole sequence can
    // then be written back with one writeAll.
    while (!last) {
        if (!readFrame(fd, body, last)) die("the source's reply ended early");
        all += frame(body, last);
    }
    ::close(fd);
    return all;
}

// Handles one connection on its own detached thread: it reads one request frame, writes one canned
// answer, then shuts down and closes. reply and connected are main's strings, referenced and not
// owned.
void serve(int fd, const std::string& reply, const std::string& connected)
{
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::string body;
    bool last = false;
    Request req;
    // If the frame cannot be read or parsed, nothing is written and the connection is just closed.
    if (readFrame(fd, body, last) && req.ParseFromString(body)) {
        if (req.type() == Request::CONNECT)
            writeAll(fd, connected.data(), connected.size());
        else if (req.type() == Request::QUERY)
            writeAll(fd, reply.data(), reply.size());
        else {
            // Any request type other than CONNECT or QUERY gets a single success status frame
            // marked last.
            Respond r;
            r.set_type(Respond::STATUS);
            r.set_status(Respond::SUCCESS);
            std::string f = frame(r.SerializeAsString(), true);
            writeAll(fd, f.data(), f.size());
        }
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv)
{
    // The port is left 0 in addr below, so the kernel picks a free one. The default lifetime is
    // 3600 s, one hour.
    std::string source, sql, host = "127.0.0.3", portFile;
    int lifetime = 3600;
    // Options come in pairs. A final option with no value is skipped silently, because the loop
    // needs i + 1 < argc.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i], v = argv[i + 1];
        if (k == "--source")
            source = v;
        else if (k == "--query")
            sql = v;
        else if (k == "--host")
            host = v;
        else if (k == "--port-file")
            portFile = v;
        else if (k == "--max-lifetime")
            lifetime = std::atoi(v.c_str());
        else
            die("unknown option " + k);
    }
    if (source.empty() || sql.empty()) die("--source and --query are needed");
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGTERM, onSignal);
    ::signal(SIGINT, onSignal);

    // The reply is recorded before the socket is bound, so the port file and ready line appear
    // only once there is something to replay. A source failure ends the tool before it listens.
    const std::string reply = record(source, sql);
    Respond hello;
    hello.set_type(Respond::CONNECTED);
    hello.set_status(Respond::SUCCESS);
    hello.set_sessionid("replay-session");
    hello.set_serverversion("ZelvarServer 3.4.2 - rev 1");
    // The connect answer is encoded once and shared by every connection.
    const std::string connected = frame(hello.SerializeAsString(), true);

    int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(lfd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) die("bad address " + host);
    // sin_port is still 0, so bind takes an ephemeral port; getsockname then reads which one was
    // chosen.
    if (::bind(lfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(lfd, 128) != 0)
        die("cannot listen on " + host);
    socklen_t len = sizeof addr;
    ::getsockname(lfd, reinterpret_cast<sockaddr*>(&addr), &len);
    const int port = ntohs(addr.sin_port);
    if (!portFile.empty()) {
        // Writes to PATH.tmp and renames it, so a reader polling PATH never sees a half-written
        // number.
        std::string tmp = portFile + ".tmp";
        FILE* f = std::fopen(tmp.c_str(), "w");
        if (!f || std::fprintf(f, "%d\n", port) < 0 || std::fclose(f) != 0 ||
            std::rename(tmp.c_str(), portFile.c_str()))
            die("cannot write " + portFile);
    }
    // The ready line is flushed at once, since stdout to a pipe is otherwise block-buffered.
    std::printf("REPLAY LISTENING %s %d (%zu bytes)\n", host.c_str(), port, reply.size());
    std::fflush(stdout);

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(lifetime);
    // poll waits at most 200 ms, so a signal or the deadline is noticed within that time even with
    // no connections.
    while (!g_stop && std::chrono::steady_clock::now() < end) {
        pollfd p[2] = {{lfd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (::poll(p, 2, 200) <= 0) continue;
        // Any data on stdin is read and discarded. A read of 0 (stdin closed, or /dev/null) or an
        // error ends the loop.
        if (p[1].revents) {
            char buf[64];
            if (::read(STDIN_FILENO, buf, sizeof buf) <= 0) break;
        }
        if (!(p[0].revents & POLLIN)) continue;
        int fd = ::accept(lfd, nullptr, nullptr);
        // accept failures are ignored and the loop goes on.
        if (fd >= 0) std::thread(serve, fd, std::cref(reply), std::cref(connected)).detach();
    }
    // _Exit ends the process without returning from main, so reply and connected are never
    // destroyed while detached serve threads may still read them.
    std::_Exit(0);
}

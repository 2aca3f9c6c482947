// Reads request frames from and writes reply frames to one accepted
// connection, with the server's own header handling.
#include "testserver/WireConnection.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace zvtest {

namespace {
// A request frame whose header announces more than 64 MiB is refused: readFrame returns false
// before reading any of its body.
constexpr uint32_t kMaxRequest = 64u * 1024u * 1024u;
constexpr int kHoldUnreadMillis = 120000;
constexpr uint32_t kLastFlag = 2;

void putBigEndian(char* p, uint32_t v)
{
    p[0] = static_cast<char>((v >> 24) & 0xff);
    p[1] = static_cast<char>((v >> 16) & 0xff);
    p[2] = static_cast<char>((v >> 8) & 0xff);
    p[3] = static_cast<char>(v & 0xff);
}

uint32_t getBigEndian(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (uint32_t(u[0]) << 24) | (uint32_t(u[1]) << 16) | (uint32_t(u[2]) << 8) | uint32_t(u[3]);
}
}  // namespace

// Uses the steady clock, so deadlines here are not moved by changes to the wall clock.
int64_t monotonicMillis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Only a reference to the stop flag is kept, so that flag must outlive the connection.
WireConnection::WireConnection(int fd, const std::atomic<bool>& stop) : fd_(fd), stop_(stop) {}

WireConnection::~WireConnection()
{
    // closeGracefully and reset set fd_ to -1, so the descriptor is never closed twice.
    if (fd_ >= 0) ::close(fd_);
}

// Polls in slices of at most 200 ms so a raised stop flag is noticed. It returns false on stop,
// deadline, poll or recv error, or peer close (recv returns 0); bytes already received stay in p.
bool WireConnection::readExact(char* p, size_t n, int64_t deadlineMs)
{
    size_t got = 0;
    while (got < n) {
        if (stop_.load()) return false;
        int64_t left = deadlineMs - monotonicMillis();
        if (left <= 0) return false;
        pollfd pfd{fd_, POLLIN, 0};
        int r = ::poll(&pfd, 1, static_cast<int>(left < 200 ? left : 200));
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (r == 0) continue;
        ssize_t k = ::recv(fd_, p + got, n - got, 0);
        if (k < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        if (k == 0) return false;
        got += static_cast<size_t>(k);
    }
    return true;
}

// The header is three big-endian words: length, flags, and a third word that is read but ignored.
// One deadline covers both header and body, and `last` is set even when the frame is then refused.
bool WireConnection::readFrame(std::string& body, bool& last, int timeoutMillis, uint32_t leaveUnreadAbove)
{
    int64_t deadline = monotonicMillis() + timeoutMillis;
    char header[12];
    if (!readExact(header, sizeof header, deadline)) return false;
    uint32_t length = getBigEndian(header);
    uint32_t flags = getBigEndian(header + 4);
    last = (flags & kLastFlag) != 0;
    if (length > kMaxRequest) return false;
    // A value of 0 turns this off. Otherwise the oversized body stays unread in the socket while
    // waiting for the peer to hang up.
    if (leaveUnreadAbove > 0 && length > leaveUnreadAbove) {
        holdWithoutReading(kHoldUnreadMillis);
        return false;
    }
    body.assign(length, '\0');
    // An empty body needs no read and counts as success.
    return length == 0 || readExact(&body[0], length, deadline);
}

// The header (p, n) and body (q, m) are sent as one byte stream, and `sent` counts across both.
bool WireConnection::writeExact(const char* p, size_t n, const char* q, size_t m, int dribbleMicros)
{
    // Both pieces in one send where the socket takes them.
    size_t sent = 0;
    while (sent < n + m) {
        if (stop_.load()) return false;
        iovec iov[2];
        int pieces = 0;
        if (sent < n) iov[pieces++] = {const_cast<char*>(p + sent), n - sent};
        // Once the header is out, this is the offset into the body: with n=12, m=5 and sent=14,
        // fromQ is 2 and 3 body bytes remain.
        const size_t fromQ = sent > n ? sent - n : 0;
        if (m > fromQ) iov[pieces++] = {const_cast<char*>(q + fromQ), m - fromQ};
        // Dribbling sends one byte of the current piece per call, sleeping between bytes.
        if (dribbleMicros > 0) {
            iov[0].iov_len = 1;
            pieces = 1;
        }
        msghdr msg{};
        msg.msg_iov = iov;
        msg.msg_iovlen = static_cast<size_t>(pieces);
        // MSG_NOSIGNAL makes a vanished peer an error return instead of SIGPIPE.
        ssize_t k = ::sendmsg(fd_, &msg, MSG_NOSIGNAL);
        if (k < 0) {
            if (errno == EINTR) continue;
            // A full socket buffer waits up to 200 ms for room, then the loop retries and checks
            // the stop flag again.
            if (errno == EAGAIN) {
                pollfd pfd{fd_, POLLOUT, 0};
                ::poll(&pfd, 1, 200);
                continue;
            }
            return false;
        }
        sent += static_cast<size_t>(k);
        if (dribbleMicros > 0 && sent < n + m) std::this_thread::sleep_for(std::chrono::microseconds(dribbleMicros));
    }
    return true;
}

// The announced length is taken apart from body.size(), so a header can claim a length that
// differs from the bytes actually sent.
bool WireConnection::writeRaw(uint32_t announced, uint32_t flags, const std::string& body, int dribbleMicros)
{
    char header[12];
    putBigEndian(header, announced);
    putBigEndian(header + 4, flags);
    putBigEndian(header + 8, 0);
    return writeExact(header, sizeof header, body.data(), body.size(), dribbleMicros);
}

bool WireConnection::writeFrame(const std::string& body, bool last, int dribbleMicros)
{
    return writeRaw(static_cast<uint32_t>(body.size()), last ? kLastFlag : 0, body, dribbleMicros);
}

// Reads and discards whatever the peer sends until it closes, an error occurs, stop is raised or
// maxMillis passes.
void WireConnection::holdUntilPeerCloses(int maxMillis)
{
    int64_t deadline = monotonicMillis() + maxMillis;
    char sink[4096];
    while (!stop_.load() && monotonicMillis() < deadline) {
        pollfd pfd{fd_, POLLIN, 0};
        int r = ::poll(&pfd, 1, 200);
        if (r < 0 && errno != EINTR) return;
        if (r > 0) {
            ssize_t k = ::recv(fd_, sink, sizeof sink, 0);
            if (k == 0) return;
            if (k < 0 && errno != EINTR && errno != EAGAIN) return;
        }
    }
}

void WireConnection::holdWithoutReading(int maxMillis)
{
    int64_t deadline = monotonicMillis() + maxMillis;
    while (!stop_.load() && monotonicMillis() < deadline) {
        // POLLRDHUP reports the peer's half-close without any data being consumed.
        pollfd pfd{fd_, POLLRDHUP, 0};
        int r = ::poll(&pfd, 1, 200);
        if (r < 0 && errno != EINTR) return;
        if (r > 0 && (pfd.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))) return;
    }
}

void WireConnection::closeGracefully()
{
    if (fd_ < 0) return;
    ::shutdown(fd_, SHUT_WR);
    ::close(fd_);
    fd_ = -1;
}

void WireConnection::reset()
{
    if (fd_ < 0) return;
    // Linger enabled with a zero timeout makes close abort the connection with a reset, dropping
    // any unsent data.
    linger lg{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    ::close(fd_);
    fd_ = -1;
}

// Sleeps in steps of at most 50 ms; returns true once the time has passed, or false if stop is
// raised first.
bool WireConnection::pause(int millis)
{
    int64_t deadline = monotonicMillis() + millis;
    while (!stop_.load()) {
        int64_t left = deadline - monotonicMillis();
        if (left <= 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(left < 50 ? left : 50));
    }
    return false;
}

}  // namespace zvtest

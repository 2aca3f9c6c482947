// TCPSocket and the listener over POSIX sockets: name lookup, connect with a
// time-out and stop flag, send and receive, each failure a ZVException.
#include "tools/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include "tools/ZVException.h"

namespace ZelvarData {

namespace {

// Every socket failure goes through here: the format takes one string argument, the log category
// is SOCKETS, and "Socket" is passed as the file name with the caller's line.
[[noreturn]] void raise(int32_t severity, const char* function, int32_t line, const char* format,
                        const std::string& argument)
{
    throw ZVException(ExceptionMessage(), ExceptionInfo(severity, ZelvarLog::SOCKETS, format, argument.c_str()),
                      function, "Socket", line);
}

// errno values become their system text first, so the same one-argument formats serve both errno
// and plain-text failures.
[[noreturn]] void raiseErrno(int32_t severity, const char* function, int32_t line, const char* format, int error)
{
    raise(severity, function, line, format, socketErrorText(error));
}

// Interval at which a wait looks at its stop flag.
constexpr int kPollSliceMillis = 100;

// A monotonic clock, so deadlines and idle times are not moved by changes to the wall clock.
int64_t steadyMillis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// poll() retried on EINTR with the time that is left; returns poll's result.
int pollFor(int handle, short events, int timeoutMillis, short& revents)
{
    // The deadline is fixed once, so a poll retried after EINTR waits only the time left: a 100 ms
    // wait interrupted after 30 ms polls again for 70 ms.
    int64_t deadline = steadyMillis() + timeoutMillis;
    for (;;) {
        pollfd pfd{handle, events, 0};
        int64_t left = deadline - steadyMillis();
        // A negative timeout waits without end. A deadline already passed is clamped to 0, which
        // polls without waiting.
        int r = ::poll(&pfd, 1, timeoutMillis < 0 ? -1 : static_cast<int>(left > 0 ? left : 0));
        if (r < 0 && errno == EINTR) continue;
        // revents means something only when r is positive; callers look at r first.
        revents = pfd.revents;
        return r;
    }
}

// Milliseconds are split for timeval: 1500 becomes 1 s and 500000 us. On false, errno still holds
// setsockopt's error, which callers report.
bool setTimeout(int handle, int option, int milliseconds)
{
    timeval tv{};
    tv.tv_sec = milliseconds / 1000;
    tv.tv_usec = (milliseconds % 1000) * 1000;
    return ::setsockopt(handle, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

// The address as inet_ntop writes it, without its formatted printing.
std::string dotted(const sockaddr_in& address)
{
    // In host order, shift 24 picks the first octet of the address as written.
    const uint32_t value = ntohl(address.sin_addr.s_addr);
    char text[INET_ADDRSTRLEN];
    char* out = text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned part = (value >> shift) & 0xffu;
        // Digits are written without leading zeros: 7 gives "7", and 105 gives '1', then 105/10%10
        // = '0', then '5'; the tens digit is written whenever the part is at least 10.
        if (part >= 100) *out++ = static_cast<char>('0' + part / 100);
        if (part >= 10) *out++ = static_cast<char>('0' + part / 10 % 10);
        *out++ = static_cast<char>('0' + part % 10);
        if (shift > 0) *out++ = '.';
    }
    return std::string(text, static_cast<size_t>(out - text));
}

}  // namespace

// Used for every errno-based message in this file.
std::string socketErrorText(int error)
{
    char buffer[256] = {0};
    // GNU strerror_r returns the text, which may or may not live in buffer.
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    // A null text falls back to "error " and the number, so a message is always produced.
    return text ? std::string(text) : std::string("error ") + std::to_string(error);
}

// Only IPv4 is handled. Numeric text is parsed directly; any other host is looked up as an AF_INET
// stream address, and the first result is used.
void fillAddr(const std::string& host, uint16_t port, sockaddr_in& address)
{
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1) return;  // dotted: nothing to look up
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &result);
    // When getaddrinfo fails, result was not allocated, so there is nothing to free before
    // throwing.
    if (rc != 0) raise(ZelvarLog::ERROR, "fillAddr", 107, "Unable to resolve name %s", host);
    if (!result || !result->ai_addr || result->ai_family != AF_INET) {
        if (result) ::freeaddrinfo(result);
        raise(ZelvarLog::ERROR, "fillAddr", 116, "Unable to resolve name %s", host);
    }
    // Only the address is copied from the lookup result. The port is set again from the argument,
    // because the lookup was given no service.
    address.sin_addr = reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr;
    address.sin_port = htons(port);
    ::freeaddrinfo(result);
}

// There is nothing to load on POSIX; the call is kept for callers that expect it.
void TCPSocket::loadWinSock() {}

// The socket is created as soon as the object is built; if socket() fails, m_handle holds -1,
// which close() and the destructor skip.
TCPSocket::TCPSocket() : m_handle(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP)) {}

// Takes ownership of a handle that already exists, such as an accepted one; the destructor closes
// it.
TCPSocket::TCPSocket(int handle) : m_handle(handle) {}

TCPSocket::~TCPSocket() { close(); }

// -1 marks the socket closed, so a second close(), or the destructor after close(), does nothing.
void TCPSocket::close()
{
    if (m_handle >= 0) ::close(m_handle);
    m_handle = -1;
}

// Succeeds only for numeric hosts and never does a lookup. On false, address and text are left
// untouched.
bool numericAddress(const std::string& host, uint16_t port, sockaddr_in& address, std::string& text)
{
    sockaddr_in filled;
    std::memset(&filled, 0, sizeof filled);
    filled.sin_family = AF_INET;
    filled.sin_port = htons(port);
    if (::inet_pton(AF_INET, host.c_str(), &filled.sin_addr) != 1) return false;
    address = filled;
    text = dotted(filled);
    return true;
}

// The name is resolved first; the dotted text is what gets recorded as the connected address.
void TCPSocket::connect(const std::string& host, uint16_t port, uint16_t timeout, const std::atomic<bool>* stop)
{
    sockaddr_in address;
    fillAddr(host, port, address);
    connect(address, dotted(address), timeout, stop);
}

void TCPSocket::connect(const sockaddr_in& address, const std::string& text, uint16_t timeout,
                        const std::atomic<bool>* stop)
{
    static const char* const fn = "ZelvarData::TCPSocket::connect";
    // A stop already raised ends the call before any connect, reported as ECANCELED.
    if (stop && stop->load()) raiseErrno(ZelvarLog::TRACE, fn, 263, "Connect failed after timeout: %s", ECANCELED);
    // timeout is in seconds: 5 gives a deadline 5000 ms away.
    const int64_t deadline = steadyMillis() + static_cast<int64_t>(timeout) * 1000;
    // A blocking connect waits at most one slice (the send time-out bounds
    // it); a connection not made by then is waited for by polling.
    int slice = timeout == 0 ? 1 : kPollSliceMillis;
    // SO_SNDTIMEO limits how long the blocking connect below may wait. A timeout of 0 gives a 1 ms
    // slice, so the deadline check soon ends the wait.
    if (!setTimeout(m_handle, SO_SNDTIMEO, slice))
        raiseErrno(ZelvarLog::TRACE, fn, 227, "ioctlsocket failed: %s", errno);
    int error = 0;
    if (::connect(m_handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) error = errno;
    // These errors mean the connection is still being made, so it is polled for writability until
    // the deadline or a stop.
    if (error == EINPROGRESS || error == EALREADY || error == EINTR) {
        for (;;) {
            if (stop && stop->load()) {
                error = ECANCELED;
                break;
            }
            int64_t left = deadline - steadyMillis();
            if (left <= 0) {
                error = ETIMEDOUT;
                break;
            }
            short revents = 0;
            // Each poll lasts at most one slice or the time left, whichever is shorter, so a stop
            // is noticed within about 100 ms.
            int r = pollFor(m_handle, POLLOUT, static_cast<int>(left < kPollSliceMillis ? left : kPollSliceMillis),
                            revents);
            if (r < 0) {
                error = errno;
                break;
            }
            // Writable means the attempt finished; SO_ERROR gives its outcome, 0 for success,
            // which ends the loop without error.
            if (r > 0) {
                socklen_t len = sizeof error;
                if (::getsockopt(m_handle, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
                break;
            }
        }
    }
    // Time-out, cancel and refusal all throw here. m_connectedAddress is set only after success.
    if (error != 0) raiseErrno(ZelvarLog::TRACE, fn, 263, "Connect failed after timeout: %s", error);
    m_connectedAddress = text;
}

// A blocking connect with no deadline and no stop flag, retried on EINTR.
void TCPSocket::connect(const std::string& host, uint16_t port)
{
    sockaddr_in address;
    fillAddr(host, port, address);
    int rc;
    do {
        rc = ::connect(m_handle, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) raiseErrno(ZelvarLog::TRACE, "ZelvarData::TCPSocket::connect", 204, "connect failed: %s", errno);
    m_connectedAddress = dotted(address);
}

void TCPSocket::send(const void* data, int32_t length, const std::atomic<bool>* stop)
{
    // A negative or zero length sends nothing.
    send(nullptr, 0, data, length > 0 ? static_cast<size_t>(length) : 0, stop);
}

void TCPSocket::send(const void* head, size_t headLength, const void* data, size_t length,
                     const std::atomic<bool>* stop)
{
    // Header and body go out in one gathered send, so the caller need not copy them together.
    const Piece pieces[2] = {{head, headLength}, {data, length}};
    sendGathered(pieces, 2, stop);
}

void TCPSocket::sendGathered(const Piece* pieces, size_t pieceCount, const std::atomic<bool>* stop)
{
    static const char* const fn = "ZelvarData::TCPSocket::send";
    // Too many pieces throws before any byte is sent.
    if (pieceCount > MaxPieces) raise(ZelvarLog::TRACE, fn, 319, "Send failed: %s", "too many pieces");
    iovec parts[MaxPieces];
    int count = 0;
    for (size_t i = 0; i < pieceCount; ++i)
        if (pieces[i].length > 0) parts[count++] = {const_cast<void*>(pieces[i].data), pieces[i].length};
    iovec* part = parts;
    int64_t lastProgress = 0;
    while (count > 0) {
        if (stop && stop->load()) raiseErrno(ZelvarLog::TRACE, fn, 319, "Send failed: %s", ECANCELED);
        msghdr message{};
        message.msg_iov = part;
        message.msg_iovlen = static_cast<size_t>(count);
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE. MSG_DONTWAIT keeps
        // the call from blocking; all waiting happens in the poll below, where the stop flag is
        // checked.
        ssize_t n = ::sendmsg(m_handle, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                raiseErrno(ZelvarLog::TRACE, fn, 319, "Send failed: %s", errno);
            // The peer does not take the bytes: wait for room, looking at the
            // stop flag and the send time-out.
            if (lastProgress == 0) lastProgress = steadyMillis();
            int wait = kPollSliceMillis;
            // Idle time counts from the first EAGAIN since the last progress. With a 250 ms
            // timeout and 200 ms idle, the next wait shrinks to 50 ms.
            if (m_sendTimeoutMillis > 0) {
                int64_t idle = steadyMillis() - lastProgress;
                if (idle >= m_sendTimeoutMillis)
                    raise(ZelvarLog::TRACE, fn, 319, "Send failed: %s",
                          "no progress within " + std::to_string(m_sendTimeoutMillis) + " ms");
                if (m_sendTimeoutMillis - idle < wait) wait = static_cast<int>(m_sendTimeoutMillis - idle);
            }
            short revents = 0;
            // A poll that ends on its slice (result 0) just loops back to the stop check and
            // another send.
            if (pollFor(m_handle, POLLOUT, wait, revents) < 0)
                raiseErrno(ZelvarLog::TRACE, fn, 319, "Send failed: %s", errno);
            continue;
        }
        size_t sent = static_cast<size_t>(n);
        // Pieces sent in full are skipped, and a partly sent one is moved forward. With pieces of
        // 10 and 20 bytes and n = 15, the first is dropped and the second resumes at offset 5 with
        // 15 bytes left.
        while (count > 0 && sent >= part->iov_len) {
            sent -= part->iov_len;
            ++part;
            --count;
        }
        if (count > 0) {
            part->iov_base = static_cast<char*>(part->iov_base) + sent;
            part->iov_len -= sent;
        }
        // Any progress restarts the idle clock.
        lastProgress = 0;
    }
}

// Copies at most size buffered bytes and returns how many; this is 0 when the buffer is empty.
size_t TCPSocket::takeReadAhead(void* buffer, size_t size)
{
    size_t n = m_aheadEnd - m_aheadBegin;
    if (n > size) n = size;
    std::memcpy(buffer, m_ahead + m_aheadBegin, n);
    m_aheadBegin += n;
    return n;
}

// A timeout of 0 or less reads without blocking. Otherwise SO_RCVTIMEO is set only when it differs
// from the cached m_recvTimeoutMillis, which saves a system call per read.
size_t TCPSocket::receiveOnce(char* p, size_t size, int32_t timeout, bool& timedOut)
{
    static const char* const fn = "ZelvarData::TCPSocket::recvWithTimeOut";
    // The handle is blocking: its receive time-out bounds the wait, so no
    // poll comes before the read.
    int flags = 0;
    if (timeout <= 0) {
        flags = MSG_DONTWAIT;
    } else if (timeout != m_recvTimeoutMillis) {
        if (!setTimeout(m_handle, SO_RCVTIMEO, timeout))
            raiseErrno(ZelvarLog::TRACE, fn, 364, "Select on socket failed: %s", errno);
        m_recvTimeoutMillis = timeout;
    }
    for (;;) {
        ssize_t n = ::recv(m_handle, p, size, flags);
        if (n < 0) {
            if (errno == EINTR) continue;
            // With MSG_DONTWAIT, or once the receive time-out expires, no data arrived: timedOut
            // is set and 0 bytes are returned.
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                timedOut = true;
                return 0;
            }
            raiseErrno(ZelvarLog::TRACE, fn, 377, "Receive on socket failed: %s", errno);
        }
        // Zero bytes means the peer closed the connection in order; here that is an exception, not
        // a return of 0.
        if (n == 0)
            throw ZVException(ExceptionMessage(),
                              ExceptionInfo(ZelvarLog::TRACE, ZelvarLog::SOCKETS, "The remote peer closed socket"), fn,
                              "Socket", 384);
        return static_cast<size_t>(n);
    }
}

// Buffered bytes are served first, without touching the socket, and may be fewer than size. A
// request of at least ReadAheadSize reads directly. A smaller one fills the buffer with one read
// and copies from it: asking for 4 bytes keeps the rest of that read for the next calls.
uint32_t TCPSocket::recvWithTimeOut(void* buffer, int32_t size, int32_t timeout, bool& timedOut)
{
    timedOut = false;
    if (size <= 0) return 0;
    const size_t want = static_cast<size_t>(size);
    if (m_aheadBegin < m_aheadEnd) return static_cast<uint32_t>(takeReadAhead(buffer, want));
    if (want >= ReadAheadSize)
        return static_cast<uint32_t>(receiveOnce(static_cast<char*>(buffer), want, timeout, timedOut));
    // On time-out, got is 0, so the buffer ends empty and 0 is returned with timedOut set.
    const size_t got = receiveOnce(m_ahead, ReadAheadSize, timeout, timedOut);
    m_aheadBegin = 0;
    m_aheadEnd = got;
    return static_cast<uint32_t>(takeReadAhead(buffer, want));
}

// A blocking read that also serves the read-ahead first. Unlike receiveOnce, a peer close returns
// 0 here instead of throwing.
int32_t TCPSocket::recv(void* buffer, int32_t size)
{
    if (size > 0 && m_aheadBegin < m_aheadEnd)
        return static_cast<int32_t>(takeReadAhead(buffer, static_cast<size_t>(size)));
    for (;;) {
        ssize_t n = ::recv(m_handle, buffer, size > 0 ? static_cast<size_t>(size) : 0, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            // A receive time-out left by recvWithTimeOut would end this read early, so the code
            // waits in poll without limit and reads again.
            if (errno == EAGAIN || errno == EWOULDBLOCK) {  // a receive time-out was set earlier
                short revents = 0;
                pollFor(m_handle, POLLIN, -1, revents);
                continue;
            }
            raiseErrno(ZelvarLog::TRACE, "ZelvarData::TCPSocket::recv", 328, "Receive failed: %s", errno);
        }
        return static_cast<int32_t>(n);
    }
}

// These four getters throw on failure and write addresses in dotted form.
std::string TCPSocket::getLocalAddress() const
{
    sockaddr_in address{};
    socklen_t len = sizeof address;
    if (::getsockname(m_handle, reinterpret_cast<sockaddr*>(&address), &len) != 0)
        raiseErrno(ZelvarLog::TRACE, "ZelvarData::TCPSocket::getLocalAddress", 164, "Unable to get local address: %s",
                   errno);
    return dotted(address);
}

uint16_t TCPSocket::getLocalPort() const
{
    sockaddr_in address{};
    socklen_t len = sizeof address;
    if (::getsockname(m_handle, reinterpret_cast<sockaddr*>(&address), &len) != 0)
        raiseErrno(ZelvarLog::TRACE, "ZelvarData::TCPSocket::getLocalPort", 176, "Unable to get local port: %s", errno);
    return ntohs(address.sin_port);
}

std::string TCPSocket::getForeignAddress() const
{
    sockaddr_in address{};
    socklen_t len = sizeof address;
    if (::getpeername(m_handle, reinterpret_cast<sockaddr*>(&address), &len) != 0)
        raiseErrno(ZelvarLog::TRACE, "ZelvarData::TCPSocket::getForeignAddress", 403,
                   "get of foreign address failed: %s", errno);
    return dotted(address);
}

uint16_t TCPSocket::getForeignPort() const
{
    sockaddr_in address{};
    socklen_t len = sizeof address;
    if (::getpeername(m_handle, reinterpret_cast<sockaddr*>(&address), &len) != 0)
        raiseErrno(ZelvarLog::TRACE, "ZelvarData::TCPSocket::getForeignPort", 417, "get of foreign port failed: %s",
                   errno);
    return ntohs(address.sin_port);
}

// Prefers the address recorded at connect. Otherwise it asks the handle, and on failure returns
// "unknown" instead of throwing.
std::string serverAddress(const TCPSocket& socket)
{
    if (!socket.connectedAddress().empty()) return socket.connectedAddress();
    sockaddr_in address{};
    socklen_t len = sizeof address;
    if (::getpeername(socket.getHandle(), reinterpret_cast<sockaddr*>(&address), &len) != 0) return "unknown";
    return dotted(address);
}

// A value of 0 or less turns the idle limit off for sendGathered.
bool TCPSocket::setSendTimeout(int32_t milliseconds)
{
    // Sends never block (each waits in poll slices), so the handle's own
    // send time-out is left alone: the connect uses it.
    m_sendTimeoutMillis = milliseconds > 0 ? milliseconds : 0;
    return true;
}

// Binds all local interfaces on the port, then listens.
TCPServerSocket::TCPServerSocket(uint16_t localPort, int32_t queueLength)
    : m_handle(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP))
{
    setLocalPort(localPort);
    setListen(queueLength);
}

// Binds a given local address, which is resolved like a connect target.
TCPServerSocket::TCPServerSocket(const std::string& localAddress, uint16_t localPort, int32_t queueLength)
    : m_handle(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP))
{
    sockaddr_in address;
    fillAddr(localAddress, localPort, address);
    bindTo(address);
    setListen(queueLength);
}

TCPServerSocket::~TCPServerSocket()
{
    if (m_handle >= 0) ::close(m_handle);
}

void TCPServerSocket::bindTo(const sockaddr_in& address)
{
    static const char* const fn = "ZelvarData::TCPServerSocket::setLocalPort";
    int one = 1;
    // SO_REUSEADDR lets the port be bound again while earlier connections on it are still in
    // TIME_WAIT.
    if (::setsockopt(m_handle, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0)
        raiseErrno(ZelvarLog::ERROR, fn, 505, "set local port failed: %s", errno);
    if (::bind(m_handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        raiseErrno(ZelvarLog::ERROR, fn, 511, "bind local port failed: %s", errno);
}

void TCPServerSocket::setLocalPort(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    bindTo(address);
}

void TCPServerSocket::setListen(int32_t queueLength)
{
    if (::listen(m_handle, queueLength) != 0)
        raiseErrno(ZelvarLog::ERROR, "ZelvarData::TCPServerSocket::setListen", 487, "Listen socket failed: %s", errno);
}

// Retried on EINTR; the returned TCPSocket owns the accepted handle.
std::unique_ptr<TCPSocket> TCPServerSocket::accept()
{
    int handle;
    do {
        handle = ::accept4(m_handle, nullptr, nullptr, SOCK_CLOEXEC);
    } while (handle < 0 && errno == EINTR);
    return std::unique_ptr<TCPSocket>(new TCPSocket(handle));
}

// Unlike TCPSocket's getters, this one returns 0 on failure instead of throwing.
uint16_t TCPServerSocket::getLocalPort() const
{
    sockaddr_in address{};
    socklen_t len = sizeof address;
    if (::getsockname(m_handle, reinterpret_cast<sockaddr*>(&address), &len) != 0) return 0;
    return ntohs(address.sin_port);
}

}  // namespace ZelvarData

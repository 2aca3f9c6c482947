// Test-side peers written with plain POSIX calls, so that the client's own
// socket and framing code is never checked against itself.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

namespace rawpeer {

// Packs v into four bytes, most significant first; for example, 0x01020304 becomes the bytes 01 02
// 03 04.
inline std::string beWord(uint32_t v)
{
    std::string s(4, '\0');
    s[0] = static_cast<char>(v >> 24);
    s[1] = static_cast<char>(v >> 16);
    s[2] = static_cast<char>(v >> 8);
    s[3] = static_cast<char>(v);
    return s;
}

// Builds a 12-byte frame header: the length and flags words are big-endian, and aux follows in the
// machine's own byte order.
inline std::string header(uint32_t length, uint32_t flags, uint32_t aux = 0)
{
    std::string h = beWord(length) + beWord(flags);
    h.append(reinterpret_cast<const char*>(&aux), 4);
    return h;
}

// The last frame gets flags 2, others 0, and aux is 0; for example, frame("ab", true) gives 00 00
// 00 02, 00 00 00 02, four zero bytes, then "ab".
inline std::string frame(const std::string& body, bool last)
{
    return header(static_cast<uint32_t>(body.size()), last ? 2u : 0u) + body;
}

// One accepted connection.
class Conn {
public:
    explicit Conn(int fd = -1) : fd_(fd) {}
    // Moving hands the descriptor over and leaves the source at -1, so only one Conn ever closes
    // it; the user-declared move members mean Conn cannot be copied.
    Conn(Conn&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Conn& operator=(Conn&& o) noexcept
    {
        close();
        fd_ = o.fd_;
        o.fd_ = -1;
        return *this;
    }
    ~Conn() { close(); }
    bool valid() const { return fd_ >= 0; }
    // send may take fewer bytes than offered, so the loop resends the rest; MSG_NOSIGNAL turns a
    // closed peer into an exception here instead of a SIGPIPE that would end the test process.
    void write(const std::string& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) throw std::runtime_error("raw send failed");
            sent += static_cast<size_t>(n);
        }
    }
    // Reads exactly n bytes within timeoutMs; throws otherwise.
    std::string read(size_t n, int timeoutMs = 5000)
    {
        std::string out(n, '\0');
        size_t got = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // One deadline covers the whole read, and each poll waits only for the time left; with n =
        // 0 the loop never runs and an empty string is returned.
        while (got < n) {
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count());
            if (left <= 0) throw std::runtime_error("raw read timed out");
            pollfd p{fd_, POLLIN, 0};
            // A poll time-out or interruption only loops back, where the deadline check decides
            // whether to throw.
            if (::poll(&p, 1, left) <= 0) continue;
            ssize_t k = ::recv(fd_, &out[got], n - got, 0);
            // recv returning 0 means the peer shut down before n bytes came.
            if (k <= 0) throw std::runtime_error("raw peer closed");
            got += static_cast<size_t>(k);
        }
        return out;
    }
    // Reads one frame; returns the body.
    std::string readFrame(uint32_t* flags = nullptr)
    {
        // Of the 12-byte header, only the length and flags words are decoded; the last four bytes
        // are read and dropped.
        std::string h = read(12);
        const auto* u = reinterpret_cast<const unsigned char*>(h.data());
        uint32_t len = (uint32_t(u[0]) << 24) | (uint32_t(u[1]) << 16) | (uint32_t(u[2]) << 8) | u[3];
        if (flags) *flags = (uint32_t(u[4]) << 24) | (uint32_t(u[5]) << 16) | (uint32_t(u[6]) << 8) | u[7];
        return read(len);
    }
    // Hands the raw 12 header bytes back to the caller, so a test can check the flags and aux
    // bytes itself.
    std::string readHeaderAndBody(std::string& headerOut)
    {
        headerOut = read(12);
        const auto* u = reinterpret_cast<const unsigned char*>(headerOut.data());
        uint32_t len = (uint32_t(u[0]) << 24) | (uint32_t(u[1]) << 16) | (uint32_t(u[2]) << 8) | u[3];
        return read(len);
    }
    // Waits until the other side closes (or the time runs out); true when it did.
    bool waitForClose(int timeoutMs = 5000)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        char buf[256];
        // Polls in 50 ms slices, and any data that still arrives is read and thrown away; recv
        // returning 0 or an error counts as closed.
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                ssize_t k = ::recv(fd_, buf, sizeof buf, 0);
                if (k <= 0) return true;
            }
        }
        return false;
    }
    // Can be called repeatedly, because fd_ becomes -1 after the first close.
    void close()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

// A listener on 127.0.0.1 with a free port.
class Listener {
public:
    // sin_port stays 0 from the zeroed address, so the kernel picks a free port; getsockname then
    // reads back which one.
    Listener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0)
            throw std::runtime_error("raw listen failed");
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~Listener() { ::close(fd_); }
    uint16_t port() const { return port_; }
    // Returns an invalid Conn when nothing connects within timeoutMs, and also when accept4 fails,
    // since -1 is stored as is.
    Conn accept(int timeoutMs = 5000)
    {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return Conn();
        return Conn(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
    }

private:
    int fd_;
    uint16_t port_ = 0;
};

// For example, the bytes 01 AB give "01 ab".
inline std::string hex(const std::string& bytes)
{
    static const char* d = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

}  // namespace rawpeer

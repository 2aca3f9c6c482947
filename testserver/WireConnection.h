// The test server's own framing over one accepted TCP connection.
// Deliberately independent of the client library's framing and sockets.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace zvtest {

class WireConnection {
public:
    WireConnection(int fd, const std::atomic<bool>& stop);
    ~WireConnection();
    WireConnection(const WireConnection&) = delete;
    WireConnection& operator=(const WireConnection&) = delete;

    // Reads one frame: false on EOF, error, time-out, an oversized length or stop.
    // A body longer than leaveUnreadAbove (when not 0) is never read: the
    // connection is held until the peer closes, then false.
    bool readFrame(std::string& body, bool& last, int timeoutMillis, uint32_t leaveUnreadAbove = 0);

    // Writes a frame header and body. dribbleMicros > 0 sends one byte at a time.
    bool writeFrame(const std::string& body, bool last, int dribbleMicros = 0);
    // Writes a header announcing `announced` bytes, then only `body`.
    bool writeRaw(uint32_t announced, uint32_t flags, const std::string& body, int dribbleMicros = 0);

    // Waits (without reading data out) until the peer closes or stop is raised.
    void holdUntilPeerCloses(int maxMillis);
    // The same, leaving every byte the peer sends unread.
    void holdWithoutReading(int maxMillis);
    void closeGracefully();
    void reset();

    // Sleeps, returning early when stop is raised; false when stopped.
    bool pause(int millis);

private:
    bool readExact(char* p, size_t n, int64_t deadlineMs);
    // p's n bytes, then q's m bytes.
    bool writeExact(const char* p, size_t n, const char* q, size_t m, int dribbleMicros);

    int fd_;
    const std::atomic<bool>& stop_;
};

int64_t monotonicMillis();

}  // namespace zvtest

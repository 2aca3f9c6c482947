// SocketBuffer: sends a frame's header and body, and receives one into a
// growing buffer with a wait bound and stop flag.
#include "tools/SocketBuffer.h"

#include <arpa/inet.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "tools/ZVException.h"

namespace ZelvarData {

namespace {

int64_t steadyMillis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Reads into p until n bytes arrived; false when quit stopped it first. Once
// the frame has begun (started: bytes of it came before p; or a byte came
// here), no byte for the socket's send time-out (if any) fails. The clock is
// read only once a read came short: a frame that is there costs none.
bool readSome(TCPSocket& socket, char* p, uint32_t n, uint32_t& got, const std::atomic<bool>& quit, int64_t deadline,
              int32_t timeoutMillis, bool started)
{
    int64_t lastByte = 0;  // when a byte last came, timed once a read came short
    while (got < n) {
        if (quit.load()) return false;
        int32_t wait = SocketBuffer::PollMillis;
        if (lastByte > 0) {
            const int32_t stallMillis = socket.getSendTimeout();
            const int64_t idle = steadyMillis() - lastByte;
            if (idle >= stallMillis)
                throw ZVException(ExceptionMessage(),
                                  ExceptionInfo(ZelvarLog::ERROR, ZelvarLog::SOCKETS,
                                                "No byte of a reply frame came for %d ms", stallMillis),
                                  "SocketBuffer::receive", "SocketBuffer", 82);
            if (stallMillis - idle < wait) wait = static_cast<int32_t>(stallMillis - idle);
        }
        if (deadline > 0) {
            int64_t left = deadline - steadyMillis();
            if (left <= 0)
                throw ZVException(
                    ExceptionMessage(),
                    ExceptionInfo(ZelvarLog::TRACE, ZelvarLog::SOCKETS, "Receive timed out after %d ms", timeoutMillis),
                    "SocketBuffer::receive", "SocketBuffer", 80);
            if (left < wait) wait = static_cast<int32_t>(left);
        }
        bool timedOut = false;
        uint32_t want = n - got;
        if (want > 0x40000000u) want = 0x40000000u;
        const uint32_t came = socket.recvWithTimeOut(p + got, static_cast<int32_t>(want), wait, timedOut);
        got += came;
        // Short, the frame begun: from here the wait is timed. A read that
        // brought nothing waited its whole slice since the last byte.
        if (got < n && (started || got > 0) && (came > 0 || lastByte == 0) && socket.getSendTimeout() > 0)
            lastByte = steadyMillis() - (came > 0 ? 0 : wait);
    }
    return true;
}

// Called in a catch block: throws the failure of `function` in the record
// format `failed`, with the caught exception's text as its reason (empty for
// one that is no std::exception).
[[noreturn]] void rethrowAsFailure(const char* failed, const char* function, int line, int otherLine)
{
    try {
        throw;
    } catch (const std::exception& e) {
        throw ZVException(ExceptionMessage(),
                          ExceptionInfo(ZelvarLog::ERROR, ZelvarLog::ZVSERVER, failed, getExceptionText(e).c_str()),
                          function, "SocketBuffer", line, &e);
    } catch (...) {
        throw ZVException(ExceptionMessage(), ExceptionInfo(ZelvarLog::ERROR, ZelvarLog::ZVSERVER, failed, ""),
                          function, "SocketBuffer", otherLine);
    }
}

}  // namespace

void SocketBuffer::send(TCPSocket& socket, const void* data, int32_t length, bool last, uint32_t aux,
                        const std::atomic<bool>* stop)
{
    if (length < 0) {
        try {
            throw ZVException(ExceptionMessage(),
                              ExceptionInfo(ZelvarLog::ERROR, ZelvarLog::ZVSERVER, "Negative frame length %d", length),
                              "SocketBuffer::send", "SocketBuffer", 40);
        } catch (...) {
            rethrowAsFailure(ZV_MSG_SOCKET_BUFFER_SEND_FAILED, "SocketBuffer::send", 48, 54);
        }
    }
    const TCPSocket::Piece body{data, static_cast<size_t>(length)};
    sendGathered(socket, &body, 1, last, aux, stop);
}

void SocketBuffer::sendGathered(TCPSocket& socket, const TCPSocket::Piece* body, size_t count, bool last, uint32_t aux,
                                const std::atomic<bool>* stop)
{
    try {
        size_t length = 0;
        for (size_t i = 0; i < count; ++i) length += body[i].length;
        if (count >= TCPSocket::MaxPieces)
            throw ZVException(ExceptionMessage(),
                              ExceptionInfo(ZelvarLog::ERROR, ZelvarLog::ZVSERVER, "Frame of %zu pieces", count),
                              "SocketBuffer::send", "SocketBuffer", 40);
        if (length > static_cast<size_t>(INT32_MAX))
            throw ZVException(ExceptionMessage(),
                              ExceptionInfo(ZelvarLog::ERROR, ZelvarLog::ZVSERVER, "Frame too long: %zu bytes", length),
                              "SocketBuffer::send", "SocketBuffer", 40);
        char header[HeaderSize];
        uint32_t beLength = htonl(static_cast<uint32_t>(length));
        uint32_t beFlags = htonl(last ? LastFrameFlag : 0u);
        std::memcpy(header, &beLength, 4);
        std::memcpy(header + 4, &beFlags, 4);
        std::memcpy(header + 8, &aux, 4);
        // Header and body leave in one write: a short frame is one segment.
        TCPSocket::Piece pieces[TCPSocket::MaxPieces] = {{header, HeaderSize}};
        for (size_t i = 0; i < count; ++i) pieces[i + 1] = body[i];
        socket.sendGathered(pieces, count + 1, stop);
    } catch (...) {
        rethrowAsFailure(ZV_MSG_SOCKET_BUFFER_SEND_FAILED, "SocketBuffer::send", 48, 54);
    }
}

uint32_t SocketBuffer::receive(TCPSocket& socket, char*& buffer, uint64_t& capacity, bool& last, uint32_t& aux,
                               const std::atomic<bool>& quit, bool& interrupted, int32_t timeoutMillis,
                               uint32_t maxLength)
{
    interrupted = false;
    try {
        const int64_t deadline = timeoutMillis > 0 ? steadyMillis() + timeoutMillis : 0;
        char header[HeaderSize] = {0};
        uint32_t got = 0;
        // Before its first byte a frame may take as long as the caller lets it.
        const bool headerDone = readSome(socket, header, HeaderSize, got, quit, deadline, timeoutMillis, false);
        if (!headerDone || quit.load()) {
            ZelvarLog::LogMessage(ZelvarLog::INFO, ZelvarLog::SOCKETS, "%s", " Receive interrupted by quit signal ");
            interrupted = true;
            last = false;
            aux = 0;
            return 0;
        }
        uint32_t length, flags;
        std::memcpy(&length, header, 4);
        std::memcpy(&flags, header + 4, 4);
        length = ntohl(length);
        flags = ntohl(flags);
        if (maxLength > MaxFrameLength) maxLength = MaxFrameLength;
        if (length > maxLength)
            throw ZVException(
                ExceptionMessage(),
                ExceptionInfo(ZelvarLog::ERROR, ZelvarLog::ZVSERVER, ZV_FRAME_TOO_LONG_FORMAT, length, maxLength),
                "SocketBuffer::receive", "SocketBuffer", 95);
        last = (flags & LastFrameFlag) != 0;
        std::memcpy(&aux, header + 8, 4);
        // The block grows with the bytes that came, not with the length the
        // header claims: a frame cut short costs no more than it brought.
        uint32_t bodyGot = 0;
        for (;;) {
            const uint32_t room = capacity < length ? static_cast<uint32_t>(capacity) : length;
            if (!readSome(socket, buffer, room, bodyGot, quit, deadline, timeoutMillis, true)) {
                interrupted = true;
                break;
            }
            if (bodyGot == length) break;
            uint64_t size = capacity * 2 > FirstGrowth ? capacity * 2 : FirstGrowth;
            if (size > length) size = length;
            void* grown = std::realloc(buffer, size);
            if (!grown)
                throw ZVException(ExceptionMessage(),
                                  ExceptionInfo(ZelvarLog::ERROR, ZelvarLog::ZVSERVER,
                                                ZV_MSG_SOCKET_BUFFER_RECEIVE_MALLOC_FAILED,
                                                static_cast<unsigned long long>(length)),
                                  "SocketBuffer::receive", "SocketBuffer", 99);
            buffer = static_cast<char*>(grown);
            capacity = size;
        }
        return length;
    } catch (...) {
        rethrowAsFailure(ZV_MSG_SOCKET_BUFFER_RECEIVE_FAILED, "SocketBuffer::receive", 128, 134);
    }
}

}  // namespace ZelvarData

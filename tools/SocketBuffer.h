// Frames on the wire: a 12-byte header (body length and flags as big-endian
// 32-bit words, then one word in the sender's byte order) and a protobuf body.
#pragma once

#include <atomic>
#include <cstdint>

#include "tools/Socket.h"

// The refusal of a frame longer than SocketBuffer::MaxFrameLength.
#define ZV_FRAME_TOO_LONG_FORMAT "Frame length %u exceeds the limit of %u bytes"

namespace ZelvarData {

class SocketBuffer {
public:
    static constexpr uint32_t HeaderSize = 12;
    static constexpr uint32_t LastFrameFlag = 2;
    // Frame bodies longer than this are refused before anything is allocated.
    static constexpr uint32_t MaxFrameLength = 64u * 1024u * 1024u;
    // The least a receive grows its block by once the body outgrows it.
    static constexpr uint64_t FirstGrowth = 64u * 1024u;
    // Interval at which a waiting receive looks at its quit flag.
    static constexpr int32_t PollMillis = 100;

    // Sends one frame. Raises ZVException on failure, also when stop is
    // raised before every byte went out.
    static void send(TCPSocket& socket, const void* data, int32_t length, bool last, uint32_t aux,
                     const std::atomic<bool>* stop = nullptr);
    // Sends one frame whose body is the pieces one after another (at most
    // TCPSocket::MaxPieces - 1), without joining them first.
    static void sendGathered(TCPSocket& socket, const TCPSocket::Piece* body, size_t count, bool last, uint32_t aux,
                             const std::atomic<bool>* stop = nullptr);

    // Receives one frame into the caller's block (from the C allocator), which
    // is grown with realloc as the body's bytes come and outgrow it (never
    // ahead of them, whatever length the header claims). Returns the body
    // length. When quit is raised before the frame is complete, interrupted is
    // set and the frame must not be used (the block may hold stale bytes).
    // timeoutMillis > 0 bounds the whole receive. Once a byte of the frame
    // has come, the rest must keep coming: no byte for the socket's send
    // time-out fails the receive. Raises ZVException on failure, on time-out
    // and on a body longer than maxLength (at most MaxFrameLength).
    static uint32_t receive(TCPSocket& socket, char*& buffer, uint64_t& capacity, bool& last, uint32_t& aux,
                            const std::atomic<bool>& quit, bool& interrupted, int32_t timeoutMillis = 0,
                            uint32_t maxLength = MaxFrameLength);
};

}  // namespace ZelvarData

// The reply of one query: the connections of the servers that took it, each
// with the first reply message already read, handed out one message at a time.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "ProtoMessages/Generated/ZelvarMessages.pb.h"
#include "tools/Socket.h"
#include "tools/StaticObjectsPool.h"

namespace ZelvarData {

struct ResultStream {
    std::unique_ptr<TCPSocket> socket;
    RespondHandle first;  // handed back before the socket closes (member order)
    bool last;

    ResultStream(std::unique_ptr<TCPSocket> s, RespondHandle f, bool l)
        : socket(std::move(s)), first(std::move(f)), last(l)
    {}
};

// Parses a frame body as a Respond; false when it is malformed or lacks a
// required field (checked without protobuf's own error log line).
inline bool parseRespond(ZelvarDataMessage::Respond& respond, const char* data, uint32_t length)
{
    return length <= static_cast<uint32_t>(INT32_MAX) &&
           respond.ParsePartialFromArray(data, static_cast<int>(length)) && respond.IsInitialized();
}

class ZelvarProtobufResultSet {
public:
    ZelvarProtobufResultSet() = default;
    ~ZelvarProtobufResultSet() = default;
    ZelvarProtobufResultSet(const ZelvarProtobufResultSet&) = delete;
    ZelvarProtobufResultSet& operator=(const ZelvarProtobufResultSet&) = delete;

    void addStream(std::unique_ptr<TCPSocket> socket, RespondHandle first, bool last);

    // Returns the next reply message, or an empty pointer once every stream has
    // delivered its frame marked last. `last` receives that frame's last flag.
    // Blocks until a whole frame has arrived, looking at `quit` every 100 ms.
    // Throws ZVException on a socket or receive failure, on a frame that does
    // not parse ("Error - protobuf parse respond failure from server: <addr>"),
    // and when `quit` is raised before the frame is complete: a frame cut
    // short is never handed out. Called by one thread at a time. The returned
    // message goes back to the reply pool when its last shared pointer goes.
    std::shared_ptr<ZelvarDataMessage::Respond> getNextMsg(const std::atomic<bool>& quit, bool& last);

    size_t streamCount() const { return streams.size(); }
    // True once every stream has delivered its frame marked last.
    bool atEnd() const { return streamIndex < 0 || static_cast<size_t>(streamIndex) >= streams.size(); }

private:
    int32_t streamIndex = 0;
    std::vector<std::unique_ptr<ResultStream>> streams;
};

}  // namespace ZelvarData

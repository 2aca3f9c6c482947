#include "tools/ZelvarProtobufResultSet.h"

#include "tools/SocketBuffer.h"
#include "tools/ZVException.h"
#include "tools/ZVRAIITools.h"

namespace ZelvarData {

void ZelvarProtobufResultSet::addStream(std::unique_ptr<TCPSocket> socket, RespondHandle first, bool last)
{
    std::unique_ptr<ResultStream> stream = ZVMakeUnique<ResultStream>(std::move(socket), std::move(first), last);
    streams.push_back(std::move(stream));
}

std::shared_ptr<ZelvarDataMessage::Respond> ZelvarProtobufResultSet::getNextMsg(const std::atomic<bool>& quit,
                                                                                bool& last)
{
    static const char* const fn = "ZelvarData::ZelvarProtobufResultSet::getNextMsg";
    std::shared_ptr<ZelvarDataMessage::Respond> result;
    if (streamIndex < 0 || static_cast<size_t>(streamIndex) >= streams.size()) return result;
    ResultStream& stream = *streams[static_cast<size_t>(streamIndex)];
    if (stream.first) {
        last = stream.last;
        result = std::shared_ptr<ZelvarDataMessage::Respond>(stream.first.release(), RespondPool::PoolRetriever());
    } else {
        ReceiveBufferHandle buffer = ReceiveBufferPool::getObject();
        RespondHandle respond = RespondPool::getObject();
        uint32_t aux = 0;
        bool interrupted = false;
        uint32_t length =
            SocketBuffer::receive(*stream.socket, buffer->data, buffer->capacity, last, aux, quit, interrupted);
        if (interrupted) {
            last = false;
            throw ZVException(ExceptionMessage("%s", "Receive interrupted by quit signal"), ExceptionInfo(), fn,
                              "HostPool", 85);
        }
        if (!parseRespond(*respond, buffer->data, length)) {
            std::string text = "Error - protobuf parse respond failure from server: " + serverAddress(*stream.socket);
            throw ZVException(ExceptionMessage("%s", text.c_str()), ExceptionInfo(), fn, "HostPool", 91);
        }
        result = std::shared_ptr<ZelvarDataMessage::Respond>(respond.release(), RespondPool::PoolRetriever());
    }
    if (last) ++streamIndex;
    return result;
}

}  // namespace ZelvarData

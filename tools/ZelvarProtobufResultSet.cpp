#include "tools/ZelvarProtobufResultSet.h"

#include "tools/SocketBuffer.h"
#include "tools/ZVException.h"
#include "tools/ZVRAIITools.h"

namespace ZelvarData {

namespace {

// Hands a charged message back to its pool and its charge to the budget.
struct ChargedRetriever {
    ReplyBudgetPtr budget;
    size_t bytes;
    void operator()(ZelvarDataMessage::Respond* r) const noexcept
    {
        RespondPool::releaseObject(r);
        budget->release(bytes);
    }
};

constexpr size_t kMiB = 1024u * 1024u;

}  // namespace

size_t ZelvarProtobufResultSet::parsedSize(const std::shared_ptr<ZelvarDataMessage::Respond>& m)
{
    if (const ChargedRetriever* charge = std::get_deleter<ChargedRetriever>(m)) return charge->bytes;
    return respondParsedSize(*m);
}

bool ZelvarProtobufResultSet::waitForBudget(const std::atomic<bool>& quit) const
{
    if (!budget) return !quit.load();
    return budget->waitForRoom(quit, budgetWait);
}

void ZelvarProtobufResultSet::addStream(std::unique_ptr<TCPSocket> socket, RespondHandle first, bool last,
                                        std::shared_ptr<std::atomic<bool>> suspect)
{
    std::unique_ptr<ResultStream> stream =
        ZVMakeUnique<ResultStream>(std::move(socket), std::move(first), last, std::move(suspect));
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
        uint32_t length = 0;
        try {
            length =
                SocketBuffer::receive(*stream.socket, buffer->data, buffer->capacity, last, aux, quit, interrupted);
        } catch (...) {
            if (stream.suspect && !quit.load()) stream.suspect->store(true);
            throw;
        }
        if (interrupted) {
            last = false;
            throw ZVException(ExceptionMessage("%s", "Receive interrupted by quit signal"), ExceptionInfo(), fn,
                              "HostPool", 85);
        }
        size_t charged = 0;
        if (budget) {
            charged = estimateParsedSize(buffer->data, length);
            if (charged > budget->limit()) {
                last = false;
                throw ZVException(ExceptionMessage(),
                                  ExceptionInfo(ZelvarLog::ERROR, ZelvarLog::ZVSERVER,
                                                "A reply frame of %u bytes from %s would take about %zu MiB once "
                                                "parsed, more than the %zu MiB a connection holds for replies",
                                                length, serverAddress(*stream.socket).c_str(),
                                                (charged + kMiB - 1) / kMiB, budget->limit() / kMiB),
                                  fn, "HostPool", 88);
            }
            if (!budget->charge(charged, quit, budgetWait)) {
                last = false;
                throw ZVException(ExceptionMessage("%s", "Receive interrupted by quit signal"), ExceptionInfo(), fn,
                                  "HostPool", 89);
            }
        }
        if (!parseRespond(*respond, buffer->data, length)) {
            if (budget) budget->release(charged);
            if (stream.suspect) stream.suspect->store(true);
            std::string text = "Error - protobuf parse respond failure from server: " + serverAddress(*stream.socket);
            throw ZVException(ExceptionMessage("%s", text.c_str()), ExceptionInfo(), fn, "HostPool", 91);
        }
        if (budget) {
            const size_t actual = respondParsedSize(*respond);
            budget->trueUp(charged, actual);
            // The charge travels with the message (a failed pointer runs the
            // deleter, which gives both back).
            result = std::shared_ptr<ZelvarDataMessage::Respond>(respond.release(), ChargedRetriever{budget, actual});
        } else {
            result = std::shared_ptr<ZelvarDataMessage::Respond>(respond.release(), RespondPool::PoolRetriever());
        }
    }
    if (last) ++streamIndex;
    return result;
}

}  // namespace ZelvarData

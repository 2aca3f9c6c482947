// ZelvarProtobufResultSet: adds the streams of the servers that took a query
// and reads their reply messages one at a time, frame by frame.
#include "tools/ZelvarProtobufResultSet.h"

#include "tools/SocketBuffer.h"
#include "tools/ZVException.h"

namespace ZelvarData {

namespace {

// Bytes per MiB, used to state sizes in the too-large error text.
constexpr size_t kMiB = 1024u * 1024u;
// Besides formatting the message, this text is what replyFaultOf compares a format against to
// recognise a too-large frame, so a change here affects both.
#define ZV_FRAME_TOO_LARGE_FORMAT                                                                                      \
    "A reply frame of %u bytes from %s would take about %zu MiB once parsed, more than the %zu MiB %s may take%s"

}  // namespace

// Always throws. The estimate is rounded up to whole MiB and the cap rounded down. With a budget,
// the text adds the free room, clamped at zero: 60 MiB used of a 64 MiB limit reads "4 of 64 MiB".
[[noreturn]] void throwFrameTooLarge(uint32_t length, const TCPSocket& socket, size_t estimate, size_t cap,
                                     const char* which, const char* function, int line, const ReplyBudget* budget)
{
    std::string free;
    if (budget) {
        const size_t used = budget->used(), limit = budget->limit();
        free = " and more than the connection's replies have free (" +
               std::to_string((used < limit ? limit - used : 0) / kMiB) + " of " + std::to_string(limit / kMiB) +
               " MiB)";
    }
    throw ZVException(ExceptionMessage(),
                      ExceptionInfo(ZelvarLog::ERROR, ZelvarLog::ZVSERVER, ZV_FRAME_TOO_LARGE_FORMAT, length,
                                    serverAddress(socket).c_str(), (estimate + kMiB - 1) / kMiB, cap / kMiB, which,
                                    free.c_str()),
                      function, "HostPool", line);
}

// Walks e and its nested ZVExceptions from the outermost, stopping at a nested exception that
// isn't one. At each level a message starting with RespondParseFailure gives Malformed and one of
// the three too-large formats gives TooLarge, so the outer level wins. Otherwise any level in
// category SOCKETS gives LinkBroken; anything else, a non-ZVException included, gives Other.
ReplyFault replyFaultOf(const std::exception& e)
{
    const ZVException* z = dynamic_cast<const ZVException*>(&e);
    bool link = false;
    for (; z; z = dynamic_cast<const ZVException*>(z->getNested())) {
        if (z->getMessageText().rfind(RespondParseFailure, 0) == 0) return ReplyFault::Malformed;
        const std::string& format = z->getInfo().format;
        if (format == ZV_FRAME_TOO_LARGE_FORMAT || format == ZV_FRAME_TOO_LONG_FORMAT ||
            format == ZV_MSG_SOCKET_BUFFER_RECEIVE_MALLOC_FAILED)
            return ReplyFault::TooLarge;
        if (z->getInfo().category == ZelvarLog::SOCKETS) link = true;
    }
    return link ? ReplyFault::LinkBroken : ReplyFault::Other;
}

// Deleter for RespondMessage: without a budget the message only goes back to the pool; with one,
// its charged bytes also return to the budget, so the charge lasts exactly as long as the message.
void RespondRelease::operator()(ZelvarDataMessage::Respond* r) const noexcept
{
    if (!budget) return RespondPool::releaseObject(r);
    RespondPool::releaseObject(r, bytes);  // a charged message's size is known
    budget->release(bytes);
}

// Without a budget it only reports whether quit is still unset; otherwise it waits up to
// budgetWait for room.
bool ZelvarProtobufResultSet::waitForBudget(const std::atomic<bool>& quit) const
{
    if (!budget) return !quit.load();
    return budget->waitForRoom(quit, budgetWait);
}

// A first message given as a RespondHandle is wrapped with an empty RespondRelease, so it is never
// charged to the budget.
void ZelvarProtobufResultSet::addStream(std::unique_ptr<TCPSocket> socket, RespondHandle first, bool last,
                                        std::shared_ptr<std::atomic<bool>> suspect)
{
    addStream(std::move(socket), RespondMessage(first.release(), RespondRelease()), last, std::move(suspect));
}

// Streams are read in the order added; a stream's first message, when set, is handed out before
// anything is read from its socket.
void ZelvarProtobufResultSet::addStream(std::unique_ptr<TCPSocket> socket, RespondMessage first, bool last,
                                        std::shared_ptr<std::atomic<bool>> suspect)
{
    streams.emplace_back(std::move(socket), std::move(first), last, std::move(suspect));
}

RespondMessage ZelvarProtobufResultSet::getNextMsg(const std::atomic<bool>& quit, bool& last)
{
    static const char* const fn = "ZelvarData::ZelvarProtobufResultSet::getNextMsg";
    RespondMessage result;
    // Past the last stream the result is empty and last is left unchanged.
    if (streamIndex < 0 || static_cast<size_t>(streamIndex) >= streams.size()) return result;
    ResultStream& stream = streams[static_cast<size_t>(streamIndex)];
    if (stream.first) {
        last = stream.last;
        result = std::move(stream.first);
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
            // A receive failure sets the stream's shared suspect flag unless quit is already set;
            // the exception is rethrown unchanged.
            if (stream.suspect && !quit.load()) stream.suspect->store(true);
            throw;
        }
        if (interrupted) {
            // Cleared so a caller doesn't take the interrupted stream as finished.
            last = false;
            throw ZVException(ExceptionMessage("%s", "Receive interrupted by quit signal"), ExceptionInfo(), fn,
                              "HostPool", 85);
        }
        size_t charged = 0;
        if (budget) {
            // The charge is estimated from the raw frame before parsing. Refused means the frame
            // won't fit under frameCap and becomes the too-large error; any other outcome but
            // Taken is reported as a quit.
            charged = frameCharge(buffer->data, length);
            const ReplyBudget::Take taken = budget->takeFrame(charged, quit, budgetWait, budgetReader);
            if (taken != ReplyBudget::Take::Taken) {
                last = false;
                if (taken == ReplyBudget::Take::Refused)
                    throwFrameTooLarge(length, *stream.socket, charged, budget->frameCap(), "one reply frame", fn, 88,
                                       budget.get());
                throw ZVException(ExceptionMessage("%s", "Receive interrupted by quit signal"), ExceptionInfo(), fn,
                                  "HostPool", 89);
            }
        }
        // On a parse failure the charge is returned first and the stream marked suspect; the
        // message starts with RespondParseFailure, which replyFaultOf reads as Malformed.
        if (!parseRespond(*respond, buffer->data, length)) {
            if (budget) budget->release(charged);
            if (stream.suspect) stream.suspect->store(true);
            std::string text = RespondParseFailure + serverAddress(*stream.socket);
            throw ZVException(ExceptionMessage("%s", text.c_str()), ExceptionInfo(), fn, "HostPool", 91);
        }
        if (budget) {
            // A small frame keeps its bound; a larger one is charged what it took.
            if (length > SmallFrameBytes) {
                const size_t actual = respondParsedSize(*respond);
                budget->trueUp(charged, actual);
                charged = actual;
            }
            // The charge travels with the message.
            result = RespondMessage(respond.release(), RespondRelease{budget, charged});
        } else {
            result = RespondMessage(respond.release(), RespondRelease());
        }
    }
    // A message that ends its stream moves streamIndex on, so the next call reads the next stream;
    // otherwise the same socket is read again.
    if (last) ++streamIndex;
    return result;
}

}  // namespace ZelvarData

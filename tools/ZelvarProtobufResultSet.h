// The reply of one query: the connections of the servers that took it, each
// with the first reply message already read, handed out one message at a time.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>

#include <boost/container/small_vector.hpp>

#include "ProtoMessages/Generated/ZelvarMessages.pb.h"
#include "tools/ReplyBudget.h"
#include "tools/Socket.h"
#include "tools/StaticObjectsPool.h"

namespace ZelvarData {

// Parses a frame body as a Respond; false when it is malformed or lacks a
// required field (checked without protobuf's own error log line).
inline bool parseRespond(ZelvarDataMessage::Respond& respond, const char* data, uint32_t length)
{
    return length <= static_cast<uint32_t>(INT32_MAX) &&
           respond.ParsePartialFromArray(data, static_cast<int>(length)) && respond.IsInitialized();
}

// Throws the refusal of a frame whose parse would take estimate bytes, more
// than the cap of which frame ("one reply frame"); a budget given is named
// with what it has free.
[[noreturn]] void throwFrameTooLarge(uint32_t length, const TCPSocket& socket, size_t estimate, size_t cap,
                                     const char* which, const char* function, int line,
                                     const ReplyBudget* budget = nullptr);

// The text that opens the failure of a reply frame that does not parse,
// followed by the server's address.
constexpr const char* RespondParseFailure = "Error - protobuf parse respond failure from server: ";

// What a failure of a reply says of it: the link to its server broke
// (stalled, reset or closed part-way), the reply was refused for its size,
// a frame does not parse (an empty one neither), or something else (a stop).
enum class ReplyFault { Other, LinkBroken, TooLarge, Malformed };
ReplyFault replyFaultOf(const std::exception& e);

// Hands a reply message back to its pool and its charge, if any, to the
// connection's budget.
struct RespondRelease {
    ReplyBudgetPtr budget;  // none: the message was not charged
    size_t bytes = 0;       // the charge: the message's parsed size
    void operator()(ZelvarDataMessage::Respond* r) const noexcept;
};
// A reply message with a single holder.
using RespondMessage = std::unique_ptr<ZelvarDataMessage::Respond, RespondRelease>;

struct ResultStream {
    std::unique_ptr<TCPSocket> socket;
    RespondMessage first;  // handed back, with its charge, before the socket closes (member order)
    bool last;
    std::shared_ptr<std::atomic<bool>> suspect;  // raised when the server fails mid-reply (may be null)

    ResultStream(std::unique_ptr<TCPSocket> s, RespondMessage f, bool l,
                 std::shared_ptr<std::atomic<bool>> sus = nullptr)
        : socket(std::move(s)), first(std::move(f)), last(l), suspect(std::move(sus))
    {}
};

class ZelvarProtobufResultSet {
public:
    ZelvarProtobufResultSet() = default;
    ~ZelvarProtobufResultSet() = default;
    ZelvarProtobufResultSet(const ZelvarProtobufResultSet&) = delete;
    ZelvarProtobufResultSet& operator=(const ZelvarProtobufResultSet&) = delete;

    // suspect (may be null) is raised when the stream's server fails before
    // its last frame (a receive failure or a frame that does not parse).
    void addStream(std::unique_ptr<TCPSocket> socket, RespondHandle first, bool last,
                   std::shared_ptr<std::atomic<bool>> suspect = nullptr);
    // The same for a first message that carries its charge of the budget.
    void addStream(std::unique_ptr<TCPSocket> socket, RespondMessage first, bool last,
                   std::shared_ptr<std::atomic<bool>> suspect = nullptr);

    // Returns the next reply message, or an empty pointer once every stream has
    // delivered its frame marked last. `last` receives that frame's last flag.
    // Blocks until a whole frame has arrived, looking at `quit` every 100 ms.
    // Throws ZVException on a socket or receive failure, on a frame that does
    // not parse ("Error - protobuf parse respond failure from server: <addr>"),
    // and when `quit` is raised before the frame is complete: a frame cut
    // short is never handed out. Called by one thread at a time. The returned
    // message goes back to the reply pool when its holder lets it go.
    RespondMessage getNextMsg(const std::atomic<bool>& quit, bool& last);

    // The connection's reply budget (none: frames are not charged). Each
    // frame read by getNextMsg is charged before it is parsed; a frame that
    // alone would take more than the budget's frame cap fails (ZVException),
    // and the message gives its charge back when its holder lets go. Set
    // before the query is dispatched: its first frame is charged too.
    void setBudget(ReplyBudgetPtr b) { budget = std::move(b); }
    const ReplyBudgetPtr& getBudget() const { return budget; }
    // Whether the reader's result holds replies it can wait for (queued or
    // being read); only then does a spent budget hold it up.
    // reader (may be null): the result as the budget's other readers see it.
    void setBudgetWait(std::function<bool()> mayWait, BudgetReader* reader = nullptr)
    {
        budgetWait = std::move(mayWait);
        budgetReader = reader;
    }
    // Waits while the budget is spent (see setBudgetWait); false on quit.
    bool waitForBudget(const std::atomic<bool>& quit) const;

    size_t streamCount() const { return streams.size(); }
    // True once every stream has delivered its frame marked last.
    bool atEnd() const { return streamIndex < 0 || static_cast<size_t>(streamIndex) >= streams.size(); }

private:
    int32_t streamIndex = 0;
    // One server takes most queries: its stream lives inside the result set.
    boost::container::small_vector<ResultStream, 1> streams;
    ReplyBudgetPtr budget;
    std::function<bool()> budgetWait;
    BudgetReader* budgetReader = nullptr;
};

}  // namespace ZelvarData

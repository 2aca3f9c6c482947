// The memory one connection's replies may hold once parsed: shared by every
// result of the connection. A frame is charged with its estimated parsed
// size before it is parsed and trued up after; a reply message gives its
// charge back when its last holder lets go. A frame that fits in the room
// left is taken whatever its size. One that does not waits while its result
// holds other replies; a result that holds none takes it over the limit, up
// to the frame cap, and is refused it above the cap: the replies hold at
// most the limit and one capped frame per open result.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace ZelvarData {

// An open result as its connection's budget sees it.
class BudgetReader {
public:
    // True while the result holds no reply queued and may still read one.
    virtual bool wantsReply() = 0;

protected:
    ~BudgetReader() = default;
};

class ReplyBudget {
public:
    static constexpr size_t DefaultLimit = 256u * 1024u * 1024u;
    // The most one frame may take parsed: one 16 MiB text and its row set.
    static constexpr size_t DefaultFrameCap = 32u * 1024u * 1024u;
    // The most a first frame that holds no column metadata may take parsed.
    static constexpr size_t MetadataCap = 4u * 1024u * 1024u;

    explicit ReplyBudget(size_t limit = DefaultLimit, size_t frameCap = DefaultFrameCap)
        : m_limit(limit), m_frameCap(frameCap)
    {}
    ReplyBudget(const ReplyBudget&) = delete;
    ReplyBudget& operator=(const ReplyBudget&) = delete;

    size_t limit() const { return m_limit; }
    size_t frameCap() const { return m_frameCap; }
    // The most a query's first frame may take: the limit when it holds the
    // column metadata, else the metadata cap (never above the limit).
    size_t firstFrameLimit(bool metadata) const { return metadata || m_limit < MetadataCap ? m_limit : MetadataCap; }
    size_t used() const { return m_used.load(); }

    // Waits while the budget cannot take `bytes` more and mayWait() says the
    // caller holds other replies it can wait for (a caller holding none is
    // never held up, so results of one connection never wait on each
    // other). Then charges. False (nothing charged) when stop ended the wait.
    bool charge(size_t bytes, const std::atomic<bool>& stop, const std::function<bool()>& mayWait);
    // Waits as charge() does for a frame not yet received: while the budget
    // is spent. False when stop ended the wait.
    bool waitForRoom(const std::atomic<bool>& stop, const std::function<bool()>& mayWait);
    enum class Take { Taken, Stopped, Refused };
    // A frame's charge: taken when it fits in the room left; else waits as
    // charge() does, then is taken over the limit when it is at most the
    // frame cap, and refused (nothing charged) above it. Stopped: stop ended
    // the wait. A reader (self) whose result holds a reply reads ahead
    // beyond the cap with care: with a reply queued it takes no frame over
    // the cap; beside only the reply the application reads, it takes one
    // while the room left after it still holds a frame as large for every
    // other enrolled result that holds no reply queued.
    Take takeFrame(size_t bytes, const std::atomic<bool>& stop, const std::function<bool()>& mayWait,
                   BudgetReader* self = nullptr);
    // The open results that the room kept above is for.
    void enroll(BudgetReader* reader);
    void leave(BudgetReader* reader);
    // Charges without a look at the limit (a result holding nothing).
    void chargeNow(size_t bytes) { m_used += bytes; }
    // Replaces a charge by the size the frame took once parsed.
    void trueUp(size_t charged, size_t actual);
    void release(size_t bytes);

private:
    // Waits until take() succeeds, stop is raised or mayWait() says no; false
    // when stop was raised.
    bool waitUntil(const std::atomic<bool>& stop, const std::function<bool()>& mayWait,
                   const std::function<bool()>& take);
    // Takes bytes when they fit with `kept` bytes of room left beside them.
    bool takeIfFits(size_t bytes, size_t kept = 0);
    // The room a frame of self's must leave beside it (see takeFrame).
    size_t roomToKeep(size_t bytes, BudgetReader* self, const std::function<bool()>& mayWait);

    const size_t m_limit;
    const size_t m_frameCap;
    std::atomic<size_t> m_used{0};
    std::atomic<int> m_waiters{0};  // threads inside waitUntil; a release with none wakes no one
    std::mutex m_mutex;
    std::condition_variable m_released;
    std::mutex m_readersMutex;  // taken after m_mutex, never before
    std::vector<BudgetReader*> m_readers;
};

using ReplyBudgetPtr = std::shared_ptr<ReplyBudget>;

// Frames up to this length are charged parsedSizeBound of their length,
// without a look at their fields, and keep that charge once parsed.
constexpr size_t SmallFrameBytes = 256;
// The most a Respond parsed from length wire bytes can take, whatever they
// hold (at least estimateParsedSize of any such bytes).
size_t parsedSizeBound(size_t length);

// An upper estimate of the heap a Respond takes once parsed from these wire
// bytes (many short texts cost far more than their wire size), from one scan
// of the fields without parsing. Malformed bytes are costed at their length.
// Every field is charged, those the parse keeps aside as unknown too.
size_t estimateParsedSize(const char* data, size_t length);
// The same; metadata tells whether the frame holds column metadata.
size_t estimateParsedSize(const char* data, size_t length, bool& metadata);

// What a frame is charged before its parse: a small frame its length's bound
// (metadata left as it is), a larger one its estimate.
inline size_t frameCharge(const char* data, size_t length, bool& metadata)
{
    return length <= SmallFrameBytes ? parsedSizeBound(length) : estimateParsedSize(data, length, metadata);
}
inline size_t frameCharge(const char* data, size_t length)
{
    return length <= SmallFrameBytes ? parsedSizeBound(length) : estimateParsedSize(data, length);
}

}  // namespace ZelvarData

// The memory one connection's replies may hold once parsed: shared by every
// result of the connection. A frame is charged with its estimated parsed
// size before it is parsed and trued up after; a reply message gives its
// charge back when its last holder lets go.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace ZelvarData {

class ReplyBudget {
public:
    static constexpr size_t DefaultLimit = 256u * 1024u * 1024u;

    explicit ReplyBudget(size_t limit = DefaultLimit) : m_limit(limit) {}
    ReplyBudget(const ReplyBudget&) = delete;
    ReplyBudget& operator=(const ReplyBudget&) = delete;

    size_t limit() const { return m_limit; }
    size_t used() const { return m_used.load(); }

    // Waits while the budget cannot take `bytes` more and mayWait() says the
    // caller holds other replies it can wait for (a caller holding none is
    // never held up, so results of one connection never wait on each
    // other). Then charges. False (nothing charged) when stop ended the wait.
    bool charge(size_t bytes, const std::atomic<bool>& stop, const std::function<bool()>& mayWait);
    // Waits as charge() does for a frame not yet received: while the budget
    // is spent. False when stop ended the wait.
    bool waitForRoom(const std::atomic<bool>& stop, const std::function<bool()>& mayWait);
    // Replaces a charge by the size the frame took once parsed.
    void trueUp(size_t charged, size_t actual);
    void release(size_t bytes);

private:
    // Waits until take() succeeds, stop is raised or mayWait() says no; false
    // when stop was raised.
    bool waitUntil(const std::atomic<bool>& stop, const std::function<bool()>& mayWait,
                   const std::function<bool()>& take);
    bool takeIfFits(size_t bytes);

    const size_t m_limit;
    std::atomic<size_t> m_used{0};
    std::atomic<int> m_waiters{0};  // threads inside waitUntil; a release with none wakes no one
    std::mutex m_mutex;
    std::condition_variable m_released;
};

using ReplyBudgetPtr = std::shared_ptr<ReplyBudget>;

// An upper estimate of the heap a Respond takes once parsed from these wire
// bytes (many short texts cost far more than their wire size), from one scan
// of the fields without parsing. Malformed bytes are costed at their length.
size_t estimateParsedSize(const char* data, size_t length);

}  // namespace ZelvarData

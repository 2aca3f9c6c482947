#include "Zelvar/RespondQueue.h"

namespace Simba {
namespace RurevEduve {

RespondQueue::RespondQueue(int32_t capacity, size_t byteBudget)
    : m_byteBudget(byteBudget), m_free(static_cast<uint32_t>(capacity), 0),
      m_filled(static_cast<uint32_t>(capacity), static_cast<uint32_t>(capacity)), m_count(0), m_capacity(capacity)
{}

RespondQueue::~RespondQueue() = default;

void RespondQueue::Push(RespondPtr item, size_t bytes)
{
    m_free.lock();
    {
        xRWSpinLockGuard guard(m_lock, xRWSpinLockGuard::EXCLUSIVE);
        m_items.push_back(Entry{std::move(item), bytes});
        m_bytes += bytes;
        ++m_count;
    }
    m_filled.unlock();
}

bool RespondQueue::WaitForRoom(const std::atomic<bool>& stop)
{
    if (m_byteBudget == 0) return !stop.load();
    std::unique_lock<std::mutex> lock(m_roomMutex);
    while (!stop.load() && m_bytes.load() >= m_byteBudget && Count() > 0)
        m_room.wait_for(lock, std::chrono::milliseconds(50));
    return !stop.load();
}

RespondPtr RespondQueue::Pop()
{
    m_filled.lock();
    return Take();
}

bool RespondQueue::Pop(RespondPtr& item, const std::atomic<bool>& stop)
{
    // Slices short enough that a stop is seen at once, long enough to cost
    // nothing while rows stream in.
    while (!m_filled.lockFor(50))
        if (stop.load()) return false;
    item = Take();
    return true;
}

RespondPtr RespondQueue::Take()
{
    RespondPtr item;
    {
        xRWSpinLockGuard guard(m_lock, xRWSpinLockGuard::EXCLUSIVE);
        item = std::move(m_items.front().item);
        m_bytes -= m_items.front().bytes;
        m_items.pop_front();
        --m_count;
    }
    if (m_byteBudget) {
        {
            std::lock_guard<std::mutex> lock(m_roomMutex);
        }
        m_room.notify_one();
    }
    m_free.unlock();
    return item;
}

int32_t RespondQueue::Count()
{
    xRWSpinLockGuard guard(m_lock, xRWSpinLockGuard::EXCLUSIVE);
    return m_count;
}

}  // namespace RurevEduve
}  // namespace Simba

#include "Zelvar/RespondQueue.h"

#include <chrono>

namespace Simba {
namespace RurevEduve {

namespace {
// Slices short enough that a stop is seen at once, long enough to cost
// nothing while rows stream in.
constexpr std::chrono::milliseconds kStopSlice(50);
}  // namespace

void RespondQueue::Ring::push_back(Entry e)
{
    if (m_size == capacity()) {
        std::vector<Entry> bigger(capacity() * 2);
        Entry* from = slots();
        for (size_t i = 0; i < m_size; ++i) bigger[i] = std::move(from[(m_head + i) % capacity()]);
        m_heap.swap(bigger);
        m_head = 0;
    }
    slots()[(m_head + m_size) % capacity()] = std::move(e);
    ++m_size;
}

void RespondQueue::Ring::pop_front()
{
    Entry& e = front();
    e.item.reset();
    e.bytes = 0;
    m_head = (m_head + 1) % capacity();
    --m_size;
}

RespondQueue::RespondQueue(int32_t capacity, size_t byteBudget) : m_byteBudget(byteBudget), m_capacity(capacity) {}

RespondQueue::~RespondQueue() = default;

void RespondQueue::Push(RespondPtr item, size_t bytes)
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_notFull.wait(lock, [this] { return m_items.size() < static_cast<size_t>(m_capacity); });
        m_items.push_back(Entry{std::move(item), bytes});
        m_bytes += bytes;
    }
    // Woken after the unlock, so that the woken thread does not wait for the mutex.
    m_notEmpty.notify_one();
}

bool RespondQueue::WaitForRoom(const std::atomic<bool>& stop)
{
    if (m_byteBudget == 0) return !stop.load();
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!stop.load() && m_bytes.load() >= m_byteBudget && !m_items.empty()) m_room.wait_for(lock, kStopSlice);
    return !stop.load();
}

RespondPtr RespondQueue::Pop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_notEmpty.wait(lock, [this] { return !m_items.empty(); });
    return Take(lock);
}

bool RespondQueue::Pop(RespondPtr& item, const std::atomic<bool>& stop)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_notEmpty.wait_for(lock, kStopSlice, [this] { return !m_items.empty(); }))
        if (stop.load()) return false;
    item = Take(lock);
    return true;
}

RespondPtr RespondQueue::Take(std::unique_lock<std::mutex>& lock)
{
    RespondPtr item = std::move(m_items.front().item);
    m_bytes -= m_items.front().bytes;
    m_items.pop_front();
    lock.unlock();
    m_notFull.notify_one();
    if (m_byteBudget) m_room.notify_one();
    return item;
}

int32_t RespondQueue::Count()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int32_t>(m_items.size());
}

}  // namespace RurevEduve
}  // namespace Simba

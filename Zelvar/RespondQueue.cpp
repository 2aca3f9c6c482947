// RespondQueue: push and pop of reply messages under the free and filled
// semaphores, a pop that a stop flag ends, and the count of queued messages.
#include "Zelvar/RespondQueue.h"

namespace Simba {
namespace RurevEduve {

namespace {
// Slices short enough that a stop is seen at once, long enough to cost
// nothing while rows stream in.
constexpr int32_t kStopSliceMillis = 50;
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

RespondQueue::RespondQueue(int32_t capacity)
    : m_free(static_cast<uint32_t>(capacity), 0),
      m_filled(static_cast<uint32_t>(capacity), static_cast<uint32_t>(capacity)), m_capacity(capacity)
{}

RespondQueue::~RespondQueue() = default;

void RespondQueue::Push(RespondPtr item, size_t bytes)
{
    m_free.lock();
    try {
        xRWSpinLockGuard guard(m_lock, xRWSpinLockGuard::EXCLUSIVE);
        m_items.push_back(Entry{std::move(item), bytes});
        m_bytes += bytes;
    } catch (...) {
        m_free.unlock();  // the slot was not filled
        throw;
    }
    m_filled.unlock();
}

RespondPtr RespondQueue::Pop()
{
    m_filled.lock();
    return Take();
}

bool RespondQueue::Pop(RespondPtr& item, const std::atomic<bool>& stop)
{
    while (!m_filled.lockFor(kStopSliceMillis))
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
    }
    m_free.unlock();
    return item;
}

int32_t RespondQueue::Count()
{
    xRWSpinLockGuard guard(m_lock, xRWSpinLockGuard::EXCLUSIVE);
    return static_cast<int32_t>(m_items.size());
}

}  // namespace RurevEduve
}  // namespace Simba

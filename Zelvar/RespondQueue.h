#pragma once
// Bounded first-in first-out queue of reply messages between a result's
// reader thread and the fetching thread. An empty pointer is the end marker.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

#include "ProtoMessages/Generated/ZelvarMessages.pb.h"
#include "tools/SysSemaphore.h"
#include "tools/xMutex.h"

namespace Simba { namespace RurevEduve {

typedef std::shared_ptr<ZelvarDataMessage::Respond> RespondPtr;

class RespondQueue {
public:
    explicit RespondQueue(int32_t capacity);
    ~RespondQueue();
    RespondQueue(const RespondQueue&) = delete;
    RespondQueue& operator=(const RespondQueue&) = delete;

    // Waits while the queue is full.
    void Push(RespondPtr item);
    // Waits while the queue is empty.
    RespondPtr Pop();
    // Waits while the queue is empty and stop is not raised; false (item
    // untouched) when stop ended the wait.
    bool Pop(RespondPtr& item, const std::atomic<bool>& stop);

    int32_t Count();
    int32_t Capacity() const { return m_capacity; }

private:
    // Takes the oldest item once a filled slot is held.
    RespondPtr Take();

    std::deque<RespondPtr> m_items;
    xRWSpinLock m_lock;
    ZelvarData::SysSemaphore m_free;
    ZelvarData::SysSemaphore m_filled;
    int32_t m_count;
    int32_t m_capacity;
};

}} // namespace Simba::RurevEduve

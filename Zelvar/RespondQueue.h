#pragma once
// Bounded first-in first-out queue of reply messages between a result's
// reader thread and the fetching thread. An empty pointer is the end marker.
// Two counting semaphores count its free and filled slots; a spin lock,
// always taken exclusively, guards the items.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ProtoMessages/Generated/ZelvarMessages.pb.h"
#include "tools/SysSemaphore.h"
#include "tools/ZelvarProtobufResultSet.h"
#include "tools/xMutex.h"

namespace Simba {
namespace RurevEduve {

typedef ZelvarData::RespondMessage RespondPtr;

class RespondQueue {
public:
    explicit RespondQueue(int32_t capacity);
    ~RespondQueue();
    RespondQueue(const RespondQueue&) = delete;
    RespondQueue& operator=(const RespondQueue&) = delete;

    // Waits while the queue is full. bytes: what the item holds.
    void Push(RespondPtr item, size_t bytes = 0);
    // Waits while the queue is empty.
    RespondPtr Pop();
    // Waits while the queue is empty and stop is not raised; false (item
    // untouched) when stop ended the wait.
    bool Pop(RespondPtr& item, const std::atomic<bool>& stop);

    int32_t Count();
    size_t Bytes() const { return m_bytes.load(); }
    int32_t Capacity() const { return m_capacity; }

private:
    // Takes the oldest item once a filled slot was taken.
    RespondPtr Take();

    struct Entry {
        RespondPtr item;
        size_t bytes = 0;
    };
    // A ring of entries in the queue itself while a few, on the heap when more.
    class Ring {
    public:
        bool empty() const { return m_size == 0; }
        size_t size() const { return m_size; }
        Entry& front() { return slots()[m_head]; }
        void push_back(Entry e);
        void pop_front();

    private:
        static const size_t kInline = 4;
        Entry* slots() { return m_heap.empty() ? m_inline : m_heap.data(); }
        size_t capacity() const { return m_heap.empty() ? kInline : m_heap.size(); }
        Entry m_inline[kInline];
        std::vector<Entry> m_heap;
        size_t m_head = 0;
        size_t m_size = 0;
    };
    xRWSpinLock m_lock;
    ZelvarData::SysSemaphore m_free;    // free slots, capacity at the start
    ZelvarData::SysSemaphore m_filled;  // queued items, none at the start
    Ring m_items;                       // guarded by m_lock
    std::atomic<size_t> m_bytes{0};     // changed under m_lock
    int32_t m_capacity;
};

}  // namespace RurevEduve
}  // namespace Simba

#pragma once
// Bounded first-in first-out queue of reply messages between a result's
// reader thread and the fetching thread. An empty pointer is the end marker.
// Bounded by a count of items and by the parsed bytes they hold.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "ProtoMessages/Generated/ZelvarMessages.pb.h"
#include "tools/ZelvarProtobufResultSet.h"

namespace Simba {
namespace RurevEduve {

typedef ZelvarData::RespondMessage RespondPtr;

class RespondQueue {
public:
    // byteBudget 0: bounded by the count only.
    explicit RespondQueue(int32_t capacity, size_t byteBudget = 0);
    ~RespondQueue();
    RespondQueue(const RespondQueue&) = delete;
    RespondQueue& operator=(const RespondQueue&) = delete;

    // Waits while the queue is full. bytes: what the item holds.
    void Push(RespondPtr item, size_t bytes = 0);
    // Waits while the queued items hold the byte budget or more (an empty
    // queue always has room); false when stop ended the wait.
    bool WaitForRoom(const std::atomic<bool>& stop);
    // Waits while the queue is empty.
    RespondPtr Pop();
    // Waits while the queue is empty and stop is not raised; false (item
    // untouched) when stop ended the wait.
    bool Pop(RespondPtr& item, const std::atomic<bool>& stop);

    int32_t Count();
    size_t Bytes() const { return m_bytes.load(); }
    int32_t Capacity() const { return m_capacity; }

private:
    // Takes the oldest item of a queue that holds one; lock holds m_mutex
    // and is released.
    RespondPtr Take(std::unique_lock<std::mutex>& lock);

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
    std::mutex m_mutex;
    std::condition_variable m_notFull;   // a slot was freed
    std::condition_variable m_notEmpty;  // an item came
    std::condition_variable m_room;      // the queued bytes went down
    Ring m_items;                        // guarded by m_mutex
    std::atomic<size_t> m_bytes{0};      // changed under m_mutex
    size_t m_byteBudget;
    int32_t m_capacity;
};

}  // namespace RurevEduve
}  // namespace Simba

// Process-wide recycling pools of reply messages and receive buffers.
// Objects leave a pool in a handle whose deleter hands them back; a detached
// cleanup thread per pool deletes objects that waited five minutes or more,
// and once the pool has been quiet for a moment all but a few small ones.
// Objects too large to keep are freed with their pages given back.
// The pools' state lives on the heap for the life of the process, so the
// cleanup threads never see it destroyed (the driver is linked -z nodelete).
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/thread/mutex.hpp>

#include "ProtoMessages/Generated/ZelvarMessages.pb.h"

namespace ZelvarData {

// A block from the C allocator and its capacity, grown by the frame reader.
struct ReceiveBuffer {
    static constexpr uint64_t DefaultSize = 1000000;
    // Buffers grown past this size are freed when handed back, not pooled.
    static constexpr uint64_t MaxPooledSize = 16u * 1024u * 1024u + 64u * 1024u;  // a 16 MiB text and its frame

    uint64_t capacity;
    char* data;

    // Takes a block of size bytes (none for 0); throws std::bad_alloc when the
    // block cannot be had, so a buffer never claims more than it holds.
    explicit ReceiveBuffer(uint64_t size);
    ~ReceiveBuffer();
    ReceiveBuffer(const ReceiveBuffer&) = delete;
    ReceiveBuffer& operator=(const ReceiveBuffer&) = delete;
};

template<typename T> struct PoolTraits;

// The local time of a clock reading in whole seconds, as
// second_clock::local_time() gives it at that second.
boost::posix_time::ptime poolLocalTime(std::time_t when);

// The heap a parsed reply holds: the message, its sub-messages, the value
// arrays and the text outside the strings' own storage. Walks the cells but
// allocates nothing.
size_t respondParsedSize(const ZelvarDataMessage::Respond& r);

template<> struct PoolTraits<ZelvarDataMessage::Respond> {
    // Replies that parsed more than this are freed when handed back, not
    // pooled: a pooled reply keeps the storage of what it parsed.
    static constexpr size_t MaxPooledBytes = 16u * 1024u * 1024u;

    static ZelvarDataMessage::Respond* create() { return new ZelvarDataMessage::Respond(); }
    static size_t sizeOf(const ZelvarDataMessage::Respond& r) { return respondParsedSize(r); }
    // Prepares a handed-back object of the given size (the storage it keeps
    // for reuse); false: delete it instead of keeping it.
    static bool recycle(ZelvarDataMessage::Respond& r, size_t parsedBytes)
    {
        if (parsedBytes > MaxPooledBytes) return false;
        r.Clear();
        return true;
    }
};

template<> struct PoolTraits<ReceiveBuffer> {
    static ReceiveBuffer* create() { return new ReceiveBuffer(ReceiveBuffer::DefaultSize); }
    static size_t sizeOf(const ReceiveBuffer& b) { return static_cast<size_t>(b.capacity); }
    static bool recycle(ReceiveBuffer&, size_t capacity) { return capacity <= ReceiveBuffer::MaxPooledSize; }
};

// Gives the pages of freed heap blocks back to the system.
void givePagesBack() noexcept;

template<typename T> class StaticObjectsPool {
public:
    static constexpr long MaxIdleSeconds = 300;
    // Once no object was taken or handed back for QuietSeconds, the pool
    // keeps at most MaxKept objects, none larger than MaxKeptBytes.
    static constexpr size_t MaxKept = 4;
    static constexpr size_t MaxKeptBytes = 2u * 1024u * 1024u;
    static constexpr int64_t QuietSeconds = 2;

    struct PoolRetriever {
        void operator()(T* object) const noexcept { releaseObject(object); }
    };
    using Handle = std::unique_ptr<T, PoolRetriever>;
    using ThreadStarter = void (*)(void (*body)());

    // The newest handed-back object, or a new one.
    static Handle getObject()
    {
        State& s = state();
        markUsed(s);
        std::lock_guard<boost::mutex> lock(s.mutex);
        if (s.entries.empty()) return Handle(PoolTraits<T>::create());
        T* object = s.entries.back().object.release();
        s.entries.pop_back();
        return Handle(object);
    }

    // Keeps the object in the pool (never throws: it runs inside deleters).
    static void releaseObject(T* object) noexcept
    {
        if (object) releaseObject(object, PoolTraits<T>::sizeOf(*object));
    }

    // The same for an object whose size is known (see PoolTraits<T>::recycle).
    static void releaseObject(T* object, size_t knownBytes) noexcept
    {
        if (!object) return;
        State& s = state();
        markUsed(s);
        ensureCleanupThread(s);
        if (!PoolTraits<T>::recycle(*object, knownBytes)) {
            delete object;
            givePagesBack();
            return;
        }
        keep(s, object, knownBytes);
    }

    // One cleanup pass at the given time; returns the number of objects deleted.
    static size_t cleanupPass(const boost::posix_time::ptime& now)
    {
        State& s = state();
        std::vector<std::unique_ptr<T>> doomed;
        std::lock_guard<boost::mutex> lock(s.mutex);
        size_t k = 0;
        while (k < s.entries.size() && (now - poolLocalTime(s.entries[k].released)).total_seconds() >= MaxIdleSeconds)
            ++k;
        for (size_t i = 0; i < k; ++i) doomed.push_back(std::move(s.entries[i].object));
        s.entries.erase(s.entries.begin(), s.entries.begin() + static_cast<std::ptrdiff_t>(k));
        doomed.clear();
        return k;
    }

    // Once the pool has been quiet for QuietSeconds at the steady clock's
    // now (seconds), deletes the oldest objects beyond MaxKept and every
    // object larger than MaxKeptBytes; returns the number deleted. Quiet:
    // no take or hand-back since a pass at least QuietSeconds before.
    static size_t surplusPass(int64_t now)
    {
        State& s = state();
        // Takes and hand-backs only raise a flag; the passes time them.
        if (s.used.exchange(false, std::memory_order_relaxed)) {
            s.quietSince.store(now, std::memory_order_relaxed);
            return 0;
        }
        if (now - s.quietSince.load(std::memory_order_relaxed) < QuietSeconds) return 0;
        std::vector<std::unique_ptr<T>> doomed;
        {
            std::lock_guard<boost::mutex> lock(s.mutex);
            size_t kept = 0;
            // The newest are kept: they are the ones taken next.
            for (size_t i = s.entries.size(); i-- > 0;) {
                Entry& e = s.entries[i];
                if (kept < MaxKept && e.bytes <= MaxKeptBytes)
                    ++kept;
                else
                    doomed.push_back(std::move(e.object));
            }
            s.entries.erase(
                std::remove_if(s.entries.begin(), s.entries.end(), [](const Entry& e) { return !e.object; }),
                s.entries.end());
        }
        const size_t n = doomed.size();
        doomed.clear();
        if (n > 0) givePagesBack();
        return n;
    }

    static int64_t steadySeconds()
    {
        using namespace std::chrono;
        return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
    }

    [[noreturn]] static void cleanupThread()
    {
        for (;;) {
            for (int i = 0; i < 60; ++i) {
                auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
                std::this_thread::sleep_until(until);
                surplusPass(steadySeconds());
            }
            try {
                cleanupPass(boost::posix_time::second_clock::local_time());
            } catch (...) {
                // The local time could not be read; try again at the next pass.
            }
        }
    }

    // Test seams.
    static size_t pooledCount()
    {
        State& s = state();
        std::lock_guard<boost::mutex> lock(s.mutex);
        return s.entries.size();
    }
    static bool cleanupThreadStarted() { return state().threadStarted.load(); }
    // Ages every pooled entry by the given number of seconds.
    static void ageEntries(long seconds)
    {
        State& s = state();
        std::lock_guard<boost::mutex> lock(s.mutex);
        for (auto& e : s.entries) e.released -= seconds;
    }
    static std::vector<boost::posix_time::ptime> releaseTimes()
    {
        State& s = state();
        std::lock_guard<boost::mutex> lock(s.mutex);
        std::vector<boost::posix_time::ptime> times;
        for (const auto& e : s.entries) times.push_back(poolLocalTime(e.released));
        return times;
    }
    static void drain()
    {
        State& s = state();
        std::lock_guard<boost::mutex> lock(s.mutex);
        s.entries.clear();
    }
    static void setThreadStarter(ThreadStarter starter) { state().starter.store(starter ? starter : &startDetached); }

private:
    struct Entry {
        std::unique_ptr<T> object;
        std::time_t released;  // the clock reading; its local time is taken by the passes
        size_t bytes;          // the storage it keeps
    };
    struct State {
        boost::mutex mutex;
        std::vector<Entry> entries;
        boost::mutex startMutex;
        std::atomic<bool> threadStarted{false};
        std::atomic<ThreadStarter> starter{&startDetached};
        std::atomic<bool> used{false};       // a take or hand-back since the last pass
        std::atomic<int64_t> quietSince{0};  // steady seconds of the pass that last saw one
    };

    // Keeps a recycled object, stamped with the time it came back.
    static void keep(State& s, T* object, size_t bytes) noexcept
    {
        try {
            const std::time_t now = std::time(nullptr);
            std::lock_guard<boost::mutex> lock(s.mutex);
            s.entries.push_back(Entry{std::unique_ptr<T>(object), now, bytes});
        } catch (...) {
            delete object;
        }
    }

    // Written only when not yet set: takes on many threads share no line.
    static void markUsed(State& s) noexcept
    {
        if (!s.used.load(std::memory_order_relaxed)) s.used.store(true, std::memory_order_relaxed);
    }

    static void startDetached(void (*body)()) { std::thread(body).detach(); }

    static State& state()
    {
        // Never destroyed: the cleanup thread outlives every static destructor.
        static State* s = new State();
        return *s;
    }

    static void ensureCleanupThread(State& s) noexcept
    {
        if (s.threadStarted.load()) return;
        try {
            std::lock_guard<boost::mutex> lock(s.startMutex);
            if (s.threadStarted.load()) return;
            s.starter.load()(&StaticObjectsPool::cleanupThread);
            s.threadStarted.store(true);
        } catch (...) {
            // No thread this time; the next hand-back tries again.
        }
    }
};

using RespondPool = StaticObjectsPool<ZelvarDataMessage::Respond>;
using RespondHandle = RespondPool::Handle;
using ReceiveBufferPool = StaticObjectsPool<ReceiveBuffer>;
using ReceiveBufferHandle = ReceiveBufferPool::Handle;

}  // namespace ZelvarData

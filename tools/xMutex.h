// Events, mutexes and the reader/writer ticket lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// Thrown by the global mutex, its guard and the spin-lock guard.
class MutexExcp {};
// Thrown by the event.
class EventExcp {};

// A manual-reset event: once Set it releases every current and later waiter
// until Reset.
class xEvent {
public:
    xEvent();
    ~xEvent();
    xEvent(const xEvent&) = delete;
    xEvent& operator=(const xEvent&) = delete;

    void Set();
    void Reset();
    // The same as Set.
    void Signal();
    void Notify();
    // Time-out in milliseconds, 0 meaning without limit. True when signalled,
    // false on time-out. Never throws.
    bool Wait(uint32_t timeoutMillis);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_signalled = false;
};

// An in-process lock that its holder may take again; locked through the guards.
class xMutex {
public:
    xMutex() = default;
    ~xMutex() = default;
    xMutex(const xMutex&) = delete;
    xMutex& operator=(const xMutex&) = delete;

private:
    template<class> friend class xLockGuard;
    friend class xMutexTryGuard;
    void lock() { m_section.lock(); }
    void unlock() { m_section.unlock(); }
    std::recursive_mutex m_section;
};

// Holds a mutex (one with lock and unlock) from its construction to its end.
template<class Mutex> class xLockGuard {
public:
    explicit xLockGuard(Mutex& mutex) : m_mutex(&mutex) { m_mutex->lock(); }
    explicit xLockGuard(Mutex* mutex) : xLockGuard(*mutex) {}
    ~xLockGuard() { m_mutex->unlock(); }
    xLockGuard(const xLockGuard&) = delete;
    xLockGuard& operator=(const xLockGuard&) = delete;

private:
    Mutex* m_mutex;
};

using xMutexGuard = xLockGuard<xMutex>;

class xMutexTryGuard {
public:
    explicit xMutexTryGuard(xMutex& mutex);
    explicit xMutexTryGuard(xMutex* mutex) : xMutexTryGuard(*mutex) {}
    ~xMutexTryGuard();
    xMutexTryGuard(const xMutexTryGuard&) = delete;
    xMutexTryGuard& operator=(const xMutexTryGuard&) = delete;

    bool entered() const { return m_entered; }

private:
    xMutex* m_mutex;
    bool m_entered;
};

// A named mutex shared by the processes that use the same name: a lock file
// (flock) plus an in-process recursive mutex. Its holder may take it again.
class xGlobalMutex {
public:
    // Throws MutexExcp when the lock file can be neither opened nor created.
    explicit xGlobalMutex(const std::string& name);
    ~xGlobalMutex();
    xGlobalMutex(const xGlobalMutex&) = delete;
    xGlobalMutex& operator=(const xGlobalMutex&) = delete;

    // Waits without limit; throws MutexExcp when the wait fails.
    void lock();
    // A release by a thread that does not hold it does nothing.
    void unlock();

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

// Takes the lock with lock(): throws MutexExcp when the wait fails.
using xGlobalMutexGuard = xLockGuard<xGlobalMutex>;

// Reader/writer ticket lock: tickets are served strictly in order, so a
// waiting exclusive request holds back every later request. Not reentrant.
class xRWSpinLock {
public:
    xRWSpinLock() = default;
    xRWSpinLock(const xRWSpinLock&) = delete;
    xRWSpinLock& operator=(const xRWSpinLock&) = delete;

    void lockShared();
    void unlockShared();
    void lockExclusive();
    void unlockExclusive();
    // Never wait; true when the lock was taken.
    bool tryLockShared();
    bool tryLockExclusive();

private:
    std::mutex m_mutex;
    std::condition_variable m_turnChanged;
    uint32_t m_writeTurn = 0;   // the ticket an exclusive request waits for
    uint32_t m_readTurn = 0;    // the ticket a shared request waits for
    uint32_t m_nextTicket = 0;  // all guarded by m_mutex
};

class xRWSpinLockGuard {
public:
    enum Mode : int32_t {
        SHARED = 0,
        EXCLUSIVE = 1,
        TRY_SHARED = 2,
        TRY_EXCLUSIVE = 3,
    };

    // With defer the guard takes and releases nothing. A mode outside 0..3
    // throws MutexExcp (unless deferred).
    xRWSpinLockGuard(xRWSpinLock& lock, int32_t mode, bool defer = false);
    xRWSpinLockGuard(xRWSpinLock* lock, int32_t mode, bool defer = false);
    ~xRWSpinLockGuard();
    xRWSpinLockGuard(const xRWSpinLockGuard&) = delete;
    xRWSpinLockGuard& operator=(const xRWSpinLockGuard&) = delete;

    // Meaningful in the try modes: whether the lock was taken.
    bool acquired() const { return m_acquired; }

private:
    xRWSpinLock* m_lock;
    int32_t m_mode;
    bool m_acquired;
};

namespace ZelvarData {
using ::EventExcp;
using ::MutexExcp;
using ::xEvent;
using ::xGlobalMutex;
using ::xGlobalMutexGuard;
using ::xMutex;
using ::xMutexGuard;
using ::xMutexTryGuard;
using ::xRWSpinLock;
using ::xRWSpinLockGuard;
}  // namespace ZelvarData

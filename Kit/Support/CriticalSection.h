// CriticalSection: a recursive lock (the same thread may enter it again),
// with a scoped guard.
#pragma once

#include <mutex>

namespace Simba {
namespace Support {

class CriticalSection {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() { m_mutex.lock(); }
    bool TryEnter() { return m_mutex.try_lock(); }
    void Leave() { m_mutex.unlock(); }

    // For std::lock_guard / std::unique_lock.
    void lock() { Enter(); }
    bool try_lock() { return TryEnter(); }
    void unlock() { Leave(); }

private:
    std::recursive_mutex m_mutex;
};

// Enters the critical section for the guard's lifetime.
class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CriticalSection& in_cs) : m_cs(in_cs) { m_cs.Enter(); }
    explicit CriticalSectionLock(CriticalSection* in_cs) : m_cs(*in_cs) { m_cs.Enter(); }
    ~CriticalSectionLock() { m_cs.Leave(); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CriticalSection& m_cs;
};

}  // namespace Support
}  // namespace Simba

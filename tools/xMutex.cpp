#include "tools/xMutex.h"

#include "tools/Futex.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

// ---- xEvent ----

xEvent::xEvent() = default;

xEvent::~xEvent() = default;

void xEvent::Set()
{
    m_signalled.store(1);
    if (m_waiters.load() != 0) ZelvarData::futexWake(m_signalled);
}

void xEvent::Signal() { Set(); }

void xEvent::Notify() { Set(); }

void xEvent::Reset() { m_signalled.store(0); }

namespace {
// A result's reader signals its executor's event a few microseconds after
// it was handed the reply: waited for by spinning, the hand-off costs no
// sleep and no wake.
constexpr int64_t kEventSpinMicros = 50;
}  // namespace

bool xEvent::Wait(uint32_t timeoutMillis)
{
    if (ZelvarData::spinFor([this] { return m_signalled.load() != 0; }, kEventSpinMicros)) return true;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeoutMillis);
    // Counted in before the flag is looked at again, so that a Set either
    // sees this waiter or is seen here.
    m_waiters.fetch_add(1);
    bool signalled;
    while (!(signalled = m_signalled.load() != 0)) {
        int64_t left = -1;
        if (timeoutMillis != 0) {
            const int64_t micros = std::chrono::duration_cast<std::chrono::microseconds>(until - Clock::now()).count();
            if (micros <= 0) break;
            left = (micros + 999) / 1000;
        }
        ZelvarData::futexWait(m_signalled, 0, left);
    }
    m_waiters.fetch_sub(1);
    return signalled;
}

// ---- xMutex try guard ----

xMutexTryGuard::xMutexTryGuard(xMutex& mutex) : m_mutex(&mutex), m_entered(mutex.m_section.try_lock()) {}

xMutexTryGuard::~xMutexTryGuard()
{
    if (m_entered) m_mutex->m_section.unlock();
}

// ---- xGlobalMutex ----

struct xGlobalMutex::Shared {
    std::recursive_mutex section;
    int fd = -1;
    int depth = 0;  // changed only by the holder of section
    std::atomic<std::thread::id> owner{};

    ~Shared()
    {
        if (fd >= 0) ::close(fd);
    }
};

namespace {

std::mutex& namedMutexesLock()
{
    static std::mutex m;
    return m;
}

std::map<std::string, std::weak_ptr<xGlobalMutex::Shared>>& namedMutexes()
{
    static auto* m = new std::map<std::string, std::weak_ptr<xGlobalMutex::Shared>>;
    return *m;
}

std::string lockFilePath(const std::string& name)
{
    std::string safe;
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '-' || c == '.';
        safe += plain ? c : '_';
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string dir = (runtime != nullptr && runtime[0] == '/') ? runtime : "/tmp";
    return dir + "/zelvar-" + std::to_string(::getuid()) + "-" + safe + ".lock";
}

}  // namespace

xGlobalMutex::xGlobalMutex(const std::string& name)
{
    std::lock_guard<std::mutex> lock(namedMutexesLock());
    auto& known = namedMutexes();
    auto it = known.find(name);
    if (it != known.end()) m_shared = it->second.lock();
    if (!m_shared) {
        auto shared = std::make_shared<Shared>();
        shared->fd = ::open(lockFilePath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (shared->fd < 0) throw MutexExcp();
        known[name] = shared;
        m_shared = shared;
    }
}

xGlobalMutex::~xGlobalMutex() = default;

void xGlobalMutex::lock()
{
    Shared& s = *m_shared;
    s.section.lock();
    if (s.depth == 0) {
        int rc;
        do {
            rc = ::flock(s.fd, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            s.section.unlock();
            throw MutexExcp();
        }
        s.owner = std::this_thread::get_id();
    }
    ++s.depth;
}

void xGlobalMutex::unlock()
{
    Shared& s = *m_shared;
    if (s.owner.load() != std::this_thread::get_id()) return;
    if (--s.depth == 0) {
        s.owner = std::thread::id();
        ::flock(s.fd, LOCK_UN);
    }
    s.section.unlock();
}

// ---- xRWSpinLock ----

void xRWSpinLock::lockShared()
{
    const uint32_t ticket = m_nextTicket.fetch_add(1);
    while (m_readTurn.load() != ticket) sched_yield();
    m_readTurn.fetch_add(1);
}

void xRWSpinLock::unlockShared() { m_writeTurn.fetch_add(1); }

void xRWSpinLock::lockExclusive()
{
    const uint32_t ticket = m_nextTicket.fetch_add(1);
    while (m_writeTurn.load() != ticket) sched_yield();
}

void xRWSpinLock::unlockExclusive()
{
    m_writeTurn.fetch_add(1);
    m_readTurn.fetch_add(1);
}

bool xRWSpinLock::tryLockShared()
{
    uint32_t ticket = m_nextTicket.load();
    if (ticket != m_readTurn.load()) return false;
    if (!m_nextTicket.compare_exchange_strong(ticket, ticket + 1)) return false;
    m_readTurn.fetch_add(1);
    return true;
}

bool xRWSpinLock::tryLockExclusive()
{
    uint32_t ticket = m_nextTicket.load();
    if (ticket != m_writeTurn.load()) return false;
    return m_nextTicket.compare_exchange_strong(ticket, ticket + 1);
}

xRWSpinLockGuard::xRWSpinLockGuard(xRWSpinLock* lock, int32_t mode, bool defer)
    : m_lock(lock), m_mode(mode), m_acquired(false)
{
    if (defer || m_lock == nullptr) {
        m_lock = nullptr;
        return;
    }
    switch (mode) {
    case SHARED: m_lock->lockShared(); break;
    case EXCLUSIVE: m_lock->lockExclusive(); break;
    case TRY_SHARED: m_acquired = m_lock->tryLockShared(); break;
    case TRY_EXCLUSIVE: m_acquired = m_lock->tryLockExclusive(); break;
    default: throw MutexExcp();
    }
}

xRWSpinLockGuard::xRWSpinLockGuard(xRWSpinLock& lock, int32_t mode, bool defer) : xRWSpinLockGuard(&lock, mode, defer)
{}

xRWSpinLockGuard::~xRWSpinLockGuard()
{
    if (m_lock == nullptr) return;
    switch (m_mode) {
    case SHARED: m_lock->unlockShared(); break;
    case EXCLUSIVE: m_lock->unlockExclusive(); break;
    case TRY_SHARED:
        if (m_acquired) m_lock->unlockShared();
        break;
    case TRY_EXCLUSIVE:
        if (m_acquired) m_lock->unlockExclusive();
        break;
    default: break;
    }
}

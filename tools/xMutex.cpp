// xEvent, the mutexes and the reader/writer ticket lock over POSIX threads.
#include "tools/xMutex.h"

#include <fcntl.h>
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

// Woken under the lock: a waiter that returns may destroy the event at once.
void xEvent::Set()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signalled = true;
    m_changed.notify_all();
}

void xEvent::Signal() { Set(); }

void xEvent::Notify() { Set(); }

// Only waiters that arrive after the reset block again; waiters already released by Set have
// returned.
void xEvent::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signalled = false;
}

bool xEvent::Wait(uint32_t timeoutMillis)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate returns at once when the event is already set, and it absorbs spurious
    // wakeups.
    const auto signalled = [this] { return m_signalled; };
    if (timeoutMillis == 0) {
        m_changed.wait(lock, signalled);
        return true;
    }
    // With a predicate, wait_for returns the flag's value at expiry, so a Set that lands right at
    // the timeout still yields true.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMillis), signalled);
}

// ---- xMutex try guard ----

xMutexTryGuard::xMutexTryGuard(xMutex& mutex) : m_mutex(&mutex), m_entered(mutex.m_section.try_lock()) {}

// Unlocks only when try_lock succeeded in the constructor.
xMutexTryGuard::~xMutexTryGuard()
{
    if (m_entered) m_mutex->m_section.unlock();
}

// ---- xGlobalMutex ----

struct xGlobalMutex::Shared {
    // An flock lock belongs to the open file description, which every thread here shares through
    // fd. section is what keeps this process's threads apart; the flock keeps processes apart.
    std::recursive_mutex section;
    int fd = -1;
    int depth = 0;  // changed only by the holder of section
    // This is atomic because unlock reads it before it holds section.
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
    // The map is heap-allocated and never freed, so it outlives the other static objects.
    static auto* m = new std::map<std::string, std::weak_ptr<xGlobalMutex::Shared>>;
    return *m;
}

// Each character outside letters, digits, '_', '-' and '.' becomes '_'. For example, uid 1000 with
// no XDG_RUNTIME_DIR turns "db/main lock" into "/tmp/zelvar-1000-db_main_lock.lock", and "db main
// lock" maps to the same file.
std::string lockFilePath(const std::string& name)
{
    std::string safe;
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '-' || c == '.';
        safe += plain ? c : '_';
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative XDG_RUNTIME_DIR is ignored in favour of /tmp.
    const std::string dir = (runtime != nullptr && runtime[0] == '/') ? runtime : "/tmp";
    return dir + "/zelvar-" + std::to_string(::getuid()) + "-" + safe + ".lock";
}

}  // namespace

xGlobalMutex::xGlobalMutex(const std::string& name)
{
    std::lock_guard<std::mutex> lock(namedMutexesLock());
    auto& known = namedMutexes();
    auto it = known.find(name);
    // An entry is reused only while some xGlobalMutex of that name is alive; an expired entry is
    // overwritten below.
    if (it != known.end()) m_shared = it->second.lock();
    if (!m_shared) {
        auto shared = std::make_shared<Shared>();
        // O_NOFOLLOW refuses a symlink at the path, mode 0600 limits the file to its owner, and
        // O_CLOEXEC keeps the fd from child programs.
        shared->fd = ::open(lockFilePath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        // Throwing before the insert leaves no map entry behind for a failed open.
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
    // Only the outermost lock takes the file lock; a nested lock by the holder only raises depth.
    if (s.depth == 0) {
        int rc;
        do {
            rc = ::flock(s.fd, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            // Releasing section before the throw leaves nothing held, and depth stays 0.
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
    // The file lock is dropped only when the outermost unlock brings depth to 0.
    if (--s.depth == 0) {
        s.owner = std::thread::id();
        ::flock(s.fd, LOCK_UN);
    }
    // section is unlocked once per lock, which matches the recursive mutex's own count.
    s.section.unlock();
}

// ---- xRWSpinLock ----

// A shared holder lets the next shared ticket in at once (m_readTurn) and
// the next exclusive one only when it leaves (m_writeTurn); an exclusive
// holder lets either in only when it leaves.
void xRWSpinLock::lockShared()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The ticket counters wrap as uint32_t, and only equality is tested. For example, reader A
    // takes 0, writer B takes 1 and reader C takes 2. A enters and readTurn becomes 1. A's unlock
    // makes writeTurn 1, so B enters. B's unlock makes both turns 2, so C enters.
    const uint32_t ticket = m_nextTicket++;
    m_turnChanged.wait(lock, [&] { return m_readTurn == ticket; });
    // This lets the next shared ticket in at once, and notify_all wakes it.
    ++m_readTurn;
    m_turnChanged.notify_all();
}

void xRWSpinLock::unlockShared()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Shared holders may leave in any order, since each one advances writeTurn exactly once.
    ++m_writeTurn;
    m_turnChanged.notify_all();
}

void xRWSpinLock::lockExclusive()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const uint32_t ticket = m_nextTicket++;
    // Entering does not advance readTurn, so later tickets of either kind wait until
    // unlockExclusive.
    m_turnChanged.wait(lock, [&] { return m_writeTurn == ticket; });
}

void xRWSpinLock::unlockExclusive()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_writeTurn;
    ++m_readTurn;
    m_turnChanged.notify_all();
}

bool xRWSpinLock::tryLockShared()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The equality holds only when every ticket issued so far has passed the reader gate, so no
    // exclusive request is queued or held.
    if (m_nextTicket != m_readTurn) return false;
    ++m_nextTicket;
    ++m_readTurn;
    m_turnChanged.notify_all();
    return true;
}

bool xRWSpinLock::tryLockExclusive()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The equality holds only when every earlier ticket has released.
    if (m_nextTicket != m_writeTurn) return false;
    ++m_nextTicket;
    return true;
}

xRWSpinLockGuard::xRWSpinLockGuard(xRWSpinLock* lock, int32_t mode, bool defer)
    : m_lock(lock), m_mode(mode), m_acquired(false)
{
    // With a null lock or defer, the guard holds nothing and its destructor does nothing.
    if (defer || m_lock == nullptr) {
        m_lock = nullptr;
        return;
    }
    switch (mode) {
    case SHARED: m_lock->lockShared(); break;
    case EXCLUSIVE: m_lock->lockExclusive(); break;
    case TRY_SHARED: m_acquired = m_lock->tryLockShared(); break;
    case TRY_EXCLUSIVE: m_acquired = m_lock->tryLockExclusive(); break;
    // The throw happens before anything is taken, so the destructor never runs for this guard.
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
    // The try modes release only what their constructor actually acquired.
    case TRY_SHARED:
        if (m_acquired) m_lock->unlockShared();
        break;
    case TRY_EXCLUSIVE:
        if (m_acquired) m_lock->unlockExclusive();
        break;
    default: break;
    }
}

// SysSemaphore: wait, timed wait and release of a counting semaphore with a
// fixed maximum.
#include "tools/SysSemaphore.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <string>

#include "tools/ZVException.h"

namespace ZelvarData {

namespace {

// Joins the prefix and the error number into one text and throws it as an ERROR of the LOCK
// category; callers pass a fixed function name and line that the log line shows as its origin.
[[noreturn]] void throwSemaphoreError(const char* prefix, int error, const char* function, int line)
{
    const std::string text = std::string(prefix) + std::to_string(error);
    throw ZVException(ExceptionMessage(), ExceptionInfo(ZelvarLog::ERROR, ZelvarLog::LOCK, "%s", text.c_str()),
                      function, "SysSemaphore.cpp", line, nullptr, nullptr, true, true);
}

}  // namespace

SysSemaphore::SysSemaphore(uint32_t maximum, uint32_t taken) { init(maximum, taken); }

SysSemaphore::~SysSemaphore()
{
    // destroy() throws when sem_destroy fails, and a destructor must not let that escape.
    try {
        destroy();
    } catch (...) {}
}

void SysSemaphore::init(uint32_t maximum, uint32_t taken)
{
    // The semaphore starts with maximum - taken free units, so maximum 3 and taken 1 leaves 2
    // units to take.
    if (taken > maximum) {
        throw ZVException(ExceptionMessage(),
                          ExceptionInfo(ZelvarLog::ERROR, ZelvarLog::LOCK, "Illegal arguments for sema init"),
                          "ZelvarData::SysSemaphore::init", "SysSemaphore.cpp", 30, nullptr, nullptr, true, true);
    }
    // m_storage is reused for the new semaphore, so the earlier one is destroyed first.
    if (m_handle != nullptr) {  // a second init replaces the semaphore
        sem_destroy(m_handle);
        m_handle = nullptr;
    }
    // A zero maximum or one above SEM_VALUE_MAX is refused with EINVAL, the same report that a
    // failed sem_init gives.
    if (maximum == 0 || maximum > static_cast<uint32_t>(SEM_VALUE_MAX))
        throwSemaphoreError("Semaphore Init Failed, error number: ", EINVAL, "ZelvarData::SysSemaphore::init", 56);
    sem_t* handle = &m_storage;
    if (sem_init(handle, 0, maximum - taken) != 0) {
        const int error = errno;
        throwSemaphoreError("Semaphore Init Failed, error number: ", error, "ZelvarData::SysSemaphore::init", 56);
    }
    // m_handle is set only after sem_init succeeds, so a failed init leaves it null and lock() and
    // unlock() then throw EINVAL.
    m_maximum = maximum;
    m_handle = handle;
}

void SysSemaphore::lock()
{
    if (m_handle == nullptr)
        throwSemaphoreError("Semaphore Lock Failed, error number: ", EINVAL, "ZelvarData::SysSemaphore::lock", 81);
    int rc;
    // A signal can interrupt sem_wait with EINTR without taking a unit, so the wait is repeated.
    do {
        rc = sem_wait(m_handle);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        throwSemaphoreError("Semaphore Lock Failed, error number: ", errno, "ZelvarData::SysSemaphore::lock", 81);
}

bool SysSemaphore::lockFor(int32_t milliseconds)
{
    if (m_handle == nullptr)
        throwSemaphoreError("Semaphore Lock Failed, error number: ", EINVAL, "ZelvarData::SysSemaphore::lock", 81);
    // A free unit is taken at once without reading the clock.
    if (sem_trywait(m_handle) == 0) return true;
    timespec until{};
    // The deadline is absolute on the monotonic clock: 5 s 700000000 ns plus 1500 ms gives 6 s
    // 1200000000 ns, which the carry below turns into 7 s 200000000 ns.
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += milliseconds / 1000;
    until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    int rc;
    // The retry after EINTR keeps the same absolute deadline, so signals do not lengthen the total
    // wait.
    do {
        rc = sem_clockwait(m_handle, CLOCK_MONOTONIC, &until);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return true;
    if (errno == ETIMEDOUT) return false;
    throwSemaphoreError("Semaphore Lock Failed, error number: ", errno, "ZelvarData::SysSemaphore::lock", 81);
}

void SysSemaphore::unlock()
{
    int error = EINVAL;
    if (m_handle != nullptr) {
        // The read of the count and the post happen under one mutex, so two unlock() calls at
        // maximum - 1 cannot both pass the check.
        std::lock_guard<std::mutex> guard(m_releaseMutex);
        // Only lock() can change the count meanwhile, and it only lowers it.
        int value = 0;
        // POSIX lets sem_getvalue report waiters as a negative count, and such a value always
        // allows the post.
        if (sem_getvalue(m_handle, &value) != 0)
            error = errno;
        else if (value >= 0 && static_cast<uint32_t>(value) >= m_maximum)
            error = EOVERFLOW;
        else if (sem_post(m_handle) != 0)
            error = errno;
        else
            return;
    }
    // Reached when the semaphore was never made (EINVAL), is already full (EOVERFLOW), or a system
    // call failed.
    throwSemaphoreError("Semaphore UnLock Failed, error number: ", error, "ZelvarData::SysSemaphore::unlock", 106);
}

void SysSemaphore::destroy()
{
    sem_t* handle = m_handle;
    if (handle == nullptr) return;
    // m_handle is cleared before sem_destroy, so a later destroy() or the destructor does nothing
    // even when this call throws.
    m_handle = nullptr;
    const int rc = sem_destroy(handle);
    // errno is read straight after sem_destroy, before any other call can change it.
    const int error = errno;
    if (rc != 0)
        throwSemaphoreError("Semaphore Destroy Failed, error number: ", error, "ZelvarData::SysSemaphore::destroy",
                            133);
}

}  // namespace ZelvarData

// Counting semaphore with a fixed maximum.
#pragma once

#include <semaphore.h>

#include <cstdint>
#include <mutex>

namespace ZelvarData {

class SysSemaphore {
public:
    // Starts with maximum - taken units. Throws ZVException (category 93)
    // when taken exceeds maximum or the semaphore cannot be made (maximum 0).
    SysSemaphore(uint32_t maximum, uint32_t taken);
    // Never throws: a failure to close is swallowed.
    ~SysSemaphore();
    SysSemaphore(const SysSemaphore&) = delete;
    SysSemaphore& operator=(const SysSemaphore&) = delete;

    void init(uint32_t maximum, uint32_t taken);
    // Waits without limit for a unit and takes it.
    void lock();
    // Waits at most milliseconds for a unit; true when one was taken.
    bool lockFor(int32_t milliseconds);
    // Gives back one unit; throws when the count is already at its maximum.
    void unlock();
    void destroy();

private:
    sem_t m_storage;
    sem_t* m_handle = nullptr;  // &m_storage once made
    uint32_t m_maximum = 0;
    std::mutex m_releaseMutex;  // serialises the check-and-post of unlock
};

}  // namespace ZelvarData

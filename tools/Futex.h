// Waits on and wakes a 32-bit atomic word with the kernel's futex calls: a
// hand-off between two threads costs one wake and one wait, and nothing when
// the waiter has not gone to sleep yet.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <ctime>

namespace ZelvarData {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "futex words are plain 32-bit words");

// Sleeps while word holds expected, at most timeoutMillis (< 0: no limit).
// Returns early on a wake, a signal or a change of the word: callers loop.
inline void futexWait(std::atomic<uint32_t>& word, uint32_t expected, int64_t timeoutMillis)
{
    timespec ts{};
    timespec* limit = nullptr;
    if (timeoutMillis >= 0) {
        ts.tv_sec = static_cast<time_t>(timeoutMillis / 1000);
        ts.tv_nsec = static_cast<long>(timeoutMillis % 1000) * 1000000L;
        limit = &ts;
    }
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, limit, nullptr, 0);
}

inline void futexWake(std::atomic<uint32_t>& word, int count = INT_MAX)
{
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

// Spins up to micros microseconds for ready() to hold, before a caller goes to
// sleep: a thread that is about to hand something over is waited for without
// a sleep and a wake on both sides.
template<class Ready> bool spinFor(Ready ready, int64_t micros)
{
    if (ready()) return true;
    if (micros <= 0) return false;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::microseconds(micros);
    for (;;) {
        for (int i = 0; i < 64; ++i) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
            if (ready()) return true;
        }
        if (Clock::now() >= until) return false;
    }
}

}  // namespace ZelvarData

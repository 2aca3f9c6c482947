// Static thread operations over POSIX threads.
#pragma once

#include <cstdint>

class xThread {
public:
    typedef void (*StartFunction)(void*);

    // Starts a thread running start(arg) and returns its handle. stackSize 0
    // takes the default; flag has no effect. Throws ZelvarData::ZVException.
    static int32_t Begin(StartFunction start, void* arg, uint32_t stackSize, bool flag);
    // Ends the calling thread.
    [[noreturn]] static void End();
    static uint64_t GetProcessId();
    static uint32_t GetThreadId();
    // Sets the thread's processor mask and returns the previous one.
    // Throws ZelvarData::ZVException on failure.
    static uint64_t SetThreadAffinity(int32_t thread, uint64_t mask);
    static void Sleep(uint32_t milliseconds);
    // Waits until the thread has ended (at once when it already has).
    static void Wait(int32_t thread);
    [[noreturn]] static void throwCreateFailed(int32_t errorCode, int32_t errnoValue);
};

namespace ZelvarData {
using ::xThread;
}

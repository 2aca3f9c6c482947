// xThread: starting detached threads with a stack size, ids, sleeps, yields
// and affinity over POSIX threads.
#include "tools/xThread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <limits.h>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "tools/ZVException.h"

namespace {

// One started thread: Wait() blocks on it until the thread's start function
// has returned or the thread has called End().
struct ThreadRecord {
    xThread::StartFunction start = nullptr;
    void* arg = nullptr;
    // Set by Begin under mutex after pthread_create returns; SetThreadAffinity reads it under the
    // same mutex.
    pthread_t thread{};
    int32_t handle = 0;
    std::mutex mutex;
    std::condition_variable ended;
    // Read by Wait's predicate under mutex and written by FinishMark under mutex, so a finish
    // cannot slip between the check and the sleep.
    std::atomic<bool> finished{false};
};

struct ThreadTable {
    std::mutex mutex;
    std::unordered_map<int32_t, std::shared_ptr<ThreadRecord>> threads;
    // Handles start at 1 and wrap from INT32_MAX back to 1, so 0 and negative values are never
    // issued.
    int32_t nextHandle = 1;
};

// Never destroyed: detached threads may still finish during process exit.
ThreadTable& table()
{
    static ThreadTable* t = new ThreadTable;
    return *t;
}

std::shared_ptr<ThreadRecord> findThread(int32_t handle)
{
    ThreadTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.threads.find(handle);
    // The result is null for a handle never issued and for one whose thread has finished, since
    // FinishMark erases it.
    return it == t.threads.end() ? nullptr : it->second;
}

// Marks the record finished on every way out of the thread, End() included
// (pthread_exit unwinds the stack).
struct FinishMark {
    std::shared_ptr<ThreadRecord> record;
    ~FinishMark()
    {
        {
            ThreadTable& t = table();
            std::lock_guard<std::mutex> lock(t.mutex);
            // The record is erased from the table before it is marked finished. From then on the
            // handle is unknown, so Wait returns at once and SetThreadAffinity fails with ESRCH.
            t.threads.erase(record->handle);
        }
        std::lock_guard<std::mutex> lock(record->mutex);
        record->finished = true;
        record->ended.notify_all();
    }
};

void* threadMain(void* p)
{
    // The heap copy carried through void* is moved into mark and then freed, so the thread holds
    // exactly one reference.
    std::shared_ptr<ThreadRecord>* holder = static_cast<std::shared_ptr<ThreadRecord>*>(p);
    FinishMark mark{*holder};
    delete holder;
    mark.record->start(mark.record->arg);
    return nullptr;
}

[[noreturn]] void throwThreadError(const char* function, int line, const ZelvarData::ExceptionInfo& info)
{
    throw ZelvarData::ZVException(ZelvarData::ExceptionMessage(), info, function, "xThread.cpp", line, nullptr, nullptr,
                                  true, true);
}

}  // namespace

int32_t xThread::Begin(StartFunction start, void* arg, uint32_t stackSize, bool /*flag*/)
{
    auto record = std::make_shared<ThreadRecord>();
    record->start = start;
    record->arg = arg;
    {
        ThreadTable& t = table();
        std::lock_guard<std::mutex> lock(t.mutex);
        // Handles still in use after a wrap are skipped. For example, after INT32_MAX is issued
        // the next is 1, or 2 if the thread with handle 1 is still running.
        do {
            record->handle = t.nextHandle;
            t.nextHandle = t.nextHandle == INT32_MAX ? 1 : t.nextHandle + 1;
        } while (t.threads.count(record->handle) != 0);
        // The record is inserted before the thread exists, so the thread's FinishMark can erase it
        // even if the thread ends before Begin returns.
        t.threads[record->handle] = record;
    }

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // A requested size below PTHREAD_STACK_MIN is raised to it.
    if (stackSize != 0) pthread_attr_setstacksize(&attr, std::max<size_t>(stackSize, PTHREAD_STACK_MIN));
    auto* holder = new std::shared_ptr<ThreadRecord>(record);
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, threadMain, holder);
    pthread_attr_destroy(&attr);
    // The thread never started, so Begin itself frees the holder and removes the table entry.
    if (rc != 0) {
        delete holder;
        {
            ThreadTable& t = table();
            std::lock_guard<std::mutex> lock(t.mutex);
            t.threads.erase(record->handle);
        }
        // pthread_create returns its error code instead of setting errno, so the code is copied
        // into errno here.
        errno = rc;
        throwThreadError(
            "xThread::Begin", 44,
            ZelvarData::ExceptionInfo(ZelvarLog::FATAL, ZelvarLog::ZV_ROOT, "create thread failed with errno %d", rc));
    }
    {
        // The thread may already have run and left the table; the record is still alive through
        // the local shared_ptr.
        std::lock_guard<std::mutex> lock(record->mutex);
        record->thread = thread;
    }
    return record->handle;
}

void xThread::throwCreateFailed(int32_t errorCode, int32_t errnoValue)
{
    throwThreadError("xThread::throwCreateFailed", 125,
                     ZelvarData::ExceptionInfo(ZelvarLog::FATAL, ZelvarLog::ZV_ROOT,
                                               "create thread failed with error code %d, errno is %d", errorCode,
                                               errnoValue));
}

uint64_t xThread::SetThreadAffinity(int32_t thread, uint64_t mask)
{
    std::shared_ptr<ThreadRecord> record = findThread(thread);
    // ESRCH is the result for a handle that is unknown or whose thread has ended.
    int rc = ESRCH;
    uint64_t previous = 0;
    if (record) {
        pthread_t id;
        {
            std::lock_guard<std::mutex> lock(record->mutex);
            id = record->thread;
        }
        cpu_set_t old;
        CPU_ZERO(&old);
        rc = pthread_getaffinity_np(id, sizeof old, &old);
        if (rc == 0) {
            // Only CPUs 0 to 63 map to bits; a thread allowed on CPU 70 loses that bit in the
            // returned mask.
            for (int cpu = 0; cpu < 64; ++cpu)
                if (CPU_ISSET(cpu, &old)) previous |= uint64_t(1) << cpu;
            cpu_set_t wanted;
            CPU_ZERO(&wanted);
            // For example, mask 0x5 selects CPUs 0 and 2. Mask 0 gives an empty set, which
            // pthread_setaffinity_np rejects, so the call throws.
            for (int cpu = 0; cpu < 64; ++cpu)
                if (mask & (uint64_t(1) << cpu)) CPU_SET(cpu, &wanted);
            rc = pthread_setaffinity_np(id, sizeof wanted, &wanted);
        }
    }
    if (rc != 0) {
        errno = rc;
        throwThreadError("xThread::SetThreadAffinity", 136,
                         ZelvarData::ExceptionInfo(ZelvarLog::FATAL, ZelvarLog::ZV_ROOT,
                                                   "SetThreadAffinityMask failed with errno %d", rc));
    }
    return previous;
}

void xThread::End() { pthread_exit(nullptr); }

// The pid is cast to uint32_t before being widened to the return type.
uint64_t xThread::GetProcessId() { return static_cast<uint32_t>(::getpid()); }

// This is the kernel thread id from gettid, not the pthread_t.
uint32_t xThread::GetThreadId() { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

void xThread::Sleep(uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void xThread::Wait(int32_t thread)
{
    std::shared_ptr<ThreadRecord> record = findThread(thread);
    // A thread that has already finished is gone from the table, so this returns without waiting.
    if (!record) return;
    std::unique_lock<std::mutex> lock(record->mutex);
    record->ended.wait(lock, [&] { return record->finished.load(); });
}

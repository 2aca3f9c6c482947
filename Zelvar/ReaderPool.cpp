#include "Zelvar/ReaderPool.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "tools/xThread.h"

namespace Simba { namespace RurevEduve {

struct ReaderPool::Job {
    StartFunction start;
    void* arg;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
};

namespace {

struct PoolState {
    std::mutex mutex;
    std::condition_variable work;         // a job is pending, or the last use went
    std::condition_variable idleChanged;
    std::deque<ReaderPool::JobPtr> pending;  // handed to idle threads
    size_t idle = 0;
    int uses = 0;
};

// Never destroyed: kept threads wait in it until the process ends (the
// driver library is never unloaded).
PoolState& State()
{
    static PoolState* state = new PoolState;
    return *state;
}

void Finish(ReaderPool::Job& job)
{
    std::lock_guard<std::mutex> lock(job.mutex);
    job.done = true;
    job.ended.notify_all();
}

void ThreadMain(void* arg)
{
    ReaderPool::JobPtr job = std::move(*static_cast<ReaderPool::JobPtr*>(arg));
    delete static_cast<ReaderPool::JobPtr*>(arg);
    PoolState& pool = State();
    for (;;) {
        job->start(job->arg);
        Finish(*job);
        job.reset();
        std::unique_lock<std::mutex> lock(pool.mutex);
        if (pool.uses == 0 || pool.idle >= static_cast<size_t>(ReaderPool::MaxIdleThreads)) return;
        ++pool.idle;
        pool.work.wait_for(lock, std::chrono::seconds(ReaderPool::IdleSeconds),
                           [&] { return !pool.pending.empty() || pool.uses == 0; });
        --pool.idle;
        pool.idleChanged.notify_all();
        if (pool.pending.empty()) return;
        job = std::move(pool.pending.front());
        pool.pending.pop_front();
    }
}

} // namespace

ReaderPool::Use::Use()
{
    PoolState& pool = State();
    std::lock_guard<std::mutex> lock(pool.mutex);
    ++pool.uses;
}

ReaderPool::Use::~Use()
{
    PoolState& pool = State();
    std::unique_lock<std::mutex> lock(pool.mutex);
    if (--pool.uses > 0) return;
    pool.work.notify_all();
    pool.idleChanged.wait(lock, [&] { return pool.idle == 0 || pool.uses > 0; });
}

ReaderPool::JobPtr ReaderPool::Run(StartFunction start, void* arg)
{
    auto job = std::make_shared<Job>();
    job->start = start;
    job->arg = arg;
    PoolState& pool = State();
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        if (pool.idle > pool.pending.size()) {
            pool.pending.push_back(job);
            pool.work.notify_one();
            return job;
        }
    }
    auto* first = new JobPtr(job);
    try {
        xThread::Begin(&ThreadMain, first, 0, false);
    } catch (...) {
        delete first;
        throw;
    }
    return job;
}

void ReaderPool::Wait(const JobPtr& job)
{
    if (!job) return;
    std::unique_lock<std::mutex> lock(job->mutex);
    job->ended.wait(lock, [&] { return job->done; });
}

}} // namespace Simba::RurevEduve

// ReaderPool: the kept reader threads of the process, handing a reader to an
// idle one or a new one and taking the thread back when it ends.
#include "Zelvar/ReaderPool.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "tools/xThread.h"

namespace Simba {
namespace RurevEduve {

struct ReaderPool::Job {
    StartFunction start;
    void* arg;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;  // guarded by mutex
};

namespace {

// A pool thread between readers. Each waits on a condition of its own, so
// that handing it a reader wakes that thread alone. word and job are guarded
// by the pool's mutex.
struct Worker {
    enum : uint32_t { Parked = 0, Given = 1, Quit = 2 };
    uint32_t word = Parked;
    std::condition_variable wake;
    ReaderPool::JobPtr job;  // set with Given
};

struct PoolState {
    std::mutex mutex;
    std::condition_variable idleChanged;  // a told-to-end thread left
    std::vector<Worker*> idle;            // the last parked is handed work first
    size_t ending = 0;                    // told to end, not gone yet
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
    job.finished.notify_all();
}

// Parks self until it is given a reader (true) or told to end or its idle
// time passed (false).
bool Park(PoolState& pool, Worker& self)
{
    std::unique_lock<std::mutex> lock(pool.mutex);
    self.wake.wait_for(lock, std::chrono::seconds(ReaderPool::IdleSeconds),
                       [&] { return self.word != Worker::Parked; });
    switch (self.word) {
    case Worker::Given: return true;
    case Worker::Quit:
        --pool.ending;
        pool.idleChanged.notify_all();
        return false;
    default:  // idle too long, and still in the list
        pool.idle.erase(std::find(pool.idle.begin(), pool.idle.end(), &self));
        return false;
    }
}

void ThreadMain(void* arg)
{
    Worker self;
    ReaderPool::JobPtr job = std::move(*static_cast<ReaderPool::JobPtr*>(arg));
    delete static_cast<ReaderPool::JobPtr*>(arg);
    PoolState& pool = State();
    for (;;) {
        job->start(job->arg);
        Finish(*job);
        job.reset();
        {
            std::lock_guard<std::mutex> lock(pool.mutex);
            if (pool.uses == 0 || pool.idle.size() >= static_cast<size_t>(ReaderPool::MaxIdleThreads)) return;
            self.word = Worker::Parked;
            pool.idle.push_back(&self);
        }
        if (!Park(pool, self)) return;
        job = std::move(self.job);
    }
}

}  // namespace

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
    for (Worker* w : pool.idle) {
        w->word = Worker::Quit;
        w->wake.notify_one();
    }
    pool.ending += pool.idle.size();
    pool.idle.clear();
    pool.idleChanged.wait(lock, [&] { return pool.ending == 0 || pool.uses > 0; });
}

ReaderPool::JobPtr ReaderPool::Run(StartFunction start, void* arg)
{
    auto job = std::make_shared<Job>();
    job->start = start;
    job->arg = arg;
    PoolState& pool = State();
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        if (!pool.idle.empty()) {
            // Woken under the lock: the thread cannot leave (it takes the
            // lock first) while its condition is still being touched here.
            Worker* w = pool.idle.back();
            pool.idle.pop_back();
            w->job = job;
            w->word = Worker::Given;
            w->wake.notify_one();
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
    job->finished.wait(lock, [&] { return job->done; });
}

}  // namespace RurevEduve
}  // namespace Simba

// The kept reader threads: reused between readers, one thread per running
// reader however many run at once, Wait only after the reader returned.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "Zelvar/ReaderPool.h"

using Simba::RurevEduve::ReaderPool;

namespace {

size_t ThreadsOfProcess()
{
    size_t n = 0;
    DIR* d = opendir("/proc/self/task");
    while (dirent* e = d ? readdir(d) : nullptr)
        if (e->d_name[0] != '.') ++n;
    if (d) closedir(d);
    return n;
}

// Readers that hold their thread until released.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0;
    bool open = false;
    std::set<std::thread::id> threads;

    static void Reader(void* arg)
    {
        auto* g = static_cast<Gate*>(arg);
        std::unique_lock<std::mutex> lock(g->mutex);
        ++g->arrived;
        g->threads.insert(std::this_thread::get_id());
        g->changed.notify_all();
        g->changed.wait_for(lock, std::chrono::seconds(60), [&] { return g->open; });
    }
    bool WaitArrived(int n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return arrived >= n; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
};

TEST(ReaderPool, ReadersRunAtOnceAndThreadsAreKeptWhileInUse)
{
    const int n = 3 * ReaderPool::MaxIdleThreads;
    // A first reader without a use: its thread ends, and threads the runtime
    // starts with the first thread (a sanitizer's) are counted in before.
    ReaderPool::Wait(ReaderPool::Run([](void*) {}, nullptr));
    size_t before = ThreadsOfProcess();
    for (int k = 0; k < 50; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        before = std::min(before, ThreadsOfProcess());
    }
    auto use = std::make_unique<ReaderPool::Use>();
    Gate gate;
    std::vector<ReaderPool::JobPtr> jobs;
    for (int k = 0; k < n; ++k) jobs.push_back(ReaderPool::Run(&Gate::Reader, &gate));
    // Every reader runs while the others still hold their threads.
    ASSERT_TRUE(gate.WaitArrived(n));
    EXPECT_EQ(gate.threads.size(), static_cast<size_t>(n));
    gate.Open();
    for (auto& j : jobs) ReaderPool::Wait(j);

    // The threads beyond the idle ones end; the idle ones serve the next readers.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    Gate next;
    next.Open();
    for (int k = 0; k < ReaderPool::MaxIdleThreads; ++k) ReaderPool::Wait(ReaderPool::Run(&Gate::Reader, &next));
    for (const auto& id : next.threads) EXPECT_TRUE(gate.threads.count(id)) << "a new thread was started";
    const size_t kept = before + ReaderPool::MaxIdleThreads;
    while (ThreadsOfProcess() > kept && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_LE(ThreadsOfProcess(), kept);

    // The last use ends the idle threads.
    use.reset();
    while (ThreadsOfProcess() > before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ThreadsOfProcess(), before);
}

TEST(ReaderPool, WaitReturnsOnlyAfterTheReaderReturned)
{
    for (int round = 0; round < 50; ++round) {
        struct Slow {
            std::atomic<bool> returned{false};
            static void Reader(void* arg)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                static_cast<Slow*>(arg)->returned = true;
            }
        } slow;
        ReaderPool::Wait(ReaderPool::Run(&Slow::Reader, &slow));
        EXPECT_TRUE(slow.returned.load());
    }
}

}  // namespace

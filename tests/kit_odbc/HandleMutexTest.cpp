// The handle lock: recursive on its owner's thread, exclusive across threads,
// and a waiter is woken by the last unlock.
#include "Kit/ODBC/Handle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using Simba::ODBC::HandleMutex;

TEST(HandleMutex, OwnerTakesItAgainOthersWaitForTheLastUnlock)
{
    HandleMutex m;
    m.lock();
    m.lock();
    EXPECT_TRUE(m.try_lock());
    std::atomic<bool> taken{false};
    std::promise<bool> tried;
    std::thread other([&] {
        tried.set_value(m.try_lock());
        m.lock();
        taken = true;
        m.unlock();
    });
    EXPECT_FALSE(tried.get_future().get());
    m.unlock();
    m.unlock();
    // Still held once: the other thread cannot have it.
    EXPECT_FALSE(taken.load());
    m.unlock();
    other.join();
    EXPECT_TRUE(taken.load());
    EXPECT_TRUE(m.try_lock());
    m.unlock();
}

TEST(HandleMutex, ThreadsContendingCountEveryStep)
{
    HandleMutex m;
    long counter = 0;  // guarded by m
    const int threads = 4, steps = 20000;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (int i = 0; i < steps; ++i) {
                std::lock_guard<HandleMutex> outer(m);
                std::lock_guard<HandleMutex> inner(m);
                ++counter;
            }
        });
    for (auto& t : pool) t.join();
    EXPECT_EQ(counter, long{threads} * steps);
}

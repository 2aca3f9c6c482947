// Threads, events, semaphores, mutexes and the ticket lock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "tools/SysSemaphore.h"
#include "tools/ZVException.h"
#include "tools/xMutex.h"
#include "tools/xThread.h"

using namespace ZelvarData;
using Clock = std::chrono::steady_clock;

namespace {

// Polls until cond holds or the deadline passes.
bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    // cond is checked once more after the deadline, so a condition that became true during the
    // last 2 ms sleep still counts.
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return cond();
}

// Gives another thread the chance to do what it must not do yet.
void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

// ---- xThread ----

struct ThreadArg {
    // runs counts the increments the body reached. release holds the body back so the test can
    // watch Wait block. callEnd makes the body call xThread::End between its two increments.
    std::atomic<int> runs{0};
    std::atomic<bool> release{false};
    bool callEnd = false;
};

// The body spins on release with 1 ms sleeps, then increments, optionally ends, then increments
// again. So runs == 2 means it ran to its end, and runs == 1 means End stopped it.
void threadBody(void* p)
{
    auto* arg = static_cast<ThreadArg*>(p);
    while (!arg->release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ++arg->runs;
    if (arg->callEnd) xThread::End();
    ++arg->runs;  // not reached after End
}

TEST(xThread, BeginRunsTheFunctionAndWaitReturnsWhenItEnds)
{
    ThreadArg arg;
    const int32_t handle = xThread::Begin(threadBody, &arg, 0, true);
    EXPECT_GT(handle, 0);
    std::atomic<bool> waited{false};
    // Wait runs on another thread so the main thread can check that it is still blocked while the
    // body spins.
    std::thread waiter([&] {
        xThread::Wait(handle);
        waited = true;
    });
    settle();
    // After 100 ms, waited must still be false, which shows that Wait does not return before the
    // function ends.
    EXPECT_FALSE(waited);
    arg.release = true;
    waiter.join();
    EXPECT_EQ(arg.runs, 2);
    xThread::Wait(handle);  // already ended: returns at once
}

TEST(xThread, EndStopsTheThreadAndWaitSeesIt)
{
    ThreadArg arg;
    arg.callEnd = true;
    // release is set before Begin, so the body does not spin and goes straight to End.
    arg.release = true;
    const int32_t handle = xThread::Begin(threadBody, &arg, 64 * 1024, false);
    xThread::Wait(handle);
    // One run means End stopped the thread before its second increment.
    EXPECT_EQ(arg.runs, 1);
}

TEST(xThread, IdsAndAffinity)
{
    EXPECT_EQ(xThread::GetProcessId(), static_cast<uint64_t>(getpid()));
    EXPECT_NE(xThread::GetThreadId(), 0u);
    // A negative handle is refused with an exception rather than passed on.
    EXPECT_THROW(xThread::SetThreadAffinity(-5, 1), ZVException);

    ThreadArg arg;
    const int32_t handle = xThread::Begin(threadBody, &arg, 0, false);
    // The thread is still spinning on release here, so the affinity is set on a live thread. The
    // value it returns is expected to be non-zero.
    const uint64_t previous = xThread::SetThreadAffinity(handle, 1);
    EXPECT_NE(previous, 0u);
    arg.release = true;
    xThread::Wait(handle);
}

TEST(xThread, ThrowCreateFailedFillsBothValues)
{
    try {
        xThread::throwCreateFailed(5, 12);
        FAIL();
    } catch (const ZVException& e) {
        // Both numbers end up in the text: 5 as the error code and 12 as errno.
        EXPECT_EQ(getExceptionText(e), "create thread failed with error code 5, errno is 12");
        EXPECT_EQ(e.getInfo().severity, ZelvarLog::FATAL);
        EXPECT_EQ(e.getInfo().category, 0);
        EXPECT_EQ(e.getFunction(), "xThread::throwCreateFailed");
        EXPECT_EQ(e.getLine(), 125);
    }
}

// ---- xEvent ----

TEST(xEvent, ZeroTimeoutWaitsWithoutLimitUntilSet)
{
    xEvent ev;
    std::atomic<int> released{0};
    // With a timeout of 0 both waiters block without limit. A single Set must release both.
    std::thread a([&] { released += ev.Wait(0) ? 1 : 0; });
    std::thread b([&] { released += ev.Wait(0) ? 1 : 0; });
    settle();
    EXPECT_EQ(released, 0);
    ev.Set();
    a.join();
    b.join();
    EXPECT_EQ(released, 2);
    // Manual reset: it stays signalled for later waiters.
    EXPECT_TRUE(ev.Wait(0));
    EXPECT_TRUE(ev.Wait(10));
}

TEST(xEvent, TimedWaitOnUnsetEventReturnsFalseAfterTheTimeout)
{
    xEvent ev;
    const auto start = Clock::now();
    EXPECT_FALSE(ev.Wait(50));
    // The 45 ms lower bound leaves slack for clock granularity on the 50 ms timeout.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(45));
}

// A Set racing with a waiter that is about to sleep is never lost, whether
// it comes before the waiter sleeps or after.
TEST(xEvent, SetRacingAWaiterIsNeverLost)
{
    // Across 400 rounds, round % 4 chooses no delay (0 and 1), 30 µs (2) or 200 µs (3) before Set.
    // This lands Set at different points as the waiter enters Wait. A lost Set shows up as Wait
    // timing out after 10000 ms and returning false.
    for (int round = 0; round < 400; ++round) {
        xEvent ev;
        // released is a plain bool; it is only read after join, which orders the write before the
        // read.
        bool released = false;
        std::thread waiter([&] { released = ev.Wait(10000); });
        if (round % 4 == 3)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        else if (round % 4 == 2)
            std::this_thread::sleep_for(std::chrono::microseconds(30));
        ev.Set();
        waiter.join();
        ASSERT_TRUE(released) << "round " << round;
    }
}

TEST(xEvent, ResetAndTheSetAliases)
{
    xEvent ev;
    ev.Set();
    // Reset clears the signal, so a 5 ms wait fails. Signal and Notify each set it again, just as
    // Set does.
    ev.Reset();
    EXPECT_FALSE(ev.Wait(5));
    ev.Signal();
    EXPECT_TRUE(ev.Wait(5));
    ev.Reset();
    ev.Notify();
    EXPECT_TRUE(ev.Wait(5));
}

// ---- SysSemaphore ----

// A lock on the empty semaphore waits until one unlock.
void ExpectLockWaitsForUnlock(SysSemaphore& sem)
{
    // This helper expects the semaphore to have no free count when called. Otherwise the thread's
    // lock succeeds at once and the first check fails.
    std::atomic<bool> got{false};
    std::thread t([&] {
        sem.lock();
        got = true;
    });
    settle();
    EXPECT_FALSE(got);
    sem.unlock();
    EXPECT_TRUE(eventually([&] { return got.load(); }));
    t.join();
}

TEST(SysSemaphore, FreeSlotsConventionStartsFull)
{
    // The second argument is the count already taken, so (100, 0) allows 100 locks and the 101st
    // blocks.
    SysSemaphore sem(100, 0);
    for (int i = 0; i < 100; ++i) sem.lock();
    ExpectLockWaitsForUnlock(sem);
}

TEST(SysSemaphore, QueuedItemsConventionStartsEmpty)
{
    // (100, 100) has every slot taken, so the very first lock blocks.
    SysSemaphore sem(100, 100);
    ExpectLockWaitsForUnlock(sem);
}

// Each row is an argument pair that init must refuse, plus the text its exception must begin with.
struct SemFailure {
    uint32_t maximum;
    uint32_t taken;
    const char* prefix;
};

class SysSemaphoreInit : public ::testing::TestWithParam<SemFailure> {};

TEST_P(SysSemaphoreInit, RefusedArguments)
{
    try {
        SysSemaphore sem(GetParam().maximum, GetParam().taken);
        FAIL() << "must throw";
    } catch (const ZVException& e) {
        // rfind(prefix, 0) == 0 is a starts-with check. The error number that follows the prefix
        // varies from system to system.
        EXPECT_EQ(getExceptionText(e).rfind(GetParam().prefix, 0), 0u) << getExceptionText(e);
        EXPECT_EQ(e.getInfo().category, 93);
        EXPECT_EQ(e.getInfo().severity, ZelvarLog::ERROR);
        EXPECT_EQ(e.getFunction(), "ZelvarData::SysSemaphore::init");
    }
}

// (5, 6) and (0, 1) take more than the maximum and fail the argument check. (0, 0) passes that
// check but fails at the underlying init, so its text carries an error number.
INSTANTIATE_TEST_SUITE_P(Cases, SysSemaphoreInit,
                         ::testing::Values(SemFailure{5, 6, "Illegal arguments for sema init"},
                                           SemFailure{0, 0, "Semaphore Init Failed, error number: "},
                                           SemFailure{0, 1, "Illegal arguments for sema init"}));

TEST(SysSemaphore, ReleasePastTheMaximumFailsAndKeepsTheCount)
{
    // (2, 1) leaves one slot free. One unlock brings the count up to the maximum of 2, so the next
    // unlock goes past it.
    SysSemaphore sem(2, 1);
    sem.unlock();  // back at 2
    try {
        sem.unlock();
        FAIL() << "must throw";
    } catch (const ZVException& e) {
        EXPECT_EQ(getExceptionText(e).rfind("Semaphore UnLock Failed, error number: ", 0), 0u);
        EXPECT_EQ(e.getFunction(), "ZelvarData::SysSemaphore::unlock");
    }
    // Two locks succeed and a third must block. This shows the refused unlock did not raise the
    // count to 3.
    sem.lock();
    sem.lock();
    std::atomic<bool> got{false};
    std::thread t([&] {
        sem.lock();
        got = true;
    });
    settle();
    EXPECT_FALSE(got);  // the count stayed at 2
    sem.unlock();
    t.join();
}

TEST(SysSemaphore, SecondInitReplacesTheCount)
{
    SysSemaphore sem(1, 1);
    // Re-init with (2, 0) gives two free slots, so both locks return at once. init(1, 2) takes
    // more than the maximum and throws.
    sem.init(2, 0);
    sem.lock();
    sem.lock();
    EXPECT_THROW(sem.init(1, 2), ZVException);
}

TEST(SysSemaphore, DestroyTwiceAndUseAfterDestroy)
{
    SysSemaphore sem(1, 0);
    // A second destroy must not throw, while lock and unlock after destroy must throw.
    sem.destroy();
    sem.destroy();
    EXPECT_THROW(sem.lock(), ZVException);
    EXPECT_THROW(sem.unlock(), ZVException);
}

// ---- xMutex, xGlobalMutex ----

TEST(xMutex, ReentrantForItsHolderAndTryGuardFailsElsewhere)
{
    // While the outer guard is held, the holding thread can enter again through a try guard. A try
    // guard on another thread fails without waiting.
    xMutex m;
    xMutexGuard outer(m);
    {
        xMutexTryGuard again(m);
        EXPECT_TRUE(again.entered());
    }
    // Starting at true means the false result can only come from the other thread's guard.
    bool otherEntered = true;
    std::thread t([&] {
        xMutexTryGuard other(m);
        otherEntered = other.entered();
    });
    t.join();
    EXPECT_FALSE(otherEntered);
}

TEST(xGlobalMutex, SameNameExcludesOtherThreadsAndIsReentrant)
{
    // Including the pid in the name keeps test processes running side by side from sharing one
    // global mutex.
    const std::string name = "zvtest-" + std::to_string(getpid());
    xGlobalMutex a(name);
    // Two objects over the same name share exclusion, so holding a and b counts as one holder
    // entering twice.
    xGlobalMutex b(name);
    std::atomic<bool> got{false};
    std::thread t;
    {
        xGlobalMutexGuard g1(a);
        xGlobalMutexGuard g2(b);  // the holder takes it again, through another object
        // The thread starts while the main thread holds both guards, so it can only acquire once
        // g2 and g1 are destroyed at the end of the block.
        t = std::thread([&] {
            xGlobalMutexGuard g(b);
            got = true;
        });
        settle();
        EXPECT_FALSE(got);
    }
    // The join must come after the block, since the thread cannot finish while the guards live.
    t.join();
    EXPECT_TRUE(got);
}

TEST(xGlobalMutex, ReleaseByANonHolderDoesNothing)
{
    xGlobalMutex m("zvtest-nonholder-" + std::to_string(getpid()));
    // The main thread holds m. The other thread's unlock must leave it held, so w stays blocked
    // until the holder itself unlocks.
    m.lock();
    std::thread t([&] { m.unlock(); });
    t.join();
    std::atomic<bool> got{false};
    std::thread w([&] {
        xGlobalMutexGuard g(m);
        got = true;
    });
    settle();
    EXPECT_FALSE(got);
    m.unlock();
    w.join();
    EXPECT_TRUE(got);
}

// ---- xRWSpinLock ----

TEST(xRWSpinLock, SharedTogetherExclusiveWaitsAndHoldsBackLaterReaders)
{
    xRWSpinLock lock;
    // The two shared holds are on the heap so that reset can release each one at a chosen moment.
    auto r1 = std::make_unique<xRWSpinLockGuard>(lock, xRWSpinLockGuard::SHARED);
    auto r2 = std::make_unique<xRWSpinLockGuard>(lock, xRWSpinLockGuard::SHARED);

    // order is shared by writer and reader, and each records the step at which it got the lock. 1
    // for the writer and 2 for the reader prove the writer went first.
    std::atomic<int> order{0};
    std::atomic<int> writerAt{0};
    std::atomic<int> readerAt{0};
    std::atomic<bool> writerRelease{false};
    std::thread writer([&] {
        xRWSpinLockGuard g(lock, xRWSpinLockGuard::EXCLUSIVE);
        writerAt = ++order;
        while (!writerRelease) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // Once the writer holds a ticket, a try-shared guard fails.
    ASSERT_TRUE(eventually([&] {
        xRWSpinLockGuard probe(lock, xRWSpinLockGuard::TRY_SHARED);
        return !probe.acquired();
    }));
    {
        // With two readers holding, try-exclusive fails as well.
        xRWSpinLockGuard tryExclusive(lock, xRWSpinLockGuard::TRY_EXCLUSIVE);
        EXPECT_FALSE(tryExclusive.acquired());
    }
    // This reader arrives after the queued writer. It must wait behind it even though only shared
    // holders own the lock.
    std::thread reader([&] {
        xRWSpinLockGuard g(lock, xRWSpinLockGuard::SHARED);
        readerAt = ++order;
    });
    settle();
    EXPECT_EQ(writerAt, 0);
    EXPECT_EQ(readerAt, 0);
    r1.reset();
    settle();
    EXPECT_EQ(writerAt, 0);  // one reader still holds
    r2.reset();
    // The writer gets the lock once the last shared holder leaves.
    ASSERT_TRUE(eventually([&] { return writerAt.load() != 0; }));
    settle();
    EXPECT_EQ(readerAt, 0);  // the later reader waits for the writer
    writerRelease = true;
    writer.join();
    reader.join();
    EXPECT_EQ(writerAt, 1);
    EXPECT_EQ(readerAt, 2);

    // With every guard gone, try-exclusive succeeds, so no hold or queued ticket is left behind.
    xRWSpinLockGuard free(lock, xRWSpinLockGuard::TRY_EXCLUSIVE);
    EXPECT_TRUE(free.acquired());
}

TEST(xRWSpinLock, TryGuardsRespectHoldersAndReleaseOnlyWhatTheyTook)
{
    xRWSpinLock lock;
    {
        xRWSpinLockGuard shared(lock, xRWSpinLockGuard::SHARED);
        // A try-shared guard joins the existing shared holder while no writer is queued.
        xRWSpinLockGuard tryShared(lock, xRWSpinLockGuard::TRY_SHARED);
        EXPECT_TRUE(tryShared.acquired());
        xRWSpinLockGuard tryExclusive(lock, xRWSpinLockGuard::TRY_EXCLUSIVE);
        EXPECT_FALSE(tryExclusive.acquired());
    }
    {
        xRWSpinLockGuard exclusive(lock, xRWSpinLockGuard::EXCLUSIVE);
        // Under an exclusive hold, try-shared fails. When destroyed, the failed guard must release
        // nothing, or the exclusive guard's release would leave the lock in a wrong state.
        xRWSpinLockGuard tryShared(lock, xRWSpinLockGuard::TRY_SHARED);
        EXPECT_FALSE(tryShared.acquired());
    }
    // Everything released: both try forms succeed again.
    {
        xRWSpinLockGuard t(lock, xRWSpinLockGuard::TRY_EXCLUSIVE);
        EXPECT_TRUE(t.acquired());
    }
    xRWSpinLockGuard t(lock, xRWSpinLockGuard::TRY_SHARED);
    EXPECT_TRUE(t.acquired());
}

TEST(xRWSpinLock, UnknownModeThrowsUnlessDeferred)
{
    xRWSpinLock lock;
    // 7 is not one of the guard's modes, so constructing the guard throws MutexExcp.
    EXPECT_THROW(xRWSpinLockGuard(lock, 7), MutexExcp);
    {
        // The third argument true defers taking the lock. An unknown mode then does not throw, and
        // neither deferred guard holds the lock, so try-exclusive at the end succeeds.
        xRWSpinLockGuard deferred(lock, 7, true);
        xRWSpinLockGuard deferredExclusive(lock, xRWSpinLockGuard::EXCLUSIVE, true);
    }
    xRWSpinLockGuard t(lock, xRWSpinLockGuard::TRY_EXCLUSIVE);
    EXPECT_TRUE(t.acquired());
}

TEST(xRWSpinLock, ExclusiveSectionsDoNotInterleave)
{
    xRWSpinLock lock;
    // counter is a plain long, and only the exclusive lock keeps the increments from racing. 4 ×
    // 20000 gives exactly 80000 only if no two sections overlap.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                xRWSpinLockGuard g(lock, xRWSpinLockGuard::EXCLUSIVE);
                ++counter;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 80000);
}

}  // namespace

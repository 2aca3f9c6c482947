// CallTimer: the one timer thread, its queue of armed jobs by deadline, and
// disarming a job before it runs.
#include "Kit/ODBC/CallTimer.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace Simba {
namespace ODBC {
namespace CallTimer {

namespace {

using Clock = std::chrono::steady_clock;

struct Timer {
    std::mutex mutex;
    std::condition_variable wake;  // a new job or a withdrawal
    std::condition_variable idle;  // a job finished running
    std::map<uint64_t, std::pair<Clock::time_point, std::function<void()>>> jobs;
    uint64_t next = 1;
    uint64_t running = 0;
    bool started = false;
};

// Never destroyed: the thread may outlive every static destructor.
Timer& State()
{
    static Timer* t = new Timer;
    return *t;
}

void Loop()
{
    Timer& t = State();
    std::unique_lock<std::mutex> lock(t.mutex);
    for (;;) {
        if (t.jobs.empty()) {
            t.wake.wait(lock);
            continue;
        }
        auto first = t.jobs.begin();
        for (auto it = t.jobs.begin(); it != t.jobs.end(); ++it)
            if (it->second.first < first->second.first) first = it;
        if (Clock::now() < first->second.first) {
            // A copy: the job may be disarmed (and freed) during the wait.
            const auto deadline = first->second.first;
            t.wake.wait_until(lock, deadline);
            continue;
        }
        std::function<void()> job = std::move(first->second.second);
        t.running = first->first;
        t.jobs.erase(first);
        lock.unlock();
        try {
            job();
        } catch (...) {}
        lock.lock();
        t.running = 0;
        t.idle.notify_all();
    }
}

}  // namespace

uint64_t Arm(std::chrono::milliseconds delay, std::function<void()> job)
{
    Timer& t = State();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (!t.started) {
        std::thread(Loop).detach();
        t.started = true;
    }
    uint64_t ticket = t.next++;
    t.jobs.emplace(ticket, std::make_pair(Clock::now() + delay, std::move(job)));
    t.wake.notify_one();
    return ticket;
}

void Disarm(uint64_t ticket)
{
    Timer& t = State();
    std::unique_lock<std::mutex> lock(t.mutex);
    t.jobs.erase(ticket);
    t.idle.wait(lock, [&] { return t.running != ticket; });
}

}  // namespace CallTimer
}  // namespace ODBC
}  // namespace Simba

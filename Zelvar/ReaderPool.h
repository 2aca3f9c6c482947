#pragma once
// The threads that run result readers, kept by the driver between results
// while a connection is open: a reader starts on a kept idle thread, or on a
// new one when none is idle, and the thread goes back to the pool when the
// reader returns. Every running reader has a thread of its own. When the
// last connection goes, the idle threads end.
#include <memory>

namespace Simba {
namespace RurevEduve {

class ReaderPool {
public:
    typedef void (*StartFunction)(void*);
    struct Job;
    typedef std::shared_ptr<Job> JobPtr;

    // Idle threads kept at most, and how long one waits for work before it ends.
    static constexpr int MaxIdleThreads = 8;
    static constexpr int IdleSeconds = 60;

    // Runs start(arg) on a pool thread. Throws what xThread::Begin throws
    // when a new thread is needed and cannot be started.
    static JobPtr Run(StartFunction start, void* arg);
    // Waits until start(arg) of the job has returned.
    static void Wait(const JobPtr& job);

    // Held by each connection: threads are kept only while one is held.
    class Use {
    public:
        Use();
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
    };
};

}  // namespace RurevEduve
}  // namespace Simba

// Another program (flock(1)) holding a lock on a file, for a bounded time.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace SetupTest {

class FlockHolder {
public:
    // Starts flock -x (or -s) on path for at most a minute; Held() once it holds it.
    FlockHolder(const std::string& path, bool exclusive)
    {
        m_pid = fork();
        if (m_pid == 0) {
            // A group of its own, so that its command goes with it; no output.
            setpgid(0, 0);
            int null = open("/dev/null", O_RDWR);
            if (null >= 0) {
                dup2(null, 1);
                dup2(null, 2);
            }
            execlp("flock", "flock", exclusive ? "-x" : "-s", path.c_str(), "sleep", "60", static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m_pid > 0 && std::chrono::steady_clock::now() < until) {
            int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            bool held = fd >= 0 && flock(fd, (exclusive ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0;
            if (fd >= 0) close(fd);
            if (held) {
                m_held = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~FlockHolder() { Stop(); }
    FlockHolder(const FlockHolder&) = delete;
    FlockHolder& operator=(const FlockHolder&) = delete;

    bool Held() const { return m_held; }
    void Stop()
    {
        if (m_pid <= 0) return;
        kill(-m_pid, SIGKILL);
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }

private:
    pid_t m_pid = 0;
    bool m_held = false;
};

}  // namespace SetupTest

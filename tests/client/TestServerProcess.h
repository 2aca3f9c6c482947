// Runs zelvar_testserver as a child process on a loopback address.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zvtest {

// One line of the server's request log: the fields after the first, in file order.
struct LoggedRequest {
    std::string type, mode, session, user, instance, hosts, text;
};

class TestServerProcess {
public:
    TestServerProcess(const std::string& host, std::vector<std::string> args, const std::string& logPath, int port = 0)
        : host_(host), args_(std::move(args)), logPath_(logPath)
    {
        start(port);
    }
    ~TestServerProcess() { stop(); }
    TestServerProcess(const TestServerProcess&) = delete;
    TestServerProcess& operator=(const TestServerProcess&) = delete;

    const std::string& host() const { return host_; }
    int port() const { return port_; }
    std::string address() const { return host_ + ":" + std::to_string(port_); }

    // Rereads the whole log on each call, so it shows requests logged since the previous call; a
    // missing log gives an empty list.
    std::vector<LoggedRequest> requests() const
    {
        std::vector<LoggedRequest> out;
        std::ifstream in(logPath_);
        std::string line;
        while (std::getline(in, line)) {
            std::vector<std::string> f;
            std::stringstream ss(line);
            std::string field;
            while (std::getline(ss, field, '\t')) f.push_back(field);
            while (f.size() < 8) f.emplace_back();
            // Field 0 is skipped, and short lines were padded to eight fields, so missing fields
            // come out as empty strings.
            out.push_back({f[1], f[2], f[3], f[4], f[5], f[6], f[7]});
        }
        return out;
    }
    // An empty mode matches requests of any mode.
    size_t count(const std::string& type, const std::string& mode = "") const
    {
        size_t n = 0;
        for (const auto& r : requests())
            if (r.type == type && (mode.empty() || r.mode == mode)) ++n;
        return n;
    }

    // Sends SIGTERM, then checks every 10 ms for up to 5 s before SIGKILL and a blocking wait, so
    // the child is reaped and its port freed.
    void stop()
    {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int status;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // With pid_ at -1, later calls, including the destructor's, do nothing.
        pid_ = -1;
    }

    // Stops and starts again on the same address and port with new options.
    void restart(std::vector<std::string> args)
    {
        stop();
        args_ = std::move(args);
        // port_ holds the port the server reported, so the restarted server listens at the same
        // address.
        start(port_);
    }

private:
    // The child reports where it listens on its standard output through a pipe; start blocks until
    // the first line arrives, EOF is reached or kStartSeconds pass.
    void start(int port)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        std::vector<std::string> argv = {ZV_TESTSERVER_PATH,
                                         "--host",
                                         host_,
                                         "--port",
                                         std::to_string(port),
                                         "--request-log",
                                         logPath_,
                                         "--idle-timeout",
                                         "120",
                                         "--max-lifetime",
                                         "600"};
        // Caller options come after the fixed ones.
        argv.insert(argv.end(), args_.begin(), args_.end());
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        // In the child, dup2 makes a copy without O_CLOEXEC, so only stdout keeps the pipe across
        // execv; exit status 127 means execv failed.
        if (pid_ == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            std::vector<char*> cargv;
            for (auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
            cargv.push_back(nullptr);
            ::execv(cargv[0], cargv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        // The parent closed its write end, so read returns 0 once the child ends.
        std::string out;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStartSeconds);
        while (out.find('\n') == std::string::npos) {
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count());
            if (left <= 0) break;
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, left) <= 0) continue;
            char buf[256];
            ssize_t k = ::read(fds[0], buf, sizeof buf);
            if (k <= 0) break;
            out.append(buf, static_cast<size_t>(k));
        }
        ::close(fds[0]);
        std::istringstream ss(out);
        std::string w1, w2, h;
        ss >> w1 >> w2 >> h >> port_;
        if (w1 != "ZVTESTSERVER" || w2 != "LISTENING") {
            int status = 0;
            std::string how = "did not listen within " + std::to_string(kStartSeconds) + " s";
            // If the child has already ended, it is reaped here and pid_ cleared, so stop sends no
            // signal and the message reports its exit status or signal.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                how = WIFEXITED(status) ? "exited with status " + std::to_string(WEXITSTATUS(status))
                                        : "ended by signal " + std::to_string(WTERMSIG(status));
            }
            stop();
            // The server's standard error is the test's, printed above.
            throw std::runtime_error("test server " + how + "; output: " + out);
        }
    }

    // A loaded machine or a sanitizer build may take long to start a server
    // that loads many rows.
    static constexpr int kStartSeconds = 60;

    std::string host_;
    std::vector<std::string> args_;
    std::string logPath_;
    // -1 whenever no child is running.
    pid_t pid_ = -1;
    // 0 until the first server reports its port.
    int port_ = 0;
};

}  // namespace zvtest

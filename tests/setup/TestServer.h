// One zelvar_testserver process on a loopback address and a free port, for the
// length of a test. It exits when the test closes its standard input.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace SetupTest {

class TestServer {
public:
    // Reserves a unique port-file name with mkstemp and unlinks it, so the server creates the file
    // itself. Port 0 lets the server pick the port and write it there. On any early failure the
    // port stays 0, so Ok() is false.
    explicit TestServer(std::vector<std::string> extraArgs = {}, const std::string& host = "127.0.0.1") : m_host(host)
    {
        int in[2];
        if (pipe2(in, O_CLOEXEC) != 0) return;
        char portFile[] = "/tmp/zv-setup-port-XXXXXX";
        int pf = mkstemp(portFile);
        if (pf < 0) return;
        close(pf);
        unlink(portFile);
        std::vector<std::string> args = {
            ZELVAR_TESTSERVER_PATH, "--host",         host,  "--port",         "0",  "--port-file", portFile, "--quiet",
            "--exit-on-stdin-eof",  "--idle-timeout", "120", "--max-lifetime", "300"};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        m_pid = fork();
        if (m_pid == 0) {
            // dup2 clears O_CLOEXEC on fd 0, so only the read end survives execv; the other pipe
            // descriptors close at exec.
            dup2(in[0], 0);
            int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) dup2(devnull, 1);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        // The parent closes its copy of the read end, so closing m_stdin gives the server
        // end-of-file.
        close(in[0]);
        m_stdin = in[1];
        WaitForPortFile(portFile);
        unlink(portFile);
    }

    // Closing stdin ends the server through --exit-on-stdin-eof. The destructor polls every 10 ms
    // for up to 10 s, then kills and reaps the process.
    ~TestServer()
    {
        if (m_stdin >= 0) close(m_stdin);
        if (m_pid > 0) {
            // Closing stdin stops it; wait a bounded time, then make sure.
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            int status = 0;
            while (waitpid(m_pid, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    kill(m_pid, SIGKILL);
                    waitpid(m_pid, &status, 0);
                    break;
                }
                usleep(10000);
            }
        }
    }

    bool Ok() const { return m_port > 0; }
    int Port() const { return m_port; }
    std::string HostPort() const { return m_host + ":" + std::to_string(m_port); }

private:
    // Polls every 10 ms. If the child has already exited, m_pid is set to -1 so the destructor
    // does not wait for it. The loop returns once a positive port is read.
    void WaitForPortFile(const std::string& path)
    {
        // A loaded machine or a sanitizer build may take long to start it.
        const int seconds = 60;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                // Its standard error is the test's, printed above.
                std::fprintf(stderr, "test server exited with %s %d before listening\n",
                             WIFEXITED(status) ? "status" : "signal",
                             WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
                return;
            }
            FILE* f = std::fopen(path.c_str(), "r");
            if (f != nullptr) {
                int port = 0;
                // A file that exists but has no number yet fails fscanf, and the loop tries again
                // on the next poll.
                if (std::fscanf(f, "%d", &port) == 1) m_port = port;
                std::fclose(f);
                if (m_port > 0) return;
            }
            usleep(10000);
        }
        std::fprintf(stderr, "test server did not listen within %d s\n", seconds);
    }

    std::string m_host;
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_port = 0;
};

}  // namespace SetupTest

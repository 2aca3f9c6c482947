// Leaves the controlling terminal, so that no terminal user answers the dialogs of
// a test process, also when it is started from an interactive shell.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace SetupTest {

inline void LeaveTerminal()
{
    if (setsid() >= 0) return;
    // A process group leader (a shell's job) cannot start a session: give up the
    // terminal instead.
    // A session leader's terminal hangs up its foreground group as it goes.
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    void (*previous)(int) = signal(SIGHUP, SIG_IGN);
    ioctl(fd, TIOCNOTTY);
    signal(SIGHUP, previous);
    close(fd);
}

}  // namespace SetupTest

/* Preloaded into a writer: at the cut (ftruncate) of the file named by
 * ZV_SHIM_FILE, ZV_SHIM_ACTION "kill" kills the process, "pause" makes the file
 * ZV_SHIM_MARK and waits (at most 30 s) until someone removes it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

static void AtTheCut(int fd)
{
    const char* file = getenv("ZV_SHIM_FILE");
    const char* action = getenv("ZV_SHIM_ACTION");
    struct stat a, b;
    if (file == NULL || action == NULL || fstat(fd, &a) != 0 || stat(file, &b) != 0) return;
    if (a.st_dev != b.st_dev || a.st_ino != b.st_ino) return;
    if (strcmp(action, "kill") == 0) kill(getpid(), SIGKILL);
    const char* mark = getenv("ZV_SHIM_MARK");
    if (strcmp(action, "pause") != 0 || mark == NULL) return;
    int m = open(mark, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (m >= 0) close(m);
    for (int i = 0; i < 3000 && access(mark, F_OK) == 0; ++i) {
        struct timespec pause = {0, 10000000};
        nanosleep(&pause, NULL);
    }
}

int ftruncate(int fd, off_t length)
{
    static int (*real)(int, off_t);
    if (real == NULL) real = (int (*)(int, off_t))dlsym(RTLD_NEXT, "ftruncate");
    AtTheCut(fd);
    return real(fd, length);
}

int ftruncate64(int fd, off64_t length)
{
    static int (*real)(int, off64_t);
    if (real == NULL) real = (int (*)(int, off64_t))dlsym(RTLD_NEXT, "ftruncate64");
    AtTheCut(fd);
    return real(fd, length);
}

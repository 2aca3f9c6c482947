/* Preloaded into a writer of the file ZV_SHIM_NAME, two parts:
 * - ZV_SWAP_TARGET and ZV_SWAP_UID: another user who may write the file's
 *   folder. At the first lock the writer takes (flock), or when it resolves that
 *   very name (realpath), the file goes aside to "<name>.orig" and in its place
 *   comes a link, owned by ZV_SWAP_UID, to ZV_SWAP_TARGET; once.
 * - ZV_SLOW_MS: a slow machine. Each write to the file (pwrite, a rename over
 *   its name) waits that long first; an open that empties it (fopen "w", as
 *   unixODBC writes) waits that long after, so that the file stands empty. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static const char* Name(void) { return getenv("ZV_SHIM_NAME"); }

static void Swap(void)
{
    static int done;
    const char* name = Name();
    const char* target = getenv("ZV_SWAP_TARGET");
    const char* uid = getenv("ZV_SWAP_UID");
    if (done || name == NULL || target == NULL || uid == NULL) return;
    done = 1;
    char aside[PATH_MAX];
    snprintf(aside, sizeof aside, "%s.orig", name);
    if (rename(name, aside) != 0 || symlink(target, name) != 0) return;
    if (lchown(name, (uid_t)atol(uid), (gid_t)-1) != 0) return;
}

static void Slow(void)
{
    const char* ms = getenv("ZV_SLOW_MS");
    if (ms == NULL) return;
    long n = atol(ms);
    struct timespec pause = {n / 1000, (n % 1000) * 1000000L};
    nanosleep(&pause, NULL);
}

static int IsTheFile(int fd)
{
    struct stat a, b;
    const char* name = Name();
    return name != NULL && fstat(fd, &a) == 0 && stat(name, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

static int HasTheFileName(const char* path)
{
    const char* name = Name();
    if (name == NULL || path == NULL) return 0;
    const char* base = strrchr(name, '/');
    const char* other = strrchr(path, '/');
    return strcmp(base != NULL ? base + 1 : name, other != NULL ? other + 1 : path) == 0;
}

int flock(int fd, int operation)
{
    static int (*real)(int, int);
    if (real == NULL) real = (int (*)(int, int))dlsym(RTLD_NEXT, "flock");
    Swap();
    return real(fd, operation);
}

char* realpath(const char* path, char* resolved)
{
    static char* (*real)(const char*, char*);
    if (real == NULL) real = (char* (*)(const char*, char*))dlsym(RTLD_NEXT, "realpath");
    if (Name() != NULL && path != NULL && strcmp(path, Name()) == 0) Swap();
    return real(path, resolved);
}

char* __realpath_chk(const char* path, char* resolved, size_t size)
{
    static char* (*real)(const char*, char*, size_t);
    if (real == NULL) real = (char* (*)(const char*, char*, size_t))dlsym(RTLD_NEXT, "__realpath_chk");
    if (Name() != NULL && path != NULL && strcmp(path, Name()) == 0) Swap();
    return real(path, resolved, size);
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset)
{
    static ssize_t (*real)(int, const void*, size_t, off_t);
    if (real == NULL) real = (ssize_t(*)(int, const void*, size_t, off_t))dlsym(RTLD_NEXT, "pwrite");
    if (IsTheFile(fd)) Slow();
    return real(fd, buffer, count, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off_t offset)
{
    static ssize_t (*real)(int, const void*, size_t, off_t);
    if (real == NULL) real = (ssize_t(*)(int, const void*, size_t, off_t))dlsym(RTLD_NEXT, "pwrite64");
    if (IsTheFile(fd)) Slow();
    return real(fd, buffer, count, offset);
}

int rename(const char* from, const char* to)
{
    static int (*real)(const char*, const char*);
    if (real == NULL) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    if (HasTheFileName(to)) Slow();
    return real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    static int (*real)(int, const char*, int, const char*);
    if (real == NULL) real = (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
    if (HasTheFileName(to)) Slow();
    return real(fromDir, from, toDir, to);
}

static FILE* Opened(FILE* file, const char* path, const char* mode)
{
    if (file != NULL && mode != NULL && mode[0] == 'w' && Name() != NULL && strcmp(path, Name()) == 0) Slow();
    return file;
}

FILE* fopen(const char* path, const char* mode)
{
    static FILE* (*real)(const char*, const char*);
    if (real == NULL) real = (FILE * (*)(const char*, const char*)) dlsym(RTLD_NEXT, "fopen");
    return Opened(real(path, mode), path, mode);
}

FILE* fopen64(const char* path, const char* mode)
{
    static FILE* (*real)(const char*, const char*);
    if (real == NULL) real = (FILE * (*)(const char*, const char*)) dlsym(RTLD_NEXT, "fopen64");
    return Opened(real(path, mode), path, mode);
}

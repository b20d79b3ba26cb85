/* write_faults: a test-only stand-in for a crash or a full disk, preloaded into the batch tool
 * (LD_PRELOAD) by the tests that kill an export at each of its write calls. It watches the
 * write and writev calls into files below one folder and numbers them from 1 in the order they
 * are made:
 *   QV_WRITE_DIR   the folder (its path as the process sees it, without a trailing '/')
 *   QV_WRITE_LOG   when set, each watched call is appended to this file as "<number> <path>"
 *   QV_WRITE_AT    the number of the call to tamper with; QV_WRITE_DO says how: "kill" ends the
 *                  process with SIGKILL on entering the call, before anything of it is written;
 *                  "enospc" fails the call as a full disk does; "abort" crashes the process
 *                  (SIGABRT) on entering the call
 *   QV_WRITE_MATCH when set, only calls into files whose path holds this text are watched
 * Calls into other files (the log on the standard error stream) pass untouched. Plain C, no
 * sanitizer: it is loaded into the sanitizer builds too. Any thread; calls are numbered
 * atomically. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

static long qv_counted;

/* The call's number when `fd` is a file below QV_WRITE_DIR, else 0. */
static long qv_watch(int fd) {
    const char* dir = getenv("QV_WRITE_DIR");
    if (!dir || !*dir) return 0;
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    const size_t length = strlen(dir);
    if (n <= (ssize_t)length || strncmp(path, dir, length) != 0 || path[length] != '/') return 0;
    path[n] = '\0';
    const char* match = getenv("QV_WRITE_MATCH");
    if (match && *match && !strstr(path, match)) return 0;
    const long number = __atomic_add_fetch(&qv_counted, 1, __ATOMIC_SEQ_CST);
    const char* log = getenv("QV_WRITE_LOG");
    if (log && *log) {
        char line[4200];
        const int size = snprintf(line, sizeof line, "%ld %s\n", number, path);
        const int out = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (out >= 0 && size > 0) {
            (void)!syscall(SYS_write, out, line, (size_t)size);  /* not through the wrappers */
            close(out);
        }
    }
    return number;
}

/* True when the call numbered `number` is to fail; a call to be killed never returns. */
static int qv_tamper(long number) {
    const char* at = getenv("QV_WRITE_AT");
    const char* what = getenv("QV_WRITE_DO");
    if (number == 0 || !at || !what || strtol(at, NULL, 10) != number) return 0;
    if (strcmp(what, "kill") == 0) raise(SIGKILL);
    if (strcmp(what, "abort") == 0) {
        signal(SIGABRT, SIG_DFL);
        raise(SIGABRT);
    }
    errno = ENOSPC;
    return 1;
}

ssize_t write(int fd, const void* data, size_t size) {
    static ssize_t (*next)(int, const void*, size_t);
    if (!next) next = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    if (qv_tamper(qv_watch(fd))) return -1;
    return next(fd, data, size);
}

ssize_t writev(int fd, const struct iovec* parts, int count) {
    static ssize_t (*next)(int, const struct iovec*, int);
    if (!next) next = (ssize_t(*)(int, const struct iovec*, int))dlsym(RTLD_NEXT, "writev");
    if (qv_tamper(qv_watch(fd))) return -1;
    return next(fd, parts, count);
}

// Runs a piece of test work in a forked child process under a memory and a time limit, for the
// tests that feed hostile files through the real loading steps: a fault then ends the child
// (allocation failure, kill at the deadline) instead of the test run, and the parent learns how
// long it took and how much resident memory it added. Linux only (/proc); test thread only.
//
//   qvtest::ChildResult r = qvtest::runBounded([&] { return db.load(chain) ? 0 : 1; }, 512 << 20, 60);
//   EXPECT_TRUE(r.finished) << r.what();
//
// The memory limit is an address-space limit above the child's size at the fork in plain
// builds. Sanitizer builds reserve terabytes of shadow address space up front, so there the
// limit is not set and the measured peak is all a test can check.
#pragma once

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#define QVTEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QVTEST_SANITIZED 1
#endif
#endif
#ifndef QVTEST_SANITIZED
#define QVTEST_SANITIZED 0
#endif

namespace qvtest {

// Sanitizer builds pad every allocation and hold freed blocks in quarantine: peaks measured
// there run about twice as high, so memory bounds are scaled by this.
inline constexpr uint64_t SANITIZER_MEMORY_SCALE = QVTEST_SANITIZED ? 2 : 1;

struct ChildResult {
    bool finished = false;     // ended on its own before the deadline
    int exitCode = -1;         // the work's result; 128 + signal when a signal ended it
    double seconds = 0;        // wall-clock time until it ended or was killed
    uint64_t peakBytes = 0;    // resident memory the work added at its peak (0 when it died early)
    std::string what() const {
        char text[160];
        std::snprintf(text, sizeof text, "child %s, exit %d, %.2f s, peak +%.1f MiB",
                      finished ? "finished" : "killed at the deadline", exitCode, seconds,
                      double(peakBytes) / (1024.0 * 1024.0));
        return text;
    }
};

namespace detail {

// A "VmXxx:   1234 kB" line of /proc/self/status, in bytes.
inline uint64_t procStatusBytes(const char* key) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    uint64_t value = 0;
    const size_t keyLength = std::strlen(key);
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, key, keyLength) == 0 && line[keyLength] == ':') {
            value = std::strtoull(line + keyLength + 1, nullptr, 10) * 1024;
            break;
        }
    }
    std::fclose(f);
    return value;
}

}  // namespace detail

// `work` returns the child's exit code (0 for success). Exceptions end the child with 99.
inline ChildResult runBounded(const std::function<int()>& work, uint64_t memoryLimitBytes, double timeLimitSeconds) {
    ChildResult result;
    int fds[2];
    if (pipe(fds) != 0) return result;
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return result;
    }
    if (pid == 0) {
        close(fds[0]);
        // Heap pages the parent freed but still holds would be reused without adding to the
        // resident size; hand them back so that the work's own memory shows.
        malloc_trim(0);
        // Peak resident memory restarts from what the child holds now ("5": reset VmHWM).
        if (int f = open("/proc/self/clear_refs", O_WRONLY); f >= 0) {
            (void)!write(f, "5", 1);
            close(f);
        }
        const uint64_t baseline = detail::procStatusBytes("VmRSS");
        if (!QVTEST_SANITIZED) {
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max = detail::procStatusBytes("VmSize") + memoryLimitBytes;
            setrlimit(RLIMIT_AS, &limit);
        }
        int code = 99;
        try {
            code = work();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "runBounded: the work threw: %s\n", e.what());
        }
        const uint64_t peak = detail::procStatusBytes("VmHWM");
        const uint64_t added = peak > baseline ? peak - baseline : 0;
        (void)!write(fds[1], &added, sizeof added);
        std::fflush(nullptr);
        _exit(code);
    }
    close(fds[1]);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (done == pid) {
            result.finished = true;
            break;
        }
        if (result.seconds > timeLimitSeconds) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.exitCode = 128 + WTERMSIG(status);
    uint64_t added = 0;
    if (read(fds[0], &added, sizeof added) == ssize_t(sizeof added)) result.peakBytes = added;
    close(fds[0]);
    if (!result.finished) result.exitCode = -1;
    return result;
}

}  // namespace qvtest

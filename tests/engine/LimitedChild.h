// Runs a piece of test work in a forked child process under a memory limit and a time limit,
// for the hostile-file tests: runaway allocation or time shows as a failed child instead of
// taking the test machine down. Test thread only; the work must not need a GL context.
//
// The memory limit is RLIMIT_DATA set relative to the child's data size at the fork, so the
// huge shadow mapping of the sanitizer build does not count against it; an allocation past it
// fails (std::bad_alloc, or the sanitizer's out-of-memory report), which ends the child.
#pragma once

#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace qvtest {

struct ChildResult {
    bool finished = false;   // ended by itself within the time limit
    int exitCode = -1;       // 0: the work succeeded; 128 + n: killed by signal n
    std::string failure;     // what the work reported when it did not succeed
    double seconds = 0;      // wall time of the work, measured in the child
    long peakGrowthKb = 0;   // peak resident size minus the resident size at the start
};

namespace detail {

// A "Name:   123 kB" line of /proc/self/status, in kB; 0 when absent.
inline long statusKb(const char* name) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(name);
    while (std::getline(in, line))
        if (line.compare(0, n, name) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
    return 0;
}

inline void writeAll(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        ssize_t w = ::write(fd, s.data() + done, s.size() - done);
        if (w <= 0) return;
        done += size_t(w);
    }
}

}  // namespace detail

// `work` returns an empty string on success, else what went wrong.
inline ChildResult runLimited(uint64_t memoryBytes, double timeLimitSeconds, const std::function<std::string()>& work) {
    ChildResult result;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        result.failure = "pipe failed";
        return result;
    }
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) {
        result.failure = "fork failed";
        return result;
    }
    if (pid == 0) {
        ::close(pipeFds[0]);
        // Heap the parent freed goes back to the system, so that the work's own allocations
        // show in the resident size; the peak then starts again from here ("5" resets it).
        ::malloc_trim(0);
        {
            std::ofstream clear("/proc/self/clear_refs");
            clear << "5";
        }
        const long startRssKb = detail::statusKb("VmRSS");
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = rlim_t(detail::statusKb("VmData")) * 1024 + memoryBytes;
        if (::setrlimit(RLIMIT_DATA, &limit) != 0) {
            detail::writeAll(pipeFds[1], "0 0 setrlimit failed");
            ::_exit(3);
        }
        const auto t0 = std::chrono::steady_clock::now();
        std::string failure;
        try {  // nothing may leave the child: the test program's own run continues in the parent
            failure = work();
        } catch (const std::exception& e) {
            failure = std::string("exception: ") + e.what();
        } catch (...) {
            failure = "exception";
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const long peakKb = detail::statusKb("VmHWM");
        detail::writeAll(pipeFds[1], std::to_string(seconds) + " " + std::to_string(peakKb - startRssKb) + " " + failure);
        ::close(pipeFds[1]);
        ::_exit(failure.empty() ? 0 : 1);
    }
    ::close(pipeFds[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeLimitSeconds);
    int status = 0;
    for (;;) {
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            result.finished = true;
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            result.exitCode = 128 + SIGKILL;
            result.failure = "time limit reached";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string report;
    char buf[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) report.append(buf, size_t(n));
    ::close(pipeFds[0]);
    if (!report.empty()) {
        size_t a = report.find(' '), b = a == std::string::npos ? a : report.find(' ', a + 1);
        result.seconds = std::atof(report.c_str());
        if (a != std::string::npos) result.peakGrowthKb = std::atol(report.c_str() + a + 1);
        if (b != std::string::npos) result.failure = report.substr(b + 1);
    } else if (result.finished) {
        result.failure = "the child ended without a report (exit " + std::to_string(result.exitCode) + ")";
    }
    return result;
}

}  // namespace qvtest

/*
 * Forks the test program, runs a callable in the child under a data-size limit, and builds a
 * ChildResult from the child's exit status and what it sent through a pipe. Both runBounded
 * overloads adapt their callable to one signature and go through run, which alternates between
 * emptying the pipe and polling the child until it ends or the deadline passes. The child sends a
 * fixed-size Report and then the failure text, so the parent recognises a missing report by its
 * length alone.
 */
#include "support/BoundedChild.h"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>

namespace qvtest {
namespace {

// Stays the exit code when the limit cannot be set, in which case the work never runs.
constexpr int SETUP_FAILED_EXIT = 97;

// What the child sends back before the failure text.
struct Report {
    // Crosses the pipe as raw bytes, which works because the forked child shares the parent's
    // struct layout.
    double seconds;
    uint64_t peakBytes;
};

// A "VmXxx:   1234 kB" line of /proc/self/status, in bytes; 0 when absent.
uint64_t procStatusBytes(const char* key) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    uint64_t value = 0;
    const size_t keyLength = std::strlen(key);
    while (std::fgets(line, sizeof line, f)) {
        // The colon test keeps a key from matching a longer name that starts with it.
        if (std::strncmp(line, key, keyLength) == 0 && line[keyLength] == ':') {
            // Parsing skips the padding and stops at the unit: "VmRSS:   1234 kB" gives 1234 *
            // 1024 = 1263616.
            value = std::strtoull(line + keyLength + 1, nullptr, 10) * 1024;
            break;
        }
    }
    std::fclose(f);
    return value;
}

// One write may take only part of the data, so this continues from where it stopped; on an error
// it gives up and the parent sees a short report.
void writeAll(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n <= 0) return;
        p += n;
        size -= size_t(n);
    }
}

// The child's side: limit, run the work, report through `fd`, exit with the work's code.
[[noreturn]] void runChild(int fd, uint64_t memoryLimitBytes, const std::function<int(std::string&)>& work) {
    // Heap pages the parent freed but still holds would be reused without adding to the
    // resident size; hand them back so that the work's own memory shows. The peak then
    // restarts from what the child holds now ("5" resets VmHWM).
    ::malloc_trim(0);
    if (const int f = ::open("/proc/self/clear_refs", O_WRONLY); f >= 0) {
        (void)!::write(f, "5", 1);
        ::close(f);
    }
    const uint64_t baseline = procStatusBytes("VmRSS");
    std::string failure;
    int code = SETUP_FAILED_EXIT;
    const auto start = std::chrono::steady_clock::now();
    rlimit limit{};
    // With 40 MiB of data now and a 512 MiB allowance the limit is 552 MiB.
    limit.rlim_cur = limit.rlim_max = procStatusBytes("VmData") + memoryLimitBytes;
    if (::setrlimit(RLIMIT_DATA, &limit) != 0) {
        failure = "setrlimit failed";
    } else {
        try {  // nothing may leave the child: the test program's own run continues in the parent
            code = work(failure);
        } catch (const std::exception& e) {
            code = EXCEPTION_EXIT;
            failure = std::string("exception: ") + e.what();
        } catch (...) {
            code = EXCEPTION_EXIT;
            failure = "exception";
        }
    }
    const uint64_t peak = procStatusBytes("VmHWM");
    // The values are unsigned, so a peak below the baseline is reported as 0 rather than wrapping
    // to a huge number.
    const Report report{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                        peak > baseline ? peak - baseline : 0};
    writeAll(fd, &report, sizeof report);
    writeAll(fd, failure.data(), failure.size());
    ::close(fd);
    // _exit does not flush stdio, so output printed by the work would be lost without this. It
    // also skips the exit handlers and static destructors inherited from the parent.
    std::fflush(nullptr);
    ::_exit(code);
}

ChildResult run(uint64_t memoryLimitBytes, double timeLimitSeconds, const std::function<int(std::string&)>& work) {
    ChildResult result;
    int fds[2];
    if (::pipe(fds) != 0) {
        result.failure = "pipe failed";
        return result;
    }
    // Text still buffered at the fork would be copied into the child and printed twice.
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        result.failure = "fork failed";
        return result;
    }
    if (pid == 0) {
        ::close(fds[0]);
        runChild(fds[1], memoryLimitBytes, work);
    }
    ::close(fds[1]);
    // Read while waiting, so that a long report cannot block the child on a full pipe.
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    std::string report;
    // Takes what is in the pipe now; the non-blocking read ends the loop when the pipe is empty or
    // closed.
    const auto drain = [&] {
        char buffer[4096];
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, size_t(n));
    };
    int status = 0;
    double elapsed = 0;
    for (;;) {
        drain();
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Tested before the deadline, so a child that has already ended counts as finished even if
        // the limit has just passed.
        if (done == pid) {
            result.finished = true;
            break;
        }
        if (elapsed > timeLimitSeconds) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Picks up what the child wrote between the last drain and its end.
    drain();
    ::close(fds[0]);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
        // SIGKILL is 9, so a child killed at the deadline gets 137.
        result.exitCode = 128 + result.signal;
    }
    if (report.size() >= sizeof(Report)) {
        Report r;
        std::memcpy(&r, report.data(), sizeof r);
        result.seconds = r.seconds;
        result.peakBytes = r.peakBytes;
        result.failure = report.substr(sizeof(Report));
    } else {
        result.seconds = elapsed;
        result.failure = result.finished ? "the child ended without a report" : "time limit reached";
    }
    return result;
}

}  // namespace

std::string ChildResult::what() const {
    char text[160];
    std::snprintf(text, sizeof text, "child %s, exit %d, %.2f s, peak +%.1f MiB",
                  finished ? "finished" : "killed at the deadline", exitCode, seconds,
                  double(peakBytes) / (1024.0 * 1024.0));
    // The inner parentheses build a std::string first, as two char pointers cannot be added. The
    // failure text stays outside the fixed buffer and is not cut short.
    return failure.empty() ? text : text + (": " + failure);
}

ChildResult runBounded(uint64_t memoryLimitBytes, double timeLimitSeconds, const std::function<int()>& work) {
    return run(memoryLimitBytes, timeLimitSeconds, [&](std::string&) { return work(); });
}

ChildResult runBounded(uint64_t memoryLimitBytes, double timeLimitSeconds, const std::function<std::string()>& work) {
    // The text itself decides the exit code.
    return run(memoryLimitBytes, timeLimitSeconds, [&](std::string& failure) {
        failure = work();
        return failure.empty() ? 0 : 1;
    });
}

}  // namespace qvtest

// Runs a piece of test work in a forked child process under a memory and a time limit, for the
// tests that feed hostile or huge input through the real code: runaway allocation or time ends
// the child instead of the test run, and the parent learns how long the work took and how much
// resident memory it added. Linux only (/proc); test thread only; the work needs no GL context.
//
//   qvtest::ChildResult r = qvtest::runBounded(512 << 20, 20, [&] { return db.load(chain) ? 0 : 1; });
//   EXPECT_TRUE(r.finished) << r.what();
//
// The memory limit is RLIMIT_DATA set that far above the child's data size at the fork: the
// terabytes of shadow address space a sanitizer build reserves up front do not count against
// it. An allocation past it fails (std::bad_alloc, or the sanitizer's out-of-memory report,
// which ends the child).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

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

// AddressSanitizer builds: an allocation that fails aborts instead of throwing, and peaks run
// about twice as high (padding, freed blocks held in quarantine), so memory bounds are scaled.
inline constexpr bool SANITIZED = QVTEST_SANITIZED != 0;
inline constexpr uint64_t SANITIZER_MEMORY_SCALE = SANITIZED ? 2 : 1;

// The child's exit code when an exception left the work.
inline constexpr int EXCEPTION_EXIT = 98;

struct ChildResult {
    bool finished = false;   // ended by itself within the time limit
    int exitCode = -1;       // the work's result; 128 + n when signal n ended the child
    int signal = 0;          // the signal that ended the child (SIGKILL at the deadline); 0 when it exited
    std::string failure;     // what the work reported when it did not succeed; "" otherwise
    double seconds = 0;      // wall time of the work, measured in the child; until the kill when it did not report
    uint64_t peakBytes = 0;  // resident memory the work added at its peak; 0 when the child died before reporting
    std::string what() const;  // one line for failure messages and the figures
};

// `work` returns the child's exit code (0 for success).
ChildResult runBounded(uint64_t memoryLimitBytes, double timeLimitSeconds, const std::function<int()>& work);
// `work` returns "" on success, else what went wrong (then in `failure`, and the exit code is 1).
ChildResult runBounded(uint64_t memoryLimitBytes, double timeLimitSeconds, const std::function<std::string()>& work);

}  // namespace qvtest

// A child process started from an argument vector with a chosen environment, its standard
// error stream captured into a file. Used by tests that run the real program. Test thread only.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qvtest {

class Process {
public:
    // env: the variables to set (value) or remove (nullopt) relative to this process's own.
    // stdoutPath: where the standard output goes; empty keeps this process's.
    Process(const std::vector<std::string>& argv, const std::map<std::string, std::optional<std::string>>& env,
            const std::string& stderrPath, const std::string& stdoutPath = std::string());
    ~Process();  // kills the child if it still runs
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return pid > 0; }
    // Exit code once the child ended within the timeout; nullopt while it still runs.
    std::optional<int> wait(double timeoutSeconds);
    void kill();
    pid_t id() const { return pid; }

private:
    pid_t pid = -1;
    std::optional<int> exitCode;
};

// Polls `ready` every 50 ms until it returns true or the timeout passes.
bool waitUntil(double timeoutSeconds, const std::function<bool()>& ready);

}  // namespace qvtest

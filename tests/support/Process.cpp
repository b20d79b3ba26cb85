/*
 * Starts a child with posix_spawn and collects its end with waitpid. wait() polls without
 * blocking, while kill() forces the end and is what the destructor runs. Both record the result in
 * exitCode, and once it is set neither uses pid again, because the system may give a reaped pid to
 * another process.
 */
#include "support/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace qvtest {

Process::Process(const std::vector<std::string>& argv, const std::map<std::string, std::optional<std::string>>& env,
                 const std::string& stderrPath, const std::string& stdoutPath) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        // Splits at the first '=', so "A=b=c" gives A the value "b=c".
        if (eq) vars[std::string(*e, (size_t)(eq - *e))] = eq + 1;
    }
    for (const auto& [k, v] : env) {
        if (v)
            vars[k] = *v;
        else
            vars.erase(k);
    }
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : vars) envStrings.push_back(k + "=" + v);
    // These arrays point into envStrings and argCopy, so both must be fully built first and stay
    // unchanged until the spawn.
    std::vector<char*> envp, args;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (auto& s : argCopy) args.push_back(s.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!stdoutPath.empty())
        posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // posix_spawn does not search PATH, so argv[0] must be a path. After a failure, pid -1 turns
    // wait() and kill() into no-ops.
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
}

Process::~Process() { kill(); }

std::optional<int> Process::wait(double timeoutSeconds) {
    if (exitCode || pid <= 0) return exitCode;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            // A death by signal is reported as shells do: SIGKILL (9) gives 137.
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return exitCode;
        }
        // Checked after waitpid, so a timeout of 0 still polls once.
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void Process::kill() {
    if (pid > 0 && !exitCode) {
        ::kill(pid, SIGKILL);
        // This blocking wait reaps the killed child, leaving no zombie.
        int status = 0;
        ::waitpid(pid, &status, 0);
        exitCode = 128 + SIGKILL;
    }
}

bool waitUntil(double timeoutSeconds, const std::function<bool()>& ready) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        if (ready()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace qvtest

/*
 * Finds programs on PATH and starts them without waiting for them to finish. openWithDesktop()
 * looks up the opener and hands it to startDetached(), which spawns it with its standard streams
 * on /dev/null and leaves the child to a background thread. The returned Outcome therefore covers
 * only the start; a later failure of the child appears in the log alone.
 */
#include "util/HelperProgram.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "util/Logger.h"

extern char** environ;

namespace tavi::util {

namespace {

const Logger s_log{"HelperProgram", 1};

bool isExecutableFile(const std::string& path) {
    // stat follows links, so a link to a program counts. The regular-file test is needed because
    // folders can carry execute permission too.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Waits for the child so that it leaves no zombie behind; says when it reported a failure.
void reapInBackground(pid_t pid, std::string program) {
    // The thread outlives this call, so it owns its copies of the pid and the name.
    std::thread([pid, program = std::move(program)] {
        int status = 0;
        pid_t waited;
        // A signal can interrupt the wait before the child has ended; only that error is retried.
        do waited = ::waitpid(pid, &status, 0);
        while (waited < 0 && errno == EINTR);
        if (waited == pid && WIFEXITED(status) && WEXITSTATUS(status) != 0)
            s_log.warn("%s exited with status %d", program.c_str(), WEXITSTATUS(status));
        else if (waited == pid && WIFSIGNALED(status))
            s_log.warn("%s ended by signal %d", program.c_str(), WTERMSIG(status));
    }).detach();
}

}  // namespace

std::string findOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    const std::string all = path;
    size_t pos = 0;
    // For "/usr/bin:/bin", 13 characters long, the passes start at 0 and 9, and the next position,
    // 14, ends the loop.
    while (pos <= all.size()) {
        size_t colon = all.find(':', pos);
        if (colon == std::string::npos) colon = all.size();
        const std::string dir = all.substr(pos, colon - pos);
        pos = colon + 1;
        // Shells read an empty entry as the current folder; here it is skipped, so no program is
        // picked up from there.
        if (dir.empty()) continue;
        std::string candidate = dir + "/" + name;
        if (isExecutableFile(candidate)) return candidate;
    }
    return {};
}

Outcome startDetached(const std::string& executable, const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions take effect in the child only; this process keeps its own streams.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // What a helper prints (toolkit warnings, mostly) would only clutter our log.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> cargv;
    // posix_spawn wants non-const pointers but does not change the strings. They belong to argv,
    // which outlives the call.
    for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    pid_t pid = -1;
    // The executable is used as a path, with no PATH search, and argv[0] is only the name the
    // child sees. Errors come back as the return value, not in errno.
    const int rc = posix_spawn(&pid, executable.c_str(), &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        s_log.error("Cannot start %s: %s", executable.c_str(), std::strerror(rc));
        return Outcome::failure("could not start " + executable);
    }
    // Reached only after a successful spawn, when pid names a real child.
    reapInBackground(pid, executable);
    return Outcome::ok();
}

Outcome openWithDesktop(const std::string& path) {
    const std::string opener = findOnPath("xdg-open");
    if (opener.empty()) {
        s_log.error("No xdg-open on PATH to open %s", path.c_str());
        return Outcome::failure("xdg-open is not installed (package xdg-utils)");
    }
    s_log.info("Opening %s", path.c_str());
    // A relative path that starts with '-' would be read as an option.
    return startDetached(opener, {"xdg-open", path.rfind('-', 0) == 0 ? "./" + path : path});
}

}  // namespace tavi::util

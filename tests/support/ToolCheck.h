// ToolCheck: how tests run the independent tools that read our files back (Pillow through Debian's
// python3, PixiJS through node): a shell command's exit code and standard output, words quoted
// for the shell, and paths in the source tree. A tool that cannot run fails the test where it is
// called, with the command and what it printed. Header-only; test thread only.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace qvtest::tool {

inline std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A file of the source tree: below QV_SOURCE_DIR (ctest sets it), else beside this header.
inline std::filesystem::path sourcePath(const std::string& relative) {
    const char* source = std::getenv("QV_SOURCE_DIR");
    const std::filesystem::path root = source && *source ? std::filesystem::path(source)
                                                          : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
    return root / relative;
}

struct Run {
    int exitCode = -1;   // -1 when the command did not end normally
    std::string output;  // standard output; standard error too when the command sends it there
};

inline Run run(const std::string& command) {
    Run r;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return r;
    char buf[4096];
    for (size_t got; (got = std::fread(buf, 1, sizeof buf, pipe)) > 0;) r.output.append(buf, got);
    const int status = ::pclose(pipe);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace qvtest::tool

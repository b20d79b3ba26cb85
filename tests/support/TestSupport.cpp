/*
 * Scope-bound helpers that change process-wide state in their constructors and undo it in their
 * destructors. StderrCapture and ScopedEnv put back what they found on entry, so nested objects
 * must end in reverse order.
 */
#include "support/TestSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace qvtest {

TempDir::TempDir() {
    std::random_device rd;
    for (;;) {
        auto candidate = std::filesystem::temp_directory_path() /
                         ("quorvane-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        // create_directory returns false for a name that already exists, so an existing folder is
        // not adopted and another random name is tried.
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            dir = candidate;
            return;
        }
    }
}

TempDir::~TempDir() {
    // The error_code overload reports a failed removal without throwing from the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

std::string TempDir::write(const std::string& relative, const std::string& bytes) const {
    auto p = dir / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), (std::streamsize)bytes.size());
    return p.string();
}

StderrCapture::StderrCapture() {
    // Sends text buffered earlier to the old target before descriptor 2 is switched.
    std::fflush(stderr);
    char tmpl[] = "/tmp/quorvane-stderr-XXXXXX";
    captureFd = ::mkstemp(tmpl);
    // Copied only now because mkstemp replaces the X's in place.
    capturePath = tmpl;
    savedFd = ::dup(2);
    ::dup2(captureFd, 2);
}

StderrCapture::~StderrCapture() {
    std::fflush(stderr);
    ::dup2(savedFd, 2);
    ::close(savedFd);
    ::close(captureFd);
    ::unlink(capturePath.c_str());
}

std::string StderrCapture::text() {
    std::fflush(stderr);
    // Reads through its own descriptor, leaving the capture's write position alone.
    return readFile(capturePath);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

ScopedEnv::ScopedEnv(const char* n, const char* value) : name(n) {
    if (const char* o = std::getenv(n)) {
        old = o;
        // Tells a variable set to an empty string from an unset one when restoring.
        hadOld = true;
    }
    if (value)
        ::setenv(n, value, 1);
    else
        ::unsetenv(n);
}

ScopedEnv::~ScopedEnv() {
    if (hadOld)
        ::setenv(name.c_str(), old.c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

}  // namespace qvtest

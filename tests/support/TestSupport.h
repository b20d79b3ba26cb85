// Small helpers shared by the tests: a scratch folder removed at the end of its scope, and
// a capture of everything written to the standard error stream. Test thread only.
#pragma once

#include <filesystem>
#include <string>

namespace qvtest {

// A fresh folder under the system's temporary directory, deleted with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return dir; }
    std::string str() const { return dir.string(); }
    // Writes bytes to a file below the folder (creating parent folders) and returns its path.
    std::string write(const std::string& relative, const std::string& bytes) const;

private:
    std::filesystem::path dir;
};

// Redirects file descriptor 2 into a temporary file while alive; text() reads what arrived.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    std::string text();  // everything captured so far

private:
    int savedFd = -1;
    int captureFd = -1;
    std::string capturePath;
};

// Whole file as bytes; empty when it cannot be read.
std::string readFile(const std::string& path);

// Sets or unsets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);  // value null: unset
    ~ScopedEnv();

private:
    std::string name;
    std::string old;
    bool hadOld = false;
};

}  // namespace qvtest

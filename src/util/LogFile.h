// LogFile: the log written to a file as well as to the standard error stream. While a LogFile
// lives, every finished log line goes to both (it installs itself as the logger's sink, see
// Logger.h); its destruction restores the default sink. The file is made afresh (truncated) when
// it opens, so it holds one run; its folder is created when missing. A log is a stream of lines
// written as they come, so it is the one file the program writes in place rather than through
// AtomicFile. Each line is flushed as it is written, so the file is readable while the program
// runs and after it ends abruptly.
// One LogFile at a time; create and destroy it on the main thread while no other thread logs
// (as setLogSink asks). The lines themselves may come from any thread.
#pragma once

#include <cstdio>
#include <string>

namespace tavi::util {

class LogFile {
public:
    // An empty path or a file that cannot be made leaves the log on the standard error stream
    // alone (with a warning there saying why).
    explicit LogFile(std::string path);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    bool isOpen() const { return file != nullptr; }
    const std::string& path() const { return filePath; }

private:
    std::string filePath;
    std::FILE* file = nullptr;
};

}  // namespace tavi::util

#include "util/LogFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "util/Logger.h"

namespace tavi::util {

LogFile::LogFile(std::string path) : filePath(std::move(path)) {
    if (filePath.empty()) return;
    std::error_code ignored;  // a folder that cannot be made shows up as the open's failure
    const std::filesystem::path parent = std::filesystem::path(filePath).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
    file = std::fopen(filePath.c_str(), "we");  // "e": not inherited by the helpers we start
    if (!file) {
        const int error = errno;
        Logger{"LogFile", 1}.warn("Cannot write the log file %s: %s", filePath.c_str(), std::strerror(error));
        return;
    }
    std::FILE* out = file;
    setLogSink([out](std::string_view line) {
        writeLogToStderr(line);
        std::fwrite(line.data(), 1, line.size(), out);
        std::fflush(out);
    });
}

LogFile::~LogFile() {
    if (!file) return;
    setLogSink({});
    std::fclose(file);
}

}  // namespace tavi::util

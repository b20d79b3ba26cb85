#include "core/ExportFolder.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "core/Settings.h"

namespace kesto::app {

namespace fs = std::filesystem;
using tavi::util::Outcome;

std::string absoluteExportPath(const std::string& path) {
    if (path.empty()) return workingFolder();
    std::error_code ec;
    fs::path p = fs::absolute(path, ec).lexically_normal();
    if (ec) p = fs::path(path).lexically_normal();
    std::string text = p.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

std::string workingFolder() {
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    return ec ? std::string() : cwd.string();
}

std::string exportRoot(const Settings& appSettings) {
    const std::string& dir = appSettings.exportDir;
    return absoluteExportPath(dir.empty() ? std::string(DEFAULT_EXPORT_FOLDER) : dir);
}

Outcome checkExportFolder(const std::string& dir) {
    const fs::path target = absoluteExportPath(dir.empty() ? std::string(DEFAULT_EXPORT_FOLDER) : dir);
    // The folder itself decides, or else the nearest existing one above it, where it is made.
    fs::path at = target;
    fs::file_status st;
    for (;;) {
        std::error_code ec;
        st = fs::status(at, ec);
        // A missing entry, or a file on the way to it, is no error here: the walk goes up.
        if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
            return Outcome::failure("cannot be checked: " + ec.message());
        if (fs::exists(st) || at == at.parent_path()) break;
        at = at.parent_path();
    }
    const bool itself = at == target;
    const std::string above = "cannot be made: " + at.string();
    if (!fs::is_directory(st)) return Outcome::failure(itself ? "it is a file, not a folder" : above + " is a file");
    // access() asks the file system as the program's user: read-only mounts count too.
    if (::access(at.c_str(), W_OK | X_OK) != 0)
        return Outcome::failure(itself ? "the folder is not writable" : above + " is not writable");
    return Outcome::ok();
}

}  // namespace kesto::app

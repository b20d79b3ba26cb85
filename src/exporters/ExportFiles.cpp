/*
 * Puts an export's files in place and records each regular file once it is complete, so that
 * destroying the set deletes what it still has on record.
 */
#include "exporters/ExportFiles.h"

#include <filesystem>
#include <system_error>

#include "exporters/PngEncode.h"
#include "util/AtomicFile.h"

namespace tavi::exporters {

ExportFiles::~ExportFiles() {
    std::error_code ec;
    // Newest first; passing the error code keeps a failed removal from throwing out of the
    // destructor.
    for (auto it = written.rbegin(); it != written.rend(); ++it) std::filesystem::remove(*it, ec);
}

void ExportFiles::remember(const std::string& path) {
    std::error_code ec;
    // The link itself is examined, so a path that is a symbolic link is not recorded.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec))) written.push_back(path);
}

bool ExportFiles::write(const std::string& path, const void* data, size_t size, bool* opened) {
    tavi::util::AtomicFile file;
    const bool begun = file.open(path);
    if (opened) *opened = begun;
    if (!begun || !file.write(data, size) || !file.commit()) return false;
    remember(path);
    return true;
}

bool ExportFiles::writePng(const std::string& path, int width, int height, const uint8_t* rgba) {
    if (!encodePngFile(path, width, height, rgba)) return false;
    remember(path);
    return true;
}

}  // namespace tavi::exporters

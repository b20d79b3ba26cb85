// ExportFiles: the files of one export, all or none. Each file is written whole under a
// temporary name and renamed into place (util::AtomicFile), so a process killed on the way
// leaves every final name absent or whole; and when a later file of the export fails, the
// ones written before it are removed again, so a failed export leaves none of its names.
// Create one per export, write its files in the order a reader needs them last to first
// (the file that names the others goes last), then keep(); destroying the set without keep()
// removes what it wrote. Not copyable; one thread per object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavi::exporters {

class ExportFiles {
public:
    ExportFiles() = default;
    ~ExportFiles();
    ExportFiles(const ExportFiles&) = delete;
    ExportFiles& operator=(const ExportFiles&) = delete;

    // False when the file could not be written whole (nothing new is then left at `path`); the
    // folder must exist. `opened` (may be null) tells whether it could at least be begun.
    bool write(const std::string& path, const void* data, size_t size, bool* opened = nullptr);
    bool write(const std::string& path, const std::string& bytes, bool* opened = nullptr) {
        return write(path, bytes.data(), bytes.size(), opened);
    }
    // Top-down RGBA pixels, stride width * 4, encoded as PNG (encodePngFile).
    bool writePng(const std::string& path, int width, int height, const uint8_t* rgba);

    // The export is complete: its files stay.
    void keep() { written.clear(); }

private:
    // Only what this set put in place: a device or pipe written through keeps its node.
    void remember(const std::string& path);

    std::vector<std::string> written;
};

}  // namespace tavi::exporters

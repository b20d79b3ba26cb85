/*
 * Encodes a complete RGBA image as one PNG band, into a byte vector or through PngAssembler into
 * an atomically replaced file. Both paths pass all rows as a single closing band, which keeps
 * their bytes identical.
 */
#include "exporters/PngEncode.h"

#include "exporters/PngWriter.h"
#include "util/AtomicFile.h"

namespace tavi::exporters {

std::vector<uint8_t> encodePng(int width, int height, const uint8_t* rgba) {
    return encodePngBands(width, height, rgba, 0);
}

bool encodePngFile(const std::string& path, int width, int height, const uint8_t* rgba) {
    if (width <= 0 || height <= 0 || !rgba) return false;
    tavi::util::AtomicFile file;
    if (!file.open(path)) return false;
    PngAssembler png(width, height, [&file](const uint8_t* data, size_t size) { return file.write(data, size); });
    const size_t stride = (size_t)width * 4;
    // Each step runs only if the one before it succeeded, so commit needs an accepted end chunk.
    const bool written = png.begin() && png.addBand(deflatePngBand(rgba, width, height, stride, true)) && png.finish();
    return written && file.commit();  // destroyed without a commit, the temporary file goes
}

}  // namespace tavi::exporters

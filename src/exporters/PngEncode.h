// PngEncode: top-down 8-bit RGBA pixels (stride width * 4) encoded as a 4-channel PNG, in
// memory or into a file, for the images that exist whole before they are written (textures of
// the 3D exports, IMR's embedded images). The same pixels give the same bytes either way; the
// encoder is PngWriter.h's, as for the sheets that are streamed band by band. Pure functions;
// any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavi::exporters {

// The PNG file's bytes; empty for a non-positive size, null pixels or a failed encoding.
std::vector<uint8_t> encodePng(int width, int height, const uint8_t* rgba);

// Encodes and writes to `path` through a temporary file renamed into place; false when encoding
// or writing fails (path is then untouched). No log line.
bool encodePngFile(const std::string& path, int width, int height, const uint8_t* rgba);

}  // namespace tavi::exporters

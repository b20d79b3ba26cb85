// DxtDecoder: software decompression of DXT1, DXT3 and DXT5 (S3TC / BC1-BC3) block data into
// 8-bit RGBA pixels, rows from the top. Pure functions: the caller owns the block data, the
// returned vector owns the pixels. Safe on any thread.
//
// Each decoder returns exactly width x height x 4 bytes, zero-initialised. Decoding stops at
// the first block that does not fit in dataSize, so truncated data leaves the remaining
// pixels transparent black. Images above MAX_DXT_PIXEL_BYTES give an empty vector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kesto::wow {

// Largest decoded image (width x height x 4 bytes) that is allocated: 8192 x 8192 RGBA, far
// above any client texture; larger headers are hostile input.
inline constexpr uint64_t MAX_DXT_PIXEL_BYTES = 8192ull * 8192ull * 4ull;

class DxtDecoder {
public:
    static std::vector<uint8_t> decompressDxt1(const uint8_t* data, size_t dataSize, uint32_t width, uint32_t height);
    static std::vector<uint8_t> decompressDxt3(const uint8_t* data, size_t dataSize, uint32_t width, uint32_t height);
    static std::vector<uint8_t> decompressDxt5(const uint8_t* data, size_t dataSize, uint32_t width, uint32_t height);
};

}  // namespace kesto::wow

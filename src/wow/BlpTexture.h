// BlpTexture: decoding of BLP2 texture files (palette or DXT1/3/5) into 8-bit RGBA pixels of
// mip level 0. Pure CPU: the caller owns the file bytes, the returned BlpImage owns its
// pixels. Safe on any thread (logging aside, which goes to stderr unsynchronised).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kesto::wow {

struct BlpImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes, top row first, R G B A
};

inline constexpr size_t BLP_HEADER_SIZE = 148;
inline constexpr size_t BLP_PALETTE_SIZE = 256 * 4;
// Largest image (width x height x 4 bytes) decoded: 8192 x 8192 RGBA. Client textures are at
// most 512 x 512; anything above this limit is refused before allocating.
inline constexpr uint64_t MAX_BLP_PIXEL_BYTES = 8192ull * 8192ull * 4ull;

// Decodes mip 0. Every failure logs one error on the "BlpTexture" logger and returns nullopt.
std::optional<BlpImage> decodeBlp(const std::vector<uint8_t>& bytes);

}  // namespace kesto::wow

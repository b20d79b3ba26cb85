/*
 * Turns DXT blocks into RGBA bytes through one template, decompress, which the three public
 * functions instantiate by format. It walks the image in 4 × 4 blocks, left to right and top to
 * bottom, the order in which the blocks are stored. For a block it builds four colours and, for
 * DXT3 and DXT5, sixteen alpha values, then picks a colour per pixel by a 2-bit index and puts the
 * alpha over it. The shared state is two constant lookup tables.
 */
#include "wow/DxtDecoder.h"

#include <array>
#include <cstring>

namespace kesto::wow {
namespace {

// RGB565 channel expansion by truncation: v * 255 / 31 and v * 255 / 63.
constexpr std::array<uint8_t, 32> makeExpand5() {
    // Truncation is not the same as repeating the high bits: 16 gives 4080 / 31 = 131 here,
    // repetition gives 132. The ends stay exact, 0 to 0 and 31 to 255.
    std::array<uint8_t, 32> t{};
    for (uint32_t v = 0; v < 32; ++v) t[v] = static_cast<uint8_t>(v * 255 / 31);
    return t;
}
constexpr std::array<uint8_t, 64> makeExpand6() {
    std::array<uint8_t, 64> t{};
    for (uint32_t v = 0; v < 64; ++v) t[v] = static_cast<uint8_t>(v * 255 / 63);
    return t;
}
constexpr std::array<uint8_t, 32> EXPAND5 = makeExpand5();
constexpr std::array<uint8_t, 64> EXPAND6 = makeExpand6();

enum class Format { Dxt1, Dxt3, Dxt5 };

inline uint16_t readU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// One block's four colours as RGBA bytes; alpha is 255 except p3 in three-colour mode.
// `allowThreeColour` is false for DXT3/DXT5, which always use four colours.
inline void colourPalette(const uint8_t* block, bool allowThreeColour, uint8_t pal[4][4]) {
    const uint16_t c0 = readU16(block);
    const uint16_t c1 = readU16(block + 2);
    const uint32_t r0 = EXPAND5[c0 >> 11], g0 = EXPAND6[(c0 >> 5) & 63], b0 = EXPAND5[c0 & 31];
    const uint32_t r1 = EXPAND5[c1 >> 11], g1 = EXPAND6[(c1 >> 5) & 63], b1 = EXPAND5[c1 & 31];
    pal[0][0] = static_cast<uint8_t>(r0); pal[0][1] = static_cast<uint8_t>(g0);
    pal[0][2] = static_cast<uint8_t>(b0); pal[0][3] = 255;
    pal[1][0] = static_cast<uint8_t>(r1); pal[1][1] = static_cast<uint8_t>(g1);
    pal[1][2] = static_cast<uint8_t>(b1); pal[1][3] = 255;
    // The raw 565 values decide the mode, and equal ones fall to three colours. The + 1 rounds
    // thirds to nearest: ends 255 and 0 give 511 / 3 = 170 and 256 / 3 = 85.
    if (!allowThreeColour || c0 > c1) {
        pal[2][0] = static_cast<uint8_t>((2 * r0 + r1 + 1) / 3);
        pal[2][1] = static_cast<uint8_t>((2 * g0 + g1 + 1) / 3);
        pal[2][2] = static_cast<uint8_t>((2 * b0 + b1 + 1) / 3);
        pal[2][3] = 255;
        pal[3][0] = static_cast<uint8_t>((r0 + 2 * r1 + 1) / 3);
        pal[3][1] = static_cast<uint8_t>((g0 + 2 * g1 + 1) / 3);
        pal[3][2] = static_cast<uint8_t>((b0 + 2 * b1 + 1) / 3);
        pal[3][3] = 255;
    } else {
        pal[2][0] = static_cast<uint8_t>((r0 + r1) / 2);
        pal[2][1] = static_cast<uint8_t>((g0 + g1) / 2);
        pal[2][2] = static_cast<uint8_t>((b0 + b1) / 2);
        pal[2][3] = 255;
        std::memset(pal[3], 0, 4);
    }
}

// Alpha of the 16 pixels of a DXT3 or DXT5 block, in pixel order (row by row).
inline void explicitAlpha(const uint8_t* block, uint8_t alpha[16]) {
    for (int i = 0; i < 8; ++i) {
        // 17 spreads a nibble over the full byte range, 15 × 17 = 255; the low nibble belongs to
        // the left pixel of the pair.
        alpha[2 * i] = static_cast<uint8_t>((block[i] & 0x0F) * 17);
        alpha[2 * i + 1] = static_cast<uint8_t>((block[i] >> 4) * 17);
    }
}

inline void interpolatedAlpha(const uint8_t* block, uint8_t alpha[16]) {
    const uint32_t a0 = block[0], a1 = block[1];
    uint8_t pal[8];
    pal[0] = static_cast<uint8_t>(a0);
    pal[1] = static_cast<uint8_t>(a1);
    // The order of the end values picks the palette. 255 then 0 gives six steps between, the first
    // (6 × 255 + 3) / 7 = 219; 0 then 255 gives four steps, the first (255 + 2) / 5 = 51, plus
    // fixed 0 and 255.
    if (a0 > a1) {
        for (uint32_t i = 1; i <= 6; ++i) pal[i + 1] = static_cast<uint8_t>(((7 - i) * a0 + i * a1 + 3) / 7);
    } else {
        for (uint32_t i = 1; i <= 4; ++i) pal[i + 1] = static_cast<uint8_t>(((5 - i) * a0 + i * a1 + 2) / 5);
        pal[6] = 0;
        pal[7] = 255;
    }
    // Six bytes hold sixteen 3-bit indices that cross byte borders (pixel 5 uses bits 15 to 17),
    // so they are joined into one 48-bit number first.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) alpha[i] = pal[(bits >> (3 * i)) & 7];
}

template <Format F>
std::vector<uint8_t> decompress(const uint8_t* data, size_t dataSize, uint32_t width, uint32_t height) {
    const uint64_t pixelBytes = static_cast<uint64_t>(width) * height * 4;
    if (pixelBytes > MAX_DXT_PIXEL_BYTES) return {};
    std::vector<uint8_t> out(static_cast<size_t>(pixelBytes), 0);
    if (!data || pixelBytes == 0) return out;

    constexpr uint64_t BLOCK_BYTES = F == Format::Dxt1 ? 8 : 16;
    const uint32_t blocksX = (width + 3) / 4;
    const uint32_t blocksY = (height + 3) / 4;
    const size_t rowStride = static_cast<size_t>(width) * 4;
    uint8_t* const base = out.data();
    uint64_t offset = 0;

    for (uint32_t by = 0; by < blocksY; ++by) {
        const uint32_t y0 = by * 4;
        // Blocks at the bottom and right edges are stored whole but clipped here: height 6 gives
        // two block rows, the second with y0 = 4 and rows = 2.
        const uint32_t rows = height - y0 < 4 ? height - y0 : 4;
        for (uint32_t bx = 0; bx < blocksX; ++bx, offset += BLOCK_BYTES) {
            if (offset + BLOCK_BYTES > dataSize) return out;
            const uint8_t* block = data + offset;
            uint8_t alpha[16];
            if constexpr (F == Format::Dxt3) explicitAlpha(block, alpha);
            if constexpr (F == Format::Dxt5) interpolatedAlpha(block, alpha);
            const uint8_t* colour = F == Format::Dxt1 ? block : block + 8;
            uint8_t pal[4][4];
            colourPalette(colour, F == Format::Dxt1, pal);

            const uint32_t x0 = bx * 4;
            const uint32_t cols = width - x0 < 4 ? width - x0 : 4;
            for (uint32_t r = 0; r < rows; ++r) {
                const uint32_t indexByte = colour[4 + r];
                uint8_t* dst = base + static_cast<size_t>(y0 + r) * rowStride + static_cast<size_t>(x0) * 4;
                for (uint32_t x = 0; x < cols; ++x, dst += 4) {
                    // An index byte covers one row, lowest two bits leftmost: 0xE4 picks colours
                    // 0, 1, 2, 3.
                    std::memcpy(dst, pal[(indexByte >> (2 * x)) & 3], 4);
                    // Must follow the copy, which writes the palette's own alpha into this byte.
                    if constexpr (F != Format::Dxt1) dst[3] = alpha[r * 4 + x];
                }
            }
        }
    }
    return out;
}

}  // namespace

std::vector<uint8_t> DxtDecoder::decompressDxt1(const uint8_t* data, size_t dataSize, uint32_t width, uint32_t height) {
    return decompress<Format::Dxt1>(data, dataSize, width, height);
}
std::vector<uint8_t> DxtDecoder::decompressDxt3(const uint8_t* data, size_t dataSize, uint32_t width, uint32_t height) {
    return decompress<Format::Dxt3>(data, dataSize, width, height);
}
std::vector<uint8_t> DxtDecoder::decompressDxt5(const uint8_t* data, size_t dataSize, uint32_t width, uint32_t height) {
    return decompress<Format::Dxt5>(data, dataSize, width, height);
}

}  // namespace kesto::wow

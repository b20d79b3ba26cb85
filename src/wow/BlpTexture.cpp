/*
 * Decodes the largest image of a BLP2 file. decodeBlp checks the header and picks one of two
 * paths: decodePalette looks colours up itself, while decodeDxt chooses a block format and leaves
 * the pixels to DxtDecoder. Both get their input through mip0Range, which must succeed before a
 * pointer into the file is formed. The file bytes are only read, and the pixels come back in a
 * buffer of their own.
 */
#include "wow/BlpTexture.h"

#include <cstring>

#include "util/Logger.h"
#include "wow/DxtDecoder.h"

namespace kesto::wow {
namespace {

const tavi::util::Logger s_log{"BlpTexture", 0};

// BLP2 header fields (little-endian).
constexpr size_t OFF_ENCODING = 8;
constexpr size_t OFF_ALPHA_SIZE = 9;
constexpr size_t OFF_PREFERRED_FORMAT = 10;
constexpr size_t OFF_WIDTH = 12;
constexpr size_t OFF_HEIGHT = 16;
// Sixteen 4-byte offsets fill bytes 20 to 83 and sixteen sizes bytes 84 to 147, which ends the
// 148-byte header; only the first of each is used.
constexpr size_t OFF_MIP_OFFSETS = 20;
constexpr size_t OFF_MIP_SIZES = 84;

constexpr uint8_t ENCODING_PALETTE = 1;
constexpr uint8_t ENCODING_DXT = 2;
constexpr uint8_t PREFERRED_FORMAT_DXT5 = 7;

static_assert(MAX_BLP_PIXEL_BYTES <= MAX_DXT_PIXEL_BYTES, "the DXT decoder must accept every BLP we accept");

// Built byte by byte, so the result depends on neither the host's byte order nor alignment. Does
// not check its range: off + 4 must lie within b.
uint32_t readU32(const std::vector<uint8_t>& b, size_t off) {
    return static_cast<uint32_t>(b[off]) | static_cast<uint32_t>(b[off + 1]) << 8 |
           static_cast<uint32_t>(b[off + 2]) << 16 | static_cast<uint32_t>(b[off + 3]) << 24;
}

// Mip 0 as an (offset, size) range proven to lie inside the file; false when it does not or
// when it is empty.
bool mip0Range(const std::vector<uint8_t>& bytes, uint64_t& offset, uint64_t& size) {
    offset = readU32(bytes, OFF_MIP_OFFSETS);
    size = readU32(bytes, OFF_MIP_SIZES);
    // The sum is taken in 64 bits, so two large 32-bit values cannot wrap into range: 0xFFFFFFF0 +
    // 0x20 stays 0x100000010 instead of becoming 0x10.
    return size != 0 && offset + size <= bytes.size();
}

// Mip 0 holds one palette index per pixel, followed by the packed alpha values. Data that ends
// early is not an error: the pixels it does cover are still decoded.
std::optional<BlpImage> decodePalette(const std::vector<uint8_t>& bytes, uint32_t width, uint32_t height,
                                      uint8_t alphaSize) {
    if (bytes.size() < BLP_HEADER_SIZE + BLP_PALETTE_SIZE) {
        s_log.error("File too small for palette");
        return std::nullopt;
    }
    uint64_t mipOffset = 0, mipSize = 0;
    if (!mip0Range(bytes, mipOffset, mipSize)) {
        s_log.error("Invalid mip 0 data");
        return std::nullopt;
    }

    const uint64_t pixelCount = static_cast<uint64_t>(width) * height;
    BlpImage image;
    image.width = width;
    image.height = height;
    image.rgba.assign(static_cast<size_t>(pixelCount * 4), 0);

    const uint8_t* palette = bytes.data() + BLP_HEADER_SIZE;  // B, G, R, unused
    const uint8_t* indices = bytes.data() + mipOffset;
    // Alpha starts right after the indices. A 4 x 4 image with 1-bit alpha has a mip of 18 bytes:
    // 16 indices, then 2 alpha bytes. When the mip is shorter than the indices, the pointer stops
    // at its end and alphaBytes is 0, so it is not read.
    const uint8_t* alpha = indices + (mipSize > pixelCount ? pixelCount : mipSize);
    const uint64_t alphaBytes = mipSize > pixelCount ? mipSize - pixelCount : 0;
    // Pixels past the index bytes stay transparent black.
    const uint64_t indexed = mipSize < pixelCount ? mipSize : pixelCount;

    uint8_t* dst = image.rgba.data();
    for (uint64_t i = 0; i < indexed; ++i, dst += 4) {
        const uint8_t* colour = palette + static_cast<size_t>(indices[i]) * 4;
        dst[0] = colour[2];
        dst[1] = colour[1];
        dst[2] = colour[0];
        // Stays opaque when the alpha bytes run out or alphaSize is none of the cases below.
        uint8_t a = 255;
        switch (alphaSize) {
            case 8:
                if (i < alphaBytes) a = alpha[i];
                break;
            case 4:
                // Two pixels share a byte, the even one in the low half; times 17 spreads 0..15
                // over 0..255. Byte 0xA3 gives the first pixel 3 * 17 = 51 and the second 10 * 17
                // = 170.
                if (i / 2 < alphaBytes) a = static_cast<uint8_t>(((alpha[i / 2] >> ((i & 1) * 4)) & 0x0F) * 17);
                break;
            case 1:
                // Eight pixels share a byte, lowest bit first: pixel 10 reads bit 2 of byte 1.
                if (i / 8 < alphaBytes) a = (alpha[i / 8] >> (i & 7)) & 1 ? 255 : 0;
                break;
            default:
                break;
        }
        dst[3] = a;
    }
    return image;
}

std::optional<BlpImage> decodeDxt(const std::vector<uint8_t>& bytes, uint32_t width, uint32_t height,
                                  uint8_t alphaSize, uint8_t preferredFormat) {
    uint64_t mipOffset = 0, mipSize = 0;
    if (!mip0Range(bytes, mipOffset, mipSize)) {
        s_log.error("Invalid DXT mip 0 data");
        return std::nullopt;
    }
    const uint8_t* data = bytes.data() + mipOffset;
    const size_t size = static_cast<size_t>(mipSize);
    BlpImage image;
    image.width = width;
    image.height = height;
    // Eight-bit alpha alone does not settle the format: it means DXT5 only with the matching
    // preferred format and DXT3 otherwise. Four-bit alpha is DXT3, and the remaining sizes, 0 and
    // 1 among them, go to DXT1.
    if (alphaSize == 8 && preferredFormat == PREFERRED_FORMAT_DXT5)
        image.rgba = DxtDecoder::decompressDxt5(data, size, width, height);
    else if (alphaSize == 4 || alphaSize == 8)
        image.rgba = DxtDecoder::decompressDxt3(data, size, width, height);
    else
        image.rgba = DxtDecoder::decompressDxt1(data, size, width, height);
    if (image.rgba.empty()) {
        s_log.error("DXT decompression failed");
        return std::nullopt;
    }
    return image;
}

}  // namespace

std::optional<BlpImage> decodeBlp(const std::vector<uint8_t>& bytes) {
    // Must come first: the header reads here and in mip0Range use fixed offsets, up to byte 87,
    // without checks of their own.
    if (bytes.size() < BLP_HEADER_SIZE) {
        s_log.error("File too small for BLP header (%zu bytes)", bytes.size());
        return std::nullopt;
    }
    if (std::memcmp(bytes.data(), "BLP2", 4) != 0) {
        s_log.error("Invalid BLP signature");
        return std::nullopt;
    }
    const uint8_t encoding = bytes[OFF_ENCODING];
    const uint8_t alphaSize = bytes[OFF_ALPHA_SIZE];
    const uint8_t preferredFormat = bytes[OFF_PREFERRED_FORMAT];
    const uint32_t width = readU32(bytes, OFF_WIDTH);
    const uint32_t height = readU32(bytes, OFF_HEIGHT);
    s_log.debug("BLP: %ux%u, encoding=%u, alphaSize=%u, preferredFormat=%u", width, height, encoding, alphaSize,
                preferredFormat);

    if (encoding != ENCODING_PALETTE && encoding != ENCODING_DXT) {
        s_log.error("Unsupported BLP encoding: %u", encoding);
        return std::nullopt;
    }
    if (static_cast<uint64_t>(width) * height * 4 > MAX_BLP_PIXEL_BYTES) {
        s_log.error("BLP image too large: %ux%u (the limit is %llu bytes of pixels)", width, height,
                    static_cast<unsigned long long>(MAX_BLP_PIXEL_BYTES));
        return std::nullopt;
    }
    if (encoding == ENCODING_PALETTE) return decodePalette(bytes, width, height, alphaSize);
    // The encoding test above let two values through, so what is not palette is DXT.
    return decodeDxt(bytes, width, height, alphaSize, preferredFormat);
}

}  // namespace kesto::wow

/*
 * Turns RGBA pixels or ready-made DXT blocks into the bytes of a BLP texture with a single mip
 * level. The palette, dxt and dxtBlocks factories fill a builder with matching header values and
 * mip data; dxt gets its blocks from encodeDxt, which cuts the image into 4x4 blocks and encodes
 * each one's alpha and colour halves. The setters then replace single values without adjusting the
 * others, so a test can make header and data disagree. Finally, build lays out header, palette and
 * mip data in that order.
 */
#include "builders/BlpBuilder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace qvtest {
namespace {

// The header is 20 bytes of fields, then 16 mip offsets and 16 mip sizes of 4 bytes each: 20 + 64
// + 64 = 148. The sizes therefore begin at 84, where build writes the first one.
constexpr uint32_t HEADER_BYTES = 148;
// 256 colours of 4 bytes each.
constexpr uint32_t PALETTE_BYTES = 1024;

// Writes the low byte first whatever the machine's own byte order: 0x1234 becomes 34 12.
void putU16(uint8_t* out, uint16_t v) {
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
}
void putU32(uint8_t* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

struct Rgb {
    int r, g, b;
};

// Decoded 565 colour by bit replication: close enough to any decoder for picking indices.
Rgb expand565(uint16_t c) {
    // Red needs no mask, since a 16-bit value shifted right by 11 leaves just its 5 bits.
    const int r = c >> 11, g = (c >> 5) & 63, b = c & 31;
    // Copying the top bits into the free low ones makes the range reach both ends: 31 gives 248 |
    // 7 = 255, and 16 gives 128 | 4 = 132.
    return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
}

// The squared distance is enough to compare by, and its largest value, 3 * 255 * 255 = 195075,
// fits an int easily.
int distance2(Rgb a, Rgb b) {
    return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

// The pixels of block (bx, by) that lie inside the image, with their position in the block.
struct BlockPixels {
    // Only the first count entries of the two arrays are filled; the rest are uninitialised and
    // must not be read.
    int count = 0;
    // Position y * 4 + x inside the block. The encoders shift each pixel's index by it, so skipped
    // pixels do not move the others.
    int slot[16];
    uint8_t rgba[16][4];
};

BlockPixels gather(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba, uint32_t bx, uint32_t by) {
    BlockPixels px;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            const uint32_t ix = bx * 4 + x, iy = by * 4 + y;
            // Blocks at the right and bottom edges can reach past the image. At width 5 the second
            // block keeps only its column x = 0, slots 0, 4, 8 and 12; the missing slots end up
            // with index 0.
            if (ix >= width || iy >= height) continue;
            px.slot[px.count] = static_cast<int>(y * 4 + x);
            std::memcpy(px.rgba[px.count], &rgba[(static_cast<size_t>(iy) * width + ix) * 4], 4);
            ++px.count;
        }
    return px;
}

// Colour half of a block (8 bytes). Endpoints are the corners of the colour bounding box;
// threeColour asks for c0 <= c1 with index 3 for pixels whose alpha is below 128.
void encodeColour(const BlockPixels& px, bool threeColour, uint8_t* out) {
    int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    for (int i = 0; i < px.count; ++i) {
        // Transparent pixels show no colour in this mode, so they must not widen the box and pull
        // the endpoints away from the visible ones.
        if (threeColour && px.rgba[i][3] < 128) continue;
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min<int>(lo[c], px.rgba[i][c]);
            hi[c] = std::max<int>(hi[c], px.rgba[i][c]);
        }
    }
    // Testing red is enough, because the three channels are always updated together.
    if (lo[0] > hi[0]) lo[0] = lo[1] = lo[2] = hi[0] = hi[1] = hi[2] = 0;  // nothing opaque
    uint16_t a = rgb565(static_cast<uint8_t>(hi[0]), static_cast<uint8_t>(hi[1]), static_cast<uint8_t>(hi[2]));
    uint16_t b = rgb565(static_cast<uint8_t>(lo[0]), static_cast<uint8_t>(lo[1]), static_cast<uint8_t>(lo[2]));
    // In DXT1 the order of the endpoints selects the mode: c0 > c1 means four colours, otherwise
    // three colours plus transparent. Swapping them would change how the same indices decode.
    uint16_t c0 = threeColour ? std::min(a, b) : std::max(a, b);
    uint16_t c1 = threeColour ? std::max(a, b) : std::min(a, b);
    const Rgb e0 = expand565(c0), e1 = expand565(c1);
    Rgb pal[4] = {e0, e1, {}, {}};
    int usable = 4;
    // Equal endpoints also decode as three colours in DXT1, where index 3 is transparent, so an
    // opaque pixel must not be offered that entry.
    if (threeColour || c0 == c1) {
        pal[2] = {(e0.r + e1.r) / 2, (e0.g + e1.g) / 2, (e0.b + e1.b) / 2};
        usable = 3;
    } else {
        // The two blends lie a third of the way in from either end: endpoints 255 and 0 give 170
        // and 85.
        pal[2] = {(2 * e0.r + e1.r) / 3, (2 * e0.g + e1.g) / 3, (2 * e0.b + e1.b) / 3};
        pal[3] = {(e0.r + 2 * e1.r) / 3, (e0.g + 2 * e1.g) / 3, (e0.b + 2 * e1.b) / 3};
    }
    uint32_t indices = 0;
    for (int i = 0; i < px.count; ++i) {
        // Starting at 0 and replacing only on a smaller distance makes ties go to the lowest
        // index, so a block of one colour gets 0 everywhere.
        uint32_t best = 0;
        if (threeColour && px.rgba[i][3] < 128) {
            best = 3;
        } else {
            const Rgb p{px.rgba[i][0], px.rgba[i][1], px.rgba[i][2]};
            for (int k = 1; k < usable; ++k)
                if (distance2(p, pal[k]) < distance2(p, pal[best])) best = static_cast<uint32_t>(k);
        }
        // Two bits per pixel, slot 0 lowest: slot 5 uses bits 10 and 11.
        indices |= best << (2 * px.slot[i]);
    }
    putU16(out, c0);
    putU16(out + 2, c1);
    putU32(out + 4, indices);
}


// DXT3 alpha half: one rounded nibble per pixel.
void encodeExplicitAlpha(const BlockPixels& px, uint8_t* out) {
    // Adding 8 before dividing by 17 rounds to the nearest nibble, as nibble n stands for n * 17:
    // alpha 8 gives 0, 9 gives 1, 128 gives 8 and 255 gives 15.
    uint64_t nibbles = 0;
    for (int i = 0; i < px.count; ++i)
        nibbles |= static_cast<uint64_t>((px.rgba[i][3] + 8) / 17) << (4 * px.slot[i]);
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(nibbles >> (8 * i));
}

// DXT5 alpha half: a0 = largest, a1 = smallest alpha of the block (eight-value mode when they
// differ), nearest of the eight interpolated values per pixel.
void encodeInterpolatedAlpha(const BlockPixels& px, uint8_t* out) {
    int lo = 255, hi = 0;
    for (int i = 0; i < px.count; ++i) {
        lo = std::min<int>(lo, px.rgba[i][3]);
        hi = std::max<int>(hi, px.rgba[i][3]);
    }
    // The start values are still crossed only if the block holds no pixels.
    if (lo > hi) lo = hi = 0;
    int pal[8] = {hi, lo, 0, 0, 0, 0, 0, 0};
    // Entries 2 to 7 step from the largest alpha to the smallest in sevenths. With 255 and 0 the
    // first is 6 * 255 / 7 = 218 and the last is 36.
    for (int k = 1; k <= 6; ++k) pal[k + 1] = ((7 - k) * hi + k * lo) / 7;
    uint64_t indices = 0;
    for (int i = 0; i < px.count; ++i) {
        uint64_t best = 0;
        // When both ends are equal the format switches to its six-value mode, in which the last
        // entries mean 0 and 255. Index 0 is exact there, so no search is needed.
        if (hi != lo)
            for (int k = 1; k < 8; ++k)
                if (std::abs(pal[k] - px.rgba[i][3]) < std::abs(pal[best] - px.rgba[i][3])) best = static_cast<uint64_t>(k);
        indices |= best << (3 * px.slot[i]);
    }
    out[0] = static_cast<uint8_t>(hi);
    out[1] = static_cast<uint8_t>(lo);
    // Sixteen indices of 3 bits make 48 bits, which fill the 6 bytes after the two endpoints.
    for (int i = 0; i < 6; ++i) out[2 + i] = static_cast<uint8_t>(indices >> (8 * i));
}

// Uses the same limit of 128 as the DXT1 encoder, so it is true exactly when some block contains a
// transparent pixel.
bool anyTransparent(const std::vector<uint8_t>& rgba) {
    for (size_t i = 3; i < rgba.size(); i += 4)
        if (rgba[i] < 128) return true;
    return false;
}

// Ends the whole test program, so a wrong call cannot go on to produce a misleading texture.
[[noreturn]] void misuse(const char* what) {
    std::fprintf(stderr, "BlpBuilder: %s\n", what);
    std::abort();
}

void checkPixels(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
    // Widening the first factor makes the multiplication run in size_t and not in 32 bits.
    if (rgba.size() != static_cast<size_t>(width) * height * 4) misuse("pixel vector is not width * height * 4 bytes");
}

}  // namespace

uint16_t rgb565(uint8_t r, uint8_t g, uint8_t b) {
    // Adding 127 rounds to the nearest step instead of down: 128 gives (3968 + 127) / 255 = 16,
    // and 255 gives 31, so white becomes 0xFFFF.
    const int r5 = (r * 31 + 127) / 255, g6 = (g * 63 + 127) / 255, b5 = (b * 31 + 127) / 255;
    return static_cast<uint16_t>((r5 << 11) | (g6 << 5) | b5);
}

// The endpoints stay in the order given, so the caller chooses the mode: c0 > c1 for four colours,
// otherwise three and transparent.
std::vector<uint8_t> dxt1Block(uint16_t c0, uint16_t c1, uint32_t colourIndices) {
    std::vector<uint8_t> b(8);
    putU16(&b[0], c0);
    putU16(&b[2], c1);
    putU32(&b[4], colourIndices);
    return b;
}

// The lowest nibble belongs to the block's first pixel; the 8 alpha bytes come before the colour
// half.
std::vector<uint8_t> dxt3Block(uint64_t alphaNibbles, uint16_t c0, uint16_t c1, uint32_t colourIndices) {
    std::vector<uint8_t> b(8);
    for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(alphaNibbles >> (8 * i));
    const std::vector<uint8_t> colour = dxt1Block(c0, c1, colourIndices);
    b.insert(b.end(), colour.begin(), colour.end());
    return b;
}

// Only the low 48 bits of alphaIndices are used, 3 for each pixel. The order of a0 and a1 is kept,
// as it selects the alpha mode.
std::vector<uint8_t> dxt5Block(uint8_t a0, uint8_t a1, uint64_t alphaIndices, uint16_t c0, uint16_t c1,
                               uint32_t colourIndices) {
    std::vector<uint8_t> b(8);
    b[0] = a0;
    b[1] = a1;
    for (int i = 0; i < 6; ++i) b[2 + i] = static_cast<uint8_t>(alphaIndices >> (8 * i));
    const std::vector<uint8_t> colour = dxt1Block(c0, c1, colourIndices);
    b.insert(b.end(), colour.begin(), colour.end());
    return b;
}

std::vector<uint8_t> encodeDxt(DxtFormat format, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
    checkPixels(width, height, rgba);
    // Rounds up so that a partly filled block is still stored: a width of 5 needs 2 blocks, and a
    // width of 1 needs 1.
    const uint32_t blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
    const size_t blockBytes = format == DxtFormat::Dxt1 ? 8 : 16;
    std::vector<uint8_t> out(static_cast<size_t>(blocksX) * blocksY * blockBytes);
    uint8_t* dst = out.data();
    // Blocks are written row by row from the top left, with dst moving on by one block each time
    // in step with bx.
    for (uint32_t by = 0; by < blocksY; ++by)
        for (uint32_t bx = 0; bx < blocksX; ++bx, dst += blockBytes) {
            const BlockPixels px = gather(width, height, rgba, bx, by);
            switch (format) {
                case DxtFormat::Dxt1: {
                    bool transparent = false;
                    // One pixel below 128 switches this block alone to the three-colour mode; the
                    // other blocks keep four colours.
                    for (int i = 0; i < px.count; ++i) transparent |= px.rgba[i][3] < 128;
                    encodeColour(px, transparent, dst);
                    break;
                }
                case DxtFormat::Dxt3:
                    encodeExplicitAlpha(px, dst);
                    // Alpha has its own half here, so the colour half is encoded from all pixels,
                    // transparent ones included, in the four-colour order.
                    encodeColour(px, false, dst + 8);
                    break;
                case DxtFormat::Dxt5:
                    encodeInterpolatedAlpha(px, dst);
                    encodeColour(px, false, dst + 8);
                    break;
            }
        }
    return out;
}

BlpBuilder BlpBuilder::palette(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba, int alphaBits) {
    checkPixels(width, height, rgba);
    if (alphaBits != 0 && alphaBits != 1 && alphaBits != 4 && alphaBits != 8) misuse("alpha bits must be 0, 1, 4 or 8");
    BlpBuilder b;
    b.enc = 1;
    b.alphaDepth = static_cast<uint8_t>(alphaBits);
    b.preferred = 8;
    b.w = width;
    b.h = height;
    const size_t n = static_cast<size_t>(width) * height;
    // Colours get their index in order of first appearance. Alpha is not part of the key, so
    // pixels that differ only in alpha share an entry.
    std::map<uint32_t, uint8_t> slots;  // 0xRRGGBB -> palette index
    b.mip.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t key = uint32_t{rgba[i * 4]} << 16 | uint32_t{rgba[i * 4 + 1]} << 8 | rgba[i * 4 + 2];
        auto it = slots.find(key);
        if (it == slots.end()) {
            // Checked before adding: the 256th colour takes index 255, and one more would wrap to
            // 0 in the uint8_t.
            if (slots.size() == 256) misuse("more than 256 distinct colours for a palette image");
            const uint8_t index = static_cast<uint8_t>(slots.size());
            it = slots.emplace(key, index).first;
            // Palette entries are stored blue first, the reverse of the input's order. The fourth
            // byte is left as it was.
            b.paletteBgra[index * 4 + 0] = rgba[i * 4 + 2];
            b.paletteBgra[index * 4 + 1] = rgba[i * 4 + 1];
            b.paletteBgra[index * 4 + 2] = rgba[i * 4 + 0];
        }
        b.mip[i] = it->second;
    }
    // Alpha follows the indices, packed least significant bits first.
    if (alphaBits == 8) {
        for (size_t i = 0; i < n; ++i) b.mip.push_back(rgba[i * 4 + 3]);
    } else if (alphaBits == 4) {
        // Two pixels share a byte, the even one in the low nibble; an odd count rounds up, so 5
        // pixels take 3 bytes.
        std::vector<uint8_t> packed((n + 1) / 2, 0);
        for (size_t i = 0; i < n; ++i)
            packed[i / 2] |= static_cast<uint8_t>(((rgba[i * 4 + 3] + 8) / 17) << (4 * (i & 1)));
        b.mip.insert(b.mip.end(), packed.begin(), packed.end());
    } else if (alphaBits == 1) {
        // Eight pixels share a byte, the first in the lowest bit: 9 pixels take 2 bytes, and the
        // unused bits stay 0.
        std::vector<uint8_t> packed((n + 7) / 8, 0);
        for (size_t i = 0; i < n; ++i)
            if (rgba[i * 4 + 3] >= 128) packed[i / 8] |= static_cast<uint8_t>(1u << (i & 7));
        b.mip.insert(b.mip.end(), packed.begin(), packed.end());
    }
    return b;
}

BlpBuilder BlpBuilder::dxt(DxtFormat format, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
    BlpBuilder b = dxtBlocks(format, width, height, encodeDxt(format, width, height, rgba));
    // Replaces the depth of 1 that dxtBlocks assumes for DXT1, which cannot be told from raw
    // blocks. With the pixels at hand, an image without transparency gets 0.
    if (format == DxtFormat::Dxt1) b.alphaDepth = anyTransparent(rgba) ? 1 : 0;
    return b;
}

// The blocks are stored as given, and the dimensions go into the header without being compared
// with their length.
BlpBuilder BlpBuilder::dxtBlocks(DxtFormat format, uint32_t width, uint32_t height, std::vector<uint8_t> blocks) {
    BlpBuilder b;
    b.enc = 2;
    b.w = width;
    b.h = height;
    switch (format) {
        case DxtFormat::Dxt1: b.alphaDepth = 1; b.preferred = 0; break;
        case DxtFormat::Dxt3: b.alphaDepth = 8; b.preferred = 1; break;
        case DxtFormat::Dxt5: b.alphaDepth = 8; b.preferred = 7; break;
    }
    b.mip = std::move(blocks);
    return b;
}

// The array reference accepts a four-letter literal and its closing zero; only the four letters
// are copied.
BlpBuilder& BlpBuilder::magic(const char (&value)[5]) {
    std::memcpy(fourCc, value, 4);
    return *this;
}
BlpBuilder& BlpBuilder::encoding(uint8_t value) {
    enc = value;
    return *this;
}
BlpBuilder& BlpBuilder::alphaSize(uint8_t value) {
    alphaDepth = value;
    return *this;
}
BlpBuilder& BlpBuilder::preferredFormat(uint8_t value) {
    preferred = value;
    return *this;
}
// Changes the header values alone; the mip data keeps the size it was made with.
BlpBuilder& BlpBuilder::dimensions(uint32_t width, uint32_t height) {
    w = width;
    h = height;
    return *this;
}
// The size in the header follows the new data, because build takes it from there unless mip0 has
// set another.
BlpBuilder& BlpBuilder::mipData(std::vector<uint8_t> data) {
    mip = std::move(data);
    return *this;
}
// Changes only the two numbers in the header. The data itself still goes right after the palette,
// so they can point elsewhere or past the end of the file.
BlpBuilder& BlpBuilder::mip0(uint32_t offset, uint32_t size) {
    mipOffsetOverride = offset;
    mipSizeOverride = size;
    return *this;
}

std::vector<uint8_t> BlpBuilder::build() const {
    // Zero-filling also covers the other 15 mip offsets and sizes, which marks those levels as
    // absent.
    std::vector<uint8_t> out(HEADER_BYTES + PALETTE_BYTES, 0);
    std::memcpy(&out[0], fourCc, 4);
    putU32(&out[4], 1);  // type: 1 for every client texture
    out[8] = enc;
    out[9] = alphaDepth;
    out[10] = preferred;
    out[11] = 0;  // no further mips stored
    putU32(&out[12], w);
    putU32(&out[16], h);
    // Without an override the data starts at 148 + 1024 = 1172, right behind the palette.
    putU32(&out[20], mipOffsetOverride.value_or(HEADER_BYTES + PALETTE_BYTES));
    putU32(&out[84], mipSizeOverride.value_or(static_cast<uint32_t>(mip.size())));
    // The palette block is written for DXT textures too, which keeps the data offset the same for
    // both encodings.
    std::memcpy(&out[HEADER_BYTES], paletteBgra, PALETTE_BYTES);
    out.insert(out.end(), mip.begin(), mip.end());
    return out;
}

}  // namespace qvtest

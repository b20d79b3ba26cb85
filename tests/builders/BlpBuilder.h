// BlpBuilder: writes small, valid BLP2 texture files for tests, fuzz seeds and benchmarks,
// from the public BLP2 layout (148-byte header, 256-entry BGRA palette, mip 0 right after).
// Palette images take their colours from RGBA pixels (at most 256 distinct colours) and pack
// alpha at 0, 1, 4 or 8 bits; DXT1/3/5 images are encoded by a simple block encoder that
// makes valid blocks, not optimal ones. Header fields can be overridden to make bad files.
// Plain value type; the built byte vector belongs to the caller. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace qvtest {

enum class DxtFormat { Dxt1, Dxt3, Dxt5 };

// RGB565 of an 8-bit colour (nearest 5/6-bit values).
uint16_t rgb565(uint8_t r, uint8_t g, uint8_t b);

// Hand-made blocks for exact decoder cases. `colourIndices` holds sixteen 2-bit indices,
// pixel 0 in the lowest bits, rows of four pixels one byte each.
std::vector<uint8_t> dxt1Block(uint16_t c0, uint16_t c1, uint32_t colourIndices);
// `alphaNibbles`: sixteen 4-bit alphas, pixel 0 in the lowest nibble.
std::vector<uint8_t> dxt3Block(uint64_t alphaNibbles, uint16_t c0, uint16_t c1, uint32_t colourIndices);
// `alphaIndices`: sixteen 3-bit indices into the a0/a1 palette, pixel 0 in the lowest bits.
std::vector<uint8_t> dxt5Block(uint8_t a0, uint8_t a1, uint64_t alphaIndices, uint16_t c0, uint16_t c1,
                               uint32_t colourIndices);

// Block data for a whole image: ceil(w/4) x ceil(h/4) blocks, row after row. DXT1 uses the
// three-colour mode with index 3 for blocks holding pixels with alpha below 128.
std::vector<uint8_t> encodeDxt(DxtFormat format, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba);

class BlpBuilder {
public:
    // Palette image of `rgba` (width * height * 4 bytes); alphaBits 0, 1, 4 or 8.
    static BlpBuilder palette(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba, int alphaBits);
    // DXT image encoded from `rgba`.
    static BlpBuilder dxt(DxtFormat format, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba);
    // DXT image whose mip 0 is the given block data as it stands.
    static BlpBuilder dxtBlocks(DxtFormat format, uint32_t width, uint32_t height, std::vector<uint8_t> blocks);

    // Overrides for malformed files.
    BlpBuilder& magic(const char (&fourCc)[5]);
    BlpBuilder& encoding(uint8_t value);
    BlpBuilder& alphaSize(uint8_t value);
    BlpBuilder& preferredFormat(uint8_t value);
    BlpBuilder& dimensions(uint32_t width, uint32_t height);  // header only; data unchanged
    BlpBuilder& mipData(std::vector<uint8_t> data);           // replaces mip 0's bytes
    BlpBuilder& mip0(uint32_t offset, uint32_t size);         // header entry only

    std::vector<uint8_t> build() const;

private:
    char fourCc[4] = {'B', 'L', 'P', '2'};
    uint8_t enc = 1;
    uint8_t alphaDepth = 0;
    uint8_t preferred = 0;
    uint32_t w = 0, h = 0;
    uint8_t paletteBgra[1024] = {};
    std::vector<uint8_t> mip;
    std::optional<uint32_t> mipOffsetOverride, mipSizeOverride;
};

}  // namespace qvtest

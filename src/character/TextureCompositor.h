// TextureCompositor: builds a character's 512 x 512 RGBA skin atlas from a base skin that
// covers it all and layers that are scaled into ten fixed body regions (nearest neighbour,
// 8-bit "over" blending), lowest layer number first, and uploads it as one GPU texture.
// Atlas pixels: origin at the top-left of the image as stored, x right, y down, rows of
// 512 RGBA bytes without padding (the layout of decoded BLP pixels).
// Ownership: the compositor keeps its base path, its layers and the pixels of the last
// compose (read by the exporters, which write the atlas without a GPU read-back); the texture
// compose returns belongs to the caller. Main thread; compose needs the GL context.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "minigl/mg_gpu.h"
#include "wow/BlpTexture.h"

namespace kesto::wow {
class MpqChain;
}

namespace kesto::character {

// Body regions of the atlas; the left half holds arms, hands and face, the right half torso,
// legs and feet. Values outside 0-9 name no region.
enum class CharRegion : uint32_t {
    ArmUpper = 0,
    ArmLower = 1,
    Hand = 2,
    FaceUpper = 3,
    FaceLower = 4,
    TorsoUpper = 5,
    TorsoLower = 6,
    LegUpper = 7,
    LegLower = 8,
    Foot = 9,
};

struct RegionRect {
    int32_t x = 0, y = 0, w = 0, h = 0;  // atlas pixels
};

struct TextureLayer {
    CharRegion region = CharRegion::ArmUpper;
    std::string texturePath;  // BLP in the archives
    int layer = 0;            // lower numbers are drawn first
};

// Reads and decodes a BLP texture; nothing when the file is missing, does not decode or has
// no pixels (the decoder logs what it refuses).
std::optional<kesto::wow::BlpImage> loadBlpPixels(kesto::wow::MpqChain& chain, const std::string& path);

class TextureCompositor {
public:
    static constexpr int ATLAS_SIZE = 512;

    TextureCompositor() = default;

    void setBaseSkin(const std::string& path) { baseSkinPath = path; }
    // RGBA the atlas starts from, under the base skin; transparent black until set, and again
    // after reset.
    void setBaseFill(const std::array<uint8_t, 4>& rgba) { baseFill = rgba; }
    // An empty path is ignored; a repeated layer is drawn again.
    void addLayer(CharRegion region, const std::string& path, int layer);
    void clearLayers() { layers.clear(); }
    void reset();

    // All zeros for a value outside 0-9.
    static RegionRect getRegionRect(CharRegion region);
    // Draws `src` (srcW x srcH RGBA) scaled into `rect` of `dst` (dstW x dstH RGBA); rows and
    // columns of the rectangle outside `dst` are skipped.
    static void blitRegion(uint8_t* dst, int dstW, int dstH, const uint8_t* src, int srcW, int srcH,
                           const RegionRect& rect);

    // Builds the atlas and uploads it (linear filter, clamped edges: the regions must not
    // bleed into each other across the borders). Handle 0 when the GPU refuses it; the
    // pixels are kept either way. Layers and base path stay until reset.
    mg_texture_t compose(kesto::wow::MpqChain& chain);

    // The last composed atlas, ATLAS_SIZE x ATLAS_SIZE x 4 bytes; empty before the first compose.
    const std::vector<uint8_t>& atlasPixels() const { return atlas; }
    const std::string& getBaseSkin() const { return baseSkinPath; }
    const std::vector<TextureLayer>& getLayers() const { return layers; }  // in the order added

private:
    std::string baseSkinPath;
    std::array<uint8_t, 4> baseFill = {};
    std::vector<TextureLayer> layers;
    std::vector<uint8_t> atlas;
};

}  // namespace kesto::character

/*
 * Paints a character's skin into one RGBA buffer on the CPU and uploads the result as a texture.
 * Setters and addLayer only store paths and numbers; the files are read and decoded in compose, so
 * a missing texture shows up there, as a logged warning and a picture without that part. The base
 * skin and the layers pass through the same scaling and blending routine, the base with the whole
 * atlas as its rectangle.
 */
#include "character/TextureCompositor.h"

#include <algorithm>

#include "util/Logger.h"
#include "wow/MpqChain.h"

namespace kesto::character {

namespace {

const tavi::util::Logger s_log{"TextureCompositor", 0};

// By CharRegion value; together they tile the atlas.
constexpr RegionRect s_regionRects[10] = {
    {0, 0, 256, 128},      // ArmUpper
    {0, 128, 256, 128},    // ArmLower
    {0, 256, 256, 64},     // Hand
    {0, 320, 256, 64},     // FaceUpper
    {0, 384, 256, 128},    // FaceLower
    {256, 0, 256, 128},    // TorsoUpper
    {256, 128, 256, 64},   // TorsoLower
    {256, 192, 256, 128},  // LegUpper
    {256, 320, 256, 128},  // LegLower
    {256, 448, 256, 64},   // Foot
};

}  // namespace

// The size and pixel tests matter because blitRegion gets a bare pointer and reads srcW x srcH x 4
// bytes from it without knowing the buffer's length.
std::optional<kesto::wow::BlpImage> loadBlpPixels(kesto::wow::MpqChain& chain, const std::string& path) {
    std::optional<std::vector<uint8_t>> bytes = chain.readFile(path);
    if (!bytes) return std::nullopt;
    std::optional<kesto::wow::BlpImage> image = kesto::wow::decodeBlp(*bytes);
    if (!image || image->rgba.empty() || image->width == 0 || image->height == 0) return std::nullopt;
    return image;
}

void TextureCompositor::addLayer(CharRegion region, const std::string& path, int layer) {
    if (path.empty()) return;
    layers.push_back(TextureLayer{region, path, layer});
}

// The pixels of the last compose stay, so atlasPixels still returns them until the next one.
void TextureCompositor::reset() {
    baseSkinPath.clear();
    baseFill = {};
    layers.clear();
}

RegionRect TextureCompositor::getRegionRect(CharRegion region) {
    // The enum is unsigned, so one upper bound is enough: the value 10 gives an empty rectangle,
    // which compose does not draw.
    const uint32_t index = static_cast<uint32_t>(region);
    return index < 10 ? s_regionRects[index] : RegionRect{};
}

void TextureCompositor::blitRegion(uint8_t* dst, int dstW, int dstH, const uint8_t* src, int srcW, int srcH,
                                   const RegionRect& rect) {
    // Also keeps the divisions by rect.w and rect.h below from dividing by zero.
    if (rect.w < 1 || rect.h < 1 || srcW < 1 || srcH < 1) return;
    // Columns of the rectangle that lie inside the destination, and the source byte offset of
    // each within a row: the divisions are done once per column, not once per pixel.
    const int64_t jBegin = std::max<int64_t>(0, -int64_t(rect.x));
    // With x = 400, w = 256 and dstW = 512 this is 112, so columns 0 to 111 are drawn. Columns
    // count from the rectangle's own left edge, so clipping cuts the picture instead of squeezing
    // it.
    const int64_t jEnd = std::min<int64_t>(rect.w, int64_t(dstW) - rect.x);
    if (jBegin >= jEnd) return;
    std::vector<size_t> sourceColumn(size_t(jEnd - jBegin));
    // A source 128 wide in a rectangle 256 wide maps column 5 to 5 * 128 / 256 = 2, byte offset 8.
    for (int64_t j = jBegin; j < jEnd; ++j)
        sourceColumn[size_t(j - jBegin)] = size_t(std::min<int64_t>(j * srcW / rect.w, srcW - 1)) * 4;

    for (int64_t i = 0; i < rect.h; ++i) {
        const int64_t dy = int64_t(rect.y) + i;
        if (dy < 0 || dy >= dstH) continue;
        const int64_t sy = std::min<int64_t>(i * srcH / rect.h, srcH - 1);
        const uint8_t* srcRow = src + size_t(sy) * size_t(srcW) * 4;
        uint8_t* d = dst + (size_t(dy) * size_t(dstW) + size_t(rect.x + jBegin)) * 4;
        for (size_t column : sourceColumn) {
            const uint8_t* s = srcRow + column;
            const unsigned a = s[3];
            if (a == 255) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                d[3] = 255;
            } else if (a != 0) {
                // Source 200 with alpha 128 over an opaque 100 gives (200 * 128 + 100 * 127) / 255
                // = 150, and alpha 128 + 127 = 255: an opaque pixel stays opaque.
                const unsigned keep = 255 - a;
                d[0] = uint8_t((s[0] * a + d[0] * keep) / 255);
                d[1] = uint8_t((s[1] * a + d[1] * keep) / 255);
                d[2] = uint8_t((s[2] * a + d[2] * keep) / 255);
                d[3] = uint8_t(a + d[3] * keep / 255);
            }
            d += 4;
        }
    }
}

mg_texture_t TextureCompositor::compose(kesto::wow::MpqChain& chain) {
    atlas.resize(size_t(ATLAS_SIZE) * ATLAS_SIZE * 4);
    // Every pixel restarts from the fill, or an earlier compose would show through where the new
    // textures are transparent.
    for (size_t i = 0; i < atlas.size(); i += 4) std::copy(baseFill.begin(), baseFill.end(), atlas.begin() + long(i));

    if (!baseSkinPath.empty()) {
        const std::optional<kesto::wow::BlpImage> base = loadBlpPixels(chain, baseSkinPath);
        // Not fatal: the layers are then drawn over the plain fill.
        if (!base) {
            s_log.warn("Failed to load base skin: %s", baseSkinPath.c_str());
        } else {
            blitRegion(atlas.data(), ATLAS_SIZE, ATLAS_SIZE, base->rgba.data(), int(base->width), int(base->height),
                       RegionRect{0, 0, ATLAS_SIZE, ATLAS_SIZE});
        }
    }

    // Equal layer numbers keep the order in which they were added.
    std::stable_sort(layers.begin(), layers.end(),
                     [](const TextureLayer& a, const TextureLayer& b) { return a.layer < b.layer; });
    for (const TextureLayer& layer : layers) {
        const std::optional<kesto::wow::BlpImage> image = loadBlpPixels(chain, layer.texturePath);
        if (!image) {
            s_log.warn("Failed to load layer texture: %s", layer.texturePath.c_str());
            continue;
        }
        const RegionRect rect = getRegionRect(layer.region);
        if (rect.w > 0 && rect.h > 0)
            blitRegion(atlas.data(), ATLAS_SIZE, ATLAS_SIZE, image->rgba.data(), int(image->width), int(image->height),
                       rect);
    }

    mg_texture_t texture = {};
    mg_texture_create(&texture, ATLAS_SIZE, ATLAS_SIZE, 4, atlas.data(), MG_FILTER_LINEAR, MG_WRAP_CLAMP);
    if (texture.id != 0)
        s_log.info("Character atlas composed (%dx%d, %zu layers)", ATLAS_SIZE, ATLAS_SIZE, layers.size());
    else
        s_log.error("Failed to create atlas GPU texture");
    return texture;
}

}  // namespace kesto::character

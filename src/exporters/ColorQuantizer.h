// ColorQuantizer: one frame of straight-alpha RGBA pixels reduced to a palette of at most 256
// entries, as a GIF frame needs it. Pixels under half coverage (alpha < OPAQUE_ALPHA) all take
// one transparent entry; the opaque ones are quantised by median cut over their colours
// (weighted by how many pixels have each), so a frame with few enough colours keeps every one
// exactly. Each colour then takes its nearest entry, or with ordered dithering the entry nearest
// to it shifted by a 4 x 4 Bayer threshold, which trades a larger error per pixel for areas whose
// average is closer to the source.
//
// Pure functions over plain values; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavi::exporters {

// Alpha from which a pixel counts as opaque in a one-bit-alpha image.
inline constexpr uint8_t OPAQUE_ALPHA = 128;
inline constexpr int MAX_PALETTE_ENTRIES = 256;

enum class Dither { None, Ordered };

struct PalettedFrame {
    std::vector<uint8_t> palette;  // RGB triples, at most 256 entries
    std::vector<uint8_t> indices;  // one per pixel, in the pixels' order
    int transparentIndex = -1;     // the entry of the pixels under half coverage; -1 when there are none
    // Largest difference in any channel between an opaque pixel and its entry; 0 when every
    // colour kept its own entry.
    int maxError = 0;

    int entries() const { return (int)(palette.size() / 3); }
};

// `rgba` holds width * height pixels, rows top to bottom. `maxEntries` (2 .. 256) counts the
// transparent entry when one is needed. A frame without opaque pixels gets the transparent
// entry alone.
PalettedFrame quantizeFrame(const uint8_t* rgba, int width, int height, int maxEntries = MAX_PALETTE_ENTRIES,
                            Dither dither = Dither::None);

}  // namespace tavi::exporters

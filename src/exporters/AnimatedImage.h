// AnimatedImage: the frames of an animation written as one file that plays them, animated WebP
// (lossless, every pixel kept as given; WebpEncode.h) or GIF (a palette per frame and one-bit
// alpha; GifEncode.h). A single frame makes a still image of that format. The frames are what
// the sprite exporter renders: straight-alpha RGBA, rows top to bottom, all of one size; each
// lasts its duration, and the file loops forever or plays a given number of times.
//
// The file is built in memory; the caller writes it (atomically) where it belongs. An encoder
// failure is logged once here and comes back as a file without bytes. Pure functions over
// plain values; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "exporters/ColorQuantizer.h"

namespace tavi::exporters {

struct AnimationFrames {
    int width = 0, height = 0;
    std::vector<std::vector<uint8_t>> rgba;  // one per frame, width * height * 4 bytes each
    std::vector<uint32_t> durationsMs;       // one per frame
};

enum class AnimatedFormat { WebP, Gif };

// Both formats keep the count in 16 bits.
inline constexpr int MAX_LOOP_COUNT = 65535;
// Largest side of an animated file: WebP's limit (GIF allows 65535).
inline constexpr int MAX_ANIMATION_SIDE = 16383;

struct AnimationOptions {
    AnimatedFormat format = AnimatedFormat::WebP;
    int loopCount = 0;             // times the animation plays, 0 forever; 0 .. MAX_LOOP_COUNT
    Dither dither = Dither::None;  // GIF only
};

struct AnimationFile {
    std::vector<uint8_t> bytes;  // the whole file; empty when it could not be made
    uint32_t clipMs = 0;         // the frames' durations added up
    // One pass as the file plays it: longer than the clip when frames were shorter than the
    // format allows (WebP 1 ms, GIF 2 hundredths) and had to be lengthened.
    uint32_t playedMs = 0;
};

AnimationFile encodeAnimation(const AnimationFrames& frames, const AnimationOptions& options);

const char* animatedExtension(AnimatedFormat format);   // ".webp", ".gif"
const char* animatedFormatName(AnimatedFormat format);  // "WebP", "GIF"

}  // namespace tavi::exporters

// GifEncode: animation frames as a GIF89a file in memory, through giflib. Every frame covers
// the whole canvas with its own palette from the quantiser (one palette for the whole file,
// written once as the global colour table, when all the frames' colours fit in 256 entries);
// pixels under half coverage take the transparent entry, and each frame is disposed by
// restoring the background, so that a transparent pixel never shows the frame before it.
// Delays are whole hundredths of a second, at least MIN_GIF_DELAY (browsers play shorter delays
// at a tenth of a second). Loops: the NETSCAPE2.0 block counts repetitions after the first pass,
// so N plays are written as N - 1 and a single play without the block.
//
// Used by AnimatedImage.h, which checks the frames first. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "exporters/AnimatedImage.h"

namespace tavi::exporters {

inline constexpr int MIN_GIF_DELAY = 2;  // hundredths of a second

struct GifTiming {
    std::vector<uint16_t> delays;  // hundredths of a second, one per frame
    // The total exceeds the clip by more than a rounding step: frames had to be held at
    // MIN_GIF_DELAY.
    bool lengthened = false;
};

// Each frame ends at its end time rounded to the nearest hundredth, so that the delays add up
// to the clip within half a hundredth; a frame that would get less than MIN_GIF_DELAY gets it,
// and the later frames end at their rounded times again as soon as they can.
GifTiming gifDelays(const std::vector<uint32_t>& durationsMs);

// `frames` as AnimationFrames describes them, checked by the caller; `loopCount` plays, 0
// forever. No bytes when giflib fails (logged).
AnimationFile encodeGif(const AnimationFrames& frames, int loopCount, Dither dither);

}  // namespace tavi::exporters

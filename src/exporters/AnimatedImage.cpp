/*
 * Checks rendered frames and options once, then hands them to the GIF or the WebP encoder. The
 * check comes first so that neither encoder is given a frame of the wrong size, a missing duration
 * or a loop count out of range; input that fails it is logged and comes back as an empty
 * AnimationFile.
 */
#include "exporters/AnimatedImage.h"

#include <algorithm>
#include <climits>

#include "exporters/GifEncode.h"
#include "exporters/WebpEncode.h"
#include "util/Logger.h"

namespace tavi::exporters {

namespace {

const tavi::util::Logger LOG{"AnimatedImage", 1};

// What both encoders rely on: a size they can write, every frame whole, one duration each, a
// loop count that fits its field and a clip whose timestamps fit an int.
bool framesFit(const AnimationFrames& frames, const AnimationOptions& options) {
    if (frames.width < 1 || frames.height < 1 || frames.width > MAX_ANIMATION_SIDE ||
        frames.height > MAX_ANIMATION_SIDE) {
        LOG.error("Animation size %dx%d is outside 1 .. %d pixels", frames.width, frames.height, MAX_ANIMATION_SIDE);
        return false;
    }
    if (frames.rgba.empty() || frames.durationsMs.size() != frames.rgba.size()) {
        LOG.error("Animation of %zu frames with %zu durations", frames.rgba.size(), frames.durationsMs.size());
        return false;
    }
    // The side limits checked above keep this product below 2^30.
    const size_t bytes = (size_t)frames.width * (size_t)frames.height * 4;
    uint64_t clip = 0;
    for (size_t i = 0; i < frames.rgba.size(); ++i) {
        // Summed in 64 bits because 32 could wrap and pass the test below: two frames of
        // 3,000,000,000 ms would come to 1,705,032,704. A duration of 0 counts as 1 ms.
        clip += std::max<uint32_t>(frames.durationsMs[i], 1);  // as WebP plays it
        if (frames.rgba[i].size() != bytes) {
            LOG.error("Animation frame %zu holds %zu bytes, not %zu", i, frames.rgba[i].size(), bytes);
            return false;
        }
    }
    if (clip > INT_MAX || options.loopCount < 0 || options.loopCount > MAX_LOOP_COUNT) {
        LOG.error("Animation of %llu ms or loop count %d out of range", (unsigned long long)clip, options.loopCount);
        return false;
    }
    return true;
}

}  // namespace

AnimationFile encodeAnimation(const AnimationFrames& frames, const AnimationOptions& options) {
    if (!framesFit(frames, options)) return {};
    if (options.format == AnimatedFormat::Gif) return encodeGif(frames, options.loopCount, options.dither);
    return encodeWebp(frames, options.loopCount);
}

// Any value other than Gif gets the WebP name, matching the encoder choice above.
const char* animatedExtension(AnimatedFormat format) { return format == AnimatedFormat::Gif ? ".gif" : ".webp"; }

const char* animatedFormatName(AnimatedFormat format) { return format == AnimatedFormat::Gif ? "GIF" : "WebP"; }

}  // namespace tavi::exporters

// WebpEncode: animation frames as a lossless WebP file in memory, through libwebp: several
// frames with WebPAnimEncoder (libwebpmux), a single one as a still image. Every frame is
// encoded losslessly with WebPConfig::exact set, so that decoding gives back each frame's
// pixels exactly, colour under transparent pixels included. The canvas background is
// transparent. Frames last whole milliseconds, at least 1 (the encoder's timestamps must
// increase); the loop count is the number of plays, 0 forever, as the format defines it.
// WebPAnimEncoder folds a frame identical to the one before into it (one longer frame).
//
// Used by AnimatedImage.h, which checks the frames first. Pure functions; any thread.
#pragma once

#include "exporters/AnimatedImage.h"

namespace tavi::exporters {

// No bytes when libwebp fails (logged).
AnimationFile encodeWebp(const AnimationFrames& frames, int loopCount);

}  // namespace tavi::exporters

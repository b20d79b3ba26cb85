// AnimationSampling: the length of an animation as the exporters sample it. A sequence's
// length is end - start on the model's shared timeline; a damaged file can put the end before
// the start (which wraps to about 49 days in unsigned arithmetic) or give an absurd length,
// and sampling at 30 frames per second would then run and allocate almost without end.
// The export of many animations of many bones is bounded as a whole as well. Pure functions of
// the player's model; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/AnimationPlayer.h"
#include "engine/M2Model.h"
#include "util/Logger.h"

namespace tavi::exporters {

// Longest stretch of an animation that is sampled: 10 minutes, 18,000 samples at 30 fps.
constexpr uint32_t MAX_SAMPLED_DURATION_MS = 10u * 60u * 1000u;

// Most bone samples (bones x samples, summed over the animations) that one export takes, some
// 2 GB of keyframes. Real models stay far below it (a character's ~100 bones x ~150 animations
// x ~60 samples is about 1 M); a crafted file with thousands of bones and many long animations
// would otherwise have an export allocate and compute without bound.
constexpr uint64_t MAX_SAMPLED_BONE_FRAMES = 50'000'000;

// True when `boneSamples` is within MAX_SAMPLED_BONE_FRAMES; otherwise false and one error
// line on `log`.
bool withinSamplingBudget(uint64_t boneSamples, const tavi::util::Logger& log);

// Milliseconds to sample of the player's animation `index`: end - start, 0 for an index
// outside the model's sequences or an end before the start, at most MAX_SAMPLED_DURATION_MS.
// With a logger, a damaged time range is reported as one warning.
uint32_t sampledDurationMs(const AnimationPlayer& player, int index, const tavi::util::Logger* log = nullptr);

// The moments, in whole ms, at which the glTF clip of animation `index` of `model` is sampled:
// `gridSamples` (at least 2) spread over 0 .. durationMs (0 counts as 1) at
// i x durationMs / (gridSamples - 1), rounded down, and every moment in that span at which a
// translation, rotation or scale track of a bone reads one of its keys (global-sequence tracks
// on the clip's own clock, every loop). Sorted, without repeats; the first is 0, the last the
// duration. Linear interpolation between the samples therefore meets every key.
std::vector<uint32_t> clipSampleTimes(const M2Model& model, int index, uint32_t durationMs, uint32_t gridSamples);

}  // namespace tavi::exporters

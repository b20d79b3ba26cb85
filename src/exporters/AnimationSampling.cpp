/*
 * Works out how much of an animation an export samples and at which moments. Sample times are
 * collected as one flag per millisecond: an even grid sets some, the keys of the bone tracks set
 * others, and reading the flags in order gives a sorted list without repeats. A separate check
 * bounds the bone samples of a whole export.
 */
#include "exporters/AnimationSampling.h"

#include <algorithm>
#include <map>
#include <set>

#include "engine/AnimBlockEvaluator.h"

namespace tavi::exporters {

uint32_t sampledDurationMs(const AnimationPlayer& player, int index, const tavi::util::Logger* log) {
    if (!player.model || index < 0 || size_t(index) >= player.model->sequences.size()) return 0;
    const M2Sequence& s = player.model->sequences[size_t(index)];
    // Tested before the subtraction, which is unsigned: 1000 to 900 would give 4,294,967,196 ms.
    if (s.end < s.start) {
        if (log) log->warn("Animation %d ends before it starts (%u..%u ms); exported without length", index, s.start, s.end);
        return 0;
    }
    const uint32_t length = s.end - s.start;
    if (length > MAX_SAMPLED_DURATION_MS) {
        if (log) log->warn("Animation %d lasts %u ms; only its first %u ms are exported", index, length, MAX_SAMPLED_DURATION_MS);
        return MAX_SAMPLED_DURATION_MS;
    }
    return length;
}

bool withinSamplingBudget(uint64_t boneSamples, const tavi::util::Logger& log) {
    if (boneSamples <= MAX_SAMPLED_BONE_FRAMES) return true;
    log.error("Too much animation to export: %llu bone samples (limit %llu)", (unsigned long long)boneSamples,
              (unsigned long long)MAX_SAMPLED_BONE_FRAMES);
    return false;
}

namespace {

constexpr uint32_t VEC3_BYTES = 12, QUAT_BYTES = 16;

// Marks every moment in 0 .. marks.size() - 1 at which a bone track reads a key. Keys of
// global-sequence tracks are gathered per loop length first, so that each length's loops are
// walked once however many tracks share it.
void markKeyMoments(const M2Model& model, int index, std::vector<bool>& marks) {
    const TrackTime time = trackTime(model, index, 0, 0);
    const uint32_t dataSize = uint32_t(std::min<size_t>(model.data.size(), UINT32_MAX));
    // Needs at least one flag, since an empty vector would wrap this to the largest value;
    // clipSampleTimes passes two or more.
    const uint64_t last = marks.size() - 1;
    std::map<uint32_t, std::set<uint32_t>> loops;  // period -> moments inside one loop
    const auto add = [&](const M2AnimBlock& block, uint32_t valueSize) {
        const TrackKeyTimes keys =
            trackKeyTimes(block, model.data.data(), dataSize, valueSize, time, model.globalSequences);
        for (const uint32_t t : keys.times) {
            // Period 0 means no loop, and such keys past the clip are dropped. It must stay out of
            // `loops`, where a step of 0 would never end.
            if (keys.period != 0)
                loops[keys.period].insert(t);
            else if (t <= last)
                marks[t] = true;
        }
    };
    for (const M2Bone& bone : model.bones) {
        add(bone.translation, VEC3_BYTES);
        add(bone.rotation, QUAT_BYTES);
        add(bone.scale, VEC3_BYTES);
    }
    // With period 400, key 100 and a last moment of 1000, this marks 100, 500 and 900.
    for (const auto& [period, moments] : loops)
        for (const uint32_t t : moments)
            for (uint64_t at = t; at <= last; at += period) marks[size_t(at)] = true;
}

}  // namespace

std::vector<uint32_t> clipSampleTimes(const M2Model& model, int index, uint32_t durationMs, uint32_t gridSamples) {
    const uint64_t d = std::max<uint32_t>(durationMs, 1);
    const uint64_t m = std::max<uint32_t>(gridSamples, 2);
    std::vector<bool> marks(size_t(d) + 1, false);
    // With d = 1000 and m = 4 this marks 0, 333, 666 and 1000. A grid finer than 1 ms sets the
    // same flag again, which merges the repeats.
    for (uint64_t i = 0; i < m; ++i) marks[size_t(i * d / (m - 1))] = true;  // in 64 bits: i x d passes 2^32
    markKeyMoments(model, index, marks);
    std::vector<uint32_t> times;
    for (size_t t = 0; t < marks.size(); ++t)
        if (marks[t]) times.push_back(uint32_t(t));
    return times;
}

}  // namespace tavi::exporters

// AnimBlockEvaluator: evaluates one animated track (M2AnimBlock) of a model at one moment
// (TrackTime), reading key times and values straight out of the model's raw file bytes.
// Defined for mg_vec3 (translations, scales, colours), mg_quat (rotations), float and short
// (alpha and transparency, 0x7FFF = 1.0). Stateless, allocates nothing; any thread.
//
// Clocks: a track that names one of the model's global sequences runs on the global clock,
// modulo that sequence's length, whatever animation plays; every other track runs on the
// playing animation's own timeline. Key times are ms on the model's shared timeline, so an
// animation's keys are read at its start + the time inside it; before its range's first key
// the first key's value holds, after its last key the last key's value. Keys are found by
// binary search inside the range. Every offset and count of the track is checked against the
// data size before a byte is read; a track that does not fit yields the default value.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/M2Model.h"
#include "minigl/mg_math.h"

namespace tavi {

// The moment a track is read at.
struct TrackTime {
    int animIndex = 0;          // the playing animation: picks each track's key range
    uint32_t animStartMs = 0;   // its `start` on the model's shared timeline
    uint32_t animTimeMs = 0;    // ms inside it
    uint32_t globalTimeMs = 0;  // ms on the model's global clock (global-sequence tracks)
};

// The moment `animTimeMs` into animation `animIndex` of `model` (start 0 when the index names
// no animation) with the global clock at `globalTimeMs`.
TrackTime trackTime(const M2Model& model, int animIndex, uint32_t animTimeMs, uint32_t globalTimeMs);

// The moments at which a track reads one of its keys exactly, for samplers that must meet
// them. A track on a global sequence of non-zero length reads its keys at the same moments of
// every loop: `period` is that length and `times` are moments of the global clock in
// [0, period). Otherwise `period` is 0 and `times` are moments of the clock the track runs on:
// ms inside the animation (or of the global clock, for a global sequence of length 0).
// Sorted, without repeats; empty for a track that does not fit the data or has no key in use.
struct TrackKeyTimes {
    uint32_t period = 0;
    std::vector<uint32_t> times;
};

// For a track of values `valueSize` bytes each (12 for mg_vec3, 16 for mg_quat), read as
// evaluate() reads it for animation `time.animIndex` starting at `time.animStartMs`.
TrackKeyTimes trackKeyTimes(const M2AnimBlock& block, const uint8_t* data, uint32_t dataSize, uint32_t valueSize,
                            const TrackTime& time, const std::vector<uint32_t>& globalSequences);

template <typename T>
struct AnimBlockEvaluator {
    // The track's value at `time`; `data` are the model's bytes. Inside a range whose key
    // times are out of order (a damaged track) the search still ends on two neighbouring keys
    // whose times enclose the time asked for, and blends those.
    static T evaluate(const M2AnimBlock& block, const uint8_t* data, uint32_t dataSize, const TrackTime& time,
                      const std::vector<uint32_t>& globalSequences, T defaultValue);

    // Blends key `key` towards key `key + 1` by `fraction`. `values` points at `valueCount`
    // values; for hermite and bezier each value is a triple (value, in-tangent, out-tangent),
    // so the caller must supply 3 x `valueCount` elements for those types, and the segment
    // uses the out-tangent of `key` and the in-tangent of `key + 1`.
    // `key` must be below `valueCount`; `fraction` is 0..1.
    static T interpolate(uint16_t type, float fraction, const uint8_t* values, uint32_t key, uint32_t valueCount);
};

extern template struct AnimBlockEvaluator<mg_vec3>;
extern template struct AnimBlockEvaluator<mg_quat>;
extern template struct AnimBlockEvaluator<float>;
extern template struct AnimBlockEvaluator<short>;

}  // namespace tavi

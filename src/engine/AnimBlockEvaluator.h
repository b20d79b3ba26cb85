// AnimBlockEvaluator: evaluates one animated track (M2AnimBlock) of a model at a time inside
// one animation, reading key times and values straight out of the model's raw file bytes.
// Defined for mg_vec3 (translations, scales, colours), mg_quat (rotations), float and short
// (alpha and transparency, 0x7FFF = 1.0). Stateless, allocates nothing; any thread.
//
// Times are unsigned ms inside the chosen animation (0 at its first key). Every offset and
// count of the track is checked against the data size before a byte is read; a track that
// does not fit yields the default value.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/M2Model.h"
#include "minigl/mg_math.h"

namespace tavi {

template <typename T>
struct AnimBlockEvaluator {
    // The track's value for animation `animIndex` at `timeMs`; `data` are the model's bytes.
    static T evaluate(const M2AnimBlock& block, const uint8_t* data, uint32_t dataSize, int animIndex,
                      uint32_t timeMs, const std::vector<uint32_t>& globalSequences, T defaultValue);

    // Blends key `key` towards key `key + 1` by `fraction`. `values` points at `valueCount`
    // values; for hermite and bezier each value is a triple (value, first tangent, second
    // tangent), so the caller must supply 3 x `valueCount` elements for those types.
    // `key` must be below `valueCount`; `fraction` is 0..1.
    static T interpolate(uint16_t type, float fraction, const uint8_t* values, uint32_t key, uint32_t valueCount);
};

extern template struct AnimBlockEvaluator<mg_vec3>;
extern template struct AnimBlockEvaluator<mg_quat>;
extern template struct AnimBlockEvaluator<float>;
extern template struct AnimBlockEvaluator<short>;

}  // namespace tavi

// BoneCalculator: evaluates every bone of a model for one animation and time and returns one
// BoneState per bone: the bone's transform in world axes (Y-up), mapping bind-pose positions
// to animated positions, ready for skinning, the bone overlay, attachments and exporters.
// Stateless; `calculate` allocates the returned vector only. Any thread, one model each.
//
// File data are Z-up; every pivot, translation, rotation and scale is converted to world axes
// ((x, y, z) -> (x, z, -y); scales (x, z, y)) before the matrices are built.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/M2Model.h"
#include "minigl/mg_math.h"

namespace imrcpp {

// One evaluated bone. `calculated` is set once `matrix` is final; users of a bone's matrix
// (attachments) check it.
struct BoneState {
    mg_mat4 matrix = mg_mat4_identity();
    bool calculated = false;
};

}  // namespace imrcpp

namespace tavi {

using imrcpp::BoneState;

class BoneCalculator {
public:
    // One state per bone, in bone order, for animation `animIndex` at `timeMs` ms inside it,
    // with the model's global clock at `globalTimeMs` (tracks on a global sequence follow it).
    static std::vector<BoneState> calculate(const M2Model& model, int animIndex, uint32_t timeMs,
                                            uint32_t globalTimeMs);

    // Makes `states[boneIndex]` final, its parents first. A parent index outside the bones, or
    // a parent link that closes a cycle, makes the bone a root. Parent chains are walked
    // without recursion, so any depth is safe. `states` must hold one entry per bone.
    static void calcBone(const M2Model& model, std::vector<BoneState>& states, uint32_t boneIndex, int animIndex,
                         uint32_t timeMs, uint32_t globalTimeMs);
};

}  // namespace tavi

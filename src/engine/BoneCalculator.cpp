#include "engine/BoneCalculator.h"

#include <algorithm>
#include <limits>

#include "engine/AnimBlockEvaluator.h"

namespace tavi {
namespace {

// The uncalculated ancestors of one bone, nearest first. Real skeletons are a few dozen bones
// deep and fit the inline buffer; deeper (hostile) chains spill to the heap and switch the
// "already on the chain" test from a scan to a mark per bone.
class ParentChain {
public:
    explicit ParentChain(size_t boneCount) : boneCount(boneCount) {}

    void push(uint32_t bone) {
        if (count < INLINE_CAPACITY) {
            inlineItems[count++] = bone;
            return;
        }
        if (marks.empty()) {
            marks.assign(boneCount, 0);
            for (size_t i = 0; i < count; ++i) marks[inlineItems[i]] = 1;
        }
        spill.push_back(bone);
        marks[bone] = 1;
        ++count;
    }
    bool contains(uint32_t bone) const {
        if (!marks.empty()) return marks[bone] != 0;
        return std::find(inlineItems, inlineItems + count, bone) != inlineItems + count;
    }
    size_t size() const { return count; }
    uint32_t operator[](size_t i) const { return i < INLINE_CAPACITY ? inlineItems[i] : spill[i - INLINE_CAPACITY]; }

private:
    static constexpr size_t INLINE_CAPACITY = 64;
    uint32_t inlineItems[INLINE_CAPACITY];
    size_t count = 0;
    size_t boneCount;
    std::vector<uint32_t> spill;
    std::vector<uint8_t> marks;
};

// Z-up file axes to Y-up world axes.
mg_vec3 toWorld(mg_vec3 v) { return {v.x, v.z, -v.y}; }
mg_quat toWorld(mg_quat q) { return {q.x, q.z, -q.y, q.w}; }
mg_vec3 scaleToWorld(mg_vec3 s) { return {s.x, s.z, s.y}; }

// Local matrix T(p) x T(t) x R(q) x S(s) x T(-p), built directly: x -> RS x + (p + t - RS p).
mg_mat4 localMatrix(mg_vec3 p, mg_vec3 t, mg_quat q, mg_vec3 s) {
    mg_mat4 m = mg_mat4_from_quat(q);
    for (int r = 0; r < 3; ++r) {
        m.m[0 + r] *= s.x;
        m.m[4 + r] *= s.y;
        m.m[8 + r] *= s.z;
    }
    mg_vec3 rsp = mg_mat4_transform_dir(m, p);
    m.m[12] = p.x + t.x - rsp.x;
    m.m[13] = p.y + t.y - rsp.y;
    m.m[14] = p.z + t.z - rsp.z;
    return m;
}

void evaluateBone(const M2Model& model, std::vector<BoneState>& states, uint32_t index, bool asRoot,
                  const TrackTime& when) {
    const M2Bone& bone = model.bones[index];
    const uint8_t* data = model.data.data();
    uint32_t size = uint32_t(std::min<size_t>(model.data.size(), std::numeric_limits<uint32_t>::max()));
    const std::vector<uint32_t>& gs = model.globalSequences;
    mg_vec3 t = AnimBlockEvaluator<mg_vec3>::evaluate(bone.translation, data, size, when, gs, {0, 0, 0});
    mg_quat q = AnimBlockEvaluator<mg_quat>::evaluate(bone.rotation, data, size, when, gs, {0, 0, 0, 1});
    mg_vec3 s = AnimBlockEvaluator<mg_vec3>::evaluate(bone.scale, data, size, when, gs, {1, 1, 1});

    mg_mat4 local = localMatrix(toWorld(bone.pivot), toWorld(t), toWorld(q), scaleToWorld(s));
    int parent = bone.parent;
    bool hasParent = !asRoot && parent >= 0 && size_t(parent) < states.size() && size_t(parent) < model.bones.size() &&
                     states[size_t(parent)].calculated;
    states[index].matrix = hasParent ? mg_mat4_mul(states[size_t(parent)].matrix, local) : local;
    states[index].calculated = true;
}

}  // namespace

std::vector<BoneState> BoneCalculator::calculate(const M2Model& model, int animIndex, uint32_t timeMs,
                                                 uint32_t globalTimeMs) {
    std::vector<BoneState> states(model.bones.size());
    for (uint32_t i = 0; i < states.size(); ++i)
        if (!states[i].calculated) calcBone(model, states, i, animIndex, timeMs, globalTimeMs);
    return states;
}

void BoneCalculator::calcBone(const M2Model& model, std::vector<BoneState>& states, uint32_t boneIndex, int animIndex,
                              uint32_t timeMs, uint32_t globalTimeMs) {
    const size_t boneCount = std::min(model.bones.size(), states.size());
    if (boneIndex >= boneCount || states[boneIndex].calculated) return;

    // Walk up to the first calculated ancestor or a root. A parent already on the chain means
    // the links form a cycle; the bone pointing back into the chain is taken as the root.
    ParentChain chain(boneCount);
    chain.push(boneIndex);
    bool topClosesCycle = false;
    for (uint32_t bone = boneIndex;;) {
        int parent = model.bones[bone].parent;
        if (parent < 0 || size_t(parent) >= boneCount || states[size_t(parent)].calculated) break;
        if (chain.contains(uint32_t(parent))) {
            topClosesCycle = true;
            break;
        }
        chain.push(uint32_t(parent));
        bone = uint32_t(parent);
    }
    const TrackTime when = trackTime(model, animIndex, timeMs, globalTimeMs);
    for (size_t i = chain.size(); i-- > 0;)
        evaluateBone(model, states, chain[i], topClosesCycle && i == chain.size() - 1, when);
}

}  // namespace tavi

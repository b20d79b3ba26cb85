#include "engine/BoneCalculator.h"

#include <gtest/gtest.h>

#include <cmath>

#include "builders/M2Builder.h"

using qvtest::M2Builder;
using tavi::BoneCalculator;
using tavi::BoneState;

namespace {

tavi::M2Model parse(const M2Builder& b) {
    auto m = tavi::parseM2(b.build());
    EXPECT_TRUE(m.has_value());
    return m ? std::move(*m) : tavi::M2Model{};
}

void expectNear(mg_vec3 a, mg_vec3 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

void expectSameMatrix(const mg_mat4& a, const mg_mat4& b, const char* what) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], 1e-5f) << what << " element " << i;
}

const float S = std::sqrt(0.5f);
const mg_quat QUARTER_TURN_Z = {0, 0, S, S};  // 90 degrees about the file's Z (up) axis

}  // namespace

TEST(BoneCalculator, TracksPivotsAndAxes) {
    tavi::M2Model m = parse(M2Builder()
                                .sequence(0, 0, 1000)
                                .bone(-1, {0, 0, 0})
                                .translation(0, {{0, {1, 2, 3}}})
                                .bone(-1, {1, 0, 0})  // rotates about a pivot at file x = 1
                                .rotation(0, {{0, QUARTER_TURN_Z}})
                                .bone(-1, {0, 0, 0})
                                .scale(0, {{0, {2, 3, 4}}})
                                .bone(1, {0, 0, 0})  // child of the rotating bone, moved up (file z)
                                .translation(0, {{0, {0, 0, 1}}}));
    std::vector<BoneState> s = BoneCalculator::calculate(m, 0, 0, 0);
    ASSERT_EQ(s.size(), 4u);
    for (const BoneState& b : s) EXPECT_TRUE(b.calculated);

    // File (x, y, z) is world (x, z, -y).
    expectNear(mg_mat4_transform_point(s[0].matrix, {0, 0, 0}), {1, 3, -2}, "translation");
    // The pivot (world (1, 0, 0)) stays; a point one unit further along x turns with the bone.
    // A quarter turn about file +Z is a quarter turn about world +Y: world +x -> world -z.
    expectNear(mg_mat4_transform_point(s[1].matrix, {1, 0, 0}), {1, 0, 0}, "pivot stays");
    expectNear(mg_mat4_transform_point(s[1].matrix, {2, 0, 0}), {1, 0, -1}, "turns about the pivot");
    // Scale (x, y, z) becomes (x, z, y).
    expectNear(mg_mat4_transform_point(s[2].matrix, {1, 1, 1}), {2, 4, 3}, "scale");
    // Child = parent x local: lifted one world unit, then turned (which leaves y alone).
    expectNear(mg_mat4_transform_point(s[3].matrix, {2, 0, 0}), {1, 1, -1}, "chained to the parent");
}

TEST(BoneCalculator, AnimatesOverTimeAndGlobalSequences) {
    tavi::M2Model m = parse(M2Builder()
                                .globalSequence(1000)
                                .sequence(0, 0, 1000)
                                .sequence(1, 3000, 4000)
                                .bone(-1, {0, 0, 0})
                                .translation(0, {{0, {0, 0, 0}}, {1000, {10, 0, 0}}})
                                .translation(1, {{0, {0, 0, 0}}, {1000, {0, 0, 10}}})
                                .bone(-1, {0, 0, 0})
                                .translation(qvtest::GlobalSeq{0}, {{0, {0, 0, 0}}, {1000, {4, 0, 0}}}));
    auto at = [&](int anim, uint32_t t, uint32_t global, uint32_t bone) {
        return mg_mat4_transform_point(BoneCalculator::calculate(m, anim, t, global)[bone].matrix, {0, 0, 0});
    };
    expectNear(at(0, 250, 0, 0), {2.5f, 0, 0}, "animation 0");
    expectNear(at(1, 250, 0, 0), {0, 2.5f, 0}, "animation 1 uses its own keys");
    expectNear(at(0, 0, 250, 1), {1, 0, 0}, "global sequence");
    expectNear(at(1, 900, 1250, 1), {1, 0, 0}, "global sequence wraps on the global clock");
    expectNear(at(0, 900, 500, 1), {2, 0, 0}, "global sequence ignores the animation's time");
}

TEST(BoneCalculator, ChildBeforeParentGivesTheSameMatrices) {
    auto skeleton = [](bool childFirst) {
        M2Builder b;
        b.sequence(0, 0, 1000);
        auto parent = [&] {
            b.bone(-1, {0, 0, 1}).rotation(0, {{0, {0, 0, 0, 1}}, {1000, QUARTER_TURN_Z}});
        };
        auto child = [&](int16_t parentIndex) {
            b.bone(parentIndex, {1, 0, 1}).translation(0, {{0, {0, 0, 0}}, {1000, {0, 1, 0}}});
        };
        if (childFirst) {
            child(1);
            parent();
        } else {
            parent();
            child(0);
        }
        return parse(b);
    };
    tavi::M2Model ordered = skeleton(false), reversed = skeleton(true);
    auto a = BoneCalculator::calculate(ordered, 0, 600, 600);
    auto b = BoneCalculator::calculate(reversed, 0, 600, 600);
    expectSameMatrix(a[0].matrix, b[1].matrix, "parent");
    expectSameMatrix(a[1].matrix, b[0].matrix, "child");
}

TEST(BoneCalculator, BadParentLinksMakeRoots) {
    // Bone 0's parent is out of range; bones 1 and 2 point at each other; bone 3 at itself.
    M2Builder b;
    b.sequence(0, 0, 1000);
    for (int16_t parent : {int16_t(40), int16_t(2), int16_t(1), int16_t(3), int16_t(-1)})
        b.bone(parent, {0, 0, 0}).translation(0, {{0, {1, 0, 0}}});
    tavi::M2Model m = parse(b);
    auto s = BoneCalculator::calculate(m, 0, 0, 0);
    const mg_mat4 root = s[4].matrix;
    for (const BoneState& st : s) EXPECT_TRUE(st.calculated);
    expectSameMatrix(s[0].matrix, root, "out-of-range parent");
    expectSameMatrix(s[3].matrix, root, "own parent");
    // calculate starts at bone 1: its parent 2 closes the cycle and becomes the root.
    expectSameMatrix(s[2].matrix, root, "cycle closer");
    expectSameMatrix(s[1].matrix, mg_mat4_mul(root, root), "child in the cycle");
}

TEST(BoneCalculator, DeepChainListedChildFirstNeedsNoRecursion) {
    // 30000 bones without keys, each the parent of the one before it: the first call walks
    // the whole chain.
    const int n = 30000;
    M2Builder b;
    for (int i = 0; i < n; ++i) b.bone(int16_t(i + 1 < n ? i + 1 : -1), {0, 0, 0});
    tavi::M2Model m = parse(b);
    auto s = BoneCalculator::calculate(m, 0, 0, 0);
    ASSERT_EQ(s.size(), size_t(n));
    for (const BoneState& st : s) ASSERT_TRUE(st.calculated);
    expectSameMatrix(s[0].matrix, mg_mat4_identity(), "deepest bone");
}

TEST(BoneCalculator, CalcBoneIgnoresInvalidIndicesAndDoneBones) {
    tavi::M2Model m = parse(M2Builder().bone(-1, {0, 0, 0}).translation(0, {{0, {1, 0, 0}}}));
    std::vector<BoneState> states(1);
    BoneCalculator::calcBone(m, states, 7, 0, 0, 0);
    EXPECT_FALSE(states[0].calculated);
    states[0].calculated = true;  // already final: left as it is
    BoneCalculator::calcBone(m, states, 0, 0, 0, 0);
    expectSameMatrix(states[0].matrix, mg_mat4_identity(), "untouched");
    EXPECT_TRUE(BoneCalculator::calculate(tavi::M2Model{}, 0, 0, 0).empty());
}

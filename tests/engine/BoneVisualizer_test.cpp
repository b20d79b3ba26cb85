// The bone overlay's line list: vertex counts, what counts as a root, colours and where the
// markers sit with and without bone states. Models are assembled in memory (pivots in the
// file's Z-up axes); no GL.
#include "engine/BoneVisualizer.h"

#include <gtest/gtest.h>

#include <vector>

using tavi::BoneOverlayVertex;
using tavi::BoneState;

namespace {

tavi::M2Bone bone(int16_t parent, mg_vec3 filePivot, int32_t keyBoneId = -1) {
    tavi::M2Bone b = {};
    b.keyBoneId = keyBoneId;
    b.parent = parent;
    b.pivot = filePivot;
    return b;
}

std::vector<BoneOverlayVertex> overlay(const std::vector<tavi::M2Bone>& bones, const std::vector<BoneState>& states = {}) {
    tavi::M2Model m;
    m.bones = bones;
    std::vector<BoneOverlayVertex> out;
    tavi::buildBoneOverlay(m, states, out);
    return out;
}

mg_vec3 pos(const BoneOverlayVertex& v) { return {v.position[0], v.position[1], v.position[2]}; }
mg_vec4 colour(const BoneOverlayVertex& v) { return {v.colour[0], v.colour[1], v.colour[2], v.colour[3]}; }

void expectNear(mg_vec3 a, mg_vec3 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

// The midpoint of a cross's first segment is its centre.
mg_vec3 centreOfSegment(const std::vector<BoneOverlayVertex>& v, size_t first) {
    return mg_vec3_scale(mg_vec3_add(pos(v[first]), pos(v[first + 1])), 0.5f);
}

const mg_vec4 ROOT = {1.0f, 0.9f, 0.2f, 0.9f};
const mg_vec4 OTHER = {0.2f, 0.8f, 1.0f, 0.85f};
const mg_vec4 WHITE = {1, 1, 1, 1};

void expectColour(const BoneOverlayVertex& v, mg_vec4 c, const char* what) {
    mg_vec4 got = colour(v);
    EXPECT_FLOAT_EQ(got.x, c.x) << what;
    EXPECT_FLOAT_EQ(got.y, c.y) << what;
    EXPECT_FLOAT_EQ(got.z, c.z) << what;
    EXPECT_FLOAT_EQ(got.w, c.w) << what;
}

}  // namespace

TEST(BoneOverlay, OneBoneIsARootCrossAndAJointCross) {
    auto v = overlay({bone(-1, {1, 2, 3})});
    ASSERT_EQ(v.size(), 10u);
    const mg_vec3 world = {1, 3, -2};
    // Root cross: x, y and z segments 0.06 long.
    const mg_vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int a = 0; a < 3; ++a) {
        expectNear(pos(v[size_t(2 * a)]), mg_vec3_add(world, mg_vec3_scale(axes[a], -0.03f)), "root cross start");
        expectNear(pos(v[size_t(2 * a + 1)]), mg_vec3_add(world, mg_vec3_scale(axes[a], 0.03f)), "root cross end");
        expectColour(v[size_t(2 * a)], ROOT, "root cross");
    }
    // Joint cross: x and y only, 0.03 long, white.
    for (int a = 0; a < 2; ++a) {
        expectNear(pos(v[size_t(6 + 2 * a)]), mg_vec3_add(world, mg_vec3_scale(axes[a], -0.015f)), "joint start");
        expectNear(pos(v[size_t(7 + 2 * a)]), mg_vec3_add(world, mg_vec3_scale(axes[a], 0.015f)), "joint end");
        expectColour(v[size_t(6 + 2 * a)], WHITE, "joint");
    }
    EXPECT_TRUE(overlay({}).empty());
}

// A parent index the model does not have (500 of 50) must not be followed: the bone is a root.
TEST(BoneOverlay, ParentsOutsideTheBonesAreRoots) {
    std::vector<tavi::M2Bone> bones = {bone(-1, {0, 0, 0})};
    for (int i = 1; i < 49; ++i) bones.push_back(bone(0, {float(i), 0, 0}, i == 1 ? 5 : -1));
    bones.push_back(bone(500, {0, 0, 7}));
    auto v = overlay(bones);
    ASSERT_EQ(v.size(), 10u + 48u * 6u + 10u);
    const size_t last = 10 + 48 * 6;
    expectColour(v[last], ROOT, "bone 49 is drawn as a root");
    expectNear(centreOfSegment(v, last), {0, 7, 0}, "root cross of bone 49");
    // Children: a line from the parent's pivot; key bones in the root colour.
    expectNear(pos(v[10]), {0, 0, 0}, "line from the parent");
    expectNear(pos(v[11]), {1, 0, 0}, "to the child");
    expectColour(v[10], ROOT, "key bone line");
    expectColour(v[16], OTHER, "other bone line");
}

TEST(BoneOverlay, MarkersSitAtBindPosePivotsWithoutStatesAndMoveWithThem) {
    const std::vector<tavi::M2Bone> bones = {bone(-1, {0, 0, 1}), bone(0, {1, 0, 1}), bone(1, {1, 2, 3})};
    const mg_vec3 bind[3] = {{0, 1, 0}, {1, 1, 0}, {1, 3, -2}};
    const size_t jointAt[3] = {6, 12, 18};  // first joint-cross vertex of each bone

    auto v = overlay(bones);
    ASSERT_EQ(v.size(), 22u);
    for (size_t i = 0; i < 3; ++i) expectNear(centreOfSegment(v, jointAt[i]), bind[i], "bind pose");
    expectNear(pos(v[10]), bind[0], "line starts at the parent's bind pivot");

    // States for the first two bones only: those move, the third keeps its bind pivot.
    std::vector<BoneState> states(2);
    states[0].matrix = mg_mat4_translate({0, 2, 0});
    states[1].matrix = mg_mat4_translate({5, 0, 0});
    v = overlay(bones, states);
    expectNear(centreOfSegment(v, jointAt[0]), {0, 3, 0}, "moved root");
    expectNear(centreOfSegment(v, jointAt[1]), {6, 1, 0}, "moved child");
    expectNear(pos(v[10]), {0, 3, 0}, "line from the moved parent");
    expectNear(centreOfSegment(v, jointAt[2]), bind[2], "no state: bind pose");
    expectNear(pos(v[16]), {6, 1, 0}, "its line starts at the moved parent");
}

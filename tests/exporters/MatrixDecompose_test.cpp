/*
 * Builds matrices from known translations, rotations and scales, has decomposeMatrix split them
 * again and compares the parts within a small tolerance. One table holds the inputs with their
 * expected parts, and a single loop runs the same checks on each row. Rotations are compared up to
 * sign, and mirrored or collapsed matrices, whose parts are not unique, fix which answer is
 * expected.
 */
#include "exporters/MatrixDecompose.h"

#include <gtest/gtest.h>

#include <cmath>

using tavi::exporters::decomposeMatrix;

namespace {

// Applied to a point, the scale acts first, then the rotation, then the translation. Another order
// would give a matrix whose parts differ from the arguments.
mg_mat4 trs(mg_vec3 t, mg_quat q, mg_vec3 s) {
    return mg_mat4_mul(mg_mat4_translate(t), mg_mat4_mul(mg_mat4_from_quat(q), mg_mat4_scale(s)));
}

// q and -q are the same rotation.
void expectSameRotation(mg_quat a, mg_quat b, const char* what) {
    // A negative dot product means the two lie on opposite sides, so b is negated: (0, 0, 0, 1)
    // and (0, 0, 0, -1) then match.
    const float sign = mg_quat_dot(a, b) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(a.x, sign * b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, sign * b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, sign * b.z, 1e-5f) << what;
    EXPECT_NEAR(a.w, sign * b.w, 1e-5f) << what;
}

void expectNear(mg_vec3 a, mg_vec3 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

}  // namespace

// The trace of a rotation is 1 + 2 cos(angle): about 2.53 for the tilted case, -1 for a half turn.
// A mirror's sign is expected on x, so scale (1, -1, 1) comes back as (-1, 1, 1) with a half turn
// about z, since diag(-1, -1, 1) x diag(-1, 1, 1) is diag(1, -1, 1).
TEST(MatrixDecompose, RecoversTranslationRotationAndScale) {
    const mg_quat identity = {0, 0, 0, 1};
    const mg_quat tilted = mg_quat_from_axis_angle({1, 2, 3}, 0.7f);
    struct Case {
        const char* what;
        mg_mat4 matrix;
        mg_vec3 translation;
        mg_quat rotation;
        mg_vec3 scale;
    } cases[] = {
        {"identity", mg_mat4_identity(), {0, 0, 0}, identity, {1, 1, 1}},
        {"positive trace", trs({1, 2, 3}, tilted, {2, 3, 4}), {1, 2, 3}, tilted, {2, 3, 4}},
        // Half turns have trace -1: each takes the branch of its largest diagonal element.
        {"half turn about x", trs({0, 0, 0}, {1, 0, 0, 0}, {1, 1, 1}), {0, 0, 0}, {1, 0, 0, 0}, {1, 1, 1}},
        {"half turn about y", trs({0, 0, 0}, {0, 1, 0, 0}, {1, 1, 1}), {0, 0, 0}, {0, 1, 0, 0}, {1, 1, 1}},
        {"half turn about z", trs({0, 0, 0}, {0, 0, 1, 0}, {1, 1, 1}), {0, 0, 0}, {0, 0, 1, 0}, {1, 1, 1}},
        {"mirror in x", mg_mat4_scale({-2, 1, 1}), {0, 0, 0}, identity, {-2, 1, 1}},
        {"mirror in y goes to x", mg_mat4_scale({1, -1, 1}), {0, 0, 0}, {0, 0, 1, 0}, {-1, 1, 1}},
        {"collapsed axis", trs({5, 0, 0}, identity, {0, 1, 1}), {5, 0, 0}, identity, {0, 1, 1}},
        {"all collapsed", trs({0, 0, 0}, identity, {0, 0, 0}), {0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const auto d = decomposeMatrix(c.matrix);
        expectNear(d.translation, c.translation, c.what);
        expectSameRotation(d.rotation, c.rotation, c.what);
        expectNear(d.scale, c.scale, c.what);
        // The rotation must have unit length even where a scale of zero leaves no axis direction
        // to recover.
        EXPECT_NEAR(mg_quat_dot(d.rotation, d.rotation), 1.0f, 1e-5f) << c.what;
    }
}

/*
 * Takes the translation from the fourth column, measures the three axis columns for the scale, and
 * turns the normalised columns into a quaternion. A reflection is moved into the scale before
 * that, because a quaternion can express only proper rotations.
 */
#include "exporters/MatrixDecompose.h"

#include <cmath>

namespace tavi::exporters {

DecomposedTransform decomposeMatrix(const mg_mat4& m) {
    DecomposedTransform out;
    out.translation = {m.m[12], m.m[13], m.m[14]};

    // col[c][r] = element (row r, column c) of the upper 3x3.
    float col[3][3];
    float scale[3];
    for (int c = 0; c < 3; ++c) {
        const float x = m.m[c * 4 + 0], y = m.m[c * 4 + 1], z = m.m[c * 4 + 2];
        scale[c] = std::sqrt(x * x + y * y + z * z);
        const float inv = scale[c] > 1e-6f ? 1.0f / scale[c] : 0.0f;
        col[c][0] = x * inv;
        col[c][1] = y * inv;
        col[c][2] = z * inv;
    }
    const float det = col[0][0] * (col[1][1] * col[2][2] - col[2][1] * col[1][2]) -
                      col[1][0] * (col[0][1] * col[2][2] - col[2][1] * col[0][2]) +
                      col[2][0] * (col[0][1] * col[1][2] - col[1][1] * col[0][2]);
    // For diag(1, 1, -1) the determinant is -1, so x is flipped: the scale becomes (-1, 1, 1) and
    // the rotation a half turn about y, and their product is the same matrix again.
    if (det < 0) {
        scale[0] = -scale[0];
        for (float& v : col[0]) v = -v;
    }
    out.scale = {scale[0], scale[1], scale[2]};

    auto R = [&](int r, int c) { return col[c][r]; };
    const float trace = R(0, 0) + R(1, 1) + R(2, 2);
    mg_quat q;
    // The branches keep the square root well above zero, as its result is divided by. A half turn
    // about y has trace -1 and takes the third branch: s = 2 * sqrt(4) = 4, y = 1, w = 0.
    if (trace > 0) {
        const float s = 0.5f / std::sqrt(trace + 1.0f);
        q.w = 0.25f / s;
        q.x = (R(2, 1) - R(1, 2)) * s;
        q.y = (R(0, 2) - R(2, 0)) * s;
        q.z = (R(1, 0) - R(0, 1)) * s;
    } else if (R(0, 0) > R(1, 1) && R(0, 0) > R(2, 2)) {
        const float s = 2.0f * std::sqrt(1.0f + R(0, 0) - R(1, 1) - R(2, 2));
        q.x = 0.25f * s;
        q.w = (R(2, 1) - R(1, 2)) / s;
        q.y = (R(0, 1) + R(1, 0)) / s;
        q.z = (R(0, 2) + R(2, 0)) / s;
    } else if (R(1, 1) > R(2, 2)) {
        const float s = 2.0f * std::sqrt(1.0f + R(1, 1) - R(0, 0) - R(2, 2));
        q.y = 0.25f * s;
        q.w = (R(0, 2) - R(2, 0)) / s;
        q.x = (R(0, 1) + R(1, 0)) / s;
        q.z = (R(1, 2) + R(2, 1)) / s;
    } else {
        const float s = 2.0f * std::sqrt(1.0f + R(2, 2) - R(0, 0) - R(1, 1));
        q.z = 0.25f * s;
        q.w = (R(1, 0) - R(0, 1)) / s;
        q.x = (R(0, 2) + R(2, 0)) / s;
        q.y = (R(1, 2) + R(2, 1)) / s;
    }
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    out.rotation = len < 1e-8f ? mg_quat{0, 0, 0, 1} : mg_quat{q.x / len, q.y / len, q.z / len, q.w / len};
    return out;
}

}  // namespace tavi::exporters

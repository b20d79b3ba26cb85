// MatrixDecompose: splits an affine 4x4 matrix into translation, rotation and scale, the one
// decomposition every exporter writes bone keyframes with, so that the formats agree. Pure
// function of plain values; any thread.
#pragma once

#include "minigl/mg_math.h"

namespace tavi::exporters {

struct DecomposedTransform {
    mg_vec3 translation;
    mg_quat rotation;  // unit, x y z w
    mg_vec3 scale;
};

// A mirroring matrix (negative determinant) comes out with a negative x scale. A column
// shorter than 1e-6 counts as zero scale on that axis and contributes nothing to the rotation.
DecomposedTransform decomposeMatrix(const mg_mat4& m);

}  // namespace tavi::exporters

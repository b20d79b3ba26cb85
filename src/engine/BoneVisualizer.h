// BoneVisualizer: draws the skeleton of a model over the viewport — a line from every bone's
// pivot to its parent's, a larger cross on each root and a small white cross on every joint —
// in world space with the current bone matrices, without depth testing, so that the skeleton
// shows through the mesh. The vertex list is rebuilt on every draw; only the shader persists.
//
// Ownership: the visualizer owns its shader (deleted by shutdown() or the destructor, while the
// context exists); the model and bone states are only read during draw. Not copyable. Main
// thread, GL context current for draw and shutdown.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/BoneCalculator.h"
#include "engine/M2Model.h"
#include "minigl/mg_gpu.h"
#include "minigl/mg_math.h"

namespace tavi {

// One overlay vertex as uploaded: position (attribute 0), colour (attribute 1), 28 bytes.
struct BoneOverlayVertex {
    float position[3];
    float colour[4];
};
static_assert(sizeof(BoneOverlayVertex) == 28);

// The bone's pivot in world axes (file (x, y, z) -> (x, z, -y)), moved by bones[index] when
// there is a state for it; the bind-pose pivot otherwise.
mg_vec3 bonePivotWorld(const M2Bone& bone, const std::vector<BoneState>& bones, size_t index);

// The overlay's line list (GL_LINES pairs) for the model's bones in order: a root (parent
// negative or not below the bone count) gets a 0.06-wide three-axis cross, any other bone a
// line from its parent's pivot; then every joint a 0.03-wide white cross in x and y.
void buildBoneOverlay(const M2Model& model, const std::vector<BoneState>& bones, std::vector<BoneOverlayVertex>& out);

class BoneVisualizer {
public:
    BoneVisualizer() = default;
    ~BoneVisualizer();
    BoneVisualizer(const BoneVisualizer&) = delete;
    BoneVisualizer& operator=(const BoneVisualizer&) = delete;

    // Creates the shader once; a shader that failed is not tried again.
    void ensureShader();
    // Leaves depth testing and face culling enabled, blending disabled and the line width at
    // 1, whatever they were before.
    void draw(const M2Model& model, const std::vector<BoneState>& bones, const mg_mat4& mvp);
    void shutdown();

    mg_shader_t shader = {};
    bool shaderTried = false;
};

}  // namespace tavi

/*
 * Turns a model's bones into coloured line vertices and draws them with one small shader. draw()
 * gets the shader through ensureShader(), has buildBoneOverlay() fill a vertex vector, uploads it
 * as a temporary mesh, and destroys that mesh once the GL state is set back. All end points come
 * from bonePivotWorld(), so a line and the crosses at its ends meet exactly.
 */
#include "engine/BoneVisualizer.h"

#include <glad/gl.h>

namespace tavi {
namespace {

// Key bones (named by the client: head, hands, ...) stand out from the helper bones.
constexpr mg_vec4 KEY_BONE_COLOUR = {1.0f, 0.9f, 0.2f, 0.9f};  // also the root cross
constexpr mg_vec4 OTHER_BONE_COLOUR = {0.2f, 0.8f, 1.0f, 0.85f};
constexpr mg_vec4 JOINT_COLOUR = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr float ROOT_CROSS_HALF = 0.03f;   // world units
constexpr float JOINT_CROSS_HALF = 0.015f;

const char* LINE_VS =
    "#version 330 core\nlayout(location=0) in vec3 aPos;\nlayout(location=1) in vec4 aCol;\nuniform mat4 uMVP;\n"
    "out vec4 vCol;\nvoid main() {\n    vCol = aCol;\n    gl_Position = uMVP * vec4(aPos, 1.0);\n}\n";
const char* LINE_FS =
    "#version 330 core\nin vec4 vCol;\nout vec4 FragColor;\nvoid main() {\n    FragColor = vCol;\n}\n";

void pushLine(std::vector<BoneOverlayVertex>& out, mg_vec3 a, mg_vec3 b, mg_vec4 c) {
    out.push_back({{a.x, a.y, a.z}, {c.x, c.y, c.z, c.w}});
    out.push_back({{b.x, b.y, b.z}, {c.x, c.y, c.z, c.w}});
}

void pushCross(std::vector<BoneOverlayVertex>& out, mg_vec3 p, float half, mg_vec4 c, bool withZ) {
    pushLine(out, {p.x - half, p.y, p.z}, {p.x + half, p.y, p.z}, c);
    pushLine(out, {p.x, p.y - half, p.z}, {p.x, p.y + half, p.z}, c);
    if (withZ) pushLine(out, {p.x, p.y, p.z - half}, {p.x, p.y, p.z + half}, c);
}

}  // namespace

// The axis swap has to match the one BoneCalculator applies, because its matrices expect
// world-axis input: a file pivot (1, 2, 3) becomes (1, 3, -2) before the matrix moves it.
mg_vec3 bonePivotWorld(const M2Bone& bone, const std::vector<BoneState>& bones, size_t index) {
    const mg_vec3 pivot = {bone.pivot.x, bone.pivot.z, -bone.pivot.y};
    return index < bones.size() ? mg_mat4_transform_point(bones[index].matrix, pivot) : pivot;
}

void buildBoneOverlay(const M2Model& model, const std::vector<BoneState>& bones, std::vector<BoneOverlayVertex>& out) {
    out.clear();
    const size_t n = model.bones.size();
    // Ten is the most one bone can add: a root cross of 3 lines plus a joint cross of 2, at two
    // vertices a line. A bone with a parent adds 6.
    out.reserve(n * 10);
    for (size_t i = 0; i < n; ++i) {
        const M2Bone& bone = model.bones[i];
        const mg_vec3 p = bonePivotWorld(bone, bones, i);
        if (bone.parent < 0 || size_t(bone.parent) >= n) {
            pushCross(out, p, ROOT_CROSS_HALF, KEY_BONE_COLOUR, true);
        } else {
            const size_t parent = size_t(bone.parent);
            const mg_vec3 from = bonePivotWorld(model.bones[parent], bones, parent);
            // The child's key bone id picks the colour of the whole line; the parent's is not
            // looked at.
            pushLine(out, from, p, bone.keyBoneId >= 0 ? KEY_BONE_COLOUR : OTHER_BONE_COLOUR);
        }
        pushCross(out, p, JOINT_CROSS_HALF, JOINT_COLOUR, false);
    }
}

BoneVisualizer::~BoneVisualizer() { shutdown(); }

void BoneVisualizer::ensureShader() {
    if (shaderTried) return;
    // Set before the attempt, so a failure also counts as tried and later draws don't compile
    // again each frame.
    shaderTried = true;
    shader = mg_shader_create(LINE_VS, LINE_FS);
}

void BoneVisualizer::draw(const M2Model& model, const std::vector<BoneState>& bones, const mg_mat4& mvp) {
    if (model.bones.empty()) return;
    ensureShader();
    if (shader.id == 0) return;
    std::vector<BoneOverlayVertex> verts;
    buildBoneOverlay(model, bones, verts);

    mg_layout_t layout = {};
    layout.attribs[0] = {0, 3, GL_FLOAT, 0, sizeof(BoneOverlayVertex), offsetof(BoneOverlayVertex, position), 0};
    layout.attribs[1] = {1, 4, GL_FLOAT, 0, sizeof(BoneOverlayVertex), offsetof(BoneOverlayVertex, colour), 0};
    layout.count = 2;
    layout.vertex_size = sizeof(BoneOverlayVertex);
    mg_mesh_t mesh = {};
    mg_mesh_create(&mesh, &layout, verts.data(), int(verts.size()), nullptr, 0, GL_UNSIGNED_SHORT);
    mg_mesh_set_primitive(&mesh, GL_LINES);

    mg_shader_bind(&shader);
    mg_shader_set_mat4(&shader, "uMVP", &mvp);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // The colours' alpha takes effect here: at 0.85, a helper bone's line keeps 15% of the scene
    // behind it.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glLineWidth(2.0f);
    mg_mesh_draw(&mesh);
    // Fixed values rather than the caller's: the editor frame expects exactly these next.
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glLineWidth(1.0f);
    mg_shader_unbind();
    mg_mesh_destroy(&mesh);
}

// May be called repeatedly, as the destructor does after an explicit call: the cleared id skips
// the second destroy. Clearing the flag lets a later draw create the shader anew.
void BoneVisualizer::shutdown() {
    if (shader.id != 0) mg_shader_destroy(&shader);
    shader = {};
    shaderTried = false;
}

}  // namespace tavi

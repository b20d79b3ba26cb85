// GltfExporter: writes the model on screen as glTF 2.0 in separate files: S.gltf (JSON), S.bin
// (one binary buffer) and one S_texN.png per texture. The mesh is the renderer's bind pose, one
// primitive per visible geoset, skinned to one node per M2 bone; a character's attached items
// follow as meshes of their own, each on a node that is a child of the bone it hangs from. The
// current animation (or, with GltfExportOptions::allAnimations, every animation) is baked into
// translation, rotation and scale channels with linear interpolation, sampled at about 30 fps
// in whole milliseconds and at every key of the bones' tracks, so the file meets the model's
// own key poses. Two steps: the model, its read-back textures and sampled animations become a
// GltfDocument value (GltfDocument.h), which writeGltfFiles then writes, all files or none.
// GltfBuild makes the value a phase at a time, for a caller that spreads an export over frames;
// exportGltf runs all its phases in one call.
//
// Borrows the model, renderer and player for the call and keeps nothing between calls; the
// viewer's pose is not touched (bones are evaluated afresh). Main thread with the GL context
// current: textures are read back from the GPU.
//
// Axes: glTF is Y-up, right-handed, like the viewer's world; mesh data and bone matrices are
// copied as the renderer and the bone evaluator hold them, M2 pivots (file Z-up) are converted
// (x, y, z) -> (x, z, -y). Texture coordinates keep the M2 origin (top left), which is glTF's.
// Animation times are seconds. File names in the document are percent-encoded URIs. Lengths
// (positions, bounds, node and animated translations, inverse bind matrices) are multiplied by
// GltfExportOptions::scale; rotations and scale channels are unchanged by it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/AnimationPlayer.h"
#include "util/Logger.h"
#include "util/Outcome.h"
#include "engine/M2Model.h"
#include "engine/ModelRenderer.h"
#include "exporters/GltfDocument.h"
#include "exporters/MatrixDecompose.h"
#include "exporters/TextureReadback.h"
#include "minigl/mg_gpu.h"

namespace tavi::exporters {

enum class GltfMode : int {
    Static = 0,         // mesh, skeleton, skin; no animation
    Animated = 1,       // all of it
    AnimationOnly = 2,  // skeleton, skin and animation; no mesh, materials or textures
};

// An item model hung on the body (helmet, weapon, shield ...), written as a rigid mesh in its
// own bind pose: an item with bones of its own is exported in its rest pose.
struct GltfAttachment {
    const ModelRenderer* renderer = nullptr;  // not owned; null or not loaded: left out
    uint16_t bone = 0;                        // body bone it hangs from; none such: the model's origin
    mg_vec3 offset = {0, 0, 0};               // from that bone's matrix, world axes
    std::string name;  // node and mesh name, material prefix; its images are S_<name>_texN.png
};

// What a caller may add to an export; the defaults give the plain single-animation export.
struct GltfExportOptions {
    // Animated and animation-only modes: one animation per sequence of the model, in sequence
    // order, instead of the player's current one.
    bool allAnimations = false;

    // CHARACTER ATLAS HAND-OFF: images by replaceable texture type (1 = a character's body
    // skin). A texture unit whose texture has one of these types writes these pixels instead
    // of reading its GPU texture back; the character export path puts the composed skin atlas
    // here. Empty for every other model.
    std::map<uint32_t, RgbaImage> replaceableImages;

    // Static and animated modes: the attached items, in order (their nodes and meshes follow
    // the body's). Replaceable images are the body's own and do not apply to them.
    std::vector<GltfAttachment> attachments;

    // Every exported length multiplied by this (the export panel's "Scale"); positive.
    float scale = 1.0f;
};

// One export built a phase at a time: begin() checks and plans as exportGltf does (with its
// refusals), each step() adds the next phase to the document (the meshes with their read-back
// images and the skin, then each planned animation, then the nodes), and write() puts the files
// on disk. The borrowed model, renderer and player must stay as they are until complete.
// begin() and step() on the main thread with the GL context current (the first phase reads
// textures back); write() touches neither GL nor the model: any thread.
class GltfBuild {
public:
    GltfBuild();
    ~GltfBuild();
    GltfBuild(const GltfBuild&) = delete;
    GltfBuild& operator=(const GltfBuild&) = delete;

    tavi::util::Outcome begin(const std::string& outputDir, const std::string& stem, const M2Model& model,
                              const ModelRenderer& renderer, const AnimationPlayer* player, GltfMode mode,
                              const GltfExportOptions& options = {});
    // After a successful begin: 2 + the animations planned; 0 otherwise.
    int phases() const;
    int phasesDone() const { return done; }
    bool complete() const { return done == phases(); }
    // What phase `index` does, a few words for a progress display; empty past the last.
    std::string phaseName(int index) const;
    void step();
    // Once complete: the folder made and the files written, all or none (exportGltf's failures).
    tavi::util::Outcome write() const;

private:
    struct State;
    std::unique_ptr<State> state;
    int done = 0;
    tavi::util::Logger log{"GltfExporter", 1};
};

class GltfExporter {
public:
    // Writes outputDir/stem.gltf, .bin and the textures (the directory is created). A failure,
    // with one error line and a few words for a status line, when the renderer is not loaded
    // (except in AnimationOnly mode: "no model loaded"), an AnimationOnly export has no bones
    // ("the model has no bones"), the animations hold more bone samples than the sampling
    // budget (AnimationSampling.h; "too much animation data", nothing is written then) or a
    // file cannot be written ("could not write the files"; none of the files is left then).
    tavi::util::Outcome exportGltf(const std::string& outputDir, const std::string& stem, const M2Model& model,
                                   const ModelRenderer& renderer, const AnimationPlayer* player, GltfMode mode,
                                   const GltfExportOptions& options = {});

    // Numbers and strings as the document writes them: gltfNumber and gltfString
    // (GltfDocument.h).
    static std::string fmtFloat(float value) { return gltfNumber(value); }
    static std::string jsonStr(const std::string& text) { return gltfString(text); }
    static DecomposedTransform decomposeMatrix(const mg_mat4& m) { return exporters::decomposeMatrix(m); }

private:
    tavi::util::Logger log{"GltfExporter", 1};
};

}  // namespace tavi::exporters

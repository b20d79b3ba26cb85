// GltfExporter: writes the model on screen as glTF 2.0 in separate files: S.gltf (JSON), S.bin
// (one binary buffer) and one S_texN.png per texture. The mesh is the renderer's bind pose, one
// primitive per visible geoset, skinned to one node per M2 bone; the current animation (or,
// with GltfExportOptions::allAnimations, every animation) is baked into translation, rotation
// and scale channels sampled at about 30 fps with linear interpolation.
//
// Borrows the model, renderer and player for the call and keeps nothing between calls; the
// viewer's pose is not touched (bones are evaluated afresh). Main thread with the GL context
// current: textures are read back from the GPU.
//
// Axes: glTF is Y-up, right-handed, like the viewer's world; mesh data and bone matrices are
// copied as the renderer and the bone evaluator hold them, M2 pivots (file Z-up) are converted
// (x, y, z) -> (x, z, -y). Texture coordinates keep the M2 origin (top left), which is glTF's.
// Animation times are seconds. File names in the document are percent-encoded URIs.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/AnimationPlayer.h"
#include "util/Logger.h"
#include "util/Outcome.h"
#include "engine/M2Model.h"
#include "engine/ModelRenderer.h"
#include "exporters/MatrixDecompose.h"
#include "minigl/mg_gpu.h"

namespace tavi::exporters {

enum class GltfMode : int {
    Static = 0,         // mesh, skeleton, skin; no animation
    Animated = 1,       // all of it
    AnimationOnly = 2,  // skeleton, skin and animation; no mesh, materials or textures
};

// Pixels handed in by the caller instead of a GPU texture: width x height RGBA8, rows in the
// order they are uploaded to a texture (the order a read-back returns them in).
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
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
};

class GltfExporter {
public:
    // Writes outputDir/stem.gltf, .bin and the textures (the directory is created). A failure,
    // with one error line and a few words for a status line, when the renderer is not loaded
    // (except in AnimationOnly mode: "no model loaded"), an AnimationOnly export has no bones
    // ("the model has no bones"), the animations hold more bone samples than the sampling
    // budget (AnimationSampling.h; "too much animation data", nothing is written then) or a
    // file cannot be written ("could not write the files").
    tavi::util::Outcome exportGltf(const std::string& outputDir, const std::string& stem, const M2Model& model,
                                   const ModelRenderer& renderer, const AnimationPlayer* player, GltfMode mode,
                                   const GltfExportOptions& options = {});

    // "%.6f" without trailing zeros but one digit after the point ("1.0", "0.25"); negative
    // zero prints as 0.0 and, since JSON has no such numbers, so do NaN and infinities.
    static std::string fmtFloat(float value);
    // The text as a JSON string literal: '"' and '\' escaped with a backslash, bytes below
    // 0x20 as \b \f \n \r \t or \u00XX, well-formed UTF-8 copied, and every byte that starts
    // no UTF-8 character (names from the archives may be in a legacy code page) as U+FFFD.
    static std::string jsonStr(const std::string& text);
    static DecomposedTransform decomposeMatrix(const mg_mat4& m) { return exporters::decomposeMatrix(m); }

private:
    tavi::util::Logger log{"GltfExporter", 1};
};

}  // namespace tavi::exporters

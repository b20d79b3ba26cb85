// ImrExporter: writes the model on screen as an IMR file (imr/ImrFile.h): the renderer's
// bind-pose geosets as one mesh, one material per distinct GPU texture with its pixels read
// back and embedded as PNG, rigid attachments merged in on their bone, the M2 skeleton, and
// the current animation sampled at 30 frames per second. exportAnimOnly writes the skeleton
// and that clip alone, for retargeting. A clip whose bone samples exceed the sampling budget
// (AnimationSampling.h) is refused before anything is read back or written. The file is
// written under a temporary name and renamed into place once whole. Each export is two steps,
// which a caller that spreads it over frames runs apart: build the model value, then save it.
//
// Borrows the model, renderer, player and attachment renderers for the call and keeps nothing
// between calls; the viewer's pose is not touched (bones are evaluated afresh). Main thread
// with the GL context current: textures are read back from the GPU; save() touches neither GL
// nor the model: any thread.
//
// Axes: mesh and bone matrices are in the viewer's Y-up world axes, as the renderer and the
// bone evaluator hold them; M2 pivots (file Z-up) are converted (x, y, z) -> (x, z, -y).
// Keyframe times are seconds; UVs are stored with v flipped (1 - v).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/AnimationPlayer.h"
#include "util/Logger.h"
#include "util/Outcome.h"
#include "engine/M2Model.h"
#include "engine/ModelRenderer.h"
#include "exporters/TextureReadback.h"
#include "imr/ImrModel.h"
#include "minigl/mg_gpu.h"

namespace tavi::exporters {

// One attached model to merge into the host's mesh as a rigid part.
struct ImrAttachmentInfo {
    const ModelRenderer* renderer = nullptr;  // not owned; null or not loaded: skipped
    uint16_t bone = 0;                        // host bone carrying it; stored capped at 255
    mg_vec3 offset = {0, 0, 0};               // added to every attached vertex, world axes
    std::string name;                         // material name for its textures
};

class ImrExporter {
public:
    // Full export with a player, static (bind pose, no clip) with null. Ok when written; else
    // why in a few words for a status line ("too much animation data", "could not write the
    // file"), the log having the details. `cpuTexture` (may be null) supplies one texture's
    // pixels instead of its read-back, see CpuTextureImage: the material of that texture
    // embeds them.
    tavi::util::Outcome exportImr(const std::string& path, const M2Model& model, const ModelRenderer& renderer,
                                  const AnimationPlayer* player, const std::vector<ImrAttachmentInfo>& attachments,
                                  const CpuTextureImage* cpuTexture = nullptr);
    // Also refused, as "the model has no bones", for a model without a skeleton.
    tavi::util::Outcome exportAnimOnly(const std::string& path, const M2Model& model, const AnimationPlayer* player);
    // The first step of each, into `out`, with its refusals.
    tavi::util::Outcome buildImr(const M2Model& model, const ModelRenderer& renderer, const AnimationPlayer* player,
                                 const std::vector<ImrAttachmentInfo>& attachments, const CpuTextureImage* cpuTexture,
                                 imrcpp::Model& out) const;
    tavi::util::Outcome buildAnimOnly(const M2Model& model, const AnimationPlayer* player, imrcpp::Model& out) const;
    // The second: `model` written whole at `path` ("could not write the file"); `animOnly` names
    // the kind in the log.
    tavi::util::Outcome save(const std::string& path, const imrcpp::Model& model, bool animOnly) const;

    // Level 0 as RGBA, rows in OpenGL's order, encoded as a PNG file; empty for id 0 or a
    // non-positive size.
    static std::vector<uint8_t> readTexturePng(const mg_texture_t& texture);

private:
    // Milliseconds of the player's current animation to sample into `clipMs` (0: no clip); a
    // failure when its bone samples exceed the sampling budget.
    tavi::util::Outcome planClip(const M2Model& model, const AnimationPlayer& player, uint32_t& clipMs) const;

    tavi::util::Logger log{"ImrExporter", 1};
};

}  // namespace tavi::exporters

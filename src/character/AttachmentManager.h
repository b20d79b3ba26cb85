// AttachmentManager: the item models hung on a body model's attachment points (helmet,
// shoulders, weapons, shield, quiver). Loads each from the equipment's list, resolves its
// point to a body bone and an offset, plays its own animation and draws it with the body
// bone's current matrix.
// Ownership: the manager owns its attachments, each of which owns its model, renderer and
// player; textures are shared through the renderers. The parent body model is only read
// while loading. Main thread with the GL context current (except resolveAttachPoint and
// attachmentTransform).
//
// Offsets are in the system's Y-up axes; M2 attachment positions are Z-up and converted
// ((x, y, z) -> (x, z, -y)) as the renderer converts vertices. Times are ms.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "character/EquipmentManager.h"
#include "engine/AnimationPlayer.h"
#include "engine/BoneCalculator.h"
#include "engine/M2Model.h"
#include "engine/ModelRenderer.h"
#include "minigl/mg_math.h"

namespace kesto::wow {
class MpqChain;
}

namespace kesto::character {

struct Attachment {
    CharSlot slot = CharSlot::Head;
    AttachPoint attachPoint = AttachPoint::None;
    std::string modelPath;
    uint16_t bone = 0;    // body bone the attachment follows
    mg_vec3 offset = {};  // from that bone, Y-up
    std::unique_ptr<tavi::M2Model> model;
    std::unique_ptr<tavi::ModelRenderer> renderer;  // points into `model`
    std::unique_ptr<tavi::AnimationPlayer> player;  // points into `model`
    bool loaded = false;
};

// The attachment's model matrix: the body bone's matrix when that bone has a calculated
// state, else the identity, times the translation by the offset. Shared by draw and the
// exporters, which place attachments the same way.
mg_mat4 attachmentTransform(const Attachment& attachment, const std::vector<tavi::BoneState>& parentBones);

class AttachmentManager {
public:
    AttachmentManager() = default;
    AttachmentManager(const AttachmentManager&) = delete;
    AttachmentManager& operator=(const AttachmentManager&) = delete;

    // The attachment of `parent` for `point`: through the attachment lookup when its entry is
    // a valid index, else the first attachment with that id. False when there is none.
    static bool resolveAttachPoint(const tavi::M2Model& parent, AttachPoint point, uint16_t& bone, mg_vec3& offset);

    // Replaces all attachments with the entries that load; each failure drops its entry
    // with one warning.
    void loadAttachments(const tavi::M2Model& parent, const std::vector<EquipmentManager::AttachmentInfo>& infos,
                         kesto::wow::MpqChain& chain);
    // Advances every attachment's own animation (never paused) and refreshes its skinning.
    void update(float dtMs);
    void draw(const mg_mat4& viewProj, const std::vector<tavi::BoneState>& parentBones);
    void clear() { attachments.clear(); }

    // In the order of the input list, failed entries left out.
    const std::vector<std::unique_ptr<Attachment>>& getAttachments() const { return attachments; }

private:
    std::vector<std::unique_ptr<Attachment>> attachments;
};

}  // namespace kesto::character

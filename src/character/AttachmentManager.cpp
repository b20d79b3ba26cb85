/*
 * Turns the equipment's list of item models into drawable parts that follow a body's bones.
 * loadAttachments finds each entry's point on the parent, then reads and parses the item model and
 * builds its renderer; an entry joins the list only once these steps have passed. Bone index and
 * offset are stored, so the parent is not needed afterwards. Per frame, update advances the items'
 * own animations and draw places them with the bone states handed in, which should therefore be
 * current.
 */
#include "character/AttachmentManager.h"

#include <optional>

#include "util/Logger.h"
#include "wow/BlpLoader.h"
#include "wow/MpqChain.h"

namespace kesto::character {

namespace {

const tavi::util::Logger s_log{"Attachment", 0};

// Point of an entry that names none.
std::optional<AttachPoint> defaultPoint(CharSlot slot) {
    switch (slot) {
        case CharSlot::Head: return AttachPoint::Helmet;
        // A shoulder entry that names no point lands on the left, so one meant for the right has
        // to name its point.
        case CharSlot::Shoulder: return AttachPoint::ShoulderLeft;
        case CharSlot::MainHand: return AttachPoint::MainHand;
        case CharSlot::OffHand: return AttachPoint::OffHand;
        case CharSlot::Quiver: return AttachPoint::Quiver;
        default: return std::nullopt;
    }
}

}  // namespace

// The offset is applied in the bone's own space, then the bone's matrix carries it along. With the
// factors swapped the offset would not turn with the bone, and the item would drift off its point.
// A bone index past the end of the list falls back to the identity, which leaves the bare offset.
mg_mat4 attachmentTransform(const Attachment& a, const std::vector<tavi::BoneState>& parentBones) {
    const mg_mat4 bone =
        a.bone < parentBones.size() && parentBones[a.bone].calculated ? parentBones[a.bone].matrix : mg_mat4_identity();
    return mg_mat4_mul(bone, mg_mat4_translate(a.offset));
}

bool AttachmentManager::resolveAttachPoint(const tavi::M2Model& parent, AttachPoint point, uint16_t& bone,
                                           mg_vec3& offset) {
    // Kept signed and wide, so a negative point fails the range test below instead of becoming a
    // huge index.
    const int64_t id = static_cast<int32_t>(point);
    const tavi::M2Attachment* found = nullptr;
    if (id >= 0 && uint64_t(id) < parent.attachmentLookup.size()) {
        const int16_t index = parent.attachmentLookup[size_t(id)];
        if (index >= 0 && size_t(index) < parent.attachments.size()) found = &parent.attachments[size_t(index)];
    }
    if (!found) {
        for (const tavi::M2Attachment& a : parent.attachments) {
            if (int64_t(a.id) != id) continue;
            found = &a;
            break;
        }
    }
    if (!found) return false;
    bone = found->bone;
    const mg_vec3 p = found->position;
    // For example (1, 2, 3) becomes (1, 3, -2): the height 3 moves from z to y.
    offset = {p.x, p.z, -p.y};
    return true;
}

void AttachmentManager::loadAttachments(const tavi::M2Model& parent,
                                        const std::vector<EquipmentManager::AttachmentInfo>& infos,
                                        kesto::wow::MpqChain& chain) {
    // Done first, so a call whose entries all fail leaves an empty list and not the old items.
    clear();
    for (const EquipmentManager::AttachmentInfo& info : infos) {
        auto a = std::make_unique<Attachment>();
        a->slot = info.slot;
        a->modelPath = info.modelPath;
        if (info.attachPoint != AttachPoint::None) {
            a->attachPoint = info.attachPoint;
        } else if (std::optional<AttachPoint> point = defaultPoint(info.slot)) {
            a->attachPoint = *point;
        } else {
            continue;
        }

        if (!resolveAttachPoint(parent, a->attachPoint, a->bone, a->offset)) {
            s_log.warn("Attachment point %u not found in parent model", unsigned(a->attachPoint));
            continue;
        }
        std::optional<std::vector<uint8_t>> bytes = chain.readFile(a->modelPath);
        if (!bytes) {
            s_log.warn("Attachment model not found: %s", a->modelPath.c_str());
            continue;
        }
        std::optional<tavi::M2Model> parsed = tavi::parseM2(std::move(*bytes));
        if (!parsed) {
            s_log.warn("Failed to parse attachment model: %s", a->modelPath.c_str());
            continue;
        }
        // The model gets its final heap address before the renderer and player take pointers into
        // it. Moving the Attachment pointer into the list later does not change that address.
        a->model = std::make_unique<tavi::M2Model>(std::move(*parsed));

        std::vector<std::shared_ptr<tavi::OwnedTexture>> textures;
        textures.reserve(a->model->textures.size());
        // One element per texture record keeps the indices aligned with the model's table;
        // replaceable or unnamed records stay null.
        for (const tavi::M2Model::TextureInfo& t : a->model->textures)
            textures.push_back(t.type == 0 && !t.filename.empty() ? kesto::wow::loadBlpTexture(chain, t.filename)
                                                                  : nullptr);
        a->renderer = std::make_unique<tavi::ModelRenderer>();
        if (!a->renderer->load(*a->model, std::move(textures))) {
            s_log.warn("Failed to build renderer for attachment: %s", a->modelPath.c_str());
            continue;
        }
        if (!info.texturePath.empty()) {
            // The single item texture goes to each replaceable type the model has. If it cannot be
            // loaded, the item is still kept.
            if (std::shared_ptr<tavi::OwnedTexture> skin = kesto::wow::loadBlpTexture(chain, info.texturePath)) {
                for (const tavi::M2Model::TextureInfo& t : a->model->textures)
                    if (t.type != 0) a->renderer->setReplaceableTexture(t.type, skin);
            }
        }

        a->player = std::make_unique<tavi::AnimationPlayer>(a->model.get());
        if (!a->model->sequences.empty()) a->player->setAnimation(0);
        a->loaded = true;
        s_log.info("Loaded attachment: %s (bone %u)", a->modelPath.c_str(), unsigned(a->bone));
        attachments.push_back(std::move(a));
    }
    s_log.info("Loaded %zu attachments", attachments.size());
}

void AttachmentManager::update(float dtMs) {
    for (const std::unique_ptr<Attachment>& a : attachments) {
        if (!a->loaded || !a->player) continue;
        // The player goes first, because skinning reads the bone states it has just computed.
        a->player->update(dtMs);
        if (a->renderer) a->renderer->updateSkinning(a->player->boneStates);
    }
}

void AttachmentManager::draw(const mg_mat4& viewProj, const std::vector<tavi::BoneState>& parentBones) {
    for (const std::unique_ptr<Attachment>& a : attachments) {
        if (!a->loaded || !a->renderer) continue;
        const mg_mat4 mvp = mg_mat4_mul(viewProj, attachmentTransform(*a, parentBones));
        if (a->player)
            a->renderer->drawAnimated(mvp, a->player->animIndex, a->player->currentTimeMs, a->player->globalTimeMs);
        else
            a->renderer->drawAnimated(mvp, 0, 0, 0);
    }
}

}  // namespace kesto::character

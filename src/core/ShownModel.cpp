/*
 * Holds either the parts of a plain model or a character, and answers each question from whichever
 * is there. Both setters clear first, so the two kinds are not held together. The accessors ask
 * character() first and fall back to the plain parts; update(), moving() and the rest build on
 * them. A character that has not loaded counts as absent.
 */
#include "core/ShownModel.h"

#include "character/CharacterModel.h"
#include "engine/AnimationPlayer.h"
#include "engine/M2Model.h"
#include "engine/ModelRenderer.h"

namespace kesto::core {

// Defined here, with the destructor, because the header only forward-declares the types its
// unique_ptrs own, and destroying them needs the full definitions.
ShownModel::ShownModel() = default;

ShownModel::~ShownModel() { clear(); }

void ShownModel::clear() {
    // The player and the renderer go before the model they point into.
    characterModel.reset();
    plainPlayer.reset();
    plainRenderer.reset();
    plainModel.reset();
    modelPath.clear();
}

void ShownModel::setPlain(PlainParts parts) {
    // Assigning the new model straight away would destroy the old one while the old renderer and
    // player still pointed to it. Moving the unique_ptrs leaves the objects where they are, so the
    // new parts' pointers into the model stay valid.
    clear();
    plainModel = std::move(parts.model);
    plainRenderer = std::move(parts.renderer);
    plainPlayer = std::move(parts.player);
    modelPath = std::move(parts.path);
}

ShownModel::PlainParts ShownModel::takePlain() {
    PlainParts parts;
    // A character stays shown; the caller only gets empty parts.
    if (characterModel) return parts;
    parts.model = std::move(plainModel);
    parts.renderer = std::move(plainRenderer);
    parts.player = std::move(plainPlayer);
    parts.path = std::move(modelPath);
    // The pointers are already null after the moves, but a moved-from string has no guaranteed
    // content, so this makes the path empty.
    clear();
    return parts;
}

void ShownModel::setCharacter(std::unique_ptr<kesto::character::CharacterModel> character, std::string path) {
    clear();
    characterModel = std::move(character);
    modelPath = std::move(path);
}

tavi::IRenderable* ShownModel::renderable() const {
    if (characterModel && characterModel->isLoaded()) return characterModel.get();
    if (plainRenderer && plainRenderer->isLoaded()) return plainRenderer.get();
    return nullptr;
}

kesto::character::CharacterModel* ShownModel::character() const {
    return characterModel && characterModel->isLoaded() ? characterModel.get() : nullptr;
}

const tavi::M2Model* ShownModel::model() const {
    if (kesto::character::CharacterModel* c = character()) return c->getModel();
    return plainModel.get();
}

tavi::ModelRenderer* ShownModel::renderer() const {
    if (kesto::character::CharacterModel* c = character()) return c->getRenderer();
    return plainRenderer.get();
}

tavi::AnimationPlayer* ShownModel::player() const {
    if (kesto::character::CharacterModel* c = character()) return c->getPlayer();
    return plainPlayer.get();
}

void ShownModel::update(float ms) {
    if (kesto::character::CharacterModel* c = character()) {
        c->update(ms);  // its own animation, skinning and attachments
        return;
    }
    if (!plainPlayer) return;
    // Pausing stops only the clock: the skinning below still runs, so a pose or time set on a
    // paused player reaches the renderer. It comes after the update to use this frame's bones.
    if (!plainPlayer->paused) plainPlayer->update(ms);
    if (plainRenderer) {
        plainRenderer->updateSkinning(plainPlayer->boneStates);
        plainRenderer->setAnimState(plainPlayer->animIndex, plainPlayer->currentTimeMs, plainPlayer->globalTimeMs);
    }
}

namespace {

bool runs(const tavi::AnimationPlayer* p) {
    if (!p || p->paused) return false;
    // An animation of length 0 can still move through a global sequence: lengths of 0 and 500
    // count as running, 0 alone does not.
    if (p->animationDurationMs() > 0) return true;
    if (!p->model) return false;
    for (uint32_t length : p->model->globalSequences)
        if (length > 0) return true;
    return false;
}

}  // namespace

bool ShownModel::moving() const {
    if (runs(player())) return true;
    // Each attachment is judged by its own player, so a paused body with a running item still
    // counts as moving.
    if (const kesto::character::CharacterModel* c = character())
        for (const auto& a : c->getAttachments().getAttachments())
            if (a && a->loaded && runs(a->player.get())) return true;
    return false;
}

void ShownModel::setLighting(bool on) {
    if (tavi::ModelRenderer* r = renderer()) r->lighting = on;
}

const std::vector<tavi::BoneState>& ShownModel::boneStates() const {
    // A static empty list, because the function returns a reference that must outlive the call.
    static const std::vector<tavi::BoneState> NONE;
    const tavi::AnimationPlayer* p = player();
    return p ? p->boneStates : NONE;
}

}  // namespace kesto::core

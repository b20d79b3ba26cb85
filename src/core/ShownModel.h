// ShownModel: the one thing the viewport shows, behind one interface: nothing, a plain model
// (the parsed M2Model with its ModelRenderer and AnimationPlayer, which point into it), or a
// playable-race CharacterModel with its own body model, renderer, player and attachments.
// Callers ask it for the drawable, the player, the renderer or the character instead of
// branching on which kind it holds; for a character the model, renderer and player are the
// body's.
//
// Lifetimes: the ModelLoader owns the one ShownModel and replaces its content on every request
// (clear() first). Everything handed out here (pointers, references) is valid until then; the
// session announces a change through its onShownChanged before anyone draws again, and the
// panels holding pointers are re-pointed there. Main thread; drawing, updating and destruction
// need the GL context.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/BoneCalculator.h"

namespace kesto::character {
class CharacterModel;
}
namespace tavi {
struct M2Model;
class ModelRenderer;
class AnimationPlayer;
class IRenderable;
}  // namespace tavi

namespace kesto::core {

class ShownModel {
public:
    ShownModel();
    ~ShownModel();
    ShownModel(const ShownModel&) = delete;
    ShownModel& operator=(const ShownModel&) = delete;

    // What is drawn; null when nothing loaded is shown.
    tavi::IRenderable* renderable() const;
    bool empty() const { return renderable() == nullptr; }
    // A loaded character (not a plain model); null otherwise.
    kesto::character::CharacterModel* character() const;
    // The plain model's, or the character body's: model, renderer and animation player. Null
    // when there is none (the player also for a model loaded without one).
    const tavi::M2Model* model() const;
    tavi::ModelRenderer* renderer() const;
    tavi::AnimationPlayer* player() const;
    // Archive path of the shown model (the body model for a character); empty when nothing is.
    const std::string& path() const { return modelPath; }

    // One frame: the animation advances by `ms` unless paused, bones and skinning follow (a
    // character also moves its attachments).
    void update(float ms);
    // True while the picture changes by itself from frame to frame: a player that is not
    // paused and has an animation with length or a global sequence to run (a crystal turning
    // on one, a banner), the body's or an attached item's.
    bool moving() const;
    // The viewport's lighting switch, for the body and (plain model) its renderer.
    void setLighting(bool on);
    // The bones of the shown pose; empty without a player.
    const std::vector<tavi::BoneState>& boneStates() const;

    // A plain model's parts; the renderer and the player point into the model.
    struct PlainParts {
        std::unique_ptr<tavi::M2Model> model;
        std::unique_ptr<tavi::ModelRenderer> renderer;
        std::unique_ptr<tavi::AnimationPlayer> player;  // may be null
        std::string path;
    };

    // What is shown is replaced as a whole (by the loader, or by a caller that shows a plain
    // model in another form, as the export tests do to show one without its player).
    void clear();
    void setPlain(PlainParts parts);
    void setCharacter(std::unique_ptr<kesto::character::CharacterModel> character, std::string path);
    // The plain model's parts handed back; nothing is shown afterwards (empty parts for a
    // character).
    PlainParts takePlain();

private:
    // Order matters for destruction: the player and renderer point into the model.
    std::unique_ptr<tavi::M2Model> plainModel;
    std::unique_ptr<tavi::ModelRenderer> plainRenderer;
    std::unique_ptr<tavi::AnimationPlayer> plainPlayer;
    std::unique_ptr<kesto::character::CharacterModel> characterModel;
    std::string modelPath;
};

}  // namespace kesto::core

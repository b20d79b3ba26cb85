// CharacterModel: a playable-race character assembled from the client's tables and files — the
// race's body model, its skin atlas (base skin, face, facial hair, scalp, underwear and worn
// armour, composed by TextureCompositor), the hair and second skin textures, the body geosets
// the appearance and the equipment select, and item models attached to body bones. Drawn
// through IRenderable like a plain model; its own AnimationPlayer drives the body's skinning.
//
// Ownership: the character owns its body model, renderer, player, the appearance, equipment,
// compositor and attachment parts, and shares its textures with the renderer (the GPU objects
// go with their last holder). The game database is borrowed and must outlive the character.
// Appearance and equipment changes take effect at the next rebuild(). Main thread; loading,
// rebuilding, update and draw need the GL context.
//
// Replaceable texture numbers of the body's texture table: 1 the skin atlas, 2 the cape,
// 6 the hair, 8 the second skin texture. Times are ms.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "character/AppearanceResolver.h"
#include "character/AttachmentManager.h"
#include "character/EquipmentManager.h"
#include "character/TextureCompositor.h"
#include "engine/AnimationPlayer.h"
#include "engine/IRenderable.h"
#include "util/Logger.h"
#include "engine/M2Model.h"
#include "engine/ModelRenderer.h"
#include "util/OwnedTexture.h"

namespace kesto::wow {
class GameDatabase;
class MpqChain;
}  // namespace kesto::wow

namespace kesto::character {

class CharacterModel : public tavi::IRenderable {
public:
    explicit CharacterModel(const kesto::wow::GameDatabase& db);
    ~CharacterModel() override;
    CharacterModel(const CharacterModel&) = delete;
    CharacterModel& operator=(const CharacterModel&) = delete;

    // The body model of the race and gender (ChrRaces -> CreatureDisplayInfo ->
    // CreatureModelData), loaded with loadFromPath.
    bool load(unsigned race, unsigned gender, kesto::wow::MpqChain& chain);
    // That body model's archive path (".mdx" in the table read as ".m2"); empty (one error
    // line) when a table has no row.
    std::string resolveModelPath(unsigned race, unsigned gender) const;
    // Loads the body at `path` for the race and gender and builds textures, geosets and
    // attachments from the current appearance and equipment. False leaves the character empty.
    bool loadFromPath(const std::string& path, unsigned race, unsigned gender, kesto::wow::MpqChain& chain);

    // Copies all seven fields, race and gender included.
    void setAppearance(const AppearanceOptions& options) { appearance = options; }
    // Equips the item-table entry (display id, inventory type, sheathe); an id not in the
    // table is warned about and changes nothing.
    void equipItem(CharSlot slot, unsigned itemId);
    // Item id 0: how an NPC's outfit is worn (these items are not saved with the character).
    void equipItemByDisplayId(CharSlot slot, unsigned displayId, InventorySlot inventoryType);
    void unequipItem(CharSlot slot) { equipment.unequip(slot); }
    void clearEquipment() { equipment.clearAll(); }

    // Textures, then geosets, then attachments; nothing while empty.
    void rebuild(kesto::wow::MpqChain& chain);
    void rebuildTextures(kesto::wow::MpqChain& chain);
    void rebuildGeosets();
    void rebuildAttachments(kesto::wow::MpqChain& chain);

    // Animation control, forwarded to the player (no-ops and neutral answers without one).
    void setAnimation(int index);
    bool setAnimationById(uint16_t animId);
    void togglePause();
    bool isPaused() const;
    int currentAnimIndex() const;
    int animationCount() const;
    // Advances the body's animation (unless paused), skins the body and advances the
    // attachments' own animations.
    void update(float dtMs);
    // The player's evaluated bones; an empty list without a player.
    const std::vector<tavi::BoneState>& boneStates() const;

    // Choices the tables offer for the current race and gender (faces: for the current skin
    // colour), as AppearanceResolver counts them.
    int skinColorCount() const;
    int faceCount() const;
    int hairStyleCount() const;
    int hairColorCount() const;
    int facialHairCount() const;

    // IRenderable: the body and, with a player, its attachments on their bones.
    void draw(const mg_mat4& viewProj) override;
    tavi::util::BoundingBox boundingBox() const override;  // zeros without a renderer
    bool isLoaded() const override { return loaded; }

    // Read access for the panels, the exporters and the configuration saver; null while empty.
    const tavi::M2Model* getModel() const { return model.get(); }
    tavi::ModelRenderer* getRenderer() { return renderer.get(); }
    const tavi::ModelRenderer* getRenderer() const { return renderer.get(); }
    tavi::AnimationPlayer* getPlayer() { return player.get(); }
    const tavi::AnimationPlayer* getPlayer() const { return player.get(); }
    const std::string& getModelPath() const { return modelPath; }
    const AppearanceOptions& getAppearance() const { return appearance; }
    const EquipmentManager& getEquipment() const { return equipment; }
    // The attached item models, each with its model, renderer, bone and offset (placed with
    // attachmentTransform and boneStates()).
    const AttachmentManager& getAttachments() const { return attachments; }
    // The last composed skin atlas on the CPU side (TextureCompositor::atlasPixels).
    const TextureCompositor& getCompositor() const { return compositor; }
    const std::shared_ptr<tavi::OwnedTexture>& getSkinTexture() const { return skinTexture; }
    const std::shared_ptr<tavi::OwnedTexture>& getHairTexture() const { return hairTexture; }
    const GeosetVisibility& getGeosets() const { return geosets; }

private:
    void unload();

    const kesto::wow::GameDatabase* db;
    AppearanceResolver resolver;
    EquipmentManager equipment;
    TextureCompositor compositor;
    AttachmentManager attachments;
    std::unique_ptr<tavi::M2Model> model;
    std::unique_ptr<tavi::ModelRenderer> renderer;  // points into `model`
    std::unique_ptr<tavi::AnimationPlayer> player;  // points into `model`
    std::string modelPath;
    std::shared_ptr<tavi::OwnedTexture> skinTexture;
    std::shared_ptr<tavi::OwnedTexture> hairTexture;
    AppearanceOptions appearance;
    GeosetVisibility geosets;
    bool loaded = false;
    tavi::util::Logger log{"CharacterModel", 1};
};

}  // namespace kesto::character

// CharacterModel: a playable-race character assembled from the client's tables and files — the
// race's body model, its skin atlas (base skin, face, facial hair, scalp, underwear and worn
// armour, composed by TextureCompositor, or an NPC's baked skin that holds all of them), the
// hair and second skin textures, the body geosets the appearance and the equipment select, and
// item models attached to body bones. Drawn through IRenderable like a plain model; its own
// AnimationPlayer drives the body's skinning.
//
// Ownership: the character owns its body model, renderer, player, the appearance, equipment,
// compositor and attachment parts, and shares its textures with the renderer (the GPU objects
// go with their last holder). The game database is borrowed and must outlive the character.
// Appearance and equipment changes take effect at the next rebuild(). Main thread; loading,
// rebuilding, update and draw need the GL context.
//
// Replaceable texture numbers of the body's texture table: 1 the body skin (the composed
// atlas, or an NPC's baked skin while it is worn), 2 the cape, 6 the hair, 8 the second skin
// texture. Times are ms.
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

    // Every change of appearance or equipment below also takes off a baked skin: it shows
    // the NPC as it was baked and would no longer match.
    // Copies all seven fields, race and gender included.
    void setAppearance(const AppearanceOptions& options);
    // Equips the item-table entry (display id, inventory type, sheathe); an id not in the
    // table is warned about and changes nothing.
    void equipItem(CharSlot slot, unsigned itemId);
    // Item id 0: how an NPC's outfit is worn (these items are not saved with the character).
    void equipItemByDisplayId(CharSlot slot, unsigned displayId, InventorySlot inventoryType);
    void unequipItem(CharSlot slot);
    void clearEquipment();
    // An NPC's baked skin (archive path of a BLP that already holds skin, face, underwear and
    // armour): from the next rebuild on, the body wears it instead of the composed atlas, as
    // long as the file reads and decodes; otherwise the atlas is composed. Empty: none.
    void setBakedSkin(const std::string& path) { bakedSkinPath = path; }
    const std::string& getBakedSkinPath() const { return bakedSkinPath; }
    // The last texture build put the baked skin on the body.
    bool wearsBakedSkin() const { return !bakedSkin.rgba.empty(); }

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
    // The body skin as shown (replaceable texture 1), in the atlas's pixel layout: the baked
    // skin while it is worn, else the last composed atlas. Null pixels before the first
    // texture build. Valid until the next rebuild.
    struct SkinImage {
        int width = 0;
        int height = 0;
        const uint8_t* rgba = nullptr;  // width x height x 4 bytes
    };
    SkinImage skinImage() const;
    const std::shared_ptr<tavi::OwnedTexture>& getSkinTexture() const { return skinTexture; }
    const std::shared_ptr<tavi::OwnedTexture>& getHairTexture() const { return hairTexture; }
    const GeosetVisibility& getGeosets() const { return geosets; }

private:
    void unload();
    // Puts the baked skin on the body; false (warned when one is named) when there is none
    // to wear.
    bool wearBakedSkin(kesto::wow::MpqChain& chain);
    // Composes the atlas from the appearance's sections and the armour and puts it on the
    // body; without a skin section (`neutralBase`) the armour goes over a neutral base.
    void composeSkin(const AppearanceTextures& textures, bool neutralBase, kesto::wow::MpqChain& chain);
    void loadHairAndCape(const AppearanceTextures& textures, kesto::wow::MpqChain& chain);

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
    std::string bakedSkinPath;
    kesto::wow::BlpImage bakedSkin;  // its pixels while worn, else empty
    AppearanceOptions appearance;
    GeosetVisibility geosets;
    bool loaded = false;
    tavi::util::Logger log{"CharacterModel", 1};
};

}  // namespace kesto::character

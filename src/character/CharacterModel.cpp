/*
 * Assembles a dressed character: it finds and loads the body model, then derives the skin
 * textures, visible geosets and attached items from the current appearance and equipment. The
 * appearance and equipment setters only record a choice; the textures, geosets and items follow
 * when rebuild runs, which loadFromPath does once by itself. The body skin is either a baked
 * picture or composed in layers, and a recorded change of look drops the baked path so that the
 * next rebuild composes. Per frame, update computes the bone states that draw then uses for the
 * body and its items.
 */
#include "character/CharacterModel.h"

#include <array>

#include "wow/BlpLoader.h"
#include "wow/GameDatabase.h"
#include "wow/MpqChain.h"

namespace kesto::character {

namespace {

// ChrRaces cells with the CreatureDisplayInfo id of the race's male and female body.
constexpr uint32_t RACE_MALE_DISPLAY = 4, RACE_FEMALE_DISPLAY = 5;
constexpr uint32_t DISPLAY_MODEL = 1;     // CreatureDisplayInfo -> CreatureModelData id
constexpr uint32_t MODEL_DATA_PATH = 2;   // CreatureModelData: the model's archive path

// Replaceable texture types of the body's texture table.
constexpr uint32_t TEX_SKIN = 1, TEX_CAPE = 2, TEX_HAIR = 6, TEX_SKIN_EXTRA = 8;

// What the armour is drawn over when the race and gender have no skin section: an even grey,
// opaque so that the body is not drawn in transparent black.
constexpr std::array<uint8_t, 4> NEUTRAL_BASE = {128, 128, 128, 255};

}  // namespace

CharacterModel::CharacterModel(const kesto::wow::GameDatabase& database)
    : db(&database), resolver(database), equipment(database) {}

CharacterModel::~CharacterModel() = default;

// --- body -----------------------------------------------------------------------------------

std::string CharacterModel::resolveModelPath(unsigned race, unsigned gender) const {
    // Follows ChrRaces to CreatureDisplayInfo to CreatureModelData, the id read from one row being
    // the key into the next table. A broken link logs one error and returns an empty path, which
    // load takes as failure.
    const std::optional<uint32_t> raceRow = db->findChrRaceById(race);
    if (!raceRow) {
        log.error("Race ID %u not found", race);
        return {};
    }
    // Any gender other than 0 takes the female body, 2 as well as 1.
    const uint32_t displayId = db->chrRaces.cell(*raceRow, gender == 0 ? RACE_MALE_DISPLAY : RACE_FEMALE_DISPLAY);
    const std::optional<uint32_t> displayRow = db->findCreatureDisplayInfoById(displayId);
    if (!displayRow) {
        log.error("Display ID %u not found for race %u sex %u", displayId, race, gender);
        return {};
    }
    const uint32_t modelId = db->creatureDisplayInfo.cell(*displayRow, DISPLAY_MODEL);
    const std::optional<uint32_t> modelRow = db->findCreatureModelDataById(modelId);
    if (!modelRow) {
        log.error("Creature model data ID %u not found", modelId);
        return {};
    }
    const std::string path = kesto::wow::archiveModelPath(db->creatureModelData.cellString(*modelRow, MODEL_DATA_PATH));
    if (path.empty()) log.error("Creature model data ID %u names no model", modelId);
    return path;
}

bool CharacterModel::load(unsigned race, unsigned gender, kesto::wow::MpqChain& chain) {
    // The path is resolved before anything is released, so an unknown race keeps the character
    // already loaded. A failure inside loadFromPath does not, because that unloads first.
    const std::string path = resolveModelPath(race, gender);
    if (path.empty()) return false;
    return loadFromPath(path, race, gender, chain);
}

void CharacterModel::unload() {
    // The player and renderer were built from the model, so they are released before it.
    // Appearance, equipment and the baked path stay as they are, so the next body loaded starts
    // from the same choices.
    attachments.clear();
    player.reset();
    renderer.reset();
    model.reset();
    skinTexture.reset();
    hairTexture.reset();
    bakedSkin = {};
    loaded = false;
}

bool CharacterModel::loadFromPath(const std::string& path, unsigned race, unsigned gender,
                                  kesto::wow::MpqChain& chain) {
    unload();
    std::optional<std::vector<uint8_t>> bytes = chain.readFile(path);
    if (!bytes) {
        log.error("Could not read character M2: %s", path.c_str());
        return false;
    }
    std::optional<tavi::M2Model> parsed = tavi::parseM2(std::move(*bytes));
    if (!parsed) {
        log.error("Failed to parse character M2: %s", path.c_str());
        return false;
    }
    model = std::make_unique<tavi::M2Model>(std::move(*parsed));
    modelPath = path;
    // Only gender and race are replaced. The other choices carry over and may have no row for the
    // new body, which the resolver treats as missing sections.
    appearance.gender = gender;
    appearance.race = race;

    renderer = std::make_unique<tavi::ModelRenderer>();
    std::vector<std::shared_ptr<tavi::OwnedTexture>> textures;
    textures.reserve(model->textures.size());
    for (const tavi::M2Model::TextureInfo& t : model->textures)
        textures.push_back(t.type == 0 && !t.filename.empty() ? kesto::wow::loadBlpTexture(chain, t.filename)
                                                              : nullptr);
    if (!renderer->load(*model, std::move(textures))) {
        log.error("Failed to build character renderer");
        renderer.reset();
        model.reset();
        return false;
    }

    player = std::make_unique<tavi::AnimationPlayer>(model.get());
    // The lambda copies the database pointer instead of capturing this, so looking up a name needs
    // only the database to stay alive.
    const kesto::wow::GameDatabase* database = db;
    player->nameResolver = [database](uint16_t id) { return std::string(database->animNameById(id)); };
    if (!model->sequences.empty()) player->setAnimation(0);

    // Set before the rebuild, which returns at once while loaded is false.
    loaded = true;
    rebuild(chain);
    log.info("Character loaded: %s (race %u, sex %u)", model->name.c_str(), race, gender);
    return true;
}

// --- equipment ------------------------------------------------------------------------------

void CharacterModel::setAppearance(const AppearanceOptions& options) {
    // The whole set is replaced, race and gender too, but the loaded model stays: showing another
    // race's body takes a new load.
    appearance = options;
    // A baked skin is a picture of one fixed look. If its path stayed, rebuild would go on wearing
    // it and the new choices would not show on the skin.
    bakedSkinPath.clear();
}

void CharacterModel::equipItem(CharSlot slot, unsigned itemId) {
    const kesto::wow::ItemEntry* item = db->findItemById(itemId);
    if (!item) {
        log.warn("Item ID %u not found in item cache", itemId);
        // An unknown item leaves the slot as it was and keeps the baked skin.
        return;
    }
    equipment.equip(slot, itemId, item->displayId, InventorySlot(item->inventoryType), SheatheType(item->sheathType));
    bakedSkinPath.clear();
}

void CharacterModel::equipItemByDisplayId(CharSlot slot, unsigned displayId, InventorySlot inventoryType) {
    equipment.equip(slot, 0, displayId, inventoryType, SheatheType::None);
    bakedSkinPath.clear();
}

void CharacterModel::unequipItem(CharSlot slot) {
    equipment.unequip(slot);
    bakedSkinPath.clear();
}

void CharacterModel::clearEquipment() {
    equipment.clearAll();
    bakedSkinPath.clear();
}

// --- rebuild --------------------------------------------------------------------------------

void CharacterModel::rebuild(kesto::wow::MpqChain& chain) {
    if (!loaded) return;
    rebuildTextures(chain);
    rebuildGeosets();
    rebuildAttachments(chain);
}

void CharacterModel::rebuildTextures(kesto::wow::MpqChain& chain) {
    const std::optional<AppearanceTextures> resolved = resolver.resolveTextures(appearance);
    const AppearanceTextures t = resolved.value_or(AppearanceTextures{});  // the resolver warned of a miss
    // wearBakedSkin returns false both when no path is set and when the picture is unusable, and
    // either way the skin is composed. Hair and cape textures lie outside this choice and are
    // loaded in both cases.
    if (!wearBakedSkin(chain)) composeSkin(t, !resolved, chain);
    loadHairAndCape(t, chain);
}

bool CharacterModel::wearBakedSkin(kesto::wow::MpqChain& chain) {
    // Dropped first, so that an absent or failed bake leaves no old pixels behind.
    bakedSkin = {};
    if (bakedSkinPath.empty()) return false;
    std::optional<kesto::wow::BlpImage> image = loadBlpPixels(chain, bakedSkinPath);
    // Starts with id 0 and keeps it when there is no image, so the one test below covers both an
    // unread picture and a texture that was not made.
    mg_texture_t texture = {};
    if (image)
        mg_texture_create(&texture, int(image->width), int(image->height), 4, image->rgba.data(), MG_FILTER_LINEAR,
                          MG_WRAP_CLAMP);
    if (texture.id == 0) {
        log.warn("Baked skin not usable, composing the body skin instead: %s", bakedSkinPath.c_str());
        return false;
    }
    // Moved only after the texture has been made from these pixels; the kept copy is what
    // skinImage hands out.
    bakedSkin = std::move(*image);
    // Clamped like the atlas: the baked skin has the atlas's regions.
    skinTexture = std::make_shared<tavi::OwnedTexture>(texture, /*clampEdges=*/true);
    if (renderer) renderer->setReplaceableTexture(TEX_SKIN, skinTexture);
    log.info("Body skin: baked %s (%ux%u)", bakedSkinPath.c_str(), bakedSkin.width, bakedSkin.height);
    return true;
}

void CharacterModel::composeSkin(const AppearanceTextures& t, bool neutralBase, kesto::wow::MpqChain& chain) {
    compositor.reset();
    if (neutralBase) {
        compositor.setBaseFill(NEUTRAL_BASE);
        log.info("No skin section: the armour is drawn over a neutral base");
    }
    if (!t.skin.empty()) compositor.setBaseSkin(t.skin);
    // Body layers: underwear and face 1, facial hair 2, scalp 3; armour starts at 10.
    compositor.addLayer(CharRegion::LegUpper, t.underwearPelvis, 1);
    compositor.addLayer(CharRegion::TorsoUpper, t.underwearTorso, 1);
    compositor.addLayer(CharRegion::FaceLower, t.faceLower, 1);
    compositor.addLayer(CharRegion::FaceUpper, t.faceUpper, 1);
    compositor.addLayer(CharRegion::FaceLower, t.facialHairLower, 2);
    compositor.addLayer(CharRegion::FaceUpper, t.facialHairUpper, 2);
    const std::optional<HairGeoset> hair = resolver.resolveHairGeoset(appearance.race, appearance.gender,
                                                                      appearance.hairStyle);
    // The scalp layers are added when the style's show-scalp cell is 0 or the style has no row at
    // all; a nonzero cell, such as 1, leaves them out.
    if (!hair || !hair->showScalp) {
        compositor.addLayer(CharRegion::FaceLower, t.scalpLower, 3);
        compositor.addLayer(CharRegion::FaceUpper, t.scalpUpper, 3);
    }
    equipment.addTextureLayers(compositor, appearance.gender, chain);

    const mg_texture_t atlas = compositor.compose(chain);
    // Clamped on both axes whatever the body's texture record says: the atlas regions end at
    // its edges, and a repeat would bleed the opposite side into them.
    skinTexture = atlas.id != 0 ? std::make_shared<tavi::OwnedTexture>(atlas, /*clampEdges=*/true) : nullptr;
    if (renderer && skinTexture) renderer->setReplaceableTexture(TEX_SKIN, skinTexture);
}

void CharacterModel::loadHairAndCape(const AppearanceTextures& t, kesto::wow::MpqChain& chain) {
    hairTexture.reset();
    if (!t.hair.empty()) {
        hairTexture = kesto::wow::loadBlpTexture(chain, t.hair);
        if (renderer && hairTexture) renderer->setReplaceableTexture(TEX_HAIR, hairTexture);
    }
    if (!t.skinExtra.empty() && renderer) {
        if (std::shared_ptr<tavi::OwnedTexture> extra = kesto::wow::loadBlpTexture(chain, t.skinExtra))
            renderer->setReplaceableTexture(TEX_SKIN_EXTRA, extra);
    }

    const std::string capePath = equipment.capeTexturePath();
    if (capePath.empty() || !renderer) return;
    if (std::shared_ptr<tavi::OwnedTexture> capeTexture = kesto::wow::loadBlpTexture(chain, capePath))
        renderer->setReplaceableTexture(TEX_CAPE, capeTexture);
}

// Returns a view, not a copy: the pixels belong to bakedSkin or to the compositor, so the result
// must not be kept across a rebuild or an unload.
CharacterModel::SkinImage CharacterModel::skinImage() const {
    if (wearsBakedSkin()) return {int(bakedSkin.width), int(bakedSkin.height), bakedSkin.rgba.data()};
    const std::vector<uint8_t>& atlas = compositor.atlasPixels();
    const int size = TextureCompositor::ATLAS_SIZE;
    // Four bytes per pixel. An atlas of another size, such as an empty one, gives an empty result
    // rather than a pointer to fewer bytes than the size promises.
    if (atlas.size() != size_t(size) * size_t(size) * 4) return {};
    return {size, size, atlas.data()};
}

void CharacterModel::rebuildGeosets() {
    if (!renderer) return;
    geosets = equipment.computeGeosets(appearance, resolver);
    if (!model || model->views.empty()) return;
    // Only the submeshes of the first view are switched. Visibility goes by id, so submeshes that
    // share an id are shown or hidden together.
    for (const tavi::M2Submesh& submesh : model->views[0].submeshes)
        renderer->setGeosetVisible(submesh.id, geosets.isVisible(submesh.id));
}

// Reloads all item models even when a single slot changed. Race and gender are passed along
// because the list of models is made for them.
void CharacterModel::rebuildAttachments(kesto::wow::MpqChain& chain) {
    if (!model) return;
    const std::vector<EquipmentManager::AttachmentInfo> infos =
        equipment.getAttachmentModels(appearance.race, appearance.gender);
    log.info("rebuildAttachments: %zu attachment infos", infos.size());
    for (const EquipmentManager::AttachmentInfo& info : infos)
        log.info("  slot=%d model='%s' tex='%s'", int(info.slot), info.modelPath.c_str(), info.texturePath.c_str());
    attachments.loadAttachments(*model, infos, chain);
}

// --- animation ------------------------------------------------------------------------------

void CharacterModel::setAnimation(int index) {
    if (player) player->setAnimation(index);
}

bool CharacterModel::setAnimationById(uint16_t animId) { return player && player->setAnimationById(animId); }

void CharacterModel::togglePause() {
    if (player) player->paused = !player->paused;
}

// Without a player nothing moves, which counts as paused; togglePause has no effect then.
bool CharacterModel::isPaused() const { return !player || player->paused; }

// -1 stands for no player, since 0 is a valid sequence index.
int CharacterModel::currentAnimIndex() const { return player ? player->animIndex : -1; }

int CharacterModel::animationCount() const { return player ? player->animationCount() : 0; }

void CharacterModel::update(float dtMs) {
    if (!loaded) return;
    if (player) {
        // Pausing stops only the body's clock: its skinning is still refreshed from the held pose,
        // and the items go on playing their own animations.
        if (!player->paused) player->update(dtMs);
        if (renderer) renderer->updateSkinning(player->boneStates);
    }
    attachments.update(dtMs);
}

const std::vector<tavi::BoneState>& CharacterModel::boneStates() const {
    // The function returns a reference, so the empty case needs an object that outlives the call;
    // an ordinary local vector would leave it dangling.
    static const std::vector<tavi::BoneState> NONE;
    return player ? player->boneStates : NONE;
}

// --- appearance choices ---------------------------------------------------------------------

int CharacterModel::skinColorCount() const { return resolver.countSkinColors(appearance.race, appearance.gender); }

int CharacterModel::faceCount() const {
    return resolver.countFaces(appearance.race, appearance.gender, appearance.skinColor);
}

int CharacterModel::hairStyleCount() const { return resolver.countHairStyles(appearance.race, appearance.gender); }

int CharacterModel::hairColorCount() const { return resolver.countHairColors(appearance.race, appearance.gender); }

int CharacterModel::facialHairCount() const {
    return resolver.countFacialHairStyles(appearance.race, appearance.gender);
}

// --- drawing --------------------------------------------------------------------------------

void CharacterModel::draw(const mg_mat4& viewProj) {
    if (!loaded || !renderer) return;
    if (player)
        renderer->drawAnimated(viewProj, player->animIndex, player->currentTimeMs, player->globalTimeMs);
    else
        renderer->drawAnimated(viewProj, 0, 0, 0);
    // The items need the player's bone states to find their place, so without a player only the
    // body is drawn.
    if (!player) return;
    // The items follow the body's lighting switch, which the viewport sets on the body.
    for (const std::unique_ptr<Attachment>& a : attachments.getAttachments())
        if (a->renderer) a->renderer->lighting = renderer->lighting;
    // These are the states update last skinned the body with, so the items sit on the pose being
    // drawn.
    attachments.draw(viewProj, player->boneStates);
}

tavi::util::BoundingBox CharacterModel::boundingBox() const {
    return renderer ? renderer->bounds : tavi::util::BoundingBox{};
}

}  // namespace kesto::character

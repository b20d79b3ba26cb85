/*
 * Turns model, NPC and item requests into something drawable by joining client table rows with
 * archive files. A model load first drops what is shown, then takes the character route for a body
 * model whose race the tables know, else the plain route, which parses the file, builds a renderer
 * and fills replaceable textures from creature rows. An item request dresses the shown character,
 * loads the item's own model, or checks the item against the default body before loading that
 * body. Textures of a plain load and its table skins share one map that lasts until the next
 * unload.
 */
#include "core/ModelLoader.h"

#include <algorithm>
#include <cctype>

#include "character/CharacterModel.h"
#include "engine/AnimationPlayer.h"
#include "engine/M2Model.h"
#include "engine/ModelRenderer.h"
#include "util/OwnedTexture.h"
#include "minigl/mg_gpu.h"
#include "wow/BlpLoader.h"
#include "wow/BlpTexture.h"
#include "wow/GameDatabase.h"
#include "wow/MpqChain.h"
#include "wow/TableColumns.h"

namespace kesto::app {

using kesto::character::CharSlot;
using kesto::character::InventorySlot;
using tavi::util::Outcome;
namespace cols = kesto::wow::columns;

static std::string lowerCopy(std::string s) {
    // The cast matters: tolower is undefined for a negative char, which a non-ASCII byte can be.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool isCharacterModel(const std::string& path) {
    static const char PREFIX[] = "character/";
    if (path.size() < 10) return false;
    // The ten characters include the separator, so "Characters\x" fails at index 9, where an 's'
    // stands in place of the slash. The length check above keeps path[i] in range.
    for (size_t i = 0; i < 10; ++i) {
        char c = path[i] == '\\' ? '/' : char(std::tolower(static_cast<unsigned char>(path[i])));
        if (c != PREFIX[i]) return false;
    }
    return true;
}

std::optional<RaceGender> detectCharacterRaceGender(const kesto::wow::GameDatabase& db, const std::string& path) {
    std::string lower = lowerCopy(path);
    std::replace(lower.begin(), lower.end(), '\\', '/');
    RaceGender rg;
    // The test is for "female" because that word contains "male"; looking for "male" would match
    // both.
    rg.gender = lower.find("female") != std::string::npos ? 1 : 0;
    for (uint32_t row = 0; row < db.chrRaces.recordCount; ++row) {
        std::string folder = lowerCopy(std::string(db.chrRaces.cellString(row, cols::ChrRaces::CLIENT_FILE_STRING)));
        // An empty folder name must be skipped, since find returns 0 for an empty string and the
        // row would match every path. Otherwise the first row whose name occurs anywhere in the
        // path decides.
        if (folder.empty() || lower.find(folder) == std::string::npos) continue;
        rg.race = db.chrRaces.cell(row, cols::ChrRaces::ID);
        // A matching row with id 0 ends the search rather than moving on to later rows; load then
        // shows the file as a plain model.
        if (rg.race == 0) return std::nullopt;
        return rg;
    }
    return std::nullopt;
}

std::string bakedNpcSkinPath(std::string_view bakeName) {
    if (bakeName.empty()) return {};
    std::string path = "Textures\\BakedNpcTextures\\" + std::string(bakeName);
    const size_t sep = path.find_last_of("\\/");
    // The prefix guarantees that sep is found, and searching from it ignores dots in folder names.
    // "abc" becomes "Textures\BakedNpcTextures\abc.blp", while "abc.blp" gets nothing added.
    if (path.find('.', sep) == std::string::npos) path += ".blp";
    return path;
}

std::string creatureModelKey(const std::string& path) {
    std::string key = lowerCopy(path);
    std::replace(key.begin(), key.end(), '/', '\\');
    size_t dot = key.rfind('.');
    size_t sep = key.find_last_of('\\');
    // A dot counts as an extension only after the last separator, so "a.b\wolf" stays whole.
    // "Creature/Wolf/Wolf.m2" and "Creature\Wolf\Wolf.mdx" both give "creature\wolf\wolf", which
    // lets a loaded path match a table name with another extension.
    if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) key.resize(dot);
    return key;
}

std::optional<uint32_t> creatureDisplayRow(const kesto::wow::GameDatabase& db, const std::string& modelPath,
                                           std::optional<uint32_t> displayId, const tavi::util::Logger& log) {
    // An id that is not in the table is no failure: it is logged and the search by model below
    // takes over.
    if (displayId) {
        if (auto row = db.findCreatureDisplayInfoById(*displayId)) return row;
        log.debug("CreatureDisplayInfo %u not found", *displayId);
    }
    const std::string key = creatureModelKey(modelPath);
    const kesto::wow::DbcFile& cmd = db.creatureModelData;
    std::optional<uint32_t> modelDataId;
    for (uint32_t row = 0; row < cmd.recordCount; ++row) {
        // Table names go through the same normalisation as the path, so the two compare as plain
        // strings. Only the first matching row supplies the id; display rows that refer to a later
        // row with the same model name are not considered.
        if (creatureModelKey(std::string(cmd.cellString(row, cols::CreatureModelData::MODEL_NAME))) == key) {
            modelDataId = cmd.cell(row, cols::CreatureModelData::ID);
            break;
        }
    }
    if (!modelDataId) {
        log.debug("No CreatureModelData entry for: %s", modelPath.c_str());
        return std::nullopt;
    }
    const kesto::wow::DbcFile& cdi = db.creatureDisplayInfo;
    for (uint32_t row = 0; row < cdi.recordCount; ++row)
        if (cdi.cell(row, cols::CreatureDisplayInfo::MODEL_ID) == *modelDataId) return row;
    log.debug("No CreatureDisplayInfo for modelData %u", *modelDataId);
    return std::nullopt;
}

std::array<std::string, 3> creatureSkinPaths(const kesto::wow::GameDatabase& db, const std::string& modelPath,
                                             uint32_t displayRow) {
    std::array<std::string, 3> paths;
    const std::string base = tavi::m2BasePath(modelPath);
    for (uint32_t i = 0; i < 3; ++i) {
        std::string_view name = db.creatureDisplayInfo.cellString(displayRow, cols::CreatureDisplayInfo::TEXTURE_VARIATION + i);
        // The cell holds a name without folder or extension, so both are added here. An empty cell
        // leaves its own element empty instead of closing the gap, because the index later selects
        // the texture type.
        if (!name.empty()) paths[i] = base + std::string(name) + ".blp";
    }
    return paths;
}

namespace {

// File name without folder and extension, lower case: how ItemDisplayInfo names a model
// (usually ".mdx") is matched with the archive path that was loaded (".m2").
std::string modelStem(std::string_view path) {
    size_t sep = path.find_last_of("\\/");
    if (sep != std::string_view::npos) path.remove_prefix(sep + 1);
    size_t dot = path.rfind('.');
    if (dot != std::string_view::npos) path = path.substr(0, dot);
    return lowerCopy(std::string(path));
}

}  // namespace

std::string itemTexturePath(const kesto::wow::GameDatabase& db, const std::string& modelPath, uint32_t displayRow) {
    const kesto::wow::DbcFile& idi = db.itemDisplayInfo;
    // The left and right models (two for shoulders) each have their own texture.
    using namespace cols::ItemDisplayInfo;
    uint32_t first = MODEL_TEXTURE, second = MODEL_TEXTURE + 1;
    const std::string stem = modelStem(modelPath);
    // The order is swapped only when the second name matches and the first does not. With
    // "LPad.mdx" and "RPad.mdx" in the row, loading "RPad.m2" tries the second texture first. If
    // both names match, or neither does, the first texture keeps priority.
    if (modelStem(idi.cellString(displayRow, MODEL_NAME)) != stem &&
        modelStem(idi.cellString(displayRow, MODEL_NAME + 1)) == stem)
        std::swap(first, second);
    std::string_view name = idi.cellString(displayRow, first);
    if (name.empty()) name = idi.cellString(displayRow, second);
    if (name.empty()) return {};
    return tavi::m2BasePath(modelPath) + std::string(name) + ".blp";
}

namespace {

// Reads, decodes and uploads one BLP named in a client table (4 channels, linear filter, repeat
// wrap), with the table texture's own messages.
std::shared_ptr<tavi::OwnedTexture> uploadTableTexture(const kesto::wow::MpqChain& mpq, const tavi::util::Logger& log,
                                                       const std::string& path, const char* kind) {
    // A file that is absent is logged at debug level, one that is there but cannot be decoded or
    // uploaded as a warning; the caller gets null in each case and leaves that texture unset.
    auto bytes = mpq.readFile(path);
    if (!bytes) {
        std::string capitalised = kind;
        if (!capitalised.empty()) capitalised[0] = char(std::toupper(static_cast<unsigned char>(capitalised[0])));
        log.debug("%s texture not found: %s", capitalised.c_str(), path.c_str());
        return nullptr;
    }
    auto image = kesto::wow::decodeBlp(*bytes);
    // The size and pixel checks come before the upload, so that mg_texture_create is not handed an
    // empty image.
    if (!image || image->rgba.empty() || image->width == 0 || image->height == 0) {
        log.warn("Failed to decode %s texture: %s", kind, path.c_str());
        return nullptr;
    }
    mg_texture_t tex = {};
    mg_texture_create(&tex, int(image->width), int(image->height), 4, image->rgba.data(), MG_FILTER_LINEAR,
                      MG_WRAP_REPEAT);
    if (tex.id == 0) {
        log.warn("Failed to upload %s texture: %s", kind, path.c_str());  // mg_texture said why
        return nullptr;
    }
    // The owner is made only once the id is known to be non-zero, so there is no OwnedTexture
    // around a texture that was not created.
    return std::make_shared<tavi::OwnedTexture>(tex);
}

// Archive lookups ignore case and accept either separator; so does the per-load texture table.
std::string textureKey(const std::string& path) {
    std::string key = lowerCopy(path);
    std::replace(key.begin(), key.end(), '/', '\\');
    return key;
}

}  // namespace

ModelLoader::ModelLoader(kesto::wow::MpqChain& chain, kesto::wow::GameDatabase& db) : mpq(chain), gameData(db) {}

ModelLoader::~ModelLoader() { unloadModel(); }

// The map shares ownership of its textures, so it is emptied together with the model; otherwise
// entries would stay alive with nothing shown. This does not run onModelChanged: a caller that
// unloads without loading has to update the interface itself.
void ModelLoader::unloadModel() {
    shownModel.clear();
    loadTextures.clear();
}

void ModelLoader::notifyChanged() {
    // Calling an empty std::function throws, so both callbacks are tested and may be left unset.
    if (onModelChanged) onModelChanged();
}

void ModelLoader::status(const std::string& text) {
    if (onStatus) onStatus(text);
}

// The interface is told of failures too, because load has already dropped the previous model by
// the time one can occur.
Outcome ModelLoader::failed(const std::string& text) {
    log.error("%s", text.c_str());
    notifyChanged();
    return Outcome::failure(text);
}

// "A/B.blp" and "a\b.blp" share one entry. The first request for a key decides the loading route
// and the messages; a later one gets the stored result, whatever its kind.
std::shared_ptr<tavi::OwnedTexture> ModelLoader::texture(const std::string& path, const char* kind) {
    const std::string key = textureKey(path);
    auto found = loadTextures.find(key);
    if (found != loadTextures.end()) return found->second;
    std::shared_ptr<tavi::OwnedTexture> tex =
        kind ? uploadTableTexture(mpq, log, path, kind) : kesto::wow::loadBlpTexture(mpq, path);
    loadTextures.emplace(key, tex);
    return tex;
}

Outcome ModelLoader::loadModel(const std::string& path) { return load(path, std::nullopt); }

Outcome ModelLoader::load(const std::string& path, std::optional<uint32_t> displayId) {
    // Unloading comes first, so a failed load leaves nothing shown, and the texture map starts
    // empty for the new model.
    unloadModel();
    // A body model still loads without game data or a matching race, but as a plain model, which
    // cannot be dressed.
    if (isCharacterModel(path) && hasGameData) {
        if (auto rg = detectCharacterRaceGender(gameData, path)) return loadCharacter(path, rg->race, rg->gender);
    }
    return loadPlainModel(path, displayId);
}

Outcome ModelLoader::loadCharacter(const std::string& path, uint32_t race, uint32_t gender) {
    auto character = std::make_unique<kesto::character::CharacterModel>(gameData);
    // The character is built in a local and handed to shownModel only on success, so a half-loaded
    // one is never shown.
    if (!character->loadFromPath(path, race, gender, mpq)) return failed("Failed to load character model: " + path);
    shownModel.setCharacter(std::move(character), path);
    log.info("Character loaded: race %u, sex %u, %s", race, gender, path.c_str());
    status("Character loaded: " + path);
    notifyChanged();
    return Outcome::ok();
}

Outcome ModelLoader::loadPlainModel(const std::string& path, std::optional<uint32_t> displayId) {
    auto bytes = mpq.readFile(path);
    if (!bytes) return failed("Could not read M2 file: " + path);
    auto parsed = tavi::parseM2(std::move(*bytes));
    if (!parsed) return failed("Failed to parse M2: " + path);
    auto model = std::make_unique<tavi::M2Model>(std::move(*parsed));
    auto renderer = std::make_unique<tavi::ModelRenderer>();

    // Holds one entry per texture of the model, in the model's order. Null placeholders keep later
    // entries at their own index: types 0, 11, 0 give texture, null, texture.
    std::vector<std::shared_ptr<tavi::OwnedTexture>> textures;
    textures.reserve(model->textures.size());
    for (const auto& info : model->textures) {
        if (info.type == 0 && !info.filename.empty())
            textures.push_back(texture(info.filename, nullptr));
        else
            textures.push_back(nullptr);  // replaceable: filled from the client tables below
    }
    if (!renderer->load(*model, std::move(textures))) {
        // The model never reaches shownModel on this route, so the textures loaded for it are
        // released now instead of at the next unload.
        loadTextures.clear();
        return failed("Failed to build renderer for: " + path);
    }

    // The player receives the address of the heap object, which stays the same when the unique_ptr
    // is moved into shownModel below.
    auto player = std::make_unique<tavi::AnimationPlayer>(model.get());
    kesto::wow::GameDatabase* db = &gameData;
    // The resolver captures the database pointer and not the loader, so the database must outlive
    // the player.
    player->nameResolver = [db](uint16_t id) { return std::string(db->animNameById(id)); };
    if (!model->sequences.empty()) player->setAnimation(0);

    // This and the log line need model and renderer before setPlain takes them; after the move
    // both local pointers are null.
    setupCreatureTextures(*model, *renderer, path, displayId);
    log.info("Model loaded: %s (%zu verts, %zu anims)", model->name.c_str(), model->vertices.size(),
             model->sequences.size());
    shownModel.setPlain({std::move(model), std::move(renderer), std::move(player), path});
    status("Model loaded: " + path);
    notifyChanged();
    return Outcome::ok();
}

void ModelLoader::setupCreatureTextures(const tavi::M2Model& model, tavi::ModelRenderer& renderer,
                                        const std::string& path, std::optional<uint32_t> displayId) {
    if (!hasGameData) return;
    // The type test comes first because creatureDisplayRow may scan two tables, which is wasted on
    // a model without a type from 11 to 13.
    bool replaceable = std::any_of(model.textures.begin(), model.textures.end(),
                                   [](const auto& t) { return t.type >= 11 && t.type <= 13; });
    if (!replaceable) return;
    std::optional<uint32_t> displayRow = creatureDisplayRow(gameData, path, displayId, log);
    if (!displayRow) return;
    const std::array<std::string, 3> skins = creatureSkinPaths(gameData, path, *displayRow);
    // Element i belongs to type 11 + i, and each skin stands alone: when only the first and third
    // can be loaded, types 11 and 13 are set and 12 is left as it was.
    for (int i = 0; i < 3; ++i) {
        if (skins[size_t(i)].empty()) continue;
        auto tex = texture(skins[size_t(i)], "creature");
        if (!tex) continue;
        renderer.setReplaceableTexture(uint32_t(11 + i), tex);
        log.info("Creature skin %d set: %s (%dx%d)", i, skins[size_t(i)].c_str(), tex->texture.width,
                 tex->texture.height);
    }
}

// Works on the model already in shownModel, so it must follow a successful plain load. The texture
// map of that load is still filled and is reused here.
void ModelLoader::setupItemTexture(uint32_t displayId) {
    const tavi::M2Model* model = shownModel.model();
    tavi::ModelRenderer* renderer = shownModel.renderer();
    if (!renderer || !model || !hasGameData) return;
    auto row = gameData.findItemDisplayInfoById(displayId);
    if (!row) return;
    const std::string texPath = itemTexturePath(gameData, shownModel.path(), *row);
    if (texPath.empty()) return;
    auto tex = texture(texPath, "item");
    if (!tex) return;
    // An item has a single texture here, so it goes to each non-zero type the model lists; type 0
    // names its own file and is left alone.
    for (const auto& info : model->textures)
        if (info.type != 0) renderer->setReplaceableTexture(info.type, tex);
    log.info("Item texture set: %s (%dx%d)", texPath.c_str(), tex->texture.width, tex->texture.height);
}

Outcome ModelLoader::loadNpc(const std::string& path, uint32_t displayId) {
    // The display id reaches the skins only on the plain route. The character route ignores it,
    // which is why the body is dressed as a separate step.
    Outcome loaded = load(path, displayId);
    if (loaded && shownModel.character()) applyNpcAppearance(displayId);
    return loaded;
}

namespace {

// The inventory type each of CreatureDisplayInfoExtra's ten item display cells stands for, in
// cell order; the slot follows from it as for any item.
constexpr InventorySlot NPC_ITEM_TYPES[10] = {
    InventorySlot::Head,  InventorySlot::Shoulder, InventorySlot::Shirt,  InventorySlot::Chest,
    InventorySlot::Waist, InventorySlot::Legs,     InventorySlot::Feet,   InventorySlot::Wrists,
    InventorySlot::Hands, InventorySlot::Tabard,
};

}  // namespace

void ModelLoader::applyNpcAppearance(uint32_t displayId) {
    kesto::character::CharacterModel* character = shownModel.character();
    if (!character || !hasGameData) return;
    const std::optional<uint32_t> displayRow = gameData.findCreatureDisplayInfoById(displayId);
    if (!displayRow) {
        log.debug("CreatureDisplayInfo %u not found", displayId);
        return;
    }
    const uint32_t extraId =
        gameData.creatureDisplayInfo.cell(*displayRow, cols::CreatureDisplayInfo::EXTENDED_DISPLAY_INFO_ID);
    if (extraId == 0) {
        log.debug("No CreatureDisplayInfoExtra for display %u", displayId);
        return;
    }
    const std::optional<uint32_t> extraRow = gameData.findCreatureDisplayInfoExtraById(extraId);
    if (!extraRow) {
        log.debug("CreatureDisplayInfoExtra %u not found", extraId);
        return;
    }
    using namespace cols::CreatureDisplayInfoExtra;
    const kesto::wow::DbcFile& extra = gameData.creatureDisplayInfoExtra;
    // The row's own race and gender cells are not used: the body model already says them.
    kesto::character::AppearanceOptions a = character->getAppearance();
    a.skinColor = extra.cell(*extraRow, SKIN_ID);
    a.face = extra.cell(*extraRow, FACE_ID);
    a.hairStyle = extra.cell(*extraRow, HAIR_STYLE_ID);
    a.hairColor = extra.cell(*extraRow, HAIR_COLOR_ID);
    a.facialHair = extra.cell(*extraRow, FACIAL_HAIR_ID);
    character->setAppearance(a);

    for (uint32_t i = 0; i < std::size(NPC_ITEM_TYPES); ++i) {
        const uint32_t itemDisplay = extra.cell(*extraRow, NPC_ITEM_DISPLAY + i);
        // A zero cell means no item in that place, so whatever the character wears there is not
        // touched.
        if (itemDisplay == 0) continue;
        InventorySlot type = NPC_ITEM_TYPES[i];
        if (type == InventorySlot::Chest) {
            // A chest whose third geoset group is set is a robe.
            const std::optional<uint32_t> row = gameData.findItemDisplayInfoById(itemDisplay);
            if (row && gameData.itemDisplayInfo.cell(*row, cols::ItemDisplayInfo::GEOSET_GROUP + 2) != 0)
                type = InventorySlot::Robe;
        }
        // The slot is worked out after the robe test, from the final type, and that same type is
        // passed on with the item. A type without a slot is skipped.
        if (const std::optional<CharSlot> slot = kesto::character::slotForInventoryType(uint32_t(type)))
            character->equipItemByDisplayId(*slot, itemDisplay, type);
    }
    // Set after the outfit: putting items on takes a baked skin off.
    character->setBakedSkin(bakedNpcSkinPath(extra.cellString(*extraRow, BAKE_NAME)));
    // One rebuild at the end covers the appearance, the items and the baked skin together, instead
    // of one for each change.
    character->rebuild(mpq);
    log.info("Applied NPC appearance: skin=%u face=%u hair=%u/%u facial=%u, extraId=%u", a.skinColor, a.face,
             a.hairStyle, a.hairColor, a.facialHair, extraId);
    if (character->wearsBakedSkin())
        log.info("NPC body skin: baked %s", character->getBakedSkinPath().c_str());
    else
        log.info("NPC body skin: composed from its parts");
}

// On success the item pointer is set and its inventory type is known to have a slot. showable and
// equipOnCharacter rely on that when they dereference slotForInventoryType without a test, so this
// check has to run before them. The entry belongs to the database.
Outcome ModelLoader::wearable(uint32_t itemId, const kesto::wow::ItemEntry*& item) {
    item = gameData.findItemById(itemId);
    if (!item) {
        log.warn("Item %u not found in item cache", itemId);
        return Outcome::failure("Unknown item id " + std::to_string(itemId));
    }
    if (!kesto::character::slotForInventoryType(item->inventoryType)) {
        log.warn("Item %u has non-equippable slot %u", itemId, item->inventoryType);
        return Outcome::failure("Item " + std::to_string(itemId) + " cannot be equipped");
    }
    return Outcome::ok();
}

Outcome ModelLoader::showable(const kesto::wow::ItemEntry& item, RaceGender body, const char* verb,
                              const char* unchanged) {
    // A trial item is filled in only for the check; neither the shown character nor the default
    // body is changed here.
    kesto::character::EquippedItem worn;
    worn.itemId = item.id;
    worn.displayId = item.displayId;
    worn.inventoryType = InventorySlot(item.inventoryType);
    worn.slot = *kesto::character::slotForInventoryType(item.inventoryType);
    const kesto::character::ItemArtCheck check =
        kesto::character::checkItemArt(gameData, mpq, worn, body.race, body.gender);
    if (check.art == kesto::character::ItemArt::Shown) return Outcome::ok();
    const std::string cannot =
        "Cannot " + std::string(verb) + " item " + std::to_string(item.id) + " (" + item.name + "): ";
    if (check.art == kesto::character::ItemArt::NoDisplayRow) {
        log.warn("Item %u (%s) has no ItemDisplayInfo row %u", item.id, item.name.c_str(), item.displayId);
        return Outcome::failure(cannot + "ItemDisplayInfo " + std::to_string(item.displayId) + " is missing; " +
                                unchanged);
    }
    // With Shown and NoDisplayRow handled above, whatever is not NoModel is reported as a texture.
    // An empty check.missing means the row names no file; otherwise it holds the name that the
    // archives lack. For verb "equip", item 7 named Cape without a model gives "Cannot equip item
    // 7 (Cape): it has no model; the character is unchanged".
    const char* lacks = check.art == kesto::character::ItemArt::NoModel ? "model" : "texture";
    if (check.missing.empty()) {
        log.warn("Item %u (%s): ItemDisplayInfo %u names no %s", item.id, item.name.c_str(), item.displayId, lacks);
        return Outcome::failure(cannot + "it has no " + lacks + "; " + unchanged);
    }
    log.warn("Item %u (%s): %s not in the archives: %s", item.id, item.name.c_str(), lacks, check.missing.c_str());
    return Outcome::failure(cannot + "its " + lacks + " is not in this installation; " + unchanged);
}

Outcome ModelLoader::equipOnShownCharacter(uint32_t itemId) {
    if (!shownModel.character()) {
        log.warn("No character shown to equip item %u on", itemId);
        return Outcome::failure("No character shown");
    }
    return equipOnCharacter(itemId, "character");
}

// Requires a shown character: the pointer is used without a test, so each caller checks first.
Outcome ModelLoader::equipOnCharacter(uint32_t itemId, const char* where) {
    kesto::character::CharacterModel* character = shownModel.character();
    const kesto::wow::ItemEntry* item = nullptr;
    if (Outcome refused = wearable(itemId, item); !refused) return refused;
    const kesto::character::AppearanceOptions& a = character->getAppearance();
    if (Outcome refused = showable(*item, {a.race, a.gender}, "equip", "the character is unchanged"); !refused)
        return refused;
    // Both refusals lie above this line, so a refused item changes nothing and needs no undoing.
    character->equipItem(*kesto::character::slotForInventoryType(item->inventoryType), itemId);
    character->rebuild(mpq);
    log.info("Equipped item %u (%s) on %s", itemId, item->name.c_str(), where);
    status("Equipped item " + std::to_string(itemId) + " (" + item->name + ") on " + where);
    return Outcome::ok();
}

Outcome ModelLoader::loadItem(const std::string& path, uint32_t itemId, uint32_t displayId) {
    // The shown character stays and wears it; the interface is not told of a new model.
    if (shownModel.character()) return equipOnCharacter(itemId, "character");
    if (!path.empty()) {
        Outcome loaded = loadModel(path);
        if (loaded && !shownModel.character()) setupItemTexture(displayId);
        return loaded;
    }
    // An item without a model of its own (armour) is previewed on the default character, when
    // it would show on it; else what is shown stays.
    const kesto::wow::ItemEntry* item = nullptr;
    // Both checks must come before loadModel, which unloads the current model at once; a refusal
    // after it would have lost what was shown.
    if (Outcome refused = wearable(itemId, item); !refused) return refused;
    // The body is derived as load will derive it, so the check is made for the race and gender
    // about to be shown. Race 1 with gender 0 stands in when the tables give no match.
    const RaceGender defaultBody = detectCharacterRaceGender(gameData, DEFAULT_CHARACTER_MODEL).value_or(RaceGender{1, 0});
    if (Outcome refused = showable(*item, defaultBody, "show", "the shown model stays"); !refused) return refused;
    if (!loadModel(DEFAULT_CHARACTER_MODEL)) {
        log.error("Failed to load default character for item preview");
        return Outcome::failure("Failed to load default character for item preview");
    }
    Outcome equipped = Outcome::ok();
    // loadModel has already run onModelChanged, but before the item was put on, so a second run
    // follows even when equipping fails.
    if (shownModel.character()) equipped = equipOnCharacter(itemId, "default character");
    notifyChanged();  // the interface sees the equipped state
    return equipped;
}

}  // namespace kesto::app

/*
 * Turns an archive path into the one shown model: either a CharacterModel, or a plain model with
 * its own renderer and animation player. load() drops the previous model first, then sends
 * character paths with a recognised race to the character branch and the rest to the plain one.
 * loadNpc() and loadItem() build on that, adding an appearance, equipment or an item texture from
 * the client tables. The accessors prefer a loaded character to the plain parts. Textures of plain
 * models are shared through a table that lasts until the next unload, and outcomes are reported
 * through the onStatus and onModelChanged callbacks.
 */
#include "app/ModelLoader.h"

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

namespace kesto::app {

using kesto::character::CharSlot;
using kesto::character::InventorySlot;

// Starts with the prefix isCharacterModel() tests for, so load() tries the character branch when
// the client tables are there.
static const char* const DEFAULT_CHARACTER = "Character\\Human\\Male\\HumanMale.m2";

static std::string lowerCopy(std::string s) {
    // The cast matters: std::tolower is undefined for negative values, which a byte above 127 can
    // be where char is signed.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Compares just the first ten characters, ignoring case and taking either separator, so
// "Character\Human\..." matches. The length test comes first because the loop indexes all ten.
bool isCharacterModel(const std::string& path) {
    static const char PREFIX[] = "character/";
    if (path.size() < 10) return false;
    for (size_t i = 0; i < 10; ++i) {
        char c = path[i] == '\\' ? '/' : char(std::tolower(static_cast<unsigned char>(path[i])));
        if (c != PREFIX[i]) return false;
    }
    return true;
}

// Searches the lowered path for the folder name in column 15 of each race row; the first hit in
// table order wins. "Character\Human\Male\HumanMale.m2" contains "human" and no "female", so it
// gives that row's race and gender 0. Without a hit load() treats the path as a plain model.
std::optional<RaceGender> detectCharacterRaceGender(const kesto::wow::GameDatabase& db, const std::string& path) {
    std::string lower = lowerCopy(path);
    std::replace(lower.begin(), lower.end(), '\\', '/');
    RaceGender rg;
    // The test is for "female" because "male" is contained in both words.
    rg.gender = lower.find("female") != std::string::npos ? 1 : 0;
    for (uint32_t row = 0; row < db.chrRaces.recordCount; ++row) {
        std::string folder = lowerCopy(std::string(db.chrRaces.cellString(row, 15)));
        if (folder.empty() || lower.find(folder) == std::string::npos) continue;
        rg.race = db.chrRaces.cell(row, 0);
        // A matching row with race id 0 ends the search without a result; later rows are not
        // tried.
        if (rg.race == 0) return std::nullopt;
        return rg;
    }
    return std::nullopt;
}

// Several types can share a slot: 5 and 20 both dress the chest. Types not listed, such as 0 or 2,
// yield no value, which the item functions report as non-equippable.
std::optional<CharSlot> charSlotForInventoryType(uint32_t t) {
    switch (t) {
        case 1: return CharSlot::Head;
        case 3: return CharSlot::Shoulder;
        case 4: return CharSlot::Shirt;
        case 5: case 20: return CharSlot::Chest;
        case 6: return CharSlot::Belt;
        case 7: return CharSlot::Pants;
        case 8: return CharSlot::Boots;
        case 9: return CharSlot::Bracers;
        case 10: return CharSlot::Gloves;
        case 13: case 15: case 17: case 21: case 25: case 26: return CharSlot::MainHand;
        case 14: case 22: case 23: return CharSlot::OffHand;
        case 16: return CharSlot::Cape;
        case 19: return CharSlot::Tabard;
        case 18: return CharSlot::Quiver;
        default: return std::nullopt;
    }
}

// Makes paths comparable whatever their case, separators or extension: "Creature/Wolf/Wolf.mdx"
// and "creature\wolf\wolf.m2" both become "creature\wolf\wolf".
std::string creatureModelKey(const std::string& path) {
    std::string key = lowerCopy(path);
    std::replace(key.begin(), key.end(), '/', '\\');
    size_t dot = key.rfind('.');
    size_t sep = key.find_last_of('\\');
    // Only a dot after the last separator starts an extension; a dot in a folder name must not cut
    // the path there.
    if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) key.resize(dot);
    return key;
}

// Returns a row index into CreatureDisplayInfo, not an id. A known displayId decides directly.
// Otherwise the model path is matched against column 2 of CreatureModelData, and the id found
// there against column 1 of CreatureDisplayInfo. The first match wins in both tables, so a model
// with several displays gets the earliest one.
std::optional<uint32_t> creatureDisplayRow(const kesto::wow::GameDatabase& db, const std::string& modelPath,
                                           std::optional<uint32_t> displayId, const tavi::util::Logger& log) {
    if (displayId) {
        // An id that is not in the table is only logged; the search by model path below still
        // runs.
        if (auto row = db.findCreatureDisplayInfoById(*displayId)) return row;
        log.debug("CreatureDisplayInfo %u not found", *displayId);
    }
    const std::string key = creatureModelKey(modelPath);
    const kesto::wow::DbcFile& cmd = db.creatureModelData;
    std::optional<uint32_t> modelDataId;
    for (uint32_t row = 0; row < cmd.recordCount; ++row) {
        if (creatureModelKey(std::string(cmd.cellString(row, 2))) == key) {
            modelDataId = cmd.cell(row, 0);
            break;
        }
    }
    if (!modelDataId) {
        log.debug("No CreatureModelData entry for: %s", modelPath.c_str());
        return std::nullopt;
    }
    const kesto::wow::DbcFile& cdi = db.creatureDisplayInfo;
    for (uint32_t row = 0; row < cdi.recordCount; ++row)
        if (cdi.cell(row, 1) == *modelDataId) return row;
    log.debug("No CreatureDisplayInfo for modelData %u", *modelDataId);
    return std::nullopt;
}

// Columns 6 to 8 hold bare texture names, completed here with the model's base path and ".blp". An
// empty cell leaves an empty string at its index, so that index i still stands for texture type 11
// + i in setupCreatureTextures().
std::array<std::string, 3> creatureSkinPaths(const kesto::wow::GameDatabase& db, const std::string& modelPath,
                                             uint32_t displayRow) {
    std::array<std::string, 3> paths;
    const std::string base = tavi::m2BasePath(modelPath);
    for (uint32_t i = 0; i < 3; ++i) {
        std::string_view name = db.creatureDisplayInfo.cellString(displayRow, 6 + i);
        if (!name.empty()) paths[i] = base + std::string(name) + ".blp";
    }
    return paths;
}

namespace {

// File name without folder and extension, lower case: how ItemDisplayInfo names a model
// (usually ".mdx") is matched with the archive path that was loaded (".m2").
std::string modelStem(std::string_view path) {
    // The folder is removed before the dot is looked for, so a dot in a folder name cannot pass
    // for the extension.
    size_t sep = path.find_last_of("\\/");
    if (sep != std::string_view::npos) path.remove_prefix(sep + 1);
    size_t dot = path.rfind('.');
    if (dot != std::string_view::npos) path = path.substr(0, dot);
    return lowerCopy(std::string(path));
}

}  // namespace

std::string itemTexturePath(const kesto::wow::GameDatabase& db, const std::string& modelPath, uint32_t displayRow) {
    const kesto::wow::DbcFile& idi = db.itemDisplayInfo;
    // Columns 1 and 2 name the left and right models (two for shoulders), 3 and 4 their textures.
    uint32_t first = 3, second = 4;
    const std::string stem = modelStem(modelPath);
    // The order is swapped only when the right name alone matches. If both columns name the loaded
    // model, or neither does, the left texture in column 3 is tried first.
    if (modelStem(idi.cellString(displayRow, 1)) != stem && modelStem(idi.cellString(displayRow, 2)) == stem)
        std::swap(first, second);
    std::string_view name = idi.cellString(displayRow, first);
    // With no texture on the preferred side the other side's is used; only when both cells are
    // empty does the caller get an empty path.
    if (name.empty()) name = idi.cellString(displayRow, second);
    if (name.empty()) return {};
    return tavi::m2BasePath(modelPath) + std::string(name) + ".blp";
}

namespace {

// Reads, decodes and uploads one BLP named in a client table (4 channels, linear filter, repeat
// wrap), with the table texture's own messages.
std::shared_ptr<tavi::OwnedTexture> uploadTableTexture(const kesto::wow::MpqChain& mpq, const tavi::util::Logger& log,
                                                       const std::string& path, const char* kind) {
    auto bytes = mpq.readFile(path);
    if (!bytes) {
        // The kind arrives in lower case for use inside a sentence; this message starts with it,
        // so "creature" becomes "Creature".
        std::string capitalised = kind;
        if (!capitalised.empty()) capitalised[0] = char(std::toupper(static_cast<unsigned char>(capitalised[0])));
        log.debug("%s texture not found: %s", capitalised.c_str(), path.c_str());
        return nullptr;
    }
    auto image = kesto::wow::decodeBlp(*bytes);
    // An image without pixels or with a zero side counts as a decoding failure, so it never
    // reaches the GPU upload.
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

// The animation player was given a raw pointer to the model and the renderer was loaded from it,
// so both go before the model does. Clearing the table gives up the loader's own shares of the
// textures. No callback is called here; that is left to the callers.
void ModelLoader::unloadModel() {
    character.reset();
    animPlayer.reset();
    renderer.reset();
    model.reset();
    loadTextures.clear();
    currentPath.clear();
}

bool ModelLoader::hasModel() const {
    return (character && character->isLoaded()) || (renderer && renderer->isLoaded());
}

// The pointer is borrowed and becomes invalid at the next unload. Null means nothing is loaded.
tavi::IRenderable* ModelLoader::activeRenderable() {
    if (character && character->isLoaded()) return character.get();
    if (renderer && renderer->isLoaded()) return renderer.get();
    return nullptr;
}

// A loaded character brings its own player; animPlayer belongs to the plain branch and is null
// when no plain model is shown.
tavi::AnimationPlayer* ModelLoader::activeAnimPlayer() {
    if (character && character->isLoaded()) return character->getPlayer();
    return animPlayer.get();
}

void ModelLoader::notifyChanged() {
    // Calling an empty std::function throws, so a callback that is not installed is skipped here
    // and in status().
    if (onModelChanged) onModelChanged();
}

void ModelLoader::status(const std::string& text) {
    if (onStatus) onStatus(text);
}

// A null kind is for files named in the model itself; otherwise kind names the table texture in
// the log messages. Model slots naming the same file share one texture.
std::shared_ptr<tavi::OwnedTexture> ModelLoader::texture(const std::string& path, const char* kind) {
    const std::string key = textureKey(path);
    auto found = loadTextures.find(key);
    if (found != loadTextures.end()) return found->second;
    std::shared_ptr<tavi::OwnedTexture> tex =
        kind ? uploadTableTexture(mpq, log, path, kind) : kesto::wow::loadBlpTexture(mpq, path);
    // A failed load is stored too, as null, so the same path is not read again until unloadModel()
    // clears the table.
    loadTextures.emplace(key, tex);
    return tex;
}

bool ModelLoader::loadModel(const std::string& path) { return load(path, std::nullopt); }

// The old model goes before the new one is read, so after a failure nothing is shown. displayId
// only serves the plain branch; for characters loadNpc() applies it afterwards.
bool ModelLoader::load(const std::string& path, std::optional<uint32_t> displayId) {
    unloadModel();
    if (isCharacterModel(path) && hasGameData) {
        // A character path with no recognised race falls through to the plain branch, but a
        // failure inside loadCharacter() is final.
        if (auto rg = detectCharacterRaceGender(gameData, path)) return loadCharacter(path, rg->race, rg->gender);
    }
    return loadPlainModel(path, displayId);
}

bool ModelLoader::loadCharacter(const std::string& path, uint32_t race, uint32_t gender) {
    character = std::make_unique<kesto::character::CharacterModel>(gameData);
    if (!character->loadFromPath(path, race, gender, mpq)) {
        log.error("Failed to load character model: %s", path.c_str());
        status("Failed to load character model: " + path);
        // Dropped before the notification, so a listener asking for the active model finds none.
        character.reset();
        notifyChanged();
        return false;
    }
    currentPath = path;
    log.info("Character loaded: race %u, sex %u, %s", race, gender, path.c_str());
    status("Character loaded: " + path);
    notifyChanged();
    return true;
}

bool ModelLoader::loadPlainModel(const std::string& path, std::optional<uint32_t> displayId) {
    auto bytes = mpq.readFile(path);
    if (!bytes) {
        log.error("Could not read M2 file: %s", path.c_str());
        status("Could not read M2 file: " + path);
        notifyChanged();
        return false;
    }
    auto parsed = tavi::parseM2(std::move(*bytes));
    if (!parsed) {
        log.error("Failed to parse M2: %s", path.c_str());
        status("Failed to parse M2: " + path);
        notifyChanged();
        return false;
    }
    // The model lives on the heap because the animation player keeps its address. The path is set
    // now since setupCreatureTextures() reads it; should the renderer fail, unloadModel() clears
    // both.
    model = std::make_unique<tavi::M2Model>(std::move(*parsed));
    currentPath = path;
    renderer = std::make_unique<tavi::ModelRenderer>();

    std::vector<std::shared_ptr<tavi::OwnedTexture>> textures;
    textures.reserve(model->textures.size());
    for (const auto& info : model->textures) {
        // One entry is pushed per model texture, null or not, so indices agree with
        // model->textures: types {0, 11} give {texture, null}.
        if (info.type == 0 && !info.filename.empty())
            textures.push_back(texture(info.filename, nullptr));
        else
            textures.push_back(nullptr);  // replaceable: filled from the client tables below
    }
    if (!renderer->load(*model, std::move(textures))) {
        log.error("Failed to build renderer for: %s", path.c_str());
        status("Failed to build renderer for: " + path);
        unloadModel();
        notifyChanged();
        return false;
    }

    animPlayer = std::make_unique<tavi::AnimationPlayer>(model.get());
    // The resolver captures the database pointer rather than the loader, so the database must
    // outlive the player.
    kesto::wow::GameDatabase* db = &gameData;
    animPlayer->nameResolver = [db](uint16_t id) { return std::string(db->animNameById(id)); };
    // A model without sequences has no animation 0 to select.
    if (!model->sequences.empty()) animPlayer->setAnimation(0);

    setupCreatureTextures(displayId);
    log.info("Model loaded: %s (%zu verts, %zu anims)", model->name.c_str(), model->vertices.size(),
             model->sequences.size());
    status("Model loaded: " + path);
    notifyChanged();
    return true;
}

// Fills texture types 11 to 13 from the creature's display row. A model with none of these types
// returns before the tables are searched. A missing row or skin leaves the slot unfilled, and the
// load still succeeds.
void ModelLoader::setupCreatureTextures(std::optional<uint32_t> displayId) {
    if (!model || !renderer || !hasGameData) return;
    bool replaceable = std::any_of(model->textures.begin(), model->textures.end(),
                                   [](const auto& t) { return t.type >= 11 && t.type <= 13; });
    if (!replaceable) return;
    std::optional<uint32_t> displayRow = creatureDisplayRow(gameData, currentPath, displayId, log);
    if (!displayRow) return;
    const std::array<std::string, 3> skins = creatureSkinPaths(gameData, currentPath, *displayRow);
    for (int i = 0; i < 3; ++i) {
        if (skins[size_t(i)].empty()) continue;
        auto tex = texture(skins[size_t(i)], "creature");
        if (!tex) continue;
        // The skin index maps straight to the type: the name from column 7 is skins[1] and goes to
        // type 12.
        renderer->setReplaceableTexture(uint32_t(11 + i), tex);
        log.info("Creature skin %d set: %s (%dx%d)", i, skins[size_t(i)].c_str(), tex->texture.width,
                 tex->texture.height);
    }
}

// Gives up silently when the row, the name or the texture is missing; loadItem() still reports the
// model as loaded.
void ModelLoader::setupItemTexture(uint32_t displayId) {
    if (!renderer || !model || !hasGameData) return;
    auto row = gameData.findItemDisplayInfoById(displayId);
    if (!row) return;
    const std::string texPath = itemTexturePath(gameData, currentPath, *row);
    if (texPath.empty()) return;
    auto tex = texture(texPath, "item");
    if (!tex) return;
    // An item has one table texture, so it is given to every texture type the model does not name
    // by file.
    for (const auto& info : model->textures)
        if (info.type != 0) renderer->setReplaceableTexture(info.type, tex);
    log.info("Item texture set: %s (%dx%d)", texPath.c_str(), tex->texture.width, tex->texture.height);
}

// The display id serves either branch: a plain creature takes its skins from it during load(), a
// character its looks and equipment afterwards.
bool ModelLoader::loadNpc(const std::string& path, uint32_t displayId) {
    const bool ok = load(path, displayId);
    if (ok && character) applyNpcAppearance(displayId);
    return ok;
}

namespace {

// CreatureDisplayInfoExtra cells.
constexpr uint32_t EXTRA_SKIN = 3, EXTRA_FACE = 4, EXTRA_HAIR_STYLE = 5, EXTRA_HAIR_COLOR = 6, EXTRA_FACIAL_HAIR = 7;
constexpr uint32_t DISPLAY_EXTRA = 3;  // CreatureDisplayInfo -> CreatureDisplayInfoExtra id
constexpr uint32_t ITEM_GEOSET_ROBE = 8;  // ItemDisplayInfo: geoset group 3, set on robes

// The item display id columns of CreatureDisplayInfoExtra and the slot each dresses.
struct NpcSlot {
    uint32_t column;
    CharSlot slot;
    // Passed along with the display id; for the chest, applyNpcAppearance() may replace it with
    // Robe.
    InventorySlot inventoryType;
};
constexpr NpcSlot NPC_SLOTS[10] = {
    {8, CharSlot::Head, InventorySlot::Head},     {9, CharSlot::Shoulder, InventorySlot::Shoulder},
    {10, CharSlot::Shirt, InventorySlot::Shirt},  {11, CharSlot::Chest, InventorySlot::Chest},
    {12, CharSlot::Belt, InventorySlot::Waist},   {13, CharSlot::Pants, InventorySlot::Legs},
    {14, CharSlot::Boots, InventorySlot::Feet},   {15, CharSlot::Bracers, InventorySlot::Wrists},
    {16, CharSlot::Gloves, InventorySlot::Hands}, {17, CharSlot::Tabard, InventorySlot::Tabard},
};

}  // namespace

// Follows display id to display row to extra id to extra row. If a link is missing, the character
// keeps the look it was loaded with and loadNpc() still succeeds.
void ModelLoader::applyNpcAppearance(uint32_t displayId) {
    if (!character || !hasGameData) return;
    const std::optional<uint32_t> displayRow = gameData.findCreatureDisplayInfoById(displayId);
    if (!displayRow) {
        log.debug("CreatureDisplayInfo %u not found", displayId);
        return;
    }
    const uint32_t extraId = gameData.creatureDisplayInfo.cell(*displayRow, DISPLAY_EXTRA);
    if (extraId == 0) {
        log.debug("No CreatureDisplayInfoExtra for display %u", displayId);
        return;
    }
    const std::optional<uint32_t> extraRow = gameData.findCreatureDisplayInfoExtraById(extraId);
    if (!extraRow) {
        log.debug("CreatureDisplayInfoExtra %u not found", extraId);
        return;
    }
    const kesto::wow::DbcFile& extra = gameData.creatureDisplayInfoExtra;
    // The row's own race and gender columns are not used: the body model already says them.
    kesto::character::AppearanceOptions a = character->getAppearance();
    // The options start as a copy of the current appearance, so fields not assigned here keep
    // their values.
    a.skinColor = extra.cell(*extraRow, EXTRA_SKIN);
    a.face = extra.cell(*extraRow, EXTRA_FACE);
    a.hairStyle = extra.cell(*extraRow, EXTRA_HAIR_STYLE);
    a.hairColor = extra.cell(*extraRow, EXTRA_HAIR_COLOR);
    a.facialHair = extra.cell(*extraRow, EXTRA_FACIAL_HAIR);
    character->setAppearance(a);

    for (const NpcSlot& s : NPC_SLOTS) {
        const uint32_t itemDisplay = extra.cell(*extraRow, s.column);
        if (itemDisplay == 0) continue;
        InventorySlot type = s.inventoryType;
        // The chest column can also hold a robe; a non-zero robe geoset in the item's display row
        // tells them apart.
        if (s.slot == CharSlot::Chest) {
            const std::optional<uint32_t> row = gameData.findItemDisplayInfoById(itemDisplay);
            if (row && gameData.itemDisplayInfo.cell(*row, ITEM_GEOSET_ROBE) != 0) type = InventorySlot::Robe;
        }
        character->equipItemByDisplayId(s.slot, itemDisplay, type);
    }
    // One rebuild follows the appearance and all equipment changes, instead of one per item.
    character->rebuild(mpq);
    log.info("Applied NPC appearance: skin=%u face=%u hair=%u/%u facial=%u, extraId=%u", a.skinColor, a.face,
             a.hairStyle, a.hairColor, a.facialHair, extraId);
}

// The caller must have checked that character is set, as both calls in loadItem() do. Both lookups
// come before the first change, so a refused item leaves the character as it was.
bool ModelLoader::equipOnCharacter(uint32_t itemId, const char* where) {
    const kesto::wow::ItemEntry* item = gameData.findItemById(itemId);
    if (!item) {
        log.warn("Item %u not found in item cache", itemId);
        status("Item " + std::to_string(itemId) + " not found in item cache");
        return false;
    }
    const std::optional<CharSlot> slot = charSlotForInventoryType(item->inventoryType);
    if (!slot) {
        log.warn("Item %u has non-equippable slot %u", itemId, item->inventoryType);
        status("Item " + std::to_string(itemId) + " has non-equippable slot " + std::to_string(item->inventoryType));
        return false;
    }
    character->equipItem(*slot, itemId);
    character->rebuild(mpq);
    log.info("Equipped item %u (%s) on %s", itemId, item->name.c_str(), where);
    status("Equipped item " + std::to_string(itemId) + " (" + item->name + ") on " + where);
    return true;
}

bool ModelLoader::loadItem(const std::string& path, uint32_t itemId, uint32_t displayId) {
    // The shown character stays and wears it; the interface is not told of a new model.
    if (character) return equipOnCharacter(itemId, "character");
    if (!path.empty()) {
        bool ok = loadModel(path);
        // A path may itself load a character, which has no plain renderer to texture; hence the
        // test.
        if (ok && renderer && !character) setupItemTexture(displayId);
        return ok;
    }
    // An item without a model of its own (armour) is previewed on the default character.
    const kesto::wow::ItemEntry* item = gameData.findItemById(itemId);
    if (!item) {
        log.warn("Item %u not found in item cache", itemId);
        status("Item " + std::to_string(itemId) + " not found in item cache");
        return false;
    }
    // equipOnCharacter() makes the same check, but only after loadModel() has dropped the shown
    // model. Testing here keeps that model for an item that cannot be worn.
    if (!charSlotForInventoryType(item->inventoryType)) {
        log.warn("Item %u has non-equippable slot %u", itemId, item->inventoryType);
        status("Item " + std::to_string(itemId) + " has non-equippable slot " + std::to_string(item->inventoryType));
        return false;
    }
    // Without its display row an item has neither model nor textures (the browser hands such an
    // item over without a path): say so and keep what is shown.
    if (!gameData.findItemDisplayInfoById(displayId)) {
        log.warn("Item %u (%s) has no ItemDisplayInfo row %u", itemId, item->name.c_str(), displayId);
        status("Cannot show item " + std::to_string(itemId) + " (" + item->name + "): ItemDisplayInfo " +
               std::to_string(displayId) + " is missing; the shown model stays");
        return false;
    }
    bool ok = loadModel(DEFAULT_CHARACTER);
    if (ok) {
        // loadModel() can also succeed with a plain model, when game data is absent or the race is
        // not recognised; then nothing is equipped. It has already notified once, before the item
        // was put on, so a second notification follows.
        if (character) equipOnCharacter(itemId, "default character");
        notifyChanged();  // the interface sees the equipped state
    } else {
        log.error("Failed to load default character for item preview");
        status("Failed to load default character for item preview");
    }
    return ok;
}

}  // namespace kesto::app

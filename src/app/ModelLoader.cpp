#include "app/ModelLoader.h"

#include <algorithm>
#include <cctype>

#include "engine/AnimationPlayer.h"
#include "engine/M2Model.h"
#include "engine/ModelRenderer.h"
#include "engine/OwnedTexture.h"
#include "minigl/mg_gpu.h"
#include "wow/BlpLoader.h"
#include "wow/BlpTexture.h"
#include "wow/GameDatabase.h"
#include "wow/MpqChain.h"

namespace kesto::app {

static const char* const DEFAULT_CHARACTER = "Character\\Human\\Male\\HumanMale.m2";

static std::string lowerCopy(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool isCharacterModel(const std::string& path) {
    static const char PREFIX[] = "character/";
    if (path.size() < 10) return false;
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
    rg.gender = lower.find("female") != std::string::npos ? 1 : 0;
    for (uint32_t row = 0; row < db.chrRaces.recordCount; ++row) {
        std::string folder = lowerCopy(std::string(db.chrRaces.cellString(row, 15)));
        if (folder.empty() || lower.find(folder) == std::string::npos) continue;
        rg.race = db.chrRaces.cell(row, 0);
        if (rg.race == 0) return std::nullopt;
        return rg;
    }
    return std::nullopt;
}

std::optional<uint32_t> charSlotForInventoryType(uint32_t t) {
    // CharSlot numbers: Head 0, Shoulder 1, Shirt 2, Chest 3, Belt 4, Pants 5, Boots 6,
    // Bracers 7, Gloves 8, MainHand 9, OffHand 10, Cape 11, Tabard 12, Quiver 13.
    switch (t) {
        case 1: return 0u;
        case 3: return 1u;
        case 4: return 2u;
        case 5: case 20: return 3u;
        case 6: return 4u;
        case 7: return 5u;
        case 8: return 6u;
        case 9: return 7u;
        case 10: return 8u;
        case 13: case 15: case 17: case 21: case 25: case 26: return 9u;
        case 14: case 22: case 23: return 10u;
        case 16: return 11u;
        case 19: return 12u;
        case 18: return 13u;
        default: return std::nullopt;
    }
}

std::string creatureModelKey(const std::string& path) {
    std::string key = lowerCopy(path);
    std::replace(key.begin(), key.end(), '/', '\\');
    size_t dot = key.rfind('.');
    size_t sep = key.find_last_of('\\');
    if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) key.resize(dot);
    return key;
}

namespace {

enum class TextureFailure { None, Missing, Undecodable, Upload };

// Reads, decodes and uploads one BLP named in a client table (4 channels, linear filter,
// repeat wrap), telling the caller why it failed so that it logs its own message.
std::shared_ptr<tavi::OwnedTexture> uploadBlp(const kesto::wow::MpqChain& mpq, const std::string& path,
                                              TextureFailure* failure, int* width = nullptr, int* height = nullptr) {
    *failure = TextureFailure::None;
    auto bytes = mpq.readFile(path);
    if (!bytes) {
        *failure = TextureFailure::Missing;
        return nullptr;
    }
    auto image = kesto::wow::decodeBlp(*bytes);
    if (!image || image->rgba.empty() || image->width == 0 || image->height == 0) {
        *failure = TextureFailure::Undecodable;
        return nullptr;
    }
    mg_texture_t tex = {};
    mg_texture_create(&tex, int(image->width), int(image->height), 4, image->rgba.data(), 1, 0);
    if (tex.id == 0) {
        *failure = TextureFailure::Upload;
        return nullptr;
    }
    if (width) *width = int(image->width);
    if (height) *height = int(image->height);
    return std::make_shared<tavi::OwnedTexture>(tex);
}

// A creature skin or item texture named in a client table; `kind` is "creature" or "item".
std::shared_ptr<tavi::OwnedTexture> loadTableTexture(const kesto::wow::MpqChain& mpq, const tavi::util::Logger& log,
                                                     const std::string& path, const char* kind, const char* Kind,
                                                     int* w, int* h) {
    TextureFailure failure;
    auto tex = uploadBlp(mpq, path, &failure, w, h);
    if (failure == TextureFailure::Missing) log.debug("%s texture not found: %s", Kind, path.c_str());
    if (failure == TextureFailure::Undecodable) log.warn("Failed to decode %s texture: %s", kind, path.c_str());
    return tex;
}

}  // namespace

ModelLoader::ModelLoader(kesto::wow::MpqChain& chain, kesto::wow::GameDatabase& db) : mpq(chain), gameData(db) {}

ModelLoader::~ModelLoader() { unloadModel(); }

void ModelLoader::unloadModel() {
    animPlayer.reset();
    renderer.reset();
    model.reset();
    currentPath.clear();
}

bool ModelLoader::hasModel() const { return renderer && renderer->isLoaded(); }

tavi::IRenderable* ModelLoader::activeRenderable() {
    if (renderer && renderer->isLoaded()) return renderer.get();
    return nullptr;
}

tavi::AnimationPlayer* ModelLoader::activeAnimPlayer() { return animPlayer.get(); }

void ModelLoader::notifyChanged() {
    if (onModelChanged) onModelChanged();
}

bool ModelLoader::loadModel(const std::string& path) {
    unloadModel();
    if (isCharacterModel(path) && hasGameData) {
        if (auto rg = detectCharacterRaceGender(gameData, path)) {
            // Character branch: a CharacterModel is built here for race rg->race and gender
            // rg->gender once the character module exists ("Character loaded: race %u, sex
            // %u, %s"). Until then a character body is shown as a plain model below.
            log.debug("Character model %s (race %u, sex %u) shown as a plain model", path.c_str(), rg->race,
                      rg->gender);
        }
    }
    return loadPlainModel(path);
}

bool ModelLoader::loadPlainModel(const std::string& path) {
    auto bytes = mpq.readFile(path);
    if (!bytes) {
        log.error("Could not read M2 file: %s", path.c_str());
        notifyChanged();
        return false;
    }
    auto parsed = tavi::parseM2(std::move(*bytes));
    if (!parsed) {
        log.error("Failed to parse M2: %s", path.c_str());
        notifyChanged();
        return false;
    }
    model = std::make_unique<tavi::M2Model>(std::move(*parsed));
    currentPath = path;
    renderer = std::make_unique<tavi::ModelRenderer>();

    std::vector<std::shared_ptr<tavi::OwnedTexture>> textures;
    textures.reserve(model->textures.size());
    for (const auto& info : model->textures) {
        if (info.type == 0 && !info.filename.empty())
            textures.push_back(kesto::wow::loadBlpTexture(mpq, info.filename));
        else
            textures.push_back(nullptr);  // replaceable: filled from the client tables below
    }
    if (!renderer->load(*model, std::move(textures))) {
        log.error("Failed to build renderer for: %s", path.c_str());
        unloadModel();
        notifyChanged();
        return false;
    }

    animPlayer = std::make_unique<tavi::AnimationPlayer>(model.get());
    kesto::wow::GameDatabase* db = &gameData;
    animPlayer->nameResolver = [db](uint16_t id) { return std::string(db->animNameById(id)); };
    if (!model->sequences.empty()) animPlayer->setAnimation(0);

    setupCreatureTextures();
    log.info("Model loaded: %s (%zu verts, %zu anims)", model->name.c_str(), model->vertices.size(),
             model->sequences.size());
    notifyChanged();
    return true;
}

void ModelLoader::setupCreatureTextures() {
    if (!model || !renderer || !hasGameData) return;
    bool replaceable = std::any_of(model->textures.begin(), model->textures.end(),
                                   [](const auto& t) { return t.type >= 11 && t.type <= 13; });
    if (!replaceable) return;

    const std::string key = creatureModelKey(currentPath);
    const kesto::wow::DbcFile& cmd = gameData.creatureModelData;
    std::optional<uint32_t> modelDataId;
    for (uint32_t row = 0; row < cmd.recordCount; ++row) {
        if (creatureModelKey(std::string(cmd.cellString(row, 2))) == key) {
            modelDataId = cmd.cell(row, 0);
            break;
        }
    }
    if (!modelDataId) {
        log.debug("No CreatureModelData entry for: %s", currentPath.c_str());
        return;
    }
    const kesto::wow::DbcFile& cdi = gameData.creatureDisplayInfo;
    std::optional<uint32_t> displayRow;
    for (uint32_t row = 0; row < cdi.recordCount; ++row) {
        if (cdi.cell(row, 1) == *modelDataId) {
            displayRow = row;
            break;
        }
    }
    if (!displayRow) {
        log.debug("No CreatureDisplayInfo for modelData %u", *modelDataId);
        return;
    }
    const std::string base = tavi::m2BasePath(currentPath);
    for (int i = 0; i < 3; ++i) {
        std::string name(cdi.cellString(*displayRow, uint32_t(6 + i)));
        if (name.empty()) continue;
        std::string texPath = base + name + ".blp";
        int w = 0, h = 0;
        auto tex = loadTableTexture(mpq, log, texPath, "creature", "Creature", &w, &h);
        if (!tex) continue;
        renderer->setReplaceableTexture(uint32_t(11 + i), tex);
        log.info("Creature skin %d set: %s (%dx%d)", i, texPath.c_str(), w, h);
    }
}

void ModelLoader::setupItemTexture(uint32_t displayId) {
    if (!renderer || !model || !hasGameData) return;
    auto row = gameData.findItemDisplayInfoById(displayId);
    if (!row) return;
    const std::string base = tavi::m2BasePath(currentPath);
    for (uint32_t column : {3u, 4u}) {
        std::string name(gameData.itemDisplayInfo.cellString(*row, column));
        if (name.empty()) continue;
        std::string texPath = base + name + ".blp";
        int w = 0, h = 0;
        auto tex = loadTableTexture(mpq, log, texPath, "item", "Item", &w, &h);
        if (!tex) continue;
        for (const auto& info : model->textures)
            if (info.type != 0) renderer->setReplaceableTexture(info.type, tex);
        log.info("Item texture set: %s (%dx%d)", texPath.c_str(), w, h);
    }
}

bool ModelLoader::loadNpc(const std::string& path, uint32_t displayId) {
    // A character-model NPC is dressed from CreatureDisplayInfoExtra (applyNpcAppearance with
    // displayId) once characters exist; until then every NPC is a plain model.
    (void)displayId;
    return loadModel(path);
}

bool ModelLoader::loadItem(const std::string& path, uint32_t itemId, uint32_t displayId) {
    if (!path.empty()) {
        bool ok = loadModel(path);
        if (ok && renderer) setupItemTexture(displayId);
        return ok;
    }
    // An item without a model of its own (armour) is previewed on the default character.
    const kesto::wow::ItemEntry* item = gameData.findItemById(itemId);
    if (!item) {
        log.warn("Item %u not found in item cache", itemId);
        return false;
    }
    if (!charSlotForInventoryType(item->inventoryType)) {
        log.warn("Item %u has non-equippable slot %u", itemId, item->inventoryType);
        return false;
    }
    bool ok = loadModel(DEFAULT_CHARACTER);
    if (ok) {
        // equipItem(slot, itemId) + rebuild go here when the default character is a CharacterModel.
        notifyChanged();
    } else {
        log.error("Failed to load default character for item preview");
    }
    return ok;
}

}  // namespace kesto::app

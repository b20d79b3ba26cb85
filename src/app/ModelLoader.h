// ModelLoader: turns a request of the model browser (a model file, an NPC, an item) into what
// the viewport draws — a plain model (M2Model + ModelRenderer + AnimationPlayer) with its
// file-named textures and the creature skins or item textures found in the client tables.
// Owns the shown model (at most one); holds non-owning references to the archive chain and the
// database, which must outlive it. Runs onModelChanged after every load attempt.
// Created per game-folder load by the App; main thread only (GPU objects are made here).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/Logger.h"

namespace kesto::wow {
class MpqChain;
class GameDatabase;
}  // namespace kesto::wow

namespace tavi {
struct M2Model;
class ModelRenderer;
class AnimationPlayer;
class IRenderable;
}  // namespace tavi

namespace kesto::app {

// True for archive paths under "Character\" (either separator, any case).
bool isCharacterModel(const std::string& path);

struct RaceGender {
    uint32_t race = 0;
    uint32_t gender = 0;  // 0 male, 1 female
};

// Race from ChrRaces (column 15, the race's folder name, found in the path), gender from
// "female" in the path. Empty when no row with a non-zero id matches.
std::optional<RaceGender> detectCharacterRaceGender(const kesto::wow::GameDatabase& db, const std::string& path);

// Equipment slot number (the character module's CharSlot values: Head 0 ... Quiver 13) for an
// item inventory type; empty for types that cannot be equipped (neck, finger, trinket, ...).
std::optional<uint32_t> charSlotForInventoryType(uint32_t inventoryType);

// Lookup key of a model path in CreatureModelData: "\" separators, lower case, no extension.
std::string creatureModelKey(const std::string& path);

class ModelLoader {
public:
    ModelLoader(kesto::wow::MpqChain& mpq, kesto::wow::GameDatabase& gameData);
    ~ModelLoader();
    ModelLoader(const ModelLoader&) = delete;
    ModelLoader& operator=(const ModelLoader&) = delete;

    bool loadModel(const std::string& path);
    bool loadNpc(const std::string& path, uint32_t displayId);
    bool loadItem(const std::string& path, uint32_t itemId, uint32_t displayId);
    void unloadModel();

    bool hasModel() const;
    tavi::IRenderable* activeRenderable();
    tavi::AnimationPlayer* activeAnimPlayer();

    kesto::wow::MpqChain& mpq;
    kesto::wow::GameDatabase& gameData;
    bool hasGameData = false;
    tavi::util::Logger log{"ModelLoader", 1};
    std::unique_ptr<tavi::M2Model> model;
    std::unique_ptr<tavi::ModelRenderer> renderer;
    std::unique_ptr<tavi::AnimationPlayer> animPlayer;
    // The character branch (CharacterModel) joins here: a `character` member, created by
    // loadModel for recognised character paths, preferred by activeRenderable/activeAnimPlayer.
    std::string currentPath;
    std::function<void()> onModelChanged;

private:
    bool loadPlainModel(const std::string& path);
    void setupCreatureTextures();
    void setupItemTexture(uint32_t displayId);
    void notifyChanged();
};

}  // namespace kesto::app

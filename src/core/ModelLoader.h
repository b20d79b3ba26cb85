// ModelLoader: turns a request (a model file, an NPC, an item) into what the viewport draws,
// the ShownModel: a plain model (M2Model + ModelRenderer + AnimationPlayer) with its
// file-named textures and the creature skins or item textures found in the client tables, or,
// for a playable race's body model, a CharacterModel (an NPC that uses one is dressed from its
// CreatureDisplayInfoExtra row; armour picked in the browser is equipped on it).
// Owns the shown model (at most one); holds non-owning references to the archive chain and the
// database, which must outlive it. Runs onModelChanged after every load attempt. A request that
// fails returns why in a few words (logged once here); one that succeeds says what it showed
// through onStatus. A texture named more than once by one model load is read, decoded and
// uploaded once.
// Made by the session for each load of a game folder; main thread only (GPU objects are made
// here). The table look-ups below the class touch no GPU state.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/ShownModel.h"
#include "util/Logger.h"
#include "util/Outcome.h"

namespace kesto::wow {
class MpqChain;
class GameDatabase;
struct ItemEntry;
}  // namespace kesto::wow

namespace kesto::character {
class CharacterModel;
}  // namespace kesto::character

namespace tavi {
struct M2Model;
class ModelRenderer;
struct OwnedTexture;
}  // namespace tavi

namespace kesto::app {

// The body an item without a model of its own (armour) is shown on.
inline constexpr const char* DEFAULT_CHARACTER_MODEL = "Character\\Human\\Male\\HumanMale.m2";

// True for archive paths under "Character\" (either separator, any case).
bool isCharacterModel(const std::string& path);

struct RaceGender {
    uint32_t race = 0;
    uint32_t gender = 0;  // 0 male, 1 female
};

// Race from ChrRaces (column 15, the race's folder name, found in the path), gender from
// "female" in the path. Empty when no row with a non-zero id matches.
std::optional<RaceGender> detectCharacterRaceGender(const kesto::wow::GameDatabase& db, const std::string& path);

// Archive path of an NPC's baked skin named in CreatureDisplayInfoExtra's BakeName cell: the
// file under "Textures\BakedNpcTextures\", ".blp" added to a name without an extension. Empty
// for an empty name.
std::string bakedNpcSkinPath(std::string_view bakeName);

// Lookup key of a model path in CreatureModelData: "\" separators, lower case, no extension.
std::string creatureModelKey(const std::string& path);

// The CreatureDisplayInfo row whose skins a creature model shows: the row of `displayId` when
// one is given and the table has it (an NPC shows its own display), else the first row in table
// order whose model is the CreatureModelData row of `modelPath`. Misses are logged at debug level.
std::optional<uint32_t> creatureDisplayRow(const kesto::wow::GameDatabase& db, const std::string& modelPath,
                                           std::optional<uint32_t> displayId, const tavi::util::Logger& log);

// Archive paths of the skins for replaceable types 11, 12 and 13 (columns 6-8 of the display
// row), next to the model; empty where the row names none.
std::array<std::string, 3> creatureSkinPaths(const kesto::wow::GameDatabase& db, const std::string& modelPath,
                                             uint32_t displayRow);

// Archive path of the texture an item model takes from its ItemDisplayInfo row: the model named
// in column 1 takes column 3, the one named in column 2 takes column 4 (the other column when
// that one is empty; column 3 first for a model the row does not name). Empty when none.
std::string itemTexturePath(const kesto::wow::GameDatabase& db, const std::string& modelPath, uint32_t displayRow);

class ModelLoader {
public:
    using Outcome = tavi::util::Outcome;

    ModelLoader(kesto::wow::MpqChain& mpq, kesto::wow::GameDatabase& gameData);
    ~ModelLoader();
    ModelLoader(const ModelLoader&) = delete;
    ModelLoader& operator=(const ModelLoader&) = delete;

    Outcome loadModel(const std::string& path);
    Outcome loadNpc(const std::string& path, uint32_t displayId);
    // With a character shown: equips the item on it. Otherwise an item with a model of its own
    // is shown alone; armour (no path) is shown on the default human male.
    Outcome loadItem(const std::string& path, uint32_t itemId, uint32_t displayId);
    void unloadModel();
    // Dresses the shown character as the NPC display's CreatureDisplayInfoExtra row says:
    // skin, face, hair, facial hair, the ten item display ids and the baked skin, which the
    // body wears while its file is usable. Nothing without a character.
    void applyNpcAppearance(uint32_t displayId);
    // Equips an item-table entry on the shown character, in the slot of its inventory type,
    // and rebuilds it; a failure (warned) when nothing is shown, the item is unknown ("Unknown
    // item id N"), it cannot be worn ("Item N cannot be equipped") or nothing of it would show
    // (no display row, its model or texture not in the archives), and then the character
    // keeps what it wore.
    Outcome equipOnShownCharacter(uint32_t itemId);

    kesto::core::ShownModel& shown() { return shownModel; }
    const kesto::core::ShownModel& shown() const { return shownModel; }

    kesto::wow::MpqChain& mpq;
    kesto::wow::GameDatabase& gameData;
    bool hasGameData = false;
    tavi::util::Logger log{"ModelLoader", 1};
    std::function<void()> onModelChanged;
    // One line per request that showed something, for the status bar. May be empty.
    std::function<void(const std::string&)> onStatus;

private:
    // displayId: the NPC's CreatureDisplayInfo id, whose skins the model takes.
    Outcome load(const std::string& path, std::optional<uint32_t> displayId);
    Outcome loadPlainModel(const std::string& path, std::optional<uint32_t> displayId);
    Outcome loadCharacter(const std::string& path, uint32_t race, uint32_t gender);
    // equipOnShownCharacter; `where` ends the status line.
    Outcome equipOnCharacter(uint32_t itemId, const char* where);
    // The item of `itemId` when it can be worn; else the failure (warned).
    Outcome wearable(uint32_t itemId, const kesto::wow::ItemEntry*& item);
    // A wearable item shows on a body of this race and gender (kesto::character::checkItemArt);
    // else the failure (warned): "Cannot <verb> item N (name): ...; <unchanged>".
    Outcome showable(const kesto::wow::ItemEntry& item, RaceGender body, const char* verb, const char* unchanged);
    void setupCreatureTextures(const tavi::M2Model& model, tavi::ModelRenderer& renderer, const std::string& path,
                               std::optional<uint32_t> displayId);
    void setupItemTexture(uint32_t displayId);
    // The texture of an archive path for this model load, loading it on first use; null (also
    // remembered) when it is missing, undecodable or refused by the GPU. `kind` names the table
    // texture in messages ("creature", "item"); null for the model's own file-named textures.
    std::shared_ptr<tavi::OwnedTexture> texture(const std::string& path, const char* kind);
    void notifyChanged();
    void status(const std::string& text);
    // Logs `text` as an error and returns it as the failure, after telling the interface.
    Outcome failed(const std::string& text);

    kesto::core::ShownModel shownModel;
    // Textures of the current model load by normalised path; emptied by unloadModel.
    std::unordered_map<std::string, std::shared_ptr<tavi::OwnedTexture>> loadTextures;
};

}  // namespace kesto::app

/*
 * Shows a saved character by loading its body model, setting the appearance on it and then the
 * items. One rebuild at the end covers all of these changes.
 */
#include "core/SavedCharacter.h"

#include "core/ModelLoader.h"
#include "character/CharacterModel.h"
#include "wow/MpqChain.h"

namespace kesto::app {

CharacterApplyResult applyCharacterConfig(ModelLoader& loader, const CharacterConfig& config,
                                          const tavi::util::Logger& log, const std::string& source) {
    if (!loader.loadModel(config.model)) return CharacterApplyResult::ModelFailed;
    kesto::character::CharacterModel* character = loader.shown().character();
    if (!character) return CharacterApplyResult::NotACharacter;
    // Without its race in the tables, its sections and item models would all be missing.
    kesto::character::AppearanceOptions options = config.appearance();
    if (!raceInTables(loader.gameData, options.race)) {
        // Only the race falls back to the loaded model's; the saved gender, skin, face and hair
        // still go in with it.
        log.warn("Character config %s: race %u is not in ChrRaces; keeping race %u of the model", source.c_str(),
                 options.race, character->getAppearance().race);
        options.race = character->getAppearance().race;
    }
    character->setAppearance(options);
    // An item id of 0 marks a slot the configuration leaves empty, so nothing is equipped there.
    for (int slot = 0; slot < kesto::character::CHAR_SLOT_COUNT; ++slot)
        if (uint32_t item = config.itemInSlot(kesto::character::CharSlot(slot)))
            character->equipItem(kesto::character::CharSlot(slot), item);
    character->rebuild(loader.mpq);
    return CharacterApplyResult::Applied;
}

}  // namespace kesto::app

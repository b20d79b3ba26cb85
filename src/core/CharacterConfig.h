// CharacterConfig: a saved character — model path, race, gender, the five appearance numbers
// and the item id in each equipment slot — and its ".chr" text file, which uses the settings'
// "key = value" grammar (Settings.h). Writes replace the file through a temporary file and a
// rename, so a failed save leaves the old file whole. Reading takes regular files only, is
// bounded (MAX_FILE_BYTES) and takes what it can from damaged files, with a warning. Plain value type; main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "character/AppearanceResolver.h"
#include "character/EquipmentManager.h"

namespace kesto::wow {
class GameDatabase;
}

namespace kesto::app {

// File key of each equipment slot, in CharSlot order.
extern const char* const CHAR_SLOT_KEYS[kesto::character::CHAR_SLOT_COUNT];

struct CharacterConfig {
    std::string model;  // archive path of the body model
    uint32_t race = 1;  // ChrRaces id
    uint32_t gender = 0;
    // With race and gender laid out like AppearanceOptions.
    uint32_t skinColor = 0;
    uint32_t face = 0;
    uint32_t hairStyle = 0;
    uint32_t hairColor = 0;
    uint32_t facialHair = 0;
    std::unordered_map<kesto::character::CharSlot, uint32_t> equipment;  // item ids; never holds 0

    // A saved character is well under 1 KiB; anything beyond this is not one.
    static constexpr size_t MAX_FILE_BYTES = 64 * 1024;

    // Empty, with a warning, when the file is not a regular file (a FIFO or device is refused
    // before it is opened, never waited on), cannot be read, is larger than MAX_FILE_BYTES or
    // names no model.
    static std::optional<CharacterConfig> load(const std::string& path);
    // The same from a file's text; `source` names it in warnings.
    static std::optional<CharacterConfig> parse(const std::string& text, const std::string& source);
    // False for an empty path or a failed write (the old file then stays as it was).
    bool save(const std::string& path) const;
    // The exact file content save() writes.
    std::string serialize() const;
    // 0 when the slot is empty.
    uint32_t itemInSlot(kesto::character::CharSlot slot) const;

    // The model path, the seven numbers of the options, and the item id of every slot whose
    // item has one: items worn by display id alone (an NPC's outfit) have id 0 and are not saved.
    using ItemLookup = std::function<const kesto::character::EquippedItem*(kesto::character::CharSlot)>;
    void fromCharacter(const std::string& modelPath, const kesto::character::AppearanceOptions& options,
                       const ItemLookup& lookup);
    // The race, gender and five appearance numbers as AppearanceOptions.
    kesto::character::AppearanceOptions appearance() const;
};

// True when the race (not 0) is the id of a row of the client's ChrRaces table.
bool raceInTables(const kesto::wow::GameDatabase& db, uint32_t race);

}  // namespace kesto::app

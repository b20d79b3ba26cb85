// CharacterConfig: a saved character — model path, race, gender, the five appearance numbers
// and the item id in each equipment slot — and its ".chr" text file, which uses the settings'
// "key = value" grammar (Settings.h). Writes replace the file through a temporary file and a
// rename, so a failed save leaves the old file whole. Reading is bounded (MAX_FILE_BYTES) and
// takes what it can from damaged files, with a warning. Plain value type; main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace kesto::wow {
class GameDatabase;
}

namespace kesto::app {

// Equipment slots are the character module's CharSlot numbers: Head 0, Shoulder 1, Shirt 2,
// Chest 3, Belt 4, Pants 5, Boots 6, Bracers 7, Gloves 8, MainHand 9, OffHand 10, Cape 11,
// Tabard 12, Quiver 13. (The map's key becomes CharSlot itself when that module joins.)
inline constexpr uint32_t CHAR_SLOT_COUNT = 14;
// File key of each slot, in slot order.
extern const char* const CHAR_SLOT_KEYS[CHAR_SLOT_COUNT];

struct CharacterConfig {
    std::string model;  // archive path of the body model
    uint32_t race = 1;  // ChrRaces id
    uint32_t gender = 0;
    // Laid out like the character module's AppearanceOptions after race and gender.
    uint32_t skinColor = 0;
    uint32_t face = 0;
    uint32_t hairStyle = 0;
    uint32_t hairColor = 0;
    uint32_t facialHair = 0;
    std::unordered_map<uint32_t, uint32_t> equipment;  // slot -> item id; never holds 0

    // A saved character is well under 1 KiB; anything beyond this is not one.
    static constexpr size_t MAX_FILE_BYTES = 64 * 1024;

    // Empty when the file cannot be opened, is larger than MAX_FILE_BYTES or names no model.
    static std::optional<CharacterConfig> load(const std::string& path);
    // The same from a file's text; `source` names it in warnings.
    static std::optional<CharacterConfig> parse(const std::string& text, const std::string& source);
    // False for an empty path or a failed write (the old file then stays as it was).
    bool save(const std::string& path) const;
    // The exact file content save() writes.
    std::string serialize() const;
    // 0 when the slot is empty.
    uint32_t itemInSlot(uint32_t slot) const;

    // fromCharacter (model path, AppearanceOptions, slot -> EquippedItem* lookup) joins here
    // with the character module: the seven numbers from the options, and the item id of every
    // slot whose item has one (items equipped by display id alone have id 0 and are not saved).
};

// True when the race (not 0) is the id of a row of the client's ChrRaces table.
bool raceInTables(const kesto::wow::GameDatabase& db, uint32_t race);

}  // namespace kesto::app

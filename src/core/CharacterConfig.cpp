/*
 * Converts a character's model path, appearance numbers and item ids to "key = value" text and
 * back. load() reads a bounded regular file and passes its text to parse(), while save() hands the
 * text of serialize() to an atomic write. Both directions name the equipment slots through
 * CHAR_SLOT_KEYS, so what one writes the other finds. fromCharacter() fills the config from a live
 * character, and appearance() gives the numbers back as options.
 */
#include "core/CharacterConfig.h"

#include <iterator>
#include <locale>
#include <limits>
#include <sstream>

#include "util/AtomicFile.h"
#include "util/KeyValue.h"
#include "util/Logger.h"
#include "util/RegularFile.h"
#include "wow/GameDatabase.h"

namespace kesto::app {

using kesto::character::CharSlot;
using kesto::character::CHAR_SLOT_COUNT;

// The index is the CharSlot value: parse() and serialize() cast it straight to the enum, so the
// order must follow CharSlot. Changing a key drops that slot from files already saved, because
// parse() skips a key it does not know without a warning.
const char* const CHAR_SLOT_KEYS[CHAR_SLOT_COUNT] = {
    "head",  "shoulder", "shirt",      "chest",     "belt", "pants",  "boots",
    "bracers", "gloves", "hand_right", "hand_left", "cape", "tabard", "quiver",
};

namespace {

tavi::util::Logger s_log{"CharacterConfig", 0};

// The value's leading decimal digits; no digits give 0. Empty when they do not fit 32 bits.
std::optional<uint32_t> leadingNumber(const std::string& value) {
    // Wider than the result, so that the overflow can be seen: n is at most 4294967295 before a
    // step, and ten times that plus 9 still fits. "4294967296" returns empty at its last digit,
    // "12abc" gives 12 and "-5" gives 0.
    uint64_t n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') break;
        n = n * 10 + uint64_t(c - '0');
        if (n > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    }
    return uint32_t(n);
}

}  // namespace

std::optional<CharacterConfig> CharacterConfig::load(const std::string& path) {
    std::string text;
    // A FIFO or device is refused before it is opened: reading one would wait for a writer.
    if (const tavi::util::Outcome read = tavi::util::readRegularFile(path, MAX_FILE_BYTES, text); !read) {
        s_log.warn("Character config %s %s; not read", path.c_str(), read.message().c_str());
        return std::nullopt;
    }
    return parse(text, path);
}

std::optional<CharacterConfig> CharacterConfig::parse(const std::string& text, const std::string& source) {
    CharacterConfig c;
    // Paired with numberKeys by index, so a new field needs an entry at the same place in both
    // arrays.
    uint32_t* numbers[] = {&c.race, &c.gender, &c.skinColor, &c.face, &c.hairStyle, &c.hairColor, &c.facialHair};
    const char* numberKeys[] = {"race", "gender", "skin_color", "face", "hair_style", "hair_color", "facial_hair"};
    int outOfRange = 0;
    // Keys that match nothing below are ignored, among them the "version" line that serialize()
    // writes.
    tavi::util::forEachKeyValue(text, [&](const std::string& key, const std::string& value) {
        if (key == "model") {
            c.model = value;
            return;
        }
        for (size_t i = 0; i < std::size(numberKeys); ++i) {
            if (key != numberKeys[i]) continue;
            // A value that is too large leaves the field as it was, normally at its default, and
            // is only counted, so one warning covers the whole file.
            if (auto n = leadingNumber(value)) *numbers[i] = *n;
            else ++outOfRange;
            return;
        }
        for (int slot = 0; slot < CHAR_SLOT_COUNT; ++slot) {
            if (key != CHAR_SLOT_KEYS[slot]) continue;
            // An id of 0 means an empty slot and is not stored, which keeps zeros out of the map.
            auto id = leadingNumber(value);
            if (!id) ++outOfRange;
            else if (*id != 0) c.equipment[CharSlot(slot)] = *id;
            return;
        }
    });
    if (outOfRange > 0)
        s_log.warn("Character config %s: %d value(s) too large for 32 bits ignored", source.c_str(), outOfRange);
    // save() ends every line; a file that does not was cut short (its last line is still read).
    if (!text.empty() && text.back() != '\n') s_log.warn("Character config %s ends mid-line", source.c_str());
    // The model is the one value a config cannot do without; a missing number keeps its default
    // and a missing slot stays empty.
    if (c.model.empty()) {
        s_log.warn("Character config %s names no model", source.c_str());
        return std::nullopt;
    }
    return c;
}

std::string CharacterConfig::serialize() const {
    std::ostringstream out;
    out.imbue(std::locale::classic());  // no digit grouping, whatever the global locale
    out << "# Quorvane character config\n"
        << "version = 1\n\n"
        << "# Model\n"
        << "model = " << model << "\n"
        << "race = " << race << "\n"
        << "gender = " << gender << "\n\n"
        << "# Appearance\n"
        << "skin_color = " << skinColor << "\n"
        << "face = " << face << "\n"
        << "hair_style = " << hairStyle << "\n"
        << "hair_color = " << hairColor << "\n"
        << "facial_hair = " << facialHair << "\n\n"
        << "# Equipment (item IDs, 0 = empty)\n";
    // Empty slots are written too, as 0, so the file lists every key; parse() reads them back as
    // absent.
    for (int slot = 0; slot < CHAR_SLOT_COUNT; ++slot)
        out << CHAR_SLOT_KEYS[slot] << " = " << itemInSlot(CharSlot(slot)) << "\n";
    return out.str();
}

bool CharacterConfig::save(const std::string& path) const {
    if (path.empty()) return false;
    return tavi::util::writeFileAtomically(path, serialize());
}

uint32_t CharacterConfig::itemInSlot(CharSlot slot) const {
    // find() instead of operator[], which would insert a 0 entry and could not be used in a const
    // method.
    auto it = equipment.find(slot);
    return it == equipment.end() ? 0 : it->second;
}

void CharacterConfig::fromCharacter(const std::string& modelPath, const kesto::character::AppearanceOptions& o,
                                    const ItemLookup& lookup) {
    model = modelPath;
    race = o.race;
    gender = o.gender;
    skinColor = o.skinColor;
    face = o.face;
    hairStyle = o.hairStyle;
    hairColor = o.hairColor;
    facialHair = o.facialHair;
    // Without this, slots filled by an earlier character would survive wherever the new one wears
    // nothing.
    equipment.clear();
    for (int slot = 0; slot < CHAR_SLOT_COUNT; ++slot) {
        // Calling an empty std::function throws, so a missing lookup is treated as a character
        // with no items.
        const kesto::character::EquippedItem* item = lookup ? lookup(CharSlot(slot)) : nullptr;
        if (item && item->itemId != 0) equipment[CharSlot(slot)] = item->itemId;
    }
}

kesto::character::AppearanceOptions CharacterConfig::appearance() const {
    // Matched by position, so the order must stay that of the AppearanceOptions members.
    return {race, gender, skinColor, face, hairStyle, hairColor, facialHair};
}

bool raceInTables(const kesto::wow::GameDatabase& db, uint32_t race) {
    // Ids start at 1; a zero-id row is damage, not a race.
    return race != 0 && db.findChrRaceById(race).has_value();
}

}  // namespace kesto::app

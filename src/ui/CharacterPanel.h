// CharacterPanel: the inspector section "Character". Shows the loaded character's race and
// gender, steps through the appearance choices its tables offer, lists what each slot wears
// with an "X" to take it off, and equips an item by its item id, saying what came of it. It
// changes nothing itself: every change goes to a callback the application installs (apply,
// then rebuild); where an item is worn, whether it can be and why not are the session's to
// say, and the panel shows its words.
// Holds non-owning pointers to the character and the database (null: "No character loaded").
// Main thread only, inside an interface frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "character/AppearanceResolver.h"
#include "character/EquipmentManager.h"
#include "ui/Panel.h"
#include "util/Outcome.h"

namespace kesto::wow {
class GameDatabase;
}
namespace kesto::character {
class CharacterModel;
}

namespace kesto::ui {

class CharacterPanel : public Panel {
public:
    CharacterPanel();
    void drawContents() override;

    // Names by ChrRaces id; "Unknown" for 0, 9 and above.
    static const char* raceName(unsigned race);
    static const char* slotName(kesto::character::CharSlot slot);
    // What "Equip" and Enter in the item-id field do: text that does not start with a number
    // above 0 is kept and asked about; any other number goes to onEquip, and the field is
    // emptied when that succeeds, or keeps its text with the failure's words shown under it.
    void equipFromField();
    // Points the panel at another character (or none); the item-id text of the old one goes.
    void setCharacter(kesto::character::CharacterModel* model);

    kesto::character::CharacterModel* character = nullptr;
    const kesto::wow::GameDatabase* db = nullptr;
    std::function<tavi::util::Outcome(unsigned itemId)> onEquip;
    std::function<void(kesto::character::CharSlot)> onUnequip;
    std::function<void(const kesto::character::AppearanceOptions&)> onAppearanceChanged;
    char itemIdInput[16] = {};
    // Under the field until the next submit, an edit of the field or another character.
    std::string equipMessage;

private:
    void drawInfo();
    void drawAppearance();
    void drawEquipment();
    void drawWornName(kesto::character::CharSlot slot, float width);
    void drawEquipField(float avail);
};

}  // namespace kesto::ui

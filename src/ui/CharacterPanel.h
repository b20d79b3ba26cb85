// CharacterPanel: the inspector section "Character". Shows the loaded character's race and
// gender, steps through the appearance choices its tables offer, lists what each slot wears
// with an "X" to take it off, and equips an item by its item id. It changes nothing itself:
// every change goes to a callback the application installs (apply, then rebuild); where an
// item is worn, or that it cannot be, is the session's to say.
// Holds non-owning pointers to the character and the database (null: "No character loaded").
// Main thread only, inside an interface frame.
#pragma once

#include <cstdint>
#include <functional>

#include "character/AppearanceResolver.h"
#include "character/EquipmentManager.h"
#include "ui/Panel.h"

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
    // What "Equip" does with the item-id field: text that is not a number, or 0, changes
    // nothing; any other number empties the field and, when the item is in the database,
    // calls onEquip with it.
    void equipFromField();
    // Points the panel at another character (or none); the item-id text of the old one goes.
    void setCharacter(kesto::character::CharacterModel* model);

    kesto::character::CharacterModel* character = nullptr;
    const kesto::wow::GameDatabase* db = nullptr;
    std::function<void(unsigned itemId)> onEquip;
    std::function<void(kesto::character::CharSlot)> onUnequip;
    std::function<void(const kesto::character::AppearanceOptions&)> onAppearanceChanged;
    char itemIdInput[16] = {};

private:
    void drawInfo();
    void drawAppearance();
    void drawEquipment();
};

}  // namespace kesto::ui

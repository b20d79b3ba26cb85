// The character panel's tables (race names, slot labels) and what "Equip" does with the item-id
// field, over the built-in item list. Where an item is worn is not the panel's to say: it hands
// the id over (a ring too, which the session then refuses: see CharacterPanel_gltest).
#include "ui/CharacterPanel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wow/GameDatabase.h"

using kesto::character::CharSlot;
using kesto::ui::CharacterPanel;

TEST(CharacterPanel, RaceNamesAndSlotLabels) {
    const std::pair<unsigned, const char*> races[] = {
        {0, "Unknown"},  {1, "Human"},   {4, "Night Elf"}, {5, "Undead"},  {8, "Troll"},
        {9, "Unknown"}, {10, "Unknown"}, {11, "Unknown"},  {12, "Unknown"}, {4000000000u, "Unknown"},
    };
    for (const auto& [race, name] : races) EXPECT_STREQ(CharacterPanel::raceName(race), name) << race;
    EXPECT_STREQ(CharacterPanel::slotName(CharSlot::MainHand), "Main Hand");
    EXPECT_STREQ(CharacterPanel::slotName(CharSlot::Quiver), "Quiver");
    EXPECT_STREQ(CharacterPanel::slotName(CharSlot(14)), "Unknown");
}

TEST(CharacterPanel, EquipTakesOnlyNumbersAndCallsBackOnlyForKnownItems) {
    kesto::wow::GameDatabase db;
    db.loadEmbeddedData();
    db.buildIndices();
    const kesto::wow::ItemEntry* ring = nullptr;
    const kesto::wow::ItemEntry* helmet = nullptr;
    for (const auto& item : db.items) {
        if (!ring && item.inventoryType == 11) ring = &item;
        if (!helmet && item.inventoryType == 1) helmet = &item;
    }
    ASSERT_TRUE(ring && helmet);

    CharacterPanel panel;
    panel.db = &db;
    std::vector<unsigned> equipped;
    panel.onEquip = [&](unsigned id) { equipped.push_back(id); };
    const struct {
        std::string text;
        const char* fieldAfter;  // null: emptied
        std::vector<unsigned> calls;
    } cases[] = {
        {"abc", "abc", {}},  // not a number: nothing happens, the text stays
        {"", "", {}},
        {"0", "0", {}},
        {"4000000000", nullptr, {}},  // a number not in the table: emptied, no call
        {std::to_string(ring->id), nullptr, {ring->id}},
        {std::to_string(helmet->id) + "x", nullptr, {helmet->id}},  // leading digits, as "%u" reads
    };
    for (const auto& c : cases) {
        equipped.clear();
        std::snprintf(panel.itemIdInput, sizeof panel.itemIdInput, "%s", c.text.c_str());
        panel.equipFromField();
        EXPECT_STREQ(panel.itemIdInput, c.fieldAfter ? c.fieldAfter : "") << "'" << c.text << "'";
        EXPECT_EQ(equipped, c.calls) << "'" << c.text << "'";
    }

    // Without a database even a real id is only taken out of the field.
    panel.db = nullptr;
    std::snprintf(panel.itemIdInput, sizeof panel.itemIdInput, "%u", helmet->id);
    equipped.clear();
    panel.equipFromField();
    EXPECT_TRUE(equipped.empty());
    EXPECT_STREQ(panel.itemIdInput, "");
}

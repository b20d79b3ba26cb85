// The character panel's tables (race names, slot labels, the "Equip" slot of each inventory
// type) and what "Equip" does with the item-id field, over the built-in item list.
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

// The panel's own table: what has no slot of its own (a ring, a quiver, a robe) goes to Chest.
TEST(CharacterPanel, EquipSlotOfEachInventoryType) {
    const std::pair<uint32_t, CharSlot> cases[] = {
        {1, CharSlot::Head},      {3, CharSlot::Shoulder}, {4, CharSlot::Shirt},     {5, CharSlot::Chest},
        {6, CharSlot::Belt},      {7, CharSlot::Pants},    {8, CharSlot::Boots},     {9, CharSlot::Bracers},
        {10, CharSlot::Gloves},   {13, CharSlot::MainHand}, {15, CharSlot::MainHand}, {17, CharSlot::MainHand},
        {21, CharSlot::MainHand}, {25, CharSlot::MainHand}, {26, CharSlot::MainHand}, {14, CharSlot::OffHand},
        {22, CharSlot::OffHand},  {23, CharSlot::OffHand}, {16, CharSlot::Cape},     {19, CharSlot::Tabard},
        {0, CharSlot::Chest},     {2, CharSlot::Chest},    {11, CharSlot::Chest},    {12, CharSlot::Chest},
        {18, CharSlot::Chest},    {20, CharSlot::Chest},   {24, CharSlot::Chest},    {27, CharSlot::Chest},
    };
    for (const auto& [type, slot] : cases)
        EXPECT_EQ(CharacterPanel::slotForInventoryType(type), slot) << "inventory type " << type;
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
    std::vector<std::pair<CharSlot, unsigned>> equipped;
    panel.onEquip = [&](CharSlot slot, unsigned id) { equipped.emplace_back(slot, id); };
    const struct {
        std::string text;
        const char* fieldAfter;  // null: emptied
        std::vector<std::pair<CharSlot, unsigned>> calls;
    } cases[] = {
        {"abc", "abc", {}},  // not a number: nothing happens, the text stays
        {"", "", {}},
        {"0", "0", {}},
        {"4000000000", nullptr, {}},  // a number not in the table: emptied, no call
        {std::to_string(ring->id), nullptr, {{CharSlot::Chest, ring->id}}},
        {std::to_string(helmet->id) + "x", nullptr, {{CharSlot::Head, helmet->id}}},  // leading digits, as "%u" reads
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

// The character panel's tables (race names, slot labels) and what "Equip" does with the item-id
// field. Whether an item exists or can be worn is not the panel's to say: it hands the id over
// and shows the answer (the session's answers: see CharacterPanel_gltest).
#include "ui/CharacterPanel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "util/Outcome.h"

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

// "Equip" hands every number above 0 to the session and shows what it answers: a refusal
// keeps the typed id (an unknown id used to be cleared from the field without a word), a
// success empties the field and the message.
TEST(CharacterPanel, EquipSendsEveryIdAndShowsTheAnswer) {
    using tavi::util::Outcome;
    const std::string askForAnId = "Type an item id: a number above 0";
    const struct {
        std::string text;
        Outcome answer;
        std::vector<unsigned> calls;
        const char* fieldAfter;  // null: emptied
        std::string message;
    } cases[] = {
        {"abc", Outcome::ok(), {}, "abc", askForAnId},
        {"", Outcome::ok(), {}, "", askForAnId},
        {"0", Outcome::ok(), {}, "0", askForAnId},
        {"4000000000", Outcome::failure("Unknown item id 4000000000"), {4000000000u}, "4000000000",
         "Unknown item id 4000000000"},
        {"17x", Outcome::ok(), {17}, nullptr, ""},  // leading digits, as "%u" reads
        {"11", Outcome::failure("Item 11 cannot be equipped"), {11}, "11", "Item 11 cannot be equipped"},
    };
    CharacterPanel panel;
    for (const auto& c : cases) {
        std::vector<unsigned> calls;
        panel.onEquip = [&](unsigned id) {
            calls.push_back(id);
            return c.answer;
        };
        std::snprintf(panel.itemIdInput, sizeof panel.itemIdInput, "%s", c.text.c_str());
        panel.equipFromField();
        EXPECT_STREQ(panel.itemIdInput, c.fieldAfter ? c.fieldAfter : "") << "'" << c.text << "'";
        EXPECT_EQ(calls, c.calls) << "'" << c.text << "'";
        EXPECT_EQ(panel.equipMessage, c.message) << "'" << c.text << "'";
    }
}

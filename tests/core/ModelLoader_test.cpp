// The pure parts of model loading: character-path recognition, race and gender detection,
// the inventory-type to slot map and the CreatureModelData key.
#include <gtest/gtest.h>

#include "core/ModelLoader.h"
#include "builders/DbcBuilder.h"
#include "builders/DbcLayouts.h"
#include "builders/MpqBuilder.h"
#include "support/TestSupport.h"
#include "wow/GameDatabase.h"
#include "wow/MpqChain.h"

using namespace kesto::app;
namespace L = qvtest::dbc_layouts;

TEST(ModelLoaderPaths, CharacterPathsInAnyCaseAndSeparator) {
    struct Case {
        const char* path;
        bool character;
    } cases[] = {
        {"Character\\Human\\Male\\HumanMale.m2", true},
        {"character/human/male/humanmale.m2", true},
        {"CHARACTER\\Orc\\Female\\OrcFemale.M2", true},
        {"Character\\", true},
        {"Character", false},
        {"Creature\\Wolf\\Wolf.m2", false},
        {"Item\\Character\\x.m2", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isCharacterModel(c.path), c.character) << c.path;
}

TEST(ModelLoaderPaths, CreatureModelKeyIgnoresCaseSeparatorAndExtension) {
    EXPECT_EQ(creatureModelKey("Creature/Wolf/Wolf.m2"), "creature\\wolf\\wolf");
    EXPECT_EQ(creatureModelKey("Creature\\Wolf\\Wolf.MDX"), "creature\\wolf\\wolf");
    EXPECT_EQ(creatureModelKey("Creature\\Wolf.v2\\Wolf"), "creature\\wolf.v2\\wolf");  // a dot in a folder is kept
}

TEST(ModelLoaderSlots, InventoryTypesMapToEquipmentSlots) {
    struct Case {
        uint32_t inventoryType;
        int slot;  // -1: not equippable
    } cases[] = {{1, 0},  {2, -1}, {3, 1},  {4, 2},   {5, 3},   {20, 3},  {6, 4},   {7, 5},  {8, 6},  {9, 7},
                 {10, 8}, {11, -1}, {12, -1}, {13, 9}, {17, 9}, {26, 9}, {14, 10}, {23, 10}, {16, 11}, {19, 12},
                 {18, 13}, {0, -1}, {24, -1}, {28, -1}};
    for (const auto& c : cases) {
        auto slot = charSlotForInventoryType(c.inventoryType);
        EXPECT_EQ(slot ? int(*slot) : -1, c.slot) << "inventory type " << c.inventoryType;
    }
}

TEST(ModelLoaderRaces, RaceFromChrRacesFolderAndGenderFromFemale) {
    qvtest::TempDir dir;
    qvtest::DbcBuilder races(L::ChrRaces::FIELDS);
    auto race = [&](uint32_t id, const char* folder) {
        std::vector<qvtest::DbcCell> cells(L::ChrRaces::FIELDS, qvtest::DbcCell(0));
        cells[0] = id;
        cells[L::ChrRaces::CLIENT_FILE_STRING] = qvtest::str(folder);
        races.row(cells);
    };
    race(7, "");        // empty folder names never match
    race(0, "Ghost");   // a zero id fails the detection
    race(2, "Orc");
    race(3, "NightElf");
    ASSERT_TRUE(qvtest::MpqBuilder(dir.str() + "/dbc.MPQ").add(L::ChrRaces::PATH, races.bytes()).write());
    kesto::wow::MpqChain chain;
    ASSERT_TRUE(chain.addArchive(dir.str() + "/dbc.MPQ"));
    kesto::wow::GameDatabase db;
    ASSERT_TRUE(db.load(chain));

    auto female = detectCharacterRaceGender(db, "CHARACTER\\NIGHTELF\\FEMALE\\NightElfFemale.m2");
    ASSERT_TRUE(female);
    EXPECT_EQ(female->race, 3u);
    EXPECT_EQ(female->gender, 1u);
    auto male = detectCharacterRaceGender(db, "character/orc/male/orcmale.m2");
    ASSERT_TRUE(male);
    EXPECT_EQ(male->race, 2u);
    EXPECT_EQ(male->gender, 0u);
    EXPECT_FALSE(detectCharacterRaceGender(db, "Character\\Ghost\\Male\\GhostMale.m2"));
    EXPECT_FALSE(detectCharacterRaceGender(db, "Character\\Human\\Male\\HumanMale.m2"));
}

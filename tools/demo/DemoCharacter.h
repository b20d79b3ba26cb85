// DemoCharacter: the dressable human male and female of the demo installation — their body
// models (geosets for hair, facial hair (the male's), ears and worn items; attachment points
// for helmet, shoulders, hands, shield and quiver), the ChrRaces / CreatureDisplayInfo /
// CreatureModelData rows that lead to them, their CharSections / hair / facial-hair rows with
// textures that name the section they came from, a set of items (helmet for every race and
// gender, left and right shoulders, a one-handed axe, a shield, a quiver, a cape, a chain shirt,
// a tunic, a robe, pants, boots, gloves, a tabard, and two helmets whose visibility masks name
// races: one hides a human's hair and ears, the other a night elf's only) with their display
// rows, models and texture components, two NPCs dressed through CreatureDisplayInfoExtra and
// one that wears its baked skin.
// Plain functions over the builders; writes nothing itself. Any thread.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "builders/DbcBuilder.h"
#include "builders/MpqBuilder.h"
#include "demo/DemoInstallation.h"

namespace qvdemo {

// The character's items in the order of their display ids in DemoSummary::characterDisplayIds,
// with the game's inventory type of each and the built-in item it stands for when one is named
// (0: the first built-in item of that type whose display is free).
struct DemoCharacterItem {
    const char* name;
    uint32_t inventoryType;
    uint32_t itemId;
};
enum DemoItemIndex { DEMO_HELMET, DEMO_SHOULDERS, DEMO_AXE, DEMO_SHIELD, DEMO_QUIVER, DEMO_CAPE,
                     DEMO_CHAIN_SHIRT, DEMO_ROBE, DEMO_PANTS, DEMO_BOOTS, DEMO_GLOVES, DEMO_TUNIC,
                     DEMO_TABARD, DEMO_FULL_HELM, DEMO_ELF_HELM, DEMO_ITEM_COUNT };
inline constexpr DemoCharacterItem DEMO_CHARACTER_ITEMS[DEMO_ITEM_COUNT] = {
    {"helmet", 1, 0},      {"shoulders", 3, 0}, {"axe", 13, 0},   {"shield", 14, 0},  {"quiver", 18, 0},
    {"cape", 16, 0},       {"chain shirt", 5, 0}, {"robe", 20, 56}, {"pants", 7, 0},    {"boots", 8, 0},
    {"gloves", 10, 0},     {"tunic", 5, 60},    {"tabard", 19, 0},
    {"full helm", 1, 3894},       // Brigandine Helm: its masks name humans (hair and ears fall back)
    {"night elf helm", 1, 3529},  // Black Night Elf Helm: its masks name night elves only
};

// Display ids of the bare bodies (ChrRaces columns 4 and 5 of the human row).
inline constexpr uint32_t DEMO_HUMAN_MALE_DISPLAY = 49, DEMO_HUMAN_FEMALE_DISPLAY = 50;
// The dressed NPCs: built-in NPCs named for what they show, on their own display ids.
inline constexpr uint32_t DEMO_DRESSED_MALE_NPC = 15780;    // Human Male Winter Reveler: armour
inline constexpr uint32_t DEMO_DRESSED_FEMALE_NPC = 15781;  // Human Female Winter Reveler: a robe
inline constexpr uint32_t DEMO_BAKED_NPC = 1423;             // Stormwind Guard: a baked skin
// The guard's baked skin, as CreatureDisplayInfoExtra names it and where the archives hold it.
inline constexpr const char* DEMO_BAKE_NAME = "DemoHumanMaleGuard.blp";
inline constexpr const char* DEMO_BAKED_SKIN = "Textures\\BakedNpcTextures\\DemoHumanMaleGuard.blp";

// The installation's tables that the character adds rows to.
struct CharacterTables {
    qvtest::DbcBuilder& charSections;
    qvtest::DbcBuilder& charHairGeosets;
    qvtest::DbcBuilder& facialHairStyles;
    qvtest::DbcBuilder& itemDisplayInfo;
    qvtest::DbcBuilder& helmetGeosetVisData;
    qvtest::DbcBuilder& creatureModelData;
    qvtest::DbcBuilder& creatureDisplayInfo;
    qvtest::DbcBuilder& creatureDisplayInfoExtra;
};

// Files of the character, by archive path.
struct CharacterFiles {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> models;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> textures;

    void addTo(qvtest::MpqBuilder& modelArchive, qvtest::MpqBuilder& textureArchive) const;
};

// Adds the rows; `usedDisplayIds` holds the ItemDisplayInfo ids that have rows already (the
// items take new ones and add them), `creatureDisplays` the CreatureDisplayInfo ids (the bodies
// and the dressed NPCs add theirs). Items are matched to built-in items of their inventory type
// where the built-in list has one (their ids go to out.itemIds and out.characterItemIds);
// every item's display id goes to out.characterDisplayIds, in the order of
// DEMO_CHARACTER_ITEMS, and the bodies' and the item models' paths to out.modelPaths.
CharacterFiles addDemoCharacter(const CharacterTables& tables, std::set<uint32_t>& usedDisplayIds,
                                std::set<uint32_t>& creatureDisplays, DemoSummary& out);

}  // namespace qvdemo

// DemoCharacter: the dressable human male of the demo installation — its body model (geosets
// for hair, facial hair, ears and worn items; attachment points for helmet, shoulders, hands,
// shield and quiver), its CharSections / hair / facial-hair rows with textures that name the
// section they came from, and a set of items (helmet for every race and gender, left and right
// shoulders, a one-handed axe, a shield, a quiver, a cape, a chain shirt, a robe, pants, boots,
// gloves) with their display rows, models and texture components.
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
// with the game's inventory type of each.
struct DemoCharacterItem {
    const char* name;
    uint32_t inventoryType;
};
enum DemoItemIndex { DEMO_HELMET, DEMO_SHOULDERS, DEMO_AXE, DEMO_SHIELD, DEMO_QUIVER, DEMO_CAPE,
                     DEMO_CHAIN_SHIRT, DEMO_ROBE, DEMO_PANTS, DEMO_BOOTS, DEMO_GLOVES, DEMO_ITEM_COUNT };
inline constexpr DemoCharacterItem DEMO_CHARACTER_ITEMS[DEMO_ITEM_COUNT] = {
    {"helmet", 1}, {"shoulders", 3}, {"axe", 13},      {"shield", 14}, {"quiver", 18}, {"cape", 16},
    {"chain shirt", 5}, {"robe", 20}, {"pants", 7}, {"boots", 8},   {"gloves", 10},
};

// The installation's tables that the character adds rows to.
struct CharacterTables {
    qvtest::DbcBuilder& charSections;
    qvtest::DbcBuilder& charHairGeosets;
    qvtest::DbcBuilder& facialHairStyles;
    qvtest::DbcBuilder& itemDisplayInfo;
    qvtest::DbcBuilder& helmetGeosetVisData;
};

// Files of the character, by archive path.
struct CharacterFiles {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> models;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> textures;

    void addTo(qvtest::MpqBuilder& modelArchive, qvtest::MpqBuilder& textureArchive) const;
};

// Adds the rows; `usedDisplayIds` holds the display ids that have rows already (the items
// take new ones and add them). Items are matched to built-in items of their inventory type
// where the built-in list has one (their ids go to out.itemIds); every item's display id goes
// to out.characterDisplayIds, in the order of DEMO_CHARACTER_ITEMS, and the body's and the
// item models' paths to out.modelPaths.
CharacterFiles addDemoCharacter(const CharacterTables& tables, std::set<uint32_t>& usedDisplayIds, DemoSummary& out);

}  // namespace qvdemo

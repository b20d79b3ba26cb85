#include "wow/GameDatabase.h"

#include <gtest/gtest.h>

#include <set>

#include "builders/DbcBuilder.h"
#include "builders/DbcLayouts.h"
#include "builders/MpqBuilder.h"
#include "support/TestSupport.h"
#include "wow/EmbeddedData.h"
#include "wow/MpqChain.h"

using kesto::wow::GameDatabase;
using kesto::wow::MpqChain;
using qvtest::DbcBuilder;
using qvtest::MpqBuilder;
using qvtest::str;
namespace L = qvtest::dbc_layouts;

namespace {

size_t distinctItemIds() {
    std::set<int32_t> ids;
    for (size_t i = 0; i < kesto::wow::embedded::ITEMS_COUNT; ++i) ids.insert(kesto::wow::embedded::ITEMS[i].id);
    return ids.size();
}

bool contains(const std::string& log, const std::string& line) { return log.find(line) != std::string::npos; }

}  // namespace

// One archive with most tables: CreatureDisplayInfo missing, ItemVisuals damaged,
// HelmetGeosetVisData with 4-byte records, ItemDisplayInfo with a repeated id.
TEST(GameDatabase, LoadsTablesIndicesAndReportsEachTable) {
    qvtest::TempDir dir;
    MpqBuilder mpq(dir.str() + "/dbc.MPQ");
    for (const L::Table& t : L::ALL)
        if (std::string(t.path) != L::CreatureDisplayInfo::PATH) mpq.add(t.path, DbcBuilder(t.fields).row({7}).bytes());
    DbcBuilder races(L::ChrRaces::FIELDS);
    races.row({1, 0, 1, 0, 49, 50, str("Hu"), 1.0f})
        .row({2, 0, 2, 0, 51, 52, str("Or")});
    mpq.add(L::ChrRaces::PATH, races.bytes());
    DbcBuilder items(L::ItemDisplayInfo::FIELDS);
    items.row({10, str("Sword_A.mdx")}).row({11, str("Shield.mdx")}).row({10, str("Sword_B.mdx")});
    mpq.add(L::ItemDisplayInfo::PATH, items.bytes());
    mpq.add(L::HelmetGeosetVisData::PATH, DbcBuilder(1).row({5}).row({6}).bytes());
    mpq.add(L::ItemVisuals::PATH, "WDB2 not a table at all");
    ASSERT_TRUE(mpq.write());  // later adds of a name replace the earlier ones

    MpqChain chain;
    ASSERT_TRUE(chain.addArchive(dir.str() + "/dbc.MPQ"));
    GameDatabase db;
    qvtest::StderrCapture err;
    ASSERT_TRUE(db.load(chain));
    const std::string log = err.text();

    EXPECT_TRUE(contains(log, "[INFO ][GameData] Loading game data...")) << log;
    EXPECT_TRUE(contains(log, "Loaded DBFilesClient\\ChrRaces.dbc: 2 records")) << log;
    EXPECT_TRUE(contains(log, "Loaded DBFilesClient\\ItemDisplayInfo.dbc: 3 records")) << log;
    EXPECT_TRUE(contains(log, "Could not read DBFilesClient\\CreatureDisplayInfo.dbc from MPQ")) << log;
    EXPECT_TRUE(contains(log, "Invalid DBC magic")) << log;
    EXPECT_TRUE(contains(log, "Failed to parse DBFilesClient\\ItemVisuals.dbc")) << log;
    EXPECT_TRUE(contains(log, "Game data loaded successfully")) << log;
    EXPECT_LT(log.find("Invalid DBC magic"), log.find("Failed to parse DBFilesClient\\ItemVisuals.dbc"));

    // Missing and damaged tables are empty; the rest is complete.
    EXPECT_EQ(db.creatureDisplayInfo.recordCount, 0u);
    EXPECT_EQ(db.itemVisuals.recordCount, 0u);
    for (uint32_t id : {0u, 7u, 1u}) EXPECT_FALSE(db.findCreatureDisplayInfoById(id));
    EXPECT_EQ(db.animationData.recordCount, 1u);
    EXPECT_EQ(db.spellItemEnchantment.recordCount, 1u);
    EXPECT_EQ(db.findCreatureModelDataById(7), 0u);
    EXPECT_EQ(db.findCreatureDisplayInfoExtraById(7), 0u);

    ASSERT_EQ(db.findChrRaceById(2), 1u);
    EXPECT_EQ(db.chrRaces.cell(1, L::ChrRaces::MALE_DISPLAY), 51u);
    EXPECT_EQ(db.chrRaces.cellString(0, L::ChrRaces::CLIENT_PREFIX), "Hu");
    EXPECT_FALSE(db.findChrRaceById(3));

    EXPECT_EQ(db.findItemDisplayInfoById(10), 2u);  // the later row of a repeated id
    EXPECT_EQ(db.itemDisplayInfo.cellString(2, L::ItemDisplayInfo::MODEL_NAME0), "Sword_B.mdx");

    ASSERT_EQ(db.helmetGeosetVisData.recordSize, 4u);
    EXPECT_EQ(db.findHelmetGeosetVisDataById(6), 1u);
    EXPECT_EQ(db.helmetGeosetVisData.cell(1, 1), 0u);
    EXPECT_EQ(db.helmetGeosetVisData.cell(1, 5), 0u);
}

TEST(GameDatabase, EmptyChainStillGivesTheEmbeddedLists) {
    MpqChain chain;
    GameDatabase db;
    qvtest::StderrCapture err;
    ASSERT_TRUE(db.load(chain));
    const std::string log = err.text();
    EXPECT_EQ(db.chrRaces.recordCount + db.itemDisplayInfo.recordCount + db.charSections.recordCount, 0u);
    EXPECT_FALSE(db.findChrRaceById(0));
    EXPECT_EQ(db.animNames.size(), kesto::wow::embedded::ANIM_NAMES_COUNT);
    EXPECT_EQ(db.npcs.size(), kesto::wow::embedded::NPCS_COUNT);
    EXPECT_EQ(db.items.size(), distinctItemIds());
    char line[128];
    std::snprintf(line, sizeof line, "Loaded %zu embedded items (deduped from %zu)", distinctItemIds(),
                  kesto::wow::embedded::ITEMS_COUNT);
    EXPECT_TRUE(contains(log, line)) << log;
    std::snprintf(line, sizeof line, "Loaded %zu embedded NPCs", kesto::wow::embedded::NPCS_COUNT);
    EXPECT_TRUE(contains(log, line)) << log;
    std::snprintf(line, sizeof line, "Loaded %zu embedded animation names", kesto::wow::embedded::ANIM_NAMES_COUNT);
    EXPECT_TRUE(contains(log, line)) << log;
    std::snprintf(line, sizeof line, "Built indices: 0 races, 0 creatures, %zu items, %zu anims", distinctItemIds(),
                  kesto::wow::embedded::ANIM_NAMES_COUNT);
    EXPECT_TRUE(contains(log, line)) << log;
}

TEST(GameDatabase, SecondLoadReplacesEverything) {
    qvtest::TempDir dir;
    ASSERT_TRUE(MpqBuilder(dir.str() + "/one/dbc.MPQ")
                    .add(L::ChrRaces::PATH, DbcBuilder(L::ChrRaces::FIELDS).row({1}).row({2}).bytes())
                    .add(L::CreatureDisplayInfo::PATH, DbcBuilder(L::CreatureDisplayInfo::FIELDS).row({100}).bytes())
                    .write());
    ASSERT_TRUE(MpqBuilder(dir.str() + "/two/dbc.MPQ")
                    .add(L::CreatureDisplayInfo::PATH, DbcBuilder(L::CreatureDisplayInfo::FIELDS).row({200}).bytes())
                    .write());
    MpqChain one, two;
    ASSERT_TRUE(one.addArchive(dir.str() + "/one/dbc.MPQ"));
    ASSERT_TRUE(two.addArchive(dir.str() + "/two/dbc.MPQ"));

    GameDatabase db;
    qvtest::StderrCapture quiet;
    ASSERT_TRUE(db.load(one));
    ASSERT_TRUE(db.load(two));
    EXPECT_EQ(db.chrRaces.recordCount, 0u);
    EXPECT_FALSE(db.findChrRaceById(1));
    EXPECT_FALSE(db.findCreatureDisplayInfoById(100));
    EXPECT_EQ(db.findCreatureDisplayInfoById(200), 0u);
    EXPECT_EQ(db.animNames.size(), kesto::wow::embedded::ANIM_NAMES_COUNT);
    EXPECT_EQ(db.npcs.size(), kesto::wow::embedded::NPCS_COUNT);
    EXPECT_EQ(db.items.size(), distinctItemIds());
    EXPECT_EQ(db.itemIndex.size(), distinctItemIds());
    EXPECT_EQ(db.animNameIndex.size(), kesto::wow::embedded::ANIM_NAMES_COUNT);
    for (const auto& [id, entry] : db.itemIndex) {
        ASSERT_EQ(entry->id, id);
        ASSERT_GE(entry, db.items.data());
        ASSERT_LT(entry, db.items.data() + db.items.size());
    }
}

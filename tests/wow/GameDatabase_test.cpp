/*
 * Builds small MPQ archives and DBC tables at test time, loads them into a GameDatabase and
 * compares its tables, id lookups and log lines with the rows written. Input comes through an
 * MpqChain, through a callback that returns bytes for a path, or by filling the item list directly
 * and calling buildIndices. Lookups on tables give a row index that may be absent, while item
 * lookups give pointers into the item list, so indices are valid only for the lists they were
 * built from. Log text is checked by substring, so rewording a message in the loader breaks these
 * tests.
 */
#include "wow/GameDatabase.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "builders/DbcBuilder.h"
#include "builders/DbcLayouts.h"
#include "builders/MpqBuilder.h"
#include "support/BoundedChild.h"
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

// Gives the item count expected after loading, because the loader keeps one entry per id while the
// embedded array may repeat them. Ids 5, 5, 9 would count as 2. Going through a set keeps the
// expectation right when the embedded data changes.
size_t distinctItemIds() {
    std::set<int32_t> ids;
    for (size_t i = 0; i < kesto::wow::embedded::ITEMS_COUNT; ++i) ids.insert(kesto::wow::embedded::ITEMS[i].id);
    return ids.size();
}

bool contains(const std::string& log, const std::string& line) { return log.find(line) != std::string::npos; }

}  // namespace

// One archive with most tables: CreatureDisplayInfo missing, ItemVisuals damaged,
// HelmetGeosetVisData with 4-byte records (too narrow for its columns), ItemDisplayInfo with a
// repeated id.
TEST(GameDatabase, LoadsTablesIndicesAndReportsEachTable) {
    qvtest::TempDir dir;
    MpqBuilder mpq(dir.str() + "/dbc.MPQ");
    // Gives each table except CreatureDisplayInfo a single row with id 7, so tables the test does
    // not care about still load. The adds below replace four of these defaults under the same
    // path, and must therefore come after this loop.
    for (const L::Table& t : L::ALL)
        if (std::string(t.path) != L::CreatureDisplayInfo::PATH) mpq.add(t.path, DbcBuilder(t.fields).row({7}).bytes());
    DbcBuilder races(L::ChrRaces::FIELDS);
    races.row({1, 0, 1, 0, 49, 50, str("Hu"), 1.0f})
        .row({2, 0, 2, 0, 51, 52, str("Or")});
    mpq.add(L::ChrRaces::PATH, races.bytes());
    DbcBuilder items(L::ItemDisplayInfo::FIELDS);
    items.row({10, str("Sword_A.mdx")}).row({11, str("Shield.mdx")}).row({10, str("Sword_B.mdx")});
    mpq.add(L::ItemDisplayInfo::PATH, items.bytes());
    // Two rows of one 4-byte cell, where the six columns read need 24 bytes. The ids 5 and 6 are
    // present in the data, so the failed lookup of 6 further down shows that the whole table was
    // dropped and not just its later columns.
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
    // One string spans both log lines, so the reason must be followed directly by the failure that
    // names the table, with nothing logged in between.
    EXPECT_TRUE(contains(log, "[ERROR][GameData] DBC records of 4 bytes cannot hold the 6 columns read from "
                              "DBFilesClient\\HelmetGeosetVisData.dbc\n[ERROR][GameData] Failed to parse "
                              "DBFilesClient\\HelmetGeosetVisData.dbc\n"))
        << log;
    EXPECT_TRUE(contains(log, "Game data loaded successfully")) << log;
    // The reason must come before the failure. This comparison relies on the two checks above: an
    // absent second line would make find return npos, the largest size_t, and the less-than would
    // still hold.
    EXPECT_LT(log.find("Invalid DBC magic"), log.find("Failed to parse DBFilesClient\\ItemVisuals.dbc"));

    // Missing and damaged tables are empty; the rest is complete.
    EXPECT_EQ(db.creatureDisplayInfo.recordCount, 0u);
    EXPECT_EQ(db.itemVisuals.recordCount, 0u);
    // Id 7 is the row the other tables received, so finding it here would mean an index was filled
    // from the wrong table. Ids 0 and 1 cover a lookup in an empty index.
    for (uint32_t id : {0u, 7u, 1u}) EXPECT_FALSE(db.findCreatureDisplayInfoById(id));
    EXPECT_EQ(db.animationData.recordCount, 1u);
    EXPECT_EQ(db.spellItemEnchantment.recordCount, 1u);
    // The result is a row index, not an id: id 7 sits in row 0. An absent result does not compare
    // equal to 0, so this also proves that the row was found.
    EXPECT_EQ(db.findCreatureModelDataById(7), 0u);
    EXPECT_EQ(db.findCreatureDisplayInfoExtraById(7), 0u);

    // Id 2 was written second, so it maps to row 1, and that row index is what cell takes next. It
    // is an ASSERT because the cell reads below make no sense if the row is not there.
    ASSERT_EQ(db.findChrRaceById(2), 1u);
    EXPECT_EQ(db.chrRaces.cell(1, L::ChrRaces::MALE_DISPLAY), 51u);
    EXPECT_EQ(db.chrRaces.cellString(0, L::ChrRaces::CLIENT_PREFIX), "Hu");
    EXPECT_FALSE(db.findChrRaceById(3));

    EXPECT_EQ(db.findItemDisplayInfoById(10), 2u);  // the later row of a repeated id
    EXPECT_EQ(db.itemDisplayInfo.cellString(2, L::ItemDisplayInfo::MODEL_NAME0), "Sword_B.mdx");

    EXPECT_EQ(db.helmetGeosetVisData.recordCount, 0u);
    EXPECT_FALSE(db.findHelmetGeosetVisDataById(6));
}

// Each table needs records wide enough for the columns its consumers read; one cell fewer is
// refused like a damaged table, the exact width loads. Tables no lookup reads need the id only.
TEST(GameDatabase, RecordsNarrowerThanTheColumnsReadAreRefused) {
    // The number of leading columns a record must hold for its table to load, at 4 bytes each.
    // When a consumer starts reading a further column, the number here has to grow with the
    // loader's own.
    const struct {
        const char* path;
        uint32_t columnsRead;
    } cases[] = {
        {L::AnimationData::PATH, 1},    {L::ChrRaces::PATH, 16},          {L::CharSections::PATH, 9},
        {L::CharHairGeosets::PATH, 6},  {L::CharacterFacialHairStyles::PATH, 9}, {L::CreatureModelData::PATH, 3},
        {L::CreatureDisplayInfo::PATH, 9}, {L::CreatureDisplayInfoExtra::PATH, 18}, {L::ItemDisplayInfo::PATH, 22},
        {L::HelmetGeosetVisData::PATH, 6}, {L::ItemVisuals::PATH, 1},     {L::ItemVisualEffects::PATH, 1},
        {L::SpellItemEnchantment::PATH, 1},
    };
    for (bool wideEnough : {false, true}) {
        std::map<std::string, std::vector<uint8_t>> files;
        for (const auto& c : cases) {
            DbcBuilder table(c.columnsRead);
            // The narrow pass declares records one byte short of the required width: 63 instead of
            // 64 bytes for the 16 columns of ChrRaces, 3 instead of 4 for tables that need the id
            // only. The wide pass uses the exact width, so both sides of the boundary are tested.
            table.row({42}).recordSize(4 * c.columnsRead - (wideEnough ? 0 : 1));
            files[c.path] = table.bytes();
        }
        GameDatabase db;
        qvtest::StderrCapture err;
        // Uses the callback form of load, so no archive is written. files.at throws for a path not
        // in the list, which fails the test if the loader asks for a table that has no entry in
        // cases.
        db.load([&](const char* path) -> std::optional<std::vector<uint8_t>> { return files.at(path); });
        const std::string log = err.text();
        for (const auto& c : cases) {
            const std::string refusal = std::string("Failed to parse ") + c.path;
            // Compares two booleans, so the refusal must appear for every table in the narrow pass
            // and for none in the wide one.
            EXPECT_EQ(contains(log, refusal), !wideEnough) << c.path << "\n" << log;
        }
        EXPECT_EQ(db.findChrRaceById(42).has_value(), wideEnough);
        EXPECT_EQ(db.findItemDisplayInfoById(42).has_value(), wideEnough);
        EXPECT_EQ(db.findCreatureModelDataById(42).has_value(), wideEnough);
        EXPECT_EQ(db.animationData.recordCount, wideEnough ? 1u : 0u);
    }
    // An empty table has no record to hold anything and loads whatever its record size.
    GameDatabase db;
    qvtest::StderrCapture err;
    db.load([](const char*) -> std::optional<std::vector<uint8_t>> { return DbcBuilder(0).bytes(); });
    EXPECT_FALSE(contains(err.text(), "Failed to parse")) << err.text();
}

// Hostile tables, built at test time and loaded in a child process under a memory and a time
// limit: records too narrow to hold their id used to make each index reserve one slot per
// declared row (two 256 MiB tables cost 4.8 GB); a row count past any client table is refused;
// a table of the narrowest accepted records at the row limit keeps its index within a small
// multiple of its own size.
TEST(GameDatabase, HostileTablesAreRefusedOrBoundedInMemoryAndTime) {
    qvtest::TempDir dir;
    // 33,554,432 rows also exceed the row limit, so this case asks only for the "Failed to parse"
    // lines and not for the check that refused the table.
    constexpr uint32_t NARROW_ROWS = 32u << 20;  // 32 MiB of 1-byte records per table
    const uint32_t LIMIT = kesto::wow::DbcFile::MAX_RECORDS;
    const uint32_t zero = 0;
    {
        // The inner block frees the builder and its large tables before the next archives are
        // built.
        MpqBuilder narrow(dir.str() + "/narrow/dbc.MPQ");
        for (const char* path : {L::CreatureDisplayInfo::PATH, L::ItemDisplayInfo::PATH}) {
            DbcBuilder table(1);
            table.recordSize(1);
            for (uint32_t i = 0; i < NARROW_ROWS; ++i) table.rowCells(&zero, 1);
            narrow.add(path, table.bytes());
        }
        ASSERT_TRUE(narrow.write());
    }
    // CreatureModelData records of three cells (id, flags, model path): the narrowest it accepts.
    auto modelData = [&](uint32_t rows) {
        // Ids run from 1 to rows, so the last row's id equals the row count. Looking up LIMIT in
        // the table at the limit therefore tests its very last record.
        DbcBuilder table(3);
        for (uint32_t id = 1; id <= rows; ++id) {
            const uint32_t cells[3] = {id, 0, 0};
            table.rowCells(cells, 3);
        }
        return table.bytes();
    };
    ASSERT_TRUE(MpqBuilder(dir.str() + "/many/dbc.MPQ").add(L::CreatureModelData::PATH, modelData(LIMIT + 1)).write());
    ASSERT_TRUE(MpqBuilder(dir.str() + "/limit/dbc.MPQ").add(L::CreatureModelData::PATH, modelData(LIMIT)).write());
    // Size of the table file: a 20-byte header, three 4-byte cells per record and a string block
    // of one byte. With 1,048,576 records that is 12,582,933 bytes, so the peak allowed below,
    // eight times as much, is about 96 MiB.
    const uint64_t limitTableBytes = 20 + uint64_t(LIMIT) * 12 + 1;

    struct Case {
        const char* folder;
        std::vector<std::string> refusals;  // log lines that must appear
        uint64_t maxPeakBytes;
    };
    // The record counts are spelled out in the expected log lines, so a change of MAX_RECORDS
    // means editing these strings too. For "limit" the list holds a success line, since that table
    // must load.
    const Case cases[] = {
        {"narrow",
         {"Failed to parse DBFilesClient\\CreatureDisplayInfo.dbc", "Failed to parse DBFilesClient\\ItemDisplayInfo.dbc"},
         256u << 20},
        {"many", {"DBC record count 1048577 exceeds the limit of 1048576", "Failed to parse DBFilesClient\\CreatureModelData.dbc"},
         128u << 20},
        {"limit", {"Loaded DBFilesClient\\CreatureModelData.dbc: 1048576 records"}, 8 * limitTableBytes},
    };
    for (const Case& c : cases) {
        qvtest::StderrCapture err;
        const std::string archive = dir.str() + "/" + c.folder + "/dbc.MPQ";
        // Chain and database are created inside the child, so their memory counts towards its
        // peak. The hard limit of 1 GiB lies above the 256 MiB of the largest case, which lets a
        // moderate overrun finish and be reported by the peak check. The exit code names the step
        // that failed: 1 opening or loading, 2 the model lookup, 3 a lookup of id 0.
        qvtest::ChildResult r = qvtest::runBounded(1u << 30, 60, [&] {
            MpqChain chain;
            GameDatabase db;
            if (!chain.addArchive(archive) || !db.load(chain)) return 1;
            // Every lookup still answers; the table at the limit is fully indexed.
            const bool atLimit = std::string(c.folder) == "limit";
            // The "many" archive also holds a row with id LIMIT, so an empty answer there shows
            // the table was refused as a whole and not cut down to the limit.
            if (db.findCreatureModelDataById(LIMIT).has_value() != atLimit) return 2;
            if (db.findCreatureDisplayInfoById(0) || db.findItemDisplayInfoById(0)) return 3;
            return 0;
        });
        const std::string log = err.text();
        EXPECT_TRUE(r.finished) << c.folder << ": " << r.what();
        EXPECT_EQ(r.exitCode, 0) << c.folder << ": " << r.what() << "\n" << log.substr(0, 4000);
        EXPECT_LE(r.peakBytes, c.maxPeakBytes * qvtest::SANITIZER_MEMORY_SCALE) << c.folder << ": " << r.what();
        for (const std::string& line : c.refusals) EXPECT_TRUE(contains(log, line)) << c.folder << ": " << line;
        std::printf("[ hostile  ] %s: %s\n", c.folder, r.what().c_str());

    }
}

TEST(GameDatabase, EmptyChainStillGivesTheEmbeddedLists) {
    MpqChain chain;
    GameDatabase db;
    qvtest::StderrCapture err;
    // load succeeds without any archive: tables that cannot be read are left empty and do not make
    // it fail.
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
    // The second archive has no ChrRaces, so races kept from the first load would show up as
    // leftover rows or as a hit for id 1.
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
    // The embedded lists are filled on each load. Appending without clearing first would double
    // these sizes.
    EXPECT_EQ(db.animNames.size(), kesto::wow::embedded::ANIM_NAMES_COUNT);
    EXPECT_EQ(db.npcs.size(), kesto::wow::embedded::NPCS_COUNT);
    EXPECT_EQ(db.items.size(), distinctItemIds());
    EXPECT_EQ(db.itemIndex.size(), distinctItemIds());
    EXPECT_EQ(db.animNameIndex.size(), kesto::wow::embedded::ANIM_NAMES_COUNT);
    // The index stores raw pointers into db.items, so it must be rebuilt whenever that vector is
    // refilled. Each entry has to carry its own key as id and point inside the current vector, not
    // into storage from the first load.
    for (const auto& [id, entry] : db.itemIndex) {
        ASSERT_EQ(entry->id, id);
        ASSERT_GE(entry, db.items.data());
        ASSERT_LT(entry, db.items.data() + db.items.size());
    }
}

// An NPC's outfit names display ids only; the item that looks like one is the lowest id with
// that display, a retired placeholder only when nothing else has it.
TEST(GameDatabase, TheItemOfADisplayIsTheFirstThatIsNoPlaceholder) {
    GameDatabase db;
    auto item = [](uint32_t id, const char* name, uint32_t display) {
        kesto::wow::ItemEntry e;
        e.id = id;
        e.name = name;
        e.displayId = display;
        return e;
    };
    // Display 10 has a placeholder at id 1, so id 2 wins over it and over the later id 3. Display
    // 20 has placeholders only, so the lowest, id 4, is taken. Item 7 has display 0, which counts
    // as no look and must not be found.
    db.items = {item(1, "OLD Hat", 10),   item(2, "Hat", 10),       item(3, "Second Hat", 10),
                item(4, "Deprecated Cap", 20), item(5, "OLD Cap", 20), item(6, "Boot", 30),
                item(7, "No Look", 0)};
    // The items were assigned without load, so the indices have to be built by hand, and only
    // after the list is complete, as they point into it.
    db.buildIndices();
    const struct {
        uint32_t display;
        uint32_t item;  // 0: none
    } cases[] = {{10, 2}, {20, 4}, {30, 6}, {0, 0}, {40, 0}};
    for (const auto& c : cases) {
        const kesto::wow::ItemEntry* found = db.findItemByDisplayId(c.display);
        // Turns a null result into 0 so that one comparison covers found and not found. This works
        // because no item in the list has id 0.
        EXPECT_EQ(found ? found->id : 0u, c.item) << "display " << c.display;
    }
}

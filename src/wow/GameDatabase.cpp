/*
 * Fills a GameDatabase and answers its id lookups. load empties the object, reads the client
 * tables listed in TABLES, appends the compiled-in lists and builds hash indices, in that order.
 * The table indices map an id to a row number; the list indices hold pointers and views into items
 * and animNames, so buildIndices has to run again after those lists change. A table that cannot be
 * read or parsed, or is too narrow for its columns, stays empty, and lookups in it find nothing.
 */
#include "wow/GameDatabase.h"

#include <unordered_set>

#include "util/Logger.h"
#include "wow/EmbeddedData.h"
#include "wow/MpqChain.h"

namespace kesto::wow {

std::string archiveModelPath(std::string_view tablePath) {
    std::string path(tablePath);
    if (path.size() >= 4) {
        // ext views path's own buffer and must not be used once replace has run. Two spellings
        // match: "Bear.MDX" becomes "Bear.m2", while "Bear.Mdx" stays as it is.
        const std::string_view ext = std::string_view(path).substr(path.size() - 4);
        if (ext == ".mdx" || ext == ".MDX") path.replace(path.size() - 4, 4, ".m2");
    }
    return path;
}

bool isPlaceholderItem(const ItemEntry& item) {
    return item.name.starts_with("OLD") || item.name.starts_with("Deprecated");
}

namespace {

const tavi::util::Logger s_log{"GameData", 0};

struct TableSource {
    const char* path;
    // A member pointer, since the one constant list serves whichever database is loading.
    DbcFile GameDatabase::*member;
    uint32_t columnsRead;  // highest column any consumer reads + 1; records must hold them
};

// In load order (which differs from the member order in one place). A record narrower than the
// columns read is no client table: the 1.12 records are wider still. Tables that no lookup
// reads need their id cell only.
const TableSource TABLES[] = {
    {"DBFilesClient\\AnimationData.dbc", &GameDatabase::animationData, 1},
    {"DBFilesClient\\ChrRaces.dbc", &GameDatabase::chrRaces, 16},                 // 15 client file string
    {"DBFilesClient\\CharSections.dbc", &GameDatabase::charSections, 9},          // 6-8 texture names
    {"DBFilesClient\\CharHairGeosets.dbc", &GameDatabase::charHairGeosets, 6},    // 5 scalp flag
    {"DBFilesClient\\CharacterFacialHairStyles.dbc", &GameDatabase::characterFacialHairStyles, 9},  // 6-8
    {"DBFilesClient\\CreatureModelData.dbc", &GameDatabase::creatureModelData, 3},  // 2 model path
    {"DBFilesClient\\CreatureDisplayInfo.dbc", &GameDatabase::creatureDisplayInfo, 9},  // 6-8 skins
    {"DBFilesClient\\CreatureDisplayInfoExtra.dbc", &GameDatabase::creatureDisplayInfoExtra, 18},  // 8-17 items
    {"DBFilesClient\\ItemDisplayInfo.dbc", &GameDatabase::itemDisplayInfo, 22},   // 14-21 texture components
    {"DBFilesClient\\HelmetGeosetVisData.dbc", &GameDatabase::helmetGeosetVisData, 6},  // 1-5 hide flags
    {"DBFilesClient\\ItemVisuals.dbc", &GameDatabase::itemVisuals, 1},
    {"DBFilesClient\\ItemVisualEffects.dbc", &GameDatabase::itemVisualEffects, 1},
    {"DBFilesClient\\SpellItemEnchantment.dbc", &GameDatabase::spellItemEnchantment, 1},
};

// Column 0 is the id. loadTables refuses records too short for it; otherwise cell would return 0
// and the rows would pile up under id 0.
void indexRows(const DbcFile& table, GameDatabase::RowIndex& index) {
    index.clear();
    index.reserve(table.recordCount);
    for (uint32_t row = 0; row < table.recordCount; ++row) index[table.cell(row, 0)] = row;  // later rows win
}

std::optional<uint32_t> lookup(const GameDatabase::RowIndex& index, uint32_t id) {
    auto it = index.find(id);
    if (it == index.end()) return std::nullopt;
    return it->second;
}

}  // namespace

bool GameDatabase::load(const MpqChain& chain) {
    return load([&chain](const char* path) { return chain.readFile(path); });
}

// The reset comes first because loadEmbeddedData appends; buildIndices comes last because it
// stores addresses of list entries, which growth could move.
bool GameDatabase::load(const TableReader& read) {
    *this = GameDatabase();
    s_log.info("Loading game data...");
    loadTables(read);
    loadEmbeddedData();
    buildIndices();
    s_log.info("Game data loaded successfully");
    return true;
}

void GameDatabase::loadTables(const TableReader& read) {
    for (const TableSource& t : TABLES) {
        // Cleared before the read, so a table that fails below ends empty instead of keeping rows
        // from an earlier load.
        this->*t.member = DbcFile();
        std::optional<std::vector<uint8_t>> bytes = read(t.path);
        if (!bytes) {
            s_log.warn("Could not read %s from MPQ", t.path);
            continue;
        }
        std::optional<DbcFile> table = DbcFile::parse(std::move(*bytes));
        if (!table) {
            s_log.error("Failed to parse %s", t.path);
            continue;
        }
        const DbcFile& parsed = *table;
        // A table read up to 18 columns needs records of at least 72 bytes. With no rows there is
        // no cell to read, so the width does not matter.
        if (parsed.recordCount > 0 && parsed.recordSize < 4ull * t.columnsRead) {
            s_log.error("DBC records of %u bytes cannot hold the %u columns read from %s", parsed.recordSize,
                        t.columnsRead, t.path);
            s_log.error("Failed to parse %s", t.path);
            continue;
        }
        // Logged before the move, since parsed refers to the table being moved from.
        s_log.info("Loaded %s: %u records", t.path, parsed.recordCount);
        this->*t.member = std::move(*table);
    }
}

// After this, pointers from an earlier buildIndices may dangle until it runs again. A second call
// without a reset repeats the animation names and NPCs but adds no items, because their ids are
// already in seen.
void GameDatabase::loadEmbeddedData() {
    // Each list is reserved to its final size first: the indices point into the lists.
    animNames.reserve(animNames.size() + embedded::ANIM_NAMES_COUNT);
    for (size_t i = 0; i < embedded::ANIM_NAMES_COUNT; ++i) {
        const embedded::AnimNameRow& r = embedded::ANIM_NAMES[i];
        animNames.push_back({static_cast<uint32_t>(r.id), r.name});
    }
    s_log.info("Loaded %zu embedded animation names", animNames.size());

    items.reserve(items.size() + embedded::ITEMS_COUNT);
    std::unordered_set<uint32_t> seen;
    seen.reserve(embedded::ITEMS_COUNT);
    for (const ItemEntry& e : items) seen.insert(e.id);
    const size_t before = items.size();
    for (size_t i = 0; i < embedded::ITEMS_COUNT; ++i) {
        const embedded::ItemRow& r = embedded::ITEMS[i];
        const uint32_t id = static_cast<uint32_t>(r.id);
        if (!seen.insert(id).second) continue;  // the first row of an id wins
        items.push_back({id, r.name, r.displayId, r.quality, r.inventoryType, r.sheathType});
    }
    s_log.info("Loaded %zu embedded items (deduped from %u)", items.size() - before,
               static_cast<unsigned>(embedded::ITEMS_COUNT));

    npcs.reserve(npcs.size() + embedded::NPCS_COUNT);
    for (size_t i = 0; i < embedded::NPCS_COUNT; ++i) {
        const embedded::NpcRow& r = embedded::NPCS[i];
        npcs.push_back({r.id, r.displayId, r.creatureType, r.name});
    }
    s_log.info("Loaded %zu embedded NPCs", npcs.size());
}

void GameDatabase::buildIndices() {
    indexRows(chrRaces, chrRaceIndex);
    indexRows(creatureModelData, creatureModelDataIndex);
    indexRows(creatureDisplayInfo, creatureDisplayInfoIndex);
    indexRows(creatureDisplayInfoExtra, creatureDisplayInfoExtraIndex);
    indexRows(helmetGeosetVisData, helmetGeosetVisDataIndex);
    indexRows(itemDisplayInfo, itemDisplayInfoIndex);

    itemIndex.clear();
    itemIndex.reserve(items.size());
    for (const ItemEntry& e : items) itemIndex[e.id] = &e;
    itemByDisplayIndex.clear();
    for (const ItemEntry& e : items) {
        // Display id 0 gets no entry, so findItemByDisplayId(0) returns null.
        if (e.displayId == 0) continue;
        // A reference to the map's slot, null when the key is new. With "OLD Sword", "Iron Sword"
        // and "Steel Sword" in list order on one display, the slot takes the first, changes to the
        // second and keeps it; the lowest id wins only because items is ascending.
        const ItemEntry*& entry = itemByDisplayIndex[e.displayId];
        if (!entry || (isPlaceholderItem(*entry) && !isPlaceholderItem(e))) entry = &e;
    }
    animNameIndex.clear();
    animNameIndex.reserve(animNames.size());
    // The view points into e.name, and a short string may keep its characters inside the entry, so
    // moving entries would break it. If an id repeats, the last name stays.
    for (const AnimNameEntry& e : animNames) animNameIndex[e.id] = e.name;

    s_log.debug("Built indices: %zu races, %zu creatures, %zu items, %zu anims", chrRaceIndex.size(),
                creatureDisplayInfoIndex.size(), itemIndex.size(), animNameIndex.size());
}

// The number is a row of chrRaces and means nothing in another table; the same holds for the five
// row finders below, each with its own table.
std::optional<uint32_t> GameDatabase::findChrRaceById(uint32_t id) const { return lookup(chrRaceIndex, id); }
std::optional<uint32_t> GameDatabase::findCreatureModelDataById(uint32_t id) const {
    return lookup(creatureModelDataIndex, id);
}
std::optional<uint32_t> GameDatabase::findCreatureDisplayInfoById(uint32_t id) const {
    return lookup(creatureDisplayInfoIndex, id);
}
std::optional<uint32_t> GameDatabase::findCreatureDisplayInfoExtraById(uint32_t id) const {
    return lookup(creatureDisplayInfoExtraIndex, id);
}
std::optional<uint32_t> GameDatabase::findHelmetGeosetVisDataById(uint32_t id) const {
    return lookup(helmetGeosetVisDataIndex, id);
}
std::optional<uint32_t> GameDatabase::findItemDisplayInfoById(uint32_t id) const {
    return lookup(itemDisplayInfoIndex, id);
}

const ItemEntry* GameDatabase::findItemById(uint32_t id) const {
    auto it = itemIndex.find(id);
    return it == itemIndex.end() ? nullptr : it->second;
}

const ItemEntry* GameDatabase::findItemByDisplayId(uint32_t displayId) const {
    auto it = itemByDisplayIndex.find(displayId);
    return it == itemByDisplayIndex.end() ? nullptr : it->second;
}

// An unknown id and an entry with an empty name look the same to the caller.
std::string_view GameDatabase::animNameById(uint32_t id) const {
    auto it = animNameIndex.find(id);
    return it == animNameIndex.end() ? std::string_view() : it->second;
}

}  // namespace kesto::wow

#include "wow/GameDatabase.h"

#include <unordered_set>

#include "engine/Logger.h"
#include "wow/EmbeddedData.h"
#include "wow/MpqChain.h"

namespace kesto::wow {

namespace {

const tavi::util::Logger s_log{"GameData", 0};

struct TableSource {
    const char* path;
    DbcFile GameDatabase::*member;
};

// In load order (which differs from the member order in one place).
const TableSource TABLES[] = {
    {"DBFilesClient\\AnimationData.dbc", &GameDatabase::animationData},
    {"DBFilesClient\\ChrRaces.dbc", &GameDatabase::chrRaces},
    {"DBFilesClient\\CharSections.dbc", &GameDatabase::charSections},
    {"DBFilesClient\\CharHairGeosets.dbc", &GameDatabase::charHairGeosets},
    {"DBFilesClient\\CharacterFacialHairStyles.dbc", &GameDatabase::characterFacialHairStyles},
    {"DBFilesClient\\CreatureModelData.dbc", &GameDatabase::creatureModelData},
    {"DBFilesClient\\CreatureDisplayInfo.dbc", &GameDatabase::creatureDisplayInfo},
    {"DBFilesClient\\CreatureDisplayInfoExtra.dbc", &GameDatabase::creatureDisplayInfoExtra},
    {"DBFilesClient\\ItemDisplayInfo.dbc", &GameDatabase::itemDisplayInfo},
    {"DBFilesClient\\HelmetGeosetVisData.dbc", &GameDatabase::helmetGeosetVisData},
    {"DBFilesClient\\ItemVisuals.dbc", &GameDatabase::itemVisuals},
    {"DBFilesClient\\ItemVisualEffects.dbc", &GameDatabase::itemVisualEffects},
    {"DBFilesClient\\SpellItemEnchantment.dbc", &GameDatabase::spellItemEnchantment},
};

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
    *this = GameDatabase();
    s_log.info("Loading game data...");
    for (const TableSource& t : TABLES) {
        std::optional<std::vector<uint8_t>> bytes = chain.readFile(t.path);
        if (!bytes) {
            s_log.warn("Could not read %s from MPQ", t.path);
            continue;
        }
        std::optional<DbcFile> table = DbcFile::parse(std::move(*bytes));
        if (!table) {
            s_log.error("Failed to parse %s", t.path);
            continue;
        }
        s_log.info("Loaded %s: %u records", t.path, table->recordCount);
        this->*t.member = std::move(*table);
    }
    loadEmbeddedData();
    buildIndices();
    s_log.info("Game data loaded successfully");
    return true;
}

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
    animNameIndex.clear();
    animNameIndex.reserve(animNames.size());
    for (const AnimNameEntry& e : animNames) animNameIndex[e.id] = e.name;

    s_log.debug("Built indices: %zu races, %zu creatures, %zu items, %zu anims", chrRaceIndex.size(),
                creatureDisplayInfoIndex.size(), itemIndex.size(), animNameIndex.size());
}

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

std::string_view GameDatabase::animNameById(uint32_t id) const {
    auto it = animNameIndex.find(id);
    return it == animNameIndex.end() ? std::string_view() : it->second;
}

}  // namespace kesto::wow

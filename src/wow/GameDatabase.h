// GameDatabase: the client data of one game folder — thirteen client tables read from the
// archive chain and kept in file form, id → row indices for the six tables looked up by id, and
// the embedded item, NPC and animation-name lists with their indices. Consumers read cells by
// column from the rows the lookups return (wow/DbcFile.h).
// Ownership: the database owns all tables and lists; rows, entry pointers and name views handed
// out stay valid until the next load (or the database's destruction). Not copyable (the indices
// point into the lists); moving keeps them valid.
// Threading: built and read on the frame loop's thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "wow/DbcFile.h"

namespace kesto::wow {

class MpqChain;

struct AnimNameEntry {
    uint32_t id = 0;
    std::string name;
};

struct ItemEntry {
    uint32_t id = 0;
    std::string name;
    uint32_t displayId = 0;      // ItemDisplayInfo id
    uint32_t quality = 0;        // 0..6
    uint32_t inventoryType = 0;  // the game's inventory type code
    uint32_t sheathType = 0;     // the game's sheathe type code
};

struct NpcEntry {
    uint32_t id = 0;
    uint32_t displayId = 0;     // CreatureDisplayInfo id
    uint32_t creatureType = 0;  // the game's creature type code (carried, not read)
    std::string name;
};

// The list's placeholders for retired items: names that start with "OLD" or "Deprecated".
bool isPlaceholderItem(const ItemEntry& item);

// A model path named by a client table as the archives hold it: the tables name models with
// the older ".mdx" extension (either case), the archives hold ".m2".
std::string archiveModelPath(std::string_view tablePath);

class GameDatabase {
public:
    GameDatabase() = default;
    GameDatabase(const GameDatabase&) = delete;
    GameDatabase& operator=(const GameDatabase&) = delete;
    GameDatabase(GameDatabase&&) = default;
    GameDatabase& operator=(GameDatabase&&) = default;

    // Reads one table file by its archive path; nothing when no archive holds it.
    using TableReader = std::function<std::optional<std::vector<uint8_t>>(const char* path)>;

    // Replaces everything with the tables of the chain and the embedded lists. A table that is
    // missing or damaged is logged and stays empty; always returns true. A table counts as
    // damaged when its records are too small for the columns read from it (see GameDatabase.cpp)
    // or it declares more rows than any client table holds (DbcFile::MAX_RECORDS).
    bool load(const MpqChain& chain);
    // The same with the table files taken from `read`.
    bool load(const TableReader& read);
    // The table step of load alone: replaces the thirteen tables, leaves lists and indices.
    void loadTables(const TableReader& read);
    // Appends the embedded lists (items de-duplicated by id, first row wins) to the lists.
    void loadEmbeddedData();
    // Rebuilds the id indices from the tables and lists.
    void buildIndices();

    // Row numbers by column-0 id; nothing for an unknown id (never logged).
    std::optional<uint32_t> findChrRaceById(uint32_t id) const;
    std::optional<uint32_t> findCreatureModelDataById(uint32_t id) const;
    std::optional<uint32_t> findCreatureDisplayInfoById(uint32_t id) const;
    std::optional<uint32_t> findCreatureDisplayInfoExtraById(uint32_t id) const;
    std::optional<uint32_t> findHelmetGeosetVisDataById(uint32_t id) const;
    std::optional<uint32_t> findItemDisplayInfoById(uint32_t id) const;
    // Entry in items, or null.
    const ItemEntry* findItemById(uint32_t id) const;
    // The item that looks like this ItemDisplayInfo id: of the entries with that display, the
    // lowest id that is not a placeholder (a placeholder only when no other has it); null when
    // no entry has it. Several items often share one display.
    const ItemEntry* findItemByDisplayId(uint32_t displayId) const;
    // Embedded animation name; empty for an id without one.
    std::string_view animNameById(uint32_t id) const;

    DbcFile animationData;              // DBFilesClient\AnimationData.dbc
    DbcFile chrRaces;                   // DBFilesClient\ChrRaces.dbc
    DbcFile charSections;               // DBFilesClient\CharSections.dbc
    DbcFile charHairGeosets;            // DBFilesClient\CharHairGeosets.dbc
    DbcFile characterFacialHairStyles;  // DBFilesClient\CharacterFacialHairStyles.dbc
    DbcFile creatureModelData;          // DBFilesClient\CreatureModelData.dbc
    DbcFile creatureDisplayInfo;        // DBFilesClient\CreatureDisplayInfo.dbc
    DbcFile creatureDisplayInfoExtra;   // DBFilesClient\CreatureDisplayInfoExtra.dbc
    DbcFile helmetGeosetVisData;        // DBFilesClient\HelmetGeosetVisData.dbc
    DbcFile itemDisplayInfo;            // DBFilesClient\ItemDisplayInfo.dbc
    DbcFile itemVisuals;                // DBFilesClient\ItemVisuals.dbc
    DbcFile itemVisualEffects;          // DBFilesClient\ItemVisualEffects.dbc
    DbcFile spellItemEnchantment;       // DBFilesClient\SpellItemEnchantment.dbc

    std::vector<AnimNameEntry> animNames;
    std::vector<ItemEntry> items;  // ascending id, one entry per id
    std::vector<NpcEntry> npcs;    // ascending id

    using RowIndex = std::unordered_map<uint32_t, uint32_t>;
    RowIndex chrRaceIndex;
    RowIndex creatureModelDataIndex;
    RowIndex creatureDisplayInfoIndex;
    RowIndex creatureDisplayInfoExtraIndex;
    RowIndex helmetGeosetVisDataIndex;
    RowIndex itemDisplayInfoIndex;
    std::unordered_map<uint32_t, const ItemEntry*> itemIndex;
    std::unordered_map<uint32_t, const ItemEntry*> itemByDisplayIndex;
    std::unordered_map<uint32_t, std::string_view> animNameIndex;
};

}  // namespace kesto::wow

// The reference tables compiled into the program: item, NPC and animation names. Their rows
// are generated at build time from the tab-separated files in the folder named by the CMake
// cache variable QV_REFERENCE_DIR (tools/gen_reference.cpp); the row counts follow that data.
// Constant data in the program image: nothing to own, free to read from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kesto::wow::embedded {

// Row i has id i in the reference data; the loader does not rely on it.
struct AnimNameRow {
    int32_t id;
    const char* name;
};

// Sorted by id ascending; an id may repeat in consecutive rows (the loader keeps the first).
struct ItemRow {
    int32_t id;
    const char* name;        // never empty
    uint32_t displayId;      // ItemDisplayInfo id
    uint32_t quality;        // 0..6
    uint32_t inventoryType;  // the game's inventory type code
    uint32_t sheathType;     // the game's sheathe type code
};

// Sorted by id ascending, ids distinct.
struct NpcRow {
    uint32_t id;
    uint32_t displayId;     // CreatureDisplayInfo id
    uint32_t creatureType;  // the game's creature type code
    const char* name;
};

extern const AnimNameRow ANIM_NAMES[];
extern const size_t ANIM_NAMES_COUNT;
extern const ItemRow ITEMS[];
extern const size_t ITEMS_COUNT;
extern const NpcRow NPCS[];
extern const size_t NPCS_COUNT;

}  // namespace kesto::wow::embedded

// Client-sized synthetic game data for the benchmarks: tables with distinct ids and strings,
// the thirteen client tables at the row counts of a real installation, and model and texture
// paths shaped like the client's folders. Made with the test-data builders; benchmark thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "builders/DbcBuilder.h"
#include "builders/DbcLayouts.h"
#include "builders/MpqBuilder.h"

namespace qvbench {

// A table of `rows` rows with distinct ids and a distinct string in every string column.
inline std::vector<uint8_t> table(uint32_t fields, uint32_t rows, std::initializer_list<uint32_t> stringColumns,
                                  const char* stem) {
    qvtest::DbcBuilder b(fields);
    std::vector<uint32_t> cells(fields);
    char text[96];
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t c = 0; c < fields; ++c) cells[c] = (r * 31 + c) % 97;
        cells[0] = r + 1;
        for (uint32_t c : stringColumns) {
            std::snprintf(text, sizeof text, "%s\\%s%05u_%u.blp", stem, stem, r, c);
            cells[c] = b.stringOffset(text);
        }
        b.rowCells(cells.data(), cells.size());
    }
    return b.bytes();
}

// The client tables at `scale` times the row counts of a 1.12.1 installation (20,000
// ItemDisplayInfo, 10,000 CreatureDisplayInfo, 2,000 CreatureModelData, 2,500 CharSections, ...).
inline void addClientTables(qvtest::MpqBuilder& mpq, uint32_t scale = 1) {
    namespace L = qvtest::dbc_layouts;
    const uint32_t s = scale;
    mpq.add(L::AnimationData::PATH, table(L::AnimationData::FIELDS, 250, {1}, "Anim"));
    mpq.add(L::ChrRaces::PATH, table(L::ChrRaces::FIELDS, 8, {6, 15, 17}, "Race"));
    mpq.add(L::CharSections::PATH, table(L::CharSections::FIELDS, 2500 * s, {6, 7, 8}, "Character"));
    mpq.add(L::CharHairGeosets::PATH, table(L::CharHairGeosets::FIELDS, 300 * s, {}, ""));
    mpq.add(L::CharacterFacialHairStyles::PATH, table(L::CharacterFacialHairStyles::FIELDS, 200 * s, {}, ""));
    mpq.add(L::CreatureModelData::PATH, table(L::CreatureModelData::FIELDS, 2000 * s, {2}, "Creature"));
    mpq.add(L::CreatureDisplayInfo::PATH, table(L::CreatureDisplayInfo::FIELDS, 10000 * s, {6, 7, 8}, "Skin"));
    mpq.add(L::CreatureDisplayInfoExtra::PATH, table(L::CreatureDisplayInfoExtra::FIELDS, 6000 * s, {18}, "Bake"));
    mpq.add(L::ItemDisplayInfo::PATH,
            table(L::ItemDisplayInfo::FIELDS, 20000 * s, {1, 2, 3, 4, 5, 14, 15, 16, 17}, "Item"));
    mpq.add(L::HelmetGeosetVisData::PATH, table(L::HelmetGeosetVisData::FIELDS, 100 * s, {}, ""));
    mpq.add(L::ItemVisuals::PATH, table(L::ItemVisuals::FIELDS, 300 * s, {}, ""));
    mpq.add(L::ItemVisualEffects::PATH, table(L::ItemVisualEffects::FIELDS, 150 * s, {1}, "Spell"));
    mpq.add(L::SpellItemEnchantment::PATH, table(L::SpellItemEnchantment::FIELDS, 1500 * s, {13}, "Enchant"));
}

// Model path i of a client-shaped set: half creature folders of four models each, a quarter
// large flat item folders, a quarter deep world-object folders.
inline std::string modelPath(uint32_t i, uint32_t count) {
    static const char* const kinds[] = {"Weapon", "Shield", "Head", "Shoulder", "Quiver"};
    char buf[160];
    if (i < count / 2)
        std::snprintf(buf, sizeof buf, "Creature\\Beast%05u\\Beast%05u_%u.m2", i / 4, i / 4, i % 4);
    else if (i < count / 4 * 3)
        std::snprintf(buf, sizeof buf, "Item\\ObjectComponents\\%s\\Item_%06u.M2", kinds[i % 5], i);
    else
        std::snprintf(buf, sizeof buf, "World\\Zone%02u\\Area%03u\\Doodads\\Set%u\\Doodad_%06u.m2", i % 40, i % 300,
                      i % 7, i);
    return buf;
}

// Texture path i: a third creature skins beside their models, the rest item and world textures.
inline std::string texturePath(uint32_t i, uint32_t count) {
    static const char* const regions[] = {"ArmUpperTexture", "ArmLowerTexture", "HandTexture", "TorsoUpperTexture",
                                          "TorsoLowerTexture", "LegUpperTexture", "LegLowerTexture", "FootTexture"};
    char buf[160];
    if (i < count / 3)
        std::snprintf(buf, sizeof buf, "Creature\\Beast%05u\\Beast%05uSkin_%u.blp", i / 4, i / 4, i % 4);
    else if (i < count / 3 * 2)
        std::snprintf(buf, sizeof buf, "Item\\TextureComponents\\%s\\Tex_%06u.blp", regions[i % 8], i);
    else
        std::snprintf(buf, sizeof buf, "World\\Zone%02u\\Textures\\Tex_%06u.blp", i % 40, i);
    return buf;
}

}  // namespace qvbench

// Writes starting inputs for the gamedata_load fuzz target into the folder given as argv[1]:
// the thirteen tables in their 1.12.1 layouts with rows that link to each other (a race, a
// creature model with two displays and a dressed NPC in a baked skin, a shoulder pair and a
// race-masked helmet), the same with tables missing, and with records too narrow for the
// columns read.
#include <string>
#include <vector>

#include "GameDataInput.h"
#include "SeedWriter.h"
#include "builders/DbcBuilder.h"
#include "builders/DbcLayouts.h"

using qvtest::DbcBuilder;
using qvtest::DbcCell;
using qvtest::str;
namespace L = qvtest::dbc_layouts;

namespace {

// A row of `fields` cells with the given cells set and the rest 0.
std::vector<DbcCell> cells(uint32_t fields, std::vector<std::pair<uint32_t, DbcCell>> set) {
    std::vector<DbcCell> row(fields, DbcCell(0));
    for (auto& [column, value] : set) row[column] = std::move(value);
    return row;
}

std::vector<std::string> linkedTables() {
    DbcBuilder animation(L::AnimationData::FIELDS);
    animation.row({0, str("Stand")}).row({4, str("Walk")});
    DbcBuilder races(L::ChrRaces::FIELDS);
    races.row(cells(L::ChrRaces::FIELDS, {{0, 1}, {4, 49}, {5, 50}, {6, str("Hu")}, {15, str("Human")}}));
    races.row(cells(L::ChrRaces::FIELDS, {{0, 4}, {6, str("Ni")}, {15, str("NightElf")}}));
    DbcBuilder sections(L::CharSections::FIELDS);
    sections.row({1, 1, 1, 0, 0, 0, str("Character\\Human\\Female\\HumanFemaleSkin00_00.blp"), str(""), str("")});
    DbcBuilder hair(L::CharHairGeosets::FIELDS);
    hair.row({1, 1, 1, 0, 3, 1});
    DbcBuilder facial(L::CharacterFacialHairStyles::FIELDS);
    facial.row({1, 0, 0, 1, 2, 3, 0, 0, 0});
    DbcBuilder modelData(L::CreatureModelData::FIELDS);
    modelData.row({7, 0, str("Creature\\Wolf\\Wolf.mdx")}).row({8, 0, str("Character\\Human\\Female\\HumanFemale.mdx")});
    DbcBuilder display(L::CreatureDisplayInfo::FIELDS);
    display.row({100, 7, 0, 0, 1.0f, 255, str("WolfSkinBrown"), str(""), str("")})
        .row({101, 7, 0, 0, 1.0f, 255, str("WolfSkinGrey"), str("WolfSkinGrey"), str("")})
        .row({102, 8, 0, 30});
    DbcBuilder extra(L::CreatureDisplayInfoExtra::FIELDS);
    extra.row(cells(L::CreatureDisplayInfoExtra::FIELDS, {{0, 30}, {1, 1}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5},
                                                          {8, 500}, {9, 501}, {11, 502}, {18, str("HumanFemaleGuard.blp")}}));
    DbcBuilder items(L::ItemDisplayInfo::FIELDS);
    items.row(cells(L::ItemDisplayInfo::FIELDS, {{0, 500}, {1, str("Helm_A.mdx")}, {3, str("Helm_A_Tex")}, {12, 9}, {13, 9}}));
    items.row(cells(L::ItemDisplayInfo::FIELDS, {{0, 501}, {1, str("LShoulder_A.mdx")}, {2, str("RShoulder_A.mdx")},
                                                 {3, str("LShoulder_A_Tex")}, {4, str("RShoulder_A_Tex")}}));
    items.row(cells(L::ItemDisplayInfo::FIELDS, {{0, 502}, {8, 1}, {14, str("Robe_A_TU")}, {17, str("Robe_A_LL")}}));
    DbcBuilder helmet(L::HelmetGeosetVisData::FIELDS);
    helmet.row({9, 1u << 1, 0, 1u << 4, 0, (1u << 1) | (1u << 4)});  // race bits: humans, night elves
    DbcBuilder visuals(L::ItemVisuals::FIELDS);
    visuals.row({1, 2});
    DbcBuilder effects(L::ItemVisualEffects::FIELDS);
    effects.row({2, str("Spells\\Glow.mdx")});
    DbcBuilder enchantments(L::SpellItemEnchantment::FIELDS);
    enchantments.row({1});
    // In the order the game database reads them.
    std::vector<std::string> tables;
    for (const DbcBuilder* t : {&animation, &races, &sections, &hair, &facial, &modelData, &display, &extra, &items,
                                &helmet, &visuals, &effects, &enchantments})
        tables.push_back(t->byteString());
    return tables;
}

std::string join(const std::vector<std::string>& tables) {
    std::string input;
    for (size_t i = 0; i < tables.size(); ++i) {
        if (i) input += qvfuzz::TABLE_SEPARATOR;
        input += tables[i];
    }
    return input;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string dir = argv[1];
    std::vector<std::string> tables = linkedTables();
    qvfuzz::writeSeed(dir, "linked.bin", join(tables));
    std::vector<std::string> sparse = tables;
    for (size_t i : {0u, 2u, 3u, 4u, 10u, 11u, 12u}) sparse[i].clear();
    qvfuzz::writeSeed(dir, "sparse.bin", join(sparse));
    std::vector<std::string> narrow = tables;
    narrow[6] = DbcBuilder(2).row({100, 7}).row({101, 7}).byteString();  // CreatureDisplayInfo without skins
    narrow[8] = DbcBuilder(5).row({501, 0, 0, 0, 0}).byteString();
    qvfuzz::writeSeed(dir, "narrow.bin", join(narrow));
    qvfuzz::writeSeed(dir, "empty.bin", std::string());
    return 0;
}

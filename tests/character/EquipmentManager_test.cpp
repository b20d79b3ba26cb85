// EquipmentManager and GeosetVisibility over item display rows written by the builders:
// slots, geoset selection, texture components with their path fall-backs, attached models.
#include "character/EquipmentManager.h"

#include <gtest/gtest.h>

#include <map>

#include "builders/BlpBuilder.h"
#include "builders/CharacterTables.h"
#include "builders/DbcBuilder.h"
#include "builders/DbcLayouts.h"
#include "builders/MpqBuilder.h"
#include "support/TestSupport.h"
#include "wow/GameDatabase.h"
#include "wow/MpqChain.h"

using kesto::character::AppearanceOptions;
using kesto::character::AppearanceResolver;
using kesto::character::AttachPoint;
using kesto::character::CharRegion;
using kesto::character::CharSlot;
using kesto::character::EquipmentManager;
using kesto::character::GeosetGroup;
using kesto::character::GeosetVisibility;
using kesto::character::InventorySlot;
using kesto::character::SheatheType;
using kesto::character::TextureCompositor;
using kesto::wow::DbcFile;
using qvtest::FEMALE;
using qvtest::HUMAN;
using qvtest::MALE;
using qvtest::NIGHT_ELF;
using qvtest::ORC;
namespace L = qvtest::dbc_layouts;

namespace {

// Parses bytes from a builder into a table. Bytes that don't parse record a failure through
// EXPECT_TRUE and yield an empty table, so the fixture still gets built and the test goes on to
// report more. An ASSERT can't be used here, since it returns without a value and this function
// has to return one.
DbcFile table(std::vector<uint8_t> bytes) {
    std::optional<DbcFile> t = DbcFile::parse(std::move(bytes));
    EXPECT_TRUE(t);
    return t ? std::move(*t) : DbcFile();
}

// Display ids of the fixture.
enum : uint32_t {
    // Each helmet row differs in one respect: HELM has separate visibility rows for men and women,
    // HELM_BARE_NAME has a model name without extension, HELM_NO_VIS_ROW points to a visibility
    // row that doesn't exist, and ELF_HELM uses a row whose masks name another race.
    HELM = 100, HELM_BARE_NAME = 101, HELM_NO_VIS_ROW = 102, ELF_HELM = 103,
    SHOULDERS = 110,
    // The held items cover the path rules: an upper-case extension, a shield, a name without
    // extension or texture, a quiver, a dot in the folder part, and a row with a texture but no
    // model.
    SWORD = 120, BUCKLER = 121, ORB = 122, QUIVER = 123, STAFF_IN_DOTTED_FOLDER = 124, NO_MODEL = 125,
    ROBE = 130, DRESS_CHEST = 131, CHEST = 132, DOUBLET = 133,
    PANTS = 140, KILT = 141, SKIRTED_TROUSERS = 142,
    BOOTS = 150, GLOVES = 160, CAPE = 170, RED_CAPE = 171, TABARD = 180, FLAT_TABARD = 181, SHIRT = 190, BELT = 200, BRACERS = 210,
    // No row is built for this id, so it stands for an item whose display lookup fails. Keep it
    // out of the builder below, or the cases about a missing display row no longer test that.
    UNKNOWN_DISPLAY = 999,
};

// A small game database with a resolver and an equipment manager on top of it. db is declared
// first because members are initialised in declaration order and both others are constructed from
// it. They are constructed while the tables are still empty, and the constructor body fills db
// afterwards, so they must look rows up when asked rather than at construction.
struct Fixture {
    kesto::wow::GameDatabase db;
    AppearanceResolver resolver{db};
    EquipmentManager eq{db};

    Fixture() {
        // geosetGroup1, 2 and 3 are the cells the case names below call [0], [1] and [2]. What a
        // cell drives depends on the slot: cell [0] is the sleeves on a chest, the boot variant on
        // boots and the kilt group on trousers. The value is a 0-based variant, so 2 on BOOTS
        // becomes geoset 501 + 2 = 503.
        qvtest::ItemDisplayInfoBuilder d;
        d.item({.id = HELM, .leftModel = "Helm_Plate_A.mdx", .leftTexture = "Helm_Plate_A_Gold", .helmetVisMale = 1,
                .helmetVisFemale = 2})
            .item({.id = HELM_BARE_NAME, .leftModel = "Helm_Cloth"})
            .item({.id = HELM_NO_VIS_ROW, .leftModel = "Helm_Leather.mdx", .helmetVisMale = 7, .helmetVisFemale = 7})
            .item({.id = ELF_HELM, .leftModel = "Helm_Elf.mdx", .helmetVisMale = 3, .helmetVisFemale = 3})
            .item({.id = SHOULDERS, .leftModel = "Shoulder_L.mdx", .rightModel = "Shoulder_R.mdx",
                   .leftTexture = "Shoulder_Blue", .rightTexture = "Shoulder_Red"})
            .item({.id = SWORD, .leftModel = "Sword_A.MDX", .leftTexture = "Sword_A"})
            .item({.id = BUCKLER, .leftModel = "Buckler_A.mdx", .leftTexture = "Buckler_A"})
            .item({.id = ORB, .leftModel = "Orb_A"})
            .item({.id = QUIVER, .leftModel = "Quiver_A.mdx", .leftTexture = "Quiver_A"})
            .item({.id = STAFF_IN_DOTTED_FOLDER, .leftModel = "Staves.v2\\Staff"})
            .item({.id = NO_MODEL, .leftTexture = "Lonely"})
            .item({.id = ROBE, .geosetGroup1 = 2, .armUpper = "Robe_AU", .armLower = "Robe_AL", .torsoUpper = "Robe_TU",
                   .torsoLower = "Robe_TL", .legUpper = "Robe_LU", .legLower = "Robe_LL"})
            .item({.id = DRESS_CHEST, .geosetGroup1 = 1, .geosetGroup3 = 2, .torsoUpper = "Dress_TU"})
            .item({.id = CHEST, .geosetGroup1 = 1, .torsoUpper = "Chest_TU", .legUpper = "Chest_LU"})
            .item({.id = DOUBLET, .geosetGroup2 = 1, .torsoUpper = "Doublet_TU", .legUpper = "Doublet_LU"})
            .item({.id = PANTS, .geosetGroup2 = 1, .legUpper = "Pants_LU", .legLower = "Pants_LL"})
            .item({.id = KILT, .geosetGroup3 = 1, .legUpper = "Kilt_LU"})
            .item({.id = SKIRTED_TROUSERS, .geosetGroup1 = 1})
            .item({.id = BOOTS, .geosetGroup1 = 2, .legLower = "Boots_LL", .foot = "Boots_FO"})
            .item({.id = GLOVES, .geosetGroup1 = 1, .armLower = "Gloves_AL", .hand = "Gloves_HA"})
            .item({.id = CAPE, .geosetGroup1 = 3})
            .item({.id = RED_CAPE, .leftTexture = "Cape_Red", .geosetGroup1 = 1})
            .item({.id = TABARD, .geosetGroup1 = 1, .torsoUpper = "Tabard_TU", .torsoLower = "Tabard_TL",
                   .legUpper = "Tabard_LU"})
            .item({.id = FLAT_TABARD, .torsoUpper = "Tabard_TU"})
            .item({.id = SHIRT, .armUpper = "Shirt_AU"})
            .item({.id = BELT, .torsoLower = "Belt_TL", .legUpper = "Belt_LU"})
            .item({.id = BRACERS, .armLower = "Bracer_AL"});
        db.itemDisplayInfo = table(d.bytes());

        // Rows 1 and 2 hide different things, hair and ears against the three facial groups. HELM
        // uses row 1 for men and row 2 for women, so reading the wrong column changes the result.
        // No row 7 is added, which is what HELM_NO_VIS_ROW depends on.
        qvtest::HelmetGeosetVisBuilder vis;
        // The masks name races: 1 and 2 humans, 3 night elves only.
        vis.entry(1, {.hair = {HUMAN}, .ears = {HUMAN}})
            .entry(2, {.facial1 = {HUMAN}, .facial2 = {HUMAN}, .facial3 = {HUMAN}})
            .entry(3, {.hair = {NIGHT_ELF}, .ears = {NIGHT_ELF}});
        db.helmetGeosetVisData = table(vis.bytes());

        // The string in the last cell becomes part of a helmet's model name, followed by a gender
        // letter: "Hu" and a man give Helm_Plate_A_HuM.m2, "Or" and a woman give
        // Helm_Cloth_OrF.m2.
        qvtest::DbcBuilder races(L::ChrRaces::FIELDS);
        races.row({HUMAN, 0, 0, 0, 49, 50, qvtest::str("Hu")})
            .row({ORC, 0, 0, 0, 51, 52, qvtest::str("Or")})
            .row({NIGHT_ELF, 0, 0, 0, 53, 54, qvtest::str("Ni")});
        db.chrRaces = table(races.bytes());

        qvtest::CharHairGeosetsBuilder hair;
        // Pairs of hair style and geoset. Style 2 is 4 for men and 6 for women, so a lookup that
        // ignores gender shows up. Style 0 maps to geoset 0, which has to come out as 1. Orcs and
        // night elves get no rows, so their hair group stays unset unless a helmet sets it.
        hair.character(HUMAN, MALE).style(0, 0).style(2, 4);
        hair.character(HUMAN, FEMALE).style(2, 6);
        db.charHairGeosets = table(hair.bytes());
        qvtest::FacialHairStylesBuilder facial;
        // Style 1 has a different value in each group, so mixed-up groups are noticed: 1, 2 and 3
        // become geosets 101, 202 and 303. Style 0 is a row that exists but holds zeros, which is
        // a different case from having no row.
        facial.character(HUMAN, MALE).style(0, {}).style(1, {.group1 = 1, .group2 = 2, .group3 = 3});
        db.characterFacialHairStyles = table(facial.bytes());
        // Comes after the last table is assigned, because an index can only cover rows that are
        // already there. A table added to the fixture belongs above this call.
        db.buildIndices();
    }

    // Equips by display id alone. The item id stays 0 and the sheathe type None, as the tests that
    // use this helper look at geosets, textures and models, which follow from the slot, the
    // display row and the inventory type.
    void wear(CharSlot slot, uint32_t display, InventorySlot type = InventorySlot::Chest) {
        eq.equip(slot, 0, display, type, SheatheType::None);
    }
};

// Copies the groups into an ordered map of plain ints, from group number to full geoset id. That
// makes comparisons independent of the container's own order. A group nobody set has no entry
// here, even though its default geoset is visible.
std::map<int, int> groupsOf(const GeosetVisibility& v) {
    return std::map<int, int>(v.groups.begin(), v.groups.end());
}

}  // namespace

// An id belongs to the group given by its hundreds: 503 is group 5, and anything below 100 is
// group 0. A group without an entry shows its x01 geoset, and id 0 is the body, which no group
// setting hides.
TEST(GeosetVisibility, DefaultsSettersAndTheBody) {
    GeosetVisibility v;
    // Nothing is set yet, so these are the fall-backs: 1, 101, 501 and 1301 show, their neighbours
    // 2, 99 and 502 don't.
    const struct {
        uint16_t id;
        bool visible;
    } defaults[] = {{0, true},    {1, true},   {2, false},   {99, false},
                    {101, true},  {501, true}, {502, false}, {1301, true}};
    for (const auto& c : defaults) EXPECT_EQ(v.isVisible(c.id), c.visible) << c.id;

    // The two setters count differently. set() adds the variant to the x01 geoset, 5 * 100 + 1 + 2
    // = 503, while setDirect() adds it to the bare hundreds, 13 * 100 + 2 = 1302. Using one in
    // place of the other is off by one.
    v.set(GeosetGroup::Boots, 2);         // 0-based variant: 503
    v.setDirect(GeosetGroup::Robe, 2);    // 1302
    v.setDirect(GeosetGroup::Hair, 0);    // hair group shows nothing
    EXPECT_EQ(groupsOf(v), (std::map<int, int>{{0, 0}, {5, 503}, {13, 1302}}));
    // Id 5 is hidden because it is a hair geoset, not because of the boots group, whose number is
    // also 5. Id 501 is hidden since the entry 503 replaces the group's default, and 401 still
    // shows because group 4 has no entry. Id 0 shows although the hair group is set to 0.
    const struct {
        uint16_t id;
        bool visible;
    } set[] = {{0, true}, {1, false}, {5, false}, {501, false}, {503, true}, {1301, false}, {1302, true}, {401, true}};
    for (const auto& c : set) EXPECT_EQ(v.isVisible(c.id), c.visible) << c.id;

    // The defaults are the absence of entries, so going back to them empties the map instead of
    // writing x01 values into it.
    v.setDefaults();
    EXPECT_TRUE(v.groups.empty());
    EXPECT_TRUE(v.isVisible(1));
    EXPECT_TRUE(v.isVisible(501));
}

// Two equips into the main hand check that the later one replaces all fields of the earlier, with
// different item id, inventory type and sheathe type but the same display id. The off hand is
// filled first, so that a two-handed weapon would have something to push out.
TEST(EquipmentManager, SlotsHoldOneItemEach) {
    Fixture fx;
    EXPECT_EQ(fx.eq.getItem(CharSlot::OffHand), nullptr);
    fx.eq.equip(CharSlot::OffHand, 7, BUCKLER, InventorySlot::Shield, SheatheType::None);
    fx.eq.equip(CharSlot::MainHand, 8, SWORD, InventorySlot::OneHand, SheatheType{3});
    fx.eq.equip(CharSlot::MainHand, 9, SWORD, InventorySlot::TwoHand, SheatheType{1});  // replaces the main hand only

    const kesto::character::EquippedItem* main = fx.eq.getItem(CharSlot::MainHand);
    // Stops the test here if the slot is empty, because the lines below dereference the pointer.
    ASSERT_TRUE(main);
    EXPECT_EQ(main->itemId, 9u);
    EXPECT_EQ(main->displayId, SWORD);
    EXPECT_EQ(main->inventoryType, InventorySlot::TwoHand);
    EXPECT_EQ(main->sheathe, SheatheType{1});
    EXPECT_EQ(main->slot, CharSlot::MainHand);
    ASSERT_TRUE(fx.eq.getItem(CharSlot::OffHand)) << "a two-handed weapon leaves the off hand alone";
    EXPECT_EQ(fx.eq.getItem(CharSlot::OffHand)->itemId, 7u);

    fx.eq.unequip(CharSlot::OffHand);
    fx.eq.unequip(CharSlot::Tabard);  // empty: nothing happens
    EXPECT_EQ(fx.eq.getItem(CharSlot::OffHand), nullptr);
    EXPECT_TRUE(fx.eq.getItem(CharSlot::MainHand));
    fx.eq.clearAll();
    EXPECT_EQ(fx.eq.getItem(CharSlot::MainHand), nullptr);

    // The state of an item before anyone fills it in. Code that builds an EquippedItem by hand
    // starts from a chest piece in the chest slot, so it has to set both the slot and the type for
    // anything else.
    const kesto::character::EquippedItem blank;
    EXPECT_EQ(blank.inventoryType, InventorySlot::Chest);
    EXPECT_EQ(blank.slot, CharSlot::Chest);
}

// Either of two things makes a robe: the inventory type Robe on the chest, or a non-zero cell [2]
// on the chest or the pants. The ROBE display leaves cell [2] unset, so its case passes by type
// alone. DRESS_CHEST (2) and KILT (1) pass by the cell, with ordinary types.
TEST(EquipmentManager, RobeDetection) {
    struct Case {
        const char* what;
        // Slot, display id and inventory type, in the order in which they are put on.
        std::vector<std::tuple<CharSlot, uint32_t, InventorySlot>> items;
        bool robe;
    };
    const Case cases[] = {
        {"nothing worn", {}, false},
        {"robe type on the chest", {{CharSlot::Chest, ROBE, InventorySlot::Robe}}, true},
        {"chest display with a robe geoset", {{CharSlot::Chest, DRESS_CHEST, InventorySlot::Chest}}, true},
        {"pants display with a robe geoset", {{CharSlot::Pants, KILT, InventorySlot::Legs}}, true},
        {"plain chest and pants",
         {{CharSlot::Chest, CHEST, InventorySlot::Chest}, {CharSlot::Pants, PANTS, InventorySlot::Legs}},
         false},
        {"robe geoset outside chest and pants", {{CharSlot::Shirt, DRESS_CHEST, InventorySlot::Shirt}}, false},
        {"chest without a display row", {{CharSlot::Chest, UNKNOWN_DISPLAY, InventorySlot::Chest}}, false},
    };
    for (const Case& c : cases) {
        // A new fixture per case, so that nothing worn in one case is still on in the next.
        Fixture fx;
        for (const auto& [slot, display, type] : c.items) fx.wear(slot, display, type);
        EXPECT_EQ(fx.eq.hasRobe(), c.robe) << c.what;
    }
}

// computeGeosets combines the hair and beard of the appearance, the helmet's hiding masks and the
// cells of the worn items into one entry per group. The result depends on the slots, not on the
// order of equipping, and several cases put items on in reverse to show it.
TEST(EquipmentManager, GeosetsFromAppearanceAndItems) {
    struct Case {
        const char* what;
        AppearanceOptions appearance;
        std::vector<std::tuple<CharSlot, uint32_t, InventorySlot>> items;
        // The complete set of expected entries: an extra group fails the comparison just as a
        // missing one does. A group left out here falls back to its x01 geoset.
        std::map<int, int> groups;
    };
    // Of these numbers the fifth is the hair style and the last the facial hair style. Both are 0
    // here, so the hair row gives geoset 0, shown as 1, and the facial row adds no groups. The
    // ears entry, 702, appears without any item.
    const AppearanceOptions plain{HUMAN, MALE, 0, 0, 0, 0, 0};
    // Hair style 2 gives geoset 4, and facial style 1 gives 101, 202 and 303. These all differ
    // from the fall-back values 1, 101, 201 and 301 except the first facial group, so a helmet
    // that hides them leaves a visible change.
    const AppearanceOptions bearded{HUMAN, MALE, 0, 0, 2, 0, 1};
    // Where two items set the same group, the slot decides. The chest's sleeves win over the
    // shirt's: 801 + 1 = 802, not 801. The kilt wins over the dress chest in group 13: 1301 + 1 =
    // 1302, not 1303, although the chest goes on last. A Robe-type chest whose cell [2] is unset
    // still gets 1302. A robe keeps the boots group out of the map, and in the case with a tabard
    // that group too.
    const Case cases[] = {
        {"hair geoset 0 shows 1; a clean-shaven row (all 0) selects no facial hair", plain, {}, {{0, 1}, {7, 702}}},
        {"hair style and facial hair", bearded, {}, {{0, 4}, {1, 101}, {2, 202}, {3, 303}, {7, 702}}},
        {"no hair row leaves the hair group out", {HUMAN, MALE, 0, 0, 5, 0, 9}, {}, {{7, 702}}},
        // A hidden group shows its x01 geoset (it used to show none: a hole in the head).
        {"helmet hides a man's hair and ears (male row): they fall back to 1 and 701", bearded,
         {{CharSlot::Head, HELM, InventorySlot::Head}}, {{0, 1}, {1, 101}, {2, 202}, {3, 303}, {7, 701}}},
        {"the same helmet on a woman hides the facial hair (female row): 101, 201, 301",
         {HUMAN, FEMALE, 0, 0, 2, 0, 1}, {{CharSlot::Head, HELM, InventorySlot::Head}},
         {{0, 6}, {1, 101}, {2, 201}, {3, 301}, {7, 702}}},
        // The masks are race bits (1 << race): a mask that names humans leaves an orc alone.
        {"a helmet whose mask names humans hides nothing on an orc", {ORC, MALE, 0, 0, 0, 0, 0},
         {{CharSlot::Head, HELM, InventorySlot::Head}}, {{7, 702}}},
        {"a helmet whose mask names night elves only: the human keeps hair and ears", bearded,
         {{CharSlot::Head, ELF_HELM, InventorySlot::Head}}, {{0, 4}, {1, 101}, {2, 202}, {3, 303}, {7, 702}}},
        {"the same helmet on a night elf hides them", {NIGHT_ELF, MALE, 0, 0, 0, 0, 0},
         {{CharSlot::Head, ELF_HELM, InventorySlot::Head}}, {{0, 1}, {7, 701}}},
        {"helmet whose visibility row is missing hides nothing", bearded,
         {{CharSlot::Head, HELM_NO_VIS_ROW, InventorySlot::Head}}, {{0, 4}, {1, 101}, {2, 202}, {3, 303}, {7, 702}}},
        {"robe: 1302, no boots, no tabard", plain,
         {{CharSlot::Chest, ROBE, InventorySlot::Robe}, {CharSlot::Boots, BOOTS, InventorySlot::Feet},
          {CharSlot::Tabard, TABARD, InventorySlot::Tabard}},
         {{0, 1}, {7, 702}, {8, 803}, {13, 1302}}},
        {"boots, gloves, cape, tabard, pants without a robe", plain,
         {{CharSlot::Boots, BOOTS, InventorySlot::Feet}, {CharSlot::Gloves, GLOVES, InventorySlot::Hands},
          {CharSlot::Cape, CAPE, InventorySlot::Cloak}, {CharSlot::Tabard, TABARD, InventorySlot::Tabard},
          {CharSlot::Pants, PANTS, InventorySlot::Legs}},
         {{0, 1}, {7, 702}, {5, 503}, {4, 402}, {15, 1504}, {12, 1202}, {9, 902}}},
        {"chest robe geoset 2 gives 1303 and takes the boots off", plain,
         {{CharSlot::Chest, DRESS_CHEST, InventorySlot::Chest}, {CharSlot::Boots, BOOTS, InventorySlot::Feet}},
         {{0, 1}, {7, 702}, {8, 802}, {13, 1303}}},
        {"a chest with doublet cell [1] = 1 shows 1002", plain, {{CharSlot::Chest, DOUBLET, InventorySlot::Chest}},
         {{0, 1}, {7, 702}, {8, 801}, {10, 1002}}},
        {"trousers with kilt cell [0] = 1 show 1102", plain, {{CharSlot::Pants, SKIRTED_TROUSERS, InventorySlot::Legs}},
         {{0, 1}, {7, 702}, {9, 901}, {11, 1102}}},
        {"a tabard whose cell [0] is 0 has no mesh: group 12 stays at 1201", plain,
         {{CharSlot::Tabard, FLAT_TABARD, InventorySlot::Tabard}}, {{0, 1}, {7, 702}}},
        {"chest after shirt sets the sleeves", plain,
         {{CharSlot::Chest, CHEST, InventorySlot::Chest}, {CharSlot::Shirt, SHIRT, InventorySlot::Shirt}},
         {{0, 1}, {7, 702}, {8, 802}}},
        {"pants after chest set the robe group", plain,
         {{CharSlot::Pants, KILT, InventorySlot::Legs}, {CharSlot::Chest, DRESS_CHEST, InventorySlot::Chest}},
         {{0, 1}, {7, 702}, {8, 802}, {9, 901}, {13, 1302}}},
        {"items without display rows change nothing", plain,
         {{CharSlot::Gloves, UNKNOWN_DISPLAY, InventorySlot::Hands},
          {CharSlot::Head, UNKNOWN_DISPLAY, InventorySlot::Head}},
         {{0, 1}, {7, 702}}},
    };
    for (const Case& c : cases) {
        Fixture fx;
        for (const auto& [slot, display, type] : c.items) fx.wear(slot, display, type);
        EXPECT_EQ(groupsOf(fx.eq.computeGeosets(c.appearance, fx.resolver)), c.groups) << c.what;
    }

    // A helmet that hides hair shows only the default hair geoset, and never hides the body.
    Fixture fx;
    // The beard appearance would show hair geoset 4 without the helmet, so the loop would fail at
    // both 1 and 4 if the hiding had no effect.
    fx.wear(CharSlot::Head, HELM, InventorySlot::Head);
    const GeosetVisibility v = fx.eq.computeGeosets(bearded, fx.resolver);
    EXPECT_TRUE(v.isVisible(0));
    // Covers the whole hair group, ids 1 to 99, so that exactly one hair mesh is left. Id 0 is
    // checked separately because it is the body.
    for (uint16_t id = 1; id < 100; ++id) EXPECT_EQ(v.isVisible(id), id == 1) << id;
}

// These two functions are called without a fixture or an archive: they build strings and don't
// check that a file exists. What they return is the preferred path, and the search for
// alternatives is tested with the texture layers below.
TEST(EquipmentManager, TexturePathsAndFolders) {
    // Names ending in LU or LL, in upper or lower case, get the unisex suffix _U whatever the
    // gender: robe_ll for a woman is robe_ll_U.blp. The others get _M or _F. An empty name, a face
    // region or a region number out of range gives an empty path rather than a folder with nothing
    // behind it.
    const struct {
        CharRegion region;
        const char* name;
        unsigned gender;
        const char* path;
    } cases[] = {
        {CharRegion::LegUpper, "Robe_LU", MALE, "Item\\TextureComponents\\LegUpperTexture\\Robe_LU_U.blp"},
        {CharRegion::LegLower, "robe_ll", FEMALE, "Item\\TextureComponents\\LegLowerTexture\\robe_ll_U.blp"},
        {CharRegion::TorsoUpper, "Chest_TU", MALE, "Item\\TextureComponents\\TorsoUpperTexture\\Chest_TU_M.blp"},
        {CharRegion::TorsoUpper, "Chest_TU", FEMALE, "Item\\TextureComponents\\TorsoUpperTexture\\Chest_TU_F.blp"},
        {CharRegion::ArmUpper, "L", MALE, "Item\\TextureComponents\\ArmUpperTexture\\L_M.blp"},  // too short for "_U"
        {CharRegion::Hand, "Gloves_HA", FEMALE, "Item\\TextureComponents\\HandTexture\\Gloves_HA_F.blp"},
        {CharRegion::Foot, "", MALE, ""},
        {CharRegion::FaceUpper, "Mask_LU", MALE, ""},
        {CharRegion(40), "Robe_LU", MALE, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EquipmentManager::resolveTexturePath(c.region, c.name, c.gender), c.path) << c.name;

    // The face regions have no folder for item textures, and a number cast to a region, such as
    // 10, must give an empty string too. This agrees with the empty paths above.
    const std::pair<CharRegion, const char*> folders[] = {
        {CharRegion::ArmUpper, "Item\\TextureComponents\\ArmUpperTexture\\"},
        {CharRegion::ArmLower, "Item\\TextureComponents\\ArmLowerTexture\\"},
        {CharRegion::Hand, "Item\\TextureComponents\\HandTexture\\"},
        {CharRegion::FaceUpper, ""},
        {CharRegion::FaceLower, ""},
        {CharRegion::TorsoUpper, "Item\\TextureComponents\\TorsoUpperTexture\\"},
        {CharRegion::TorsoLower, "Item\\TextureComponents\\TorsoLowerTexture\\"},
        {CharRegion::LegUpper, "Item\\TextureComponents\\LegUpperTexture\\"},
        {CharRegion::LegLower, "Item\\TextureComponents\\LegLowerTexture\\"},
        {CharRegion::Foot, "Item\\TextureComponents\\FootTexture\\"},
        {CharRegion(10), ""},
    };
    // The function returns a C string, so the text has to be compared, not the pointers.
    // EXPECT_STREQ also treats null and "" as different, so a region without a folder must return
    // an empty string, not null.
    for (const auto& [region, folder] : folders)
        EXPECT_STREQ(EquipmentManager::regionFolder(region), folder) << uint32_t(region);
}

// The components of every worn item become layers 10, 11, ... in the fixed slot order, in
// region order within an item; each takes the first of its five candidate paths that the
// archive holds.
TEST(EquipmentManager, TextureLayersOfTheWornItems) {
    // Declared before the chain. Locals are destroyed in reverse order, so the chain, with
    // whatever it has open, is gone before the directory object.
    qvtest::TempDir dir;
    // One small image serves for all files, since the test compares paths and layer numbers and
    // not pixels.
    const std::vector<uint8_t> tiny = qvtest::BlpBuilder::palette(1, 1, {9, 9, 9, 255}, 0).build();
    // Which names are present decides which fall-back a component takes, so adding a file can
    // change the expected layers. Chest_TU, Chest_LU and Kilt_LU are absent, and the last block
    // depends on that for its warnings.
    const char* files[] = {
        "Item\\TextureComponents\\ArmUpperTexture\\Shirt_AU_M.blp",      // preferred
        "Item\\TextureComponents\\ArmUpperTexture\\Shirt_AU.blp",        // also there, not taken
        "Item\\TextureComponents\\ArmUpperTexture\\Robe_AU_U.blp",       // only unisex
        "Item\\TextureComponents\\ArmLowerTexture\\Robe_AL_F.blp",       // only the other gender
        "Item\\TextureComponents\\TorsoUpperTexture\\Robe_TU.blp",       // only the bare name
        "Item\\TextureComponents\\TorsoLowerTexture\\Robe_TL_M.blp",
        "Item\\TextureComponents\\LegUpperTexture\\Robe_LU_U.blp",
        "Item\\TextureComponents\\LegLowerTexture\\Robe_LL_U.blp",
        "Item\\TextureComponents\\ArmLowerTexture\\Bracer_AL_M.blp",
        "Item\\TextureComponents\\LegUpperTexture\\Pants_LU_U.blp",
        "Item\\TextureComponents\\LegLowerTexture\\Pants_LL_U.blp",
        "Item\\TextureComponents\\LegLowerTexture\\Boots_LL_U.blp",
        "Item\\TextureComponents\\FootTexture\\Boots_FO_M.blp",
        "Item\\TextureComponents\\HandTexture\\Gloves_HA_M.blp",
        "Item\\TextureComponents\\ArmLowerTexture\\Gloves_AL_M.blp",
        "Item\\TextureComponents\\TorsoLowerTexture\\Belt_TL_M.blp",
        "Item\\TextureComponents\\LegUpperTexture\\Belt_LU_U.blp",
        "Item\\TextureComponents\\TorsoUpperTexture\\Tabard_TU_M.blp",
        "Item\\TextureComponents\\TorsoLowerTexture\\Tabard_TL_M.blp",
        "Item\\TextureComponents\\LegUpperTexture\\Tabard_LU_U.blp",
        "Item\\TextureComponents\\TorsoUpperTexture\\Doublet_TU_M.blp",
        "Item\\TextureComponents\\LegUpperTexture\\Doublet_LU_U.blp",
    };
    qvtest::MpqBuilder mpq(dir.str() + "/texture.MPQ");
    for (const char* f : files) mpq.add(f, tiny);
    // The archive has to be written to disk before the chain can open it. Both steps are asserted,
    // because without an archive each later lookup would fail and hide the real cause.
    ASSERT_TRUE(mpq.write());
    kesto::wow::MpqChain chain;
    ASSERT_TRUE(chain.addArchive(dir.str() + "/texture.MPQ"));

    using Layer = std::tuple<CharRegion, std::string, int>;
    // Flattens the layers into tuples that compare and print as a whole. The order in the vector
    // is part of the check, since it is the order in which the layers were added.
    auto layersOf = [](const TextureCompositor& c) {
        std::vector<Layer> out;
        for (const auto& l : c.getLayers()) out.emplace_back(l.region, l.texturePath, l.layer);
        return out;
    };
    const std::string TC = "Item\\TextureComponents\\";
    const std::string AU = TC + "ArmUpperTexture\\", AL = TC + "ArmLowerTexture\\", HA = TC + "HandTexture\\",
                      TU = TC + "TorsoUpperTexture\\", TL = TC + "TorsoLowerTexture\\", LU = TC + "LegUpperTexture\\",
                      LL = TC + "LegLowerTexture\\", FO = TC + "FootTexture\\";

    {
        // Everything but the robe: boots cover the lower legs, the plain pants keep their layers.
        Fixture fx;
        fx.wear(CharSlot::Tabard, TABARD, InventorySlot::Tabard);  // equipped first, drawn last
        fx.wear(CharSlot::Belt, BELT, InventorySlot::Waist);
        fx.wear(CharSlot::Gloves, GLOVES, InventorySlot::Hands);
        fx.wear(CharSlot::Boots, BOOTS, InventorySlot::Feet);
        fx.wear(CharSlot::Pants, PANTS, InventorySlot::Legs);
        fx.wear(CharSlot::Bracers, BRACERS, InventorySlot::Wrists);
        fx.wear(CharSlot::Shirt, SHIRT, InventorySlot::Shirt);
        fx.wear(CharSlot::Cape, CAPE, InventorySlot::Cloak);  // no components
        TextureCompositor c;
        // Set up before the layers are added, so that it catches their warnings. The empty text
        // checked below means that each component was found under one of its names.
        qvtest::StderrCapture err;
        fx.eq.addTextureLayers(c, MALE, chain);
        EXPECT_EQ(err.text(), "");
        // Seven items take the numbers 10 to 16 and the cape leaves no gap. Where two share a
        // region, the higher number belongs to the later slot: on the lower legs the boots (13)
        // come after the pants (12), on the lower arms the gloves (14) after the bracers (11).
        const std::vector<Layer> expected = {
            {CharRegion::ArmUpper, AU + "Shirt_AU_M.blp", 10},
            {CharRegion::ArmLower, AL + "Bracer_AL_M.blp", 11},
            {CharRegion::LegUpper, LU + "Pants_LU_U.blp", 12},
            {CharRegion::LegLower, LL + "Pants_LL_U.blp", 12},
            {CharRegion::LegLower, LL + "Boots_LL_U.blp", 13},
            {CharRegion::Foot, FO + "Boots_FO_M.blp", 13},
            {CharRegion::ArmLower, AL + "Gloves_AL_M.blp", 14},
            {CharRegion::Hand, HA + "Gloves_HA_M.blp", 14},
            {CharRegion::TorsoLower, TL + "Belt_TL_M.blp", 15},
            {CharRegion::LegUpper, LU + "Belt_LU_U.blp", 15},
            {CharRegion::TorsoUpper, TU + "Tabard_TU_M.blp", 16},
            {CharRegion::TorsoLower, TL + "Tabard_TL_M.blp", 16},
            {CharRegion::LegUpper, LU + "Tabard_LU_U.blp", 16},
        };
        EXPECT_EQ(layersOf(c), expected);
    }
    {
        // A robe: its leg components, no boots on the lower legs, the plain pants suppressed.
        Fixture fx;
        fx.wear(CharSlot::Chest, ROBE, InventorySlot::Robe);
        fx.wear(CharSlot::Pants, PANTS, InventorySlot::Legs);
        fx.wear(CharSlot::Boots, BOOTS, InventorySlot::Feet);
        fx.wear(CharSlot::Gloves, UNKNOWN_DISPLAY, InventorySlot::Hands);  // no row: no layer number used
        fx.wear(CharSlot::Tabard, TABARD, InventorySlot::Tabard);
        TextureCompositor c;
        fx.eq.addTextureLayers(c, MALE, chain);
        // A suppressed item still uses up its number, but an item without a display row doesn't.
        // The robe is 10, the pants take 11 without adding a layer, the boots are 12 with just the
        // foot part, the gloves are skipped, and the tabard is 13. The robe's own paths show the
        // search for a man: _U for Robe_AU, the other gender's _F for Robe_AL, and the bare name
        // for Robe_TU.
        const std::vector<Layer> expected = {
            {CharRegion::ArmUpper, AU + "Robe_AU_U.blp", 10},
            {CharRegion::ArmLower, AL + "Robe_AL_F.blp", 10},
            {CharRegion::TorsoUpper, TU + "Robe_TU.blp", 10},
            {CharRegion::TorsoLower, TL + "Robe_TL_M.blp", 10},
            {CharRegion::LegUpper, LU + "Robe_LU_U.blp", 10},
            {CharRegion::LegLower, LL + "Robe_LL_U.blp", 10},
            {CharRegion::Foot, FO + "Boots_FO_M.blp", 12},
            {CharRegion::TorsoUpper, TU + "Tabard_TU_M.blp", 13},
            {CharRegion::TorsoLower, TL + "Tabard_TL_M.blp", 13},
            {CharRegion::LegUpper, LU + "Tabard_LU_U.blp", 13},
        };
        EXPECT_EQ(layersOf(c), expected);
    }
    {
        // Every component a row names is drawn, whatever the slot: a chest's leg-upper
        // component without a robe (it used to be dropped, as a tabard's was).
        Fixture fx;
        // DOUBLET has no robe cell and is worn with the type Chest, so its upper leg component
        // can't come from the robe rule.
        fx.wear(CharSlot::Chest, DOUBLET, InventorySlot::Chest);
        TextureCompositor c;
        fx.eq.addTextureLayers(c, MALE, chain);
        const std::vector<Layer> expected = {
            {CharRegion::TorsoUpper, TU + "Doublet_TU_M.blp", 10},
            {CharRegion::LegUpper, LU + "Doublet_LU_U.blp", 10},
        };
        EXPECT_EQ(layersOf(c), expected);
    }
    {
        // A kilt (pants with a robe geoset) keeps its leg layers under a robe; a component that
        // is nowhere in the archive is warned by name.
        Fixture fx;
        fx.wear(CharSlot::Chest, CHEST, InventorySlot::Chest);
        // The kilt's cell [2] makes hasRobe() true even though the chest is plain, so this is the
        // case where pants meet the robe rule. Its files are missing, so the proof that it isn't
        // suppressed is the warning: a suppressed component would not be looked up.
        fx.wear(CharSlot::Pants, KILT, InventorySlot::Legs);
        TextureCompositor c;
        qvtest::StderrCapture err;
        fx.eq.addTextureLayers(c, FEMALE, chain);
        // One warning per component, not one per candidate path, and it gives the name from the
        // display row. The chest comes before the pants, in the same slot order as the layers.
        EXPECT_EQ(err.text(),
                  "[WARN ][Equipment] Equipment texture not found: Chest_TU\n"
                  "[WARN ][Equipment] Equipment texture not found: Chest_LU\n"
                  "[WARN ][Equipment] Equipment texture not found: Kilt_LU\n");
        // A component that wasn't found adds no layer, so the compositor isn't handed a path that
        // can't be loaded.
        EXPECT_TRUE(c.getLayers().empty());
    }
}

// Turns the worn items into model and texture paths with their attach points. No archive is passed
// in, so these are the paths the rows call for, whether or not such files exist.
TEST(EquipmentManager, AttachedModelsAndTheirPaths) {
    using Info = std::tuple<CharSlot, std::string, std::string, AttachPoint>;
    struct Case {
        const char* what;
        // Both go into the helmet's model name. The other slots' paths in these cases contain
        // neither.
        unsigned race, gender;
        std::vector<std::tuple<CharSlot, uint32_t, InventorySlot>> items;
        std::vector<Info> expected;
    };
    const std::string OC = "Item\\ObjectComponents\\";
    // The first case equips in reverse, and the results still come in slot order, with the chest
    // adding no model. Extensions are replaced in any letter case: Sword_A.MDX becomes Sword_A.m2.
    // The shoulder pair gives two entries from one item, with different textures so that swapped
    // sides are noticed. For the off hand, the inventory type picks both folder and attach point.
    // In Staves.v2\Staff, cutting at the last dot would lose the file name.
    const Case cases[] = {
        {"every attached slot, in order",
         HUMAN,
         MALE,
         {{CharSlot::Quiver, QUIVER, InventorySlot::Quiver},
          {CharSlot::OffHand, BUCKLER, InventorySlot::Shield},
          {CharSlot::MainHand, SWORD, InventorySlot::OneHand},
          {CharSlot::Shoulder, SHOULDERS, InventorySlot::Shoulder},
          {CharSlot::Head, HELM, InventorySlot::Head},
          {CharSlot::Chest, ROBE, InventorySlot::Robe}},
         {{CharSlot::Head, OC + "Head\\Helm_Plate_A_HuM.m2", OC + "Head\\Helm_Plate_A_Gold.blp", AttachPoint::Helmet},
          {CharSlot::Shoulder, OC + "Shoulder\\Shoulder_L.m2", OC + "Shoulder\\Shoulder_Blue.blp",
           AttachPoint::ShoulderLeft},
          {CharSlot::Shoulder, OC + "Shoulder\\Shoulder_R.m2", OC + "Shoulder\\Shoulder_Red.blp",
           AttachPoint::ShoulderRight},
          {CharSlot::MainHand, OC + "Weapon\\Sword_A.m2", OC + "Weapon\\Sword_A.blp", AttachPoint::MainHand},
          {CharSlot::OffHand, OC + "Shield\\Buckler_A.m2", OC + "Shield\\Buckler_A.blp", AttachPoint::Shield},
          {CharSlot::Quiver, OC + "Quiver\\Quiver_A.m2", OC + "Quiver\\Quiver_A.blp", AttachPoint::Quiver}}},
        {"helmet name without a dot, orc woman; held off-hand item without extension",
         ORC,
         FEMALE,
         {{CharSlot::Head, HELM_BARE_NAME, InventorySlot::Head}, {CharSlot::OffHand, ORB, InventorySlot::Holdable}},
         {{CharSlot::Head, OC + "Head\\Helm_Cloth_OrF.m2", "", AttachPoint::Helmet},
          {CharSlot::OffHand, OC + "Weapon\\Orb_A.m2", "", AttachPoint::OffHand}}},
        {"a shield model worn as a held item goes by the item's type",
         HUMAN,
         MALE,
         {{CharSlot::OffHand, BUCKLER, InventorySlot::OffHand}},
         {{CharSlot::OffHand, OC + "Weapon\\Buckler_A.m2", OC + "Weapon\\Buckler_A.blp", AttachPoint::OffHand}}},
        {"a dot in the folder part is no extension",
         HUMAN,
         MALE,
         {{CharSlot::MainHand, STAFF_IN_DOTTED_FOLDER, InventorySlot::TwoHand}},
         {{CharSlot::MainHand, OC + "Weapon\\Staves.v2\\Staff.m2", "", AttachPoint::MainHand}}},
        {"no model name, no display row: nothing",
         HUMAN,
         MALE,
         {{CharSlot::MainHand, NO_MODEL, InventorySlot::OneHand},
          {CharSlot::Head, UNKNOWN_DISPLAY, InventorySlot::Head},
          {CharSlot::Shoulder, UNKNOWN_DISPLAY, InventorySlot::Shoulder}},
         {}},
    };
    for (const Case& c : cases) {
        Fixture fx;
        for (const auto& [slot, display, type] : c.items) fx.wear(slot, display, type);
        std::vector<Info> got;
        // Compared in order and with all four fields, so an extra model or a wrong attach point
        // fails too. An empty texture path means that the row names no texture.
        for (const auto& a : fx.eq.getAttachmentModels(c.race, c.gender))
            got.emplace_back(a.slot, a.modelPath, a.texturePath, a.attachPoint);
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

// The one table of where an item is worn (the loader, the Character panel and the NPC
// dressing all use it): a quiver goes to the quiver slot, a ring or a necklace nowhere.
TEST(EquipmentManager, InventoryTypesMapToEquipmentSlots) {
    struct Case {
        uint32_t inventoryType;
        // Compared with the enum's numeric value, so this table also fixes the order of CharSlot:
        // inserting a slot in the middle shifts the expected numbers after it. Several types share
        // a slot, for example 5 and 20 both give 3, and 14, 22 and 23 give 10. The last entry,
        // 4000000000, doesn't fit a signed 32-bit int and must still come out as not worn.
        int slot;  // -1: not worn
    } cases[] = {{1, 0},  {2, -1}, {3, 1},  {4, 2},   {5, 3},   {20, 3},  {6, 4},   {7, 5},  {8, 6},   {9, 7},
                 {10, 8}, {11, -1}, {12, -1}, {13, 9}, {15, 9}, {17, 9}, {21, 9}, {25, 9}, {26, 9}, {14, 10},
                 {22, 10}, {23, 10}, {16, 11}, {19, 12}, {18, 13}, {0, -1}, {24, -1}, {27, -1}, {28, -1},
                 {4000000000u, -1}};
    for (const auto& c : cases) {
        const std::optional<CharSlot> slot = kesto::character::slotForInventoryType(c.inventoryType);
        // An empty optional is turned into -1, so that one comparison covers both the worn and the
        // unworn types.
        EXPECT_EQ(slot ? int(*slot) : -1, c.slot) << "inventory type " << c.inventoryType;
    }
}

// Whether an item would show at all is judged by the paths that dress the character: a helmet
// by the race's model, a shoulder pair by either half, an off-hand piece in the folder of its
// type, a cape by its texture, armour by any one component. An item without a model used to
// be put on, taking off the sword that was shown.
TEST(EquipmentManager, AnItemShowsOnlyWhenItsFilesAreThere) {
    qvtest::TempDir dir;
    const std::string OC = "Item\\ObjectComponents\\", TC = "Item\\TextureComponents\\";
    qvtest::MpqBuilder mpq(dir.str() + "/items.MPQ");
    // Each absent file makes one of the cases below: the orc's helmet model, the left shoulder,
    // the sword's texture, the buckler in the Weapon folder, the quiver and both pants components.
    for (const std::string& f : {OC + "Head\\Helm_Plate_A_HuM.m2", OC + "Head\\Helm_Plate_A_Gold.blp",
                                 OC + "Shoulder\\Shoulder_R.m2", OC + "Shoulder\\Shoulder_Red.blp",
                                 OC + "Weapon\\Sword_A.m2", OC + "Weapon\\Orb_A.m2", OC + "Shield\\Buckler_A.m2",
                                 OC + "Shield\\Buckler_A.blp", OC + "Cape\\Cape_Red.blp",
                                 TC + "LegUpperTexture\\Chest_LU_U.blp"})
        mpq.add(f, "x");
    ASSERT_TRUE(mpq.write());
    kesto::wow::MpqChain chain;
    ASSERT_TRUE(chain.addArchive(dir.str() + "/items.MPQ"));

    using kesto::character::ItemArt;
    // The model is judged before the texture, and a texture that the row doesn't name is no
    // obstacle for an orb but is one for a cape, which has nothing else to show. For a shoulder
    // pair or armour one part that is found is enough: CHEST passes with Chest_LU although
    // Chest_TU is missing.
    const struct {
        const char* what;
        CharSlot slot;
        uint32_t display;
        InventorySlot type;
        // Matters for helmets here, through the race part of the model name. The gender is MALE
        // throughout, so the human's path ends in HuM and the orc's in OrM.
        unsigned race;
        ItemArt art;
        // The path that was looked for and not found, empty if the item shows or if its row names
        // no file at all. For the pants, where two components are missing, it is the first one's
        // preferred path, with _U.
        std::string missing;
    } cases[] = {
        {"a helmet with the human's model", CharSlot::Head, HELM, InventorySlot::Head, HUMAN, ItemArt::Shown, ""},
        {"the same helmet on an orc", CharSlot::Head, HELM, InventorySlot::Head, ORC, ItemArt::NoModel,
         OC + "Head\\Helm_Plate_A_OrM.m2"},
        {"one shoulder of two is there", CharSlot::Shoulder, SHOULDERS, InventorySlot::Shoulder, HUMAN, ItemArt::Shown,
         ""},
        {"a sword without its texture", CharSlot::MainHand, SWORD, InventorySlot::OneHand, HUMAN, ItemArt::NoTexture,
         OC + "Weapon\\Sword_A.blp"},
        {"an orb that names no texture", CharSlot::OffHand, ORB, InventorySlot::Holdable, HUMAN, ItemArt::Shown, ""},
        {"a buckler as a shield", CharSlot::OffHand, BUCKLER, InventorySlot::Shield, HUMAN, ItemArt::Shown, ""},
        {"the buckler held as an off-hand weapon", CharSlot::OffHand, BUCKLER, InventorySlot::OffHand, HUMAN,
         ItemArt::NoModel, OC + "Weapon\\Buckler_A.m2"},
        {"a quiver whose model is not there", CharSlot::Quiver, QUIVER, InventorySlot::Quiver, HUMAN, ItemArt::NoModel,
         OC + "Quiver\\Quiver_A.m2"},
        {"a weapon row that names no model", CharSlot::MainHand, NO_MODEL, InventorySlot::OneHand, HUMAN,
         ItemArt::NoModel, ""},
        {"a cape with its texture", CharSlot::Cape, RED_CAPE, InventorySlot::Cloak, HUMAN, ItemArt::Shown, ""},
        {"a cape that names no texture", CharSlot::Cape, CAPE, InventorySlot::Cloak, HUMAN, ItemArt::NoTexture, ""},
        {"a chest with one of its two components", CharSlot::Chest, CHEST, InventorySlot::Chest, HUMAN,
         ItemArt::Shown, ""},
        {"pants with none of theirs", CharSlot::Pants, PANTS, InventorySlot::Legs, HUMAN, ItemArt::NoTexture,
         TC + "LegUpperTexture\\Pants_LU_U.blp"},
        {"trousers that name no component", CharSlot::Pants, SKIRTED_TROUSERS, InventorySlot::Legs, HUMAN,
         ItemArt::NoTexture, ""},
        {"no display row", CharSlot::Chest, UNKNOWN_DISPLAY, InventorySlot::Chest, HUMAN, ItemArt::NoDisplayRow, ""},
    };
    // One fixture is enough for the whole table, because nothing is equipped: the items are built
    // by hand and the check reads the database and the archive.
    Fixture fx;
    for (const auto& c : cases) {
        kesto::character::EquippedItem item;
        item.slot = c.slot;
        item.displayId = c.display;
        item.inventoryType = c.type;
        // Called on an item that isn't worn, so a caller can ask before equipping and leave what
        // is already in the slot untouched.
        const kesto::character::ItemArtCheck check = kesto::character::checkItemArt(fx.db, chain, item, c.race, MALE);
        EXPECT_EQ(check.art, c.art) << c.what;
        EXPECT_EQ(check.missing, c.missing) << c.what;
    }
}

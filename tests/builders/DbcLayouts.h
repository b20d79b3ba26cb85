// The cell layouts of the thirteen client tables the system reads, as the 1.12.1 client stores
// them (every cell 32 bits, record size 4 × fields). For building realistic fixtures:
//
//   DbcBuilder b(dbc_layouts::ChrRaces::FIELDS);
//   ... MpqBuilder(p).add(dbc_layouts::ChrRaces::PATH, b.bytes())
//
// Constants only; no state.
#pragma once

#include <cstdint>

namespace qvtest::dbc_layouts {

namespace AnimationData {
// The doubled backslash is a single backslash in the string, the separator that names inside an
// MPQ use.
constexpr const char* PATH = "DBFilesClient\\AnimationData.dbc";
// A count of cells, not bytes: 7 cells make a 28-byte record. It must stay above the highest index
// below, here 6.
constexpr uint32_t FIELDS = 7;
// Cell indexes counted from 0, so a byte offset is four times the value: FALLBACK = 6 starts at
// byte 24. Cell 4 has no constant, which is why the values jump from 3 to 5.
constexpr uint32_t ID = 0, NAME = 1, WEAPON_FLAGS = 2, BODY_FLAGS = 3, FLAGS = 5, FALLBACK = 6;
}  // namespace AnimationData

namespace ChrRaces {
constexpr const char* PATH = "DBFilesClient\\ChrRaces.dbc";
constexpr uint32_t FIELDS = 29;
// Eight cells, 17 to 24, run from NAME_LANG up to NAME_LANG_FLAGS at 25. Cells without a constant,
// such as 3, 8 and 27, still count in FIELDS.
constexpr uint32_t ID = 0, FLAGS = 1, FACTION = 2, MALE_DISPLAY = 4, FEMALE_DISPLAY = 5, CLIENT_PREFIX = 6,
                   MOUNT_SCALE = 7, CREATURE_TYPE = 9, CLIENT_FILE_STRING = 15, NAME_LANG = 17, NAME_LANG_FLAGS = 25,
                   FACIAL_HAIR_CUSTOMIZATION = 26, HAIR_CUSTOMIZATION = 28;
}  // namespace ChrRaces

namespace CharSections {
constexpr const char* PATH = "DBFilesClient\\CharSections.dbc";
constexpr uint32_t FIELDS = 10;
// All ten cells are named; texture i sits at 6 + i for i < 3.
constexpr uint32_t ID = 0, RACE = 1, SEX = 2, BASE_SECTION = 3, VARIATION = 4, COLOR = 5, TEXTURE0 = 6,
                   TEXTURE1 = 7, TEXTURE2 = 8, FLAGS = 9;
}  // namespace CharSections

namespace CharHairGeosets {
constexpr const char* PATH = "DBFilesClient\\CharHairGeosets.dbc";
constexpr uint32_t FIELDS = 6;
constexpr uint32_t ID = 0, RACE = 1, SEX = 2, VARIATION = 3, GEOSET = 4, SHOW_SCALP = 5;
}  // namespace CharHairGeosets

// No id column in this table.
namespace CharacterFacialHairStyles {
constexpr const char* PATH = "DBFilesClient\\CharacterFacialHairStyles.dbc";
constexpr uint32_t FIELDS = 9;
// With no id in front, RACE is cell 0 here but cell 1 in CharSections and CharHairGeosets. The six
// geosets fill cells 3 to 8 and so end the record.
constexpr uint32_t RACE = 0, SEX = 1, VARIATION = 2, GEOSET0 = 3;  // Geoset[i] at 3 + i, i < 6
}  // namespace CharacterFacialHairStyles

namespace CreatureModelData {
constexpr const char* PATH = "DBFilesClient\\CreatureModelData.dbc";
constexpr uint32_t FIELDS = 16;
// Cells 5 to 13 have no constant; COLLISION_HEIGHT = 15 is the last of the 16 cells.
constexpr uint32_t ID = 0, FLAGS = 1, MODEL_NAME = 2, SIZE_CLASS = 3, MODEL_SCALE = 4, COLLISION_WIDTH = 14,
                   COLLISION_HEIGHT = 15;
}  // namespace CreatureModelData

namespace CreatureDisplayInfo {
constexpr const char* PATH = "DBFilesClient\\CreatureDisplayInfo.dbc";
constexpr uint32_t FIELDS = 12;
// Cells 10 and 11 are unnamed but belong to the record; leaving them out would make it 40 bytes
// instead of 48.
constexpr uint32_t ID = 0, MODEL_ID = 1, SOUND_ID = 2, EXTRA_ID = 3, SCALE = 4, ALPHA = 5, TEXTURE0 = 6,
                   TEXTURE1 = 7, TEXTURE2 = 8, SIZE_CLASS = 9;
}  // namespace CreatureDisplayInfo

namespace CreatureDisplayInfoExtra {
constexpr const char* PATH = "DBFilesClient\\CreatureDisplayInfoExtra.dbc";
constexpr uint32_t FIELDS = 19;
// The ten item cells end at 17, so BAKE_NAME at 18 follows them directly and closes the record.
constexpr uint32_t ID = 0, RACE = 1, SEX = 2, SKIN = 3, FACE = 4, HAIR_STYLE = 5, HAIR_COLOR = 6,
                   FACIAL_HAIR = 7, ITEM_DISPLAY0 = 8,  // NPCItemDisplay[i] at 8 + i, i < 10
    BAKE_NAME = 18;
}  // namespace CreatureDisplayInfoExtra

namespace ItemDisplayInfo {
constexpr const char* PATH = "DBFilesClient\\ItemDisplayInfo.dbc";
constexpr uint32_t FIELDS = 23;
// The eight texture cells end at 21, directly before ITEM_VISUAL at 22.
constexpr uint32_t ID = 0, MODEL_NAME0 = 1, MODEL_NAME1 = 2, MODEL_TEXTURE0 = 3, MODEL_TEXTURE1 = 4,
                   INVENTORY_ICON = 5, GEOSET_GROUP0 = 6, GEOSET_GROUP1 = 7, GEOSET_GROUP2 = 8, FLAGS = 9,
                   SPELL_VISUAL = 10, GROUP_SOUND = 11, HELMET_VIS_MALE = 12, HELMET_VIS_FEMALE = 13,
                   TEXTURE0 = 14,  // Texture[i] at 14 + i, i < 8
    ITEM_VISUAL = 22;
}  // namespace ItemDisplayInfo

namespace HelmetGeosetVisData {
constexpr const char* PATH = "DBFilesClient\\HelmetGeosetVisData.dbc";
constexpr uint32_t FIELDS = 6;
constexpr uint32_t ID = 0, HIDE_GEOSET0 = 1;  // HideGeoset[i] at 1 + i, i < 5
}  // namespace HelmetGeosetVisData

namespace ItemVisuals {
constexpr const char* PATH = "DBFilesClient\\ItemVisuals.dbc";
constexpr uint32_t FIELDS = 6;
// Same shape as HelmetGeosetVisData (an id, then five cells), so record size cannot tell the two
// tables apart.
constexpr uint32_t ID = 0, SLOT0 = 1;  // Slot[i] at 1 + i, i < 5
}  // namespace ItemVisuals

namespace ItemVisualEffects {
constexpr const char* PATH = "DBFilesClient\\ItemVisualEffects.dbc";
constexpr uint32_t FIELDS = 2;
constexpr uint32_t ID = 0, MODEL = 1;
}  // namespace ItemVisualEffects

namespace SpellItemEnchantment {
constexpr const char* PATH = "DBFilesClient\\SpellItemEnchantment.dbc";
constexpr uint32_t FIELDS = 24;
// The first four names ending in 0 each head a run of three cells: 1 to 3, 4 to 6, 7 to 9 and 10
// to 12. The second POINTS_MIN is therefore at 5.
constexpr uint32_t ID = 0, EFFECT0 = 1, POINTS_MIN0 = 4, POINTS_MAX0 = 7, EFFECT_ARG0 = 10, NAME_LANG = 13,
                   NAME_LANG_FLAGS = 21, ITEM_VISUAL = 22, FLAGS = 23;
}  // namespace SpellItemEnchantment

// One table's path and cell count, so that code can loop over ALL without naming each namespace.
// Column indexes are not carried here.
struct Table {
    // Points at a string literal, so it stays valid for the whole run and is not to be freed.
    const char* path;
    uint32_t fields;
};
// In the order the game database loads them.
constexpr Table ALL[13] = {
    {AnimationData::PATH, AnimationData::FIELDS},
    {ChrRaces::PATH, ChrRaces::FIELDS},
    {CharSections::PATH, CharSections::FIELDS},
    {CharHairGeosets::PATH, CharHairGeosets::FIELDS},
    {CharacterFacialHairStyles::PATH, CharacterFacialHairStyles::FIELDS},
    {CreatureModelData::PATH, CreatureModelData::FIELDS},
    {CreatureDisplayInfo::PATH, CreatureDisplayInfo::FIELDS},
    {CreatureDisplayInfoExtra::PATH, CreatureDisplayInfoExtra::FIELDS},
    {ItemDisplayInfo::PATH, ItemDisplayInfo::FIELDS},
    {HelmetGeosetVisData::PATH, HelmetGeosetVisData::FIELDS},
    {ItemVisuals::PATH, ItemVisuals::FIELDS},
    {ItemVisualEffects::PATH, ItemVisualEffects::FIELDS},
    {SpellItemEnchantment::PATH, SpellItemEnchantment::FIELDS},
};

}  // namespace qvtest::dbc_layouts

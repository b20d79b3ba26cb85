// TableColumns: the cells of the 1.12.1 client tables that the model loader and the catalogue
// read, by the names the public table definitions give them (one 32-bit cell each, counted
// from 0). The character code keeps its own named cells next to the rules that read them.
// Constants only; any thread.
#pragma once

#include <cstdint>

namespace kesto::wow::columns {

namespace ChrRaces {
constexpr uint32_t ID = 0;
constexpr uint32_t CLIENT_FILE_STRING = 15;  // the race's folder name: "Human", "NightElf", ...
}  // namespace ChrRaces

namespace CreatureModelData {
constexpr uint32_t ID = 0;
constexpr uint32_t MODEL_NAME = 2;  // archive path of the model, usually with ".mdx"
}  // namespace CreatureModelData

namespace CreatureDisplayInfo {
constexpr uint32_t ID = 0;
constexpr uint32_t MODEL_ID = 1;                  // -> CreatureModelData
constexpr uint32_t EXTENDED_DISPLAY_INFO_ID = 3;  // -> CreatureDisplayInfoExtra; 0 for none
constexpr uint32_t TEXTURE_VARIATION = 6;         // 6, 7, 8: skins of replaceable types 11, 12, 13
}  // namespace CreatureDisplayInfo

namespace CreatureDisplayInfoExtra {
constexpr uint32_t ID = 0;
constexpr uint32_t SKIN_ID = 3;
constexpr uint32_t FACE_ID = 4;
constexpr uint32_t HAIR_STYLE_ID = 5;
constexpr uint32_t HAIR_COLOR_ID = 6;
constexpr uint32_t FACIAL_HAIR_ID = 7;
constexpr uint32_t NPC_ITEM_DISPLAY = 8;  // 8 .. 17: ItemDisplayInfo ids, head to tabard
constexpr uint32_t BAKE_NAME = 18;
}  // namespace CreatureDisplayInfoExtra

namespace ItemDisplayInfo {
constexpr uint32_t ID = 0;
constexpr uint32_t MODEL_NAME = 1;     // 1, 2: left and right models (two for shoulders)
constexpr uint32_t MODEL_TEXTURE = 3;  // 3, 4: their textures
constexpr uint32_t GEOSET_GROUP = 6;   // 6, 7, 8
}  // namespace ItemDisplayInfo

}  // namespace kesto::wow::columns

// The game database from arbitrary table bytes (all thirteen tables, input layout in
// GameDataInput.h), its id indices, and the row consumers that read what the tables say: race
// and gender detection from ChrRaces, a body model's path through ChrRaces, CreatureDisplayInfo
// and CreatureModelData, creature skins through CreatureModelData and
// CreatureDisplayInfo, item textures from ItemDisplayInfo, and the id chains a dressed NPC or an
// equipped item follows (CreatureDisplayInfoExtra with its baked skin's path, HelmetGeosetVisData,
// the character tables).
// The embedded lists are left out: they are the same for every input.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "GameDataInput.h"
#include "core/ModelLoader.h"
#include "character/CharacterModel.h"
#include "util/Logger.h"
#include "wow/GameDatabase.h"

namespace {

// Rows looked at per table: enough for every branch, bounded so an input stays fast.
constexpr uint32_t ROWS = 64;

volatile uint32_t g_sink;

void consume(std::string_view s) { g_sink = g_sink + uint32_t(s.size()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string_view> parts =
        qvfuzz::splitTables(std::string_view(reinterpret_cast<const char*>(data), size));
    size_t next = 0;
    kesto::wow::GameDatabase db;
    db.loadTables([&](const char*) -> std::optional<std::vector<uint8_t>> {
        const size_t i = next++;
        if (i >= parts.size() || parts[i].empty()) return std::nullopt;
        return std::vector<uint8_t>(parts[i].begin(), parts[i].end());
    });
    db.buildIndices();
    const tavi::util::Logger log{"Fuzz", 3};  // errors only

    const kesto::wow::DbcFile& races = db.chrRaces;
    consume(kesto::app::detectCharacterRaceGender(db, "Character\\Human\\Female\\HumanFemale.m2") ? "r" : "");
    for (uint32_t row = 0; row < races.recordCount && row < ROWS; ++row) {
        const std::string folder(races.cellString(row, 15));
        auto rg = kesto::app::detectCharacterRaceGender(db, "Character\\" + folder + "\\Male\\" + folder + "Male.m2");
        if (rg && db.findChrRaceById(rg->race)) consume(races.cellString(*db.findChrRaceById(rg->race), 6));
        g_sink = g_sink + races.cell(row, 4) + races.cell(row, 5);
        const kesto::character::CharacterModel body(db);  // nothing loaded: no GL needed
        for (unsigned gender : {0u, 1u}) consume(body.resolveModelPath(races.cell(row, 0), gender));
    }

    const kesto::wow::DbcFile& models = db.creatureModelData;
    const kesto::wow::DbcFile& displays = db.creatureDisplayInfo;
    for (uint32_t row = 0; row < models.recordCount && row < ROWS; ++row) {
        const std::string path(models.cellString(row, 2));
        if (auto display = kesto::app::creatureDisplayRow(db, path, std::nullopt, log))
            for (const std::string& skin : kesto::app::creatureSkinPaths(db, path, *display)) consume(skin);
    }
    for (uint32_t row = 0; row < displays.recordCount && row < ROWS; ++row) {
        const uint32_t displayId = displays.cell(row, 0);
        const auto model = db.findCreatureModelDataById(displays.cell(row, 1));
        const std::string path = model ? std::string(models.cellString(*model, 2)) : "Creature\\X\\X.m2";
        if (auto display = kesto::app::creatureDisplayRow(db, path, displayId, log))
            for (const std::string& skin : kesto::app::creatureSkinPaths(db, path, *display)) consume(skin);
        // A dressed NPC: its extra row, the item displays it wears and their robe and helmet data.
        if (auto extra = db.findCreatureDisplayInfoExtraById(displays.cell(row, 3))) {
            consume(kesto::app::bakedNpcSkinPath(db.creatureDisplayInfoExtra.cellString(*extra, 18)));
            for (uint32_t column = 3; column <= 17; ++column) {
                const uint32_t value = db.creatureDisplayInfoExtra.cell(*extra, column);
                if (column < 8) continue;
                if (auto item = db.findItemDisplayInfoById(value)) g_sink = g_sink + db.itemDisplayInfo.cell(*item, 8);
            }
        }
    }

    const kesto::wow::DbcFile& items = db.itemDisplayInfo;
    for (uint32_t row = 0; row < items.recordCount && row < ROWS; ++row) {
        for (uint32_t column : {1u, 2u}) {
            const std::string model = "Item\\ObjectComponents\\Weapon\\" + std::string(items.cellString(row, column));
            consume(kesto::app::itemTexturePath(db, model, row));
        }
        for (uint32_t column = 14; column <= 21; ++column) consume(items.cellString(row, column));
        for (uint32_t column : {12u, 13u})
            if (auto vis = db.findHelmetGeosetVisDataById(items.cell(row, column)))
                for (uint32_t c = 1; c <= 5; ++c) g_sink = g_sink + db.helmetGeosetVisData.cell(*vis, c);
    }

    // The character tables are scanned in row order by their consumers.
    for (const kesto::wow::DbcFile* table : {&db.charSections, &db.charHairGeosets, &db.characterFacialHairStyles})
        for (uint32_t row = 0; row < table->recordCount && row < ROWS; ++row)
            for (uint32_t column = 0; column <= 8; ++column) {
                g_sink = g_sink + table->cell(row, column);
                consume(table->cellString(row, column));
            }
    return 0;
}

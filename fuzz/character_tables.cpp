// The character module over hostile client data: the input is a DBC table, optionally followed
// by an M2 file (from its "MD20" magic on). The table stands in for every table the character
// code reads (races, sections, hair and facial-hair styles, item displays, helmet visibility);
// its rows also supply appearance choices (races whose helmet masks it reads), inventory types
// and equipped display ids. Replay with
// `character_tables <file>`.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "character/AttachmentManager.h"
#include "character/EquipmentManager.h"
#include "wow/GameDatabase.h"
#include "wow/MpqChain.h"

using namespace kesto::character;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t m2At = std::min(input.find("MD20"), size);

    kesto::wow::GameDatabase db;
    std::optional<kesto::wow::DbcFile> table = kesto::wow::DbcFile::parse(std::vector<uint8_t>(data, data + m2At));
    if (!table) return 0;
    for (kesto::wow::DbcFile* t : {&db.chrRaces, &db.charSections, &db.charHairGeosets, &db.characterFacialHairStyles,
                                   &db.itemDisplayInfo, &db.helmetGeosetVisData})
        *t = *table;
    db.buildIndices();

    const AppearanceResolver resolver(db);
    EquipmentManager equipment(db);
    kesto::wow::MpqChain noArchives;
    volatile size_t sink = 0;
    // Every row equips its id in the slot of its inventory type (cell 8), or in a slot of its
    // own when that type is not worn; the first rows are appearance choices as well.
    const uint32_t rows = std::min<uint32_t>(table->recordCount, 16);
    for (uint32_t row = 0; row < rows; ++row) {
        const uint32_t type = table->cell(row, 8);
        const CharSlot slot = slotForInventoryType(type).value_or(CharSlot(row % CHAR_SLOT_COUNT));
        if (uint32_t(slot) >= uint32_t(CHAR_SLOT_COUNT)) __builtin_trap();
        equipment.equip(slot, row, table->cell(row, 0), InventorySlot(type), SheatheType::None);
    }
    for (uint32_t row = 0; row < std::min<uint32_t>(rows, 4); ++row) {
        const auto cell = [&](uint32_t column) { return table->cell(row, column); };
        const AppearanceOptions a{cell(1), cell(2), cell(3), cell(4), cell(5), cell(6), cell(7)};
        if (auto t = resolver.resolveTextures(a)) sink = sink + t->skin.size() + t->hair.size();
        for (int count :
             {resolver.countSkinColors(a.race, a.gender), resolver.countFaces(a.race, a.gender, a.skinColor),
              resolver.countHairStyles(a.race, a.gender), resolver.countHairColors(a.race, a.gender),
              resolver.countFacialHairStyles(a.race, a.gender)})
            if (count < 0) __builtin_trap();  // counts are capped, never negative
        const GeosetVisibility v = equipment.computeGeosets(a, resolver);
        sink = sink + v.groups.size() + (v.isVisible(uint16_t(cell(9))) ? 1 : 0);
        for (const auto& info : equipment.getAttachmentModels(a.race, a.gender))
            sink = sink + info.modelPath.size() + info.texturePath.size();
    }
    for (unsigned gender : {0u, 1u}) {
        TextureCompositor compositor;
        equipment.addTextureLayers(compositor, gender, noArchives);
        sink = sink + compositor.getLayers().size();
    }
    sink = sink + (equipment.hasRobe() ? 1 : 0);

    if (m2At < size) {
        if (auto body = tavi::parseM2(std::vector<uint8_t>(data + m2At, data + size))) {
            for (int32_t point : {-1, 0, 1, 2, 5, 6, 11, 26, 32767, int32_t(rows)}) {
                uint16_t bone = 0;
                mg_vec3 offset = {};
                if (AttachmentManager::resolveAttachPoint(*body, AttachPoint(point), bone, offset)) {
                    Attachment a;
                    a.bone = bone;
                    a.offset = offset;
                    sink = sink + size_t(attachmentTransform(a, std::vector<tavi::BoneState>(body->bones.size())).m[0]);
                }
            }
        }
    }
    return 0;
}

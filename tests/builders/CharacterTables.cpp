/*
 * Each row method here builds a zeroed vector as long as its table's layout, fills cells by the
 * layout's column indices and hands it to DbcBuilder::row(), which turns str() cells into string
 * block offsets. Rows go through the `table` pointer, which points at the builder's own table or
 * at one passed to the constructor. Where a builder has character(), it only stores race and
 * gender for later rows, so it must be called before the rows it should affect. Methods return the
 * builder itself for chaining, and bytes() serialises whatever the target table then holds.
 */
#include "builders/CharacterTables.h"

#include "builders/DbcLayouts.h"

namespace qvtest {

namespace L = dbc_layouts;

namespace {

// Counts rows, not the highest id in use: after a single row with explicit id 20, the next
// automatic id is 2. In a shared table, rows written earlier by others count too.
uint32_t nextId(const DbcBuilder& table) { return table.rowCount() + 1; }

}  // namespace

// --- CharSections ---------------------------------------------------------------------------

CharSectionsBuilder::CharSectionsBuilder() : own(L::CharSections::FIELDS) {}
// `own` is still constructed but stays empty, since rows go to `into`. Only a pointer is kept, so
// `into` must outlive this builder, and bytes() then also returns the rows it held before.
CharSectionsBuilder::CharSectionsBuilder(DbcBuilder& into) : own(L::CharSections::FIELDS), table(&into) {}

// Rows already written keep their race and gender; the new pair holds until the next call.
CharSectionsBuilder& CharSectionsBuilder::character(uint32_t r, uint32_t g) {
    race = r;
    gender = g;
    return *this;
}

// The other row methods of this class end up here and differ only in the section type and in what
// they pass as variation, colour and textures. An omitted texture is an empty string, which is
// stored as offset 0.
CharSectionsBuilder& CharSectionsBuilder::section(Section type, uint32_t variation, uint32_t color,
                                                  const std::string& texture1, const std::string& texture2,
                                                  const std::string& texture3) {
    std::vector<DbcCell> cells(L::CharSections::FIELDS, DbcCell(0));
    // The id must be taken before row() appends, because the row count is what it is derived from.
    cells[L::CharSections::ID] = nextId(*table);
    cells[L::CharSections::RACE] = race;
    cells[L::CharSections::SEX] = gender;
    cells[L::CharSections::BASE_SECTION] = static_cast<uint32_t>(type);
    cells[L::CharSections::VARIATION] = variation;
    cells[L::CharSections::COLOR] = color;
    cells[L::CharSections::TEXTURE0] = str(texture1);
    cells[L::CharSections::TEXTURE1] = str(texture2);
    cells[L::CharSections::TEXTURE2] = str(texture3);
    table->row(cells);
    return *this;
}

// Skins vary by colour alone, so the variation cell is fixed at 0.
CharSectionsBuilder& CharSectionsBuilder::skin(uint32_t color, const std::string& texture, const std::string& extra) {
    return section(Section::Skin, 0, color, texture, extra);
}

// The colour cell carries the skin colour, so a face needs one row for each skin colour it is to
// appear with.
CharSectionsBuilder& CharSectionsBuilder::face(uint32_t variation, uint32_t skinColor, const std::string& lower,
                                               const std::string& upper) {
    return section(Section::Face, variation, skinColor, lower, upper);
}

// Same cell order as face(), lower texture before upper, but the colour cell means hair colour
// here.
CharSectionsBuilder& CharSectionsBuilder::facialHair(uint32_t variation, uint32_t hairColor, const std::string& lower,
                                                     const std::string& upper) {
    return section(Section::FacialHair, variation, hairColor, lower, upper);
}

// The hair texture takes the first slot, which pushes the scalp pieces to the second and third,
// unlike face(), where lower and upper start at the first.
CharSectionsBuilder& CharSectionsBuilder::hair(uint32_t style, uint32_t color, const std::string& texture,
                                               const std::string& scalpLower, const std::string& scalpUpper) {
    return section(Section::Hair, style, color, texture, scalpLower, scalpUpper);
}

CharSectionsBuilder& CharSectionsBuilder::underwear(uint32_t skinColor, const std::string& pelvis,
                                                    const std::string& torso) {
    return section(Section::Underwear, 0, skinColor, pelvis, torso);
}

// --- CharHairGeosets ------------------------------------------------------------------------

CharHairGeosetsBuilder::CharHairGeosetsBuilder() : own(L::CharHairGeosets::FIELDS) {}
CharHairGeosetsBuilder::CharHairGeosetsBuilder(DbcBuilder& into) : own(L::CharHairGeosets::FIELDS), table(&into) {}

CharHairGeosetsBuilder& CharHairGeosetsBuilder::character(uint32_t r, uint32_t g) {
    race = r;
    gender = g;
    return *this;
}

// `geoset` is stored as given; a 0 is not turned into 1 here.
CharHairGeosetsBuilder& CharHairGeosetsBuilder::style(uint32_t style, uint32_t geoset, bool showScalp) {
    std::vector<DbcCell> cells(L::CharHairGeosets::FIELDS, DbcCell(0));
    cells[L::CharHairGeosets::ID] = nextId(*table);
    cells[L::CharHairGeosets::RACE] = race;
    cells[L::CharHairGeosets::SEX] = gender;
    cells[L::CharHairGeosets::VARIATION] = style;
    cells[L::CharHairGeosets::GEOSET] = geoset;
    cells[L::CharHairGeosets::SHOW_SCALP] = showScalp ? 1u : 0u;
    table->row(cells);
    return *this;
}

// --- CharacterFacialHairStyles --------------------------------------------------------------

FacialHairStylesBuilder::FacialHairStylesBuilder() : own(L::CharacterFacialHairStyles::FIELDS) {}
FacialHairStylesBuilder::FacialHairStylesBuilder(DbcBuilder& into)
    : own(L::CharacterFacialHairStyles::FIELDS), table(&into) {}

FacialHairStylesBuilder& FacialHairStylesBuilder::character(uint32_t r, uint32_t g) {
    race = r;
    gender = g;
    return *this;
}

// No id cell is written for this table, so rows are told apart by race, gender and variation.
// Groups {1, 2, 3} end up as Geoset[3] = 1, Geoset[4] = 3 and Geoset[5] = 2.
FacialHairStylesBuilder& FacialHairStylesBuilder::style(uint32_t variation, FacialHairGroups geosets) {
    namespace F = L::CharacterFacialHairStyles;
    std::vector<DbcCell> cells(F::FIELDS, DbcCell(0));
    cells[F::RACE] = race;
    cells[F::SEX] = gender;
    cells[F::VARIATION] = variation;
    // Groups 1, 2 and 3 live in Geoset[3], Geoset[5] and Geoset[4]; Geoset[0]-[2] stay 0.
    cells[F::GEOSET0 + 3] = geosets.group1;
    cells[F::GEOSET0 + 4] = geosets.group3;
    cells[F::GEOSET0 + 5] = geosets.group2;
    table->row(cells);
    return *this;
}

// --- ItemDisplayInfo ------------------------------------------------------------------------

ItemDisplayInfoBuilder::ItemDisplayInfoBuilder() : own(L::ItemDisplayInfo::FIELDS) {}
ItemDisplayInfoBuilder::ItemDisplayInfoBuilder(DbcBuilder& into) : own(L::ItemDisplayInfo::FIELDS), table(&into) {}

ItemDisplayInfoBuilder& ItemDisplayInfoBuilder::item(const ItemDisplayRow& r) {
    namespace I = L::ItemDisplayInfo;
    std::vector<DbcCell> cells(I::FIELDS, DbcCell(0));
    // Since 0 asks for the running id, a row with a literal id of 0 cannot be written through this
    // method.
    cells[I::ID] = r.id != 0 ? r.id : nextId(*table);
    cells[I::MODEL_NAME0] = str(r.leftModel);
    cells[I::MODEL_NAME1] = str(r.rightModel);
    cells[I::MODEL_TEXTURE0] = str(r.leftTexture);
    cells[I::MODEL_TEXTURE1] = str(r.rightTexture);
    cells[I::INVENTORY_ICON] = str(r.icon);
    cells[I::GEOSET_GROUP0] = r.geosetGroup1;
    cells[I::GEOSET_GROUP1] = r.geosetGroup2;
    cells[I::GEOSET_GROUP2] = r.geosetGroup3;
    cells[I::FLAGS] = r.flags;
    cells[I::HELMET_VIS_MALE] = r.helmetVisMale;
    cells[I::HELMET_VIS_FEMALE] = r.helmetVisFemale;
    // The order of this array decides which texture cell each region gets: armUpper lands in
    // TEXTURE0 and foot in TEXTURE0 + 7.
    const std::string* components[8] = {&r.armUpper,   &r.armLower, &r.hand,     &r.torsoUpper,
                                        &r.torsoLower, &r.legUpper, &r.legLower, &r.foot};
    for (uint32_t i = 0; i < 8; ++i) cells[I::TEXTURE0 + i] = str(*components[i]);
    table->row(cells);
    return *this;
}

// --- HelmetGeosetVisData --------------------------------------------------------------------

HelmetGeosetVisBuilder::HelmetGeosetVisBuilder() : own(L::HelmetGeosetVisData::FIELDS) {}
HelmetGeosetVisBuilder::HelmetGeosetVisBuilder(DbcBuilder& into) : own(L::HelmetGeosetVisData::FIELDS), table(&into) {}

// The id is always the caller's, as ItemDisplayInfo rows refer to it through helmetVisMale and
// helmetVisFemale.
HelmetGeosetVisBuilder& HelmetGeosetVisBuilder::entry(uint32_t id, const HelmetHides& h) {
    namespace H = L::HelmetGeosetVisData;
    std::vector<DbcCell> cells(H::FIELDS, DbcCell(0));
    cells[H::ID] = id;
    const std::vector<uint32_t>* hides[5] = {&h.hair, &h.facial1, &h.facial2, &h.facial3, &h.ears};  // HideGeoset[0]-[4]
    for (uint32_t i = 0; i < 5; ++i) {
        uint32_t mask = 0;
        // {HUMAN, NIGHT_ELF} gives (1 << 1) | (1 << 4) = 18. A repeated race changes nothing, an
        // empty list leaves 0, and race ids must be below 32 for the shift to be defined.
        for (uint32_t race : *hides[i]) mask |= 1u << race;
        cells[H::HIDE_GEOSET0 + i] = mask;
    }
    table->row(cells);
    return *this;
}

}  // namespace qvtest

/*
 * Answers appearance lookups by scanning table rows from first to last, with nothing cached
 * between calls. Texture lookups and the skin, face and hair colour counts share one matcher over
 * CharSections, in which variation and colour can be left open. The geoset lookups and the two
 * style counts compare the cells of their own tables directly. A missing row comes back as an
 * empty optional, an empty path or a count of 0, so the caller decides what to draw instead.
 */
#include "character/AppearanceResolver.h"

#include <algorithm>
#include <climits>

#include "util/Logger.h"
#include "wow/GameDatabase.h"

namespace kesto::character {

namespace {

const tavi::util::Logger s_log{"Appearance", 0};

// CharSections cells.
constexpr uint32_t CS_RACE = 1, CS_GENDER = 2, CS_TYPE = 3, CS_VARIATION = 4, CS_COLOR = 5, CS_TEXTURE1 = 6,
                   CS_TEXTURE2 = 7, CS_TEXTURE3 = 8;
// CharHairGeosets cells.
constexpr uint32_t HG_RACE = 1, HG_GENDER = 2, HG_VARIATION = 3, HG_GEOSET = 4, HG_SHOW_SCALP = 5;
// CharacterFacialHairStyles cells (the table has no id column). Public descriptions of the
// table disagree on which of its six geoset cells the 1.12.1 client reads for the three
// facial-hair groups; this reading (group 1 in cell 6, group 3 in 7, group 2 in 8) is kept.
constexpr uint32_t FH_RACE = 0, FH_GENDER = 1, FH_VARIATION = 2, FH_GROUP1 = 6, FH_GROUP3 = 7, FH_GROUP2 = 8;

enum SectionType : uint32_t {
    SECTION_SKIN = 0,
    SECTION_FACE = 1,
    SECTION_FACIAL_HAIR = 2,
    SECTION_HAIR = 3,
    SECTION_UNDERWEAR = 4
};

constexpr int64_t ANY = -1;

// Indices are held wide so that every u32 choice stays an index and only ANY means "any".
struct SectionMatch {
    uint32_t race;
    uint32_t gender;
    uint32_t type;
    int64_t variation;  // ANY or an index
    int64_t color;      // ANY or an index
};

// Race, gender and type must be equal, while a negative variation or colour skips its test. The
// casts back to u32 lose nothing, because a field that is not ANY began as a u32 or as 0.
bool matches(const kesto::wow::DbcFile& t, uint32_t row, const SectionMatch& m) {
    return t.cell(row, CS_RACE) == m.race && t.cell(row, CS_GENDER) == m.gender && t.cell(row, CS_TYPE) == m.type &&
           (m.variation < 0 || t.cell(row, CS_VARIATION) == uint32_t(m.variation)) &&
           (m.color < 0 || t.cell(row, CS_COLOR) == uint32_t(m.color));
}

// The first matching row in table order wins. With ANY in a field several rows can match, and the
// order of the table then decides which one is used.
std::optional<uint32_t> findSection(const kesto::wow::DbcFile& t, const SectionMatch& m) {
    for (uint32_t row = 0; row < t.recordCount; ++row)
        if (matches(t, row, m)) return row;
    return std::nullopt;
}

// Highest value + 1 as a count; table cells are u32, so the sum is taken wide and capped.
int countFromHighest(std::optional<uint32_t> highest) {
    if (!highest) return 0;
    // In u32, 4294967295 + 1 would wrap to 0; the wide sum is 4294967296, which is cut to INT_MAX.
    return int(std::min<int64_t>(int64_t(*highest) + 1, INT_MAX));
}

// Takes the highest variation or colour among the matching rows, not a tally of them: colours 0,
// 1, 1 and 4 give 5, so a choice running from 0 to 4 reaches them all although 2 and 3 have no
// row.
int countDistinct(const kesto::wow::DbcFile& t, const SectionMatch& m, bool byVariation) {
    std::optional<uint32_t> highest;
    for (uint32_t row = 0; row < t.recordCount; ++row) {
        if (!matches(t, row, m)) continue;
        const uint32_t v = t.cell(row, byVariation ? CS_VARIATION : CS_COLOR);
        highest = std::max(highest.value_or(0), v);
    }
    return countFromHighest(highest);
}

// Highest `valueColumn` over the rows whose race and gender cells match.
int countByRaceGender(const kesto::wow::DbcFile& t, uint32_t raceColumn, uint32_t genderColumn, uint32_t valueColumn,
                      unsigned race, unsigned gender) {
    std::optional<uint32_t> highest;
    for (uint32_t row = 0; row < t.recordCount; ++row) {
        if (t.cell(row, raceColumn) != race || t.cell(row, genderColumn) != gender) continue;
        highest = std::max(highest.value_or(0), t.cell(row, valueColumn));
    }
    return countFromHighest(highest);
}

std::string text(const kesto::wow::DbcFile& t, uint32_t row, uint32_t column) {
    return std::string(t.cellString(row, column));
}

}  // namespace

std::optional<AppearanceTextures> AppearanceResolver::resolveTextures(const AppearanceOptions& o) const {
    const kesto::wow::DbcFile& t = db->charSections;
    const int64_t skinColor = o.skinColor, face = o.face, hairStyle = o.hairStyle, hairColor = o.hairColor,
                  facialHair = o.facialHair;
    AppearanceTextures out;

    // A skin is chosen by colour alone, so the variation stays open. A miss ends the call before
    // the other sections are looked up, and CharacterModel then composes over a neutral base.
    const std::optional<uint32_t> skin = findSection(t, {o.race, o.gender, SECTION_SKIN, ANY, skinColor});
    if (!skin) {
        s_log.warn("No skin section for race %u sex %u skin %u", o.race, o.gender, o.skinColor);
        return std::nullopt;
    }
    out.skin = text(t, *skin, CS_TEXTURE1);
    out.skinExtra = text(t, *skin, CS_TEXTURE2);

    if (auto row = findSection(t, {o.race, o.gender, SECTION_FACE, face, skinColor})) {
        out.faceLower = text(t, *row, CS_TEXTURE1);
        out.faceUpper = text(t, *row, CS_TEXTURE2);
    }

    // A row found here is final even when its hair texture cell is empty; the search through other
    // styles below runs only when this style has no row in this colour.
    if (auto row = findSection(t, {o.race, o.gender, SECTION_HAIR, hairStyle, hairColor})) {
        out.hair = text(t, *row, CS_TEXTURE1);
        out.scalpLower = text(t, *row, CS_TEXTURE2);
        out.scalpUpper = text(t, *row, CS_TEXTURE3);
    } else {
        // A style missing in this colour borrows the hair texture of another style of the
        // colour; its scalp textures would not fit, so none are taken.
        const SectionMatch anyStyle{o.race, o.gender, SECTION_HAIR, ANY, hairColor};
        for (uint32_t r = 0; r < t.recordCount; ++r) {
            // Rows with an empty texture are passed over, so the first usable path in table order
            // is borrowed. Without one, hair stays empty.
            if (!matches(t, r, anyStyle) || t.cellString(r, CS_TEXTURE1).empty()) continue;
            out.hair = text(t, r, CS_TEXTURE1);
            break;
        }
    }

    // Keyed by the hair colour, not the skin colour, so a beard changes along with the hair.
    if (auto row = findSection(t, {o.race, o.gender, SECTION_FACIAL_HAIR, facialHair, hairColor})) {
        out.facialHairLower = text(t, *row, CS_TEXTURE1);
        out.facialHairUpper = text(t, *row, CS_TEXTURE2);
    }

    if (auto row = findSection(t, {o.race, o.gender, SECTION_UNDERWEAR, ANY, skinColor})) {
        out.underwearPelvis = text(t, *row, CS_TEXTURE1);
        out.underwearTorso = text(t, *row, CS_TEXTURE2);
    }
    return out;
}

std::optional<HairGeoset> AppearanceResolver::resolveHairGeoset(unsigned race, unsigned gender,
                                                                unsigned hairStyle) const {
    const kesto::wow::DbcFile& t = db->charHairGeosets;
    for (uint32_t row = 0; row < t.recordCount; ++row) {
        if (t.cell(row, HG_RACE) != race || t.cell(row, HG_GENDER) != gender || t.cell(row, HG_VARIATION) != hairStyle)
            continue;
        return HairGeoset{t.cell(row, HG_GEOSET), t.cell(row, HG_SHOW_SCALP) != 0};
    }
    return std::nullopt;
}

std::optional<FacialHairGeosets> AppearanceResolver::resolveFacialHairGeosets(unsigned race, unsigned gender,
                                                                              unsigned facialHair) const {
    const kesto::wow::DbcFile& t = db->characterFacialHairStyles;
    for (uint32_t row = 0; row < t.recordCount; ++row) {
        if (t.cell(row, FH_RACE) != race || t.cell(row, FH_GENDER) != gender || t.cell(row, FH_VARIATION) != facialHair)
            continue;
        // The struct takes the groups in the order 1, 2, 3, so cells 6, 8 and 7 are passed in that
        // order. Sorting them by cell number would exchange groups 2 and 3.
        return FacialHairGeosets{t.cell(row, FH_GROUP1), t.cell(row, FH_GROUP2), t.cell(row, FH_GROUP3)};
    }
    return std::nullopt;
}

int AppearanceResolver::countSkinColors(unsigned race, unsigned gender) const {
    return countDistinct(db->charSections, {race, gender, SECTION_SKIN, ANY, ANY}, false);
}

int AppearanceResolver::countFaces(unsigned race, unsigned gender, unsigned skinColor) const {
    return countDistinct(db->charSections, {race, gender, SECTION_FACE, ANY, int64_t(skinColor)}, true);
}

// Styles are counted in the geoset table rather than in CharSections, so a style counts even where
// it has no hair texture row.
int AppearanceResolver::countHairStyles(unsigned race, unsigned gender) const {
    return countByRaceGender(db->charHairGeosets, HG_RACE, HG_GENDER, HG_VARIATION, race, gender);
}

// Fixing the variation at 0 means that a colour above style 0's highest, present only in another
// style, is not counted.
int AppearanceResolver::countHairColors(unsigned race, unsigned gender) const {
    return countDistinct(db->charSections, {race, gender, SECTION_HAIR, 0, ANY}, false);
}

int AppearanceResolver::countFacialHairStyles(unsigned race, unsigned gender) const {
    return countByRaceGender(db->characterFacialHairStyles, FH_RACE, FH_GENDER, FH_VARIATION, race, gender);
}

}  // namespace kesto::character

// Builders for the client tables that dress a character: CharSections (skin, face, facial
// hair, hair and underwear textures), CharHairGeosets, CharacterFacialHairStyles,
// ItemDisplayInfo and HelmetGeosetVisData, written in the 1.12.1 cell layouts of
// DbcLayouts.h. Each builder names what a row means and writes the cells with DbcBuilder.
// Values only; test thread.
//
//   auto sections = CharSectionsBuilder()
//       .character(HUMAN, MALE)
//           .skin(0, "Character\\Human\\Male\\HumanMaleSkin00_00.blp")
//           .face(0, 0, "...FaceLower00_00.blp", "...FaceUpper00_00.blp")      // face 0, skin colour 0
//           .hair(1, 3, "...Hair01_03.blp", "...ScalpLower.blp", "...ScalpUpper.blp")  // style 1, colour 3
//       .bytes();
//   auto items = ItemDisplayInfoBuilder()
//       .item({.id = 20, .leftModel = "Helm_A.mdx", .leftTexture = "Helm_A", .helmetVisMale = 2})
//       .item({.id = 21, .geosetGroup1 = 1, .torsoUpper = "Robe_A", .legUpper = "Robe_A"})
//       .bytes();
//   auto vis = HelmetGeosetVisBuilder().entry(2, {.hair = {HUMAN}, .ears = {HUMAN, NIGHT_ELF}}).bytes();
//
// Rows get ids 1, 2, 3, ... in the order written (continuing the row count of a table given
// to the constructor) unless the row names its own. A builder constructed over an existing
// DbcBuilder appends its rows there (that table must have the layout's field count); the
// builders are not copyable for that reason.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "builders/DbcBuilder.h"

namespace qvtest {

constexpr uint32_t HUMAN = 1, ORC = 2, DWARF = 3, NIGHT_ELF = 4, UNDEAD = 5, TAUREN = 6, GNOME = 7, TROLL = 8;
constexpr uint32_t MALE = 0, FEMALE = 1;

// CharSections section types.
enum class Section : uint32_t { Skin = 0, Face = 1, FacialHair = 2, Hair = 3, Underwear = 4 };

class CharSectionsBuilder {
public:
    CharSectionsBuilder();
    explicit CharSectionsBuilder(DbcBuilder& into);
    CharSectionsBuilder(const CharSectionsBuilder&) = delete;
    CharSectionsBuilder& operator=(const CharSectionsBuilder&) = delete;

    // Race and gender of the rows that follow (Human male until set).
    CharSectionsBuilder& character(uint32_t race, uint32_t gender);

    // Body skin of colour `color`; `extra` is the second skin texture (fur, ...).
    CharSectionsBuilder& skin(uint32_t color, const std::string& texture, const std::string& extra = "");
    CharSectionsBuilder& face(uint32_t variation, uint32_t skinColor, const std::string& lower,
                              const std::string& upper);
    CharSectionsBuilder& facialHair(uint32_t variation, uint32_t hairColor, const std::string& lower,
                                    const std::string& upper);
    CharSectionsBuilder& hair(uint32_t style, uint32_t color, const std::string& texture,
                              const std::string& scalpLower = "", const std::string& scalpUpper = "");
    CharSectionsBuilder& underwear(uint32_t skinColor, const std::string& pelvis, const std::string& torso);
    // Any row, as stored.
    CharSectionsBuilder& section(Section type, uint32_t variation, uint32_t color, const std::string& texture1,
                                 const std::string& texture2 = "", const std::string& texture3 = "");

    uint32_t rowCount() const { return table->rowCount(); }
    std::vector<uint8_t> bytes() const { return table->bytes(); }

private:
    DbcBuilder own;
    DbcBuilder* table = &own;
    uint32_t race = HUMAN, gender = MALE;
};

class CharHairGeosetsBuilder {
public:
    CharHairGeosetsBuilder();
    explicit CharHairGeosetsBuilder(DbcBuilder& into);
    CharHairGeosetsBuilder(const CharHairGeosetsBuilder&) = delete;
    CharHairGeosetsBuilder& operator=(const CharHairGeosetsBuilder&) = delete;
    CharHairGeosetsBuilder& character(uint32_t race, uint32_t gender);
    // Hair style `style` shows body geoset `geoset` (0 stands for 1); showScalp keeps the
    // scalp texture off the face.
    CharHairGeosetsBuilder& style(uint32_t style, uint32_t geoset, bool showScalp = false);

    std::vector<uint8_t> bytes() const { return table->bytes(); }

private:
    DbcBuilder own;
    DbcBuilder* table = &own;
    uint32_t race = HUMAN, gender = MALE;
};

// Geoset variants of the three facial-hair groups (0 shows none of the group).
struct FacialHairGroups {
    uint32_t group1 = 0;
    uint32_t group2 = 0;
    uint32_t group3 = 0;
};

class FacialHairStylesBuilder {
public:
    FacialHairStylesBuilder();
    explicit FacialHairStylesBuilder(DbcBuilder& into);
    FacialHairStylesBuilder(const FacialHairStylesBuilder&) = delete;
    FacialHairStylesBuilder& operator=(const FacialHairStylesBuilder&) = delete;
    FacialHairStylesBuilder& character(uint32_t race, uint32_t gender);
    FacialHairStylesBuilder& style(uint32_t variation, FacialHairGroups geosets);

    std::vector<uint8_t> bytes() const { return table->bytes(); }

private:
    DbcBuilder own;
    DbcBuilder* table = &own;
    uint32_t race = HUMAN, gender = MALE;
};

// One ItemDisplayInfo row; fields in cell order. Model names as the table stores them
// ("Helm_A.mdx"); textures without folder or extension.
struct ItemDisplayRow {
    uint32_t id = 0;  // 0: the next running id
    std::string leftModel = {};
    std::string rightModel = {};
    std::string leftTexture = {};
    std::string rightTexture = {};
    std::string icon = {};
    uint32_t geosetGroup1 = 0;  // sleeves, gloves, boots, cape
    uint32_t geosetGroup2 = 0;  // legs
    uint32_t geosetGroup3 = 0;  // robe
    uint32_t flags = 0;
    uint32_t helmetVisMale = 0;  // HelmetGeosetVisData id
    uint32_t helmetVisFemale = 0;
    // Texture components per body region.
    std::string armUpper = {};
    std::string armLower = {};
    std::string hand = {};
    std::string torsoUpper = {};
    std::string torsoLower = {};
    std::string legUpper = {};
    std::string legLower = {};
    std::string foot = {};
};

class ItemDisplayInfoBuilder {
public:
    ItemDisplayInfoBuilder();
    explicit ItemDisplayInfoBuilder(DbcBuilder& into);
    ItemDisplayInfoBuilder(const ItemDisplayInfoBuilder&) = delete;
    ItemDisplayInfoBuilder& operator=(const ItemDisplayInfoBuilder&) = delete;
    ItemDisplayInfoBuilder& item(const ItemDisplayRow& row);

    uint32_t rowCount() const { return table->rowCount(); }
    std::vector<uint8_t> bytes() const { return table->bytes(); }

private:
    DbcBuilder own;
    DbcBuilder* table = &own;
};

// What a helmet hides, for which races (ChrRaces ids): each cell of the table holds one bit
// per race, race r at bit (1 << r).
struct HelmetHides {
    std::vector<uint32_t> hair = {};
    std::vector<uint32_t> facial1 = {};
    std::vector<uint32_t> facial2 = {};
    std::vector<uint32_t> facial3 = {};
    std::vector<uint32_t> ears = {};
};
// The eight playable races of 1.12.1.
inline const std::vector<uint32_t> ALL_RACES = {HUMAN, ORC, DWARF, NIGHT_ELF, UNDEAD, TAUREN, GNOME, TROLL};

class HelmetGeosetVisBuilder {
public:
    HelmetGeosetVisBuilder();
    explicit HelmetGeosetVisBuilder(DbcBuilder& into);
    HelmetGeosetVisBuilder(const HelmetGeosetVisBuilder&) = delete;
    HelmetGeosetVisBuilder& operator=(const HelmetGeosetVisBuilder&) = delete;
    HelmetGeosetVisBuilder& entry(uint32_t id, const HelmetHides& hides);

    std::vector<uint8_t> bytes() const { return table->bytes(); }

private:
    DbcBuilder own;
    DbcBuilder* table = &own;
};

}  // namespace qvtest

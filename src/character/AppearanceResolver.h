// AppearanceResolver: turns a character's appearance choices into the texture paths of the
// CharSections table and the geoset numbers of CharHairGeosets and CharacterFacialHairStyles,
// and counts the choices each appearance field offers (highest index + 1).
// Holds a pointer to the game database, which must outlive it; stateless otherwise. Results
// are plain values. Main thread (the database is read on the frame loop's thread only).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kesto::wow {
class GameDatabase;
}

namespace kesto::character {

// Laid out like the numbers of a saved character (seven u32 in this order).
struct AppearanceOptions {
    uint32_t race = 1;       // ChrRaces id
    uint32_t gender = 0;     // 0 male, 1 female
    uint32_t skinColor = 0;  // also picks the face and underwear colour
    uint32_t face = 0;
    uint32_t hairStyle = 0;
    uint32_t hairColor = 0;  // also the facial-hair colour
    uint32_t facialHair = 0;
};

// Archive paths; any of them may be empty.
struct AppearanceTextures {
    std::string skin;       // compositor base
    std::string skinExtra;  // replaceable texture 8
    std::string faceLower;
    std::string faceUpper;
    std::string hair;  // replaceable texture 6
    std::string scalpLower;
    std::string scalpUpper;
    std::string facialHairLower;
    std::string facialHairUpper;
    std::string underwearPelvis;
    std::string underwearTorso;
};

struct HairGeoset {
    uint32_t geoset = 0;  // 0 means the first hair geoset (1)
    bool showScalp = false;
};

// The geoset variant of facial-hair groups 1, 2 and 3; 0 selects nothing in that group.
struct FacialHairGeosets {
    uint32_t geoset1 = 0;
    uint32_t geoset2 = 0;
    uint32_t geoset3 = 0;
};

class AppearanceResolver {
public:
    explicit AppearanceResolver(const kesto::wow::GameDatabase& db) : db(&db) {}

    // Nothing (and one warning) when the race and gender have no skin row in that colour;
    // every other missing section only leaves its paths empty.
    std::optional<AppearanceTextures> resolveTextures(const AppearanceOptions& options) const;
    std::optional<HairGeoset> resolveHairGeoset(unsigned race, unsigned gender, unsigned hairStyle) const;
    std::optional<FacialHairGeosets> resolveFacialHairGeosets(unsigned race, unsigned gender,
                                                              unsigned facialHair) const;

    // Highest index among the matching rows + 1 (gaps count), 0 without a matching row.
    int countSkinColors(unsigned race, unsigned gender) const;
    int countFaces(unsigned race, unsigned gender, unsigned skinColor) const;
    int countHairStyles(unsigned race, unsigned gender) const;
    int countHairColors(unsigned race, unsigned gender) const;  // colours of hair style 0
    int countFacialHairStyles(unsigned race, unsigned gender) const;

private:
    const kesto::wow::GameDatabase* db;
};

}  // namespace kesto::character

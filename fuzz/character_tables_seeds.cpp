// Writes starting inputs for the character_tables fuzz target into the folder given as argv[1]:
// character tables as the builders write them, one followed by a body model with points.
#include <string>
#include <vector>

#include "SeedWriter.h"
#include "builders/CharacterTables.h"
#include "builders/M2Builder.h"

// Builds three seeds, each led by a different table layout. The character_tables target copies
// whichever table it gets into all six of its table slots, so one layout per seed is enough, and
// only the item seed goes on to reach the attachment point code.
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string dir = argv[1];
    using namespace qvtest;

    CharSectionsBuilder sections;
    sections.skin(0, "Skin00").skin(5, "Skin05").face(0, 0, "FaceL", "FaceU").hair(1, 2, "Hair", "ScalpL", "ScalpU");
    sections.facialHair(0, 2, "BeardL", "BeardU").underwear(0, "Pelvis", "Torso");
    qvfuzz::writeSeed(dir, "sections.bin", sections.bytes());

    ItemDisplayInfoBuilder items;
    // The ids matter because the target equips cell 0 of each row, up to 16 rows. Here that gives
    // a helmet, a shoulder pair and a robe with boots.
    items.item({.id = 1, .leftModel = "Helm_A.mdx", .leftTexture = "Helm_A", .helmetVisMale = 1})
        .item({.id = 2, .leftModel = "Shoulder_L.mdx", .rightModel = "Shoulder_R", .geosetGroup3 = 1})
        .item({.id = 3, .geosetGroup1 = 2, .armUpper = "Robe_AU", .legUpper = "Robe_LU", .foot = "Boots_FO"});
    std::vector<uint8_t> withBody = items.bytes();
    const std::vector<uint8_t> body = M2Builder()
                                          .name("Body")
                                          .bone(-1, {0, 0, 0})
                                          .attachment(11, 0, {0, 0, 1})
                                          .attachment(26, 0, {0, -0.2f, 1})
                                          .vertex({0, 0, 0})
                                          .vertex({1, 0, 0})
                                          .vertex({0, 1, 0})
                                          .triangle(0, 1, 2)
                                          .build();
    // Nothing separates table and model: the target splits at the first "MD20". Points 11 and 26
    // are among those it asks for, while others such as 5 are absent.
    withBody.insert(withBody.end(), body.begin(), body.end());
    qvfuzz::writeSeed(dir, "items_and_body.bin", withBody);

    HelmetGeosetVisBuilder vis;
    vis.entry(1, {.hair = {HUMAN, NIGHT_ELF}, .ears = ALL_RACES});
    qvfuzz::writeSeed(dir, "helmet_vis.bin", vis.bytes());
    return 0;
}

// The pure parts of model loading: character-path recognition, race and gender detection,
// the CreatureModelData key and the baked NPC skin path.
#include <gtest/gtest.h>

#include "core/ModelLoader.h"
#include "builders/DbcBuilder.h"
#include "builders/DbcLayouts.h"
#include "builders/MpqBuilder.h"
#include "support/TestSupport.h"
#include "wow/GameDatabase.h"
#include "wow/MpqChain.h"

using namespace kesto::app;
namespace L = qvtest::dbc_layouts;

// A path counts as a character's only when it starts with the folder name and its separator:
// "Character\\" alone passes, "Character" without the separator does not, and a Character folder
// deeper in the path, as under Item, does not count.
TEST(ModelLoaderPaths, CharacterPathsInAnyCaseAndSeparator) {
    struct Case {
        const char* path;
        bool character;
    } cases[] = {
        {"Character\\Human\\Male\\HumanMale.m2", true},
        {"character/human/male/humanmale.m2", true},
        {"CHARACTER\\Orc\\Female\\OrcFemale.M2", true},
        {"Character\\", true},
        {"Character", false},
        {"Creature\\Wolf\\Wolf.m2", false},
        {"Item\\Character\\x.m2", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isCharacterModel(c.path), c.character) << c.path;
}

// The key is lower case with backslashes and no extension, so a .m2 path and a .MDX name for the
// same model compare equal.
TEST(ModelLoaderPaths, CreatureModelKeyIgnoresCaseSeparatorAndExtension) {
    EXPECT_EQ(creatureModelKey("Creature/Wolf/Wolf.m2"), "creature\\wolf\\wolf");
    EXPECT_EQ(creatureModelKey("Creature\\Wolf\\Wolf.MDX"), "creature\\wolf\\wolf");
    // With no extension here, cutting at the last dot of the whole path would leave
    // "creature\\wolf".
    EXPECT_EQ(creatureModelKey("Creature\\Wolf.v2\\Wolf"), "creature\\wolf.v2\\wolf");  // a dot in a folder is kept
}

// BakeName holds a file name; the file sits in the baked-texture folder.
TEST(ModelLoaderPaths, BakedNpcSkinsLiveInTheBakedTextureFolder) {
    // The extension is added only when missing, and an existing one keeps its case. An empty name
    // stays empty instead of becoming the folder plus ".blp".
    const std::pair<const char*, const char*> cases[] = {
        {"HumanMaleGuard.blp", "Textures\\BakedNpcTextures\\HumanMaleGuard.blp"},
        {"HumanMaleGuard", "Textures\\BakedNpcTextures\\HumanMaleGuard.blp"},
        {"Guard.BLP", "Textures\\BakedNpcTextures\\Guard.BLP"},
        {"", ""},
    };
    for (const auto& [name, path] : cases) EXPECT_EQ(bakedNpcSkinPath(name), path) << "'" << name << "'";
}

TEST(ModelLoaderRaces, RaceFromChrRacesFolderAndGenderFromFemale) {
    qvtest::TempDir dir;
    qvtest::DbcBuilder races(L::ChrRaces::FIELDS);
    auto race = [&](uint32_t id, const char* folder) {
        // Every column starts as zero so the row has the full field count; only the id and the
        // folder name matter here.
        std::vector<qvtest::DbcCell> cells(L::ChrRaces::FIELDS, qvtest::DbcCell(0));
        cells[0] = id;
        cells[L::ChrRaces::CLIENT_FILE_STRING] = qvtest::str(folder);
        races.row(cells);
    };
    race(7, "");        // empty folder names never match
    race(0, "Ghost");   // a zero id fails the detection
    race(2, "Orc");
    race(3, "NightElf");
    ASSERT_TRUE(qvtest::MpqBuilder(dir.str() + "/dbc.MPQ").add(L::ChrRaces::PATH, races.bytes()).write());
    kesto::wow::MpqChain chain;
    ASSERT_TRUE(chain.addArchive(dir.str() + "/dbc.MPQ"));
    kesto::wow::GameDatabase db;
    ASSERT_TRUE(db.load(chain));

    auto female = detectCharacterRaceGender(db, "CHARACTER\\NIGHTELF\\FEMALE\\NightElfFemale.m2");
    ASSERT_TRUE(female);
    EXPECT_EQ(female->race, 3u);
    EXPECT_EQ(female->gender, 1u);
    // "female" contains "male", so a plain search for "male" could not tell these two paths apart.
    auto male = detectCharacterRaceGender(db, "character/orc/male/orcmale.m2");
    ASSERT_TRUE(male);
    EXPECT_EQ(male->race, 2u);
    EXPECT_EQ(male->gender, 0u);
    EXPECT_FALSE(detectCharacterRaceGender(db, "Character\\Ghost\\Male\\GhostMale.m2"));
    // A well-formed character path still gives no result when no row names its folder; this table
    // has no Human.
    EXPECT_FALSE(detectCharacterRaceGender(db, "Character\\Human\\Male\\HumanMale.m2"));
}

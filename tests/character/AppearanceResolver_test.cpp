// AppearanceResolver over tables written by the character-table builders: section lookups
// with the hair fall-back, the geoset lookups and the choice counts.
#include "character/AppearanceResolver.h"

#include <gtest/gtest.h>

#include "builders/CharacterTables.h"
#include "support/TestSupport.h"
#include "wow/GameDatabase.h"

using kesto::character::AppearanceOptions;
using kesto::character::AppearanceResolver;
using kesto::character::AppearanceTextures;
using kesto::wow::DbcFile;
using qvtest::FEMALE;
using qvtest::HUMAN;
using qvtest::MALE;
using qvtest::ORC;

namespace {

// Parses built bytes into a table for the fixture. GoogleTest's fatal assertions work only in
// functions returning void, so a parse failure is recorded with EXPECT and an empty table is
// returned, which lets the caller carry on to its own checks.
DbcFile table(std::vector<uint8_t> bytes) {
    std::optional<DbcFile> t = DbcFile::parse(std::move(bytes));
    EXPECT_TRUE(t);
    return t ? std::move(*t) : DbcFile();
}

// Human male: skin colours 0, 1 and 5; faces 0-2 in colour 0 and face 4 in colour 1; hair
// styles 0 and 1 (style 0 in colours 0-2, style 1 only in colour 0, style 2 in colour 3 with
// a row of colour 3 before it that has no texture); facial hair 0 and 1 in colour 0;
// underwear for colour 0. Orc male rows that must never leak into human results.
struct Fixture {
    // Must stay declared before the resolver: members are initialised in declaration order, and
    // the resolver is constructed from this database. The tables are assigned later, in the
    // constructor body, so the tests rely on the resolver seeing tables that were set after it was
    // built.
    kesto::wow::GameDatabase db;
    AppearanceResolver resolver{db};

    Fixture() {
        qvtest::CharSectionsBuilder s;
        // The orc rows come first and use higher numbers than the human ones. A lookup that
        // ignored race would count 10 skin colours for humans instead of 6, or return OrcSkin for
        // colour 0.
        s.character(ORC, MALE).skin(0, "OrcSkin").skin(9, "OrcSkin9").face(7, 0, "OrcFaceL", "OrcFaceU");
        s.character(HUMAN, MALE)
            .skin(0, "Skin00", "SkinExtra00")
            .skin(1, "Skin01")
            .skin(5, "Skin05")
            .face(0, 0, "Face00L", "Face00U")
            .face(1, 0, "Face01L", "Face01U")
            .face(2, 0, "Face02L", "Face02U")
            .face(4, 1, "Face14L", "Face14U")
            .hair(0, 0, "Hair00", "Scalp00L", "Scalp00U")
            .hair(0, 1, "Hair01", "Scalp01L", "Scalp01U")
            .hair(0, 2, "Hair02")
            .hair(1, 0, "Hair10", "Scalp10L", "Scalp10U")
            .hair(3, 3, "")  // colour 3 of style 3 has no texture: the fall-back skips it
            .hair(2, 3, "Hair23", "Scalp23L", "Scalp23U")
            .facialHair(0, 0, "Beard00L", "Beard00U")
            .facialHair(1, 0, "Beard10L", "")
            .underwear(0, "Pelvis0", "Torso0")
            .underwear(0, "PelvisSecond", "TorsoSecond");  // the first match wins
        db.charSections = table(s.bytes());

        qvtest::CharHairGeosetsBuilder h;
        // Style 1 appears twice, with geoset 5 and later 9, to pin down that the first row wins.
        // Styles 2 and 3 have no row, which leaves a gap below style 4.
        h.character(HUMAN, MALE).style(0, 0).style(1, 5, true).style(4, 7).style(1, 9);
        h.character(HUMAN, FEMALE).style(0, 3);
        db.charHairGeosets = table(h.bytes());

        qvtest::FacialHairStylesBuilder f;
        // Groups left out of an initialiser are expected to read back as 0, so style 0 stands for
        // no facial geometry and style 2 sets the third group alone.
        f.character(HUMAN, MALE).style(0, {}).style(1, {.group1 = 2, .group2 = 3, .group3 = 4}).style(2, {.group3 = 1});
        f.character(ORC, MALE).style(6, {.group1 = 1});
        db.characterFacialHairStyles = table(f.bytes());
    }
};

}  // namespace

// Counts come from the highest index present, not from the number of rows, so gaps are included:
// skin colours 0, 1 and 5 give 6. A caller can therefore be offered an index that has no row.
TEST(AppearanceResolver, CountsAreTheHighestIndexPlusOne) {
    Fixture fx;
    const AppearanceResolver& r = fx.resolver;
    struct Case {
        const char* what;
        int got;
        int expected;
    };
    // Hair colours are counted from style 0, whose colours 0 to 2 give 3; including styles 2 and
    // 3, which have rows in colour 3, would give 4. Faces depend on the skin colour: colour 1
    // holds just face 4 and so gives 5, while colour 5 has none and gives 0.
    const Case cases[] = {
        {"skin colours 0, 1, 5", r.countSkinColors(HUMAN, MALE), 6},
        {"faces in skin colour 0", r.countFaces(HUMAN, MALE, 0), 3},
        {"faces in skin colour 1 (only face 4)", r.countFaces(HUMAN, MALE, 1), 5},
        {"faces in a colour without faces", r.countFaces(HUMAN, MALE, 5), 0},
        {"hair styles 0, 1, 4", r.countHairStyles(HUMAN, MALE), 5},
        {"hair colours of style 0 only", r.countHairColors(HUMAN, MALE), 3},
        {"facial hair styles 0-2", r.countFacialHairStyles(HUMAN, MALE), 3},
        {"orc skin colours 0, 9", r.countSkinColors(ORC, MALE), 10},
        {"orc faces", r.countFaces(ORC, MALE, 0), 8},
        {"orc facial hair (style 6)", r.countFacialHairStyles(ORC, MALE), 7},
        {"orc hair styles: none", r.countHairStyles(ORC, MALE), 0},
        {"female skin colours: none", r.countSkinColors(HUMAN, FEMALE), 0},
        {"female hair styles", r.countHairStyles(HUMAN, FEMALE), 1},
        {"female facial hair: none", r.countFacialHairStyles(HUMAN, FEMALE), 0},
        {"female hair colours: none", r.countHairColors(HUMAN, FEMALE), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;

    // A database with no tables loaded must give counts of zero rather than fail.
    kesto::wow::GameDatabase empty;
    AppearanceResolver none(empty);
    EXPECT_EQ(none.countSkinColors(HUMAN, MALE) + none.countFaces(HUMAN, MALE, 0) + none.countHairStyles(HUMAN, MALE) +
                  none.countHairColors(HUMAN, MALE) + none.countFacialHairStyles(HUMAN, MALE),
              0);
}

TEST(AppearanceResolver, ResolvesEverySectionOfTheChoice) {
    Fixture fx;
    qvtest::StderrCapture err;
    // The options after race and sex are skin colour, face, hair style, hair colour and facial
    // hair style. Here that means skin 0, face 1, hair style 1 in colour 0 and facial hair 1.
    const std::optional<AppearanceTextures> t = fx.resolver.resolveTextures({HUMAN, MALE, 0, 1, 1, 0, 1});
    ASSERT_TRUE(t);
    // Facial hair 1 has an empty upper texture, and this shows that an empty name inside a
    // matching row is not reported as a warning.
    EXPECT_EQ(err.text(), "");
    const std::pair<const std::string*, const char*> expected[] = {
        {&t->skin, "Skin00"},
        {&t->skinExtra, "SkinExtra00"},
        {&t->faceLower, "Face01L"},
        {&t->faceUpper, "Face01U"},
        {&t->hair, "Hair10"},
        {&t->scalpLower, "Scalp10L"},
        {&t->scalpUpper, "Scalp10U"},
        {&t->facialHairLower, "Beard10L"},
        {&t->facialHairUpper, ""},
        {&t->underwearPelvis, "Pelvis0"},
        {&t->underwearTorso, "Torso0"},
    };
    // The pairs point into the resolved result, and comparing a string with a character pointer
    // compares the text.
    for (const auto& [got, want] : expected) EXPECT_EQ(*got, want);

    // Skin colour 1: its own skin, face 4 of colour 1 only, no underwear of that colour.
    const std::optional<AppearanceTextures> c1 = fx.resolver.resolveTextures({HUMAN, MALE, 1, 4, 0, 2, 0});
    ASSERT_TRUE(c1);
    EXPECT_EQ(c1->skin, "Skin01");
    // The skin row for colour 1 was built without a second texture, so the extra skin stays empty
    // instead of borrowing SkinExtra00 from colour 0.
    EXPECT_EQ(c1->skinExtra, "");
    EXPECT_EQ(c1->faceLower, "Face14L");
    EXPECT_EQ(c1->hair, "Hair02");
    EXPECT_EQ(c1->scalpLower, "");
    EXPECT_EQ(c1->facialHairLower, "");  // no facial hair in hair colour 2
    EXPECT_EQ(c1->underwearPelvis, "");
    EXPECT_EQ(c1->underwearTorso, "");
}

// The skin row is the one section the resolution cannot do without. The first case asks for hair
// style 0 in colour 0, which does exist, yet the missing skin colour 2 still leaves no result.
TEST(AppearanceResolver, NoSkinRowFailsTheWholeResolution) {
    Fixture fx;
    const struct {
        AppearanceOptions options;
        const char* warning;
    } cases[] = {
        {{HUMAN, MALE, 2, 0, 0, 0, 0}, "[WARN ][Appearance] No skin section for race 1 sex 0 skin 2\n"},
        {{HUMAN, FEMALE, 0, 0, 0, 0, 0}, "[WARN ][Appearance] No skin section for race 1 sex 1 skin 0\n"},
        {{7, MALE, 0, 0, 0, 0, 0}, "[WARN ][Appearance] No skin section for race 7 sex 0 skin 0\n"},
        // A colour beyond any signed index is still that colour, not "any colour".
        {{HUMAN, MALE, 0xFFFFFFFFu, 0, 0, 0, 0},
         "[WARN ][Appearance] No skin section for race 1 sex 0 skin 4294967295\n"},
    };
    for (const auto& c : cases) {
        // A new capture for each case keeps the earlier warnings out, so the exact comparison also
        // proves that one failure prints one line.
        qvtest::StderrCapture err;
        EXPECT_FALSE(fx.resolver.resolveTextures(c.options));
        EXPECT_EQ(err.text(), c.warning);
    }
}

// When the style has no row in the wanted colour, the first row of that colour with a texture
// supplies the hair. Its scalp textures are not taken over: style 1 in colour 1 gets Hair01 but
// not Scalp01L, although both are in the same row.
TEST(AppearanceResolver, HairStyleMissingInTheColourBorrowsAnotherStylesHairWithoutScalp) {
    Fixture fx;
    struct Case {
        uint32_t style, color;
        const char *hair, *scalpLower, *scalpUpper;
    };
    const Case cases[] = {
        {1, 0, "Hair10", "Scalp10L", "Scalp10U"},  // the style's own row
        {1, 1, "Hair01", "", ""},                  // style 1 has no colour 1: style 0's hair
        {9, 0, "Hair00", "", ""},                  // unknown style: the first row of colour 0
        {0, 3, "Hair23", "", ""},                  // the empty-texture row of colour 3 is skipped
        {0, 8, "", "", ""},                        // no row of colour 8 at all
    };
    for (const Case& c : cases) {
        const auto t = fx.resolver.resolveTextures({HUMAN, MALE, 0, 0, c.style, c.color, 0});
        // Missing hair does not fail the resolution as a missing skin does; even colour 8, which
        // has no rows, gives a result with empty hair names.
        ASSERT_TRUE(t);
        EXPECT_EQ(t->hair, c.hair) << c.style << "/" << c.color;
        EXPECT_EQ(t->scalpLower, c.scalpLower) << c.style << "/" << c.color;
        EXPECT_EQ(t->scalpUpper, c.scalpUpper) << c.style << "/" << c.color;
    }
}

TEST(AppearanceResolver, HairAndFacialHairGeosets) {
    Fixture fx;
    const AppearanceResolver& r = fx.resolver;

    auto hair = r.resolveHairGeoset(HUMAN, MALE, 1);  // the first of two rows for style 1
    ASSERT_TRUE(hair);
    EXPECT_EQ(hair->geoset, 5u);
    EXPECT_TRUE(hair->showScalp);
    hair = r.resolveHairGeoset(HUMAN, MALE, 0);
    ASSERT_TRUE(hair);
    EXPECT_EQ(hair->geoset, 0u);
    EXPECT_FALSE(hair->showScalp);
    EXPECT_EQ(r.resolveHairGeoset(HUMAN, FEMALE, 0)->geoset, 3u);
    // Style 2 has a hair texture in colour 3 but no geoset row, and geosets have no fall-back. It
    // also lies below the style count of 5, so a style within the count can still yield nothing.
    EXPECT_FALSE(r.resolveHairGeoset(HUMAN, MALE, 2));
    EXPECT_FALSE(r.resolveHairGeoset(ORC, MALE, 0));

    const auto beard = r.resolveFacialHairGeosets(HUMAN, MALE, 1);
    ASSERT_TRUE(beard);
    EXPECT_EQ(beard->geoset1, 2u);
    EXPECT_EQ(beard->geoset2, 3u);
    EXPECT_EQ(beard->geoset3, 4u);
    const auto sideburns = r.resolveFacialHairGeosets(HUMAN, MALE, 2);
    ASSERT_TRUE(sideburns);
    EXPECT_EQ(sideburns->geoset1 + sideburns->geoset2, 0u);
    EXPECT_EQ(sideburns->geoset3, 1u);
    // A row whose groups are all 0 is still a found row, unlike the missing styles below, which
    // return no value.
    const auto shaven = r.resolveFacialHairGeosets(HUMAN, MALE, 0);
    ASSERT_TRUE(shaven);
    EXPECT_EQ(shaven->geoset1 + shaven->geoset2 + shaven->geoset3, 0u);
    // Style 3 is the first one past the human male count of 3. The female query fails because that
    // sex has no facial hair rows, even though the male style 0 exists.
    EXPECT_FALSE(r.resolveFacialHairGeosets(HUMAN, MALE, 3));
    EXPECT_FALSE(r.resolveFacialHairGeosets(HUMAN, FEMALE, 0));
    EXPECT_EQ(r.resolveFacialHairGeosets(ORC, MALE, 6)->geoset1, 1u);
}

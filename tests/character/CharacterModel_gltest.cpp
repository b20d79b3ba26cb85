// CharacterModel on the demo installation's human bodies: the body path through ChrRaces,
// CreatureDisplayInfo and CreatureModelData with each of its failures, what a load builds
// (atlas, hair, geosets, attachments), what a rebuild after one change redoes, the answers of
// an empty character, unknown items, a cape without a texture and a body without animations;
// a baked skin worn instead of the atlas, armour without a skin section, and a tabard's
// leg-upper component in the atlas.
#include "character/CharacterModel.h"

#include <gtest/gtest.h>

#include <glad/gl.h>

#include <functional>

#include "builders/BlpBuilder.h"
#include "builders/DbcBuilder.h"
#include "builders/DbcLayouts.h"
#include "builders/M2Builder.h"
#include "builders/MpqBuilder.h"
#include "demo/DemoCharacter.h"
#include "demo/DemoInstallation.h"
#include "support/TestSupport.h"
#include "wow/GameDatabase.h"
#include "wow/MpqChain.h"

using namespace kesto::character;
namespace L = qvtest::dbc_layouts;

namespace {

constexpr unsigned HUMAN = 1, MALE = 0, FEMALE = 1;

// Counts occurrences by searching again one character past each hit, so overlapping matches count
// too: "aa" is found twice in "aaa". Tests use it where a log line must appear an exact number of
// times, which a plain find cannot prove.
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The demo installation and extra.MPQ are written once for the whole suite and only read
// afterwards, while the archive chain and the database are opened afresh for each test. A test may
// therefore change its character freely without affecting the next one. The helpers read textures
// back through OpenGL, so a current GL context is a precondition.
class DemoBody : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Held through a pointer so that the directory is created here and destroyed in
        // TearDownTestSuite, instead of during static initialisation and program exit.
        dir = new qvtest::TempDir();
        qvtest::StderrCapture quiet;
        ASSERT_TRUE(qvdemo::writeDemoInstallation(dir->str() + "/demo", &summary));
        // A body without animations, a baked skin and a file that is not one, beside the demo's.
        qvtest::M2Builder still;
        // One bone without a parent, one submesh of a single triangle, and no animation added:
        // that last omission is what ABodyWithoutAnimationsLoadsUnanimated depends on.
        still.name("Still").bone(-1, {0, 0, 0}).texture(1);
        still.submesh(0).vertex({0, 0, 0}).vertex({1, 0, 0}).vertex({0, 0, 1}).triangle(0, 1, 2).texUnit(0, 0);
        // The broken bake is a real archive entry of 64 equal bytes, so reading it succeeds and
        // only decoding fails. A path that no archive holds covers the other failure, which makes
        // the two fallback cases distinct.
        ASSERT_TRUE(qvtest::MpqBuilder(dir->str() + "/extra.MPQ")
                        .add(STILL, still.build())
                        .add(BAKED, qvtest::BlpBuilder::palette(BAKED_W, BAKED_H, bakedTexels(), 0).build())
                        .add(BROKEN_BAKE, std::vector<uint8_t>(64, 0x5A))
                        .write());
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override {
        qvtest::StderrCapture quiet;
        for (const char* name : {"dbc.MPQ", "model.MPQ", "texture.MPQ", "patch.MPQ"})
            ASSERT_TRUE(chain.addArchive(dir->str() + "/demo/Data/" + name));
        ASSERT_TRUE(chain.addArchive(dir->str() + "/extra.MPQ"));
        // Needs the archives added first, because the tables are read through the chain.
        ASSERT_TRUE(db.load(chain));
    }
    static unsigned displayOf(qvdemo::DemoItemIndex index) { return summary.characterDisplayIds.at(index); }
    static InventorySlot typeOf(qvdemo::DemoItemIndex index) {
        return InventorySlot(qvdemo::DEMO_CHARACTER_ITEMS[index].inventoryType);
    }
    // Looks up the first mesh with this ID. A missing geoset records a failure as well as
    // returning false; otherwise a mistyped ID would quietly satisfy every expectation that
    // something is hidden. The character must be loaded, since the renderer is null before that
    // and is dereferenced here.
    static bool visible(const CharacterModel& c, uint16_t geoset) {
        for (const tavi::GeosetMesh& g : c.getRenderer()->geosets)
            if (g.id == geoset) return g.visible;
        ADD_FAILURE() << "the body has no geoset " << geoset;
        return false;
    }
    // Returns a non-owning pointer, meant for identity checks against the textures the character
    // holds. A type without an entry and an entry with an empty pointer both give null. The tests
    // use type 1 for the body skin, 2 for the cape and 6 for the hair.
    static const tavi::OwnedTexture* replaceable(const CharacterModel& c, uint32_t type) {
        const auto& t = c.getRenderer()->replaceableTextures;
        auto it = t.find(type);
        return it == t.end() ? nullptr : it->second.get();
    }

    // A pattern of four colours, none of them in the demo's atlas at its corner.
    static std::vector<uint8_t> bakedTexels() {
        std::vector<uint8_t> px(size_t(BAKED_W) * BAKED_H * 4);
        for (uint32_t i = 0; i < BAKED_W * BAKED_H; ++i) {
            // Red steps by 4 per column and odd rows add 100, wrapping at 256: column 63 of row 1
            // gives 252 + 100 = 352, stored as 96. Each value is a multiple of 4 and green follows
            // from red, so there are at most 64 different colours. They fit a 256-entry palette,
            // which lets the tests demand exact equality after encoding and decoding.
            const uint8_t v = uint8_t((i % BAKED_W) * 4 + (i / BAKED_W) % 2 * 100);
            px[i * 4 + 0] = v, px[i * 4 + 1] = uint8_t(255 - v), px[i * 4 + 2] = 77, px[i * 4 + 3] = 255;
        }
        return px;
    }
    // Reads mip level 0 back from the GPU, so a test can check what was uploaded and not just the
    // copy kept in memory. Pack alignment 1 rules out row padding, which makes the result exactly
    // width * height * 4 bytes. The alignment stays at 1 afterwards and the 2D texture binding is
    // left at 0.
    static std::vector<uint8_t> gpuPixels(const tavi::OwnedTexture& t) {
        std::vector<uint8_t> px(size_t(t.texture.width) * size_t(t.texture.height) * 4);
        glBindTexture(GL_TEXTURE_2D, t.texture.id);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return px;
    }
    // Copies the pixels out, so the result can still be compared after the character has been
    // rebuilt. No image gives an empty vector, which is unequal to any real skin.
    static std::vector<uint8_t> shownSkin(const CharacterModel& c) {
        const CharacterModel::SkinImage skin = c.skinImage();
        if (!skin.rgba) return {};
        return std::vector<uint8_t>(skin.rgba, skin.rgba + size_t(skin.width) * size_t(skin.height) * 4);
    }
    // One RGBA pixel of the composed atlas.
    static std::vector<uint8_t> atlasAt(const CharacterModel& c, int x, int y) {
        const std::vector<uint8_t>& a = c.getCompositor().atlasPixels();
        // Rows are 512 pixels wide with 4 bytes each: (456, 80) starts at (80 * 512 + 456) * 4 =
        // 165664. When the atlas was never composed or is too short, the caller gets an empty
        // vector and its comparison fails without reading past the end.
        const size_t at = (size_t(y) * 512 + size_t(x)) * 4;
        return a.size() >= at + 4 ? std::vector<uint8_t>(a.begin() + long(at), a.begin() + long(at) + 4)
                                  : std::vector<uint8_t>{};
    }

    static inline const std::string STILL = "Character\\Human\\Male\\Still.m2";
    static inline const std::string BAKED = "Textures\\BakedNpcTextures\\TestBake.blp";
    static inline const std::string BROKEN_BAKE = "Textures\\BakedNpcTextures\\Broken.blp";
    // Deliberately unlike the 512x512 atlas in size, so the dimensions alone tell which of the two
    // skins a character shows.
    static constexpr uint32_t BAKED_W = 64, BAKED_H = 32;
    static qvtest::TempDir* dir;
    static qvdemo::DemoSummary summary;
    kesto::wow::MpqChain chain;
    kesto::wow::GameDatabase db;
};
qvtest::TempDir* DemoBody::dir = nullptr;
qvdemo::DemoSummary DemoBody::summary;

}  // namespace

TEST_F(DemoBody, EachBodyLoadsThroughTheRaceTablesWithItsAppearance) {
    const struct {
        unsigned gender;
        const char* path;
        const char* logLine;
        int facialHairStyles;
    } cases[] = {
        {MALE, "Character\\Human\\Male\\HumanMale.m2", "Character loaded: HumanMale (race 1, sex 0)", 3},
        {FEMALE, "Character\\Human\\Female\\HumanFemale.m2", "Character loaded: HumanFemale (race 1, sex 1)", 0},
    };
    for (const auto& c : cases) {
        CharacterModel character(db);
        // The table names the bodies ".mdx"; the archives hold ".m2".
        EXPECT_EQ(character.resolveModelPath(HUMAN, c.gender), c.path);
        // Starts after the path lookup, so the log checked below comes from the load alone.
        qvtest::StderrCapture err;
        ASSERT_TRUE(character.load(HUMAN, c.gender, chain)) << err.text();
        const std::string log = err.text();
        EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
        EXPECT_EQ(log.find("[WARN "), std::string::npos) << "every section and texture exists\n" << log;
        EXPECT_EQ(character.getModelPath(), c.path);
        EXPECT_EQ(character.getAppearance().gender, c.gender);

        EXPECT_EQ(character.skinColorCount(), 3);
        EXPECT_EQ(character.faceCount(), 3);
        EXPECT_EQ(character.hairStyleCount(), 3);
        EXPECT_EQ(character.hairColorCount(), 3);
        EXPECT_EQ(character.facialHairCount(), c.facialHairStyles);

        ASSERT_TRUE(character.getSkinTexture() && character.getHairTexture());
        // Compares addresses: the renderer must draw the very texture object the character holds.
        // With equal but separate textures, a later rebuild could replace one and leave the other
        // on screen.
        EXPECT_EQ(replaceable(character, 1), character.getSkinTexture().get());
        EXPECT_EQ(replaceable(character, 6), character.getHairTexture().get());
        EXPECT_EQ(replaceable(character, 2), nullptr) << "no cape worn";
        EXPECT_EQ(character.getCompositor().atlasPixels().size(), size_t(512 * 512 * 4));
        // Hair style 0 shows geoset 1, so 2 and 3, which belong to the other styles, stay hidden.
        // 702 shows the ears and 701 is the mesh that replaces them under a helmet, so exactly one
        // of the pair is on. 402, 1202 and 1502 appear only once gear is worn, as the test of worn
        // items shows.
        for (auto [geoset, shown] : {std::pair{0, true}, {1, true}, {2, false}, {3, false}, {701, false}, {702, true},
                                     {402, false}, {1202, false}, {1302, false}, {1502, false}})
            EXPECT_EQ(visible(character, uint16_t(geoset)), shown) << c.path << " geoset " << geoset;
        EXPECT_TRUE(character.getAttachments().getAttachments().empty());
        EXPECT_EQ(character.animationCount(), 1);
        EXPECT_EQ(character.currentAnimIndex(), 0);
        EXPECT_FALSE(character.isPaused());
        EXPECT_GT(character.boundingBox().max.y, 1.5f) << "a standing figure, Y up";
    }
}

TEST_F(DemoBody, BodyPathFailuresAreLoggedAndLeaveTheCharacterEmpty) {
    // A small database of its own: one table row missing at each step of the path.
    kesto::wow::GameDatabase tables;
    qvtest::DbcBuilder races(L::ChrRaces::FIELDS), displays(L::CreatureDisplayInfo::FIELDS),
        models(L::CreatureModelData::FIELDS);
    // Starts from a row of zeros and fills just the three columns the path lookup needs. A display
    // ID of 0 therefore stands for a gender without a body.
    auto race = [&](uint32_t id, uint32_t male, uint32_t female) {
        std::vector<qvtest::DbcCell> cells(L::ChrRaces::FIELDS, qvtest::DbcCell(0));
        cells[L::ChrRaces::ID] = id;
        cells[L::ChrRaces::MALE_DISPLAY] = male;
        cells[L::ChrRaces::FEMALE_DISPLAY] = female;
        races.row(cells);
    };
    race(1, 10, 11);
    race(3, 12, 0);
    race(4, 99, 0);
    // The chains these rows form: race 1 male goes 10, 100, Gone.mdx; race 1 female goes 11, 101
    // and ends at an empty name; race 3 male goes 12, 555 and finds no model row; race 4 male asks
    // for display 99, which has no row.
    displays.row({10, 100}).row({11, 101}).row({12, 555});
    models.row({100, 0, qvtest::str("Character\\Human\\Male\\Gone.mdx")}).row({101, 0, qvtest::str("")});
    tables.chrRaces = *kesto::wow::DbcFile::parse(races.bytes());
    tables.creatureDisplayInfo = *kesto::wow::DbcFile::parse(displays.bytes());
    tables.creatureModelData = *kesto::wow::DbcFile::parse(models.bytes());
    // Has to follow the three assignments, because the tables are put in by hand here instead of
    // through load, and the lookups by ID work on what is indexed at this point.
    tables.buildIndices();

    const struct {
        unsigned race, gender;
        const char* path;
        const char* error;  // expected in the log; "" for none
    } cases[] = {
        {1, MALE, "Character\\Human\\Male\\Gone.m2", "Could not read character M2: Character\\Human\\Male\\Gone.m2"},
        {1, 7, "", "Creature model data ID 101 names no model"},  // any non-zero gender is female
        {3, MALE, "", "Creature model data ID 555 not found"},
        {4, MALE, "", "Display ID 99 not found for race 4 sex 0"},
        {3, FEMALE, "", "Display ID 0 not found for race 3 sex 1"},
        {10, MALE, "", "Race ID 10 not found"},
    };
    for (const auto& c : cases) {
        CharacterModel character(tables);
        qvtest::StderrCapture err;
        // Both this call and the load below walk the tables inside one capture, so an error may be
        // logged twice; the check looks for its presence and not its count. In the first case the
        // path resolves and only the load fails, as no archive holds Gone.m2.
        EXPECT_EQ(character.resolveModelPath(c.race, c.gender), c.path);
        EXPECT_FALSE(character.load(c.race, c.gender, chain));
        const std::string log = err.text();
        EXPECT_NE(log.find(std::string("[ERROR][CharacterModel] ") + c.error), std::string::npos) << log;
        EXPECT_FALSE(character.isLoaded());
        EXPECT_EQ(character.getRenderer(), nullptr);
        EXPECT_EQ(character.getModel(), nullptr);
    }

    CharacterModel character(db);
    ASSERT_TRUE(character.load(HUMAN, MALE, chain));
    qvtest::StderrCapture err;
    // The file exists in the archives but is a table, not a model, so reading succeeds and parsing
    // fails. The character was loaded just before, which is what makes the state after the failure
    // worth checking.
    EXPECT_FALSE(character.loadFromPath("DBFilesClient\\ChrRaces.dbc", HUMAN, MALE, chain));
    EXPECT_NE(err.text().find("Failed to parse character M2: DBFilesClient\\ChrRaces.dbc"), std::string::npos);
    EXPECT_FALSE(character.isLoaded()) << "a failed load drops the earlier body";
    EXPECT_EQ(character.getRenderer(), nullptr);
}

TEST_F(DemoBody, AnEmptyCharacterAnswersNeutrallyAndDoesNothing) {
    CharacterModel character(db);
    EXPECT_FALSE(character.setAnimationById(0));
    // -1 means there is no player at all. A loaded body that has no animations reports 0 instead,
    // so the two states can be told apart.
    EXPECT_EQ(character.currentAnimIndex(), -1);
    EXPECT_TRUE(character.isPaused());
    EXPECT_EQ(character.animationCount(), 0);
    EXPECT_TRUE(character.boneStates().empty());
    const tavi::util::BoundingBox box = character.boundingBox();
    EXPECT_EQ(box.min.x, 0.0f);
    EXPECT_EQ(box.max.y, 0.0f);
    // Changes while empty are kept for the next load; nothing is built now.
    character.equipItemByDisplayId(CharSlot::Cape, displayOf(qvdemo::DEMO_CAPE), InventorySlot::Cloak);
    // With no body there is nothing to build, yet the cape equipped above must survive this call.
    // The load further down then applies it without another equip or rebuild.
    character.rebuild(chain);
    character.update(16.0f);
    character.draw(mg_mat4_identity());
    character.togglePause();
    EXPECT_FALSE(character.isLoaded());
    EXPECT_TRUE(character.getAttachments().getAttachments().empty());
    EXPECT_TRUE(character.getCompositor().atlasPixels().empty());

    ASSERT_TRUE(character.load(HUMAN, MALE, chain));
    EXPECT_TRUE(visible(character, 1502)) << "the cape equipped while empty is worn after the load";
}

TEST_F(DemoBody, WornItemsSwitchGeosetsAttachModelsAndTakeTheCapeTexture) {
    CharacterModel character(db);
    ASSERT_TRUE(character.load(HUMAN, MALE, chain));
    using D = qvdemo::DemoItemIndex;
    const std::pair<D, CharSlot> worn[] = {
        {qvdemo::DEMO_HELMET, CharSlot::Head},       {qvdemo::DEMO_SHOULDERS, CharSlot::Shoulder},
        {qvdemo::DEMO_AXE, CharSlot::MainHand},      {qvdemo::DEMO_SHIELD, CharSlot::OffHand},
        {qvdemo::DEMO_QUIVER, CharSlot::Quiver},     {qvdemo::DEMO_CAPE, CharSlot::Cape},
        {qvdemo::DEMO_CHAIN_SHIRT, CharSlot::Chest}, {qvdemo::DEMO_PANTS, CharSlot::Pants},
        {qvdemo::DEMO_BOOTS, CharSlot::Boots},       {qvdemo::DEMO_GLOVES, CharSlot::Gloves},
        {qvdemo::DEMO_TABARD, CharSlot::Tabard},
    };
    for (const auto& [index, slot] : worn) {
        const uint32_t itemId = summary.characterItemIds.at(index);
        // Items with an ID take the route through the item cache, the others are equipped directly
        // by display ID and inventory type. Mixing both in one outfit checks that they end in the
        // same kind of equipped item. Each slot is asserted at once, so a failed lookup is
        // reported under the item's own name.
        if (itemId != 0)
            character.equipItem(slot, itemId);
        else
            character.equipItemByDisplayId(slot, displayOf(index), typeOf(index));
        ASSERT_TRUE(character.getEquipment().getItem(slot)) << qvdemo::DEMO_CHARACTER_ITEMS[index].name;
    }
    qvtest::StderrCapture err;
    character.rebuild(chain);
    const std::string log = err.text();
    // Six models come from five slots: helmet, axe, shield and quiver give one each, the shoulders
    // give a left and a right one. The cape and the clothing add none, since they work through
    // textures and geosets.
    EXPECT_NE(log.find("rebuildAttachments: 6 attachment infos"), std::string::npos) << log;
    EXPECT_NE(log.find("  slot=0 model='Item\\ObjectComponents\\Head\\Demo_Helm_Horned_HuM.m2' "
                       "tex='Item\\ObjectComponents\\Head\\Demo_Helm_Horned_Iron.blp'"),
              std::string::npos)
        << log;
    EXPECT_EQ(character.getAttachments().getAttachments().size(), 6u);
    // The helmet hides the man's hair and ears: the head shows the meshes that close it (1, 701)
    // instead of a hole.
    for (auto [geoset, shown] : {std::pair{1, true}, {701, true}, {702, false}, {402, true}, {502, true},
                                 {802, true}, {902, true}, {1202, true}, {1302, false}, {1502, true}})
        EXPECT_EQ(visible(character, uint16_t(geoset)), shown) << "geoset " << geoset;
    // Kept only to compare addresses after the next rebuild; it does not own the texture and is
    // never dereferenced.
    const tavi::OwnedTexture* cape = replaceable(character, 2);
    ASSERT_NE(cape, nullptr);

    // A cape whose display row names no texture (here the chain shirt's row) keeps texture 2.
    character.equipItemByDisplayId(CharSlot::Cape, displayOf(qvdemo::DEMO_CHAIN_SHIRT), InventorySlot::Cloak);
    character.rebuild(chain);
    EXPECT_EQ(replaceable(character, 2), cape);

    character.unequipItem(CharSlot::Head);
    character.rebuild(chain);
    EXPECT_TRUE(visible(character, 1));
    // The drop from 6 to 5 is the evidence that the helmet is gone. Geoset 1 is visible both with
    // and without it, because hair style 0 uses the same mesh that closes the head.
    EXPECT_EQ(character.getAttachments().getAttachments().size(), 5u);
    character.clearEquipment();
    character.rebuild(chain);
    EXPECT_FALSE(visible(character, 402));
    EXPECT_TRUE(character.getAttachments().getAttachments().empty());
}

TEST_F(DemoBody, AnUnknownItemIdIsWarnedAboutAndChangesNothing) {
    CharacterModel character(db);
    ASSERT_TRUE(character.load(HUMAN, MALE, chain));
    character.equipItemByDisplayId(CharSlot::Chest, displayOf(qvdemo::DEMO_ROBE), InventorySlot::Robe);
    qvtest::StderrCapture err;
    // The ID fits 32 unsigned bits but exceeds the signed range, so the expected message also
    // proves that it is printed unsigned. One call targets an occupied slot and the other an empty
    // one: the robe has to stay and the head has to remain empty.
    character.equipItem(CharSlot::Chest, 4000000000u);
    character.equipItem(CharSlot::Head, 4000000000u);
    EXPECT_EQ(count(err.text(), "[WARN ][CharacterModel] Item ID 4000000000 not found in item cache"), 2u)
        << err.text();
    const EquippedItem* chest = character.getEquipment().getItem(CharSlot::Chest);
    ASSERT_TRUE(chest);
    EXPECT_EQ(chest->displayId, displayOf(qvdemo::DEMO_ROBE));
    EXPECT_EQ(character.getEquipment().getItem(CharSlot::Head), nullptr);
}

TEST_F(DemoBody, AHairColourChangeRecomposesTheSkinAndReloadsTheHair) {
    CharacterModel character(db);
    ASSERT_TRUE(character.load(HUMAN, MALE, chain));
    // Holding shared pointers keeps the old textures alive across the rebuild. Were they freed, a
    // new texture could land at the same address and the comparisons for a changed object would
    // mean nothing.
    const std::shared_ptr<tavi::OwnedTexture> skin = character.getSkinTexture(), hair = character.getHairTexture();
    // A copy, not a reference, because the rebuild composes new pixels into the compositor.
    const std::vector<uint8_t> atlas = character.getCompositor().atlasPixels();

    AppearanceOptions a = character.getAppearance();
    a.hairColor = 2;
    character.setAppearance(a);
    EXPECT_EQ(character.getSkinTexture(), skin) << "nothing changes before the rebuild";
    qvtest::StderrCapture err;
    character.rebuild(chain);
    EXPECT_EQ(count(err.text(), "Character atlas composed (512x512, "), 1u) << err.text();
    ASSERT_TRUE(character.getSkinTexture() && character.getHairTexture());
    EXPECT_NE(character.getSkinTexture(), skin);
    EXPECT_NE(character.getHairTexture(), hair);
    EXPECT_EQ(replaceable(character, 6), character.getHairTexture().get());
    // The scalp layer (hair style 0 draws it) takes the new colour at the top of FaceUpper.
    const std::vector<uint8_t>& now = character.getCompositor().atlasPixels();
    // Byte offset of pixel (10, 321) in the 512-wide atlas: (321 * 512 + 10) * 4 = 657448.
    // Comparing this one pixel before and after shows that the recomposed skin really took the
    // hair colour, which a new texture object alone would not prove.
    const size_t hairline = (size_t(321) * 512 + 10) * 4;
    EXPECT_NE(std::vector<uint8_t>(now.begin() + long(hairline), now.begin() + long(hairline) + 4),
              std::vector<uint8_t>(atlas.begin() + long(hairline), atlas.begin() + long(hairline) + 4));
}

TEST_F(DemoBody, ABodyWithoutAnimationsLoadsUnanimated) {
    CharacterModel character(db);
    qvtest::StderrCapture err;
    // Loads by path and so skips the race tables; race and gender are still passed, because the
    // appearance and its textures are chosen by them.
    ASSERT_TRUE(character.loadFromPath(STILL, HUMAN, MALE, chain)) << err.text();
    EXPECT_EQ(character.animationCount(), 0);
    EXPECT_EQ(character.currentAnimIndex(), 0) << "the player keeps its first index";
    EXPECT_FALSE(character.setAnimationById(0));
    character.update(500.0f);
    // The global clock runs on, but with no animation every bone stays at rest.
    for (const tavi::BoneState& b : character.boneStates())
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(b.matrix.m[i], mg_mat4_identity().m[i], 1e-6f);
    character.draw(mg_mat4_identity());
    EXPECT_NE(err.text().find("Character loaded: Still (race 1, sex 0)"), std::string::npos) << err.text();
}

// A baked skin is the body's texture, texel for texel, while its file reads and decodes; the
// hair, the geosets and the items are still the row's. A missing or broken file composes the
// atlas as if none were named; any change of appearance or equipment composes it from then on.
TEST_F(DemoBody, ABakedSkinIsWornInsteadOfTheAtlasUntilTheCharacterChanges) {
    CharacterModel composed(db);
    ASSERT_TRUE(composed.load(HUMAN, MALE, chain));
    const std::vector<uint8_t> atlas = composed.getCompositor().atlasPixels();

    CharacterModel character(db);
    ASSERT_TRUE(character.load(HUMAN, MALE, chain));
    character.equipItemByDisplayId(CharSlot::Head, displayOf(qvdemo::DEMO_HELMET), InventorySlot::Head);
    // Must come after the equip call: every change of equipment or appearance drops the baked
    // skin, so in the opposite order the rebuild would compose the atlas.
    character.setBakedSkin(BAKED);
    qvtest::StderrCapture err;
    character.rebuild(chain);
    EXPECT_NE(err.text().find("[INFO ][CharacterModel] Body skin: baked " + BAKED + " (64x32)"), std::string::npos)
        << err.text();
    // The first load did compose an atlas, but the capture began after it, so this speaks for the
    // rebuild only.
    EXPECT_EQ(err.text().find("Character atlas composed"), std::string::npos) << "nothing is composed";
    EXPECT_TRUE(character.wearsBakedSkin());
    ASSERT_TRUE(character.getSkinTexture());
    EXPECT_EQ(replaceable(character, 1), character.getSkinTexture().get());
    // Checks the copy in memory, and the next line the texture on the GPU. Both compare inside
    // EXPECT_TRUE, so a mismatch does not print 8192 bytes.
    EXPECT_TRUE(shownSkin(character) == bakedTexels());
    EXPECT_TRUE(gpuPixels(*character.getSkinTexture()) == bakedTexels());
    EXPECT_EQ(replaceable(character, 6), character.getHairTexture().get());
    EXPECT_TRUE(character.getHairTexture());
    EXPECT_FALSE(visible(character, 702)) << "the helmet still hides the ears";
    EXPECT_EQ(character.getAttachments().getAttachments().size(), 1u);

    for (const std::string& unusable : {std::string("Textures\\BakedNpcTextures\\Missing.blp"), BROKEN_BAKE}) {
        CharacterModel npc(db);
        // Set before any body is loaded, so this also checks that the path is kept for the first
        // load.
        npc.setBakedSkin(unusable);
        qvtest::StderrCapture log;
        ASSERT_TRUE(npc.load(HUMAN, MALE, chain));
        EXPECT_NE(log.text().find("[WARN ][CharacterModel] Baked skin not usable, composing the body skin instead: " +
                                  unusable),
                  std::string::npos)
            << log.text();
        EXPECT_FALSE(npc.wearsBakedSkin());
        EXPECT_TRUE(shownSkin(npc) == atlas) << unusable;
    }

    // Some of these changes alter nothing: the appearance is set to its present value, the head
    // slot is already empty when unequipped, and there is no equipment to clear. They must drop
    // the baked skin all the same, so the rule follows from the call and not from a difference in
    // state.
    const std::pair<const char*, std::function<void(CharacterModel&)>> changes[] = {
        {"appearance", [](CharacterModel& c) { c.setAppearance(c.getAppearance()); }},
        {"equip by display", [](CharacterModel& c) {
             c.equipItemByDisplayId(CharSlot::Cape, displayOf(qvdemo::DEMO_CAPE), InventorySlot::Cloak);
         }},
        {"equip by item", [](CharacterModel& c) { c.equipItem(CharSlot::Head, summary.characterItemIds.at(qvdemo::DEMO_HELMET)); }},
        {"unequip", [](CharacterModel& c) { c.unequipItem(CharSlot::Head); }},
        {"clear", [](CharacterModel& c) { c.clearEquipment(); }},
    };
    for (const auto& [what, change] : changes) {
        CharacterModel npc(db);
        npc.setBakedSkin(BAKED);
        ASSERT_TRUE(npc.load(HUMAN, MALE, chain));
        ASSERT_TRUE(npc.wearsBakedSkin());
        change(npc);
        npc.rebuild(chain);
        EXPECT_FALSE(npc.wearsBakedSkin()) << what;
        // The path itself is forgotten, so further rebuilds cannot bring the baked skin back. The
        // size check below suffices to identify the atlas: 512 * 512 * 4 is 1048576 bytes, against
        // 8192 for the bake.
        EXPECT_TRUE(npc.getBakedSkinPath().empty()) << what;
        EXPECT_EQ(shownSkin(npc).size(), size_t(512 * 512 * 4)) << what << ": the composed atlas";
    }
}

// A race and gender without a skin section in CharSections: the armour is still composed, over
// an even grey where nothing is worn, with the resolver's one warning (the texture step used
// to be dropped whole, armour included).
TEST_F(DemoBody, ARaceWithoutASkinSectionStillWearsItsArmour) {
    CharacterModel character(db);
    ASSERT_TRUE(character.load(HUMAN, MALE, chain));
    character.equipItemByDisplayId(CharSlot::Tabard, displayOf(qvdemo::DEMO_TABARD), InventorySlot::Tabard);
    AppearanceOptions orc = character.getAppearance();
    orc.race = 2;  // the demo has no orc sections
    // Changes only the options. The rebuild keeps the loaded human body, so just the choice of
    // textures runs without a skin section.
    character.setAppearance(orc);
    const std::shared_ptr<tavi::OwnedTexture> before = character.getSkinTexture();
    qvtest::StderrCapture err;
    character.rebuild(chain);
    EXPECT_EQ(count(err.text(), "[WARN "), 1u) << err.text();
    EXPECT_NE(err.text().find("[WARN ][Appearance] No skin section for race 2 sex 0 skin 0"), std::string::npos);
    ASSERT_TRUE(character.getSkinTexture());
    EXPECT_NE(character.getSkinTexture(), before);
    EXPECT_EQ(replaceable(character, 1), character.getSkinTexture().get());
    // The tabard's upper torso component (tone 30, 60, 150) and the bare face's neutral grey.
    EXPECT_EQ(atlasAt(character, 256 + 200, 80), (std::vector<uint8_t>{30, 60, 150, 255}));
    // Pixel (100, 500) lies in the face area, where no item draws, so it shows the fill colour
    // that stands in for the skin.
    EXPECT_EQ(atlasAt(character, 100, 500), (std::vector<uint8_t>{128, 128, 128, 255}));
}

// The tabard names a leg-upper component; it is drawn over the thighs (it used to be left out,
// as a tabard drew only its torso components).
TEST_F(DemoBody, ATabardsLegUpperComponentIsInTheAtlas) {
    CharacterModel character(db);
    ASSERT_TRUE(character.load(HUMAN, MALE, chain));
    // Sampled before the tabard is worn, at (456, 272): 80 rows into the leg-upper region, which
    // starts at x 256, y 192. The check that it differs from the tabard's colour gives the later
    // equality its meaning, as the pixel must have been drawn over.
    const std::vector<uint8_t> bare = atlasAt(character, 256 + 200, 192 + 80);
    character.equipItemByDisplayId(CharSlot::Tabard, displayOf(qvdemo::DEMO_TABARD), InventorySlot::Tabard);
    character.rebuild(chain);
    EXPECT_NE(bare, (std::vector<uint8_t>{30, 60, 150, 255}));
    EXPECT_EQ(atlasAt(character, 256 + 200, 192 + 80), (std::vector<uint8_t>{30, 60, 150, 255}));
    EXPECT_TRUE(visible(character, 1202)) << "and its cell [0] gives it the flap";
}

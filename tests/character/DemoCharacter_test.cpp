// The demo installation's dressable human male and female, read back through the character
// classes: every appearance choice resolves to textures the archives hold, every selected
// geoset and attachment point exists on the body, and every item's models and texture
// components exist.
#include "demo/DemoCharacter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "character/AttachmentManager.h"
#include "character/EquipmentManager.h"
#include "demo/DemoInstallation.h"
#include "support/TestSupport.h"
#include "wow/GameDatabase.h"
#include "wow/MpqChain.h"

using namespace kesto::character;

namespace {

// The gender values also index bodyGeosets, so they have to stay 0 and 1.
constexpr unsigned HUMAN = 1, MALE = 0, FEMALE = 1;

// The installation is written once per suite; chain, tables and parsed bodies are read again for
// each test. Only the male's model is kept whole, for attachment points, while the geoset IDs are
// collected for both genders so that any selection can be checked against the right body.
class DemoCharacter : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new qvtest::TempDir();
        qvtest::StderrCapture quiet;
        ASSERT_TRUE(qvdemo::writeDemoInstallation(dir->str(), &summary));
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override {
        qvtest::StderrCapture quiet;
        for (const char* name : {"dbc.MPQ", "model.MPQ", "texture.MPQ", "patch.MPQ"})
            ASSERT_TRUE(chain.addArchive(dir->str() + "/Data/" + name));
        ASSERT_TRUE(db.load(chain));
        for (unsigned gender : {MALE, FEMALE}) {
            auto bytes = chain.readFile(gender == MALE ? "Character\\Human\\Male\\HumanMale.m2"
                                                       : "Character\\Human\\Female\\HumanFemale.m2");
            ASSERT_TRUE(bytes);
            auto parsed = tavi::parseM2(std::move(*bytes));
            // The view check guards the index on the next line. The model can be moved into body
            // only after its submesh IDs have been collected, because the move may empty it.
            ASSERT_TRUE(parsed && !parsed->views.empty());
            for (const tavi::M2Submesh& s : parsed->views[0].submeshes) bodyGeosets[gender].insert(s.id);
            if (gender == MALE) body = std::move(*parsed);
        }
    }

    // The demo items worn together (the robe instead of the chain shirt when `robe`).
    void dress(EquipmentManager& eq, bool robe) {
        const std::pair<qvdemo::DemoItemIndex, CharSlot> slots[] = {
            {qvdemo::DEMO_HELMET, CharSlot::Head},     {qvdemo::DEMO_SHOULDERS, CharSlot::Shoulder},
            {qvdemo::DEMO_AXE, CharSlot::MainHand},    {qvdemo::DEMO_SHIELD, CharSlot::OffHand},
            {qvdemo::DEMO_QUIVER, CharSlot::Quiver},   {qvdemo::DEMO_CAPE, CharSlot::Cape},
            {robe ? qvdemo::DEMO_ROBE : qvdemo::DEMO_CHAIN_SHIRT, CharSlot::Chest},
            {qvdemo::DEMO_PANTS, CharSlot::Pants},     {qvdemo::DEMO_BOOTS, CharSlot::Boots},
            {qvdemo::DEMO_GLOVES, CharSlot::Gloves},
        };
        for (const auto& [index, slot] : slots)
            eq.equip(slot, 0, summary.characterDisplayIds.at(index),
                     InventorySlot(qvdemo::DEMO_CHARACTER_ITEMS[index].inventoryType), SheatheType::None);
    }

    static qvtest::TempDir* dir;
    static qvdemo::DemoSummary summary;
    kesto::wow::MpqChain chain;
    kesto::wow::GameDatabase db;
    tavi::M2Model body;  // the male's
    std::set<uint16_t> bodyGeosets[2];
    const std::set<uint16_t>& geosets = bodyGeosets[MALE];
};
qvtest::TempDir* DemoCharacter::dir = nullptr;
qvdemo::DemoSummary DemoCharacter::summary;

}  // namespace

TEST_F(DemoCharacter, EveryAppearanceChoiceHasItsTexturesAndGeosets) {
    const AppearanceResolver r(db);
    for (unsigned gender : {MALE, FEMALE}) {
        SCOPED_TRACE(gender == MALE ? "male" : "female");
        EXPECT_EQ(r.countSkinColors(HUMAN, gender), 3);
        for (unsigned skin = 0; skin < 3; ++skin) EXPECT_EQ(r.countFaces(HUMAN, gender, skin), 3);
        EXPECT_EQ(r.countHairStyles(HUMAN, gender), 3);
        EXPECT_EQ(r.countHairColors(HUMAN, gender), 3);
        const int beards = r.countFacialHairStyles(HUMAN, gender);
        EXPECT_EQ(beards, gender == MALE ? 3 : 0);
        // Hides the fixture member of the same name, which is the male's set, so the female is
        // checked against her own body.
        const std::set<uint16_t>& geosets = bodyGeosets[gender];

        const EquipmentManager nothingWorn(db);
        std::set<std::string> distinctFaces, distinctHair;
        // Walks every combination: 3 * 3 * 3 * 3 * 3 = 243 for the male and 81 for the female. She
        // has no facial hair styles, so std::max keeps one pass with beard 0; without it the
        // innermost loop would never run and nothing about her would be checked.
        for (uint32_t skin = 0; skin < 3; ++skin)
            for (uint32_t face = 0; face < 3; ++face)
                for (uint32_t style = 0; style < 3; ++style)
                    for (uint32_t colour = 0; colour < 3; ++colour)
                        for (uint32_t beard = 0; beard < uint32_t(std::max(beards, 1)); ++beard) {
                            const AppearanceOptions a{HUMAN, gender, skin, face, style, colour, beard};
                            const auto t = r.resolveTextures(a);
                            ASSERT_TRUE(t);
                            for (const std::string* path : {&t->skin, &t->faceLower, &t->faceUpper, &t->hair,
                                                            &t->scalpLower, &t->scalpUpper, &t->underwearPelvis,
                                                            &t->underwearTorso})
                                EXPECT_TRUE(!path->empty() && chain.fileExists(*path)) << "'" << *path << "'";
                            // Beard 0 is exempt, since being clean-shaven needs no texture.
                            if (beard > 0) {
                                EXPECT_TRUE(chain.fileExists(t->facialHairLower) && chain.fileExists(t->facialHairUpper));
                            }
                            distinctFaces.insert(t->faceLower);
                            distinctHair.insert(t->hair);
                            for (const auto& [group, geoset] : nothingWorn.computeGeosets(a, r).groups)
                                EXPECT_TRUE(geoset == 0 || geosets.count(geoset)) << "geoset " << geoset;
                        }
        // Sets drop repeats, so 9 = 3 faces * 3 skin colours holds only if both choices affect the
        // path. If skin colour were ignored, 3 would remain.
        EXPECT_EQ(distinctFaces.size(), 9u) << "a face texture per face and skin colour";
        EXPECT_EQ(distinctHair.size(), 9u) << "a hair texture per style and colour";
    }
}

TEST_F(DemoCharacter, EveryItemHasItsFilesAndFitsTheBody) {
    for (bool robe : {false, true}) {
        EquipmentManager eq(db);
        dress(eq, robe);
        const AppearanceResolver r(db);
        // Hair style 1 and beard 2 are used for both genders. The female has no facial hair
        // styles, so this also checks that an out-of-range choice never selects a geoset her body
        // lacks.
        for (unsigned gender : {MALE, FEMALE})
            for (const auto& [group, geoset] : eq.computeGeosets({HUMAN, gender, 0, 0, 1, 0, 2}, r).groups)
                EXPECT_TRUE(geoset == 0 || bodyGeosets[gender].count(geoset)) << "geoset " << geoset;

        for (unsigned gender : {MALE, FEMALE}) {
            TextureCompositor c;
            qvtest::StderrCapture err;
            // An empty log is the evidence that each component was found. The layer count then
            // guards against a component that is skipped silently; the robe brings one layer fewer
            // than the chain shirt.
            eq.addTextureLayers(c, gender, chain);
            EXPECT_EQ(err.text(), "") << "every texture component exists";
            EXPECT_EQ(c.getLayers().size(), robe ? 9u : 10u);
        }

        // Male only, because the attachment points are resolved on the male's model.
        const auto attachments = eq.getAttachmentModels(HUMAN, MALE);
        ASSERT_EQ(attachments.size(), 6u);
        std::set<std::string> textures;
        for (const auto& a : attachments) {
            EXPECT_TRUE(chain.fileExists(a.modelPath)) << a.modelPath;
            EXPECT_TRUE(chain.fileExists(a.texturePath)) << a.texturePath;
            textures.insert(a.texturePath);
            uint16_t bone = 0;
            mg_vec3 offset = {};
            EXPECT_TRUE(AttachmentManager::resolveAttachPoint(body, a.attachPoint, bone, offset)) << a.modelPath;
            // The resolved bone is used as an index into the skeleton, so finding the point is not
            // enough; the bone has to exist as well.
            EXPECT_LT(bone, body.bones.size());
        }
        EXPECT_EQ(textures.size(), 6u) << "the left and right shoulders have their own textures";
    }

    // A helmet model for every race prefix and gender of the installation's races.
    EquipmentManager helmet(db);
    helmet.equip(CharSlot::Head, 0, summary.characterDisplayIds.at(qvdemo::DEMO_HELMET), InventorySlot::Head,
                 SheatheType::None);
    // Race IDs are read from the table itself, so a race added to the installation is covered
    // without touching this test.
    for (uint32_t row = 0; row < db.chrRaces.recordCount; ++row)
        for (unsigned gender : {MALE, FEMALE}) {
            const auto models = helmet.getAttachmentModels(db.chrRaces.cell(row, 0), gender);
            ASSERT_EQ(models.size(), 1u);
            EXPECT_TRUE(chain.fileExists(models[0].modelPath)) << models[0].modelPath;
        }

    // The cape's texture, where the character looks for it.
    const auto cape = db.findItemDisplayInfoById(summary.characterDisplayIds.at(qvdemo::DEMO_CAPE));
    ASSERT_TRUE(cape);
    EXPECT_TRUE(chain.fileExists("Item\\ObjectComponents\\Cape\\" +
                                 std::string(db.itemDisplayInfo.cellString(*cape, 3)) + ".blp"));
}

TEST_F(DemoCharacter, TheTunicAndTabardHaveTheirComponentsAndTheTabardItsGeoset) {
    EquipmentManager eq(db);
    eq.equip(CharSlot::Chest, 0, summary.characterDisplayIds.at(qvdemo::DEMO_TUNIC), InventorySlot::Chest,
             SheatheType::None);
    eq.equip(CharSlot::Tabard, 0, summary.characterDisplayIds.at(qvdemo::DEMO_TABARD), InventorySlot::Tabard,
             SheatheType::None);
    for (unsigned gender : {MALE, FEMALE}) {
        TextureCompositor c;
        qvtest::StderrCapture err;
        eq.addTextureLayers(c, gender, chain);
        EXPECT_EQ(err.text(), "");
        EXPECT_EQ(c.getLayers().size(), 6u) << "the tunic's three, the tabard's torso and leg-upper components";
        // The lookup with at() throws when group 12 is absent, so a tabard that selects nothing
        // fails here too. The next line makes sure the selected geoset is really part of the body
        // and not just a number.
        EXPECT_EQ(eq.computeGeosets({HUMAN, gender, 0, 0, 0, 0, 0}, AppearanceResolver(db)).groups.at(12), 1202);
        EXPECT_TRUE(bodyGeosets[gender].count(1202));
    }
}

// Each dressed NPC's display leads to a demo body and an extra row whose outfit is demo items.
TEST_F(DemoCharacter, TheDressedNpcsWearTheDemoItems) {
    const struct {
        uint32_t npcId;
        const char* model;
        unsigned gender;
        int items;
    } npcs[] = {{qvdemo::DEMO_DRESSED_MALE_NPC, "Character\\Human\\Male\\HumanMale.mdx", MALE, 7},
                {qvdemo::DEMO_DRESSED_FEMALE_NPC, "Character\\Human\\Female\\HumanFemale.mdx", FEMALE, 3},
                {qvdemo::DEMO_BAKED_NPC, "Character\\Human\\Male\\HumanMale.mdx", MALE, 7}};
    for (const auto& n : npcs) {
        const kesto::wow::NpcEntry* npc = nullptr;
        for (const auto& e : db.npcs)
            if (e.id == n.npcId) npc = &e;
        if (!npc) continue;  // a build whose built-in list lacks the NPC has no such display
        EXPECT_NE(std::find(summary.npcIds.begin(), summary.npcIds.end(), n.npcId), summary.npcIds.end());
        // Follows the links the game data uses: the NPC names a display, whose column 1 leads to
        // the model row and column 3 to the extra row. The extra row holds the gender in column 2,
        // ten item display IDs in columns 8 to 17 and the baked skin's name in column 18.
        const auto display = db.findCreatureDisplayInfoById(npc->displayId);
        ASSERT_TRUE(display) << npc->name;
        const auto model = db.findCreatureModelDataById(db.creatureDisplayInfo.cell(*display, 1));
        ASSERT_TRUE(model);
        EXPECT_EQ(db.creatureModelData.cellString(*model, 2), n.model);
        const auto extra = db.findCreatureDisplayInfoExtraById(db.creatureDisplayInfo.cell(*display, 3));
        ASSERT_TRUE(extra);
        EXPECT_EQ(db.creatureDisplayInfoExtra.cell(*extra, 2), n.gender);
        int items = 0;
        for (uint32_t column = 8; column < 18; ++column) {
            const uint32_t id = db.creatureDisplayInfoExtra.cell(*extra, column);
            // Zero marks an empty slot. It is skipped, so the count covers worn items only.
            if (id == 0) continue;
            ++items;
            EXPECT_TRUE(db.findItemDisplayInfoById(id)) << npc->name << " column " << column;
        }
        EXPECT_EQ(items, n.items) << npc->name;
        // Only the guard's row names a baked skin, and its file is there and decodes.
        const std::string_view bake = db.creatureDisplayInfoExtra.cellString(*extra, 18);
        EXPECT_EQ(bake, n.npcId == qvdemo::DEMO_BAKED_NPC ? qvdemo::DEMO_BAKE_NAME : "") << npc->name;
    }
    const std::optional<kesto::wow::BlpImage> baked = loadBlpPixels(chain, qvdemo::DEMO_BAKED_SKIN);
    ASSERT_TRUE(baked);
    EXPECT_EQ(baked->width, 256u);
    EXPECT_EQ(baked->height, 256u);
}

// The two race-masked helmets: the full helm's masks name humans (hair and ears fall back to
// 1 and 701), the night elf helm's name night elves only (the human keeps hair and ears);
// both have their models for the human bodies.
TEST_F(DemoCharacter, TheRaceMaskedHelmetsHideWhatTheirMasksNameAndHaveTheirModels) {
    const AppearanceResolver r(db);
    const struct {
        qvdemo::DemoItemIndex helm;
        unsigned race;
        int hairGroup, earGroup;  // the geosets shown (hair style 1 is geoset 2)
    } cases[] = {
        {qvdemo::DEMO_FULL_HELM, HUMAN, 1, 701},
        {qvdemo::DEMO_ELF_HELM, HUMAN, 2, 702},
        {qvdemo::DEMO_ELF_HELM, 4, 1, 701},  // a night elf
    };
    for (const auto& c : cases)
        for (unsigned gender : {MALE, FEMALE}) {
            EquipmentManager eq(db);
            eq.equip(CharSlot::Head, 0, summary.characterDisplayIds.at(c.helm), InventorySlot::Head, SheatheType::None);
            // Hair style 1 is chosen because its geoset 2 differs from the fallback 1. With style
            // 0 both would be 1, and a helmet that hides the hair would look the same as one that
            // does not.
            const GeosetVisibility v = eq.computeGeosets({c.race, gender, 0, 0, 1, 0, 0}, r);
            // A group without a selection gives -1, which matches no expected geoset, so its
            // absence shows up as a failed comparison and not as an exception.
            const auto group = [&](int g) { return v.groups.count(g) ? int(v.groups.at(g)) : -1; };
            SCOPED_TRACE(std::string(qvdemo::DEMO_CHARACTER_ITEMS[c.helm].name) + " race " + std::to_string(c.race) +
                         " gender " + std::to_string(gender));
            EXPECT_EQ(group(0), c.hairGroup);
            EXPECT_EQ(group(7), c.earGroup);
            for (const auto& [g, geoset] : v.groups) EXPECT_TRUE(bodyGeosets[gender].count(geoset)) << geoset;
            // The night elf case only checks how the masks act on geosets; the helmet's model and
            // texture files are checked for humans.
            if (c.race != HUMAN) continue;
            const auto models = eq.getAttachmentModels(HUMAN, gender);
            ASSERT_EQ(models.size(), 1u);
            EXPECT_TRUE(chain.fileExists(models[0].modelPath)) << models[0].modelPath;
            EXPECT_TRUE(chain.fileExists(models[0].texturePath)) << models[0].texturePath;
        }
}

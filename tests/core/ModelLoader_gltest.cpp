// Model loading against the demo installation: creature skins through CreatureModelData and
// CreatureDisplayInfo, item textures through ItemDisplayInfo, character bodies loaded as
// characters, NPCs dressed from CreatureDisplayInfoExtra, items equipped on the shown character
// or previewed on the default one, and failures that leave nothing shown.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/ExportDispatch.h"
#include "core/ModelLoader.h"
#include "builders/BlpBuilder.h"
#include "builders/DbcBuilder.h"
#include "builders/DbcLayouts.h"
#include "builders/M2Builder.h"
#include "builders/MpqBuilder.h"
#include "character/CharacterModel.h"
#include "demo/DemoCharacter.h"
#include "demo/DemoInstallation.h"
#include "engine/AnimationPlayer.h"
#include "engine/M2Model.h"
#include "engine/ModelRenderer.h"
#include "util/OwnedTexture.h"
#include "support/TestSupport.h"
#include "wow/BlpTexture.h"
#include "wow/GameDatabase.h"
#include "wow/MpqChain.h"

using kesto::app::ModelLoader;

namespace {

class DemoLoader : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new qvtest::TempDir();
        ASSERT_TRUE(qvdemo::writeDemoInstallation(dir->str(), &summary));
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override {
        for (const char* name : {"dbc.MPQ", "model.MPQ", "texture.MPQ", "patch.MPQ"})
            ASSERT_TRUE(chain.addArchive(dir->str() + "/Data/" + name));
        ASSERT_TRUE(db.load(chain));
        loader.hasGameData = true;
        loader.onModelChanged = [this] { ++changes; };
    }

    static qvtest::TempDir* dir;
    static qvdemo::DemoSummary summary;
    kesto::wow::MpqChain chain;
    kesto::wow::GameDatabase db;
    ModelLoader loader{chain, db};
    int changes = 0;
};
qvtest::TempDir* DemoLoader::dir = nullptr;
qvdemo::DemoSummary DemoLoader::summary;

}  // namespace

TEST_F(DemoLoader, CreatureGetsItsSkinThroughTheMdxNamedModelData) {
    qvtest::StderrCapture err;
    ASSERT_TRUE(loader.loadNpc("Creature\\DemoWolf\\DemoWolf.m2", 0));
    std::string log = err.text();
    // The table names "DemoWolf.mdx"; the skin is the patch archive's version.
    EXPECT_NE(log.find("Creature skin 0 set: Creature\\DemoWolf\\DemoWolfSkinBrown.blp (64x64)"), std::string::npos) << log;
    EXPECT_NE(log.find("Model loaded: DemoWolf ("), std::string::npos) << log;
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(loader.shown().renderer());
    EXPECT_EQ(loader.shown().renderer()->replaceableTextures.count(11), 1u);
    EXPECT_TRUE(!loader.shown().empty());
    EXPECT_EQ(loader.shown().renderable(), loader.shown().renderer());
    ASSERT_TRUE(loader.shown().player());
    EXPECT_EQ(loader.shown().player()->animationName(0), "Stand");
    EXPECT_EQ(loader.shown().path(), "Creature\\DemoWolf\\DemoWolf.m2");
}

TEST_F(DemoLoader, ItemModelTakesItsDisplayTexture) {
    qvtest::StderrCapture err;
    uint32_t displayId = 0;
    for (const auto& item : db.items)
        if (item.id == summary.itemIds.at(0)) displayId = item.displayId;
    ASSERT_TRUE(loader.loadItem("Item\\ObjectComponents\\Weapon\\Demo_Sword_1H.m2", summary.itemIds[0], displayId));
    std::string log = err.text();
    EXPECT_NE(log.find("Item texture set: Item\\ObjectComponents\\Weapon\\Demo_Sword_1H_Steel.blp (64x64)"),
              std::string::npos)
        << log;
    EXPECT_EQ(loader.shown().renderer()->replaceableTextures.count(2), 1u);
}

TEST_F(DemoLoader, ArmourWithNothingShownLoadsTheDefaultCharacter) {
    const kesto::wow::ItemEntry* armour = nullptr;
    for (uint32_t id : summary.itemIds) {
        const auto* e = db.findItemById(id);
        if (e && (e->inventoryType == 5 || e->inventoryType == 20 || e->inventoryType == 7)) armour = e;
    }
    ASSERT_TRUE(armour) << "the demo installation lists an armour item";
    qvtest::StderrCapture err;
    ASSERT_TRUE(loader.loadItem("", armour->id, armour->displayId));
    EXPECT_EQ(loader.shown().path(), "Character\\Human\\Male\\HumanMale.m2");
    EXPECT_EQ(changes, 2);  // once for the load, once more for the equipped state
    ASSERT_TRUE(loader.shown().character());
    const auto slot = kesto::character::slotForInventoryType(armour->inventoryType);
    ASSERT_TRUE(slot);
    const kesto::character::EquippedItem* worn = loader.shown().character()->getEquipment().getItem(*slot);
    ASSERT_TRUE(worn);
    EXPECT_EQ(worn->itemId, armour->id);
    EXPECT_NE(err.text().find("Equipped item " + std::to_string(armour->id) + " (" + armour->name +
                              ") on default character"),
              std::string::npos)
        << err.text();
}

TEST_F(DemoLoader, CharacterPathsLoadAsCharactersWithGameData) {
    const struct {
        const char* path;
        unsigned gender;
    } cases[] = {{"Character\\Human\\Male\\HumanMale.m2", 0},
                 {"CHARACTER\\HUMAN\\FEMALE\\humanfemale.M2", 1}};
    for (const auto& c : cases) {
        qvtest::StderrCapture err;
        ASSERT_TRUE(loader.loadModel(c.path)) << err.text();
        ASSERT_TRUE(loader.shown().character());
        EXPECT_EQ(loader.shown().model(), loader.shown().character()->getModel());  // no plain parts beside it
        EXPECT_EQ(loader.shown().renderable(), loader.shown().character());
        EXPECT_EQ(loader.shown().player(), loader.shown().character()->getPlayer());
        EXPECT_TRUE(!loader.shown().empty());
        EXPECT_EQ(loader.shown().path(), c.path);
        EXPECT_EQ(loader.shown().character()->getAppearance().gender, c.gender);
        EXPECT_NE(err.text().find("Character loaded: race 1, sex " + std::to_string(c.gender) + ", " + c.path),
                  std::string::npos)
            << err.text();
    }
    // A plain model replaces the character.
    ASSERT_TRUE(loader.loadModel("Creature\\DemoWolf\\DemoWolf.m2"));
    EXPECT_FALSE(loader.shown().character());
    // Without the tables (or with a race the tables do not know) a body is a plain model.
    loader.hasGameData = false;
    ASSERT_TRUE(loader.loadModel("CHARACTER\\Human\\Male\\HumanMale.m2"));
    EXPECT_FALSE(loader.shown().character());
    EXPECT_TRUE(loader.shown().renderer() && !loader.shown().empty());
}

// The exports work on a shown character's body: its model, renderer and player.
TEST_F(DemoLoader, ExportsTakeTheCharactersBodyParts) {
    ASSERT_TRUE(loader.loadModel("Creature\\DemoWolf\\DemoWolf.m2"));
    const kesto::core::ShownModel& shown = loader.shown();
    EXPECT_TRUE(shown.model() && !shown.character());
    ASSERT_TRUE(loader.loadModel("Character\\Human\\Male\\HumanMale.m2"));
    ASSERT_TRUE(shown.character());
    EXPECT_EQ(shown.model(), shown.character()->getModel());
    EXPECT_EQ(shown.renderer(), shown.character()->getRenderer());
    EXPECT_EQ(shown.player(), shown.character()->getPlayer());
    EXPECT_TRUE(shown.model() && shown.renderer() && shown.player());
}

TEST_F(DemoLoader, ABodyMissingFromTheArchivesLeavesNothingShown) {
    ASSERT_TRUE(loader.loadModel("Creature\\DemoWolf\\DemoWolf.m2"));
    qvtest::StderrCapture err;
    EXPECT_FALSE(loader.loadModel("Character\\Human\\Male\\HumanMaleGone.m2"));
    const std::string log = err.text();
    EXPECT_NE(log.find("[ERROR][CharacterModel] Could not read character M2: Character\\Human\\Male\\HumanMaleGone.m2"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[ERROR][ModelLoader] Failed to load character model: Character\\Human\\Male\\HumanMaleGone.m2"),
              std::string::npos)
        << log;
    EXPECT_FALSE(loader.shown().character());
    EXPECT_FALSE(!loader.shown().empty());
    EXPECT_EQ(loader.shown().player(), nullptr);
    EXPECT_TRUE(loader.shown().path().empty());
    EXPECT_EQ(changes, 2);
}

// The two dressed NPCs: appearance and outfit from their extra rows; the woman's chest item is
// a robe by its display row alone (geoset group 3).
TEST_F(DemoLoader, NpcsOnACharacterModelAreDressedFromTheirExtraRow) {
    using kesto::character::CharSlot;
    using kesto::character::InventorySlot;
    const struct {
        uint32_t npcId;
        const char* path;
        const char* logLine;
        std::vector<CharSlot> worn;
    } cases[] = {
        {qvdemo::DEMO_DRESSED_MALE_NPC, "Character\\Human\\Male\\HumanMale.m2",
         "Applied NPC appearance: skin=1 face=2 hair=2/2 facial=2, extraId=101",
         {CharSlot::Head, CharSlot::Shoulder, CharSlot::Chest, CharSlot::Pants, CharSlot::Boots, CharSlot::Gloves,
          CharSlot::Tabard}},
        {qvdemo::DEMO_DRESSED_FEMALE_NPC, "Character\\Human\\Female\\HumanFemale.m2",
         "Applied NPC appearance: skin=2 face=1 hair=1/1 facial=0, extraId=102",
         {CharSlot::Chest, CharSlot::Boots, CharSlot::Gloves}},
    };
    for (const auto& c : cases) {
        uint32_t displayId = 0;
        for (const auto& npc : db.npcs)
            if (npc.id == c.npcId) displayId = npc.displayId;
        ASSERT_NE(displayId, 0u) << "NPC " << c.npcId << " is in the built-in list";
        qvtest::StderrCapture err;
        ASSERT_TRUE(loader.loadNpc(c.path, displayId)) << err.text();
        EXPECT_NE(err.text().find(c.logLine), std::string::npos) << err.text();
        ASSERT_TRUE(loader.shown().character());
        const kesto::character::EquipmentManager& eq = loader.shown().character()->getEquipment();
        for (int s = 0; s < kesto::character::CHAR_SLOT_COUNT; ++s) {
            const bool expected = std::find(c.worn.begin(), c.worn.end(), CharSlot(s)) != c.worn.end();
            const kesto::character::EquippedItem* item = eq.getItem(CharSlot(s));
            EXPECT_EQ(item != nullptr, expected) << c.npcId << " slot " << s;
            if (item) {
                EXPECT_EQ(item->itemId, 0u) << "an outfit is worn by display id";
            }
        }
    }
    EXPECT_EQ(loader.shown().character()->getEquipment().getItem(CharSlot::Chest)->inventoryType, InventorySlot::Robe);
    EXPECT_TRUE(loader.shown().character()->getEquipment().hasRobe());

    // A display without an extra row (the bare body's) dresses nothing.
    ASSERT_TRUE(loader.loadNpc("Character\\Human\\Male\\HumanMale.m2", qvdemo::DEMO_HUMAN_MALE_DISPLAY));
    ASSERT_TRUE(loader.shown().character());
    for (int s = 0; s < kesto::character::CHAR_SLOT_COUNT; ++s)
        EXPECT_EQ(loader.shown().character()->getEquipment().getItem(CharSlot(s)), nullptr);
}

// The guard's extra row names a baked skin: the body wears that file's texels, with the row's
// geosets (his full helm names humans: hair and ears fall back), hair texture and items. An
// NPC whose row names none is composed. An item put on afterwards composes him from his parts.
TEST_F(DemoLoader, AnNpcWithABakedSkinWearsItUntilHisOutfitChanges) {
    auto displayOfNpc = [&](uint32_t npcId) {
        for (const auto& npc : db.npcs)
            if (npc.id == npcId) return npc.displayId;
        return 0u;
    };
    const uint32_t guard = displayOfNpc(qvdemo::DEMO_BAKED_NPC), reveler = displayOfNpc(qvdemo::DEMO_DRESSED_MALE_NPC);
    ASSERT_TRUE(guard && reveler) << "both NPCs are in the built-in list";
    const std::string body = "Character\\Human\\Male\\HumanMale.m2";

    qvtest::StderrCapture err;
    ASSERT_TRUE(loader.loadNpc(body, reveler));
    EXPECT_NE(err.text().find("[INFO ][ModelLoader] NPC body skin: composed from its parts"), std::string::npos);
    ASSERT_TRUE(loader.loadNpc(body, guard));
    EXPECT_NE(err.text().find(std::string("[INFO ][ModelLoader] NPC body skin: baked ") + qvdemo::DEMO_BAKED_SKIN),
              std::string::npos)
        << err.text();
    const kesto::character::CharacterModel* c = loader.shown().character();
    ASSERT_TRUE(c && c->wearsBakedSkin());
    const auto file = chain.readFile(qvdemo::DEMO_BAKED_SKIN);
    ASSERT_TRUE(file);
    const auto baked = kesto::wow::decodeBlp(*file);
    ASSERT_TRUE(baked);
    const kesto::character::CharacterModel::SkinImage skin = c->skinImage();
    ASSERT_TRUE(skin.rgba);
    EXPECT_EQ(skin.width, int(baked->width));
    EXPECT_EQ(skin.height, int(baked->height));
    EXPECT_TRUE(std::equal(baked->rgba.begin(), baked->rgba.end(), skin.rgba));
    EXPECT_EQ(c->getRenderer()->replaceableTextures.at(1).get(), c->getSkinTexture().get());
    EXPECT_EQ(c->getRenderer()->replaceableTextures.count(6), 1u) << "the row's hair texture";
    const kesto::character::GeosetVisibility& g = c->getGeosets();
    EXPECT_TRUE(g.isVisible(1) && g.isVisible(701) && !g.isVisible(702) && !g.isVisible(2));
    EXPECT_TRUE(g.isVisible(1202)) << "the tabard's flap";
    EXPECT_EQ(c->getAttachments().getAttachments().size(), 3u) << "the helm and both shoulders";

    const uint32_t quiver = summary.characterItemIds.at(qvdemo::DEMO_QUIVER);
    ASSERT_TRUE(loader.loadItem("", quiver, db.findItemById(quiver)->displayId));
    EXPECT_FALSE(c->wearsBakedSkin());
    EXPECT_NE(err.text().find("Character atlas composed"), std::string::npos);
    EXPECT_EQ(c->skinImage().width, 512);
}

// With a character shown an item is put on, without a reload; what cannot be worn is refused.
TEST_F(DemoLoader, ItemsPickedWhileACharacterIsShownAreEquippedOnIt) {
    ASSERT_TRUE(loader.loadModel("Character\\Human\\Male\\HumanMale.m2"));
    const kesto::character::CharacterModel* shown = loader.shown().character();
    const int changesBefore = changes;
    const uint32_t helmet = summary.characterItemIds.at(qvdemo::DEMO_HELMET);
    const kesto::wow::ItemEntry* helmetEntry = db.findItemById(helmet);
    ASSERT_TRUE(helmetEntry);
    const kesto::wow::ItemEntry* ring = nullptr;
    for (const auto& item : db.items)
        if (item.inventoryType == 11 && !ring) ring = &item;
    ASSERT_TRUE(ring);

    qvtest::StderrCapture err;
    // An item with a model of its own goes on the character too (the path is not loaded).
    EXPECT_TRUE(loader.loadItem("Item\\ObjectComponents\\Head\\Demo_Helm_Horned_HuM.m2", helmet,
                                helmetEntry->displayId));
    EXPECT_FALSE(loader.loadItem("", ring->id, ring->displayId));
    EXPECT_FALSE(loader.loadItem("", 4000000000u, 1));
    const std::string log = err.text();
    EXPECT_NE(log.find("Equipped item " + std::to_string(helmet) + " (" + helmetEntry->name + ") on character"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Item " + std::to_string(ring->id) + " has non-equippable slot 11"), std::string::npos) << log;
    EXPECT_EQ(loader.loadItem("", ring->id, ring->displayId).message(),
              "Item " + std::to_string(ring->id) + " cannot be equipped");
    EXPECT_NE(log.find("Item 4000000000 not found in item cache"), std::string::npos) << log;
    EXPECT_EQ(loader.shown().character(), shown);
    EXPECT_EQ(changes, changesBefore);
    EXPECT_EQ(loader.shown().path(), "Character\\Human\\Male\\HumanMale.m2");
    ASSERT_TRUE(loader.shown().character()->getEquipment().getItem(kesto::character::CharSlot::Head));
    EXPECT_EQ(loader.shown().character()->getAttachments().getAttachments().size(), 1u);
    EXPECT_EQ(loader.shown().character()->getEquipment().getItem(kesto::character::CharSlot::Chest), nullptr);
}

TEST_F(DemoLoader, FailuresLeaveNothingShown) {
    ASSERT_TRUE(loader.loadModel("Creature\\DemoWolf\\DemoWolf.m2"));
    qvtest::StderrCapture err;
    EXPECT_FALSE(loader.loadModel("Creature\\Nothing\\Nothing.m2"));
    EXPECT_NE(err.text().find("[ERROR][ModelLoader] Could not read M2 file: Creature\\Nothing\\Nothing.m2"),
              std::string::npos);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(!loader.shown().empty());
    EXPECT_EQ(loader.shown().renderable(), nullptr);
    EXPECT_EQ(loader.shown().player(), nullptr);
    EXPECT_TRUE(loader.shown().path().empty());

    // A file that is not a model is refused the same way.
    EXPECT_FALSE(loader.loadModel("DBFilesClient\\ChrRaces.dbc"));
    EXPECT_FALSE(!loader.shown().empty());

    EXPECT_FALSE(loader.loadItem("", 0xFFFFFFF0u, 1));  // not in the item list
    EXPECT_NE(err.text().find("Item 4294967280 not found in item cache"), std::string::npos);
}

// A small game folder of its own for the table textures: one creature model shared by several
// displays, a shoulder pair and a sword named by ItemDisplayInfo, textures told apart by size.
namespace {

namespace L = qvtest::dbc_layouts;
using qvtest::BlpBuilder;
using qvtest::DbcBuilder;
using qvtest::M2Builder;
using qvtest::str;

std::vector<uint8_t> squareBlp(uint32_t side) {
    return BlpBuilder::palette(side, side, std::vector<uint8_t>(size_t(side) * side * 4, 200), 0).build();
}

// A triangle with the given texture records, the first one drawn.
std::vector<uint8_t> texturedModel(const char* name, const std::vector<std::pair<uint32_t, std::string>>& textures) {
    M2Builder b;
    b.name(name).sequence(0, 0, 1000).bone(-1, {0, 0, 0});
    b.submesh(0).vertex({0, 0, 0}).vertex({1, 0, 0}).vertex({0, 0, 1}).triangle(0, 1, 2);
    for (const auto& [type, file] : textures) b.texture(type, file);
    return b.texUnit(0, 0).build();
}

class TableTextures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new qvtest::TempDir();
        DbcBuilder modelData(L::CreatureModelData::FIELDS);
        modelData.row({1, 0, str("Creature\\Beast\\Beast.mdx")});
        DbcBuilder display(L::CreatureDisplayInfo::FIELDS);
        // id, model, sound, extra, scale, alpha, skins 1-3
        display.row({10, 1, 0, 0, 1.0f, 255, str("BeastSkinA")})
            .row({11, 1, 0, 0, 1.0f, 255, str("BeastSkinB")})
            .row({12, 1, 0, 0, 1.0f, 255, str("")})
            .row({13, 1, 0, 0, 1.0f, 255, str("BeastSkinA"), str("beastskina")})
            .row({14, 1, 0, 0, 1.0f, 255, str("BeastSkinTall")});
        DbcBuilder items(L::ItemDisplayInfo::FIELDS);
        items.row({500, str("LShoulder_Test.mdx"), str("RShoulder_Test.mdx"), str("LShoulderTex"), str("RShoulderTex")})
            .row({501, str("Sword_Test.mdx"), str(""), str("SwordTex"), str("")})
            .row({502, str("LShoulder_Test.mdx"), str("RShoulder_Test.mdx"), str("LShoulderTex"), str("")});
        const std::string shoulder = "Item\\ObjectComponents\\Shoulder\\";
        const std::string weapon = "Item\\ObjectComponents\\Weapon\\";
        const bool written =
            qvtest::MpqBuilder(dir->str() + "/dbc.MPQ")
                .add(L::CreatureModelData::PATH, modelData.bytes())
                .add(L::CreatureDisplayInfo::PATH, display.bytes())
                .add(L::ItemDisplayInfo::PATH, items.bytes())
                .write() &&
            qvtest::MpqBuilder(dir->str() + "/model.MPQ")
                .add("Creature\\Beast\\Beast.m2",
                     texturedModel("Beast", {{11, ""}, {12, ""}, {0, "Creature\\Beast\\BeastEyes.blp"},
                                             {0, "creature/beast/BEASTEYES.BLP"}}))
                .add("Creature\\Tall\\Tall.m2", texturedModel("Tall", {{0, "Creature\\Tall\\Tall.blp"}}))
                .add(shoulder + "LShoulder_Test.m2", texturedModel("LShoulder_Test", {{2, ""}}))
                .add(shoulder + "RShoulder_Test.m2", texturedModel("RShoulder_Test", {{2, ""}}))
                .add(weapon + "Sword_Test.m2", texturedModel("Sword_Test", {{2, ""}}))
                .add("Creature\\Bad\\Bad.m2", "MD20 but nothing else")
                .write() &&
            qvtest::MpqBuilder(dir->str() + "/texture.MPQ")
                .add("Creature\\Beast\\BeastSkinA.blp", squareBlp(8))
                .add("Creature\\Beast\\BeastSkinB.blp", squareBlp(16))
                .add("Creature\\Beast\\BeastEyes.blp", squareBlp(4))
                // One DXT1 block for a 1 x 2^25 image: it decodes, but no driver takes it.
                .add("Creature\\Beast\\BeastSkinTall.blp",
                     BlpBuilder::dxtBlocks(qvtest::DxtFormat::Dxt1, 1, 1u << 25, std::vector<uint8_t>(8, 0xFF)).build())
                .add("Creature\\Tall\\Tall.blp",
                     BlpBuilder::dxtBlocks(qvtest::DxtFormat::Dxt1, 1, 1u << 25, std::vector<uint8_t>(8, 0xFF)).build())
                .add(shoulder + "LShoulderTex.blp", squareBlp(8))
                .add(shoulder + "RShoulderTex.blp", squareBlp(16))
                .add(weapon + "SwordTex.blp", squareBlp(32))
                .write();
        ASSERT_TRUE(written);
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override {
        for (const char* name : {"dbc.MPQ", "model.MPQ", "texture.MPQ"}) ASSERT_TRUE(chain.addArchive(dir->str() + "/" + name));
        qvtest::StderrCapture quiet;
        ASSERT_TRUE(db.load(chain));
        loader.hasGameData = true;
        loader.onModelChanged = [this] { ++changes; };
        loader.onStatus = [this](const std::string& text) { statuses.push_back(text); };
    }
    // Width of the texture given to a replaceable type, 0 when none.
    int replaceableWidth(uint32_t type) const {
        auto it = loader.shown().renderer()->replaceableTextures.find(type);
        return it == loader.shown().renderer()->replaceableTextures.end() || !it->second ? 0 : it->second->texture.width;
    }

    static qvtest::TempDir* dir;
    kesto::wow::MpqChain chain;
    kesto::wow::GameDatabase db;
    ModelLoader loader{chain, db};
    int changes = 0;
    std::vector<std::string> statuses;
};
qvtest::TempDir* TableTextures::dir = nullptr;

}  // namespace

// Every display of a model shows its own skins; a display that names none shows none (it used
// to take the first display row of the model whatever the NPC's display was).
TEST_F(TableTextures, EachNpcShowsTheSkinOfItsOwnDisplay) {
    const struct {
        std::optional<uint32_t> displayId;  // none: the model opened from the file list
        int skinWidth;
    } cases[] = {{10, 8}, {11, 16}, {12, 0}, {std::nullopt, 8}, {99, 8}};
    for (const auto& c : cases) {
        qvtest::StderrCapture err;
        const bool ok = c.displayId ? bool(loader.loadNpc("Creature\\Beast\\Beast.m2", *c.displayId))
                                    : bool(loader.loadModel("Creature\\Beast\\Beast.m2"));
        ASSERT_TRUE(ok) << err.text();
        EXPECT_EQ(replaceableWidth(11), c.skinWidth) << "display " << c.displayId.value_or(0) << "\n" << err.text();
    }
}

// A texture named twice in one load (two records in any case and separator, or one skin in
// two display columns) is one texture: read, decoded and uploaded once.
TEST_F(TableTextures, ATextureNamedTwiceIsLoadedOnce) {
    qvtest::StderrCapture err;
    ASSERT_TRUE(loader.loadNpc("Creature\\Beast\\Beast.m2", 13));
    const auto& own = loader.shown().renderer()->textures;
    ASSERT_EQ(own.size(), 4u);
    ASSERT_TRUE(own[2]);
    EXPECT_EQ(own[2], own[3]);
    EXPECT_EQ(own[2]->texture.width, 4);
    const auto& skins = loader.shown().renderer()->replaceableTextures;
    ASSERT_TRUE(skins.count(11) && skins.count(12));
    EXPECT_EQ(skins.at(11), skins.at(12));
    EXPECT_EQ(skins.at(11)->texture.width, 8);
}

// A 1 x 2^25 texture (one side beyond any driver's limit) is refused before upload and counts
// as missing, not as a blank texture: the model keeps the renderer's fallback, no skin is set.
TEST_F(TableTextures, TexturesTooLargeForTheGpuAreLeftOut) {
    qvtest::StderrCapture err;
    ASSERT_TRUE(loader.loadModel("Creature\\Tall\\Tall.m2"));
    ASSERT_EQ(loader.shown().renderer()->textures.size(), 1u);
    EXPECT_EQ(loader.shown().renderer()->textures[0], nullptr);
    EXPECT_NE(err.text().find("mg_texture: 1x33554432 exceeds the largest texture size"), std::string::npos);

    ASSERT_TRUE(loader.loadNpc("Creature\\Beast\\Beast.m2", 14));
    const std::string log = err.text();
    EXPECT_EQ(loader.shown().renderer()->replaceableTextures.count(11), 0u);
    EXPECT_NE(log.find("[WARN ][ModelLoader] Failed to upload creature texture: Creature\\Beast\\BeastSkinTall.blp"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Creature skin 0 set"), std::string::npos) << log;
}

// Each model of a display row takes the texture beside its own name: column 1's model column 3,
// column 2's model column 4 (column 3 when 4 is empty). Column 4 used to win on every model.
TEST_F(TableTextures, ItemModelsTakeTheTextureOfTheirOwnColumn) {
    const std::string shoulder = "Item\\ObjectComponents\\Shoulder\\";
    const struct {
        std::string path;
        uint32_t displayId;
        int width;
    } cases[] = {
        {shoulder + "LShoulder_Test.m2", 500, 8},
        {shoulder + "RShoulder_Test.m2", 500, 16},
        {shoulder + "RShoulder_Test.m2", 502, 8},
        {"Item\\ObjectComponents\\Weapon\\Sword_Test.m2", 501, 32},
    };
    for (const auto& c : cases) {
        qvtest::StderrCapture err;
        ASSERT_TRUE(loader.loadItem(c.path, 0, c.displayId)) << err.text();
        EXPECT_EQ(replaceableWidth(2), c.width) << c.path << " " << c.displayId << "\n" << err.text();
    }
}

// Failures say what failed in the words the status line shows (the caller puts them there);
// an item without its display row leaves the shown model in place and says so.
TEST_F(TableTextures, FailuresReachTheStatusLine) {
    qvtest::StderrCapture err;
    ASSERT_TRUE(loader.loadModel("Creature\\Beast\\Beast.m2"));
    EXPECT_EQ(statuses.back(), "Model loaded: Creature\\Beast\\Beast.m2");
    tavi::util::Outcome failed = loader.loadModel("Creature\\Bad\\Bad.m2");
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.message(), "Failed to parse M2: Creature\\Bad\\Bad.m2");
    failed = loader.loadModel("Creature\\None\\None.m2");
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.message(), "Could not read M2 file: Creature\\None\\None.m2");

    ASSERT_TRUE(loader.loadModel("Creature\\Beast\\Beast.m2"));
    const int changesBefore = changes;
    const kesto::wow::ItemEntry* sword = db.findItemById(25);  // Worn Shortsword; no row for its display here
    ASSERT_TRUE(sword);
    failed = loader.loadItem("", sword->id, sword->displayId);
    EXPECT_FALSE(failed);
    const std::string expected = "Cannot show item 25 (" + sword->name + "): ItemDisplayInfo " +
                                 std::to_string(sword->displayId) + " is missing; the shown model stays";
    EXPECT_EQ(failed.message(), expected);
    EXPECT_NE(err.text().find("[WARN ][ModelLoader] Item 25 (" + sword->name + ") has no ItemDisplayInfo row " +
                              std::to_string(sword->displayId)),
              std::string::npos)
        << err.text();
    EXPECT_EQ(loader.shown().path(), "Creature\\Beast\\Beast.m2");
    EXPECT_TRUE(!loader.shown().empty());
    EXPECT_EQ(changes, changesBefore);
}

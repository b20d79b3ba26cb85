// Model loading against the demo installation: creature skins through CreatureModelData and
// CreatureDisplayInfo, item textures through ItemDisplayInfo, armour previewed on the default
// character, failures that leave nothing shown, and character paths shown as plain models.
#include <gtest/gtest.h>

#include "app/ModelLoader.h"
#include "demo/DemoInstallation.h"
#include "engine/AnimationPlayer.h"
#include "engine/M2Model.h"
#include "engine/ModelRenderer.h"
#include "support/TestSupport.h"
#include "wow/GameDatabase.h"
#include "wow/MpqChain.h"

using kesto::app::ModelLoader;

namespace {

// Drives ModelLoader over a demo installation written to disk and judges each load by its return
// value, its stderr log and the loader's public state. The installation is written once for the
// suite, while each test gets its own archive chain, database, loader and change counter. SetUp
// fills the chain, loads the tables from it and hooks the counter to onModelChanged, so a test can
// tell how often a load announced a change.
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
        // The tables are read through this chain, so the archives must be in it before db.load
        // runs.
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
    // Built from chain and db, so it has to stay declared after them: members are constructed in
    // declaration order and destroyed in reverse.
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
    ASSERT_TRUE(loader.renderer);
    EXPECT_EQ(loader.renderer->replaceableTextures.count(11), 1u);
    EXPECT_TRUE(loader.hasModel());
    EXPECT_EQ(loader.activeRenderable(), loader.renderer.get());
    ASSERT_TRUE(loader.activeAnimPlayer());
    EXPECT_EQ(loader.activeAnimPlayer()->animationName(0), "Stand");
    EXPECT_EQ(loader.currentPath, "Creature\\DemoWolf\\DemoWolf.m2");
}

TEST_F(DemoLoader, ItemModelTakesItsDisplayTexture) {
    qvtest::StderrCapture err;
    uint32_t displayId = 0;
    // The display id comes from the loaded item table instead of a constant; it stays 0 if the
    // demo item is not listed there.
    for (const auto& item : db.items)
        if (item.id == summary.itemIds.at(0)) displayId = item.displayId;
    ASSERT_TRUE(loader.loadItem("Item\\ObjectComponents\\Weapon\\Demo_Sword_1H.m2", summary.itemIds[0], displayId));
    std::string log = err.text();
    EXPECT_NE(log.find("Item texture set: Item\\ObjectComponents\\Weapon\\Demo_Sword_1H_Steel.blp (64x64)"),
              std::string::npos)
        << log;
    EXPECT_EQ(loader.renderer->replaceableTextures.count(2), 1u);
}

TEST_F(DemoLoader, ArmourWithNothingShownLoadsTheDefaultCharacter) {
    const kesto::wow::ItemEntry* armour = nullptr;
    // An id that the database does not know gives null and is passed over. With several matches
    // the last one is kept.
    for (uint32_t id : summary.itemIds) {
        const auto* e = db.findItemById(id);
        if (e && (e->inventoryType == 5 || e->inventoryType == 20 || e->inventoryType == 7)) armour = e;
    }
    ASSERT_TRUE(armour) << "the demo installation lists an armour item";
    // With an empty path and no model loaded yet, the loader has to choose the model itself.
    ASSERT_TRUE(loader.loadItem("", armour->id, armour->displayId));
    EXPECT_EQ(loader.currentPath, "Character\\Human\\Male\\HumanMale.m2");
    EXPECT_EQ(changes, 2);  // once for the load, once more for the equipped state
}

TEST_F(DemoLoader, FailuresLeaveNothingShown) {
    // A good load comes first so that the failure has something to clear. It accounts for the
    // first of the two changes counted below, the failed load for the second.
    ASSERT_TRUE(loader.loadModel("Creature\\DemoWolf\\DemoWolf.m2"));
    qvtest::StderrCapture err;
    EXPECT_FALSE(loader.loadModel("Creature\\Nothing\\Nothing.m2"));
    EXPECT_NE(err.text().find("[ERROR][ModelLoader] Could not read M2 file: Creature\\Nothing\\Nothing.m2"),
              std::string::npos);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(loader.hasModel());
    EXPECT_EQ(loader.activeRenderable(), nullptr);
    EXPECT_EQ(loader.activeAnimPlayer(), nullptr);
    EXPECT_TRUE(loader.currentPath.empty());

    // A file that is not a model is refused the same way.
    EXPECT_FALSE(loader.loadModel("DBFilesClient\\ChrRaces.dbc"));
    EXPECT_FALSE(loader.hasModel());

    // 0xFFFFFFF0 is 4294967280 in the message, so the id is printed unsigned; as a signed 32-bit
    // number it would read -16.
    EXPECT_FALSE(loader.loadItem("", 0xFFFFFFF0u, 1));  // not in the item list
    EXPECT_NE(err.text().find("Item 4294967280 not found in item cache"), std::string::npos);
}

TEST_F(DemoLoader, CharacterPathsLoadAsPlainModels) {
    ASSERT_TRUE(loader.loadModel("Character\\Human\\Male\\HumanMale.m2"));
    EXPECT_TRUE(loader.renderer && loader.model);
    // The second load drops the game data and writes the folder prefix in capitals; neither may
    // stop it.
    loader.hasGameData = false;
    ASSERT_TRUE(loader.loadModel("CHARACTER\\Human\\Male\\HumanMale.m2"));
    EXPECT_TRUE(loader.hasModel());
}

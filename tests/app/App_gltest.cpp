// The App between the interface and the model loader, driven without a window of its own:
// a loaded creature reaches the animation panel, a failed load empties it, and loading the
// folder again replaces the loader after the interface has let go of the old one; the Bones
// toggle draws the skeleton over the demo wolf; the settings dialog's Apply takes effect at the
// start of the next frame; the export panel knows whether a model is shown and its button
// writes the wolf as OBJ with its MTL and skin, telling the status bar where.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/App.h"
#include "demo/DemoInstallation.h"
#include "engine/AnimationPlayer.h"
#include "minigl/mg_imgui.h"
#include "support/GlTestEnvironment.h"
#include "support/ObjReader.h"
#include "support/TestSupport.h"
#include "ui/EmbeddedFont.h"
#include "ui/Theme.h"

namespace kesto::app {
struct AppTestAccess {
    static void load(App& a, const std::string& folder) {
        a.startLoading(folder);
        for (int frames = 0; a.state == AppState::Loading && frames < 100; ++frames) a.updateLoading();
    }
    static ModelLoader* loader(App& a) { return a.modelLoader.get(); }
    static kesto::ui::MainUI& ui(App& a) { return a.mainUI; }
    static tavi::CameraController& camera(App& a) { return a.camera; }
    static void render(App& a) { a.render(); }
    // run()'s interface start-up, without the window and the frame loop.
    static void startInterface(App& a) {
        tavi::ui::loadEmbeddedFont(14.0f);
        tavi::ui::applyTheme();
        a.applyUiScale();
        a.installStartupCallbacks();
    }
    static void installStartupCallbacks(App& a) { a.installStartupCallbacks(); }
    static void frameStart(App& a) { a.applyPendingUiScale(); }
};
}  // namespace kesto::app

using kesto::app::App;
using kesto::app::AppTestAccess;

TEST(AppModels, LoadsReachThePanelsAndASecondFolderLoadClearsThem) {
    qvtest::TempDir home;
    qvtest::ScopedEnv env("HOME", home.str().c_str());
    const std::string demo = home.str() + "/demo";
    ASSERT_TRUE(qvdemo::writeDemoInstallation(demo));

    App app(kesto::app::AppConfig{});
    AppTestAccess::load(app, demo);
    kesto::app::ModelLoader* loader = AppTestAccess::loader(app);
    ASSERT_TRUE(loader);
    EXPECT_TRUE(loader->hasGameData);
    kesto::ui::MainUI& ui = AppTestAccess::ui(app);
    EXPECT_FALSE(ui.browser.models.empty()) << "the browser lists the archives' models";
    EXPECT_EQ(ui.cameraPanel.camera, &AppTestAccess::camera(app));

    ui.browser.onLoadModel("Creature\\DemoWolf\\DemoWolf.m2");
    ASSERT_TRUE(loader->hasModel());
    EXPECT_EQ(ui.animationPanel.player, loader->animPlayer.get());
    EXPECT_GT(AppTestAccess::camera(app).azimuth, 89.0f);  // fitted, then turned to face the model

    ui.browser.onLoadModel("Creature\\Missing\\Missing.m2");
    EXPECT_FALSE(loader->hasModel());
    EXPECT_EQ(ui.animationPanel.player, nullptr);

    ui.browser.onLoadModel("Creature\\DemoWolf\\DemoWolf.m2");
    ASSERT_NE(ui.animationPanel.player, nullptr);
    AppTestAccess::load(app, demo);  // the same folder again: a new loader, nothing shown
    ASSERT_TRUE(AppTestAccess::loader(app));
    EXPECT_FALSE(AppTestAccess::loader(app)->hasModel());
    EXPECT_EQ(ui.animationPanel.player, nullptr);
    EXPECT_FALSE(ui.browser.npcListValid);
}

namespace {
// Pixels of the overlay's line colour for bones that are not key bones (0.2, 0.8, 1.0): the
// wolf's fur is warm, the grid grey and the axes pure primaries.
int boneLinePixels() {
    std::vector<uint8_t> px = qvtest::readPixels(0, 0, 256, 256);
    int n = 0;
    for (size_t i = 0; i < px.size(); i += 4)
        if (px[i] < 120 && px[i + 1] > 150 && px[i + 2] > 200) ++n;
    return n;
}
}  // namespace

TEST(AppBones, TheBonesToggleDrawsTheSkeletonOverTheWolf) {
    qvtest::TempDir home;
    qvtest::ScopedEnv env("HOME", home.str().c_str());
    const std::string demo = home.str() + "/demo";
    ASSERT_TRUE(qvdemo::writeDemoInstallation(demo));
    App app(kesto::app::AppConfig{});
    AppTestAccess::load(app, demo);
    ASSERT_TRUE(AppTestAccess::loader(app));
    kesto::ui::MainUI& ui = AppTestAccess::ui(app);
    ui.browser.onLoadModel("Creature\\DemoWolf\\DemoWolf.m2");
    ASSERT_TRUE(AppTestAccess::loader(app)->hasModel());

    AppTestAccess::render(app);
    EXPECT_EQ(boneLinePixels(), 0);
    ui.showBones = true;
    AppTestAccess::render(app);
    EXPECT_GT(boneLinePixels(), 40) << "the wolf's four bone lines";
}

TEST(AppSettings, AppliedScaleRebuildsTheFontAtTheStartOfTheNextFrame) {
    qvtest::TempDir home;
    qvtest::ScopedEnv env("HOME", home.str().c_str());
    ASSERT_TRUE(mg_imgui_init(nullptr));
    {
        App app(kesto::app::AppConfig{});
        AppTestAccess::startInterface(app);
        auto fontSize = [] { return ImGui::GetIO().Fonts->Fonts[0]->FontSize; };
        ASSERT_FLOAT_EQ(fontSize(), 14.0f);
        const float spacing = ImGui::GetStyle().ItemSpacing.x;

        kesto::ui::MainUI& ui = AppTestAccess::ui(app);
        kesto::ui::SettingsDialog& dialog = ui.settingsDialog;
        ASSERT_TRUE(dialog.settings && dialog.onApply);
        // What "Apply" does, inside an interface frame.
        mg_imgui_begin();
        dialog.settings->uiScale = 1.5f;
        dialog.settings->exportDir = home.str() + "/out";
        dialog.onApply();
        ui.draw();
        mg_imgui_end();
        EXPECT_FLOAT_EQ(fontSize(), 14.0f) << "not inside the frame that applied it";
        EXPECT_EQ(qvtest::readFile(home.str() + "/.config/quorvane/settings.txt"),
                  "# Quorvane settings\nui_scale = 1.5\nexport_dir = " + home.str() + "/out\n");
        EXPECT_EQ(ui.charactersDir, home.str() + "/out/characters");

        AppTestAccess::frameStart(app);
        EXPECT_FLOAT_EQ(fontSize(), 21.0f);
        EXPECT_FLOAT_EQ(ImGui::GetStyle().ItemSpacing.x, spacing * 1.5f);
        AppTestAccess::frameStart(app);  // nothing pending: the style is not scaled again
        EXPECT_FLOAT_EQ(ImGui::GetStyle().ItemSpacing.x, spacing * 1.5f);
    }
    mg_imgui_shutdown();
}

// Until characters can be shown, saving reports that there is none and a saved config of a
// plain model loads the model and says it is not a character.
TEST(AppCharacters, SaveAndLoadReportWhatTheyCouldDo) {
    qvtest::TempDir home;
    qvtest::ScopedEnv env("HOME", home.str().c_str());
    const std::string demo = home.str() + "/demo";
    ASSERT_TRUE(qvdemo::writeDemoInstallation(demo));
    App app(kesto::app::AppConfig{});
    AppTestAccess::installStartupCallbacks(app);
    AppTestAccess::load(app, demo);
    kesto::ui::MainUI& ui = AppTestAccess::ui(app);
    ASSERT_TRUE(ui.onSaveCharacter && ui.onLoadCharacter);
    EXPECT_EQ(ui.charactersDir, "characters");

    ui.onSaveCharacter(home.str() + "/characters/hero.chr");
    EXPECT_STREQ(ui.status, "No character loaded to save");
    EXPECT_FALSE(std::filesystem::exists(home.path() / "characters"));

    struct Case {
        const char* file;
        const char* text;  // null: no file
        const char* status;
        bool modelShown;
    } cases[] = {
        {"wolf.chr", "model = Creature\\DemoWolf\\DemoWolf.m2\nrace = 2\n", "Config model is not a character", true},
        {"gone.chr", "model = Creature\\Missing\\Missing.m2\n", "Failed to load model from config", false},
        {"blank.chr", "race = 2\n", "Failed to load character config", false},
        {"nobody.chr", nullptr, "Failed to load character config", false},
    };
    for (const Case& c : cases) {
        AppTestAccess::loader(app)->unloadModel();
        std::string path = home.str() + "/characters/" + c.file;
        if (c.text) home.write(std::string("characters/") + c.file, c.text);
        ui.onLoadCharacter(path);
        EXPECT_STREQ(ui.status, c.status) << c.file;
        EXPECT_EQ(AppTestAccess::loader(app)->hasModel(), c.modelShown) << c.file;
    }
}

TEST(AppExport, ThePanelKnowsAboutTheModelAndItsButtonWritesTheWolfAsObj) {
    qvtest::TempDir home;
    qvtest::ScopedEnv env("HOME", home.str().c_str());
    const std::string demo = home.str() + "/demo";
    ASSERT_TRUE(qvdemo::writeDemoInstallation(demo));
    App app(kesto::app::AppConfig{});
    AppTestAccess::installStartupCallbacks(app);
    AppTestAccess::load(app, demo);
    kesto::ui::MainUI& ui = AppTestAccess::ui(app);
    kesto::ui::ExportPanel& panel = ui.exportPanel;
    ASSERT_TRUE(panel.onExport);
    EXPECT_FALSE(panel.hasModel);
    ui.browser.onLoadNpc("Creature\\DemoWolf\\DemoWolf.m2", 0);
    EXPECT_TRUE(panel.hasModel);

    const std::filesystem::path savedCwd = std::filesystem::current_path();
    std::filesystem::current_path(home.path());
    kesto::ui::ExportSettings obj;
    obj.format = kesto::ui::ExportFormat::Obj;
    panel.onExport(obj);
    std::filesystem::current_path(savedCwd);
    EXPECT_STREQ(ui.status, "Exported OBJ: exports/DemoWolf/DemoWolf/DemoWolf.obj");
    const std::string folder = home.str() + "/exports/DemoWolf/DemoWolf";
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"DemoWolf.mtl", "DemoWolf.obj", "DemoWolf_tex0.png"}));
    const qvtest::ObjExport read = qvtest::readObjExport(folder, "DemoWolf");
    EXPECT_TRUE(read.problems.empty()) << ::testing::PrintToString(read.problems);

    ui.browser.onLoadModel("Creature\\Missing\\Missing.m2");
    EXPECT_FALSE(panel.hasModel);
    ui.browser.onLoadModel("Creature\\DemoWolf\\DemoWolf.m2");
    EXPECT_TRUE(panel.hasModel);
    AppTestAccess::load(app, demo);  // a new loader: nothing shown
    EXPECT_FALSE(panel.hasModel);
}

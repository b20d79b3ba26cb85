// The App between the interface and the model loader, driven without a window of its own:
// a loaded creature reaches the animation panel, a failed load empties it, and loading the
// folder again replaces the loader after the interface has let go of the old one; the Bones
// toggle draws the skeleton over the demo wolf; the settings dialog's Apply takes effect at the
// start of the next frame; the export panel knows whether a model is shown and its button
// writes the wolf as OBJ with its MTL and skin, telling the status bar where and opening that
// folder on request; the log file holds the run and Help > Open Log opens it; an export runs
// across frames behind its progress dialog, neither the animation nor the camera moving, and
// writes what the same export run in one call writes, or nothing when cancelled.
#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

#include "app/App.h"
#include "character/CharacterModel.h"
#include "demo/DemoCharacter.h"
#include "demo/DemoInstallation.h"
#include "engine/AnimationPlayer.h"
#include "minigl/mg_imgui.h"
#include "minigl/mg_imgui_internal.h"
#include "minigl/mg_window.h"
#include "support/GlTestEnvironment.h"
#include "support/ImGuiDriver.h"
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
    static ModelLoader* loader(App& a) { return &a.session.loader(); }
    static kesto::ui::MainUI& ui(App& a) { return a.mainUI; }
    static tavi::CameraController& camera(App& a) { return a.camera; }
    static void render(App& a) { a.render(); }
    static void update(App& a) { a.update(); }
    // run()'s interface start-up, without the window and the frame loop.
    static void startInterface(App& a) {
        tavi::ui::loadEmbeddedFont(14.0f);
        tavi::ui::applyTheme();
        a.applyUiScale();
        a.installStartupCallbacks();
    }
    static void installStartupCallbacks(App& a) { a.installStartupCallbacks(); }
    static void frameStart(App& a) { a.applyPendingUiScale(); }
    static std::function<tavi::util::Outcome(const std::string&)>& opener(App& a) { return a.openInDesktop; }
    static kesto::core::Session& session(App& a) { return a.session; }
    static kesto::app::Settings& settings(App& a) { return a.configManager.settings; }
    static double frameWait(App& a) { return a.frameWait(); }
    // One unit of a running export per frame, whatever the machine's speed.
    static void oneUnitPerFrame(App& a) { a.exportSecondsPerFrame = 0.0; }
    static void drawFrame(App& a) { a.drawFrame(); }
    // A frame of the main loop, without its wait and the buffer swap.
    static void frame(App& a) {
        mg_window_begin_frame();
        a.drawFrame();
    }
    // update() until the running export ends (its files are written on worker threads).
    static void finishExport(App& a) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (a.session.runningExport() && std::chrono::steady_clock::now() < until) a.update();
    }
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
    EXPECT_FALSE(ui.browser.catalog->models.empty()) << "the browser lists the archives' models";
    EXPECT_EQ(ui.cameraPanel.camera, &AppTestAccess::camera(app));

    ui.browser.onLoadModel("Creature\\DemoWolf\\DemoWolf.m2");
    ASSERT_TRUE(!loader->shown().empty());
    EXPECT_EQ(ui.animationPanel.player, loader->shown().player());
    EXPECT_GT(AppTestAccess::camera(app).azimuth, 89.0f);  // fitted, then turned to face the model

    ui.browser.onLoadModel("Creature\\Missing\\Missing.m2");
    EXPECT_FALSE(!loader->shown().empty());
    EXPECT_EQ(ui.animationPanel.player, nullptr);

    ui.browser.onLoadModel("Creature\\DemoWolf\\DemoWolf.m2");
    ASSERT_NE(ui.animationPanel.player, nullptr);
    AppTestAccess::load(app, demo);  // the same folder again: a new loader, nothing shown
    ASSERT_TRUE(AppTestAccess::loader(app));
    EXPECT_FALSE(!AppTestAccess::loader(app)->shown().empty());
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
    ASSERT_TRUE(!AppTestAccess::loader(app)->shown().empty());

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

// With no character shown saving reports that there is none, and a saved config of a plain
// model loads the model and says it is not a character.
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
        EXPECT_EQ(!AppTestAccess::loader(app)->shown().empty(), c.modelShown) << c.file;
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

    std::vector<std::string> opened;
    AppTestAccess::opener(app) = [&](const std::string& path) {
        opened.push_back(path);
        return tavi::util::Outcome::ok();
    };
    const std::filesystem::path savedCwd = std::filesystem::current_path();
    std::filesystem::current_path(home.path());
    const std::string cwd = std::filesystem::current_path().string();
    ui.onOpenExportFolder();
    EXPECT_STREQ(ui.status, ("No export folder yet: the first export makes " + cwd + "/exports").c_str());
    kesto::ui::ExportSettings obj;
    obj.format = kesto::ui::ExportFormat::Obj;
    panel.onExport(obj);
    AppTestAccess::finishExport(app);
    ui.onOpenExportFolder();
    std::filesystem::current_path(savedCwd);
    // Where the files went, wherever the viewer was started; "Open Folder" opens that folder.
    EXPECT_STREQ(ui.status, ("Exported OBJ: " + cwd + "/exports/DemoWolf/DemoWolf/DemoWolf.obj").c_str());
    EXPECT_EQ(ui.statusFolder, cwd + "/exports/DemoWolf/DemoWolf");
    ui.onOpenFolderOf(ui.statusFolder);
    EXPECT_EQ(opened, (std::vector<std::string>{cwd + "/exports", cwd + "/exports/DemoWolf/DemoWolf"}));
    AppTestAccess::opener(app) = [](const std::string&) { return tavi::util::Outcome::failure("no xdg-open"); };
    ui.onOpenFolderOf(ui.statusFolder);
    EXPECT_STREQ(ui.status, ("Cannot open " + cwd + "/exports/DemoWolf/DemoWolf: no xdg-open").c_str());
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

// The viewer's log goes to $HOME/.local/state/quorvane/quorvane.log as well, one run per file;
// Help > Open Log hands that file to the desktop. Without HOME there is none, and it says so.
TEST(AppLog, TheRunIsLoggedToAFileThatHelpOpenLogOpens) {
    qvtest::TempDir home;
    qvtest::ScopedEnv env("HOME", home.str().c_str());
    const std::string logPath = home.str() + "/.local/state/quorvane/quorvane.log";
    home.write(".local/state/quorvane/quorvane.log", "a line of the previous run\n");
    const std::string demo = home.str() + "/demo";
    ASSERT_TRUE(qvdemo::writeDemoInstallation(demo));
    {
        App app(kesto::app::AppConfig{});
        std::vector<std::string> opened;
        AppTestAccess::opener(app) = [&](const std::string& path) {
            opened.push_back(path);
            return tavi::util::Outcome::ok();
        };
        AppTestAccess::installStartupCallbacks(app);
        qvtest::StderrCapture stderrToo;
        AppTestAccess::load(app, demo);
        const std::string text = qvtest::readFile(logPath);
        EXPECT_EQ(text.find("previous run"), std::string::npos) << text;
        EXPECT_NE(text.find("[INFO ][App] Starting load from " + demo + "/Data (4 MPQs)\n"), std::string::npos) << text;
        EXPECT_NE(text.find("[INFO ][App] Loading complete, entering editor mode\n"), std::string::npos) << text;
        EXPECT_NE(stderrToo.text().find("Loading complete"), std::string::npos);
        AppTestAccess::ui(app).onOpenLog();
        EXPECT_EQ(opened, std::vector<std::string>{logPath});
    }
    qvtest::ScopedEnv noHome("HOME", nullptr);
    App app(kesto::app::AppConfig{});
    AppTestAccess::installStartupCallbacks(app);
    AppTestAccess::ui(app).onOpenLog();
    EXPECT_STREQ(AppTestAccess::ui(app).status,
                 "No log file without a home folder (HOME): the log is on the standard error stream");
}

namespace {
struct CameraView {
    float azimuth, elevation, distance;
    mg_vec3 target, position;
};
CameraView viewOf(const tavi::CameraController& c) {
    return {c.azimuth, c.elevation, c.distance, c.target, c.position};
}
void expectSameView(const CameraView& a, const CameraView& b) {
    EXPECT_FLOAT_EQ(a.azimuth, b.azimuth);
    EXPECT_FLOAT_EQ(a.elevation, b.elevation);
    EXPECT_FLOAT_EQ(a.distance, b.distance);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR((&a.target.x)[i], (&b.target.x)[i], 1e-5f) << "target " << i;
        EXPECT_NEAR((&a.position.x)[i], (&b.position.x)[i], 1e-5f) << "position " << i;
    }
}
}  // namespace

// The armour preview shows the default character twice to the interface (once loaded, once
// dressed); the camera must end where loading that character directly puts it, facing the
// front, wherever the user had turned it before.
TEST(AppCharacters, TheArmourPreviewFacesTheWayADirectLoadFaces) {
    qvtest::TempDir home;
    qvtest::ScopedEnv env("HOME", home.str().c_str());
    const std::string demo = home.str() + "/demo";
    qvdemo::DemoSummary summary;
    ASSERT_TRUE(qvdemo::writeDemoInstallation(demo, &summary));
    App app(kesto::app::AppConfig{});
    AppTestAccess::load(app, demo);
    kesto::ui::MainUI& ui = AppTestAccess::ui(app);
    tavi::CameraController& camera = AppTestAccess::camera(app);

    ui.browser.onLoadModel("Character\\Human\\Male\\HumanMale.m2");
    ASSERT_TRUE(AppTestAccess::loader(app)->shown().character());
    const CameraView direct = viewOf(camera);
    EXPECT_FLOAT_EQ(direct.azimuth, 90.0f) << "from +X, where the figure faces";

    const uint32_t tunic = summary.characterItemIds.at(qvdemo::DEMO_TUNIC);
    const kesto::wow::ItemEntry* item = AppTestAccess::loader(app)->gameData.findItemById(tunic);
    ASSERT_TRUE(item);
    for (float turnedTo : {0.0f, 200.0f, -90.0f}) {
        AppTestAccess::loader(app)->unloadModel();
        camera.azimuth = turnedTo;
        camera.computePosition();
        ui.browser.onLoadItem("", item->id, item->displayId);
        ASSERT_TRUE(AppTestAccess::loader(app)->shown().character());
        ASSERT_TRUE(AppTestAccess::loader(app)->shown().character()->getEquipment().getItem(kesto::character::CharSlot::Chest));
        expectSameView(viewOf(camera), direct);
    }
}

// A shown character reaches the character and animation panels; their callbacks change it;
// "Reset Camera" fits it without the load's turn; a plain model or a new folder load leaves
// no character and no typed item id behind in the panel.
TEST(AppCharacters, TheShownCharacterReachesThePanelsAndLeavesNothingStale) {
    qvtest::TempDir home;
    qvtest::ScopedEnv env("HOME", home.str().c_str());
    const std::string demo = home.str() + "/demo";
    qvdemo::DemoSummary summary;
    ASSERT_TRUE(qvdemo::writeDemoInstallation(demo, &summary));
    App app(kesto::app::AppConfig{});
    AppTestAccess::installStartupCallbacks(app);
    AppTestAccess::load(app, demo);
    kesto::ui::MainUI& ui = AppTestAccess::ui(app);
    kesto::ui::CharacterPanel& panel = ui.characterPanel;

    ui.browser.onLoadModel("Character\\Human\\Male\\HumanMale.m2");
    kesto::character::CharacterModel* character = AppTestAccess::loader(app)->shown().character();
    ASSERT_TRUE(character);
    EXPECT_EQ(panel.character, character);
    EXPECT_EQ(ui.animationPanel.player, character->getPlayer());
    ASSERT_TRUE(panel.onAppearanceChanged && panel.onEquip && panel.onUnequip);

    kesto::character::AppearanceOptions a = character->getAppearance();
    a.hairStyle = 2;
    panel.onAppearanceChanged(a);
    EXPECT_EQ(character->getAppearance().hairStyle, 2u);
    EXPECT_TRUE(character->getGeosets().isVisible(3)) << "rebuilt: the long hair is shown";
    const uint32_t helmet = summary.characterItemIds.at(qvdemo::DEMO_HELMET);
    panel.onEquip(helmet);
    EXPECT_EQ(character->getAttachments().getAttachments().size(), 1u);
    // What cannot be worn is refused on the status line.
    const kesto::wow::ItemEntry* ring = nullptr;
    for (const auto& item : AppTestAccess::loader(app)->gameData.items)
        if (!ring && item.inventoryType == 11) ring = &item;
    ASSERT_TRUE(ring);
    panel.onEquip(ring->id);
    EXPECT_EQ(std::string(ui.status), "Item " + std::to_string(ring->id) + " cannot be equipped");
    panel.onUnequip(kesto::character::CharSlot::Head);
    EXPECT_TRUE(character->getAttachments().getAttachments().empty());

    // The App's frame drives the character's animation.
    const uint32_t before = character->getPlayer()->globalTimeMs;
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        mg_window_begin_frame();
        AppTestAccess::update(app);
    }
    EXPECT_GT(character->getPlayer()->globalTimeMs, before);
    EXPECT_FALSE(character->boneStates().empty());

    tavi::CameraController& camera = AppTestAccess::camera(app);
    camera.azimuth = 33.0f;
    ui.onResetCamera();
    EXPECT_FLOAT_EQ(camera.azimuth, 0.0f);
    const tavi::util::BoundingBox box = character->boundingBox();
    EXPECT_NEAR(camera.target.y, (box.min.y + box.max.y) / 2, 1e-5f);

    // Another character starts with an empty field and no answer, also when it takes the place
    // in memory of the one before (the panel used to keep the old one's typed id then).
    std::snprintf(panel.itemIdInput, sizeof panel.itemIdInput, "%s", "4000000000");
    panel.equipFromField();
    ASSERT_EQ(panel.equipMessage, "Unknown item id 4000000000");
    ui.browser.onLoadModel("Character\\Human\\Female\\HumanFemale.m2");
    ASSERT_NE(panel.character, nullptr);
    EXPECT_STREQ(panel.itemIdInput, "");
    EXPECT_EQ(panel.equipMessage, "");

    ui.browser.onLoadModel("Creature\\DemoWolf\\DemoWolf.m2");
    EXPECT_EQ(panel.character, nullptr);
    ui.browser.onLoadModel("Character\\Human\\Male\\HumanMale.m2");
    ASSERT_NE(panel.character, nullptr);
    std::snprintf(panel.itemIdInput, sizeof panel.itemIdInput, "%s", "123");
    AppTestAccess::load(app, demo);
    EXPECT_EQ(panel.character, nullptr);
    EXPECT_EQ(panel.itemIdInput[0], '\0');
    EXPECT_EQ(ui.animationPanel.player, nullptr);
    panel.onEquip(helmet);  // acts on no character: nothing happens but the status line
    EXPECT_STREQ(ui.status, "No character shown");
}

TEST(AppBones, TheBonesOfACharacterAreItsBodys) {
    qvtest::TempDir home;
    qvtest::ScopedEnv env("HOME", home.str().c_str());
    const std::string demo = home.str() + "/demo";
    ASSERT_TRUE(qvdemo::writeDemoInstallation(demo));
    App app(kesto::app::AppConfig{});
    AppTestAccess::load(app, demo);
    kesto::ui::MainUI& ui = AppTestAccess::ui(app);
    ui.browser.onLoadModel("Character\\Human\\Male\\HumanMale.m2");
    ASSERT_TRUE(AppTestAccess::loader(app)->shown().character());
    ASSERT_EQ(AppTestAccess::loader(app)->shown().model(), AppTestAccess::loader(app)->shown().character()->getModel()) << "no plain model to take the bones from";
    AppTestAccess::render(app);
    EXPECT_EQ(boneLinePixels(), 0);
    ui.showBones = true;
    AppTestAccess::render(app);
    EXPECT_GT(boneLinePixels(), 20) << "the body's three bone lines";
}

// A dressed character saved from one App and loaded in the next: the model, appearance and
// items by id come back; the NPC-style item worn by display id alone does not.
TEST(AppCharacters, ASavedCharacterIsRestoredByTheNextSession) {
    qvtest::TempDir home;
    qvtest::ScopedEnv env("HOME", home.str().c_str());
    const std::string demo = home.str() + "/demo";
    qvdemo::DemoSummary summary;
    ASSERT_TRUE(qvdemo::writeDemoInstallation(demo, &summary));
    const std::string path = home.str() + "/new folder/characters/hero.chr";  // not there yet
    const uint32_t helmet = summary.characterItemIds.at(qvdemo::DEMO_HELMET);
    const uint32_t tunic = summary.characterItemIds.at(qvdemo::DEMO_TUNIC);
    ASSERT_TRUE(helmet && tunic);
    {
        App app(kesto::app::AppConfig{});
        AppTestAccess::installStartupCallbacks(app);
        AppTestAccess::load(app, demo);
        kesto::ui::MainUI& ui = AppTestAccess::ui(app);
        ui.browser.onLoadModel("Character\\Human\\Female\\HumanFemale.m2");
        kesto::character::CharacterModel* c = AppTestAccess::loader(app)->shown().character();
        ASSERT_TRUE(c);
        ui.characterPanel.onAppearanceChanged({1, 1, 2, 1, 2, 1, 0});
        ui.characterPanel.onEquip(helmet);
        ui.characterPanel.onEquip(tunic);
        c->equipItemByDisplayId(kesto::character::CharSlot::Boots, summary.characterDisplayIds.at(qvdemo::DEMO_BOOTS),
                                kesto::character::InventorySlot::Feet);
        ui.onSaveCharacter(path);
        EXPECT_STREQ(ui.status, "Saved config: hero");
    }
    const std::string text = qvtest::readFile(path);
    EXPECT_NE(text.find("model = Character\\Human\\Female\\HumanFemale.m2\nrace = 1\ngender = 1\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\nboots = 0\n"), std::string::npos) << "worn by display id: not saved\n" << text;

    App app(kesto::app::AppConfig{});
    AppTestAccess::installStartupCallbacks(app);
    AppTestAccess::load(app, demo);
    kesto::ui::MainUI& ui = AppTestAccess::ui(app);
    ui.onLoadCharacter(path);
    EXPECT_STREQ(ui.status, "Loaded config: hero");
    kesto::character::CharacterModel* c = AppTestAccess::loader(app)->shown().character();
    ASSERT_TRUE(c);
    EXPECT_EQ(ui.characterPanel.character, c);
    EXPECT_EQ(c->getModelPath(), "Character\\Human\\Female\\HumanFemale.m2");
    const kesto::character::AppearanceOptions a = c->getAppearance();
    EXPECT_EQ(std::vector<uint32_t>({a.race, a.gender, a.skinColor, a.face, a.hairStyle, a.hairColor, a.facialHair}),
              std::vector<uint32_t>({1, 1, 2, 1, 2, 1, 0}));
    const kesto::character::EquipmentManager& eq = c->getEquipment();
    ASSERT_TRUE(eq.getItem(kesto::character::CharSlot::Head) && eq.getItem(kesto::character::CharSlot::Chest));
    EXPECT_EQ(eq.getItem(kesto::character::CharSlot::Head)->itemId, helmet);
    EXPECT_EQ(eq.getItem(kesto::character::CharSlot::Chest)->itemId, tunic);
    EXPECT_EQ(eq.getItem(kesto::character::CharSlot::Boots), nullptr);
    EXPECT_EQ(c->getAttachments().getAttachments().size(), 1u) << "rebuilt: the helmet is on";
    EXPECT_EQ(c->getGeosets().groups.at(0), 1) << "rebuilt: the woman's helmet hides her hair (style 2), 1 shows";
}

// The saved race replaces the folder's when the tables know it, and is set aside with a
// warning when they do not; an item id missing from the table is warned about, the rest load.
TEST(AppCharacters, ALoadedConfigKeepsItsOwnRaceWhenTheTablesKnowIt) {
    qvtest::TempDir home;
    qvtest::ScopedEnv env("HOME", home.str().c_str());
    const std::string demo = home.str() + "/demo";
    qvdemo::DemoSummary summary;
    ASSERT_TRUE(qvdemo::writeDemoInstallation(demo, &summary));
    App app(kesto::app::AppConfig{});
    AppTestAccess::installStartupCallbacks(app);
    AppTestAccess::load(app, demo);
    kesto::ui::MainUI& ui = AppTestAccess::ui(app);
    const uint32_t helmet = summary.characterItemIds.at(qvdemo::DEMO_HELMET);
    const struct {
        uint32_t race, expected;
    } cases[] = {
        {2, 2},   // an orc's config on the human body: the orc's race, whose sections are missing
        {42, 1},  // no such race: the body's
    };
    for (const auto& c : cases) {
        const std::string file = home.write("characters/c.chr", "model = Character\\Human\\Male\\HumanMale.m2\nrace = " +
                                                                     std::to_string(c.race) + "\nhead = " +
                                                                     std::to_string(helmet) + "\nchest = 4000000000\n");
        qvtest::StderrCapture err;
        ui.onLoadCharacter(file);
        const std::string log = err.text();
        EXPECT_STREQ(ui.status, "Loaded config: c");
        kesto::character::CharacterModel* shown = AppTestAccess::loader(app)->shown().character();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->getAppearance().race, c.expected) << "race " << c.race;
        const std::string warning = "[WARN ][App] Character config " + file + ": race " + std::to_string(c.race) +
                                    " is not in ChrRaces; keeping race 1";
        EXPECT_EQ(log.find(warning) != std::string::npos, c.race == 42) << log;
        EXPECT_NE(log.find("Item ID 4000000000 not found in item cache"), std::string::npos) << log;
        EXPECT_TRUE(shown->getEquipment().getItem(kesto::character::CharSlot::Head));
        EXPECT_FALSE(shown->getEquipment().getItem(kesto::character::CharSlot::Chest));
    }
}

namespace {

// Every file below `root` by its path relative to it, with its bytes.
std::map<std::string, std::string> filesBelow(const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(root, ec), end; it != end; it.increment(ec))
        if (it->is_regular_file())
            files[std::filesystem::relative(it->path(), root).string()] = qvtest::readFile(it->path().string());
    return files;
}

// The demo wolf playing its first animation in an App with its interface up, as the viewer
// shows it, one unit of an export per frame.
class AppExportFrames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qvdemo::writeDemoInstallation(demo));
        ASSERT_TRUE(mg_imgui_init(nullptr));
        app = std::make_unique<App>(kesto::app::AppConfig{});
        AppTestAccess::startInterface(*app);
        AppTestAccess::load(*app, demo);
        AppTestAccess::oneUnitPerFrame(*app);
        ui().browser.onLoadNpc("Creature\\DemoWolf\\DemoWolf.m2", 0);
        ASSERT_TRUE(ui().exportPanel.hasModel);
        AppTestAccess::frame(*app);
    }
    void TearDown() override {
        pointer(-1, -1, false);
        app.reset();
        mg_imgui_shutdown();
    }

    kesto::ui::MainUI& ui() { return AppTestAccess::ui(*app); }
    kesto::core::Session& session() { return AppTestAccess::session(*app); }
    tavi::AnimationPlayer& player() { return *session().shown().player(); }
    tavi::CameraController& camera() { return AppTestAccess::camera(*app); }
    const ImGuiWindow* dialog() const { return ImGui::FindWindowByName(kesto::ui::ExportProgressDialog::TITLE); }
    bool dialogDrawn() const { return dialog() && dialog()->Active; }

    // The pointer at (x, y) of the window with the left button held or not, as GLFW reports it.
    void pointer(float x, float y, bool down) {
        GLFWwindow* window = mg_window_handle();
        mg__imgui_cursor_cb(window, x, y);
        if (down != leftDown)
            mg__imgui_mouse_button_cb(window, GLFW_MOUSE_BUTTON_LEFT, down ? GLFW_PRESS : GLFW_RELEASE, 0);
        leftDown = down;
    }
    // A frame in which the left button drags across the middle of the scene (12 pixels to the
    // right, back to the left every fourth frame) and the wheel turns.
    void frameDraggingOverTheScene() {
        const kesto::ui::ViewportRect vp = ui().viewportRect;
        mg_window_begin_frame();
        pointer(vp.x + vp.w / 2 + 12.0f * float(++drags % 4) - 18.0f, vp.y + vp.h / 2, true);
        mg__imgui_scroll_cb(mg_window_handle(), 0.0, 1.0);
        AppTestAccess::drawFrame(*app);
    }
    // A frame with the pointer at (x, y), pressing or letting go of the left button.
    void frameWithPointer(float x, float y, bool down) {
        mg_window_begin_frame();
        pointer(x, y, down);
        AppTestAccess::drawFrame(*app);
    }
    // A click of the dialog's Cancel, centred at the foot of the dialog: hover, press, release.
    void clickCancel() {
        const ImGuiWindow* d = dialog();
        ASSERT_TRUE(d);
        const float x = d->Pos.x + d->Size.x / 2;
        const float y = d->Pos.y + d->Size.y - ImGui::GetStyle().WindowPadding.y - ImGui::GetFrameHeight() / 2;
        frameWithPointer(x, y, false);
        frameWithPointer(x, y, true);
        frameWithPointer(x, y, false);
    }

    qvtest::TempDir home;
    qvtest::ScopedEnv env{"HOME", home.str().c_str()};
    std::string demo = home.str() + "/demo";
    std::unique_ptr<App> app;
    bool leftDown = false;
    int drags = 0;
};

kesto::ui::ExportSettings exportOf(kesto::ui::ExportFormat format) {
    kesto::ui::ExportSettings s;
    s.format = format;
    s.frames = 3;
    s.cellSize = 32;
    s.supersample = 2;
    return s;
}

}  // namespace

// The same export run in one call and through the panel's button: the second runs a unit per
// frame with the dialog up, saying how far it is; though the frames pass time and drag the
// mouse over the scene (which moves both beforehand), neither the animation nor the camera
// moves, the loop never waits for an event, and the files are the first one's byte for byte.
TEST_F(AppExportFrames, EveryKindRunsAcrossFramesBehindTheDialogAndWritesWhatOneCallWrites) {
    using kesto::ui::ExportFormat;
    kesto::ui::ExportSettings directions = exportOf(ExportFormat::Animated), gif = exportOf(ExportFormat::Animated),
                              strip = exportOf(ExportFormat::Strip), gltf = exportOf(ExportFormat::GltfAnimated);
    directions.animatedDirections = 4;
    gif.animatedType = kesto::ui::AnimatedType::Gif;
    strip.gridLayout = true;
    gltf.gltfAllAnimations = true;
    const struct {
        const char* name;
        kesto::ui::ExportSettings settings;
        int units;
        const char* unitName;
    } cases[] = {
        {"sheet", exportOf(ExportFormat::Batch), 12, "cells"},
        {"strip", strip, 3, "cells"},
        {"webp by direction", directions, 12, "cells"},
        {"gif", gif, 3, "cells"},
        {"obj", exportOf(ExportFormat::Obj), 2, "steps"},
        {"gltf", gltf, 7, "steps"},  // meshes and skin, four animations, nodes, the write
        {"imr", exportOf(ExportFormat::ImrFull), 2, "steps"},
    };
    const kesto::ui::ViewportRect vp = ui().viewportRect;
    ASSERT_GT(vp.w, 20.0f);
    const float azimuth = camera().azimuth, time = player().currentTime;
    for (int i = 0; i < 3; ++i) frameDraggingOverTheScene();
    pointer(-1, -1, false);
    AppTestAccess::frame(*app);
    ASSERT_NE(camera().azimuth, azimuth) << "the drag turns the camera while no export runs";
    ASSERT_NE(player().currentTime, time) << "the frames move the animation while no export runs";

    kesto::app::Settings& settings = AppTestAccess::settings(*app);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string one = home.str() + "/one/" + c.name, stepped = home.str() + "/stepped/" + c.name;
        settings.exportDir = one;
        ASSERT_TRUE(session().exportShown(c.settings, settings, camera().viewProjection(1.0f), &camera()));
        settings.exportDir = stepped;
        const CameraView view = viewOf(camera());
        const float currentTime = player().currentTime, globalTime = player().globalTime;

        ui().exportPanel.onExport(c.settings);
        // The files of a 3D export and the animated files are made on worker threads, which the
        // frames do not wait for: those take frames that do no unit.
        int frames = 0, done = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (session().runningExport() && std::chrono::steady_clock::now() < until) {
            EXPECT_EQ(AppTestAccess::frameWait(*app), 0.0);
            frameDraggingOverTheScene();
            ++frames;
            const kesto::ui::ExportProgress& shown = ui().exportProgress.progress;
            if (!session().runningExport()) break;
            ASSERT_TRUE(dialogDrawn()) << "frame " << frames;
            EXPECT_TRUE(shown.done == done || shown.done == done + 1) << "at most one unit a frame: " << shown.done;
            done = shown.done;
            EXPECT_EQ(shown.total, c.units);
            EXPECT_STREQ(shown.units, c.unitName);
            EXPECT_NE(shown.target.find(stepped + "/"), std::string::npos) << shown.target;
            if (frames == 1) continue;  // a window's first frame measures its contents, drawing none
            const std::string drawn = qvtest::ImGuiDriver::glyphsDrawnBy(dialog());
            EXPECT_NE(drawn.find(std::to_string(done) + "of" + std::to_string(c.units) + c.unitName), std::string::npos)
                << drawn;
            EXPECT_NE(drawn.find("Cancel"), std::string::npos) << drawn;
        }
        pointer(-1, -1, false);
        EXPECT_EQ(session().runningExport(), nullptr);
        EXPECT_GE(frames, c.units);
        EXPECT_EQ(player().currentTime, currentTime);
        EXPECT_EQ(player().globalTime, globalTime);
        expectSameView(viewOf(camera()), view);
        EXPECT_EQ(std::string(ui().status).rfind("Exported", 0), 0u) << ui().status;
        EXPECT_NE(std::string(ui().status).find(stepped), std::string::npos) << ui().status;
        EXPECT_EQ(ui().statusFolder.rfind(stepped, 0), 0u) << ui().statusFolder;
        AppTestAccess::frame(*app);  // the dialog closes, drawn as it last stood
        AppTestAccess::frame(*app);
        EXPECT_FALSE(dialogDrawn()) << "closed once the export ended";

        const std::map<std::string, std::string> expected = filesBelow(one);
        EXPECT_FALSE(expected.empty());
        EXPECT_TRUE(filesBelow(stepped) == expected) << "the files differ from the export run in one call";
    }
}

// Cancel in the dialog, in the middle of rendering a sheet's cells, of an animated export by
// direction and of a glTF's phases: the export ends at once, says so, and leaves nothing in the
// export folder, not even the fresh folder of a 3D export; the dialog closes. Closing the
// viewer in the middle of an export cancels it too.
TEST_F(AppExportFrames, CancelInTheDialogLeavesNothingOfTheExport) {
    using kesto::ui::ExportFormat;
    kesto::ui::ExportSettings directions = exportOf(ExportFormat::Animated);
    kesto::ui::ExportSettings gltf = exportOf(ExportFormat::GltfAnimated);
    directions.animatedDirections = 8;
    gltf.gltfAllAnimations = true;
    const struct {
        const char* name;
        kesto::ui::ExportSettings settings;
    } cases[] = {
        {"sheet", exportOf(ExportFormat::Batch)},
        {"webp by direction", directions},
        {"gltf", gltf},
    };
    kesto::app::Settings& settings = AppTestAccess::settings(*app);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.exportDir = home.str() + "/cancelled/" + c.name;
        ui().exportPanel.onExport(c.settings);
        AppTestAccess::frame(*app);
        AppTestAccess::frame(*app);  // the dialog's first frame only measures it
        ASSERT_TRUE(dialogDrawn());
        ASSERT_NO_FATAL_FAILURE(clickCancel());
        EXPECT_EQ(session().runningExport(), nullptr);
        EXPECT_STREQ(ui().status, "Export cancelled");
        EXPECT_TRUE(ui().statusFolder.empty());
        AppTestAccess::frame(*app);
        AppTestAccess::frame(*app);
        EXPECT_FALSE(dialogDrawn());
        std::error_code ec;
        std::string left;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(settings.exportDir, ec))
            left += " " + entry.path().filename().string();
        EXPECT_TRUE(std::filesystem::is_empty(settings.exportDir, ec)) << "left behind:" << left;
    }

    settings.exportDir = home.str() + "/closed";
    ui().exportPanel.onExport(exportOf(ExportFormat::Batch));
    AppTestAccess::frame(*app);
    AppTestAccess::frame(*app);
    ASSERT_TRUE(session().runningExport());
    app.reset();
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_empty(home.str() + "/closed", ec))
        << ::testing::PrintToString(filesBelow(home.str() + "/closed"));
}

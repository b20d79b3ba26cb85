// The App between the interface and the model loader, driven without a window of its own:
// a loaded creature reaches the animation panel, a failed load empties it, and loading the
// folder again replaces the loader after the interface has let go of the old one.
#include <gtest/gtest.h>

#include "app/App.h"
#include "demo/DemoInstallation.h"
#include "engine/AnimationPlayer.h"
#include "support/TestSupport.h"

namespace kesto::app {
struct AppTestAccess {
    static void load(App& a, const std::string& folder) {
        a.startLoading(folder);
        for (int frames = 0; a.state == AppState::Loading && frames < 100; ++frames) a.updateLoading();
    }
    static ModelLoader* loader(App& a) { return a.modelLoader.get(); }
    static kesto::ui::MainUI& ui(App& a) { return a.mainUI; }
    static tavi::CameraController& camera(App& a) { return a.camera; }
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

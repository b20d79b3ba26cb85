// The edits of the animation and camera panels and the pieces of the editor layout that do
// not need a frame: "Frame ms", "Exact Dist", the 200-row animation list, the status line,
// the viewport rectangle and the saved-character list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/AnimationPlayer.h"
#include "engine/CameraController.h"
#include "engine/M2Model.h"
#include "minigl/mg_window.h"
#include "support/ImGuiDriver.h"
#include "support/TestSupport.h"
#include "ui/AnimationPanel.h"
#include "ui/CameraPanel.h"
#include "ui/MainUI.h"

namespace {

tavi::M2Model modelWithAnimations(int count, uint32_t durationMs) {
    tavi::M2Model m;
    for (int i = 0; i < count; ++i) {
        tavi::M2Sequence s = {};
        s.id = uint16_t(i);
        s.start = 0;
        s.end = durationMs;
        m.sequences.push_back(s);
    }
    return m;
}

}  // namespace

TEST(AnimationPanel, FrameMsEditClampsAndPauses) {
    tavi::M2Model m = modelWithAnimations(1, 1000);
    tavi::AnimationPlayer p(&m);
    p.setCurrentTimeMs(400);
    kesto::ui::applyFrameMsEdit(p, -50);
    EXPECT_EQ(p.currentTimeMs, 0u);
    EXPECT_TRUE(p.paused);
    kesto::ui::applyFrameMsEdit(p, 5000);
    EXPECT_EQ(p.currentTimeMs, 1000u);
}

TEST(AnimationPanel, ListShowsAtMostTwoHundredMatches) {
    tavi::M2Model m = modelWithAnimations(250, 100);
    tavi::AnimationPlayer p(&m);
    p.nameResolver = [](uint16_t id) { return id % 2 ? std::string("Walk") : std::string("Stand"); };
    EXPECT_EQ(kesto::ui::matchingAnimations(p, "").size(), 200u);
    auto walks = kesto::ui::matchingAnimations(p, "WALK");
    ASSERT_EQ(walks.size(), 125u);  // 125 odd ids match, all within the limit
    EXPECT_EQ(walks[0], 1);
    EXPECT_TRUE(kesto::ui::matchingAnimations(p, "Run").empty());
}

TEST(CameraPanel, ExactDistanceOutsideItsRangeIsIgnored) {
    tavi::CameraController cam;
    cam.distance = 7.0f;
    for (float bad : {600.0f, 0.05f, 500.5f}) {
        EXPECT_FALSE(kesto::ui::applyExactDistance(cam, bad)) << bad;
        EXPECT_FLOAT_EQ(cam.distance, 7.0f);
    }
    EXPECT_TRUE(kesto::ui::applyExactDistance(cam, 0.1f));
    EXPECT_FLOAT_EQ(cam.distance, 0.1f);
    EXPECT_TRUE(kesto::ui::applyExactDistance(cam, 500.0f));
    EXPECT_NEAR(mg_vec3_length(mg_vec3_sub(cam.position, cam.target)), 500.0f, 0.01f);
}

TEST(MainUI, StatusIsCutAt255Characters) {
    kesto::ui::MainUI ui;
    EXPECT_STREQ(ui.status, "Ready");
    std::string longText(400, 'x');
    ui.setStatus(longText.c_str());
    EXPECT_EQ(std::strlen(ui.status), 255u);
}

TEST(MainUI, ViewportRectangleLiesBetweenTheShownWindows) {
    auto both = kesto::ui::computeViewportRect(1280, 720, 20, true, true);
    EXPECT_FLOAT_EQ(both.x, 280);
    EXPECT_FLOAT_EQ(both.w, 1280 - 280 - 310);
    EXPECT_FLOAT_EQ(both.h, 720 - 20 - 22);
    auto inspectorOnly = kesto::ui::computeViewportRect(1280, 720, 20, false, true);
    EXPECT_FLOAT_EQ(inspectorOnly.x, 0);
    EXPECT_FLOAT_EQ(inspectorOnly.w, 1280 - 310);
    EXPECT_FLOAT_EQ(kesto::ui::computeViewportRect(1280, 720, 20, false, false).w, 1280);
    EXPECT_LT(kesto::ui::computeViewportRect(1280, 30, 20, true, true).h, 0);  // too small a window
}

TEST(MainUI, SavedCharactersAreChrStemsInByteOrder) {
    qvtest::TempDir dir;
    for (const char* f : {"hero.chr", "Zed.chr", "alpha.chr", "LOUD.CHR", "old.chr.bak", "notes.txt"}) dir.write(f, "x");
    EXPECT_EQ(kesto::ui::listCharacterConfigs(dir.str()), (std::vector<std::string>{"Zed", "alpha", "hero"}));
    EXPECT_TRUE(kesto::ui::listCharacterConfigs(dir.str() + "/missing").empty());
}

namespace {
bool popupOpen() { return !GImGui->OpenPopupStack.empty(); }
}  // namespace

// The whole editor layout through real interface frames (no GPU): inspector sections with a
// player and a camera, the save popup's Enter handling and the About box.
TEST(MainUI, FramesDrawAndTheSavePopupHandlesEnter) {
    mg_window_state_t* ws = mg_window_state();
    const mg_window_state_t saved0 = *ws;
    ws->width = 1280;
    ws->height = 720;
    ws->dt = 1.0f / 60.0f;
    tavi::M2Model m = modelWithAnimations(3, 1000);
    tavi::AnimationPlayer player(&m);
    tavi::CameraController cam;
    kesto::ui::MainUI ui;
    ui.setAnimPlayer(&player);
    ui.setCamera(&cam);
    std::vector<std::string> saved;
    ui.onSaveCharacter = [&](const std::string& path) { saved.push_back(path); };
    qvtest::ImGuiDriver driver([&] { ui.draw(); });
    driver.frames(3);
    EXPECT_GT(ui.menuBarHeight, 0.0f);
    EXPECT_FLOAT_EQ(ui.viewportRect.x, 280.0f);

    ui.saveRequested = true;
    driver.frames(2);
    ASSERT_TRUE(popupOpen());
    driver.press(qvtest::ImGuiDriver::KEY_ENTER);  // empty name: closes without saving
    driver.frames(1);
    EXPECT_FALSE(popupOpen());
    EXPECT_TRUE(saved.empty());

    ui.charactersDir = "chars";
    ui.saveRequested = true;
    driver.frames(2);
    driver.type("hero");
    driver.press(qvtest::ImGuiDriver::KEY_ENTER);
    driver.frames(1);
    EXPECT_EQ(saved, (std::vector<std::string>{"chars/hero.chr"}));
    EXPECT_STREQ(ui.status, "Saved: chars/hero.chr");
    EXPECT_FALSE(popupOpen());

    ui.aboutRequested = true;
    driver.frames(2);
    EXPECT_TRUE(popupOpen());
    EXPECT_FALSE(ui.aboutRequested);
    *ws = saved0;
}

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
#include "ui/Theme.h"

#include <functional>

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

namespace {

// The editor layout in a real interface frame with a player and a camera, and helpers to reach
// widgets inside the inspector's tab bars (a tab item seeds the IDs of what it holds).
struct EditorFrames {
    EditorFrames() : model(modelWithAnimations(50, 1000)), player(&model), saved(*mg_window_state()) {
        mg_window_state_t* ws = mg_window_state();
        ws->width = 1280;
        ws->height = 720;
        ws->dt = 1.0f / 60.0f;
        ui.setAnimPlayer(&player);
        ui.setCamera(&cam);
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_Escape] = KEY_ESCAPE;
        driver.frames(3);
        inspector = qvtest::ImGuiDriver::window("Inspector");
    }
    ~EditorFrames() { *mg_window_state() = saved; }

    ImGuiID tab(const char* tabBar, const char* label) const {
        return ImHashStr(label, 0, qvtest::ImGuiDriver::idOf(inspector, tabBar));
    }
    ImGuiID inTab(const char* tabBar, const char* tabLabel, const char* label) const {
        return ImHashStr(label, 0, tab(tabBar, tabLabel));
    }
    void clickAt(ImVec2 p) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = p;
        driver.frame();
        io.MouseDown[0] = true;
        driver.frame();
        io.MouseDown[0] = false;
        driver.frame();
    }
    // Clicks into a number field, erases what it shows and types `text` one key per frame,
    // calling `eachKey` after every frame.
    void retype(ImGuiID field, const char* text, const std::function<void()>& eachKey) {
        ASSERT_TRUE(driver.click(inspector, field));
        driver.press(qvtest::ImGuiDriver::KEY_END);
        for (int i = 0; i < 12; ++i) driver.press(qvtest::ImGuiDriver::KEY_BACKSPACE);
        for (const char* c = text; *c; ++c) {
            const char one[2] = {*c, 0};
            driver.type(one);
            eachKey();
        }
    }

    static constexpr int KEY_ESCAPE = 12;
    tavi::M2Model model;
    tavi::AnimationPlayer player;
    tavi::CameraController cam;
    kesto::ui::MainUI ui;
    qvtest::ImGuiDriver driver{[this] { ui.draw(); }};
    ImGuiWindow* inspector = nullptr;
    const mg_window_state_t saved;
};

}  // namespace

// Typing 600 into "Exact Dist" went through 6 and 60 on the way; a value applies when the
// edit ends (Enter, a click elsewhere, a step button) and is range-checked then.
TEST(CameraPanel, ExactDistAppliesTheFinishedValueOnly) {
    EditorFrames e;
    e.cam.distance = 7.0f;
    ASSERT_TRUE(e.driver.click(e.inspector, e.tab("##camTabs", "Manual")));
    const ImGuiID field = e.inTab("##camTabs", "Manual", "##exactDist");
    e.retype(field, "600", [&] { EXPECT_FLOAT_EQ(e.cam.distance, 7.0f) << "applied while typing"; });
    e.driver.press(qvtest::ImGuiDriver::KEY_ENTER);
    EXPECT_FLOAT_EQ(e.cam.distance, 7.0f) << "600 lies outside 0.1 .. 500";

    e.retype(field, "12", [&] { EXPECT_FLOAT_EQ(e.cam.distance, 7.0f); });
    e.driver.press(qvtest::ImGuiDriver::KEY_ENTER);
    EXPECT_FLOAT_EQ(e.cam.distance, 12.0f);

    e.retype(field, "30", [&] { EXPECT_FLOAT_EQ(e.cam.distance, 12.0f); });
    e.clickAt(ImVec2(600, 400));  // the viewport: the field loses focus
    EXPECT_FLOAT_EQ(e.cam.distance, 30.0f);

    e.retype(field, "99", [] {});
    e.driver.press(EditorFrames::KEY_ESCAPE);
    e.driver.frames(2);
    EXPECT_FLOAT_EQ(e.cam.distance, 30.0f) << "Escape takes the edit back";

    ASSERT_TRUE(e.driver.click(e.inspector, ImHashStr("+", 0, field)));
    EXPECT_NEAR(e.cam.distance, 30.1f, 1e-4f) << "a step applies at once";
    EXPECT_NEAR(mg_vec3_length(mg_vec3_sub(e.cam.position, e.cam.target)), 30.1f, 1e-3f);
}

TEST(AnimationPanel, FrameMsAppliesTheFinishedValueOnly) {
    EditorFrames e;
    e.player.setCurrentTimeMs(400);
    ASSERT_FALSE(e.player.paused);
    const ImGuiID field = e.inTab("##animTabs", "Playback", "##frameMs");
    ASSERT_TRUE(e.driver.click(e.inspector, field));
    e.clickAt(ImVec2(600, 400));  // in and out again without typing: no edit
    EXPECT_FALSE(e.player.paused);
    EXPECT_EQ(e.player.currentTimeMs, 400u);

    e.retype(field, "9", [] {});
    e.driver.press(EditorFrames::KEY_ESCAPE);
    e.driver.frames(2);
    EXPECT_FALSE(e.player.paused) << "Escape drops the edit";
    EXPECT_EQ(e.player.currentTimeMs, 400u);
    e.retype(field, "750", [&] {
        EXPECT_EQ(e.player.currentTimeMs, 400u) << "applied while typing";
        EXPECT_FALSE(e.player.paused);
    });
    e.driver.press(qvtest::ImGuiDriver::KEY_ENTER);
    EXPECT_EQ(e.player.currentTimeMs, 750u);
    EXPECT_TRUE(e.player.paused);

    e.retype(field, "-50", [] {});
    e.clickAt(ImVec2(600, 400));
    EXPECT_EQ(e.player.currentTimeMs, 0u) << "clamped to the animation";
}

// The animation list is a region of bounded height: the Camera section below it stays on screen.
TEST(AnimationPanel, TheAnimationListLeavesTheCameraSectionInView) {
    EditorFrames e;
    ASSERT_TRUE(e.driver.click(e.inspector, e.tab("##animTabs", "Animations")));
    e.driver.frames(2);
    char name[256];
    const ImGuiID listId = e.inTab("##animTabs", "Animations", "##animlist");
    ImFormatString(name, sizeof name, "%s/%s_%08X", e.inspector->Name, "##animlist", listId);
    ImGuiWindow* list = ImGui::FindWindowByName(name);
    ASSERT_TRUE(list && list->Active);
    EXPECT_FLOAT_EQ(list->Size.y, 200.0f);
    EXPECT_GT(list->ContentSize.y, list->Size.y) << "50 rows scroll inside the region";
    auto camera = e.driver.hoverRect(e.inspector, qvtest::ImGuiDriver::idOf(e.inspector, "Camera"));
    ASSERT_TRUE(camera) << "the Camera header is out of reach";
    EXPECT_LT(camera->Max.y, e.inspector->Rect().Max.y);
}

// Side windows and status bar grow with the interface scale and, in a narrow window, shrink
// together so that they never overlap and the viewport keeps 30 % of the width.
TEST(MainUI, LayoutScalesAndYieldsToTheViewport) {
    const struct {
        float width, height, scale;
        bool hierarchy, inspector;
        float left, right, status;
    } cases[] = {
        {1280, 720, 1.0f, true, true, 280, 310, 22},
        {900, 600, 1.0f, true, true, 280, 310, 22},
        {500, 300, 1.0f, true, true, 166, 183, 22},  // 350 pixels shared 280 : 310, whole pixels
        {500, 300, 1.0f, false, true, 0, 310, 22},
        {1280, 720, 1.5f, true, true, 420, 465, 33},
        {1280, 720, 3.0f, true, true, 425, 470, 66},  // 896 shared 840 : 930
        {0, 0, 1.0f, true, true, 0, 0, 22},
    };
    for (const auto& c : cases) {
        auto l = kesto::ui::computeEditorLayout(c.width, c.height, 20, c.hierarchy, c.inspector, c.scale);
        const std::string what = std::to_string(int(c.width)) + "x" + std::to_string(int(c.height)) + " at " +
                                 std::to_string(c.scale);
        EXPECT_NEAR(l.leftWidth, c.left, 0.01f) << what;
        EXPECT_NEAR(l.rightWidth, c.right, 0.01f) << what;
        EXPECT_FLOAT_EQ(l.statusBarHeight, c.status) << what;
        EXPECT_FLOAT_EQ(l.viewport.x, l.leftWidth) << what;
        EXPECT_FLOAT_EQ(l.viewport.y, 20) << what;
        EXPECT_NEAR(l.viewport.w, c.width - c.left - c.right, 0.01f) << what;
        EXPECT_FLOAT_EQ(l.viewport.h, c.height - 20 - c.status) << what;
    }
}

namespace {
struct ScaleForTest {
    explicit ScaleForTest(float s) {
        tavi::ui::setInterfaceScale(s);
        ImGui::GetStyle().ScaleAllSizes(s);
        ImGui::GetIO().FontGlobalScale = s;
    }
    ~ScaleForTest() { tavi::ui::setInterfaceScale(1.0f); }
};
}  // namespace

// At scale 1.5 the preset captions fit their buttons; at 3 the status line fits its bar; in a
// 500 x 300 window the Inspector no longer covers the Hierarchy.
TEST(MainUI, FramesAtLargeScalesAndInSmallWindows) {
    {
        EditorFrames e;
        ScaleForTest scale(1.5f);
        e.ui.showCharacter = e.ui.showAnimation = false;  // the camera section at the top
        e.driver.frames(3);
        for (const char* caption : {"3/4 F-L", "B-Right", "Front", "NW"}) {
            auto r = e.driver.hoverRect(e.inspector, e.inTab("##camTabs", "Presets", caption));
            ASSERT_TRUE(r) << caption;
            EXPECT_GE(r->GetWidth() + 1.0f, ImGui::CalcTextSize(caption).x + 2 * ImGui::GetStyle().FramePadding.x)
                << caption << " is cut off";
        }
    }
    {
        EditorFrames e;
        ScaleForTest scale(3.0f);
        e.driver.frames(3);
        ImGuiWindow* bar = qvtest::ImGuiDriver::window("##statusbar");
        ASSERT_TRUE(bar);
        EXPECT_FLOAT_EQ(bar->Rect().Min.y, 720 - 66);
        EXPECT_FLOAT_EQ(bar->Rect().Max.y, 720);
        EXPECT_EQ(bar->ScrollMax.y, 0.0f) << "the status text is clipped";
        EXPECT_FLOAT_EQ(e.ui.viewportRect.h, 720 - e.ui.menuBarHeight - 66);
    }
    {
        EditorFrames e;
        mg_window_state()->width = 500;
        mg_window_state()->height = 300;
        ImGui::GetIO().DisplaySize = ImVec2(500, 300);
        e.driver.frames(3);
        ImGuiWindow* hierarchy = qvtest::ImGuiDriver::window("Hierarchy");
        ASSERT_TRUE(hierarchy && e.inspector);
        EXPECT_LE(hierarchy->Rect().Max.x, e.inspector->Rect().Min.x);
        EXPECT_FLOAT_EQ(e.ui.viewportRect.x, hierarchy->Rect().Max.x);
        EXPECT_FLOAT_EQ(e.ui.viewportRect.x + e.ui.viewportRect.w, e.inspector->Rect().Min.x);
        EXPECT_FLOAT_EQ(e.ui.viewportRect.w, 151.0f);
        auto scene = e.ui.sceneViewport(500, 300);
        EXPECT_FLOAT_EQ(scene.x, e.ui.viewportRect.x);
        EXPECT_FLOAT_EQ(scene.w, e.ui.viewportRect.w);
    }
}

// Ctrl+S and Ctrl+O open the popups their menu items open, but not while a text field has the
// keyboard (the keys belong to the text then) or a popup is already open.
TEST(MainUI, CtrlSAndCtrlOOpenTheCharacterPopups) {
    EditorFrames e;
    qvtest::TempDir dir;
    dir.write("hero.chr", "x");
    e.ui.charactersDir = dir.str();
    auto popupShown = [](const char* name) {
        ImGuiWindow* w = qvtest::ImGuiDriver::window(name);
        return w && w->Active;
    };
    ImGuiIO& io = ImGui::GetIO();
    constexpr int KEY_O = 'O', KEY_S = 'S';

    std::strcpy(e.ui.configName, "old");
    io.KeyCtrl = true;
    e.driver.press(KEY_S);
    io.KeyCtrl = false;
    e.driver.frames(2);
    EXPECT_TRUE(popupShown("Save Character"));
    EXPECT_STREQ(e.ui.configName, "");
    io.KeyCtrl = true;
    e.driver.press(KEY_O);  // a popup is open: nothing more opens
    io.KeyCtrl = false;
    e.driver.frames(2);
    EXPECT_FALSE(popupShown("Load Character"));
    e.driver.press(qvtest::ImGuiDriver::KEY_ENTER);  // empty name: closes
    e.driver.frames(2);
    ASSERT_FALSE(popupShown("Save Character"));

    io.KeyCtrl = true;
    e.driver.press(KEY_O);
    io.KeyCtrl = false;
    e.driver.frames(2);
    EXPECT_TRUE(popupShown("Load Character"));
    EXPECT_EQ(e.ui.configList, std::vector<std::string>{"hero"});
    ImGuiWindow* load = qvtest::ImGuiDriver::window("Load Character");
    ASSERT_TRUE(e.driver.click(load, qvtest::ImGuiDriver::idOf(load, "Cancel")));
    e.driver.frames(2);
    ASSERT_FALSE(popupShown("Load Character"));

    // In a text field Ctrl+S is the field's, and S alone opens nothing either.
    ASSERT_TRUE(e.driver.click(e.inspector, e.inTab("##animTabs", "Playback", "##frameMs")));
    io.KeyCtrl = true;
    e.driver.press(KEY_S);
    io.KeyCtrl = false;
    e.driver.press(KEY_S);
    e.driver.frames(2);
    EXPECT_FALSE(popupShown("Save Character"));
}

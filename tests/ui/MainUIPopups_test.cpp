// The load popup of the editor layout through real interface frames: the listed names, "Load"
// disabled until a name is picked, a click then "Load", and a double click that loads at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "minigl/mg_window.h"
#include "support/ImGuiDriver.h"
#include "support/TestSupport.h"
#include "ui/MainUI.h"

using qvtest::ImGuiDriver;

namespace {

// Shared setup for the tests of a filled popup: every driver frame draws the whole UI, and the
// load callback only records paths, so a test can check exactly what was asked for and how often.
struct LoadPopupFrames : ::testing::Test {
    // Copied before SetUp overwrites the size, since the window state is global and TearDown must
    // put it back for later tests.
    mg_window_state_t saved = *mg_window_state();
    kesto::ui::MainUI ui;
    std::vector<std::string> loaded;
    // Declared after ui, so it is destroyed first and its callback never outlives the object it
    // draws.
    ImGuiDriver driver{[this] { ui.draw(); }};

    void SetUp() override {
        mg_window_state()->width = 1280;
        mg_window_state()->height = 720;
        ui.onLoadCharacter = [this](const std::string& path) { loaded.push_back(path); };
        ui.charactersDir = "saved";
        ui.configList = {"Zed", "alpha", "hero"};
        ui.loadRequested = true;
        driver.frames(3);
    }
    void TearDown() override { *mg_window_state() = saved; }
    ImGuiWindow* popup() const { return ImGuiDriver::window("Load Character"); }
    ImGuiWindow* list() const { return ImGuiDriver::childWindow(popup(), "##configlist"); }
    // Asks ImGui's own popup stack, so it is true while any popup is open, not just this one.
    static bool open() { return !GImGui->OpenPopupStack.empty(); }
};

}  // namespace

TEST_F(LoadPopupFrames, LoadIsDisabledUntilANameIsPickedThenLoadsIt) {
    ASSERT_TRUE(popup() && list());
    ASSERT_TRUE(open());
    // The click must land on the button, so the empty list below shows that the button did
    // nothing, not that it was missed.
    ASSERT_TRUE(driver.click(popup(), ImGuiDriver::idOf(popup(), "Load")));
    EXPECT_TRUE(loaded.empty()) << "nothing selected";
    EXPECT_TRUE(open());

    ASSERT_TRUE(driver.click(list(), ImGuiDriver::idOf(list(), "hero")));
    // "hero" is the third name in configList, hence index 2.
    EXPECT_EQ(ui.configSelected, 2);
    EXPECT_TRUE(loaded.empty()) << "a single click only selects";
    ASSERT_TRUE(driver.click(popup(), ImGuiDriver::idOf(popup(), "Load")));
    EXPECT_EQ(loaded, (std::vector<std::string>{"saved/hero.chr"}));
    EXPECT_STREQ(ui.status, "Loaded: hero");
    EXPECT_FALSE(open());
}

TEST_F(LoadPopupFrames, ADoubleClickLoadsAtOnce) {
    ASSERT_TRUE(popup() && list());
    auto at = driver.find(list(), ImGuiDriver::idOf(list(), "Zed"));
    ASSERT_TRUE(at);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = *at;
    // Press and release each get their own frame, because ImGui detects clicks from changes of
    // MouseDown between frames.
    for (int click = 0; click < 2; ++click) {
        io.MouseDown[0] = true;
        driver.frame();
        io.MouseDown[0] = false;
        driver.frame();
    }
    // One entry, not two: the pair of clicks loads once.
    EXPECT_EQ(loaded, (std::vector<std::string>{"saved/Zed.chr"}));
    EXPECT_FALSE(open());
}

TEST(MainUIPopups, AnEmptyListSaysSoAndCancelCloses) {
    mg_window_state_t saved = *mg_window_state();
    mg_window_state()->width = 1280;
    mg_window_state()->height = 720;
    // configList is left unfilled here, unlike in the fixture.
    kesto::ui::MainUI ui;
    int calls = 0;
    ui.onLoadCharacter = [&](const std::string&) { ++calls; };
    ImGuiDriver driver([&] { ui.draw(); });
    ui.loadRequested = true;
    driver.frames(3);
    ImGuiWindow* popup = ImGuiDriver::window("Load Character");
    ASSERT_TRUE(popup);
    EXPECT_FALSE(ImGuiDriver::childWindow(popup, "##configlist")) << "no list without names";
    ASSERT_TRUE(driver.click(popup, ImGuiDriver::idOf(popup, "Cancel")));
    EXPECT_TRUE(GImGui->OpenPopupStack.empty());
    EXPECT_EQ(calls, 0);
    *mg_window_state() = saved;
}

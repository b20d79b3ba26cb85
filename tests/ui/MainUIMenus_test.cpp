// The editor layout's ways to the files and to help, through real interface frames: the status
// line of an export with its "Open Folder" button, a line too long for the bar shown whole in a
// tooltip, File > Open Export Folder, Help > Open Log, and Help > Controls with the bindings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "minigl/mg_window.h"
#include "support/ImGuiDriver.h"
#include "ui/MainUI.h"

using qvtest::ImGuiDriver;

namespace {

struct MenuFrames : ::testing::Test {
    mg_window_state_t saved = *mg_window_state();
    kesto::ui::MainUI ui;
    std::vector<std::string> calls;
    ImGuiDriver driver{[this] { ui.draw(); }};

    void SetUp() override {
        mg_window_state()->width = 1280;
        mg_window_state()->height = 720;
        ui.onOpenExportFolder = [this] { calls.push_back("export folder"); };
        ui.onOpenLog = [this] { calls.push_back("log"); };
        ui.onOpenFolderOf = [this](const std::string& folder) { calls.push_back("folder " + folder); };
        driver.frames(2);
    }
    void TearDown() override { *mg_window_state() = saved; }

    static ImGuiWindow* statusBar() { return ImGuiDriver::window("##statusbar"); }
    // A menu of the main menu bar opened, then its item chosen.
    bool choose(const char* menu, const char* item) {
        ImGuiWindow* bar = ImGuiDriver::window("##MainMenuBar");
        if (!bar || !driver.click(bar, ImHashStr(menu, 0, ImHashStr("##menubar", 0, bar->ID)))) return false;
        ImGuiWindow* open = ImGuiDriver::window("##Menu_00");
        return open && open->Active && driver.click(open, ImGuiDriver::idOf(open, item));
    }
    // The tooltip's width while the mouse rests on the item; 0 for none.
    float tooltipOver(ImGuiWindow* win, ImGuiID id) {
        EXPECT_TRUE(driver.find(win, id)) << "the item is not on screen";
        driver.frame();
        const ImGuiWindow* tip = ImGuiDriver::window("##Tooltip_00");
        const float width = tip && tip->Active ? tip->ContentSize.x : 0.0f;
        ImGui::GetIO().MousePos = ImVec2(-1, -1);
        driver.frames(2);
        return width;
    }
};

}  // namespace

TEST_F(MenuFrames, AnExportsStatusLineHasAButtonToItsFolderUntilTheNextLine) {
    const ImGuiID button = ImGuiDriver::idOf(statusBar(), "Open Folder");
    EXPECT_FALSE(driver.find(statusBar(), button)) << "no export yet";
    ui.setStatus("Exported: /home/u/exports/Wolf/Wolf.png");
    ui.setStatusFolder("/home/u/exports/Wolf");
    driver.frames(2);
    EXPECT_NEAR(tooltipOver(statusBar(), button), ImGui::CalcTextSize("/home/u/exports/Wolf").x, 1.0f);
    ASSERT_TRUE(driver.click(statusBar(), button));
    EXPECT_EQ(calls, std::vector<std::string>{"folder /home/u/exports/Wolf"});
    ui.setStatus("Model loaded: Bear");
    driver.frames(2);
    EXPECT_FALSE(driver.find(statusBar(), button)) << "the line speaks of no files";
}

// A line longer than the bar is cut before the button, and shows whole while hovered.
TEST_F(MenuFrames, AStatusLineCutOffShowsWholeInATooltip) {
    const std::string line = "Exported batch: /" + std::string(200, 'd') + "/Wolf_batch.png";
    for (const std::string& text : {line, std::string("Exported: /short/Wolf.png")}) {
        ui.setStatus(text.c_str());
        ui.setStatusFolder("/short");
        driver.frames(2);
        const ImVec2 over(statusBar()->Pos.x + 40, statusBar()->Pos.y + statusBar()->Size.y / 2);
        ImGui::GetIO().MousePos = over;
        driver.frames(2);
        const ImGuiWindow* tip = ImGuiDriver::window("##Tooltip_00");
        const bool shown = tip && tip->Active;
        EXPECT_EQ(shown, text == line) << text;
        if (shown) {
            EXPECT_NEAR(tip->ContentSize.x, ImGui::CalcTextSize(text.c_str()).x, 1.0f);
        }
        ImGui::GetIO().MousePos = ImVec2(-1, -1);
        driver.frames(2);
    }
}

TEST_F(MenuFrames, FileAndHelpOpenTheExportFolderAndTheLog) {
    ASSERT_TRUE(choose("File", "Open Export Folder"));
    ASSERT_TRUE(choose("Help", "Open Log"));
    EXPECT_EQ(calls, (std::vector<std::string>{"export folder", "log"}));
}

TEST_F(MenuFrames, HelpControlsListsWhatTheMouseDoesInTheScene) {
    ASSERT_TRUE(choose("Help", "Controls"));
    driver.frames(2);
    const ImGuiWindow* popup = ImGuiDriver::window("Controls");
    ASSERT_TRUE(popup && popup->Active);
    const std::string drawn = ImGuiDriver::glyphsDrawnBy(popup);
    // Each input with its action on its row (the text reads without blanks).
    for (const char* row : {"LeftdragOrbitaroundthetarget", "RightdragOrbitaroundthetarget", "MiddledragPan",
                            "WheelZoominandout", "Keys(thecamerahasnone):"})
        EXPECT_NE(drawn.find(row), std::string::npos) << row << " in " << drawn;
    ASSERT_TRUE(driver.click(ImGuiDriver::window("Controls"), ImGuiDriver::idOf(popup, "Close")));
    EXPECT_TRUE(GImGui->OpenPopupStack.empty());
}

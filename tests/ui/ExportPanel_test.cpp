// The export panel through real interface frames with simulated mouse and keyboard input: the
// clamped custom cell size (applied when the edit is finished) and its accent background, the
// output sizes the tabs show, the format each tab and mode selects, the export button with and
// without a model; and the main interface's preview frame and clear bars.
#include "ui/ExportPanel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "minigl/mg_window.h"
#include "support/ImGuiDriver.h"
#include "ui/MainUI.h"
#include "ui/Theme.h"

using kesto::ui::ExportFormat;
using kesto::ui::ExportPanel;
using kesto::ui::ExportSettings;
using qvtest::ImGuiDriver;

namespace {

// The ID of the tab labelled `name` in whichever tab bar holds it.
ImGuiID tabId(const char* name) {
    ImPool<ImGuiTabBar>& bars = GImGui->TabBars;
    for (int n = 0; n < bars.GetMapSize(); ++n)
        if (ImGuiTabBar* bar = bars.TryGetMapData(n))
            for (const ImGuiTabItem& tab : bar->Tabs)
                if (std::string(bar->GetTabName(&tab)) == name) return tab.ID;
    return 0;
}

// The bounding box of the vertices that `win` filled in the accent colour between `top` and
// `bottom` (empty when none). Above and below the cell-size chooser chosen radio buttons are lit.
ImRect accentBox(const ImGuiWindow* win, float top, float bottom) {
    const ImU32 accent = ImGui::ColorConvertFloat4ToU32(tavi::ui::colors::accent);
    ImRect box(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const ImDrawVert& v : win->DrawList->VtxBuffer)
        if (v.col == accent && v.pos.y >= top && v.pos.y <= bottom) box.Add(v.pos);
    return box;
}

struct ExportPanelFrames : ::testing::Test {
    ExportPanel panel;
    std::vector<ExportSettings> exported;
    std::string shown;  // the text the panel drew in the last frame
    ImGuiDriver ui{[this] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(310, 700));
        ImGui::Begin("Export", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::LogToBuffer();
        panel.drawContents();
        shown = GImGui->LogBuffer.c_str();
        ImGui::LogFinish();
        ImGui::End();
    }};

    static constexpr int KEY_ESCAPE = 4;  // beside the driver's own key indices

    void SetUp() override {
        panel.onExport = [this](const ExportSettings& s) { exported.push_back(s); };
        ImGui::GetIO().KeyMap[ImGuiKey_Escape] = KEY_ESCAPE;
        ui.frames(2);
    }
    ImGuiWindow* win() const { return ImGuiDriver::window("Export"); }
    // Opens the tab and gives it the frames a tab bar takes to switch.
    void open(const char* tab) {
        ASSERT_NE(tabId(tab), 0u) << tab;
        ASSERT_TRUE(ui.click(win(), tabId(tab))) << tab;
        ui.frames(2);
    }
    // A widget drawn directly inside the open tab `tab`.
    bool click(const char* tab, const char* label) { return ui.click(win(), ImHashStr(label, 0, tabId(tab))); }
    bool has(const std::string& text) const { return shown.find(text) != std::string::npos; }
    enum class End { Enter, Click, Escape };
    // Ends the edit of the active field with Enter, Escape, or a click on an empty part of the panel.
    void endEdit(End how) {
        if (how == End::Enter) {
            ui.press(ImGuiDriver::KEY_ENTER);
        } else if (how == End::Escape) {
            ui.press(KEY_ESCAPE);
            ui.frames(2);
        } else {
            ImGuiIO& io = ImGui::GetIO();
            io.MousePos = ImVec2(150, 690);
            io.MouseDown[0] = true;
            ui.frame();
            io.MouseDown[0] = false;
            io.MousePos = ImVec2(-1, -1);
            ui.frames(2);
        }
    }
};

}  // namespace

TEST_F(ExportPanelFrames, CustomCellSizeIsClampedWhenTheEditEndsAndLitWhenNoPresetMatches) {
    using End = ExportPanelFrames::End;
    struct Case {
        const char* tab;
        const char* preset;  // the tab's 64 button
        const char* field;
        const char* typed;
        End end;
        int cellSize;
        int fieldValue;
        bool fieldLit;
    } cases[] = {
        {"Strip", "64##cs", "##customcell", "5", End::Enter, 8, 8, true},
        {"Image", "64##pcs", "##pcustomcell", "4096", End::Enter, 2048, 2048, true},
        {"Batch", "64##bcs", "##bcustomcell", "300", End::Click, 300, 300, true},
        {"Strip", "64##cs", "##customcell", "256", End::Click, 256, 256, false},
        // Escape takes the typed text back and leaves the cell size alone.
        {"Image", "64##pcs", "##pcustomcell", "300", End::Escape, 64, 256, false},
        {"Batch", "64##bcs", "##bcustomcell", "5", End::Escape, 64, 256, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        open(c.tab);
        const auto presetAt = ui.find(win(), ImHashStr(c.preset, 0, tabId(c.tab)));
        ASSERT_TRUE(presetAt);
        const float top = presetAt->y - ImGui::GetFrameHeight();
        const auto fieldAt = ui.find(win(), ImHashStr(c.field, 0, tabId(c.tab)));
        ASSERT_TRUE(fieldAt);
        const float bottom = fieldAt->y + ImGui::GetFrameHeight();
        ASSERT_TRUE(click(c.tab, c.preset));
        EXPECT_EQ(panel.settings.cellSize, 64);
        EXPECT_LT(accentBox(win(), top, bottom).GetWidth(), 60) << "only the 64 button is lit";

        ASSERT_TRUE(click(c.tab, c.field));
        ui.type(c.typed);
        EXPECT_EQ(panel.settings.cellSize, 64) << "nothing applies while typing";
        endEdit(c.end);
        EXPECT_EQ(panel.settings.cellSize, c.cellSize);
        EXPECT_EQ(panel.customCellSize, c.fieldValue) << "the field shows the clamped value";
        const ImRect lit = accentBox(win(), top, bottom);
        ASSERT_GT(lit.GetWidth(), 0) << "a preset button or the field is lit";
        EXPECT_EQ(lit.GetWidth() > 150, c.fieldLit) << "the full-width custom field, not a button";
        EXPECT_LT(lit.GetHeight(), ImGui::GetFrameHeight() + 1);
    }
}

TEST_F(ExportPanelFrames, OutputSizeFollowsFramesLayoutAndCellSize) {
    open("Strip");
    ASSERT_TRUE(click("Strip", "512##cs"));
    EXPECT_TRUE(has("8192 x 512 px")) << shown;
    ASSERT_TRUE(click("Strip", "Grid Layout"));
    EXPECT_TRUE(panel.settings.gridLayout);
    EXPECT_TRUE(has("2048 x 2048 px  (4x4)")) << shown;
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(click("Strip", "<##Frames"));
    EXPECT_EQ(panel.settings.frames, 10);
    EXPECT_TRUE(has("2048 x 1536 px  (4x3)")) << shown;

    open("Batch");
    ASSERT_TRUE(click("Batch", "8 (+ diagonals)##bdir"));
    EXPECT_EQ(panel.settings.directions, 8);
    EXPECT_TRUE(has("5120 x 4096 px  (8 dirs x 10 frames)")) << shown;
    open("Image");
    EXPECT_TRUE(has("512 x 512 px")) << shown;

    // The same layout as the sprite exporter: 1 frame is one cell, 128 frames 12 x 11.
    struct Case {
        int frames, cellSize;
        bool grid;
        const char* text;
    } cases[] = {{1, 64, true, "64 x 64 px  (1x1)"},
                 {2, 64, true, "128 x 64 px  (2x1)"},
                 {128, 2048, true, "24576 x 22528 px  (12x11)"},
                 {128, 2048, false, "262144 x 2048 px"}};
    for (const Case& c : cases) EXPECT_EQ(kesto::ui::stripOutputSize(c.frames, c.cellSize, c.grid), c.text);
}

TEST_F(ExportPanelFrames, EachTabAndModeSelectsItsFormatAndGltfKeepsItsMode) {
    EXPECT_EQ(panel.settings.format, ExportFormat::Png) << "the first tab is open";
    struct Step {
        const char* tab;
        const char* radio;  // null: only the tab
        ExportFormat format;
    } steps[] = {
        {"Strip", nullptr, ExportFormat::Strip},
        {"Batch", nullptr, ExportFormat::Batch},
        {"Animated", nullptr, ExportFormat::Animated},
        {"Batch", nullptr, ExportFormat::Batch},
        {"3D", nullptr, ExportFormat::Obj},
        {"glTF", nullptr, ExportFormat::GltfStatic},
        {"glTF", "Animation only (retarget)", ExportFormat::GltfAnimOnly},
        {"IMR", nullptr, ExportFormat::ImrFull},
        {"IMR", "Static (bind pose)", ExportFormat::ImrStatic},
        {"glTF", nullptr, ExportFormat::GltfAnimOnly},
        {"glTF", "Animated (mesh + anim)", ExportFormat::GltfAnimated},
        {"IMR", nullptr, ExportFormat::ImrStatic},
        {"IMR", "Animation only", ExportFormat::ImrAnimOnly},
        {"glTF", nullptr, ExportFormat::GltfAnimated},
        {"OBJ", nullptr, ExportFormat::Obj},
        {"2D", nullptr, ExportFormat::Batch},  // the 2D bar keeps its last tab
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.tab) + (s.radio ? std::string(" / ") + s.radio : ""));
        open(s.tab);
        if (s.radio) {
            ASSERT_TRUE(click(s.tab, s.radio));
            ui.frame();
        }
        EXPECT_EQ(panel.settings.format, s.format);
    }
    EXPECT_EQ(panel.settings.gltfMode, 1);
    EXPECT_EQ(panel.settings.imrMode, 2);
}

// WebP by default; GIF adds its dither choice; one file or one per direction with the sheet's
// camera style; loops forever unless a number of plays is set.
TEST_F(ExportPanelFrames, TheAnimatedTabChoosesFormatViewsLoopAndDither) {
    using kesto::ui::AnimatedType;
    open("Animated");
    EXPECT_EQ(panel.settings.format, ExportFormat::Animated);
    EXPECT_EQ(panel.settings.animatedType, AnimatedType::WebP);
    EXPECT_TRUE(has("128 x 128 px, 16 frames")) << shown;
    EXPECT_FALSE(ui.find(win(), ImHashStr("Dither", 0, tabId("Animated")))) << "WebP is lossless";
    EXPECT_FALSE(ui.find(win(), ImHashStr("Frontal##astyle", 0, tabId("Animated")))) << "one file: the current view";
    ASSERT_TRUE(click("Animated", "GIF##atype"));
    ui.frame();
    EXPECT_EQ(panel.settings.animatedType, AnimatedType::Gif);
    ASSERT_TRUE(click("Animated", "Dither"));
    EXPECT_TRUE(panel.settings.gifDither);
    ASSERT_TRUE(click("Animated", "8 files##adir"));
    ui.frame();
    EXPECT_EQ(panel.settings.animatedDirections, 8);
    EXPECT_EQ(panel.settings.directions, 4) << "the sheet's own choice stays";
    ASSERT_TRUE(click("Animated", "Frontal##astyle"));
    EXPECT_FALSE(panel.settings.isometric);
    ASSERT_TRUE(click("Animated", "64##acs"));
    EXPECT_TRUE(has("64 px, 8 files x 16 frames")) << shown;
    EXPECT_EQ(panel.settings.loopCount, 0);
    EXPECT_FALSE(ui.find(win(), ImHashStr("Plays", 0, tabId("Animated")))) << "forever";
    ASSERT_TRUE(click("Animated", "Loop Forever"));
    ui.frame();
    EXPECT_EQ(panel.settings.loopCount, 1);
    ASSERT_TRUE(click("Animated", ">##Plays"));
    EXPECT_EQ(panel.settings.loopCount, 2);
    panel.hasModel = true;
    ui.frames(2);
    ASSERT_TRUE(ui.click(win(), ImGuiDriver::idOf(win(), "Export##run")));
    ASSERT_EQ(exported.size(), 1u);
    EXPECT_EQ(exported[0].format, ExportFormat::Animated);
    EXPECT_EQ(exported[0].animatedType, AnimatedType::Gif);
    EXPECT_EQ(exported[0].animatedDirections, 8);
    EXPECT_EQ(exported[0].loopCount, 2);
    EXPECT_EQ(exported[0].cellSize, 64);
}

TEST_F(ExportPanelFrames, AllAnimationsIsAGltfChoiceForAnimatedExportsOnly) {
    open("3D");
    open("glTF");
    EXPECT_FALSE(panel.settings.gltfAllAnimations);
    ASSERT_TRUE(click("glTF", "All animations"));
    EXPECT_FALSE(panel.settings.gltfAllAnimations) << "disabled for a static export";
    ASSERT_TRUE(click("glTF", "Animated (mesh + anim)"));
    ASSERT_TRUE(click("glTF", "All animations"));
    EXPECT_TRUE(panel.settings.gltfAllAnimations);
}

// Supersampling is a choice of every 2D tab; the frame description only of strips and sheets.
TEST_F(ExportPanelFrames, SupersampleAndSheetJsonAreChosenInThe2DTabs) {
    EXPECT_EQ(panel.settings.supersample, 1);
    EXPECT_TRUE(panel.settings.writeSheetMetadata);
    open("Image");
    ASSERT_TRUE(click("Image", "4x"));
    EXPECT_EQ(panel.settings.supersample, 4);
    EXPECT_FALSE(ui.find(win(), ImHashStr("Sheet JSON", 0, tabId("Image")))) << "a single image has no frames";
    open("Strip");
    ASSERT_TRUE(click("Strip", "2x"));
    EXPECT_EQ(panel.settings.supersample, 2);
    ASSERT_TRUE(click("Strip", "Sheet JSON"));
    EXPECT_FALSE(panel.settings.writeSheetMetadata);
    open("Batch");
    ASSERT_TRUE(click("Batch", "Sheet JSON"));
    EXPECT_TRUE(panel.settings.writeSheetMetadata);
    ASSERT_TRUE(click("Batch", "1x"));
    EXPECT_EQ(panel.settings.supersample, 1);
}

TEST_F(ExportPanelFrames, TheButtonExportsTheRecordOnlyWithAModel) {
    const ImGuiID disabled = ImGuiDriver::idOf(win(), "Export (no model)");
    const ImGuiID enabled = ImGuiDriver::idOf(win(), "Export##run");
    EXPECT_TRUE(has("Export (no model)")) << shown;
    ASSERT_TRUE(ui.find(win(), disabled));
    EXPECT_TRUE(GImGui->HoveredIdDisabled);
    ASSERT_TRUE(ui.click(win(), disabled));
    EXPECT_TRUE(exported.empty());
    EXPECT_FALSE(ui.find(win(), enabled));

    panel.hasModel = true;
    open("Strip");
    ASSERT_TRUE(click("Strip", "Grid Layout"));
    ASSERT_TRUE(ui.click(win(), enabled));
    ASSERT_EQ(exported.size(), 1u);
    EXPECT_EQ(exported[0].format, ExportFormat::Strip);
    EXPECT_TRUE(exported[0].gridLayout);
    EXPECT_EQ(exported[0].frames, 16);
    EXPECT_EQ(exported[0].cellSize, 128);
    EXPECT_FALSE(has("Export (no model)")) << shown;
}

namespace {

// What the main interface showed in the frame it drew last: vertices of the foreground list in
// the preview frame's green, whether the status bar was drawn clear (nothing but its text: the
// menu bar uses the same condition), and the vertices of the status line's text.
struct MainUIFrame {
    int frameVertices = 0;
    bool barsClear = false;
    int statusTextVertices = 0;
};

MainUIFrame lastMainUIFrame() {
    MainUIFrame result;
    const ImU32 green = IM_COL32(87, 166, 74, 200);
    for (const ImDrawVert& v : ImGui::GetForegroundDrawList()->VtxBuffer) result.frameVertices += v.col == green;
    const ImGuiWindow* status = ImGuiDriver::window("##statusbar");
    const ImU32 text = ImGui::ColorConvertFloat4ToU32(tavi::ui::colors::textSecondary);
    result.barsClear = status != nullptr;  // fully transparent shapes are not even tessellated
    for (const ImDrawVert& v : status->DrawList->VtxBuffer) {
        result.statusTextVertices += v.col == text;
        result.barsClear &= v.col == text || (v.col >> IM_COL32_A_SHIFT) == 0;
    }
    return result;
}

// Vertices `win` drew in the theme's text colour: its text, when it is readable.
int textVertices(const ImGuiWindow* win) {
    const ImU32 text = ImGui::ColorConvertFloat4ToU32(ImGui::GetStyle().Colors[ImGuiCol_Text]);
    int n = 0;
    for (const ImDrawVert& v : win->DrawList->VtxBuffer) n += v.col == text;
    return n;
}

// The main interface in a 1280 x 720 window with only the export section in the inspector, so
// that its tabs are in reach.
struct MainUIFrames : ::testing::Test {
    MainUIFrames() : saved(*mg_window_state()) {
        mg_window_state()->width = 1280;
        mg_window_state()->height = 720;
        ui.showCharacter = ui.showAnimation = ui.showCamera = false;
        driver.frames(2);
    }
    ~MainUIFrames() override { *mg_window_state() = saved; }
    void clickTab(const char* tab) {
        ASSERT_NE(tabId(tab), 0u) << tab;
        ASSERT_TRUE(driver.click(ImGuiDriver::window("Inspector"), tabId(tab))) << tab;
        driver.frames(2);
    }

    void clickAt(ImVec2 p) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = p;
        driver.frame();
        io.MouseDown[0] = true;
        driver.frame();
        io.MouseDown[0] = false;
        driver.frames(2);
        io.MousePos = ImVec2(-1, -1);
    }

    const mg_window_state_t saved;
    kesto::ui::MainUI ui;
    ImGuiDriver driver{[this] { ui.draw(); }};
};

}  // namespace

// The frame shows for a 2D format with "Preview Cell" on, and only while the export section
// that offers the option is on screen; the clear status bar still shows its line (the result
// of an export could not be read over the preview).
TEST_F(MainUIFrames, TheCellFrameAndClearBarsShowOnlyForA2DFormatWithPreviewOnInAShownExportSection) {
    struct Step {
        const char* what;
        std::function<void()> act;
        bool shown;
    } steps[] = {
        {"preview off", [] {}, false},
        {"preview on for an image", [&] { ui.exportPanel.previewCell = true; }, true},
        {"batch", [&] { clickTab("Batch"); }, true},
        {"animated", [&] { clickTab("Animated"); }, true},
        {"3D", [&] { clickTab("3D"); }, false},
        {"back to 2D", [&] { clickTab("2D"); }, true},
        {"export section hidden", [&] { ui.showExport = false; }, false},
        {"inspector hidden", [&] { ui.showExport = true, ui.showInspector = false; }, false},
        {"inspector back", [&] { ui.showInspector = true; }, true},
        {"preview off again", [&] { ui.exportPanel.previewCell = false; }, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        driver.frames(2);
        const MainUIFrame f = lastMainUIFrame();
        EXPECT_EQ(f.frameVertices > 0, s.shown);
        EXPECT_EQ(f.barsClear, s.shown);
        EXPECT_EQ(f.statusTextVertices, 4 * 5) << "the five letters of \"Ready\" stay readable";
    }

    ExportPanel alone;  // a format outside the 2D ones
    alone.previewCell = true;
    alone.settings.format = ExportFormat(-1);
    EXPECT_FALSE(alone.previewShown());
}

// Only the bar goes clear: a menu opened from it keeps the theme's text and border.
TEST_F(MainUIFrames, MenusOpenedFromTheClearBarAreReadable) {
    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview);
        ui.exportPanel.previewCell = preview;
        driver.frames(2);
        ASSERT_EQ(lastMainUIFrame().barsClear, preview);
        ImGuiWindow* bar = ImGuiDriver::window("##MainMenuBar");
        ASSERT_TRUE(bar);
        EXPECT_EQ(textVertices(bar) == 0, preview) << "the bar's own labels";
        clickAt(ImVec2(bar->Pos.x + 20, bar->Pos.y + bar->Size.y / 2));  // "File", the bar's first label
        const ImGuiWindow* menu = ImGuiDriver::window("##Menu_00");
        ASSERT_TRUE(menu && menu->Active) << "the File menu is open";
        EXPECT_GT(textVertices(menu), 100) << "its items are drawn in the text colour";
        const ImU32 border = ImGui::ColorConvertFloat4ToU32(ImGui::GetStyle().Colors[ImGuiCol_Border]);
        int borderVertices = 0;
        for (const ImDrawVert& v : menu->DrawList->VtxBuffer) borderVertices += v.col == border;
        EXPECT_GT(borderVertices, 0) << "and framed by the border";
        clickAt(ImVec2(640, 400));  // into the viewport: the menu closes
        EXPECT_FALSE(ImGuiDriver::window("##Menu_00")->Active);
    }
}

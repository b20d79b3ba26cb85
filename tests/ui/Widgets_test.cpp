// The shared widgets, Panel and theme in a real ImGui context with simulated mouse clicks.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "ui/Panel.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"
#include "ui/WidgetTestSupport.h"

using uitest::centreOf;

// Each case goes through a fresh context, one layout frame and one click. A button moves the value
// by one and only its own end of the range stops it: 9 in 0..5 stays 9 on '>' and becomes 8 on
// '<', so an outside value is not pulled back in. The range 0..-1 stands for an empty choice,
// where neither button may move the 0.
TEST(Stepper, ButtonsStepWithinTheRangeOnly) {
    struct Case {
        const char* what;
        int value, min, max;
        bool left;
        int want;
    } cases[] = {
        {"'<' steps down", 2, 0, 5, true, 1},     {"'>' steps up", 2, 0, 5, false, 3},
        {"'<' at the minimum", 0, 0, 5, true, 0}, {"'>' at the maximum", 5, 0, 5, false, 5},
        {"empty choice '<'", 0, 0, -1, true, 0},  {"empty choice '>'", 0, 0, -1, false, 0},
        {"above the range '>'", 9, 0, 5, false, 9}, {"above the range '<'", 9, 0, 5, true, 8},
    };
    for (const Case& c : cases) {
        uitest::ImguiFrames ui;
        int value = c.value;
        // Gathered with |= because the body runs in five frames and the step is reported in just
        // one of them.
        bool changed = false;
        ImVec2 left, right;
        auto body = [&] {
            ImVec2 start = ImGui::GetCursorScreenPos();
            float avail = ImGui::GetContentRegionAvail().x;
            float h = ImGui::GetFrameHeight();
            changed |= tavi::ui::propertyStepper("Count", &value, c.min, c.max);
            // The left button is not the last item, so its centre is worked out: it begins at 38 %
            // of the row's width and is a square of the frame height. A change to the widget's
            // column split must be followed here and in the choice test.
            left = ImVec2(start.x + 0.38f * avail + h * 0.5f, start.y + h * 0.5f);
            // Relies on the '>' button being the last item the stepper submits.
            right = centreOf(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        };
        // This frame fills in `left` and `right`; without it the click would land on (0, 0).
        ui.frame(body);
        ui.click(c.left ? left : right, body);
        EXPECT_EQ(value, c.want) << c.what;
        EXPECT_EQ(changed, c.want != c.value) << c.what;
    }
}

TEST(Stepper, RightButtonEndsAtTheRightEdgeOfTheRow) {
    uitest::ImguiFrames ui;
    int value = 3;
    float right_edge = 0.0f, content_right = 0.0f;
    ui.frame([&] {
        // Read before the widget is drawn, since drawing it moves the cursor to the next row.
        content_right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
        tavi::ui::propertyStepper("Count", &value, 0, 5);
        right_edge = ImGui::GetItemRectMax().x;
    });
    EXPECT_NEAR(right_edge, content_right, 1.0f);
}

// A choice among `count` reads as people count, from 1 ("2 / 3": the second of three); its
// buttons keep it inside the choices.
TEST(Choice, ShowsTheChoiceCountedFromOneAndStepsWithinTheCount) {
    // `index` counts from 0 and the text from 1: index 1 of 3 shows "2 / 3", and '>' then gives
    // index 2. A count of 0 shows "0 / 0" and keeps index 0 for both buttons.
    struct Case {
        int index, count;
        bool left;
        const char* shownBefore;
        int want;
    } cases[] = {
        {1, 3, false, "2 / 3", 2}, {2, 3, false, "3 / 3", 2}, {0, 3, true, "1 / 3", 0},
        {1, 3, true, "2 / 3", 0},  {0, 0, false, "0 / 0", 0}, {0, 0, true, "0 / 0", 0},
    };
    for (const Case& c : cases) {
        uitest::ImguiFrames ui;
        int index = c.index;
        std::string shown;
        ImVec2 left, right;
        auto body = [&] {
            ImVec2 start = ImGui::GetCursorScreenPos();
            float avail = ImGui::GetContentRegionAvail().x;
            float h = ImGui::GetFrameHeight();
            uitest::ShownText text;
            text.begin();
            tavi::ui::propertyChoice("Face", &index, c.count);
            // Copied out while `text` still lives, because end() returns a reference into that
            // local object.
            shown = text.end();
            left = ImVec2(start.x + 0.38f * avail + h * 0.5f, start.y + h * 0.5f);
            right = centreOf(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        };
        ui.frame(body);
        // Checked before the click, whose frames overwrite `shown` with the text of the new
        // choice.
        EXPECT_NE(shown.find(c.shownBefore), std::string::npos) << shown;
        ui.click(c.left ? left : right, body);
        EXPECT_EQ(index, c.want) << c.shownBefore << (c.left ? " <" : " >");
    }
}

// `changes` counts the frames that report a change. The click spans four frames, hover, press,
// release and leave, and only one of them may move the value.
TEST(Slider, ReportsAChangeOnlyInTheFrameItMoves) {
    uitest::ImguiFrames ui;
    float value = 0.0f;
    int changes = 0;
    ImVec2 centre;
    auto body = [&] {
        changes += tavi::ui::propertySlider("Scale", &value, 0.0f, 10.0f) ? 1 : 0;
        centre = centreOf(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    };
    ui.frame(body);
    EXPECT_EQ(changes, 0);
    ui.click(centre, body);
    EXPECT_EQ(changes, 1);
    // The middle of 0..10 is 5; the margin of 1 on either side leaves room for pixel rounding and
    // the width of the grab.
    EXPECT_GT(value, 4.0f);
    EXPECT_LT(value, 6.0f);
}

TEST(Checkbox, ClickTogglesAndReportsTheChange) {
    uitest::ImguiFrames ui;
    bool on = false;
    bool changed = false;
    ImVec2 box;
    auto body = [&] {
        changed |= tavi::ui::propertyCheckbox("Lighting", &on);
        box = ImGui::GetItemRectMin();
    };
    ui.frame(body);
    // Aimed 5 pixels in from the top left corner, which hits the box even if the item's rectangle
    // were to extend further right.
    ui.click(ImVec2(box.x + 5, box.y + 5), body);
    EXPECT_TRUE(on);
    EXPECT_TRUE(changed);
}

TEST(SectionHeader, UsesAccentTintsAndClampsTheActiveColour) {
    uitest::ImguiFrames ui;
    // Set after the constructor has applied the theme, which would otherwise overwrite it. The
    // header takes its tints from this slot.
    ImGui::GetStyle().Colors[ImGuiCol_CheckMark] = ImVec4(0.9f, 0.8f, 0.5f, 1.0f);
    ImVec2 header;
    bool found = false;
    ImU32 look_for = 0;
    auto body = [&] {
        tavi::ui::sectionHeader("Details", true);
        header = centreOf(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        const ImDrawList* dl = ImGui::GetWindowDrawList();
        // Looks for the expected packed colour among the window's vertices. `found` stays true
        // once set, so it must be cleared before another colour is looked for.
        for (const ImDrawVert& v : dl->VtxBuffer) found |= v.col == look_for;
    };
    // The accent (0.9, 0.8, 0.5) times 0.75 is (0.675, 0.6, 0.375).
    look_for = ImGui::ColorConvertFloat4ToU32(ImVec4(0.675f, 0.6f, 0.375f, 1.0f));  // 0.75 x accent
    ui.frame(body);
    EXPECT_TRUE(found) << "idle header";

    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = header;
    // Hover comes a frame before the press, as ImGui gives a press to the item already under the
    // mouse.
    ui.frame(body);
    io.MouseDown[0] = true;  // held over the header: the active colour
    ui.frame(body);
    found = false;
    // 0.9 x 1.35 = 1.215 and 0.8 x 1.35 = 1.08 both stop at 1, while 0.5 x 1.35 = 0.675 stays
    // below it.
    look_for = ImGui::ColorConvertFloat4ToU32(ImVec4(1.0f, 1.0f, 0.675f, 1.0f));  // 1.35 x, clamped
    ui.frame(body);
    EXPECT_TRUE(found) << "active header";
    io.MouseDown[0] = false;

    // Packing to 8 bits saturates anyway, so the clamp itself is checked on the colour value.
    ImVec4 active = tavi::ui::sectionHeaderActiveColor(ImVec4(0.9f, 0.8f, 0.5f, 0.7f));
    EXPECT_FLOAT_EQ(active.x, 1.0f);
    EXPECT_FLOAT_EQ(active.y, 1.0f);
    EXPECT_FLOAT_EQ(active.z, 0.675f);
    // Alpha passes through unscaled; 0.7 x 1.35 would have been 0.945.
    EXPECT_FLOAT_EQ(active.w, 0.7f);
}

TEST(DangerButton, ReportsThePress) {
    uitest::ImguiFrames ui;
    bool pressed = false;
    ImVec2 centre;
    auto body = [&] {
        pressed |= tavi::ui::dangerButton("Delete", ImVec2(80, 20));
        centre = centreOf(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    };
    ui.frame(body);
    ui.click(centre, body);
    EXPECT_TRUE(pressed);
}

namespace {

// Counts its body's draws, which tells the test below whether the panel was open. The title also
// serves as the section's label and the window's name, by which that test finds both.
struct CountingPanel : kesto::ui::Panel {
    CountingPanel() { title = "Counting"; }
    void drawContents() override {
        ++draws;
        ImGui::TextUnformatted("body");
    }
    int draws = 0;
};

}  // namespace

TEST(Panel, SectionClosesWithItsHeaderAndWindowClosesWithItsButton) {
    uitest::ImguiFrames ui;
    CountingPanel panel;
    ImVec2 header;
    auto section = [&] {
        panel.drawSection();
        header = centreOf(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());  // the body's last line
    };
    ui.frame(section);
    EXPECT_EQ(panel.draws, 1) << "open by default";
    // With the section open the last item is the body's text, so one frame draws the header alone,
    // in the same place, to get its rectangle.
    ui.frame([&] {
        tavi::ui::sectionHeader("Counting", true);  // same id, to find the header's rectangle
        header = centreOf(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    });
    // click() takes the point by value, so `section` may overwrite `header` during its frames.
    ui.click(header, section);
    // Taken after the click, because the body is still drawn in the frames before the section
    // closes.
    int after_close = panel.draws;
    ui.frame(section);
    EXPECT_EQ(panel.draws, after_close) << "a closed section draws no body";

    // As its own window: the close button clears `visible`, after which nothing is drawn.
    uitest::ImguiFrames ui2;
    CountingPanel win;
    // Runs the whole frame itself: ui.frame() would wrap the panel in its "Props" window, whereas
    // draw() opens a window of its own.
    auto asWindow = [&] {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(100, 100));
        ImGui::SetNextWindowSize(ImVec2(200, 150));
        win.draw();
        ImGui::Render();
    };
    asWindow();
    EXPECT_EQ(win.draws, 1);
    ImGuiWindow* w = ImGui::FindWindowByName("Counting");
    ASSERT_NE(w, nullptr);
    const ImGuiStyle& st = ImGui::GetStyle();
    float fs = ImGui::GetFontSize();
    // Centre of the close button: in from the top right corner by the frame padding and half the
    // font size. For this window, padding 6 x 3 and a 13-pixel font give (287.5, 109.5).
    ImVec2 close(w->Pos.x + w->Size.x - st.FramePadding.x - fs * 0.5f, w->Pos.y + st.FramePadding.y + fs * 0.5f);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = close;
    asWindow();
    io.MouseDown[0] = true;
    asWindow();
    io.MouseDown[0] = false;
    asWindow();
    EXPECT_FALSE(win.visible);
    int before = win.draws;
    asWindow();
    EXPECT_EQ(win.draws, before);
}

TEST(Theme, WritesTheSizesAndColoursIncludingThe186SlotNames) {
    uitest::ImguiFrames ui;
    const ImGuiStyle& s = ImGui::GetStyle();
    EXPECT_EQ(s.WindowMenuButtonPosition, ImGuiDir_None);
    EXPECT_FLOAT_EQ(s.FramePadding.x, 6.0f);
    EXPECT_FLOAT_EQ(s.FramePadding.y, 3.0f);
    EXPECT_FLOAT_EQ(s.IndentSpacing, 14.0f);
    EXPECT_FLOAT_EQ(s.TabBorderSize, 0.0f);
    EXPECT_FLOAT_EQ(s.CellPadding.y, 2.0f);
    // Colours are given as 0..255 and alpha as 0..1; the style holds floats, so 215 is expected as
    // 215 / 255, about 0.843.
    struct Case {
        ImGuiCol slot;
        int r, g, b;
        float a;
    } cases[] = {
        {ImGuiCol_Text, 215, 205, 190, 1.0f},          {ImGuiCol_WindowBg, 28, 25, 22, 1.0f},
        {ImGuiCol_PopupBg, 25, 22, 19, 0.96f},         {ImGuiCol_HeaderHovered, 140, 115, 50, 0.35f},
        {ImGuiCol_TabActive, 40, 36, 31, 1.0f},        {ImGuiCol_TabUnfocused, 24, 21, 18, 1.0f},
        {ImGuiCol_TabUnfocusedActive, 38, 34, 30, 1.0f}, {ImGuiCol_NavHighlight, 196, 164, 72, 1.0f},
        {ImGuiCol_TableRowBgAlt, 255, 240, 200, 0.015f}, {ImGuiCol_ModalWindowDimBg, 0, 0, 0, 0.55f},
    };
    for (const Case& c : cases) {
        const ImVec4& got = s.Colors[c.slot];
        EXPECT_NEAR(got.x, c.r / 255.0f, 1e-6f) << ImGui::GetStyleColorName(c.slot);
        EXPECT_NEAR(got.y, c.g / 255.0f, 1e-6f) << ImGui::GetStyleColorName(c.slot);
        EXPECT_NEAR(got.z, c.b / 255.0f, 1e-6f) << ImGui::GetStyleColorName(c.slot);
        EXPECT_NEAR(got.w, c.a, 1e-6f) << ImGui::GetStyleColorName(c.slot);
    }
    EXPECT_EQ(tavi::ui::colors::accent.x, s.Colors[ImGuiCol_CheckMark].x);
}

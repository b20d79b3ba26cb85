/*
 * Fills the current ImGui style with fixed sizes and colours, and keeps one process-wide scale
 * factor beside it. The two are independent here: applyTheme() never reads the scale, and setting
 * the scale touches no style. Layout code picks the factor up through scaled().
 */
#include "ui/Theme.h"

namespace tavi::ui {

using colors::rgb8;

namespace {
float s_interfaceScale = 1.0f;
}

// Zero, negative and NaN scales all fail the comparison and become 1, so sizes multiplied by the
// scale cannot collapse or flip. There is no upper limit.
void setInterfaceScale(float scale) { s_interfaceScale = scale > 0.0f ? scale : 1.0f; }

float interfaceScale() { return s_interfaceScale; }

void applyTheme() {
    // GetStyle() needs a current context, so without one the call does nothing.
    if (!ImGui::GetCurrentContext()) return;
    ImGuiStyle& s = ImGui::GetStyle();
    // Sizes are assigned in pixels at scale 1, not multiplied. A repeated call gives the same
    // result, but it also undoes scaling done earlier on these fields, so scaling has to follow
    // this call.
    s.WindowPadding = ImVec2(8, 8);
    s.WindowRounding = 2;
    s.WindowBorderSize = 1;
    s.WindowMenuButtonPosition = ImGuiDir_None;  // no collapse arrow in title bars
    s.ChildRounding = 0;
    s.ChildBorderSize = 1;
    s.PopupRounding = 3;
    s.PopupBorderSize = 1;
    // The vertical part sets the height of framed controls: a 14-pixel font gives 14 + 2 * 3 = 20,
    // which is also the width of the stepper buttons.
    s.FramePadding = ImVec2(6, 3);
    s.FrameRounding = 2;
    s.FrameBorderSize = 0;
    s.ItemSpacing = ImVec2(6, 4);
    s.ItemInnerSpacing = ImVec2(4, 4);
    s.CellPadding = ImVec2(4, 2);
    s.IndentSpacing = 14;
    s.ScrollbarSize = 12;
    s.ScrollbarRounding = 4;
    s.GrabMinSize = 8;
    s.GrabRounding = 2;
    s.TabRounding = 3;
    s.TabBorderSize = 0;

    // Points into the style itself, so each assignment takes effect directly. Slots not assigned
    // below keep their earlier colour.
    ImVec4* c = s.Colors;
    c[ImGuiCol_Text] = colors::textPrimary;
    c[ImGuiCol_TextDisabled] = rgb8(95, 88, 78);
    c[ImGuiCol_WindowBg] = colors::bg1;
    // Alpha 0 lets the parent window's background show through child windows.
    c[ImGuiCol_ChildBg] = rgb8(0, 0, 0, 0.0f);
    c[ImGuiCol_PopupBg] = rgb8(25, 22, 19, 0.96f);
    c[ImGuiCol_Border] = rgb8(40, 35, 30);
    c[ImGuiCol_BorderShadow] = rgb8(0, 0, 0, 0.0f);
    c[ImGuiCol_FrameBg] = colors::bg3;
    c[ImGuiCol_FrameBgHovered] = rgb8(62, 56, 50);
    c[ImGuiCol_FrameBgActive] = rgb8(62, 56, 50);
    c[ImGuiCol_TitleBg] = rgb8(18, 16, 14);
    c[ImGuiCol_TitleBgActive] = rgb8(38, 34, 30);
    c[ImGuiCol_TitleBgCollapsed] = rgb8(18, 16, 14);
    c[ImGuiCol_MenuBarBg] = rgb8(38, 34, 30);
    // Only the channels are divided by 255; the last argument is already an opacity from 0 to 1.
    c[ImGuiCol_ScrollbarBg] = rgb8(28, 25, 22, 0.5f);
    c[ImGuiCol_ScrollbarGrab] = rgb8(75, 65, 52, 0.7f);
    c[ImGuiCol_ScrollbarGrabHovered] = rgb8(100, 88, 70, 0.8f);
    c[ImGuiCol_ScrollbarGrabActive] = colors::accent;
    // sectionHeader() reads this slot as its accent, so a change here recolours the section
    // headers as well.
    c[ImGuiCol_CheckMark] = colors::accent;
    c[ImGuiCol_SliderGrab] = colors::accent;
    c[ImGuiCol_SliderGrabActive] = colors::accentHover;
    c[ImGuiCol_Button] = rgb8(55, 48, 42);
    c[ImGuiCol_ButtonHovered] = rgb8(70, 62, 52);
    c[ImGuiCol_ButtonActive] = rgb8(45, 40, 35);
    // The general colour for headers and selected rows; sectionHeader() pushes its own over it
    // while it draws.
    c[ImGuiCol_Header] = colors::bg3;
    c[ImGuiCol_HeaderHovered] = rgb8(140, 115, 50, 0.35f);
    c[ImGuiCol_HeaderActive] = colors::accent;
    c[ImGuiCol_Separator] = rgb8(48, 42, 36);
    c[ImGuiCol_SeparatorHovered] = colors::accent;
    c[ImGuiCol_SeparatorActive] = colors::accentHover;
    // The grip stays invisible until the pointer is over it.
    c[ImGuiCol_ResizeGrip] = rgb8(0, 0, 0, 0.0f);
    c[ImGuiCol_ResizeGripHovered] = colors::accent;
    c[ImGuiCol_ResizeGripActive] = colors::accentHover;
    c[ImGuiCol_TabHovered] = rgb8(48, 42, 36);
    c[ImGuiCol_Tab] = rgb8(30, 27, 24);
    // ImGui 1.86 names: TabActive = selected, TabUnfocused* = dimmed; it has no overline slots.
    c[ImGuiCol_TabActive] = rgb8(40, 36, 31);
    c[ImGuiCol_TabUnfocused] = rgb8(24, 21, 18);
    c[ImGuiCol_TabUnfocusedActive] = rgb8(38, 34, 30);
    c[ImGuiCol_PlotLines] = colors::accent;
    c[ImGuiCol_PlotLinesHovered] = colors::accentHover;
    c[ImGuiCol_PlotHistogram] = colors::accent;
    c[ImGuiCol_PlotHistogramHovered] = colors::accentHover;
    c[ImGuiCol_TableHeaderBg] = rgb8(38, 34, 30);
    c[ImGuiCol_TableBorderStrong] = rgb8(40, 35, 30);
    c[ImGuiCol_TableBorderLight] = rgb8(48, 42, 36);
    c[ImGuiCol_TableRowBg] = rgb8(0, 0, 0, 0.0f);
    c[ImGuiCol_TableRowBgAlt] = rgb8(255, 240, 200, 0.015f);
    c[ImGuiCol_TextSelectedBg] = rgb8(140, 115, 50, 0.45f);
    c[ImGuiCol_DragDropTarget] = colors::accent;
    c[ImGuiCol_NavHighlight] = colors::accent;  // the keyboard-navigation cursor
    c[ImGuiCol_NavWindowingHighlight] = rgb8(255, 240, 200, 0.12f);
    c[ImGuiCol_NavWindowingDimBg] = rgb8(0, 0, 0, 0.2f);
    c[ImGuiCol_ModalWindowDimBg] = rgb8(0, 0, 0, 0.55f);
}

}  // namespace tavi::ui

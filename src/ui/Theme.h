// Theme: the interface's warm dark colour scheme and spacing (applyTheme), the named colour
// constants panels use for secondary text, status and accents, and the interface scale that
// the fixed layout sizes (side windows, status bar, dialogs) are multiplied by.
//
// applyTheme writes into the current ImGui context's style (process-wide library state); the
// scale is process-wide too, like the style it goes with; the constants are plain values.
// Main thread, with an ImGui context.
#pragma once

#include <imgui.h>

namespace tavi::ui {

namespace colors {
// 8-bit channel values over 255. (ImGui 1.86's ImVec4 has no constexpr constructor.)
inline ImVec4 rgb8(int r, int g, int b, float a = 1.0f) {
    return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, a);
}
inline const ImVec4 textPrimary = rgb8(215, 205, 190);
inline const ImVec4 textSecondary = rgb8(150, 140, 125);
inline const ImVec4 bg1 = rgb8(28, 25, 22);
inline const ImVec4 bg3 = rgb8(50, 45, 40);
inline const ImVec4 accent = rgb8(196, 164, 72);
inline const ImVec4 accentHover = rgb8(220, 190, 100);
inline const ImVec4 accentFocus = rgb8(180, 150, 65);
inline const ImVec4 success = rgb8(80, 170, 60);
inline const ImVec4 error = rgb8(200, 50, 50);
}  // namespace colors

void applyTheme();

// The settings' interface scale (1: the 14-pixel font). The application sets it with the font
// and the style sizes; it is 1 until then.
void setInterfaceScale(float scale);
float interfaceScale();
// A layout size given in pixels at scale 1.
inline float scaled(float pixels) { return pixels * interfaceScale(); }

}  // namespace tavi::ui

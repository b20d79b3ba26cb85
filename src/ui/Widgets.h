// Widgets: the shared property-row widgets of every panel (label dimmed on the left, control
// from 38 % of the available width), the accent section header, the separator and the red
// "danger" button.
//
// Free functions drawing at the current cursor of the current ImGui window; the editing ones
// return whether the user changed the value this frame. They allocate nothing (identifiers go
// into fixed stack buffers). Labels must be unique within a window. Main thread.
#pragma once

#include <imgui.h>

namespace tavi::ui {

bool sectionHeader(const char* label, bool defaultOpen);
// The header's pressed colour: the accent (the style's check-mark colour) x 1.35, each channel
// clamped to 1.
ImVec4 sectionHeaderActiveColor(const ImVec4& accent);
void separator();
void propertyRow(const char* label, const char* value);
bool propertySlider(const char* label, float* value, float min, float max);
// "<" value ">": each button moves the value one step toward/within [min, max]; with
// max < min (an empty choice) neither button moves it.
bool propertyStepper(const char* label, int* value, int min, int max);
bool propertyCheckbox(const char* label, bool* value);
bool dangerButton(const char* label, const ImVec2& size);

}  // namespace tavi::ui

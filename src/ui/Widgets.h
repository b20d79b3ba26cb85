// Widgets: the shared property-row widgets of every panel (label dimmed on the left, control
// from 38 % of the available width), the accent section header, the separator, the red
// "danger" button, and the tooltip that shows a text cut off at a window's edge whole.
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
// The same over one of `count` choices, shown counted from 1: "2 / 3" for index 1 of 3, "0 / 0"
// when there are none (neither button moves it then).
bool propertyChoice(const char* label, int* index, int count);
bool propertyCheckbox(const char* label, bool* value);
bool dangerButton(const char* label, const ImVec2& size);

// Screen x of the right edge of what the current window shows: text drawn past it is cut off.
float visibleRight();
// Call right after an item that shows `shown` from screen x `textX` on: while the item is
// hovered and the text runs past `right`, a tooltip shows `whole` (a path in full, say).
void tooltipIfCut(const char* shown, const char* whole, float textX, float right);

// What a number field holds while its text is being typed, kept by the panel that draws it.
template <typename T>
struct NumberEdit {
    T value{};
    bool editing = false;  // the field (or one of its step buttons) is active
    bool edited = false;   // the text was changed during this edit
    int lastFrame = -1;    // an edit of a field that was not drawn in the previous frame is dropped
};

// Number fields (full-width InputFloat / InputInt with step buttons) over `current` that
// report a value only when an edit is finished: a changed text once Enter, Tab or a click
// elsewhere ends the edit (Escape drops it), a step button at once. True with the value to
// apply in `edit.value`; a partly typed number is never applied.
bool inputFloatOnFinish(const char* id, NumberEdit<float>& edit, float current, float step, float stepFast,
                        const char* format);
bool inputIntOnFinish(const char* id, NumberEdit<int>& edit, int current, int step, int stepFast);

}  // namespace tavi::ui

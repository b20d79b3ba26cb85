/*
 * Draws labelled rows and small controls in ImGui's immediate style, with the values kept by the
 * caller. Rows share beginRow(), which places the label and leaves the cursor at the control
 * column; both steppers are stepperRow() with different text between the buttons. Colour changes
 * are pushed and popped within one call, so they do not reach what the caller draws next. The
 * number fields go through finishedEdit(), which holds back typed text until the edit ends and
 * relies on being called every frame.
 */
#include "ui/Widgets.h"

#include <cstdio>

namespace tavi::ui {

namespace {

constexpr float LABEL_COLUMN = 0.38f;  // share of the available width taken by the label

// Draws the dimmed label and moves to the control column; returns the control column's x in
// window coordinates and the row's available width.
void beginRow(const char* label, float* column_x, float* avail) {
    float start_x = ImGui::GetCursorPosX();  // content start, including any indent
    *avail = ImGui::GetContentRegionAvail().x;
    // Lowers the label to the text line of the framed control that follows on the same row.
    ImGui::AlignTextToFramePadding();
    ImGui::TextDisabled("%s", label);
    *column_x = start_x + LABEL_COLUMN * *avail;
    // The position is absolute, so controls line up whatever the label's width. With a start of 8
    // and 300 available, the column is at 8 + 0.38 * 300 = 122.
    ImGui::SameLine(*column_x);
}

}  // namespace

ImVec4 sectionHeaderActiveColor(const ImVec4& c) {
    // The theme's accent has red 196 / 255 = 0.77, which would become 1.04 and is held at 1; green
    // goes from 0.64 to 0.87. Alpha is passed through.
    auto brighten = [](float v) { return 1.35f * v > 1.0f ? 1.0f : 1.35f * v; };
    return ImVec4(brighten(c.x), brighten(c.y), brighten(c.z), c.w);
}

bool sectionHeader(const char* label, bool defaultOpen) {
    ImGui::Spacing();
    // Taken from the live style instead of the theme's constants, so headers follow whatever style
    // is set.
    ImVec4 c = ImGui::GetStyleColorVec4(ImGuiCol_CheckMark);
    ImGui::PushStyleColor(ImGuiCol_Header, ImVec4(0.75f * c.x, 0.75f * c.y, 0.75f * c.z, c.w));
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, c);
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, sectionHeaderActiveColor(c));
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_Text));
    // ImGui remembers the open state under the label's ID; defaultOpen only matters the first
    // time.
    bool open = ImGui::CollapsingHeader(label, defaultOpen ? ImGuiTreeNodeFlags_DefaultOpen : 0);
    ImGui::PopStyleColor(4);
    return open;
}

void separator() {
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
}

void propertyRow(const char* label, const char* value) {
    float column_x = 0.0f, avail = 0.0f;
    beginRow(label, &column_x, &avail);
    ImGui::TextUnformatted(value ? value : "");
}

bool propertySlider(const char* label, float* value, float min, float max) {
    float column_x = 0.0f, avail = 0.0f;
    beginRow(label, &column_x, &avail);
    char id[64];
    // The "##" hides the label but keeps it as the ID. The buffer holds 61 characters of it, so
    // labels in one window must differ within that length.
    std::snprintf(id, sizeof id, "##%s", label);
    ImGui::SetNextItemWidth(-1.0f);
    return ImGui::SliderFloat(id, value, min, max, "%.3f", 0);
}

namespace {

// "<" `shown` ">", the buttons stepping *value within [min, max].
bool stepperRow(const char* label, int* value, int min, int max, const char* shown) {
    const int before = *value;
    const float h = ImGui::GetFrameHeight();
    const float sx = ImGui::GetStyle().ItemSpacing.x;
    float column_x = 0.0f, avail = 0.0f;
    beginRow(label, &column_x, &avail);
    // Width of the label column alone, whereas column_x also includes the start offset.
    const float label_x = LABEL_COLUMN * avail;

    char id[64];
    std::snprintf(id, sizeof id, "<##%s", label);
    // The limit is tested before the step, so a press at the minimum does nothing. A value already
    // outside the range is not pulled back into it.
    if (ImGui::Button(id, ImVec2(h, 0)) && *value > min) --*value;

    ImGui::SameLine();
    // What is left for the text after the label, two buttons and two gaps: with 300 available, h
    // 20 and spacing 6, that is 300 - 114 - 40 - 12 = 134.
    float middle = avail - label_x - 2.0f * h - 2.0f * sx;
    float pad = (middle - ImGui::CalcTextSize(shown).x) * 0.5f;
    // Text wider than the middle gives a negative pad and simply starts after the first gap.
    if (pad > 0.0f) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + pad);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(shown);

    ImGui::SameLine();
    // Set from the column and not from the text, so the button stays put as the text changes
    // length. In the same example, 122 + 20 + 134 + 12 = 288, and the button ends at 308, the
    // right edge of the row.
    ImGui::SetCursorPosX(column_x + h + middle + 2.0f * sx);
    std::snprintf(id, sizeof id, ">##%s", label);
    if (ImGui::Button(id, ImVec2(h, 0)) && *value < max) ++*value;
    return *value != before;
}

}  // namespace

bool propertyStepper(const char* label, int* value, int min, int max) {
    char num[16];
    // Formatted before the buttons run, so a step shows in the next frame.
    std::snprintf(num, sizeof num, "%d", *value);
    return stepperRow(label, value, min, max, num);
}

bool propertyChoice(const char* label, int* index, int count) {
    char shown[32];
    std::snprintf(shown, sizeof shown, "%d / %d", count > 0 ? *index + 1 : 0, count);
    return stepperRow(label, index, 0, count - 1, shown);
}

// Does not use beginRow(): ImGui puts the box first and the label to its right.
bool propertyCheckbox(const char* label, bool* value) { return ImGui::Checkbox(label, value); }

bool dangerButton(const char* label, const ImVec2& size) {
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(180 / 255.0f, 40 / 255.0f, 40 / 255.0f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(210 / 255.0f, 55 / 255.0f, 55 / 255.0f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(140 / 255.0f, 30 / 255.0f, 30 / 255.0f, 1.0f));
    bool pressed = ImGui::Button(label, size);
    ImGui::PopStyleColor(3);
    return pressed;
}

float visibleRight() { return ImGui::GetWindowDrawList()->GetClipRectMax().x; }

void tooltipIfCut(const char* shown, const char* whole, float textX, float right) {
    if (!ImGui::IsItemHovered()) return;  // measured only then: idle frames cost nothing
    // Both positions are screen coordinates: text 250 wide from x 100 ends at 350, so a right edge
    // of 300 brings up the tooltip.
    if (textX + ImGui::CalcTextSize(shown).x <= right) return;
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(whole);
    ImGui::EndTooltip();
}

namespace {

// Draws one field through `field` and returns true in the frame its edit ends with a change.
// Typing 12 over 5 returns false while the field is active, with `edited` set; Enter makes it
// inactive, and the call returns true with 12 in edit.value. Each field needs its own NumberEdit,
// drawn once per frame.
template <typename T, typename Field>
bool finishedEdit(NumberEdit<T>& edit, T current, Field field) {
    const int frame = ImGui::GetFrameCount();
    if (edit.lastFrame != frame - 1) edit.editing = false;
    edit.lastFrame = frame;
    // Outside an edit the field follows the model; during one the typed value is kept, even if the
    // model changes.
    if (!edit.editing) edit.value = current;
    ImGui::SetNextItemWidth(-1.0f);
    const bool changed = field(&edit.value);
    if (ImGui::IsItemActive()) {  // the text field or a held step button
        // The first active frame forgets changes left from an earlier edit; it must run before
        // `editing` is set.
        if (!edit.editing) edit.edited = false;
        edit.editing = true;
        edit.edited |= changed;
        return false;
    }
    // A step button reports its change as it is released; Escape has put the text back.
    const bool cancelled = edit.editing && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    const bool finished = !cancelled && (changed || (edit.editing && edit.edited));
    // The next call reloads `current`, so the caller has to take edit.value in the frame that
    // returns true.
    edit.editing = false;
    return finished;
}

}  // namespace

bool inputFloatOnFinish(const char* id, NumberEdit<float>& edit, float current, float step, float stepFast,
                        const char* format) {
    return finishedEdit(edit, current, [&](float* v) { return ImGui::InputFloat(id, v, step, stepFast, format); });
}

bool inputIntOnFinish(const char* id, NumberEdit<int>& edit, int current, int step, int stepFast) {
    return finishedEdit(edit, current, [&](int* v) { return ImGui::InputInt(id, v, step, stepFast); });
}

}  // namespace tavi::ui

/*
 * Draws the camera section and writes its edits directly into the CameraController it points to.
 * Presets go through the controller's own preset call, while manual edits change its angle,
 * distance or target fields and then call computePosition to bring the position in line with them.
 * Saving and loading are left to callbacks, whose buttons sit below the tabs and so stay visible
 * in both.
 */
#include "ui/CameraPanel.h"

#include <imgui.h>

#include "ui/Theme.h"
#include "ui/Widgets.h"

namespace kesto::ui {

using tavi::CameraPresetType;

// The test is written as a negated range so that NaN, which fails both comparisons, is rejected
// too. A value such as 600 leaves the camera untouched instead of being clamped to 500.
bool applyExactDistance(tavi::CameraController& camera, float value) {
    if (!(value >= 0.1f && value <= 500.0f)) return false;
    camera.distance = value;
    camera.computePosition();
    return true;
}

static void labelColumn(const char* label) {
    // The width is read before the label is drawn, so controls line up whatever the label's
    // length: 300 pixels available puts the control at 114.
    float avail = ImGui::GetContentRegionAvail().x;
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(tavi::ui::colors::textSecondary, "%s", label);
    ImGui::SameLine(avail * 0.38f);
}

// Only the number behind `value` is changed. The caller has to recompute the camera position when
// this returns true.
bool targetAxisControl(const char* label, float* value) {
    labelColumn(label);
    bool changed = false;
    // The three axes draw the same "-", "##val" and "+" widgets in one window. The label on the id
    // stack keeps their ids distinct, and it needs the matching PopID below.
    ImGui::PushID(label);
    float h = ImGui::GetFrameHeight();
    if (ImGui::Button("-", ImVec2(h, h))) {
        *value -= 0.01f;
        changed = true;
    }
    ImGui::SameLine();
    // The field takes what is left after reserving the "+" button and one gap: 200 available, a 20
    // pixel button and spacing of 8 give 172.
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - h - ImGui::GetStyle().ItemSpacing.x);
    // Steps of 0 hide the step buttons InputFloat would otherwise add beside these two.
    if (ImGui::InputFloat("##val", value, 0.0f, 0.0f, "%.2f")) changed = true;
    ImGui::SameLine();
    if (ImGui::Button("+", ImVec2(h, h))) {
        *value += 0.01f;
        changed = true;
    }
    ImGui::PopID();
    return changed;
}

CameraPanel::CameraPanel() { title = "Camera"; }

void CameraPanel::drawContents() {
    if (!camera) {
        ImGui::TextUnformatted("No camera");
        return;
    }
    if (ImGui::BeginTabBar("##camTabs")) {
        if (ImGui::BeginTabItem("Presets")) {
            drawPresetGrid();
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("Manual")) {
            drawManualControls();
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    float half = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) / 2.0f;
    // The button stands left of && so that it is drawn even when no callback is set; a click then
    // does nothing.
    if (ImGui::Button("Save Camera", ImVec2(half, 0)) && onSaveCamera) onSaveCamera();
    ImGui::SameLine();
    if (ImGui::Button("Load Camera", ImVec2(half, 0)) && onLoadCamera) onLoadCamera();
}

void CameraPanel::presetButton(const char* label, CameraPresetType preset, float width) {
    if (ImGui::Button(label, ImVec2(width, 0))) {
        // The preset is applied before the callback runs, so a listener sees the camera already
        // moved.
        camera->setPresetKeepTarget(preset);
        if (onPresetSelected) onPresetSelected(preset);
    }
}

void CameraPanel::resetTargetButton() {
    if (ImGui::Button("Reset Target", ImVec2(-1.0f, 0))) {
        // Only the target is replaced here; the position is then recomputed from it with the
        // angles and distance as they stand.
        camera->target = camera->homeTarget;
        camera->computePosition();
    }
}

void CameraPanel::drawPresetGrid() {
    const float sx = ImGui::GetStyle().ItemSpacing.x;
    // This colour covers the preset buttons of all three groups and is popped after the last row.
    ImGui::PushStyleColor(ImGuiCol_Button, tavi::ui::colors::bg3);

    ImGui::TextUnformatted("Isometric");
    // Three buttons share a row with two gaps: 316 pixels and spacing of 8 give 100 each.
    float third = (ImGui::GetContentRegionAvail().x - 2 * sx) / 3.0f;
    presetButton("NW", CameraPresetType::IsometricNW, third);
    ImGui::SameLine();
    presetButton("N", CameraPresetType::IsometricN, third);
    ImGui::SameLine();
    presetButton("NE", CameraPresetType::IsometricNE, third);
    presetButton("W", CameraPresetType::IsometricW, third);
    ImGui::SameLine();
    // The middle cell is a button whose result is ignored, there to keep E in the third column.
    // Giving its normal, hovered and active states one colour stops it from reacting visibly to
    // the mouse.
    ImGui::PushStyleColor(ImGuiCol_Button, tavi::ui::colors::bg1);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, tavi::ui::colors::bg1);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, tavi::ui::colors::bg1);
    ImGui::Button("##center", ImVec2(third, 0));
    // Pops just the three colours of the middle cell; the outer button colour must remain for the
    // cells that follow.
    ImGui::PopStyleColor(3);
    ImGui::SameLine();
    presetButton("E", CameraPresetType::IsometricE, third);
    presetButton("SW", CameraPresetType::IsometricSW, third);
    ImGui::SameLine();
    presetButton("S", CameraPresetType::IsometricS, third);
    ImGui::SameLine();
    presetButton("SE", CameraPresetType::IsometricSE, third);

    ImGui::Spacing();
    ImGui::TextUnformatted("Orthographic");
    float quarter = (ImGui::GetContentRegionAvail().x - 3 * sx) / 4.0f;
    struct Row {
        const char* label;
        CameraPresetType preset;
    };
    const Row views[] = {{"Front", CameraPresetType::Front},
                         {"Back", CameraPresetType::Back},
                         {"Left", CameraPresetType::Left},
                         {"Right", CameraPresetType::Right}};
    const Row diagonals[] = {{"F-Left", CameraPresetType::FrontLeft},
                             {"F-Right", CameraPresetType::FrontRight},
                             {"B-Left", CameraPresetType::BackLeft},
                             {"B-Right", CameraPresetType::BackRight}};
    const Row threeQuarter[] = {{"3/4 F-L", CameraPresetType::ThreeQuarterFrontLeft},
                                {"3/4 F-R", CameraPresetType::ThreeQuarterFrontRight},
                                {"3/4 B-L", CameraPresetType::ThreeQuarterBackLeft},
                                {"3/4 B-R", CameraPresetType::ThreeQuarterBackRight}};
    // Taking the array by reference with its size makes a table of any other length than four fail
    // to compile, which matches the quarter width used for each button.
    auto row = [&](const Row (&r)[4]) {
        for (int i = 0; i < 4; ++i) {
            if (i > 0) ImGui::SameLine();
            presetButton(r[i].label, r[i].preset, quarter);
        }
    };
    row(views);
    row(diagonals);
    presetButton("Top", CameraPresetType::Top, ImGui::GetContentRegionAvail().x);

    ImGui::Spacing();
    ImGui::TextUnformatted("Three-Quarter");
    row(threeQuarter);
    ImGui::PopStyleColor();

    ImGui::Spacing();
    ImGui::Checkbox("Orthographic", &camera->orthographic);
    ImGui::Spacing();
    resetTargetButton();
}

void CameraPanel::drawManualControls() {
    tavi::CameraController& cam = *camera;
    ImGui::Spacing();
    // The slider has already written the new angle into the camera when it returns true, so only
    // the position is still to be updated.
    if (tavi::ui::propertySlider("Azimuth", &cam.azimuth, 0.0f, 360.0f)) cam.computePosition();
    if (tavi::ui::propertySlider("Elevation", &cam.elevation, -89.0f, 89.0f)) cam.computePosition();
    // The slider starts at 0.5, so distances from 0.1 up to that are reached through the exact
    // field below.
    if (tavi::ui::propertySlider("Distance", &cam.distance, 0.5f, 500.0f)) cam.computePosition();

    labelColumn("Exact Dist");
    if (tavi::ui::inputFloatOnFinish("##exactDist", exactDistEdit, cam.distance, 0.1f, 1.0f, "%.2f"))
        applyExactDistance(cam, exactDistEdit.value);

    ImGui::Spacing();
    ImGui::TextUnformatted("Target");
    bool changed = targetAxisControl("X", &cam.target.x);
    // The |= operator evaluates its right side even when `changed` is already true. With || the
    // remaining axes would not be drawn in a frame where an earlier one was edited.
    changed |= targetAxisControl("Y", &cam.target.y);
    changed |= targetAxisControl("Z", &cam.target.z);
    if (changed) cam.computePosition();

    ImGui::Spacing();
    resetTargetButton();
}

}  // namespace kesto::ui

/*
 * Edits the two settings on private copies, so the Settings record stays as it was until Apply.
 * open() fills the copies and marks the popup for opening; draw() then shows it each frame while
 * popupOpen holds. An edit of the folder runs checkFolder(), which sets the note, its colour flag
 * and whether Apply is enabled. A press of Apply checks once more, then apply() stores both values
 * and calls onApply.
 */
#include "ui/SettingsDialog.h"

#include <imgui.h>

#include <cfloat>
#include <cstdio>
#include <iterator>

#include "core/ExportFolder.h"
#include "core/Settings.h"
#include "ui/Theme.h"

namespace kesto::ui {

std::string trimExportDir(const std::string& typed) {
    // A field of nothing but slashes and spaces finds no last character to keep and becomes empty,
    // which stands for the default folder. Leading spaces stay.
    size_t end = typed.find_last_not_of("/ ");
    return end == std::string::npos ? std::string() : typed.substr(0, end + 1);
}

void SettingsDialog::open() {
    popupOpen = true;
    openRequested = true;
    if (settings) {
        uiScale = settings->uiScale;
        // Text longer than the field is cut to 511 bytes plus the NUL.
        std::snprintf(exportDir, sizeof(exportDir), "%s", settings->exportDir.c_str());
    }
    // Brings the note and the Apply state in line with the loaded text before the first frame
    // shows them.
    checkFolder();
}

// Relative folders, and the default one, are taken from the working directory: the folder the
// viewer was started from, whatever folder its executable lies in. An unusable default is said
// but does not hold up Apply (the scale can still change; exports will say why they fail).
void SettingsDialog::checkFolder() {
    // The trimmed text is checked because apply() stores that same form.
    const std::string dir = trimExportDir(exportDir);
    const tavi::util::Outcome check = kesto::app::checkExportFolder(dir);
    const std::string cwd = kesto::app::workingFolder();
    folderProblem = !check.isOk();
    usable = check.isOk() || dir.empty();
    if (!check && dir.empty())
        note = "The default folder, exports/ in " + cwd + ", cannot be used: " + check.message() + ".";
    else if (!check)
        note = "Cannot export there: " + check.message() + ".";
    else if (dir.empty())
        note = "Leave empty to use exports/ and characters/ in the folder the viewer was started from: " + cwd + ".";
    else
        note = "Exports go to " + kesto::app::absoluteExportPath(dir) + ", saved characters to " +
               kesto::app::absoluteExportPath(dir + "/characters") + ".";
}

void SettingsDialog::apply() {
    if (settings) {
        settings->uiScale = uiScale;
        settings->exportDir = trimExportDir(exportDir);
    }
    // Called after the record is written, so the callback can read the new values from it.
    if (onApply) onApply();
}

void SettingsDialog::drawFolder() {
    ImGui::TextColored(tavi::ui::colors::textSecondary, "Export / Save Dir");
    ImGui::SetNextItemWidth(-FLT_MIN);
    // InputText returns true only in a frame that changed the text, so the disk is not queried on
    // every frame.
    if (ImGui::InputText("##exportdir", exportDir, sizeof(exportDir))) checkFolder();
    ImGui::PushStyleColor(ImGuiCol_Text, folderProblem ? tavi::ui::colors::error : tavi::ui::colors::textSecondary);
    // The note holds typed paths, so it is passed as an argument: a "%" in a folder name must not
    // act as a format.
    ImGui::TextWrapped("%s", note.c_str());
    ImGui::PopStyleColor();
}

void SettingsDialog::draw() {
    if (!popupOpen) return;
    if (openRequested) {
        // Requested once per open(), and here rather than there, because ImGui needs OpenPopup and
        // BeginPopupModal at the same level of its ID stack.
        ImGui::OpenPopup("Settings");
        openRequested = false;
    }
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(380, 0), ImGuiCond_Appearing);
    if (!ImGui::BeginPopupModal("Settings", &popupOpen, ImGuiWindowFlags_AlwaysAutoResize)) return;

    ImGui::Spacing();
    ImGui::TextColored(tavi::ui::colors::textSecondary, "UI Scale");
    ImGui::Spacing();
    for (int i = 0; i < int(std::size(presets)); ++i) {
        if (i > 0) ImGui::SameLine();
        char caption[16];
        std::snprintf(caption, sizeof(caption), "%.2gx", double(presets[i]));
        // Exact comparison on purpose: a stored scale between presets highlights none.
        bool current = presets[i] == uiScale;
        // `current` was fixed before the button could change uiScale, so the push and the pop
        // always pair up.
        if (current) ImGui::PushStyleColor(ImGuiCol_Button, tavi::ui::colors::accent);
        ImGui::PushID(i);
        if (ImGui::SmallButton(caption)) uiScale = presets[i];
        ImGui::PopID();
        if (current) ImGui::PopStyleColor();
    }

    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    drawFolder();

    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    if (!usable) ImGui::BeginDisabled();
    const bool applied = ImGui::Button("Apply", ImVec2(120, 0));
    if (!usable) ImGui::EndDisabled();
    // Runs after EndDisabled because it can change `usable`, which has to be the same at both ends
    // of the disabled block. If the folder fails now, the dialog stays open and the next frame
    // shows the new note.
    if (applied) checkFolder();  // the folder may have changed since it was typed
    if (applied && usable) {
        apply();
        popupOpen = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Close", ImVec2(120, 0))) {
        popupOpen = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace kesto::ui

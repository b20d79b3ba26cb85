#include "ui/SettingsDialog.h"

#include <imgui.h>

#include <cfloat>
#include <cstdio>
#include <iterator>

// Only the record's two fields are read and written here; nothing of the application is linked.
#include "core/Settings.h"
#include "ui/Theme.h"

namespace kesto::ui {

std::string trimExportDir(const std::string& typed) {
    size_t end = typed.find_last_not_of("/ ");
    return end == std::string::npos ? std::string() : typed.substr(0, end + 1);
}

void SettingsDialog::open() {
    popupOpen = true;
    openRequested = true;
    if (!settings) return;
    uiScale = settings->uiScale;
    std::snprintf(exportDir, sizeof(exportDir), "%s", settings->exportDir.c_str());
}

void SettingsDialog::apply() {
    if (settings) {
        settings->uiScale = uiScale;
        settings->exportDir = trimExportDir(exportDir);
    }
    if (onApply) onApply();
}

void SettingsDialog::draw() {
    if (!popupOpen) return;
    if (openRequested) {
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
        if (current) ImGui::PushStyleColor(ImGuiCol_Button, tavi::ui::colors::accent);
        ImGui::PushID(i);
        if (ImGui::SmallButton(caption)) uiScale = presets[i];
        ImGui::PopID();
        if (current) ImGui::PopStyleColor();
    }

    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    ImGui::TextColored(tavi::ui::colors::textSecondary, "Export / Save Dir");
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputText("##exportdir", exportDir, sizeof(exportDir));
    ImGui::PushStyleColor(ImGuiCol_Text, tavi::ui::colors::textSecondary);
    ImGui::TextWrapped("Leave empty to use exports/ and characters/ next to the executable.");
    ImGui::PopStyleColor();

    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    if (ImGui::Button("Apply", ImVec2(120, 0))) {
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

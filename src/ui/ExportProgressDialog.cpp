/*
 * Shows a running export in a modal popup driven by one record: draw opens and closes the popup to
 * follow progress.running, and drawContents turns the other fields into text and a bar. A press on
 * Cancel only calls back; the dialog stays until the record says the export has ended.
 */
#include "ui/ExportProgressDialog.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ui/Theme.h"
#include "ui/Widgets.h"

namespace kesto::ui {

namespace {

// [begin, end) in `color`, cut at the window's edge; hovered while cut, the tooltip shows `whole`.
void cutLine(const char* begin, const char* end, const ImVec4& color, const char* whole) {
    // Read before the text is submitted, because the cursor then moves to the next line.
    const float x = ImGui::GetCursorScreenPos().x;
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    ImGui::TextUnformatted(begin, end);
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered() && x + ImGui::CalcTextSize(begin, end).x > tavi::ui::visibleRight())
        ImGui::SetTooltip("%s", whole);
}

}  // namespace

void formatElapsed(double seconds, char* out, size_t size) {
    // Negative, NaN and infinite times count as 0. Rounding to tenths before choosing the form
    // keeps "60.0 s" from appearing: 59.96 gives 600 tenths and so "1 min 00 s".
    const long tenths = seconds > 0.0 && std::isfinite(seconds) ? std::lround(seconds * 10.0) : 0;
    if (tenths < 600)
        std::snprintf(out, size, "%ld.%ld s", tenths / 10, tenths % 10);
    else
        std::snprintf(out, size, "%ld min %02ld s", tenths / 600, tenths / 10 % 60);
}

void ExportProgressDialog::draw() {
    if (progress.running && !ImGui::IsPopupOpen(TITLE)) ImGui::OpenPopup(TITLE);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // As wide as the window allows, up to WIDTH; 0: the height fits the contents.
    const float room = ImGui::GetMainViewport()->Size.x - 2.0f * tavi::ui::scaled(MARGIN);
    ImGui::SetNextWindowSize(ImVec2(std::max(std::min(tavi::ui::scaled(WIDTH), room), 1.0f), 0.0f));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings;
    if (!ImGui::BeginPopupModal(TITLE, nullptr, flags)) return;
    drawContents();  // in the frame that closes it too, as it last stood
    // Must come between BeginPopupModal and EndPopup, since it closes the popup being drawn.
    if (!progress.running) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void ExportProgressDialog::drawContents() {
    const char* path = progress.target.c_str();
    const char* slash = std::strrchr(path, '/');
    // A target without a slash is all name, and the folder line is left out.
    const char* name = slash ? slash + 1 : path;
    ImGui::TextUnformatted("Writing");
    ImGui::SameLine(0.0f, ImGui::CalcTextSize(" ").x);
    cutLine(name, path + progress.target.size(), ImGui::GetStyleColorVec4(ImGuiCol_Text), path);
    if (slash) cutLine(path, slash, tavi::ui::colors::textSecondary, path);
    ImGui::Spacing();

    ImGui::TextUnformatted(progress.activity.c_str());
    char count[64];
    std::snprintf(count, sizeof count, "%d of %d %s", progress.done, progress.total, progress.units);
    // With a total of 0 the bar stays empty instead of dividing by 0.
    const float fraction = progress.total > 0 ? (float)progress.done / (float)progress.total : 0.0f;
    ImGui::ProgressBar(fraction, ImVec2(-1.0f, 0.0f), count);
    char elapsed[32];
    formatElapsed(progress.elapsedSeconds, elapsed, sizeof elapsed);
    ImGui::TextColored(tavi::ui::colors::textSecondary, "Elapsed %s", elapsed);

    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    const float width = tavi::ui::scaled(CANCEL_WIDTH);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (ImGui::GetContentRegionAvail().x - width) / 2);
    // In the closing frame running is already false, so a late press cancels nothing.
    if (ImGui::Button("Cancel", ImVec2(width, 0)) && progress.running && onCancel) onCancel();
}

}  // namespace kesto::ui

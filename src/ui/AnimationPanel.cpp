/*
 * Draws playback controls and a searchable animation list for one AnimationPlayer, rebuilt from
 * the player's current state on each interface frame. Edits go straight into the player, so the
 * next frame shows them without a stored copy. Choosing a time by slider or by number also pauses
 * playback, so the chosen time is not played past.
 */
#include "ui/AnimationPanel.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "engine/AnimationPlayer.h"
#include "ui/ModelBrowser.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"

namespace kesto::ui {

// Rows hold animation indices, not positions in the filtered list, so a row can be passed to the
// player as it is. An empty search matches each name, and the scan stops once 200 rows are found.
std::vector<int> matchingAnimations(const tavi::AnimationPlayer& player, const std::string& search) {
    std::vector<int> rows;
    int count = player.animationCount();
    for (int i = 0; i < count && int(rows.size()) < MAX_ANIMATION_ROWS; ++i)
        if (search.empty() || containsCI(player.animationName(i), search)) rows.push_back(i);
    return rows;
}

// Clamping happens while the value is still signed: with a duration of 1000, -5 becomes 0 and 1500
// becomes 1000. Casting -5 first would give a huge unsigned time.
void applyFrameMsEdit(tavi::AnimationPlayer& player, int ms) {
    int duration = int(player.animationDurationMs());
    player.paused = true;
    player.setCurrentTimeMs(uint32_t(std::clamp(ms, 0, duration)));
}

AnimationPanel::AnimationPanel() { title = "Animation"; }

void AnimationPanel::drawContents() {
    if (!player) {
        ImGui::TextUnformatted("No model loaded");
        return;
    }
    if (ImGui::BeginTabBar("##animTabs")) {
        if (ImGui::BeginTabItem("Playback")) {
            drawPlaybackControls();
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("Animations")) {
            drawAnimationList();
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }
}

// Label in the secondary colour, control continuing at 38 % of the row.
static void labelColumn(const char* label) {
    float avail = ImGui::GetContentRegionAvail().x;
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(tavi::ui::colors::textSecondary, "%s", label);
    ImGui::SameLine(avail * 0.38f);
}

void AnimationPanel::drawPlaybackControls() {
    tavi::AnimationPlayer& p = *player;
    char buf[256];
    ImGui::Spacing();
    std::snprintf(buf, sizeof(buf), "%s (ID %u)", p.animationName(p.animIndex).c_str(),
                  unsigned(p.animationId(p.animIndex)));
    tavi::ui::propertyRow("Current", buf);
    uint32_t duration = p.animationDurationMs();
    std::snprintf(buf, sizeof(buf), "%u / %u ms", p.currentTimeMs, duration);
    tavi::ui::propertyRow("Time", buf);

    float half = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) / 2.0f;
    if (ImGui::Button(p.paused ? "> Play" : "|| Pause", ImVec2(half, 0))) p.paused = !p.paused;
    ImGui::SameLine();
    if (ImGui::Button("Reset", ImVec2(half, 0))) p.reset();

    tavi::ui::propertySlider("Speed", &p.speed, 0.0f, 3.0f);

    // The slider edits a float copy, and the time is written back only on a change. A zero
    // duration gets an upper bound of 1, so the range is never empty.
    float frame = float(p.currentTimeMs);
    if (tavi::ui::propertySlider("Frame", &frame, 0.0f, duration > 0 ? float(duration) : 1.0f)) {
        p.paused = true;
        p.setCurrentTimeMs(uint32_t(std::max(frame, 0.0f)));
    }

    labelColumn("Frame ms");
    if (tavi::ui::inputIntOnFinish("##frameMs", frameMsEdit, int(p.currentTimeMs), 1, 100))
        applyFrameMsEdit(p, frameMsEdit.value);

    labelColumn("Loop");
    if (ImGui::Button(p.looping ? "ON##loop" : "OFF##loop")) p.looping = !p.looping;
}

void AnimationPanel::drawAnimationList() {
    ImGui::Spacing();
    ImGui::SetNextItemWidth(-1.0f);
    ImGui::InputText("##animsearch", searchBuffer, sizeof(searchBuffer));
    // The buffer is copied over on each draw, so text put only into `search` is lost here.
    search = searchBuffer;

    ImGui::BeginChild("##animlist", ImVec2(0, tavi::ui::scaled(ANIMATION_LIST_HEIGHT)), true);
    std::vector<int> rows = matchingAnimations(*player, search);
    char label[320];
    for (int index : rows) {
        // The index after ## is not displayed but keeps the ImGui ids of animations with equal
        // names apart.
        std::snprintf(label, sizeof(label), "%s [%u]##anim%d", player->animationName(index).c_str(),
                      unsigned(player->animationId(index)), index);
        if (ImGui::Selectable(label, index == player->animIndex)) {
            // The player switches first, so the callback already finds the new animation set.
            player->setAnimation(index);
            if (onAnimationSelected) onAnimationSelected(index);
        }
    }
    if (rows.empty()) ImGui::TextUnformatted("(no matches)");
    ImGui::EndChild();
}

}  // namespace kesto::ui

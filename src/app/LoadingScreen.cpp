/*
 * Derives a bar fraction from a step counter and paints it as one ImGui window over the whole
 * display. The owner sets the number of steps, advances once per step and then finishes. draw()
 * changes none of this state; only the dots also depend on ImGui's clock.
 */
#include "app/LoadingScreen.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ui/Theme.h"

namespace kesto::ui {

void LoadingScreen::reset() { *this = LoadingScreen(); }

// The minimum of 1 keeps the division in advance() defined. Message and finished flag stay as they
// are; reset() restores those.
void LoadingScreen::setTotalSteps(int n) {
    totalSteps = std::max(1, n);
    currentStep = 0;
    progress = 0.0f;
}

void LoadingScreen::advance(const std::string& text) {
    ++currentStep;
    // Step 3 of 4 gives 0.75; steps beyond the total stay at 1.
    progress = std::clamp((float)currentStep / (float)totalSteps, 0.0f, 1.0f);
    message = text;
}

void LoadingScreen::finish() {
    progress = 1.0f;
    message = "Done";
    finished = true;
}

int LoadingScreen::dotCount(double seconds) {
    // At 1.0 s this gives 3 dots, at 1.5 s floor(4.5) = 4 wraps to 0.
    return (int)std::fmod(std::floor(3.0 * std::max(0.0, seconds)), 4.0);
}

void LoadingScreen::draw() const {
    namespace colors = tavi::ui::colors;
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    const float w = size.x, h = size.y;
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(w, h));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoBackground;
    if (ImGui::Begin("##loading", nullptr, flags)) {
        const char* title = "Quorvane";
        ImVec2 ts = ImGui::CalcTextSize(title);
        ImGui::SetCursorPos(ImVec2((w - ts.x) * 0.5f, h / 3.0f - ts.y));
        ImGui::TextColored(colors::textPrimary, "%s", title);

        const float barWidth = std::min(w - 100.0f, 500.0f);
        ImGui::SetCursorPos(ImVec2((w - barWidth) * 0.5f, h * 0.5f));
        ImGui::ProgressBar(progress, ImVec2(barWidth, 8.0f), "");

        char percent[16];
        std::snprintf(percent, sizeof percent, "%d%%", (int)(100.0f * progress));
        ImVec2 ps = ImGui::CalcTextSize(percent);
        ImGui::SetCursorPos(ImVec2((w - ps.x) * 0.5f, h * 0.5f + 20.0f));
        ImGui::TextColored(colors::textPrimary, "%s", percent);

        ImVec2 ms = ImGui::CalcTextSize(message.c_str());
        ImGui::SetCursorPos(ImVec2((w - ms.x) * 0.5f, h * 0.5f + 42.0f));
        ImGui::TextColored(colors::textSecondary, "%s", message.c_str());
        if (!finished) {
            static const char* DOTS[] = {"", ".", "..", "..."};
            // The message is centred without its dots, so it stays put while they change.
            ImGui::SameLine(0.0f, 0.0f);
            ImGui::TextColored(colors::textSecondary, "%s", DOTS[dotCount(ImGui::GetTime())]);
        }
    }
    // ImGui requires End() even when Begin() returned false.
    ImGui::End();
}

}  // namespace kesto::ui

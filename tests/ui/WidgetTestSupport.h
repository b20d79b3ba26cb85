// A real Dear ImGui context for widget tests: default font atlas built on the CPU (no GL), the
// theme applied, and frames driven with simulated 1.86 mouse input. Test thread only.
#pragma once

#include <imgui.h>

#include <string>

#include "ui/Theme.h"

namespace uitest {

class ImguiFrames {
public:
    ImguiFrames() {
        ctx = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* px = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
        tavi::ui::applyTheme();
    }
    ~ImguiFrames() { ImGui::DestroyContext(ctx); }
    ImguiFrames(const ImguiFrames&) = delete;
    ImguiFrames& operator=(const ImguiFrames&) = delete;

    // One frame with `body` inside a fixed 400 x 300 window at the origin.
    template <class F>
    void frame(F body) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("Props", nullptr, ImGuiWindowFlags_NoDecoration);
        body();
        ImGui::End();
        ImGui::Render();
    }

    // Moves the mouse to p, presses and releases the left button, one frame per step.
    template <class F>
    void click(ImVec2 p, F body) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = p;
        io.MouseDown[0] = false;
        frame(body);
        io.MouseDown[0] = true;
        frame(body);
        io.MouseDown[0] = false;
        frame(body);
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        frame(body);
    }

private:
    ImGuiContext* ctx = nullptr;
};

inline ImVec2 centreOf(ImVec2 a, ImVec2 b) { return ImVec2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f); }

// The texts drawn between begin() and end() inside one frame, tooltips too: one line per row of
// a window, buttons in brackets. ImGui's log hands them to the clipboard callback, which this
// takes over (the context's own fields past its first ones are not read: Debian's library and
// its headers do not agree on where they lie).
class ShownText {
public:
    void begin() {
        ImGuiIO& io = ImGui::GetIO();
        io.SetClipboardTextFn = [](void* user, const char* text) { *static_cast<std::string*>(user) = text; };
        io.ClipboardUserData = &text;
        text.clear();
        ImGui::LogToClipboard();
    }
    const std::string& end() {
        ImGui::LogFinish();
        return text;
    }

private:
    std::string text;
};

}  // namespace uitest

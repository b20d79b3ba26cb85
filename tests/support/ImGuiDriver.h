// ImGuiDriver: a real Dear ImGui 1.86 context without a GPU for interface tests. Each frame()
// runs NewFrame / the caller's drawing / Render with the simulated input in io; click() finds
// an item by its ID by sweeping the mouse over a window until ImGui reports the item hovered,
// then presses and releases the left button over it; glyphsDrawnBy() reads back the text a
// window drew. Test thread only; one driver at a time.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <optional>
#include <string>

#include "ui/Theme.h"

namespace qvtest {

class ImGuiDriver {
public:
    static constexpr int KEY_ENTER = 1;  // our own key indices for io.KeyMap
    static constexpr int KEY_BACKSPACE = 2;
    static constexpr int KEY_END = 3;

    explicit ImGuiDriver(std::function<void()> drawFn, float width = 1280, float height = 720)
        : draw(std::move(drawFn)) {
        ctx = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(width, height);
        io.DeltaTime = 1.0f / 60.0f;
        io.KeyMap[ImGuiKey_Enter] = KEY_ENTER;
        io.KeyMap[ImGuiKey_Backspace] = KEY_BACKSPACE;
        io.KeyMap[ImGuiKey_End] = KEY_END;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->AddFontDefault();
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        io.Fonts->SetTexID((ImTextureID)(intptr_t)1);
        tavi::ui::applyTheme();
    }
    ~ImGuiDriver() { ImGui::DestroyContext(ctx); }
    ImGuiDriver(const ImGuiDriver&) = delete;
    ImGuiDriver& operator=(const ImGuiDriver&) = delete;

    void frame() {
        ImGui::NewFrame();
        draw();
        ImGui::Render();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }

    static ImGuiWindow* window(const char* name) { return ImGui::FindWindowByName(name); }
    // ID of a widget labelled `label` directly in `win` (under PushID(index) when given).
    static ImGuiID idOf(const ImGuiWindow* win, const char* label, std::optional<int> index = std::nullopt) {
        ImGuiID seed = win->ID;
        if (index) seed = ImHashData(&*index, sizeof(int), seed);
        return ImHashStr(label, 0, seed);
    }
    // The child window created by BeginChild(name) inside `parent`.
    static ImGuiWindow* childWindow(const ImGuiWindow* parent, const char* name) {
        char buf[512];
        ImFormatString(buf, sizeof buf, "%s/%s_%08X", parent->Name, name, ImHashStr(name, 0, parent->ID));
        return ImGui::FindWindowByName(buf);
    }

    // Position over the item, searched inside `win`'s rectangle; nothing when never hovered.
    std::optional<ImVec2> find(const ImGuiWindow* win, ImGuiID id) {
        ImRect r = win->Rect();
        ImGuiIO& io = ImGui::GetIO();
        for (float y = r.Min.y + 2; y < r.Max.y; y += 5)
            for (float x = r.Min.x + 2; x < r.Max.x; x += 12) {
                io.MousePos = ImVec2(x, y);
                frame();
                if (GImGui->HoveredId == id) return ImVec2(x, y);
            }
        return std::nullopt;
    }

    // The item's rectangle as far as the mouse can hover it (its visible part), found by
    // widening one pixel at a time from a hovered point; nothing when never hovered.
    std::optional<ImRect> hoverRect(const ImGuiWindow* win, ImGuiID id) {
        auto at = find(win, id);
        if (!at) return std::nullopt;
        auto hovered = [&](float x, float y) {
            ImGui::GetIO().MousePos = ImVec2(x, y);
            frame();
            return GImGui->HoveredId == id;
        };
        ImRect r(*at, *at);
        while (hovered(r.Min.x - 1, at->y)) r.Min.x -= 1;
        while (hovered(r.Max.x + 1, at->y)) r.Max.x += 1;
        while (hovered(at->x, r.Min.y - 1)) r.Min.y -= 1;
        while (hovered(at->x, r.Max.y + 1)) r.Max.y += 1;
        ImGui::GetIO().MousePos = ImVec2(-1, -1);
        frame();
        return r;
    }

    // The characters `win` drew in its last frame, in drawing order, read off its draw list
    // (each glyph is a quad whose corners carry the glyph's atlas coordinates). Blanks draw
    // nothing, so words run together: "Left drag" reads "Leftdrag".
    static std::string glyphsDrawnBy(const ImGuiWindow* win) {
        const ImFont* font = ImGui::GetFont();
        std::string text;
        const ImVector<ImDrawVert>& v = win->DrawList->VtxBuffer;
        for (int i = 0; i + 1 < v.Size; ++i)
            for (const ImFontGlyph& g : font->Glyphs)
                if (g.Visible && g.Codepoint < 128 && v[i].uv.x == g.U0 && v[i].uv.y == g.V0 &&
                    v[i + 1].uv.x == g.U1 && v[i + 1].uv.y == g.V0) {
                    text.push_back(char(g.Codepoint));
                    break;
                }
        return text;
    }

    bool click(const ImGuiWindow* win, ImGuiID id) {
        auto at = find(win, id);
        if (!at) return false;
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = *at;
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
        io.MousePos = ImVec2(-1, -1);
        frame();
        return true;
    }

    void type(const char* text) {
        for (const char* p = text; *p; ++p) ImGui::GetIO().AddInputCharacter((unsigned)(unsigned char)*p);
        frame();
    }
    void press(int key) {
        ImGui::GetIO().KeysDown[key] = true;
        frame();
        ImGui::GetIO().KeysDown[key] = false;
        frame();
    }

private:
    ImGuiContext* ctx = nullptr;
    std::function<void()> draw;
};

}  // namespace qvtest

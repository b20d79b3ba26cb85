// The interface backend's public face: the ImGui context, its style and font, and the call
// order of the two halves (mg_imgui_input.cpp for the platform, mg_imgui_gl.cpp for the
// renderer), as Dear ImGui's examples call a platform and a renderer backend.
#include "minigl/mg_imgui.h"

#include <imgui.h>

#include <cstdio>

#include "minigl/mg_file.h"
#include "minigl/mg_imgui_internal.h"

static void mg__ig_apply_style(int style) {
    if (style == 1) ImGui::StyleColorsLight();
    else if (style == 2) ImGui::StyleColorsClassic();
    else ImGui::StyleColorsDark();
    ImGuiStyle& s = ImGui::GetStyle();
    s.WindowRounding = 6.0f;
    s.FrameRounding = s.PopupRounding = s.ScrollbarRounding = s.GrabRounding = 4.0f;
}

// Before the renderer builds the atlas texture from the fonts added here.
static void mg__ig_add_font(ImGuiIO& io, const char* path, float size) {
    if (!path) return;
    // The 1.86 atlas asserts on a missing file, so the file is checked first.
    const ImFont* font = mg_file_exists(path) ? io.Fonts->AddFontFromFileTTF(path, size) : nullptr;
    if (!font) std::fprintf(stderr, "mg_imgui: failed to load font '%s', using default\n", path);
}

bool mg_imgui_init(const mg_imgui_config_t* config) {
    mg_imgui_config_t cfg = {0, nullptr, 16.0f};
    if (config) cfg = *config;
    if (cfg.font_size <= 0.0f) cfg.font_size = 16.0f;

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // the program writes no files besides its own settings and exports
    mg__ig_apply_style(cfg.style);
    mg__ig_add_font(io, cfg.font_path, cfg.font_size);
    if (!mg__imgui_gl_init()) {
        ImGui::DestroyContext();
        return false;
    }
    mg__imgui_input_init();
    return true;
}

void mg_imgui_begin(void) {
    if (!ImGui::GetCurrentContext()) return;
    mg__imgui_input_new_frame();
    ImGui::NewFrame();
}

void mg_imgui_end(void) {
    if (!ImGui::GetCurrentContext()) return;
    ImGui::Render();
    mg__imgui_render_draw_data(ImGui::GetDrawData());
    mg__imgui_input_end_frame();
}

void mg_imgui_shutdown(void) {
    mg__imgui_input_shutdown();
    mg__imgui_gl_shutdown();
    if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
}

bool mg_imgui_has_pending_input(void) { return mg__imgui_input_pending(); }

bool mg_imgui_want_mouse(void) { return ImGui::GetCurrentContext() && ImGui::GetIO().WantCaptureMouse; }

bool mg_imgui_want_keyboard(void) { return ImGui::GetCurrentContext() && ImGui::GetIO().WantCaptureKeyboard; }

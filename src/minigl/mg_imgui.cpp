// Index:
//   state           file-static backend state
//   input           GLFW callbacks (chained to the ones they replace)
//   rendering       GL state save/restore and draw-list submission
//   public          init / begin / end / shutdown
#include "minigl/mg_imgui.h"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "minigl/mg_imgui_internal.h"
#include "minigl/mg_window.h"

// --- state ----------------------------------------------------------------------------------

static GLFWkeyfun mg__ig_prev_key_cb = nullptr;
static GLFWcharfun mg__ig_prev_char_cb = nullptr;
static GLFWmousebuttonfun mg__ig_prev_mbtn_cb = nullptr;
static GLFWcursorposfun mg__ig_prev_cpos_cb = nullptr;
static GLFWscrollfun mg__ig_prev_scroll_cb = nullptr;
static GLFWwindow* mg__ig_window = nullptr;  // the window our callbacks are installed on
static bool mg__ig_callbacks_installed = false;

static GLuint mg__ig_shader = 0;
static GLuint mg__ig_vao = 0, mg__ig_vbo = 0, mg__ig_ebo = 0;
static GLuint mg__ig_font_tex = 0;
static GLint mg__ig_loc_proj = -1, mg__ig_loc_tex = -1;
static GLFWcursor* mg__ig_cursors[ImGuiMouseCursor_COUNT] = {};
static GLFWcursor* mg__ig_last_cursor = nullptr;
static double mg__ig_prev_time = 0.0;
// Mouse presses seen since the last frame: a click that is released before the next frame
// starts must still reach ImGui as one frame of "down" (1.86 polls MouseDown per frame).
static bool mg__ig_mouse_held[5] = {};
static bool mg__ig_mouse_just_pressed[5] = {};
// The same for keys: a tap (synthetic input, a fast typist's Enter) must not be lost.
enum { MG__IG_KEY_SLOTS = 512 };  // ImGuiIO::KeysDown in 1.86
static bool mg__ig_key_held[MG__IG_KEY_SLOTS] = {};
static bool mg__ig_key_just_pressed[MG__IG_KEY_SLOTS] = {};

static const char* MG__IG_VS =
    "#version 330 core\nlayout (location = 0) in vec2 aPos;\nlayout (location = 1) in vec2 aUV;\n"
    "layout (location = 2) in vec4 aColor;\nuniform mat4 uProjMtx;\nout vec2 vUV;\nout vec4 vColor;\n"
    "void main() {\n    vUV = aUV;\n    vColor = aColor;\n    gl_Position = uProjMtx * vec4(aPos, 0.0, 1.0);\n}\n";
static const char* MG__IG_FS =
    "#version 330 core\nin vec2 vUV;\nin vec4 vColor;\nuniform sampler2D uTexture;\nout vec4 FragColor;\n"
    "void main() {\n    FragColor = vColor * texture(uTexture, vUV);\n}\n";

// --- input ----------------------------------------------------------------------------------

static void mg__ig_update_mods(ImGuiIO& io, int mods) {
    io.KeyCtrl = (mods & GLFW_MOD_CONTROL) != 0;
    io.KeyShift = (mods & GLFW_MOD_SHIFT) != 0;
    io.KeyAlt = (mods & GLFW_MOD_ALT) != 0;
    io.KeySuper = (mods & GLFW_MOD_SUPER) != 0;
}

void mg__imgui_key_cb(GLFWwindow* w, int key, int scancode, int action, int mods) {
    if (mg__ig_prev_key_cb) mg__ig_prev_key_cb(w, key, scancode, action, mods);
    if (!ImGui::GetCurrentContext()) return;
    ImGuiIO& io = ImGui::GetIO();
    mg__ig_update_mods(io, mods);
    // X11 reports the mask as it was before the event, so a released modifier would stick.
    bool down = action != GLFW_RELEASE;
    if (key == GLFW_KEY_LEFT_CONTROL || key == GLFW_KEY_RIGHT_CONTROL) io.KeyCtrl = down;
    if (key == GLFW_KEY_LEFT_SHIFT || key == GLFW_KEY_RIGHT_SHIFT) io.KeyShift = down;
    if (key == GLFW_KEY_LEFT_ALT || key == GLFW_KEY_RIGHT_ALT) io.KeyAlt = down;
    if (key == GLFW_KEY_LEFT_SUPER || key == GLFW_KEY_RIGHT_SUPER) io.KeySuper = down;
    if (key < 0) return;
    // Letter shortcuts (Ctrl+A/C/V/X/Y/Z) follow the user's keyboard layout, as the window layer does.
    if (key >= GLFW_KEY_A && key <= GLFW_KEY_Z) {
        const char* name = glfwGetKeyName(key, scancode);
        if (name && name[0] && !name[1]) {
            char c = name[0];
            if (c >= 'a' && c <= 'z') key = GLFW_KEY_A + (c - 'a');
            else if (c >= 'A' && c <= 'Z') key = GLFW_KEY_A + (c - 'A');
        }
    }
    if (key >= MG__IG_KEY_SLOTS || key >= (int)IM_ARRAYSIZE(io.KeysDown)) return;
    mg__ig_key_held[key] = down;
    if (action == GLFW_PRESS) mg__ig_key_just_pressed[key] = true;
    io.KeysDown[key] = down || mg__ig_key_just_pressed[key];
}

void mg__imgui_char_cb(GLFWwindow* w, unsigned int codepoint) {
    if (mg__ig_prev_char_cb) mg__ig_prev_char_cb(w, codepoint);
    if (ImGui::GetCurrentContext()) ImGui::GetIO().AddInputCharacter(codepoint);
}

void mg__imgui_mouse_button_cb(GLFWwindow* w, int button, int action, int mods) {
    if (mg__ig_prev_mbtn_cb) mg__ig_prev_mbtn_cb(w, button, action, mods);
    if (!ImGui::GetCurrentContext()) return;
    mg__ig_update_mods(ImGui::GetIO(), mods);
    if (button < 0 || button >= 5) return;
    mg__ig_mouse_held[button] = action == GLFW_PRESS;
    if (action == GLFW_PRESS) mg__ig_mouse_just_pressed[button] = true;
}

void mg__imgui_cursor_cb(GLFWwindow* w, double x, double y) {
    if (mg__ig_prev_cpos_cb) mg__ig_prev_cpos_cb(w, x, y);
    if (ImGui::GetCurrentContext()) ImGui::GetIO().MousePos = ImVec2((float)x, (float)y);  // window coordinates
}

void mg__imgui_scroll_cb(GLFWwindow* w, double dx, double dy) {
    if (mg__ig_prev_scroll_cb) mg__ig_prev_scroll_cb(w, dx, dy);
    if (!ImGui::GetCurrentContext()) return;
    ImGuiIO& io = ImGui::GetIO();
    io.MouseWheelH += (float)dx;
    io.MouseWheel += (float)dy;
}

static const char* mg__ig_get_clipboard(void* user_data) {
    return glfwGetClipboardString(static_cast<GLFWwindow*>(user_data));
}

static void mg__ig_set_clipboard(void* user_data, const char* text) {
    glfwSetClipboardString(static_cast<GLFWwindow*>(user_data), text);
}

// --- rendering ------------------------------------------------------------------------------

static void mg__ig_setup_render_state(const ImDrawData* dd, int fb_w, int fb_h) {
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    glViewport(0, 0, fb_w, fb_h);
    float L = dd->DisplayPos.x, R = dd->DisplayPos.x + dd->DisplaySize.x;
    float T = dd->DisplayPos.y, B = dd->DisplayPos.y + dd->DisplaySize.y;
    const float proj[16] = {2.0f / (R - L), 0, 0, 0, 0, 2.0f / (T - B), 0, 0, 0, 0, -1.0f, 0,
                            (R + L) / (L - R), (T + B) / (B - T), 0, 1.0f};
    glUseProgram(mg__ig_shader);
    glUniform1i(mg__ig_loc_tex, 0);
    glUniformMatrix4fv(mg__ig_loc_proj, 1, GL_FALSE, proj);
    glBindVertexArray(mg__ig_vao);
    glBindBuffer(GL_ARRAY_BUFFER, mg__ig_vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mg__ig_ebo);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), (void*)IM_OFFSETOF(ImDrawVert, pos));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), (void*)IM_OFFSETOF(ImDrawVert, uv));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert), (void*)IM_OFFSETOF(ImDrawVert, col));
}

void mg__imgui_render_draw_data(ImDrawData* dd) {
    if (!dd || !mg__ig_shader) return;
    int fb_w = (int)(dd->DisplaySize.x * dd->FramebufferScale.x);
    int fb_h = (int)(dd->DisplaySize.y * dd->FramebufferScale.y);
    if (fb_w <= 0 || fb_h <= 0) return;  // minimised

    GLint last_active_texture = 0, last_program = 0, last_texture = 0, last_array_buffer = 0;
    GLint last_vao = 0, last_element_buffer = 0;
    GLint last_viewport[4] = {}, last_scissor[4] = {};
    GLint last_src_rgb = 0, last_dst_rgb = 0, last_src_alpha = 0, last_dst_alpha = 0;
    GLint last_eq_rgb = 0, last_eq_alpha = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &last_active_texture);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_CURRENT_PROGRAM, &last_program);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &last_texture);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &last_array_buffer);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &last_vao);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &last_element_buffer);  // of last_vao
    glGetIntegerv(GL_VIEWPORT, last_viewport);
    glGetIntegerv(GL_SCISSOR_BOX, last_scissor);
    glGetIntegerv(GL_BLEND_SRC_RGB, &last_src_rgb);
    glGetIntegerv(GL_BLEND_DST_RGB, &last_dst_rgb);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &last_src_alpha);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &last_dst_alpha);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &last_eq_rgb);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &last_eq_alpha);
    GLboolean last_blend = glIsEnabled(GL_BLEND), last_cull = glIsEnabled(GL_CULL_FACE);
    GLboolean last_depth = glIsEnabled(GL_DEPTH_TEST), last_scissor_test = glIsEnabled(GL_SCISSOR_TEST);

    mg__ig_setup_render_state(dd, fb_w, fb_h);
    ImVec2 clip_off = dd->DisplayPos;          // clip rects are in display coordinates...
    ImVec2 clip_scale = dd->FramebufferScale;  // ...and scissors in framebuffer pixels
    const GLenum idx_type = sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    for (int n = 0; n < dd->CmdListsCount; ++n) {
        const ImDrawList* list = dd->CmdLists[n];
        glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)list->VtxBuffer.Size * (GLsizeiptr)sizeof(ImDrawVert),
                     list->VtxBuffer.Data, GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)list->IdxBuffer.Size * (GLsizeiptr)sizeof(ImDrawIdx),
                     list->IdxBuffer.Data, GL_STREAM_DRAW);
        for (int c = 0; c < list->CmdBuffer.Size; ++c) {
            const ImDrawCmd* cmd = &list->CmdBuffer[c];
            if (cmd->UserCallback) {
                if (cmd->UserCallback == ImDrawCallback_ResetRenderState)
                    mg__ig_setup_render_state(dd, fb_w, fb_h);
                else
                    cmd->UserCallback(list, cmd);
                continue;
            }
            float x1 = (cmd->ClipRect.x - clip_off.x) * clip_scale.x;
            float y1 = (cmd->ClipRect.y - clip_off.y) * clip_scale.y;
            float x2 = (cmd->ClipRect.z - clip_off.x) * clip_scale.x;
            float y2 = (cmd->ClipRect.w - clip_off.y) * clip_scale.y;
            if (x1 < 0.0f) x1 = 0.0f;
            if (y1 < 0.0f) y1 = 0.0f;
            if (x2 > (float)fb_w) x2 = (float)fb_w;
            if (y2 > (float)fb_h) y2 = (float)fb_h;
            if (x2 <= x1 || y2 <= y1) continue;  // entirely outside the framebuffer
            // GL's scissor origin is the bottom-left corner.
            glScissor((GLint)x1, (GLint)((float)fb_h - y2), (GLsizei)(x2 - x1), (GLsizei)(y2 - y1));
            glBindTexture(GL_TEXTURE_2D, (GLuint)(intptr_t)cmd->GetTexID());
            glDrawElementsBaseVertex(GL_TRIANGLES, (GLsizei)cmd->ElemCount, idx_type,
                                     (void*)(intptr_t)(cmd->IdxOffset * sizeof(ImDrawIdx)), (GLint)cmd->VtxOffset);
        }
    }

    glUseProgram((GLuint)last_program);
    glBindTexture(GL_TEXTURE_2D, (GLuint)last_texture);
    glActiveTexture((GLenum)last_active_texture);
    glBindVertexArray((GLuint)last_vao);
    glBindBuffer(GL_ARRAY_BUFFER, (GLuint)last_array_buffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, (GLuint)last_element_buffer);
    glBlendEquationSeparate((GLenum)last_eq_rgb, (GLenum)last_eq_alpha);
    glBlendFuncSeparate((GLenum)last_src_rgb, (GLenum)last_dst_rgb, (GLenum)last_src_alpha, (GLenum)last_dst_alpha);
    if (last_blend) glEnable(GL_BLEND); else glDisable(GL_BLEND);
    if (last_cull) glEnable(GL_CULL_FACE); else glDisable(GL_CULL_FACE);
    if (last_depth) glEnable(GL_DEPTH_TEST); else glDisable(GL_DEPTH_TEST);
    if (last_scissor_test) glEnable(GL_SCISSOR_TEST); else glDisable(GL_SCISSOR_TEST);
    glViewport(last_viewport[0], last_viewport[1], (GLsizei)last_viewport[2], (GLsizei)last_viewport[3]);
    glScissor(last_scissor[0], last_scissor[1], (GLsizei)last_scissor[2], (GLsizei)last_scissor[3]);
}

static GLuint mg__ig_compile(GLenum stage, const char* src, const char* what) {
    GLuint s = glCreateShader(stage);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[512] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        std::fprintf(stderr, "mg_imgui: %s shader error: %s\n", what, log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

static bool mg__ig_build_shader(void) {
    GLuint vs = mg__ig_compile(GL_VERTEX_SHADER, MG__IG_VS, "vertex");
    if (!vs) return false;
    GLuint fs = mg__ig_compile(GL_FRAGMENT_SHADER, MG__IG_FS, "fragment");
    if (!fs) {
        glDeleteShader(vs);
        return false;
    }
    GLuint prog = glCreateProgram();
    glAttachShader(prog, vs);
    glAttachShader(prog, fs);
    glLinkProgram(prog);
    glDetachShader(prog, vs);
    glDetachShader(prog, fs);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[512] = {};
        glGetProgramInfoLog(prog, sizeof log, nullptr, log);
        std::fprintf(stderr, "mg_imgui: shader link error: %s\n", log);
        glDeleteProgram(prog);
        return false;
    }
    mg__ig_shader = prog;
    mg__ig_loc_proj = glGetUniformLocation(prog, "uProjMtx");
    mg__ig_loc_tex = glGetUniformLocation(prog, "uTexture");
    return true;
}

// Display size in window coordinates (the units of the mouse position), framebuffer scale as
// the ratio of framebuffer pixels to window coordinates (2 on a HiDPI screen).
static void mg__ig_update_display(ImGuiIO& io) {
    GLFWwindow* win = mg_window_handle();
    if (!win) return;
    int w = 0, h = 0, fw = 0, fh = 0;
    glfwGetWindowSize(win, &w, &h);
    glfwGetFramebufferSize(win, &fw, &fh);
    io.DisplaySize = ImVec2((float)w, (float)h);
    if (w > 0 && h > 0) io.DisplayFramebufferScale = ImVec2((float)fw / (float)w, (float)fh / (float)h);
}

static void mg__ig_update_cursor(void) {
    GLFWwindow* win = mg_window_handle();
    ImGuiIO& io = ImGui::GetIO();
    if (!win || (io.ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange) ||
        glfwGetInputMode(win, GLFW_CURSOR) == GLFW_CURSOR_DISABLED)
        return;
    ImGuiMouseCursor cursor = ImGui::GetMouseCursor();
    if (io.MouseDrawCursor || cursor == ImGuiMouseCursor_None) {
        if (glfwGetInputMode(win, GLFW_CURSOR) != GLFW_CURSOR_HIDDEN) glfwSetInputMode(win, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
        return;
    }
    GLFWcursor* shape = (cursor >= 0 && cursor < ImGuiMouseCursor_COUNT) ? mg__ig_cursors[cursor] : nullptr;
    if (!shape) shape = mg__ig_cursors[ImGuiMouseCursor_Arrow];
    if (shape != mg__ig_last_cursor) {  // avoids a round trip to the X server every frame
        glfwSetCursor(win, shape);
        mg__ig_last_cursor = shape;
    }
    if (glfwGetInputMode(win, GLFW_CURSOR) != GLFW_CURSOR_NORMAL) glfwSetInputMode(win, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
}

static void mg__ig_set_key_map(ImGuiIO& io) {
    io.KeyMap[ImGuiKey_Tab] = GLFW_KEY_TAB;
    io.KeyMap[ImGuiKey_LeftArrow] = GLFW_KEY_LEFT;
    io.KeyMap[ImGuiKey_RightArrow] = GLFW_KEY_RIGHT;
    io.KeyMap[ImGuiKey_UpArrow] = GLFW_KEY_UP;
    io.KeyMap[ImGuiKey_DownArrow] = GLFW_KEY_DOWN;
    io.KeyMap[ImGuiKey_PageUp] = GLFW_KEY_PAGE_UP;
    io.KeyMap[ImGuiKey_PageDown] = GLFW_KEY_PAGE_DOWN;
    io.KeyMap[ImGuiKey_Home] = GLFW_KEY_HOME;
    io.KeyMap[ImGuiKey_End] = GLFW_KEY_END;
    io.KeyMap[ImGuiKey_Insert] = GLFW_KEY_INSERT;
    io.KeyMap[ImGuiKey_Delete] = GLFW_KEY_DELETE;
    io.KeyMap[ImGuiKey_Backspace] = GLFW_KEY_BACKSPACE;
    io.KeyMap[ImGuiKey_Space] = GLFW_KEY_SPACE;
    io.KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
    io.KeyMap[ImGuiKey_Escape] = GLFW_KEY_ESCAPE;
    io.KeyMap[ImGuiKey_KeyPadEnter] = GLFW_KEY_KP_ENTER;
    io.KeyMap[ImGuiKey_A] = GLFW_KEY_A;
    io.KeyMap[ImGuiKey_C] = GLFW_KEY_C;
    io.KeyMap[ImGuiKey_V] = GLFW_KEY_V;
    io.KeyMap[ImGuiKey_X] = GLFW_KEY_X;
    io.KeyMap[ImGuiKey_Y] = GLFW_KEY_Y;
    io.KeyMap[ImGuiKey_Z] = GLFW_KEY_Z;
}

// --- public ---------------------------------------------------------------------------------

bool mg_imgui_init(const mg_imgui_config_t* config) {
    mg_imgui_config_t cfg = {0, nullptr, 16.0f};
    if (config) cfg = *config;
    if (cfg.font_size <= 0.0f) cfg.font_size = 16.0f;

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.BackendPlatformName = "mg_imgui_glfw";
    io.BackendRendererName = "mg_imgui_opengl3";
    io.IniFilename = nullptr;  // the program writes no files besides its own settings and exports
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors | ImGuiBackendFlags_RendererHasVtxOffset;
    mg__ig_set_key_map(io);

    if (cfg.style == 1) ImGui::StyleColorsLight();
    else if (cfg.style == 2) ImGui::StyleColorsClassic();
    else ImGui::StyleColorsDark();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 6.0f;
    style.FrameRounding = style.PopupRounding = style.ScrollbarRounding = style.GrabRounding = 4.0f;

    if (cfg.font_path) {
        // The 1.86 atlas asserts on a missing file, so the file is checked first.
        FILE* f = std::fopen(cfg.font_path, "rb");
        ImFont* font = nullptr;
        if (f) {
            std::fclose(f);
            font = io.Fonts->AddFontFromFileTTF(cfg.font_path, cfg.font_size);
        }
        if (!font) std::fprintf(stderr, "mg_imgui: failed to load font '%s', using default\n", cfg.font_path);
    }

    if (!mg__ig_build_shader()) {
        ImGui::DestroyContext();
        return false;
    }
    glGenVertexArrays(1, &mg__ig_vao);
    glGenBuffers(1, &mg__ig_vbo);
    glGenBuffers(1, &mg__ig_ebo);

    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    GLint last_texture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &last_texture);
    glGenTextures(1, &mg__ig_font_tex);
    glBindTexture(GL_TEXTURE_2D, mg__ig_font_tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, (GLuint)last_texture);
    io.Fonts->SetTexID((ImTextureID)(intptr_t)mg__ig_font_tex);

    GLFWwindow* win = mg_window_handle();
    if (win) {
        mg__ig_cursors[ImGuiMouseCursor_Arrow] = glfwCreateStandardCursor(GLFW_ARROW_CURSOR);
        mg__ig_cursors[ImGuiMouseCursor_TextInput] = glfwCreateStandardCursor(GLFW_IBEAM_CURSOR);
        mg__ig_cursors[ImGuiMouseCursor_ResizeNS] = glfwCreateStandardCursor(GLFW_VRESIZE_CURSOR);
        mg__ig_cursors[ImGuiMouseCursor_ResizeEW] = glfwCreateStandardCursor(GLFW_HRESIZE_CURSOR);
        mg__ig_cursors[ImGuiMouseCursor_Hand] = glfwCreateStandardCursor(GLFW_HAND_CURSOR);
        // GLFW 3.3 has no standard shapes for these.
        mg__ig_cursors[ImGuiMouseCursor_ResizeAll] = glfwCreateStandardCursor(GLFW_ARROW_CURSOR);
        mg__ig_cursors[ImGuiMouseCursor_ResizeNESW] = glfwCreateStandardCursor(GLFW_ARROW_CURSOR);
        mg__ig_cursors[ImGuiMouseCursor_ResizeNWSE] = glfwCreateStandardCursor(GLFW_ARROW_CURSOR);
        mg__ig_cursors[ImGuiMouseCursor_NotAllowed] = glfwCreateStandardCursor(GLFW_ARROW_CURSOR);
        mg__ig_update_display(io);
        io.SetClipboardTextFn = mg__ig_set_clipboard;
        io.GetClipboardTextFn = mg__ig_get_clipboard;
        io.ClipboardUserData = win;
    }
    mg__ig_prev_time = glfwGetTime();
    mg__ig_last_cursor = nullptr;
    for (int i = 0; i < 5; ++i) mg__ig_mouse_held[i] = mg__ig_mouse_just_pressed[i] = false;

    if (win) {
        mg__ig_prev_key_cb = glfwSetKeyCallback(win, mg__imgui_key_cb);
        mg__ig_prev_char_cb = glfwSetCharCallback(win, mg__imgui_char_cb);
        mg__ig_prev_mbtn_cb = glfwSetMouseButtonCallback(win, mg__imgui_mouse_button_cb);
        mg__ig_prev_cpos_cb = glfwSetCursorPosCallback(win, mg__imgui_cursor_cb);
        mg__ig_prev_scroll_cb = glfwSetScrollCallback(win, mg__imgui_scroll_cb);
        mg__ig_window = win;
        mg__ig_callbacks_installed = true;
    }
    return true;
}

void mg_imgui_begin(void) {
    if (!ImGui::GetCurrentContext()) return;
    ImGuiIO& io = ImGui::GetIO();
    mg__ig_update_display(io);
    double now = glfwGetTime();
    double dt = now - mg__ig_prev_time;
    io.DeltaTime = dt > 0.0 ? (float)dt : 1.0f / 60.0f;
    mg__ig_prev_time = now;
    for (int i = 0; i < 5; ++i) {
        io.MouseDown[i] = mg__ig_mouse_held[i] || mg__ig_mouse_just_pressed[i];
        mg__ig_mouse_just_pressed[i] = false;
    }
    for (int k = 0; k < MG__IG_KEY_SLOTS && k < (int)IM_ARRAYSIZE(io.KeysDown); ++k) {
        io.KeysDown[k] = mg__ig_key_held[k] || mg__ig_key_just_pressed[k];
        mg__ig_key_just_pressed[k] = false;
    }
    ImGui::NewFrame();
}

void mg_imgui_end(void) {
    if (!ImGui::GetCurrentContext()) return;
    ImGui::Render();
    mg__imgui_render_draw_data(ImGui::GetDrawData());
    mg__ig_update_cursor();
}

void mg_imgui_shutdown(void) {
    if (mg__ig_callbacks_installed && mg__ig_window && mg__ig_window == mg_window_handle()) {
        glfwSetKeyCallback(mg__ig_window, mg__ig_prev_key_cb);
        glfwSetCharCallback(mg__ig_window, mg__ig_prev_char_cb);
        glfwSetMouseButtonCallback(mg__ig_window, mg__ig_prev_mbtn_cb);
        glfwSetCursorPosCallback(mg__ig_window, mg__ig_prev_cpos_cb);
        glfwSetScrollCallback(mg__ig_window, mg__ig_prev_scroll_cb);
    }
    mg__ig_callbacks_installed = false;
    mg__ig_window = nullptr;
    std::memset(mg__ig_mouse_held, 0, sizeof mg__ig_mouse_held);
    std::memset(mg__ig_mouse_just_pressed, 0, sizeof mg__ig_mouse_just_pressed);
    std::memset(mg__ig_key_held, 0, sizeof mg__ig_key_held);
    std::memset(mg__ig_key_just_pressed, 0, sizeof mg__ig_key_just_pressed);
    mg__ig_prev_key_cb = nullptr;
    mg__ig_prev_char_cb = nullptr;
    mg__ig_prev_mbtn_cb = nullptr;
    mg__ig_prev_cpos_cb = nullptr;
    mg__ig_prev_scroll_cb = nullptr;

    if (ImGui::GetCurrentContext()) {
        // The live font texture is whatever the atlas carries now (the application's font
        // loader replaces the one created in init and deletes the old one itself).
        ImGuiIO& io = ImGui::GetIO();
        GLuint tex = (GLuint)(intptr_t)io.Fonts->TexID;
        if (tex) glDeleteTextures(1, &tex);
        io.Fonts->SetTexID((ImTextureID)0);
    }
    mg__ig_font_tex = 0;
    if (mg__ig_shader) glDeleteProgram(mg__ig_shader);
    if (mg__ig_vbo) glDeleteBuffers(1, &mg__ig_vbo);
    if (mg__ig_ebo) glDeleteBuffers(1, &mg__ig_ebo);
    if (mg__ig_vao) glDeleteVertexArrays(1, &mg__ig_vao);
    mg__ig_shader = mg__ig_vao = mg__ig_vbo = mg__ig_ebo = 0;
    mg__ig_loc_proj = mg__ig_loc_tex = -1;
    for (GLFWcursor*& c : mg__ig_cursors) {
        if (c) glfwDestroyCursor(c);
        c = nullptr;
    }
    mg__ig_last_cursor = nullptr;
    if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
}

bool mg_imgui_want_mouse(void) { return ImGui::GetCurrentContext() && ImGui::GetIO().WantCaptureMouse; }

bool mg_imgui_want_keyboard(void) { return ImGui::GetCurrentContext() && ImGui::GetIO().WantCaptureKeyboard; }

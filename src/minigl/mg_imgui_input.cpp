// The platform half of the interface backend: window events to ImGui's IO (keys, modifiers,
// mouse buttons, position and wheel, characters), the clipboard, mouse cursors, the display
// size and framebuffer scale, and the time step.
//
// Index:
//   state           file-static input state
//   callbacks       GLFW callbacks (chained to the ones they replace)
//   per frame       display, time step, mouse cursor
//   lifetime        init / shutdown
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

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

// --- callbacks ------------------------------------------------------------------------------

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

// --- per frame ------------------------------------------------------------------------------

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

void mg__imgui_input_new_frame(void) {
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
}

void mg__imgui_input_end_frame(void) {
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

// --- lifetime -------------------------------------------------------------------------------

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

static void mg__ig_create_cursors(void) {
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
}

void mg__imgui_input_init(void) {
    ImGuiIO& io = ImGui::GetIO();
    io.BackendPlatformName = "mg_imgui_glfw";
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
    mg__ig_set_key_map(io);
    mg__ig_prev_time = glfwGetTime();
    mg__ig_last_cursor = nullptr;
    for (int i = 0; i < 5; ++i) mg__ig_mouse_held[i] = mg__ig_mouse_just_pressed[i] = false;

    GLFWwindow* win = mg_window_handle();
    if (!win) return;
    mg__ig_create_cursors();
    mg__ig_update_display(io);
    io.SetClipboardTextFn = mg__ig_set_clipboard;
    io.GetClipboardTextFn = mg__ig_get_clipboard;
    io.ClipboardUserData = win;
    mg__ig_prev_key_cb = glfwSetKeyCallback(win, mg__imgui_key_cb);
    mg__ig_prev_char_cb = glfwSetCharCallback(win, mg__imgui_char_cb);
    mg__ig_prev_mbtn_cb = glfwSetMouseButtonCallback(win, mg__imgui_mouse_button_cb);
    mg__ig_prev_cpos_cb = glfwSetCursorPosCallback(win, mg__imgui_cursor_cb);
    mg__ig_prev_scroll_cb = glfwSetScrollCallback(win, mg__imgui_scroll_cb);
    mg__ig_window = win;
    mg__ig_callbacks_installed = true;
}

void mg__imgui_input_shutdown(void) {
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
    for (GLFWcursor*& c : mg__ig_cursors) {
        if (c) glfwDestroyCursor(c);
        c = nullptr;
    }
    mg__ig_last_cursor = nullptr;
}

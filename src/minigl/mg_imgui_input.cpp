// The platform half of the interface backend: window events to ImGui's IO (keys, modifiers,
// mouse buttons, position and wheel, characters), the clipboard, mouse cursors, the display
// size and framebuffer scale, and the time step. No event is lost when frames are slow: they
// wait in a fixed queue and reach ImGui in order, a frame at a time.
//
// Index:
//   state           file-static input state, the event queue and the frame being assembled
//   input queue     which events fit a frame, handing them to ImGui's IO
//   callbacks       GLFW callbacks (chained to the ones they replace)
//   per frame       display, time step, queued input, mouse cursor
//   lifetime        init / shutdown
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cstdint>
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

enum { MG__IG_KEY_SLOTS = 512, MG__IG_BUTTONS = 5 };  // ImGuiIO::KeysDown and MouseDown in 1.86
enum { MG__IG_MODS = GLFW_MOD_CONTROL | GLFW_MOD_SHIFT | GLFW_MOD_ALT | GLFW_MOD_SUPER };
enum { MG__IG_QUEUE_SIZE = 1024 };  // events; a fast typist makes three per letter

// ImGui 1.86 reads its input once per frame: one state per key and button, one mouse position,
// a wheel sum, the modifiers, and a list of characters that text fields take before the
// frame's key presses. Events are therefore queued in arrival order and each frame takes the
// longest prefix it can show as it happened (see mg__ig_fits); the rest wait for later frames.
typedef enum mg__ig_event_kind { MG__IG_KEY, MG__IG_CHAR, MG__IG_BUTTON, MG__IG_POS, MG__IG_WHEEL } mg__ig_event_kind;

typedef struct mg__ig_event_t {
    uint8_t kind;       // mg__ig_event_kind
    uint8_t down;       // key and button: press (1) or release (0)
    uint8_t mods;       // GLFW_MOD_* bits held when the event arrived
    uint32_t code;      // key (layout-mapped GLFW code), button index or code point
    float x, y;         // position in window coordinates, or wheel steps
} mg__ig_event_t;

static mg__ig_event_t mg__ig_queue[MG__IG_QUEUE_SIZE];  // ring buffer
static int mg__ig_queue_head = 0, mg__ig_queue_count = 0;
static int mg__ig_mods_now = 0;  // modifiers as of the latest key or button event

// What the frame being assembled (the next ImGui::NewFrame) has taken so far.
typedef struct mg__ig_frame_t {
    int mods;            // the frame's modifiers (io.KeyCtrl ...)
    bool mods_fixed;     // an event whose meaning depends on them has joined
    bool pressed;        // a key press that widgets act on
    bool typed;          // characters
    bool clicked;        // a mouse button change
    bool scrolled;       // wheel steps
    bool moved;          // the pointer
    bool key_changed[MG__IG_KEY_SLOTS];
    bool button_changed[MG__IG_BUTTONS];
} mg__ig_frame_t;

static mg__ig_frame_t mg__ig_frame;
static bool mg__ig_in_frame = false;  // between NewFrame and Render, when ImGui's IO must hold still

// --- input queue ----------------------------------------------------------------------------

static bool mg__ig_is_modifier_key(int key) {
    return (key >= GLFW_KEY_LEFT_SHIFT && key <= GLFW_KEY_LEFT_SUPER) ||
           (key >= GLFW_KEY_RIGHT_SHIFT && key <= GLFW_KEY_RIGHT_SUPER);
}

// A press widgets act on, as opposed to one that only produces a character: every key but the
// printable ones without Ctrl, Alt or Super (Shift+letter is still just a letter to a widget).
static bool mg__ig_is_acting_press(const mg__ig_event_t& e) {
    if (mg__ig_is_modifier_key((int)e.code)) return false;
    const bool printable = (e.code >= GLFW_KEY_SPACE && e.code <= GLFW_KEY_WORLD_2) ||
                           (e.code >= GLFW_KEY_KP_0 && e.code <= GLFW_KEY_KP_EQUAL && e.code != GLFW_KEY_KP_ENTER);
    return !printable || (e.mods & (GLFW_MOD_CONTROL | GLFW_MOD_ALT | GLFW_MOD_SUPER)) != 0;
}

// Whether the event can join the frame being assembled without the frame showing it out of
// order. In one 1.86 frame a text field handles the mouse first, then the characters, then the
// key presses, all under one set of modifiers; hence: one change per key and per button; a
// character after a key press that acts, or after a click, waits (Backspace then "x" must not
// come out as "x" then Backspace); a click after characters or an acting key press waits; a
// move after a click or wheel step waits (the click lands where it happened); a release after
// a move waits (a drag's last motion is seen with its button still down); and once an event
// that depends on the modifiers has joined, a change of modifiers waits.
static bool mg__ig_fits(const mg__ig_event_t& e) {
    const mg__ig_frame_t& f = mg__ig_frame;
    if (e.mods != f.mods && f.mods_fixed) return false;
    switch (e.kind) {
        case MG__IG_KEY:
            if (f.key_changed[e.code]) return false;
            return !(e.down && mg__ig_is_acting_press(e) && f.clicked);
        case MG__IG_CHAR: return !f.pressed && !f.clicked;
        case MG__IG_BUTTON: return !f.button_changed[e.code] && !f.typed && !f.pressed && (e.down || !f.moved);
        case MG__IG_POS: return !f.clicked && !f.scrolled;
        default: return true;
    }
}

static void mg__ig_set_mods(ImGuiIO& io, int mods) {
    mg__ig_frame.mods = mods;
    io.KeyCtrl = (mods & GLFW_MOD_CONTROL) != 0;
    io.KeyShift = (mods & GLFW_MOD_SHIFT) != 0;
    io.KeyAlt = (mods & GLFW_MOD_ALT) != 0;
    io.KeySuper = (mods & GLFW_MOD_SUPER) != 0;
}

static void mg__ig_apply(const mg__ig_event_t& e) {
    ImGuiIO& io = ImGui::GetIO();
    mg__ig_frame_t& f = mg__ig_frame;
    if (e.mods != f.mods) mg__ig_set_mods(io, e.mods);
    switch (e.kind) {
        case MG__IG_KEY:
            io.KeysDown[e.code] = e.down != 0;
            f.key_changed[e.code] = true;
            if (e.down && !mg__ig_is_modifier_key((int)e.code)) f.mods_fixed = true;
            if (e.down && mg__ig_is_acting_press(e)) f.pressed = true;
            break;
        case MG__IG_CHAR:
            io.AddInputCharacter(e.code);
            f.typed = f.mods_fixed = true;
            break;
        case MG__IG_BUTTON:
            io.MouseDown[e.code] = e.down != 0;
            f.button_changed[e.code] = true;
            f.clicked = f.mods_fixed = true;
            break;
        case MG__IG_POS:
            if (io.MousePos.x != e.x || io.MousePos.y != e.y) f.moved = true;
            io.MousePos = ImVec2(e.x, e.y);
            break;
        case MG__IG_WHEEL:
            io.MouseWheelH += e.x;
            io.MouseWheel += e.y;
            f.scrolled = f.mods_fixed = true;
            break;
    }
}

static mg__ig_event_t& mg__ig_queued(int i) { return mg__ig_queue[(mg__ig_queue_head + i) % MG__IG_QUEUE_SIZE]; }

static void mg__ig_pop(void) {
    mg__ig_queue_head = (mg__ig_queue_head + 1) % MG__IG_QUEUE_SIZE;
    --mg__ig_queue_count;
}

// Hands the frame being assembled every queued event that fits it, oldest first.
static void mg__ig_drain(void) {
    if (mg__ig_in_frame || !ImGui::GetCurrentContext()) return;
    while (mg__ig_queue_count > 0 && mg__ig_fits(mg__ig_queued(0))) {
        mg__ig_apply(mg__ig_queued(0));
        mg__ig_pop();
    }
}

// Motion, and wheel steps, in a row are one event: the last position, the sum of the steps.
static bool mg__ig_merge(mg__ig_event_t& last, const mg__ig_event_t& e) {
    if (last.kind != e.kind || last.mods != e.mods) return false;
    if (e.kind == MG__IG_POS) {
        last.x = e.x;
        last.y = e.y;
        return true;
    }
    if (e.kind == MG__IG_WHEEL) {
        last.x += e.x;
        last.y += e.y;
        return true;
    }
    return false;
}

static void mg__ig_push(const mg__ig_event_t& e) {
    if (!ImGui::GetCurrentContext()) return;
    if (mg__ig_queue_count == 0 || !mg__ig_merge(mg__ig_queued(mg__ig_queue_count - 1), e)) {
        if (mg__ig_queue_count == MG__IG_QUEUE_SIZE) {  // hopelessly behind: the oldest goes in at once
            mg__ig_apply(mg__ig_queued(0));
            mg__ig_pop();
        }
        mg__ig_queued(mg__ig_queue_count++) = e;
    }
    mg__ig_drain();
}

static void mg__ig_reset_queue(void) {
    mg__ig_queue_head = mg__ig_queue_count = 0;
    mg__ig_mods_now = 0;
    std::memset(&mg__ig_frame, 0, sizeof mg__ig_frame);
    mg__ig_in_frame = false;
}

// --- callbacks ------------------------------------------------------------------------------

// Letter keys as the user's keyboard layout names them (GLFW reports physical US positions),
// so that Ctrl+A/C/V/X/Y/Z follow the layout, as the window layer does.
static int mg__ig_layout_key(int key, int scancode) {
    if (key < GLFW_KEY_A || key > GLFW_KEY_Z) return key;
    const char* name = glfwGetKeyName(key, scancode);
    if (!name || !name[0] || name[1]) return key;
    if (name[0] >= 'a' && name[0] <= 'z') return GLFW_KEY_A + (name[0] - 'a');
    if (name[0] >= 'A' && name[0] <= 'Z') return GLFW_KEY_A + (name[0] - 'A');
    return key;
}

// X11 reports the modifiers as they were before the event: a modifier key's own press or
// release is not in them yet.
static int mg__ig_mods_after(int key, bool down, int mods) {
    int bit = 0;
    if (key == GLFW_KEY_LEFT_CONTROL || key == GLFW_KEY_RIGHT_CONTROL) bit = GLFW_MOD_CONTROL;
    if (key == GLFW_KEY_LEFT_SHIFT || key == GLFW_KEY_RIGHT_SHIFT) bit = GLFW_MOD_SHIFT;
    if (key == GLFW_KEY_LEFT_ALT || key == GLFW_KEY_RIGHT_ALT) bit = GLFW_MOD_ALT;
    if (key == GLFW_KEY_LEFT_SUPER || key == GLFW_KEY_RIGHT_SUPER) bit = GLFW_MOD_SUPER;
    mods &= MG__IG_MODS;
    return down ? (mods | bit) : (mods & ~bit);
}

void mg__imgui_key_cb(GLFWwindow* w, int key, int scancode, int action, int mods) {
    if (mg__ig_prev_key_cb) mg__ig_prev_key_cb(w, key, scancode, action, mods);
    if (action == GLFW_REPEAT) return;  // ImGui repeats held keys itself
    const bool down = action == GLFW_PRESS;
    mg__ig_mods_now = mg__ig_mods_after(key, down, mods);
    key = mg__ig_layout_key(key, scancode);
    if (key < 0 || key >= MG__IG_KEY_SLOTS) return;
    mg__ig_push({MG__IG_KEY, (uint8_t)down, (uint8_t)mg__ig_mods_now, (uint32_t)key, 0.0f, 0.0f});
}

void mg__imgui_char_cb(GLFWwindow* w, unsigned int codepoint) {
    if (mg__ig_prev_char_cb) mg__ig_prev_char_cb(w, codepoint);
    mg__ig_push({MG__IG_CHAR, 0, (uint8_t)mg__ig_mods_now, codepoint, 0.0f, 0.0f});
}

void mg__imgui_mouse_button_cb(GLFWwindow* w, int button, int action, int mods) {
    if (mg__ig_prev_mbtn_cb) mg__ig_prev_mbtn_cb(w, button, action, mods);
    mg__ig_mods_now = mods & MG__IG_MODS;
    if (button < 0 || button >= MG__IG_BUTTONS) return;
    const uint8_t down = action == GLFW_PRESS;
    mg__ig_push({MG__IG_BUTTON, down, (uint8_t)mg__ig_mods_now, (uint32_t)button, 0.0f, 0.0f});
}

void mg__imgui_cursor_cb(GLFWwindow* w, double x, double y) {
    if (mg__ig_prev_cpos_cb) mg__ig_prev_cpos_cb(w, x, y);
    mg__ig_push({MG__IG_POS, 0, (uint8_t)mg__ig_mods_now, 0, (float)x, (float)y});  // window coordinates
}

void mg__imgui_scroll_cb(GLFWwindow* w, double dx, double dy) {
    if (mg__ig_prev_scroll_cb) mg__ig_prev_scroll_cb(w, dx, dy);
    mg__ig_push({MG__IG_WHEEL, 0, (uint8_t)mg__ig_mods_now, 0, (float)dx, (float)dy});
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
    mg__ig_drain();
    mg__ig_in_frame = true;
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

void mg__imgui_input_end_frame(void) {
    // The next frame is assembled from here on; its first events may go to ImGui at once.
    const int mods = mg__ig_frame.mods;
    std::memset(&mg__ig_frame, 0, sizeof mg__ig_frame);
    mg__ig_frame.mods = mods;
    mg__ig_in_frame = false;
    mg__ig_update_cursor();
}

bool mg__imgui_input_pending(void) { return mg__ig_queue_count > 0; }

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
    mg__ig_reset_queue();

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
    mg__ig_reset_queue();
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

// mg_imgui: our own Dear ImGui (1.86) backend over the window layer's GLFW window and OpenGL
// 3.3 — input forwarding (queued, so that slow frames lose no keystroke), draw-list rendering
// with its own shader, the font atlas texture, mouse cursors and the clipboard. The library's
// bundled backends are not used.
//
// Call order: mg_window_init -> mg_imgui_init -> per frame { mg_imgui_begin ... interface code
// ... mg_imgui_end } before mg_window_end_frame -> mg_imgui_shutdown -> mg_window_shutdown.
// The backend owns the ImGui context, its GL objects and cursors; the font atlas texture is
// whatever the atlas's TexID holds (replaced by the application's font loader) and is deleted
// at shutdown. Its input callbacks chain to the ones they replace, so the window layer's input
// record stays complete. Main thread only; the callbacks run inside glfwPollEvents.
#pragma once

typedef struct mg_imgui_config_t {
    int style;              // 0 dark, 1 light, 2 classic
    const char* font_path;  // null: the library's default font
    float font_size;        // pixels; 0 or less means 16
} mg_imgui_config_t;

bool mg_imgui_init(const mg_imgui_config_t* config);  // null: { 0, null, 16 }
void mg_imgui_begin(void);
void mg_imgui_end(void);
void mg_imgui_shutdown(void);
// True while input events wait for later frames: ImGui 1.86 takes one change per key and
// mouse button per frame (a tap is a press in one frame and a release in the next), and text
// after a key press comes a frame later, so a burst typed within one slow frame is handed on
// over the following ones. A loop that sleeps until the next event should not sleep then.
bool mg_imgui_has_pending_input(void);
bool mg_imgui_want_mouse(void);
bool mg_imgui_want_keyboard(void);

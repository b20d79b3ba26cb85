// mg_imgui internals exposed for tests: the render step of mg_imgui_end on given draw data, and
// the input callbacks the backend installs on the window. Main thread only.
#pragma once

struct GLFWwindow;
struct ImDrawData;

// Renders the draw data into the bound framebuffer (skipped when its framebuffer size, display
// size x framebuffer scale, is not positive), saving and restoring the GL state it touches.
void mg__imgui_render_draw_data(ImDrawData* draw_data);

void mg__imgui_key_cb(GLFWwindow* w, int key, int scancode, int action, int mods);
void mg__imgui_char_cb(GLFWwindow* w, unsigned int codepoint);
void mg__imgui_mouse_button_cb(GLFWwindow* w, int button, int action, int mods);
void mg__imgui_cursor_cb(GLFWwindow* w, double x, double y);
void mg__imgui_scroll_cb(GLFWwindow* w, double dx, double dy);

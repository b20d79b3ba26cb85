// mg_imgui internals: the two halves of the backend behind mg_imgui.h, the platform half
// (mg_imgui_input.cpp: window events, clipboard, cursors, display size, time step) and the
// renderer half (mg_imgui_gl.cpp: shader, buffers, font texture, draw data), plus what tests
// drive directly. Each half owns the objects it creates and releases them in its shutdown.
// Main thread only, with the ImGui context current (and the GL context, for the renderer).
#pragma once

struct GLFWwindow;
struct ImDrawData;

// --- platform half --------------------------------------------------------------------------

// Key map, clipboard, cursors and callbacks on the window layer's window (when there is one).
void mg__imgui_input_init(void);
// Display size, time step and input for the frame ImGui::NewFrame is about to begin.
void mg__imgui_input_new_frame(void);
// After ImGui::Render: the mouse cursor shape the frame asked for; the next frame's input
// may reach ImGui from here on.
void mg__imgui_input_end_frame(void);
// Whether input events wait in the queue for later frames.
bool mg__imgui_input_pending(void);
// The replaced callbacks back on the window, cursors destroyed, input state cleared.
void mg__imgui_input_shutdown(void);

// The callbacks installed on the window; each first calls the one it replaced.
void mg__imgui_key_cb(GLFWwindow* w, int key, int scancode, int action, int mods);
void mg__imgui_char_cb(GLFWwindow* w, unsigned int codepoint);
void mg__imgui_mouse_button_cb(GLFWwindow* w, int button, int action, int mods);
void mg__imgui_cursor_cb(GLFWwindow* w, double x, double y);
void mg__imgui_scroll_cb(GLFWwindow* w, double dx, double dy);

// --- renderer half --------------------------------------------------------------------------

// Shader, vertex array and buffers, and the font atlas texture from the fonts added so far;
// false (nothing left behind but the atlas) when the shader does not build.
bool mg__imgui_gl_init(void);
// Renders the draw data into the bound framebuffer (skipped when its framebuffer size, display
// size x framebuffer scale, is not positive), saving and restoring the GL state it touches.
void mg__imgui_render_draw_data(ImDrawData* draw_data);
// Deletes the GL objects and the font texture the atlas carries at that moment.
void mg__imgui_gl_shutdown(void);

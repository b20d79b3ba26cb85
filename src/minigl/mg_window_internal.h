// mg_window internals: the GLFW callbacks and the per-frame steps of mg_window_begin_frame,
// exposed so that the UI backend can chain to the callbacks and tests can drive the
// bookkeeping without a real window. Main thread only.
#pragma once

struct GLFWwindow;

void mg__window_framebuffer_cb(GLFWwindow* w, int width, int height);
void mg__window_key_cb(GLFWwindow* w, int key, int scancode, int action, int mods);
void mg__window_char_cb(GLFWwindow* w, unsigned int codepoint);
void mg__window_mouse_button_cb(GLFWwindow* w, int button, int action, int mods);
void mg__window_cursor_cb(GLFWwindow* w, double x, double y);
void mg__window_scroll_cb(GLFWwindow* w, double dx, double dy);

// The steps of mg_window_begin_frame around glfwPollEvents.
void mg__window_clear_frame_input(void);
void mg__window_advance_time(double now);
void mg__window_update_mouse_delta(void);

// Clears the record and the mouse bookkeeping as mg_window_init does, without a window.
void mg__window_reset_state(void);

// Whether any event arrived since the flag was last cleared, and the callbacks that only mark one.
extern int mg__window_events;
void mg__window_refresh_cb(GLFWwindow* w);
void mg__window_focus_cb(GLFWwindow* w, int focused);
void mg__window_enter_cb(GLFWwindow* w, int entered);

// Seconds mg_window_end_frame sleeps after a swap at `now` when the previous frame ended at
// `prev_end` and the display shows a frame every `period` seconds: what is left of the period,
// or 0 when that is under a millisecond (a swap that waits for the display ends frames
// a period apart already, give or take a little).
double mg__window_frame_pause(double now, double prev_end, double period);
// The monitor's refresh period in seconds for a reported rate in Hz (unknown: 60 Hz).
double mg__window_refresh_period(int refresh_hz);

// Replaces glfwGetKeyName for the keyboard-layout letter mapping (null restores GLFW's).
typedef const char* (*mg__key_name_fn)(int key, int scancode);
void mg__window_set_key_name_fn(mg__key_name_fn fn);

/*
 * Owns one GLFW window with its OpenGL 3.3 core context and gathers its input into a single static
 * state struct that callers read through a pointer. GLFW callbacks write into that struct while
 * events are processed. Beginning a frame clears the one-frame input, runs the callbacks, then
 * derives the time step and mouse movement; ending it swaps the buffers and sleeps off what is
 * left of the refresh period. Init must succeed before the frame loop starts, and shutdown
 * destroys the window before terminating GLFW.
 */
#include "minigl/mg_window.h"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "minigl/mg_window_internal.h"

static mg_window_state_t mg__state;
static GLFWwindow* mg__window = nullptr;
static double mg__prev_time = 0.0;
static int mg__prev_mouse_x = 0;
static int mg__prev_mouse_y = 0;
// Zero until the first cursor event, while mouse_x and mouse_y do not yet hold a reported
// position.
static int mg__mouse_initialized = 0;
static mg__key_name_fn mg__key_name = nullptr;
static double mg__frame_period = 1.0 / 60.0;  // seconds between two refreshes of the monitor
// Taken after the swap and any sleep, so the next pause is measured from when the last frame
// really finished.
static double mg__prev_frame_end = 0.0;
// Set by the window and input callbacks and cleared just before events are processed, so after
// begin it tells whether this frame received any.
int mg__window_events = 0;

static void mg__glfw_error_cb(int code, const char* description) {
    std::fprintf(stderr, "mg_window: GLFW error %d: %s\n", code, description ? description : "");
}

// --- callbacks ------------------------------------------------------------------------------

void mg__window_framebuffer_cb(GLFWwindow*, int width, int height) {
    mg__window_events = 1;
    mg__state.width = width;
    mg__state.height = height;
    // The glad pointer is null until the GL functions are loaded; the size is still recorded
    // without them.
    if (glad_glViewport) glViewport(0, 0, width, height);
}

void mg__window_key_cb(GLFWwindow*, int key, int scancode, int action, int) {
    mg__window_events = 1;
    // Letter shortcuts follow the user's keyboard layout: GLFW reports physical US positions.
    if (key >= 'A' && key <= 'Z') {
        // On a French AZERTY layout the key in the US Q position arrives as 'Q' with the name "a",
        // and 'a' - 'a' + 'A' turns it into 'A'. A name that is missing, longer than one character
        // or outside a to z leaves the physical key unchanged.
        const char* name = mg__key_name ? mg__key_name(key, scancode) : glfwGetKeyName(key, scancode);
        if (name && name[0] >= 'a' && name[0] <= 'z' && name[1] == '\0') key = name[0] - 'a' + 'A';
    }
    // GLFW reports unknown keys as -1, which must not index the arrays.
    if (key < 0 || key >= MG_KEY_COUNT) return;
    // Repeat events match neither branch, so holding a key sets key_pressed once. A press and
    // release within one frame leaves both edge flags set and key_down at 0, so a quick tap is
    // still seen.
    if (action == GLFW_PRESS) {
        mg__state.key_down[key] = 1;
        mg__state.key_pressed[key] = 1;
    } else if (action == GLFW_RELEASE) {
        mg__state.key_down[key] = 0;
        mg__state.key_released[key] = 1;
    }
}

void mg__window_char_cb(GLFWwindow*, unsigned int codepoint) {
    mg__window_events = 1;
    // Characters beyond MG_MAX_CHARS in one frame are dropped.
    if (mg__state.char_count < MG_MAX_CHARS) mg__state.chars[mg__state.char_count++] = codepoint;
}

void mg__window_mouse_button_cb(GLFWwindow*, int button, int action, int) {
    mg__window_events = 1;
    if (button < 0 || button > 2) return;
    if (action == GLFW_PRESS) {
        mg__state.mouse_down[button] = 1;
        mg__state.mouse_pressed[button] = 1;
    } else if (action == GLFW_RELEASE) {
        mg__state.mouse_down[button] = 0;
        mg__state.mouse_released[button] = 1;
    }
}

void mg__window_cursor_cb(GLFWwindow*, double x, double y) {
    mg__window_events = 1;
    const int nx = (int)x, ny = (int)y;
    // Drag is summed event by event, so only movement made while the button is held counts, even
    // when the press falls mid-frame. Held at x 100, moves to 104 and then 101 add 4 and -3,
    // giving 1. This must run before mouse_x and mouse_y are overwritten below.
    for (int b = 0; mg__mouse_initialized && b < 3; ++b) {
        if (!mg__state.mouse_down[b]) continue;
        mg__state.drag_dx[b] += nx - mg__state.mouse_x;
        mg__state.drag_dy[b] += ny - mg__state.mouse_y;
    }
    mg__mouse_initialized = 1;
    mg__state.mouse_x = nx;
    mg__state.mouse_y = ny;
}

void mg__window_scroll_cb(GLFWwindow*, double dx, double dy) {
    mg__window_events = 1;
    // Several wheel events may arrive in one frame, so they add up.
    mg__state.scroll_x += (float)dx;
    mg__state.scroll_y += (float)dy;
}

void mg__window_refresh_cb(GLFWwindow*) { mg__window_events = 1; }  // uncovered: must be drawn again
void mg__window_focus_cb(GLFWwindow*, int) { mg__window_events = 1; }
void mg__window_enter_cb(GLFWwindow*, int) { mg__window_events = 1; }

// --- per-frame steps ------------------------------------------------------------------------

void mg__window_clear_frame_input(void) {
    // Only edges and per-frame sums are cleared; key_down and mouse_down persist until a release
    // event arrives.
    std::memset(mg__state.mouse_pressed, 0, sizeof mg__state.mouse_pressed);
    std::memset(mg__state.mouse_released, 0, sizeof mg__state.mouse_released);
    std::memset(mg__state.drag_dx, 0, sizeof mg__state.drag_dx);
    std::memset(mg__state.drag_dy, 0, sizeof mg__state.drag_dy);
    mg__state.scroll_x = 0.0f;
    mg__state.scroll_y = 0.0f;
    std::memset(mg__state.key_pressed, 0, sizeof mg__state.key_pressed);
    std::memset(mg__state.key_released, 0, sizeof mg__state.key_released);
    mg__state.char_count = 0;
}

void mg__window_advance_time(double now) {
    double d = now - mg__prev_time;
    // Stores the real time, not the clamped one, so a stall is not carried into the next frame.
    mg__prev_time = now;
    float dt = (float)d;
    if (dt > 0.1f) dt = 0.1f;  // keeps animation and camera steps bounded after a stall
    mg__state.dt = dt;
    // Sums clamped steps: a 2.5 s stall advances time by only 0.1 s, so this clock can fall behind
    // the real one.
    mg__state.time += dt;
    mg__state.frame += 1;
}

void mg__window_update_mouse_delta(void) {
    if (mg__mouse_initialized) {
        mg__state.mouse_dx = mg__state.mouse_x - mg__prev_mouse_x;
        mg__state.mouse_dy = mg__state.mouse_y - mg__prev_mouse_y;
    } else {
        mg__state.mouse_dx = 0;
        mg__state.mouse_dy = 0;
    }
    // Updated in both cases, so the next frame's delta starts from this frame's position.
    mg__prev_mouse_x = mg__state.mouse_x;
    mg__prev_mouse_y = mg__state.mouse_y;
}

double mg__window_frame_pause(double now, double prev_end, double period) {
    // With prev_end 10.000, period 0.016 and now 10.006, 0.010 s is left to sleep. If the swap
    // already waited for the refresh, the rest is under a millisecond or negative and gives 0. A
    // remainder longer than the period, from a clock reading before prev_end, also gives 0.
    double left = prev_end + period - now;
    return left >= 0.001 && left <= period ? left : 0.0;
}

double mg__window_refresh_period(int refresh_hz) {
    // A rate of 0, passed when no video mode is known, becomes 60 and gives about 0.0167 s.
    if (refresh_hz < 24 || refresh_hz > 1000) refresh_hz = 60;  // unknown, or not believable
    return 1.0 / (double)refresh_hz;
}

void mg__window_reset_state(void) {
    mg__window_events = 0;
    mg__mouse_initialized = 0;
    mg__prev_mouse_x = mg__prev_mouse_y = 0;
    mg__prev_time = 0.0;
    // Also zeroes running, so begin returns 0 until init sets it again.
    std::memset(&mg__state, 0, sizeof mg__state);
}

// Replaces the GLFW key name lookup; null restores it.
void mg__window_set_key_name_fn(mg__key_name_fn fn) { mg__key_name = fn; }

// --- public interface -----------------------------------------------------------------------

int mg_window_init(const mg_window_config_t* config) {
    if (!config) return 0;
    mg__window_reset_state();
    mg__state.width = config->width < 1 ? 800 : config->width;
    mg__state.height = config->height < 1 ? 600 : config->height;
    mg__state.running = 1;

    // LP_NUM_THREADS is read by Mesa's llvmpipe software renderer, so it is set before the context
    // exists. A value already in the environment wins, 0 in the config leaves it unset, and a
    // negative count is written as "0".
    if (config->raster_threads != 0 && !std::getenv("LP_NUM_THREADS")) {
        char threads[16];
        std::snprintf(threads, sizeof threads, "%d", config->raster_threads < 0 ? 0 : config->raster_threads);
        setenv("LP_NUM_THREADS", threads, 0);
    }
    // Installed before glfwInit so that initialisation errors are reported too.
    glfwSetErrorCallback(mg__glfw_error_cb);
    if (!glfwInit()) {
        std::fprintf(stderr, "mg_window: glfwInit failed\n");
        return 0;
    }
    // Hints affect only windows created after them.
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    if (config->samples > 0) glfwWindowHint(GLFW_SAMPLES, config->samples);
    if (config->transparent) glfwWindowHint(GLFW_TRANSPARENT_FRAMEBUFFER, GLFW_TRUE);
    if (config->decorated < 0) glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
    if (config->hidden) glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);

    int width = mg__state.width, height = mg__state.height;
    GLFWmonitor* monitor = nullptr;
    if (config->fullscreen) {
        monitor = glfwGetPrimaryMonitor();
        // Taking the monitor's current mode keeps fullscreen from switching resolution. Without a
        // monitor the window opens at the configured size.
        const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
        if (mode) {
            width = mode->width;
            height = mode->height;
        }
    }
    mg__window = glfwCreateWindow(width, height, config->title ? config->title : "minigl", monitor, nullptr);
    if (!mg__window) {
        std::fprintf(stderr, "mg_window: failed to create window\n");
        glfwTerminate();
        return 0;
    }
    // Loading the GL functions and setting the swap interval both need a current context.
    glfwMakeContextCurrent(mg__window);
    glfwSwapInterval(1);
    if (!gladLoadGL((GLADloadfunc)glfwGetProcAddress)) {
        std::fprintf(stderr, "mg_window: glad failed to load GL functions\n");
        glfwDestroyWindow(mg__window);
        mg__window = nullptr;
        glfwTerminate();
        return 0;
    }
    // Replaces the requested size with the framebuffer's pixels, which can differ from window
    // units on high-density displays.
    glfwGetFramebufferSize(mg__window, &mg__state.width, &mg__state.height);
    glfwSetFramebufferSizeCallback(mg__window, mg__window_framebuffer_cb);
    glfwSetKeyCallback(mg__window, mg__window_key_cb);
    glfwSetCharCallback(mg__window, mg__window_char_cb);
    glfwSetMouseButtonCallback(mg__window, mg__window_mouse_button_cb);
    glfwSetCursorPosCallback(mg__window, mg__window_cursor_cb);
    glfwSetScrollCallback(mg__window, mg__window_scroll_cb);
    glfwSetWindowRefreshCallback(mg__window, mg__window_refresh_cb);
    glfwSetWindowFocusCallback(mg__window, mg__window_focus_cb);
    glfwSetCursorEnterCallback(mg__window, mg__window_enter_cb);
    GLFWmonitor* primary = glfwGetPrimaryMonitor();
    const GLFWvidmode* primary_mode = primary ? glfwGetVideoMode(primary) : nullptr;
    mg__frame_period = mg__window_refresh_period(primary_mode ? primary_mode->refreshRate : 0);
    // Restarts the clock here so the first dt does not include window creation.
    mg__prev_time = glfwGetTime();
    mg__prev_frame_end = mg__prev_time;

    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
    if (config->samples > 0) glEnable(GL_MULTISAMPLE);
    return 1;
}

int mg_window_begin_frame(void) { return mg_window_begin_frame_wait(0.0); }

int mg_window_begin_frame_wait(double timeout) {
    // A close request or mg_window_quit ends the loop here, before the previous frame's input is
    // touched.
    if (mg__window && glfwWindowShouldClose(mg__window)) return 0;
    if (!mg__state.running) return 0;
    // Must come before event processing, because the callbacks fill these fields during it.
    mg__window_clear_frame_input();
    mg__window_events = 0;
    if (timeout > 0.0 && mg__window)
        glfwWaitEventsTimeout(timeout);  // returns at once when events are queued
    else
        glfwPollEvents();
    mg__window_advance_time(glfwGetTime());
    mg__window_update_mouse_delta();
    return 1;
}

int mg_window_had_events(void) { return mg__window_events; }

void mg_window_end_frame(void) {
    if (!mg__window) return;
    glfwSwapBuffers(mg__window);
    // Paces the loop when the swap returns without waiting for the refresh.
    double pause = mg__window_frame_pause(glfwGetTime(), mg__prev_frame_end, mg__frame_period);
    if (pause > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(pause));
    mg__prev_frame_end = glfwGetTime();
}

void mg_window_shutdown(void) {
    if (mg__window) glfwDestroyWindow(mg__window);
    // Null turns later window calls, such as setting the title or ending a frame, into no-ops.
    mg__window = nullptr;
    glfwTerminate();
}

// The current frame runs on; the next begin returns 0.
void mg_window_quit(void) { mg__state.running = 0; }

mg_window_state_t* mg_window_state(void) { return &mg__state; }

// Letters are looked up by their layout-translated code; codes out of range read as not down.
int mg_window_key_down(int key) { return key >= 0 && key < MG_KEY_COUNT ? mg__state.key_down[key] : 0; }

int mg_window_key_pressed(int key) {
    return key >= 0 && key < MG_KEY_COUNT ? mg__state.key_pressed[key] : 0;
}

void mg_window_set_title(const char* title) {
    if (mg__window) glfwSetWindowTitle(mg__window, title ? title : "");
}

void mg_window_show_cursor(int show) {
    if (mg__window) glfwSetInputMode(mg__window, GLFW_CURSOR, show ? GLFW_CURSOR_NORMAL : GLFW_CURSOR_HIDDEN);
}

float mg_window_aspect(void) {
    // A zero height, as when minimised, gives 1 instead of dividing by zero.
    return mg__state.height > 0 ? (float)mg__state.width / (float)mg__state.height : 1.0f;
}

GLFWwindow* mg_window_handle(void) { return mg__window; }

void mg_window_reset_mouse_delta(void) {
    if (!mg__window) return;
    double x = 0.0, y = 0.0;
    glfwGetCursorPos(mg__window, &x, &y);
    // Moves the current and previous positions together, so a cursor jump made before this call
    // does not show up as movement in the next delta.
    mg__state.mouse_x = mg__prev_mouse_x = (int)x;
    mg__state.mouse_y = mg__prev_mouse_y = (int)y;
    mg__state.mouse_dx = mg__state.mouse_dy = 0;
    std::memset(mg__state.drag_dx, 0, sizeof mg__state.drag_dx);
    std::memset(mg__state.drag_dy, 0, sizeof mg__state.drag_dy);
}

void mg_window_center(void) {
    if (!mg__window) return;
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (!mode) return;
    int w = 0, h = 0;
    glfwGetWindowSize(mg__window, &w, &h);
    // An 800 x 600 window on a 1920 x 1080 mode goes to (560, 240). Both sizes are in screen
    // coordinates, not framebuffer pixels.
    glfwSetWindowPos(mg__window, (mode->width - w) / 2, (mode->height - h) / 2);
}

void mg_window_set_size(int w, int h) {
    // The state's width and height follow later through the framebuffer callback.
    if (mg__window) glfwSetWindowSize(mg__window, w, h);
}

void mg_window_set_decorated(int decorated) {
    // Here 0 removes the decoration, whereas in the init config only a negative value does.
    if (mg__window) glfwSetWindowAttrib(mg__window, GLFW_DECORATED, decorated != 0 ? GLFW_TRUE : GLFW_FALSE);
}

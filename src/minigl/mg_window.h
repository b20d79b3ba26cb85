// mg_window: the one application window, its OpenGL 3.3 core context, and the process-wide
// input and frame record filled from GLFW callbacks.
//
// Call order: mg_window_init -> loop { mg_window_begin_frame ... mg_window_end_frame }
// -> mg_window_shutdown. After shutdown the layer may be initialised again (the splash opens
// and closes its own window before the main one). There is one window at a time; the layer
// owns it. Main thread only: callbacks run inside glfwPollEvents in mg_window_begin_frame.
//
// Power: a loop with nothing to animate begins its frames with mg_window_begin_frame_wait,
// which sleeps until an event arrives; mg_window_had_events tells whether one did. Where the
// swap interval is not honoured (software OpenGL, remote X) mg_window_end_frame waits out the
// rest of one refresh period of the monitor, so no loop draws faster than the display shows.
#pragma once

struct GLFWwindow;

enum { MG_KEY_COUNT = 349, MG_MAX_CHARS = 16 };

typedef struct mg_window_config_t {
    const char* title;  // null: "minigl"
    int width;          // below 1: 800
    int height;         // below 1: 600
    int samples;        // above 0: multisampling with that many samples
    int fullscreen;     // non-zero: primary monitor at its current video mode
    int transparent;    // non-zero: transparent framebuffer
    int decorated;      // negative: no decorations
    int hidden;         // non-zero: never shown (a context for offscreen rendering only)
    // The threads of a software rasterizer (Mesa's llvmpipe reads LP_NUM_THREADS when the
    // context is made; a value already in the environment wins): above 0 that many threads of
    // its own; negative: none, it draws on the calling thread; 0: the driver's own choice.
    int raster_threads;
} mg_window_config_t;

typedef struct mg_window_state_t {
    int width, height;  // framebuffer size in pixels
    float dt;           // seconds since the previous frame, at most 0.1
    float time;         // sum of all dt since initialisation
    int frame;
    int mouse_x, mouse_y;    // window coordinates, truncated toward zero
    int mouse_dx, mouse_dy;  // movement since the previous frame
    int mouse_down[3];       // 0 left, 1 right, 2 middle
    int mouse_pressed[3];
    int mouse_released[3];
    // Movement while each button was held, this frame: from its press on and up to its release,
    // so a drag shorter than a frame still has its whole motion and the pointer's way to the
    // press is left out. Counted from the cursor events, after the first one.
    int drag_dx[3], drag_dy[3];
    float scroll_x, scroll_y;  // accumulated during this frame
    int key_down[MG_KEY_COUNT];  // indexed by GLFW key code
    int key_pressed[MG_KEY_COUNT];
    int key_released[MG_KEY_COUNT];
    unsigned int chars[MG_MAX_CHARS];  // code points typed this frame
    int char_count;
    int running;
} mg_window_state_t;

int mg_window_init(const mg_window_config_t* config);
int mg_window_begin_frame(void);
// mg_window_begin_frame, but when no event is pending it first sleeps until one arrives or
// `timeout` seconds pass (0 or less: no sleep).
int mg_window_begin_frame_wait(double timeout);
// Non-zero when the last begin_frame processed any event of the window: input, a resize, an
// expose, focus, the cursor entering or leaving.
int mg_window_had_events(void);
void mg_window_end_frame(void);
void mg_window_shutdown(void);
void mg_window_quit(void);
mg_window_state_t* mg_window_state(void);
int mg_window_key_down(int key);
int mg_window_key_pressed(int key);
void mg_window_set_title(const char* title);
void mg_window_show_cursor(int show);
float mg_window_aspect(void);
GLFWwindow* mg_window_handle(void);
void mg_window_reset_mouse_delta(void);
void mg_window_center(void);
void mg_window_set_size(int w, int h);
void mg_window_set_decorated(int decorated);

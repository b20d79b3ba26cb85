// mg_headless: an OpenGL 3.3 core context without a window or a display, through EGL on Mesa's
// surfaceless platform (EGL_PLATFORM_SURFACELESS_MESA): with the llvmpipe rasterizer it needs
// no GPU and no X server. There is no default framebuffer: whoever draws binds a framebuffer
// object of its own (the exporters do). Made current on the calling thread, with the state
// mg_window_init leaves (depth test, back-face culling), so that both draw the same pixels.
//
// Call order: mg_headless_init -> GL calls -> mg_headless_shutdown. One context at a time; the
// layer owns it. Not to be mixed with mg_window in one process. Main thread only.
#pragma once

typedef struct mg_headless_config_t {
    // The threads of a software rasterizer (Mesa's llvmpipe reads LP_NUM_THREADS when the
    // context is made; a value already in the environment wins): above 0 that many threads of
    // its own; negative: none, it draws on the calling thread; 0: the driver's own choice.
    int raster_threads;
} mg_headless_config_t;

// Non-zero when the context is made, current and its GL functions are loaded; 0 (with the
// reason in `why`, when given, up to `why_size` bytes) when EGL gives none.
int mg_headless_init(const mg_headless_config_t* config, char* why, int why_size);
void mg_headless_shutdown(void);
// GL_RENDERER of the current context ("llvmpipe (LLVM 15.0.6, 256 bits)"); "" before init.
const char* mg_headless_renderer(void);

/*
 * Gets the process its OpenGL context by trying EGL and then a hidden window, as the choice
 * allows, and records which of them succeeded so that closing shuts down the same one. The reason
 * EGL gave is kept across the second attempt, so both the description and the failure line can
 * still tell it.
 */
#include "batch/BatchGl.h"

#include <glad/gl.h>

#include "minigl/mg_headless.h"
#include "minigl/mg_window.h"

namespace kesto::batch {

namespace {

// The window only carries the context: never shown, the size is the smallest that drivers take.
bool openHiddenWindow() {
    mg_window_config_t config = {};
    config.raster_threads = -1;
    config.title = "quorvane-batch";
    config.width = 64;
    config.height = 64;
    config.hidden = 1;
    return mg_window_init(&config) != 0;
}

// Needs a current context: glGetString gives null without one, and a std::string must not be built
// from null.
std::string rendererName() {
    const GLubyte* name = glGetString(GL_RENDERER);
    return name ? std::string((const char*)name) : std::string("unknown renderer");
}

}  // namespace

BatchGl openBatchGl(GlChoice choice) {
    BatchGl gl;
    std::string eglWhy;
    if (choice != GlChoice::Glfw) {
        mg_headless_config_t config = {};
        config.raster_threads = -1;
        char why[256] = "";
        if (mg_headless_init(&config, why, (int)sizeof why)) {
            gl.ok = gl.egl = true;
            gl.description = "EGL without a display (" + rendererName() + ")";
            return gl;
        }
        eglWhy = why;
        // A choice of EGL alone ends here; Auto goes on to the window.
        if (choice == GlChoice::Egl) {
            gl.failure = "no OpenGL 3.3 context through EGL: " + eglWhy;
            return gl;
        }
    }
    if (openHiddenWindow()) {
        gl.ok = true;
        gl.description = "a hidden GLFW window (" + rendererName() + ")" +
                         (eglWhy.empty() ? std::string() : "; EGL gave none: " + eglWhy);
        return gl;
    }
    gl.failure = "no OpenGL 3.3 context" + (eglWhy.empty() ? std::string() : " (EGL: " + eglWhy + ")") +
                 "; a hidden window needs a display (set DISPLAY)";
    return gl;
}

void closeBatchGl(const BatchGl& gl) {
    if (!gl.ok) return;
    if (gl.egl) mg_headless_shutdown();
    else mg_window_shutdown();
}

}  // namespace kesto::batch

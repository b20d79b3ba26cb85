/*
 * Opens and closes the window whose OpenGL context the tests draw in, and reads pixels back from
 * it. openGlTestWindow has to succeed before readPixels is called, since the GL calls need a
 * current context.
 */
#include "support/GlTestEnvironment.h"

#include <glad/gl.h>

#include <cstdio>
#include <cstdlib>

#include "minigl/mg_window.h"

namespace qvtest {

bool openGlTestWindow(int width, int height) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as unset.
    if ((!display || !*display) && (!wayland || !*wayland)) {
        std::fprintf(stderr,
                     "These tests need an OpenGL 3.3 display but DISPLAY is not set. Run them through "
                     "scripts/test.sh, which starts Xvfb, or under xvfb-run.\n");
        return false;
    }
    mg_window_config_t config = {};
    config.title = "quorvane-gl-tests";
    config.width = width;
    config.height = height;
    if (!mg_window_init(&config)) {
        std::fprintf(stderr, "Could not open an OpenGL 3.3 core window on display '%s'.\n",
                     display ? display : wayland);
        return false;
    }
    return true;
}

void closeGlTestWindow() { mg_window_shutdown(); }

std::vector<uint8_t> readPixels(int x, int y, int width, int height) {
    std::vector<uint8_t> px((size_t)width * (size_t)height * 4);
    // Rows must be tightly packed to fit px: under an alignment of 8, a 3-pixel row of 12 bytes
    // would take 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

}  // namespace qvtest

// GlStateGuard: the GL state an export changes besides what the exporters restore themselves
// (viewport, clear colour, depth test), saved on construction and put back on destruction.
// Main thread, GL context current.
#pragma once

#include <glad/gl.h>

namespace kesto::app {

class GlStateGuard {
public:
    GlStateGuard() {
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
        depthTest = glIsEnabled(GL_DEPTH_TEST);
    }
    ~GlStateGuard() {
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
        if (depthTest)
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
    }
    GlStateGuard(const GlStateGuard&) = delete;
    GlStateGuard& operator=(const GlStateGuard&) = delete;

private:
    GLint viewport[4] = {};
    GLfloat clearColor[4] = {};
    GLboolean depthTest = GL_FALSE;
};

}  // namespace kesto::app

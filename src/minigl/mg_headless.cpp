/*
 * Sets up and tears down one OpenGL 3.3 core context through EGL, with no surface bound. Init
 * walks a fixed chain of steps, and a step that fails goes through one helper that writes the
 * reason and releases whatever was acquired so far. The display and context sit in two file-static
 * handles, whose EGL_NO_* values tell shutdown and the renderer query that nothing is held.
 */
#include "minigl/mg_headless.h"

#include <glad/gl.h>
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

static EGLDisplay mg__egl_display = EGL_NO_DISPLAY;
static EGLContext mg__egl_context = EGL_NO_CONTEXT;

// The reason is formatted before the shutdown because eglGetError reports on the latest EGL call,
// and the teardown makes EGL calls of its own.
static int mg__headless_fail(char* why, int why_size, const char* text) {
    if (why && why_size > 0) std::snprintf(why, (size_t)why_size, "%s (EGL error 0x%04X)", text, eglGetError());
    mg_headless_shutdown();
    return 0;
}

static GLADapiproc mg__egl_proc(const char* name) { return (GLADapiproc)eglGetProcAddress(name); }

int mg_headless_init(const mg_headless_config_t* config, char* why, int why_size) {
    // A null config or a count of 0 leaves the environment alone. Otherwise 4 is passed on as "4"
    // and -1 as "0".
    if (config && config->raster_threads != 0 && !std::getenv("LP_NUM_THREADS")) {
        char threads[16];
        std::snprintf(threads, sizeof threads, "%d", config->raster_threads < 0 ? 0 : config->raster_threads);
        setenv("LP_NUM_THREADS", threads, 0);
    }
    // Client extensions are asked of EGL_NO_DISPLAY; without the platform extension there is no
    // way to a display-less context.
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!client || !std::strstr(client, "EGL_MESA_platform_surfaceless"))
        return mg__headless_fail(why, why_size, "EGL has no surfaceless platform");
    auto getPlatformDisplay = (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
    if (!getPlatformDisplay) return mg__headless_fail(why, why_size, "EGL lacks eglGetPlatformDisplayEXT");
    mg__egl_display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (mg__egl_display == EGL_NO_DISPLAY || !eglInitialize(mg__egl_display, &major, &minor))
        return mg__headless_fail(why, why_size, "no surfaceless EGL display");
    // Must precede eglCreateContext: the bound API decides the kind of context made, and EGL
    // starts out with OpenGL ES.
    if (!eglBindAPI(EGL_OPENGL_API)) return mg__headless_fail(why, why_size, "EGL offers no desktop OpenGL");

    // A surface type of 0 lifts EGL's default demand for window support, which a surfaceless
    // display need not offer.
    const EGLint config_attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
    EGLConfig egl_config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(mg__egl_display, config_attribs, &egl_config, 1, &count) || count < 1)
        return mg__headless_fail(why, why_size, "no EGL configuration for OpenGL");
    const EGLint context_attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                      EGL_NONE};
    mg__egl_context = eglCreateContext(mg__egl_display, egl_config, EGL_NO_CONTEXT, context_attribs);
    if (mg__egl_context == EGL_NO_CONTEXT) return mg__headless_fail(why, why_size, "no OpenGL 3.3 core context");
    if (!eglMakeCurrent(mg__egl_display, EGL_NO_SURFACE, EGL_NO_SURFACE, mg__egl_context))
        return mg__headless_fail(why, why_size, "the context cannot be made current without a surface");
    // The context has to be current by now, since glad queries the GL version while loading.
    if (!gladLoadGL(mg__egl_proc)) return mg__headless_fail(why, why_size, "glad failed to load GL functions");

    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
    return 1;
}

// Works after a partial init and when called twice, because each handle is tested and then reset.
// The context is released from the thread before it is destroyed, and the display goes last since
// the other calls need it.
void mg_headless_shutdown(void) {
    if (mg__egl_display != EGL_NO_DISPLAY) {
        eglMakeCurrent(mg__egl_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (mg__egl_context != EGL_NO_CONTEXT) eglDestroyContext(mg__egl_display, mg__egl_context);
        eglTerminate(mg__egl_display);
    }
    mg__egl_context = EGL_NO_CONTEXT;
    mg__egl_display = EGL_NO_DISPLAY;
}

const char* mg_headless_renderer(void) {
    // glad_glGetString is a function pointer that stays null until gladLoadGL fills it.
    if (mg__egl_context == EGL_NO_CONTEXT || !glad_glGetString) return "";
    const GLubyte* renderer = glGetString(GL_RENDERER);
    return renderer ? (const char*)renderer : "";
}

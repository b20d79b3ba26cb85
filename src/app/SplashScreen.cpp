/*
 * Opens a window of its own and draws one textured quad in it each frame, with an opacity worked
 * out from the elapsed time. SplashScreen::show() drives the whole sequence and blocks the caller
 * until time runs out, a key or button is pressed, or the window closes. The order matters: the
 * window comes first because the image's GPU objects need its context, and they are destroyed
 * before the window shuts down.
 */
#include "app/SplashScreen.h"

#include <glad/gl.h>

#include <algorithm>

#include "app/SplashImage.h"
#include "minigl/mg_window.h"

namespace kesto::ui {

namespace {

const char* SPLASH_VS = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
out vec2 vUv;
void main() {
    vUv = aUv;
    gl_Position = vec4(aPos, 0.0, 1.0);
}
)";

const char* SPLASH_FS = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uTex;
uniform float uAlpha;
out vec4 fragColor;
void main() {
    vec4 c = texture(uTex, vUv);
    fragColor = vec4(c.rgb, c.a * uAlpha);
}
)";

}  // namespace

bool SplashImage::create() {
    if (!mg_texture_load_mem(&texture, kesto::app::splash_png_data, (int)kesto::app::splash_png_size, 1, 1) ||
        !texture.id) {
        texture = {};
        return false;
    }
    // The decoded PNG's first row is its top row and lands at texture row 0, so the top of
    // the screen (y = +1) samples v = 0.
    const float vertices[] = {
        -1.0f, -1.0f, 0.0f, 1.0f,  //
        1.0f,  -1.0f, 1.0f, 1.0f,  //
        1.0f,  1.0f,  1.0f, 0.0f,  //
        -1.0f, 1.0f,  0.0f, 0.0f,  //
    };
    // Two triangles sharing the diagonal from bottom left (0) to top right (2).
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    mg_layout_t layout = {};
    layout.count = 2;
    layout.vertex_size = 4 * sizeof(float);
    // Position and UV are interleaved: a vertex takes 16 bytes and its UV starts at byte 8.
    // Locations 0 and 1 must match the vertex shader.
    layout.attribs[0] = {0, 2, GL_FLOAT, 0, layout.vertex_size, 0, 0};
    layout.attribs[1] = {1, 2, GL_FLOAT, 0, layout.vertex_size, 2 * sizeof(float), 0};
    mg_mesh_create(&mesh, &layout, vertices, 4, indices, 6, GL_UNSIGNED_SHORT);
    shader = mg_shader_create(SPLASH_VS, SPLASH_FS);
    return true;
}

void SplashImage::draw(float alpha) const {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    mg_shader_bind(&shader);
    // The sampler holds a texture unit number, so this 0 has to agree with the unit bound below.
    mg_shader_set_int(&shader, "uTex", 0);
    mg_shader_set_float(&shader, "uAlpha", alpha);
    mg_texture_bind(&texture, 0);
    mg_mesh_draw(&mesh);
    mg_texture_unbind(0);
    mg_shader_unbind();
}

void SplashImage::destroy() {
    mg_mesh_destroy(&mesh);
    mg_shader_destroy(&shader);
    mg_texture_destroy(&texture);
}

// With a duration of 2 s, t = 0.1 gives 0.25 and t = 1.8 gives 0.5. The clamp keeps a late frame,
// with t past the duration, at 0.
float SplashScreen::alphaAt(float t, float duration) {
    if (t < FADE_SECONDS) return std::max(0.0f, t / FADE_SECONDS);
    if (t > duration - FADE_SECONDS) return std::clamp((duration - t) / FADE_SECONDS, 0.0f, 1.0f);
    return 1.0f;
}

bool SplashScreen::show() const {
    mg_window_config_t wc = {};
    wc.title = "Quorvane";
    wc.width = WIDTH;
    wc.height = HEIGHT;
    wc.transparent = 1;
    wc.decorated = -1;
    if (!mg_window_init(&wc)) return false;
    mg_window_center();

    SplashImage image;
    // A failed image only skips the loop; the result is still true, since false is kept for a
    // window that did not open.
    if (image.create()) {
        while (mg_window_begin_frame()) {
            const mg_window_state_t* st = mg_window_state();
            bool pressed = st->mouse_pressed[0] || st->mouse_pressed[1];
            for (int k = 0; k < MG_KEY_COUNT && !pressed; ++k) pressed = st->key_pressed[k] != 0;
            if (pressed || st->time >= duration) break;
            // Zero alpha in the clear colour leaves the window see-through wherever the image is.
            glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            image.draw(alphaAt(st->time, duration));
            mg_window_end_frame();
        }
        image.destroy();
    }
    mg_window_shutdown();
    return true;
}

}  // namespace kesto::ui

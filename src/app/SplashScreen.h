// SplashScreen: the timed start-up image in a borderless, transparent window of its own,
// shown before the main window opens; it fades in and out and ends early on a key press, a
// mouse click or when its window is closed. SplashImage is its GPU part (texture, quad and
// shader), usable in any current context. Owned by the App; main thread only.
#pragma once

#include "minigl/mg_gpu.h"

namespace kesto::ui {

class SplashImage {
public:
    // Decodes the embedded PNG and builds the quad and shader; false when the image cannot
    // be decoded (the texture loader prints why).
    bool create();
    // Draws the image over the whole viewport with its alpha scaled by `alpha`.
    void draw(float alpha) const;
    void destroy();

private:
    mg_texture_t texture = {};
    mg_mesh_t mesh = {};
    mg_shader_t shader = {};
};

class SplashScreen {
public:
    static constexpr int WIDTH = 750, HEIGHT = 500;
    static constexpr float FADE_SECONDS = 0.4f;

    explicit SplashScreen(float durationSeconds) : duration(durationSeconds) {}

    // Blocks until the splash is over; its window is closed again on return. False when the
    // splash window could not be opened.
    bool show() const;
    // Opacity at t seconds: fade in over the first 0.4 s, fade out over the last 0.4 s.
    static float alphaAt(float t, float duration);

    float duration;  // seconds
};

}  // namespace kesto::ui

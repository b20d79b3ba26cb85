#include "app/App.h"

#include <glad/gl.h>

#include "minigl/mg_imgui.h"
#include "minigl/mg_window.h"

namespace kesto::app {

const std::vector<std::string> MPQ_NAMES = {
    "dbc.MPQ",  "model.MPQ",  "texture.MPQ", "terrain.MPQ", "interface.MPQ",
    "misc.MPQ", "speech.MPQ", "sound.MPQ",   "patch.MPQ",   "patch-2.MPQ",
};

// The viewport's warm near-black, shared by the editor and the loading screen.
static constexpr float CLEAR_R = 20.0f / 255.0f, CLEAR_G = 18.0f / 255.0f, CLEAR_B = 16.0f / 255.0f;

App::App(const AppConfig& cfg) : config(cfg) {}

App::~App() {
    if (windowInitialized) mg_window_shutdown();
}

int App::run() {
    mg_window_config_t wc = {};
    wc.title = config.title.c_str();
    wc.width = config.width;
    wc.height = config.height;
    wc.samples = 4;
    if (!mg_window_init(&wc)) {
        log.error("Failed to initialize window");
        return 1;
    }
    windowInitialized = true;
    log.info("Window initialized %dx%d", config.width, config.height);

    while (mg_window_begin_frame()) {
        if (state == AppState::Loading) {
            updateLoading();
            glClearColor(CLEAR_R, CLEAR_G, CLEAR_B, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        } else {
            update();
            render();
        }
        mg_window_end_frame();
    }
    return 0;
}

static float viewportAspect() {
    const mg_window_state_t* ws = mg_window_state();
    return ws->height < 1 ? 1.0f : static_cast<float>(ws->width) / static_cast<float>(ws->height);
}

void App::update() {
    if (!mg_imgui_want_mouse()) camera.update();
}

void App::render() {
    glClearColor(CLEAR_R, CLEAR_G, CLEAR_B, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    viewProj = camera.viewProjection(viewportAspect());
    glDisable(GL_DEPTH_TEST);
}

void App::updateLoading() { state = AppState::Editor; }

}  // namespace kesto::app

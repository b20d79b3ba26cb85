#include "app/App.h"

#include <glad/gl.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "minigl/mg_window.h"

namespace kesto::app {

const std::vector<std::string> MPQ_NAMES = {
    "dbc.MPQ",  "model.MPQ",  "texture.MPQ", "terrain.MPQ", "interface.MPQ",
    "misc.MPQ", "speech.MPQ", "sound.MPQ",   "patch.MPQ",   "patch-2.MPQ",
};

// The viewport's warm near-black, shared by the editor and the loading screen.
static constexpr float CLEAR_R = 20.0f / 255.0f, CLEAR_G = 18.0f / 255.0f, CLEAR_B = 16.0f / 255.0f;

App::App(const AppConfig& cfg) : config(cfg) {
    // Without HOME there is no configuration directory: defaults, and nothing is written.
    if (const char* home = std::getenv("HOME")) {
        std::string dir = std::string(home) + "/.config/quorvane";
        configManager.init(dir + "/last_path.txt", dir + "/settings.txt");
    }
    configManager.loadSettings();
}

App::~App() {
    if (windowInitialized) mg_window_shutdown();
}

int App::run() {
    bool splashShown = splash.show();

    mg_window_config_t wc = {};
    wc.title = config.title.c_str();
    wc.width = config.width;
    wc.height = config.height;
    wc.samples = 4;
    int opened = mg_window_init(&wc);
    // Right after the splash's connection closed, an X server (seen with Xvfb) now and then
    // refuses the next one for a moment; a display that just worked gets a few more tries.
    for (int attempt = 0; !opened && splashShown && attempt < 5; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        opened = mg_window_init(&wc);
    }
    if (!opened) {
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

void App::update() {}

void App::render() {
    glClearColor(CLEAR_R, CLEAR_G, CLEAR_B, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_DEPTH_TEST);
}

void App::updateLoading() { state = AppState::Editor; }

}  // namespace kesto::app

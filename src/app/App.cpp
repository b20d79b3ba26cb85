#include "app/App.h"

#include <glad/gl.h>

#include <imgui.h>

#include "minigl/mg_grid.h"
#include "minigl/mg_imgui.h"
#include "minigl/mg_window.h"
#include "ui/EmbeddedFont.h"
#include "ui/Theme.h"

namespace kesto::app {

const std::vector<std::string> MPQ_NAMES = {
    "dbc.MPQ",  "model.MPQ",  "texture.MPQ", "terrain.MPQ", "interface.MPQ",
    "misc.MPQ", "speech.MPQ", "sound.MPQ",   "patch.MPQ",   "patch-2.MPQ",
};

// The viewport's warm near-black, shared by the editor and the loading screen.
static constexpr float CLEAR_R = 20.0f / 255.0f, CLEAR_G = 18.0f / 255.0f, CLEAR_B = 16.0f / 255.0f;

App::App(const AppConfig& cfg) : config(cfg) {}

App::~App() {
    if (windowInitialized) {
        mg_grid_cleanup();
        mg_imgui_shutdown();
        mg_window_shutdown();
    }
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
    if (mg_imgui_init(nullptr)) {
        tavi::ui::loadEmbeddedFont(14.0f);
        tavi::ui::applyTheme();
        applyUiScale();
    } else {
        log.error("Failed to initialize the interface backend");  // the viewport still runs
    }
    log.info("Window initialized %dx%d", config.width, config.height);

    while (mg_window_begin_frame()) {
        if (state == AppState::Loading) {
            updateLoading();
            glClearColor(CLEAR_R, CLEAR_G, CLEAR_B, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            mg_imgui_begin();
            mg_imgui_end();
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
    drawGrid();
    glDisable(GL_DEPTH_TEST);
    mg_imgui_begin();
    mg_imgui_end();
}

void App::drawGrid() {
    viewProj = camera.viewProjection(viewportAspect());
    if (showGrid) {
        mg_grid_config_t grid = mg_grid_default_config();
        grid.size = 50.0f;
        grid.spacing = 1.0f;
        grid.subdivisions = 4;
        grid.major_color = {0.35f, 0.35f, 0.35f, 1.0f};
        grid.minor_color = {0.2f, 0.2f, 0.2f, 1.0f};
        mg_grid_draw(&viewProj, &grid);
    }
    if (showAxes) {
        glDepthFunc(GL_ALWAYS);  // the axes are never hidden by the grid or the model
        mg_axes_draw(&viewProj, 1.0f);
        glDepthFunc(GL_LESS);
    }
}

void App::applyUiScale() {
    float s = pendingUiScale;
    if (s == appliedUiScale || !ImGui::GetCurrentContext()) return;
    appliedUiScale = s;
    tavi::ui::loadEmbeddedFont(14.0f * s);
    ImGui::GetStyle() = ImGuiStyle();
    tavi::ui::applyTheme();
    if (s != 1.0f) ImGui::GetStyle().ScaleAllSizes(s);
}

void App::updateLoading() { state = AppState::Editor; }

}  // namespace kesto::app

// App: the application object. Owns every long-lived object of the program, installs the
// callbacks that connect the interface to the model and export machinery, and runs the frame
// loop (Loading / Editor) until the window closes. Constructed once by main(), on the main
// thread; everything it owns lives and dies on that thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/CameraController.h"
#include "engine/Logger.h"
#include "minigl/mg_math.h"

namespace kesto::app {

struct AppConfig {
    int width = 1280;
    int height = 720;
    std::string title = "Quorvane";
};

enum class AppState : int32_t { Loading = 0, Editor = 1 };

// The archives a game folder may hold, in the order they join the chain (later ones win).
extern const std::vector<std::string> MPQ_NAMES;

class App {
public:
    explicit App(const AppConfig& config);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Shows the splash, opens the window and runs the frame loop. 0 after a normal close,
    // 1 when the window cannot be opened.
    int run();

private:
    void update();
    void render();
    void drawGrid();
    void applyUiScale();
    void updateLoading();

    AppConfig config;
    AppState state = AppState::Editor;
    tavi::util::Logger log{"App", 1};
    bool windowInitialized = false;
    tavi::CameraController camera;
    mg_mat4 viewProj = mg_mat4_identity();  // this frame's camera, for everything drawn in the viewport
    bool showGrid = true;  // View menu "Grid"
    bool showAxes = true;  // View menu "Axes"
    // Placeholder for the settings' uiScale until the settings are wired in; applyUiScale reads it.
    float pendingUiScale = 1.0f;
    float appliedUiScale = 1.0f;
};

}  // namespace kesto::app

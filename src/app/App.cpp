#include "app/App.h"

#include <glad/gl.h>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <new>
#include <cstdlib>
#include <thread>

#include <imgui.h>

#include "minigl/mg_grid.h"
#include "minigl/mg_imgui.h"
#include "minigl/mg_window.h"
#include "ui/EmbeddedFont.h"
#include "ui/Theme.h"

namespace kesto::app {

namespace {
// After input the loop keeps drawing this long, so that the interface settles (hover states,
// popups and windows that appear and fit their contents) before it waits.
constexpr double SETTLE_SECONDS = 0.5;
// The longest wait for an event when nothing moves. A wait that ends without one draws
// nothing: nothing on screen changes without input, a playing animation, an export or loading.
constexpr double IDLE_WAIT_SECONDS = 1.0;
}  // namespace

std::string logFilePath(const char* home) {
    if (!home || !*home) return {};
    return std::string(home) + "/.local/state/quorvane/quorvane.log";
}

void App::clearToBackground() {
    glClearColor(20.0f / 255.0f, 18.0f / 255.0f, 16.0f / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

App::App(const AppConfig& cfg) : config(cfg) {
    // Without HOME there is no configuration directory: defaults, and nothing is written.
    if (const char* home = std::getenv("HOME")) {
        std::string dir = std::string(home) + "/.config/quorvane";
        configManager.init(dir + "/last_path.txt", dir + "/settings.txt");
    }
    configManager.loadSettings();
    session.onStatus = [this](const std::string& text) { mainUI.setStatus(text.c_str()); };
    session.onShownChanged = [this] { onModelChanged(); };
}

App::~App() {
    session.releaseGpuObjects();  // while the context exists
    boneVisualizer.shutdown();
    if (windowInitialized) {
        mg_grid_cleanup();
        mg_imgui_shutdown();
        mg_window_shutdown();
    }
}

// An X server (seen with Xvfb) now and then refuses a connection for a moment right after its
// last client left, as the splash's window just did; `open` gets a few more tries when allowed.
static bool openWithRetries(bool mayRetry, const std::function<bool()>& open) {
    bool ok = open();
    for (int attempt = 0; !ok && mayRetry && attempt < 5; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ok = open();
    }
    return ok;
}

int App::run() {
    const char* display = std::getenv("DISPLAY");
    bool splashShown = openWithRetries(display && *display, [this] { return splash.show(); });

    mg_window_config_t wc = {};
    wc.title = config.title.c_str();
    wc.width = config.width;
    wc.height = config.height;
    wc.samples = 4;
    bool opened = openWithRetries(splashShown, [&wc] { return mg_window_init(&wc) != 0; });
    if (!opened) {
        log.error("Failed to initialize window");
        return 1;
    }
    windowInitialized = true;
    if (mg_imgui_init(nullptr)) {
        // A steady text caret: a blinking one would need frames while nothing else happens.
        ImGui::GetIO().ConfigInputTextCursorBlink = false;
        tavi::ui::loadEmbeddedFont(14.0f);
        tavi::ui::applyTheme();
        applyUiScale();
    } else {
        log.error("Failed to initialize the interface backend");  // the viewport still runs
    }

    std::string lastPath = configManager.loadLastPath();
    if (!lastPath.empty()) folderSelect.setLastUsedPath(lastPath);
    installStartupCallbacks();

    log.info("Window initialized %dx%d", config.width, config.height);
    folderSelect.open();

    lastActivity = std::chrono::steady_clock::now();
    for (;;) {
        const double wait = frameWait();
        if (!mg_window_begin_frame_wait(wait)) break;
        const bool input = mg_window_had_events() != 0 || mg_imgui_has_pending_input();
        if (!input && wait > 0.0) continue;  // a quiet wake: the picture on screen is still right
        const AppState stateBefore = state;
        drawFrame();
        mg_window_end_frame();
        // Counted from the frame's end: a frame may block in a native dialog, and what the
        // dialog chose (a camera file, say) reaches the scene only in the frames after it.
        if (input || state != stateBefore) lastActivity = std::chrono::steady_clock::now();
    }
    return 0;
}

void App::drawFrame() {
    applyPendingUiScale();
    if (state == AppState::Loading) {
        updateLoading();
        clearToBackground();
        mg_imgui_begin();
        if (ImGui::GetCurrentContext()) loadingScreen.draw();
        mg_imgui_end();
    } else {
        update();
        render();
    }
}

void App::installStartupCallbacks() {
    folderSelect.onFolderSelected = [this](const std::string& folder) { startLoading(folder); };
    mainUI.onOpenFolder = [this] { folderSelect.open(); };
    mainUI.onResetCamera = [this] { resetCamera(); };
    mainUI.settingsDialog.settings = &configManager.settings;
    mainUI.settingsDialog.onApply = [this] {
        uiScaleDirty = true;  // the font atlas cannot be rebuilt inside the frame that uses it
        configManager.saveSettings();
        updateCharactersDir();
    };
    configManager.onStatus = [this](const std::string& text) { mainUI.setStatus(text.c_str()); };
    mainUI.onOpenExportFolder = [this] { openExportFolder(); };
    mainUI.onOpenFolderOf = [this](const std::string& folder) { showInDesktop(folder); };
    mainUI.onOpenLog = [this] { openLogFile(); };
    mainUI.exportProgress.onCancel = [this] {
        session.cancelExport();
        showExportProgress();
    };
}

void App::applyPendingUiScale() {
    if (!uiScaleDirty) return;
    uiScaleDirty = false;
    applyUiScale();
}

double App::frameWait() {
    if (state == AppState::Loading || uiScaleDirty || session.runningExport() || sceneMoving()) return 0.0;
    const double sinceActivity =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - lastActivity).count();
    return sinceActivity < SETTLE_SECONDS ? 0.0 : IDLE_WAIT_SECONDS;
}

void App::applyUiScale() {
    float s = configManager.settings.uiScale;
    if (s == appliedUiScale || !ImGui::GetCurrentContext()) return;
    appliedUiScale = s;
    tavi::ui::setInterfaceScale(s);
    tavi::ui::loadEmbeddedFont(14.0f * s);
    ImGui::GetStyle() = ImGuiStyle();
    tavi::ui::applyTheme();
    if (s != 1.0f) ImGui::GetStyle().ScaleAllSizes(s);
}

void App::startLoading(const std::string& folder) {
    GameFolderPlan plan = planGameFolder(folder);
    dataDir = plan.dataDir;
    configManager.saveLastPath(folder);  // the folder as chosen, not its Data subfolder

    pendingMpqs = std::move(plan.archives);
    failedMpqs.clear();
    mainUI.setStatus("Ready");  // nothing said about an earlier folder holds for this one
    mpqCount = (int)pendingMpqs.size();
    loadingScreen.reset();
    loadingScreen.setTotalSteps(mpqCount + 2);  // each archive, the tables, the interface

    state = AppState::Loading;
    databaseStepDone = false;
    interfaceStepDone = false;
    log.info("Starting load from %s (%d MPQs)", dataDir.c_str(), mpqCount);
}

// A hostile game folder can ask for more memory than there is (a list file of a quarter
// gigabyte, tables of millions of rows): the load ends there with a report, and the editor
// opens with whatever was loaded (the browser keeps its previous tree; its lists are rebuilt
// from the tables before they are drawn).
void App::updateLoading() {
    try {
        loadingStep();
    } catch (const std::bad_alloc&) {
        log.error("Loading failed: out of memory");
        mainUI.setStatus("Loading failed: out of memory");
        mainUI.browser.catalog = &session.catalog();
        mainUI.browser.invalidateLists();
        pendingMpqs.clear();
        databaseStepDone = interfaceStepDone = true;
        loadingScreen.finish();
        state = AppState::Editor;
    }
}

// One step per frame, so that the progress screen is redrawn between steps; a load of n
// archives takes n + 3 frames (the last one shows "Done").
void App::loadingStep() {
    if (!pendingMpqs.empty()) {
        std::string path = pendingMpqs.front();
        std::string name = std::filesystem::path(path).filename().string();
        loadingScreen.advance("Loading " + name + "...");
        if (!session.openArchive(path)) {
            // Kept in the status bar after the load: the folder works without the archive.
            failedMpqs += (failedMpqs.empty() ? "" : ", ") + name;
            if (access(path.c_str(), R_OK) != 0 && errno == EACCES) failedMpqs += " (permission denied)";
            mainUI.setStatus(("Failed to open MPQ: " + failedMpqs).c_str());
        }
        pendingMpqs.erase(pendingMpqs.begin());
        return;
    }
    if (!databaseStepDone) {
        loadingScreen.advance("Loading game database...");
        databaseStepDone = true;
        session.loadTables();  // what was shown goes; onModelChanged lets the interface know
        return;
    }
    if (!interfaceStepDone) {
        loadingScreen.advance("Scanning archives...");
        interfaceStepDone = true;
        initUI();
        session.scanCatalog();
        mainUI.setCatalog(&session.catalog());  // on a second load the NPC and item lists start afresh
        return;
    }
    loadingScreen.finish();
    log.info("Loading complete, entering editor mode");
    state = AppState::Editor;
}

}  // namespace kesto::app

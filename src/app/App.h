// App: the application object, the viewer's front end over the session core. Owns the window,
// the interface and the session (archives, tables, catalogue, shown model, exports), installs
// the callbacks that connect the interface to the session, and runs the frame loop
// (Loading / Editor) until the window closes. The loop draws continuously only while
// something moves (loading, a playing animation, a running export, the moments after input);
// otherwise it sleeps until the next event. An export runs a few units per frame behind its
// progress dialog; meanwhile neither the animation nor the camera moves, so that its files are
// those of an export run in one go, and closing the window cancels it. While it lives the log
// also goes to $HOME/.local/state/quorvane/quorvane.log, made afresh each run. Constructed once by main(),
// on the main thread; everything it owns lives and dies on that thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/LoadingScreen.h"
#include "app/SplashScreen.h"
#include "core/ConfigManager.h"
#include "core/GameFolder.h"
#include "core/Session.h"
#include "engine/BoneVisualizer.h"
#include "engine/CameraController.h"
#include "util/HelperProgram.h"
#include "util/LogFile.h"
#include "util/Logger.h"
#include "util/Outcome.h"
#include "ui/FolderSelectScreen.h"
#include "ui/MainUI.h"

namespace kesto::app {

struct AppConfig {
    int width = 1280;
    int height = 720;
    std::string title = "Quorvane";
};

enum class AppState : int32_t { Loading = 0, Editor = 1 };

// The camera file chosen in the save dialog: ".cam" is appended unless the path ends with it.
std::string cameraFilePath(const std::string& chosen);
// The viewer's log file below `home` (the HOME variable); empty without one.
std::string logFilePath(const char* home);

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
    // Everything of one frame between the window's begin and end.
    void drawFrame();
    // Seconds the next frame may wait for an event: 0 while something moves on screen.
    double frameWait();
    bool sceneMoving();
    // The 3D view's rectangle this frame: the viewport between the interface windows.
    kesto::ui::ViewportRect sceneViewport() const;
    // Clears colour and depth to the warm near-black shared by the editor and loading screens.
    static void clearToBackground();
    void drawGrid(const mg_mat4& viewProj);
    void drawBones(const mg_mat4& viewProj);
    void applyUiScale();
    // At the top of a frame: applies a scale changed by the settings dialog's "Apply".
    void applyPendingUiScale();
    void installStartupCallbacks();
    void initUI();
    void onModelChanged();
    // Loading a game folder, one step per frame (see updateLoading).
    void startLoading(const std::string& folder);
    void updateLoading();  // one step; an allocation failure ends the load, reported
    void loadingStep();
    // Saved characters (".chr" files in the characters folder).
    void saveCharacterConfig(const std::string& path);
    void loadCharacterConfig(const std::string& path);
    void updateCharactersDir();
    void resetCamera();
    void saveCameraFile();
    void loadCameraFile();
    // The export panel's request, with the live camera's view-projection for square cells.
    void exportModel(const kesto::ui::ExportSettings& settings);
    // One frame's share of the running export: units until the frame's time for it is spent.
    void stepExport();
    // The progress dialog's record from the running export (none: the dialog closes).
    void showExportProgress();
    // A folder or file handed to the desktop (openInDesktop); a failure is said on the status bar.
    void showInDesktop(const std::string& path);
    void openExportFolder();
    void openLogFile();

    friend struct AppTestAccess;  // the loading tests drive the steps without a window

    // First, so that it holds every line the other members log, from their start to their end.
    tavi::util::LogFile logFile{logFilePath(std::getenv("HOME"))};
    AppConfig config;
    AppState state = AppState::Editor;
    // Where folders and files are handed to the desktop; the tests put a recorder here.
    std::function<tavi::util::Outcome(const std::string&)> openInDesktop = tavi::util::openWithDesktop;
    tavi::util::Logger log{"App", 1};
    bool windowInitialized = false;
    kesto::ui::SplashScreen splash{2.5f};
    kesto::ui::FolderSelectScreen folderSelect;
    float appliedUiScale = 0.0f;  // 0: the first applyUiScale always applies
    bool uiScaleDirty = false;
    kesto::ui::LoadingScreen loadingScreen;
    std::string dataDir;
    std::vector<std::string> pendingMpqs;
    std::string failedMpqs;  // names of the archives of this load that did not open, ", "-separated
    int mpqCount = 0;
    bool databaseStepDone = false;
    bool interfaceStepDone = false;
    kesto::ui::MainUI mainUI;
    tavi::CameraController camera;
    kesto::core::Session session{"App"};
    ConfigManager configManager;
    tavi::BoneVisualizer boneVisualizer;
    std::chrono::steady_clock::time_point lastActivity;  // the last input or change of state
    // The time a frame gives a running export (at least one unit): the window still answers
    // several times a second, and the export is not slowed much by the frames drawn between
    // its steps. The tests set 0: one unit per frame.
    double exportSecondsPerFrame = 0.05;
};

}  // namespace kesto::app

// The App's editor side: per-frame update and render, the interface set-up of each load, and
// the callbacks that connect the interface to the session and the camera.
#include <glad/gl.h>
#include <imgui.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>

#include "app/App.h"
#include "character/CharacterModel.h"
#include "core/ExportFolder.h"
#include "core/ExportJob.h"
#include "engine/AnimationPlayer.h"
#include "minigl/mg_grid.h"
#include "minigl/mg_imgui.h"
#include "minigl/mg_window.h"
#include "ui/NativeDialogs.h"

namespace kesto::app {

kesto::ui::ViewportRect App::sceneViewport() const {
    const mg_window_state_t* ws = mg_window_state();
    return mainUI.sceneViewport(float(ws->width), float(ws->height));
}

bool App::sceneMoving() { return session.shown().moving(); }

void App::update() {
    // Nothing moves the scene while an export runs: its later cells are posed from the scene as
    // it stood when the export began, as those of an export run in one go are.
    if (session.runningExport()) {
        stepExport();
        return;
    }
    camera.update(sceneViewport().h, !mg_imgui_want_mouse());
    session.shown().update(1000.0f * mg_window_state()->dt);
}

void App::render() {
    clearToBackground();
    // The scene is drawn into the viewport between the interface windows, so that what the
    // camera centres on lies in the middle of what can be seen.
    const mg_window_state_t* ws = mg_window_state();
    const kesto::ui::ViewportRect vp = sceneViewport();
    const int vx = int(vp.x), vw = int(vp.w), vh = int(vp.h);
    const int vy = ws->height - int(vp.y) - vh;  // GL counts rows from the bottom
    if (vw >= 1 && vh >= 1) {
        glViewport(vx, vy, vw, vh);
        glEnable(GL_DEPTH_TEST);
        mg_mat4 viewProj = camera.viewProjection(float(vw) / float(vh));
        drawGrid(viewProj);
        if (tavi::IRenderable* renderable = session.shown().renderable()) {
            session.shown().setLighting(mainUI.showLighting);
            renderable->draw(viewProj);
        }
        if (mainUI.showBones) drawBones(viewProj);
        glDisable(GL_DEPTH_TEST);
        glViewport(0, 0, ws->width, ws->height);
    }
    if (!ImGui::GetCurrentContext()) return;  // the interface backend failed to start
    mg_imgui_begin();
    mainUI.draw();
    folderSelect.draw();  // last, over the editor interface
    mg_imgui_end();
}

// Over the model, through it: the skeleton of the shown model (a character's body model) in the
// active player's pose; bind pose without a player.
void App::drawBones(const mg_mat4& viewProj) {
    const kesto::core::ShownModel& shown = session.shown();
    if (const tavi::M2Model* model = shown.model()) boneVisualizer.draw(*model, shown.boneStates(), viewProj);
}

void App::drawGrid(const mg_mat4& viewProj) {
    if (mainUI.showGrid) {
        mg_grid_config_t grid = {};
        grid.size = 50.0f;
        grid.spacing = 1.0f;
        grid.subdivisions = 4;
        grid.major_color = {0.35f, 0.35f, 0.35f, 1.0f};
        grid.minor_color = {0.2f, 0.2f, 0.2f, 1.0f};
        mg_grid_draw(&viewProj, &grid);
    }
    if (mainUI.showAxes) {
        glDepthFunc(GL_ALWAYS);  // the axes stay visible through the grid and the model
        mg_axes_draw(&viewProj, 1.0f);
        glDepthFunc(GL_LESS);
    }
}

// The interface is pointed at what is shown now (or at nothing), and a newly shown model is
// framed. Its panels' callbacks act on whatever the session shows when they run.
void App::onModelChanged() {
    const kesto::core::ShownModel& shown = session.shown();
    kesto::character::CharacterModel* character = shown.character();
    // fitToModel sets the angles anew, so running this again for the same model (as the armour
    // preview does after equipping) leaves the view where the first run put it.
    if (const tavi::IRenderable* renderable = shown.renderable()) frameShownModel(camera, *renderable);
    // Let go first: a new character can take the old one's address, and the panel forgets the
    // old one's typed id and answer only when it sees a different one.
    mainUI.setCharacterModel(nullptr);
    mainUI.setCharacterModel(character);
    mainUI.setAnimPlayer(shown.player());
    mainUI.exportPanel.hasModel = !shown.empty();
    if (!character) return;
    kesto::ui::CharacterPanel& panel = mainUI.characterPanel;
    panel.onAppearanceChanged = [this](const kesto::character::AppearanceOptions& options) {
        session.setAppearance(options);
    };
    panel.onEquip = [this](unsigned itemId) {
        tavi::util::Outcome equipped = session.equip(itemId);
        if (!equipped) mainUI.setStatus(equipped.message().c_str());
        return equipped;
    };
    panel.onUnequip = [this](kesto::character::CharSlot slot) { session.unequip(slot); };
}

void App::resetCamera() {
    if (const tavi::IRenderable* renderable = session.shown().renderable())
        camera.fitToModel(renderable->boundingBox());
    else
        camera.reset();
    camera.computePosition();
}

// "name" -> "name.cam"; a path already ending in ".cam" is kept.
std::string cameraFilePath(const std::string& chosen) {
    if (chosen.size() >= 4 && chosen.compare(chosen.size() - 4, 4, ".cam") == 0) return chosen;
    return chosen + ".cam";
}

void App::saveCameraFile() {
    auto chosen = tavi::util::saveFileDialog("Save Camera Settings", {{"Camera Files", "*.cam"}},
                                             configManager.settings.exportDir);
    if (!chosen || chosen->empty()) return;
    bool ok = camera.saveSettings(cameraFilePath(*chosen));
    mainUI.setStatus(ok ? "Camera settings saved" : "Failed to save camera settings");
}

void App::loadCameraFile() {
    auto chosen = tavi::util::openFileDialog("Load Camera Settings", {{"Camera Files", "*.cam"}},
                                             configManager.settings.exportDir);
    if (!chosen || chosen->empty()) return;
    if (auto loaded = tavi::CameraController::loadSettings(*chosen)) {
        camera.applyFrom(*loaded);
        mainUI.setStatus("Camera settings loaded");
    } else {
        mainUI.setStatus("Failed to load camera settings");
    }
}

// A refused export says why on the status bar at once; one that starts runs in the frames that
// follow (stepExport).
void App::exportModel(const kesto::ui::ExportSettings& settings) {
    session.beginExport(settings, configManager.settings, camera.viewProjection(1.0f), &camera);
    showExportProgress();
}

void App::stepExport() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                       std::chrono::duration<double>(exportSecondsPerFrame));
    std::optional<tavi::util::Outcome> ended;
    for (const kesto::app::ExportJob* job = session.runningExport(); job && !ended; job = session.runningExport()) {
        const int before = job->unitsDone();
        ended = session.stepExport(1);
        // A job waiting for its worker threads moves on in a later frame.
        if (ended || job->unitsDone() == before || Clock::now() >= until) break;
    }
    // The result is said on the status bar; a success's line gets the button to its folder.
    const std::string& written = session.exports().lastWritten();
    if (ended && *ended && !written.empty())
        mainUI.setStatusFolder(std::filesystem::path(written).parent_path().string());
    showExportProgress();
}

void App::showExportProgress() {
    kesto::ui::ExportProgress& shown = mainUI.exportProgress.progress;
    const kesto::app::ExportJob* job = session.runningExport();
    shown.running = job != nullptr;
    if (!job) return;
    if (shown.target != job->target()) shown.target = job->target();
    shown.activity = job->activity();
    shown.done = job->unitsDone();
    shown.total = job->unitsTotal();
    shown.units = job->unitName();
    shown.elapsedSeconds = job->elapsedSeconds();
}

void App::showInDesktop(const std::string& path) {
    const tavi::util::Outcome opened = openInDesktop(path);
    if (!opened) mainUI.setStatus(("Cannot open " + path + ": " + opened.message()).c_str());
}

// The folder every export goes into or below; it exists once something was exported.
void App::openExportFolder() {
    const std::string root = exportRoot(configManager.settings);
    std::error_code ec;
    if (std::filesystem::is_directory(root, ec))
        showInDesktop(root);
    else
        mainUI.setStatus(("No export folder yet: the first export makes " + root).c_str());
}

void App::openLogFile() {
    if (logFile.isOpen())
        showInDesktop(logFile.path());
    else if (logFile.path().empty())
        mainUI.setStatus("No log file without a home folder (HOME): the log is on the standard error stream");
    else
        mainUI.setStatus(("No log file: " + logFile.path() + " could not be written").c_str());
}

void App::initUI() {
    mainUI.setCamera(&camera);
    mainUI.setGameData(&session.database());

    // What the browser picks is said on the status bar by the session.
    using kesto::core::ModelRequest;
    mainUI.browser.onLoadModel = [this](const std::string& path) { (void)session.show(ModelRequest::model(path)); };
    mainUI.browser.onLoadNpc = [this](const std::string& path, uint32_t displayId) {
        (void)session.show(ModelRequest::npc(path, displayId));
    };
    mainUI.browser.onLoadItem = [this](const std::string& path, uint32_t itemId, uint32_t displayId) {
        (void)session.show(ModelRequest::item(path, itemId, displayId));
    };
    mainUI.exportPanel.onExport = [this](const kesto::ui::ExportSettings& settings) { exportModel(settings); };
    mainUI.cameraPanel.onSaveCamera = [this] { saveCameraFile(); };
    mainUI.cameraPanel.onLoadCamera = [this] { loadCameraFile(); };
    mainUI.onSaveCharacter = [this](const std::string& path) { saveCharacterConfig(path); };
    mainUI.onLoadCharacter = [this](const std::string& path) { loadCharacterConfig(path); };
    updateCharactersDir();
}

void App::saveCharacterConfig(const std::string& path) {
    if (const kesto::character::CharacterModel* character = session.shown().character())
        configManager.saveCharacterConfig(path, *character, session.shown().path());
    else
        mainUI.setStatus("No character loaded to save");
}

void App::loadCharacterConfig(const std::string& path) {
    std::optional<CharacterConfig> config = configManager.loadCharacterConfig(path);
    if (!config) return;
    const CharacterApplyResult applied = session.showCharacter(*config, path);
    if (applied == CharacterApplyResult::ModelFailed) {
        mainUI.setStatus("Failed to load model from config");
        return;
    }
    if (applied == CharacterApplyResult::NotACharacter) {
        mainUI.setStatus("Config model is not a character");
        return;
    }
    mainUI.setCharacterModel(session.shown().character());
    const std::string stem = std::filesystem::path(path).stem().string();
    log.info("Loaded config: %s", stem.c_str());
    mainUI.setStatus(("Loaded config: " + stem).c_str());
}

void App::updateCharactersDir() {
    const std::string& dir = configManager.settings.exportDir;
    mainUI.charactersDir = dir.empty() ? "characters" : dir + "/characters";
}

}  // namespace kesto::app

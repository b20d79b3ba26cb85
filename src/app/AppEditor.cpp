// The App's editor side: per-frame update and render, the interface set-up of each load, and
// the callbacks that connect the interface to the model loader and the camera.
#include <glad/gl.h>
#include <imgui.h>

#include <filesystem>

#include "app/App.h"
#include "app/ModelLoader.h"
#include "app/SavedCharacter.h"
#include "character/CharacterModel.h"
#include "engine/AnimationPlayer.h"
#include "engine/ModelRenderer.h"
#include "minigl/mg_grid.h"
#include "minigl/mg_imgui.h"
#include "minigl/mg_window.h"
#include "ui/NativeDialogs.h"

namespace kesto::app {

kesto::ui::ViewportRect App::sceneViewport() const {
    const mg_window_state_t* ws = mg_window_state();
    return mainUI.sceneViewport(float(ws->width), float(ws->height));
}

// An animation that plays changes the picture every frame; a paused one, or one without
// length, does not (AnimationPlayer::update does nothing then).
bool App::sceneMoving() {
    if (!modelLoader) return false;
    const tavi::AnimationPlayer* player = modelLoader->activeAnimPlayer();
    return player && !player->paused && player->animationDurationMs() > 0;
}

void App::update() {
    if (!mg_imgui_want_mouse()) camera.update(sceneViewport().h);
    if (!modelLoader) return;
    float ms = 1000.0f * mg_window_state()->dt;
    if (modelLoader->character && modelLoader->character->isLoaded()) {
        modelLoader->character->update(ms);  // its own animation, skinning and attachments
        return;
    }
    tavi::AnimationPlayer* player = modelLoader->animPlayer.get();
    tavi::ModelRenderer* renderer = modelLoader->renderer.get();
    if (!player) return;
    if (!player->paused) player->update(ms);
    if (renderer) {
        renderer->updateSkinning(player->boneStates);
        renderer->setAnimState(player->animIndex, player->currentTimeMs, player->globalTimeMs);
    }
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
        if (modelLoader) {
            if (tavi::IRenderable* renderable = modelLoader->activeRenderable()) {
                if (modelLoader->renderer) modelLoader->renderer->lighting = mainUI.showLighting;
                if (modelLoader->character && modelLoader->character->getRenderer())
                    modelLoader->character->getRenderer()->lighting = mainUI.showLighting;
                renderable->draw(viewProj);
            }
            if (mainUI.showBones) drawBones(viewProj);
        }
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
    const tavi::M2Model* model = modelLoader->model.get();
    if (!model && modelLoader->character) model = modelLoader->character->getModel();
    if (!model) return;
    static const std::vector<tavi::BoneState> NO_STATES;
    const tavi::AnimationPlayer* player = modelLoader->activeAnimPlayer();
    boneVisualizer.draw(*model, player ? player->boneStates : NO_STATES, viewProj);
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

void App::onModelChanged() {
    if (!modelLoader) return;
    kesto::character::CharacterModel* character = modelLoader->character.get();
    if (character && character->isLoaded()) {
        // fitToModel sets the angles anew, so running this again for the same model (as the
        // armour preview does after equipping) leaves the view where the first run put it.
        frameShownModel(camera, *character);
        mainUI.setCharacterModel(character);
        mainUI.setAnimPlayer(character->getPlayer());
        mainUI.exportPanel.hasModel = true;
        wireModelCallbacks();
    } else if (tavi::IRenderable* renderable = modelLoader->activeRenderable()) {
        frameShownModel(camera, *renderable);
        mainUI.setCharacterModel(nullptr);
        mainUI.setAnimPlayer(modelLoader->activeAnimPlayer());
        mainUI.exportPanel.hasModel = true;
    } else {
        mainUI.setAnimPlayer(nullptr);
        mainUI.setCharacterModel(nullptr);
        mainUI.exportPanel.hasModel = false;
    }
}

// Each callback acts on the loader's character at the time it runs (the loader, and with it the
// character, may have been replaced since), and does nothing when there is none.
void App::wireModelCallbacks() {
    if (!modelLoader || !modelLoader->character) return;
    auto shownCharacter = [this]() -> kesto::character::CharacterModel* {
        return modelLoader ? modelLoader->character.get() : nullptr;
    };
    kesto::ui::CharacterPanel& panel = mainUI.characterPanel;
    panel.onAppearanceChanged = [this, shownCharacter](const kesto::character::AppearanceOptions& options) {
        if (kesto::character::CharacterModel* c = shownCharacter()) {
            c->setAppearance(options);
            c->rebuild(mpq);
            log.info("Appearance changed: skin=%u face=%u hair=%u/%u facial=%u", options.skinColor, options.face,
                     options.hairStyle, options.hairColor, options.facialHair);
        }
    };
    panel.onEquip = [this, shownCharacter](kesto::character::CharSlot slot, unsigned itemId) {
        if (kesto::character::CharacterModel* c = shownCharacter()) {
            c->equipItem(slot, itemId);
            c->rebuild(mpq);
        }
    };
    panel.onUnequip = [this, shownCharacter](kesto::character::CharSlot slot) {
        if (kesto::character::CharacterModel* c = shownCharacter()) {
            c->unequipItem(slot);
            c->rebuild(mpq);
        }
    };
}

void App::resetCamera() {
    if (modelLoader && modelLoader->character && modelLoader->character->isLoaded())
        camera.fitToModel(modelLoader->character->boundingBox());
    else if (modelLoader && modelLoader->renderer)
        camera.fitToModel(modelLoader->renderer->bounds);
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

void App::exportModel(const kesto::ui::ExportSettings& settings) {
    if (!modelLoader) {
        exportHandler.log.error("No model loaded for export");
        return;
    }
    exportHandler.handleExport(settings, *modelLoader, configManager.settings, camera.viewProjection(1.0f), &camera);
}

void App::initUI() {
    mainUI.chain = &mpq;
    mainUI.setCamera(&camera);
    mainUI.setGameData(&gameData);

    mainUI.browser.onLoadModel = [this](const std::string& path) {
        if (modelLoader) modelLoader->loadModel(path);
    };
    mainUI.browser.onLoadNpc = [this](const std::string& path, uint32_t displayId) {
        if (modelLoader) modelLoader->loadNpc(path, displayId);
    };
    mainUI.browser.onLoadItem = [this](const std::string& path, uint32_t itemId, uint32_t displayId) {
        if (modelLoader) modelLoader->loadItem(path, itemId, displayId);
    };
    mainUI.exportPanel.onExport = [this](const kesto::ui::ExportSettings& settings) { exportModel(settings); };
    mainUI.cameraPanel.onSaveCamera = [this] { saveCameraFile(); };
    mainUI.cameraPanel.onLoadCamera = [this] { loadCameraFile(); };
    mainUI.onSaveCharacter = [this](const std::string& path) { saveCharacterConfig(path); };
    mainUI.onLoadCharacter = [this](const std::string& path) { loadCharacterConfig(path); };
    updateCharactersDir();
}

void App::saveCharacterConfig(const std::string& path) {
    if (modelLoader && modelLoader->character && modelLoader->character->isLoaded())
        configManager.saveCharacterConfig(path, *modelLoader->character, modelLoader->currentPath);
    else
        mainUI.setStatus("No character loaded to save");
}

void App::loadCharacterConfig(const std::string& path) {
    std::optional<CharacterConfig> config = configManager.loadCharacterConfig(path);
    if (!config) return;
    const CharacterApplyResult applied =
        modelLoader ? applyCharacterConfig(*modelLoader, *config, log, path) : CharacterApplyResult::ModelFailed;
    if (applied == CharacterApplyResult::ModelFailed) {
        mainUI.setStatus("Failed to load model from config");
        return;
    }
    if (applied == CharacterApplyResult::NotACharacter) {
        mainUI.setStatus("Config model is not a character");
        return;
    }
    mainUI.setCharacterModel(modelLoader->character.get());
    const std::string stem = std::filesystem::path(path).stem().string();
    log.info("Loaded config: %s", stem.c_str());
    mainUI.setStatus(("Loaded config: " + stem).c_str());
}

void App::updateCharactersDir() {
    const std::string& dir = configManager.settings.exportDir;
    mainUI.charactersDir = dir.empty() ? "characters" : dir + "/characters";
}

}  // namespace kesto::app

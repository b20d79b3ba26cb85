// MainUI: the editor layout drawn over the viewport once per frame — menu bar, "Hierarchy"
// (model browser) on the left, "Inspector" (character, animation, camera and export sections)
// on the right, the status bar, the viewport overlay, the character save/load popups, the
// settings dialog, the Controls list, the About box, and over all of them the progress dialog
// of a running export. The status bar holds one line; after an
// export it has an "Open Folder" button for the folder the files went to. While the export
// panel's "Preview Cell" is on for a 2D format and the inspector shows its export section, a
// square frame of the export cell is drawn over the viewport and the bars go clear, but their
// text (the status line, the result of an export) stays readable, as do the menus they open.
// Owns its panels by value
// and never owns model data: the App hands it non-owning pointers and installs its callbacks,
// and reads the public View flags when rendering.
// Main thread only; draw() runs inside an interface frame.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/AnimationPanel.h"
#include "ui/CameraPanel.h"
#include "ui/CharacterPanel.h"
#include "ui/ExportPanel.h"
#include "ui/ExportProgressDialog.h"
#include "ui/ModelBrowser.h"
#include "ui/SettingsDialog.h"

namespace kesto::wow {
class GameDatabase;
}
namespace kesto::character {
class CharacterModel;
}

namespace kesto::ui {

// Layout sizes in pixels at interface scale 1; they grow with the interface scale.
inline constexpr float LEFT_PANEL_WIDTH = 280.0f;
inline constexpr float RIGHT_PANEL_WIDTH = 310.0f;
inline constexpr float STATUS_BAR_HEIGHT = 22.0f;
// In a window too narrow for both side windows they shrink together, keeping their proportion,
// so that the viewport keeps at least this share of the window's width.
inline constexpr float MIN_VIEWPORT_SHARE = 0.3f;

struct ViewportRect {
    float x = 0, y = 0, w = 0, h = 0;
};

struct EditorLayout {
    float leftWidth = 0, rightWidth = 0;  // 0 for a hidden window
    float statusBarHeight = 0;
    ViewportRect viewport;  // between the side windows, the menu bar and the status bar
};

EditorLayout computeEditorLayout(float width, float height, float menuBarHeight, bool showHierarchy,
                                 bool showInspector, float scale);
ViewportRect computeViewportRect(float width, float height, float menuBarHeight, bool showHierarchy,
                                 bool showInspector, float scale = 1.0f);

// Saved-character names in `dir`: stems of the entries whose extension is exactly ".chr",
// sorted byte-wise; empty when the folder is missing or unreadable.
std::vector<std::string> listCharacterConfigs(const std::string& dir);

class MainUI {
public:
    MainUI();

    void setGameData(const kesto::wow::GameDatabase* db);
    // The catalogue the model browser draws; call again after it was scanned (the browser's
    // pick and lists start afresh).
    void setCatalog(kesto::core::Catalog* catalog);
    // Handed to the character panel (null: "No character loaded").
    void setCharacterModel(kesto::character::CharacterModel* character);
    void setAnimPlayer(tavi::AnimationPlayer* player);
    void setCamera(tavi::CameraController* camera);
    // The status line; it drops the folder of an earlier line.
    void setStatus(const char* text);
    // The status line just set speaks of files in `folder` (absolute): "Open Folder" opens it.
    void setStatusFolder(const std::string& folder) { statusFolder = folder; }
    void draw();
    // The viewport the 3D scene is drawn into for a window of that size, from the layout of
    // the last drawn frame (menu bar height, shown windows) and the interface scale.
    ViewportRect sceneViewport(float width, float height) const;

    ModelBrowser browser;
    CharacterPanel characterPanel;
    AnimationPanel animationPanel;
    CameraPanel cameraPanel;
    ExportPanel exportPanel;
    ExportProgressDialog exportProgress;  // its record filled by the App while an export runs
    SettingsDialog settingsDialog;
    std::function<void()> onOpenFolder;
    std::function<void()> onResetCamera;
    std::function<void(const std::string&)> onSaveCharacter;
    std::function<void(const std::string&)> onLoadCharacter;
    std::function<void()> onOpenExportFolder;               // File > "Open Export Folder"
    std::function<void()> onOpenLog;                        // Help > "Open Log"
    std::function<void(const std::string&)> onOpenFolderOf;  // "Open Folder" with statusFolder
    ViewportRect viewportRect;
    bool showHierarchy = true;
    bool showInspector = true;
    bool showGrid = true;
    bool showAxes = true;
    bool showBones = false;
    bool showLighting = false;
    bool showCharacter = true;
    bool showAnimation = true;
    bool showCamera = true;
    bool showExport = true;
    bool aboutRequested = false;
    bool controlsRequested = false;  // set by Help > "Controls"; consumed by draw()
    char status[256] = "Ready";
    std::string statusFolder;  // empty: no "Open Folder" button
    bool saveRequested = false;
    bool loadRequested = false;
    char configName[128] = {};
    std::vector<std::string> configList;
    int configSelected = -1;
    std::string charactersDir = "characters";
    float menuBarHeight = 0.0f;

private:
    // Ctrl+O and Ctrl+S, as their menu items, while no text field has the keyboard and no
    // popup or menu is open.
    void handleShortcuts();
    void requestLoadCharacter();
    void requestSaveCharacter();
    // The export preview frame (and the clear bars) show only while the export section that
    // offers "Preview Cell" is on screen.
    bool previewFrameShown() const;
    void drawMenuBar();
    void drawMenuBarContents(bool clearBar);
    void drawInspector(float x, float y, float w, float h);
    void drawStatusBar(float y, float width, float height);
    void drawStatusLine();
    void drawViewportOverlay();
    void drawPreviewFrame();
    void drawSavePopup();
    void drawLoadPopup();
    void drawControls();
    void drawAbout();
    void loadConfigByName(const std::string& name);
};

}  // namespace kesto::ui

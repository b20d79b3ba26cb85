// Index of this file:
// [SECTION] Layout helpers
// [SECTION] Setters
// [SECTION] Frame
// [SECTION] Menu bar
// [SECTION] Inspector, status bar and viewport overlay
// [SECTION] Popups

#include "ui/MainUI.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "minigl/mg_window.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"
#include "wow/GameDatabase.h"

namespace kesto::ui {

//-----------------------------------------------------------------------------
// [SECTION] Layout helpers
//-----------------------------------------------------------------------------

EditorLayout computeEditorLayout(float width, float height, float menuBarHeight, bool showHierarchy,
                                 bool showInspector, float scale) {
    // Panel widths start at their scaled size, or zero when hidden, and are shrunk only when
    // together they would leave the viewport less than its minimum share of the width. The
    // viewport then takes whatever is left between the panels, the menu bar and the status bar.
    // The function reads no state, so equal arguments give equal layouts.
    EditorLayout l;
    l.leftWidth = showHierarchy ? LEFT_PANEL_WIDTH * scale : 0.0f;
    l.rightWidth = showInspector ? RIGHT_PANEL_WIDTH * scale : 0.0f;
    const float sides = l.leftWidth + l.rightWidth;
    const float room = std::max(width * (1.0f - MIN_VIEWPORT_SHARE), 0.0f);
    // Both panels shrink by one factor, so their proportion stays. With 300 and 500 wanted and 600
    // of room, the factor is 0.75 and they become 225 and 375. `sides` was taken before either
    // width changes, so the second line uses the same factor as the first. The divisor is above
    // zero here, because it exceeds `room`, which is at least zero.
    if (sides > room) {
        l.leftWidth *= room / sides;
        l.rightWidth *= room / sides;
    }
    // Whole pixels, as the interface places its windows: no seam between a window and the scene.
    l.leftWidth = std::floor(l.leftWidth);
    l.rightWidth = std::floor(l.rightWidth);
    l.statusBarHeight = STATUS_BAR_HEIGHT * scale;
    // The viewport width is computed from the floored panel widths, so the pixel fractions cut off
    // above go to the scene and the three widths still add up to the full width.
    l.viewport = ViewportRect{l.leftWidth, menuBarHeight, width - l.leftWidth - l.rightWidth,
                              height - menuBarHeight - l.statusBarHeight};
    return l;
}

// Goes through the full layout instead of repeating its arithmetic, so the rectangle agrees with
// the one MainUI::draw places its panels around.
ViewportRect computeViewportRect(float width, float height, float menuBarHeight, bool showHierarchy,
                                 bool showInspector, float scale) {
    return computeEditorLayout(width, height, menuBarHeight, showHierarchy, showInspector, scale).viewport;
}

// Returns the names, without extension, of the ".chr" entries directly in `dir`, sorted. A missing
// or unreadable folder gives an empty list instead of an exception. The extension is compared
// exactly, so "Orc.CHR" is not listed.
std::vector<std::string> listCharacterConfigs(const std::string& dir) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code overloads report failures through `ec` instead of throwing; a throw here
    // would escape into the interface code that asked for the list.
    if (!fs::exists(dir, ec) || ec) return names;
    fs::directory_iterator it(dir, ec);
    // A failed increment sets `ec` and ends the loop, and the names gathered up to then are still
    // returned.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& p = it->path();
        if (p.extension() == ".chr") {
            // u8string gives UTF-8 whatever the platform's path encoding, which is what ImGui
            // expects for its labels. Its characters are char8_t in C++20, hence the copy through
            // iterators into a plain std::string. "Orc.chr" becomes "Orc"; loadConfigByName puts
            // the extension back.
            std::u8string stem = p.stem().u8string();
            names.emplace_back(stem.begin(), stem.end());
        }
    }
    // Directory iteration has no guaranteed order. The sort compares bytes, so upper case comes
    // before lower case: "Zed" precedes "anna".
    std::sort(names.begin(), names.end());
    return names;
}

//-----------------------------------------------------------------------------
// [SECTION] Setters
//-----------------------------------------------------------------------------

MainUI::MainUI() = default;

// The panels receive the pointer itself, so a database must stay alive until another call replaces
// it. The browser gets no pointer here, only the notice that its lists are out of date.
void MainUI::setGameData(const kesto::wow::GameDatabase* db) {
    browser.invalidateLists();
    animationPanel.database = db;
    characterPanel.db = db;
}

void MainUI::setCharacterModel(kesto::character::CharacterModel* character) { characterPanel.setCharacter(character); }

void MainUI::setAnimPlayer(tavi::AnimationPlayer* player) { animationPanel.player = player; }

void MainUI::setCamera(tavi::CameraController* camera) { cameraPanel.camera = camera; }

// The pointer is replaced before catalogChanged runs, so that the browser reacts to the new
// catalog and not to the previous one.
void MainUI::setCatalog(kesto::core::Catalog* catalog) {
    browser.catalog = catalog;
    browser.catalogChanged();
}

// Text longer than the buffer is cut, and null shows as an empty line. strncpy writes no
// terminator when it cuts, so the last byte is set by hand. Clearing the folder removes the "Open
// Folder" button of an earlier message; code that wants the button has to set the folder after
// calling this.
void MainUI::setStatus(const char* text) {
    std::strncpy(status, text ? text : "", sizeof(status) - 1);
    status[sizeof(status) - 1] = '\0';
    statusFolder.clear();
}

//-----------------------------------------------------------------------------
// [SECTION] Frame
//-----------------------------------------------------------------------------

static constexpr ImGuiWindowFlags SIDE_WINDOW_FLAGS =
    ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse;

// Can be asked outside draw. It uses the menu bar height measured when the bar was last drawn,
// together with the current panel flags, so before the first draw it works with the height's
// initial value.
ViewportRect MainUI::sceneViewport(float width, float height) const {
    return computeViewportRect(width, height, menuBarHeight, showHierarchy, showInspector, tavi::ui::interfaceScale());
}

// Runs one interface frame and needs an ImGui frame in progress. Shortcuts and menus come first
// because they only raise request flags; the popups drawn at the end pick these up in the same
// frame.
void MainUI::draw() {
    const mg_window_state_t* ws = mg_window_state();
    float width = float(ws->width), height = float(ws->height);
    handleShortcuts();
    // Must precede the layout: drawing the bar measures menuBarHeight, and its View menu may flip
    // the panel flags the layout depends on.
    drawMenuBar();
    // The windows shown this frame decide the layout (their close buttons act next frame).
    const EditorLayout layout =
        computeEditorLayout(width, height, menuBarHeight, showHierarchy, showInspector, tavi::ui::interfaceScale());
    const float panelH = layout.viewport.h;

    if (showHierarchy) {
        ImGui::SetNextWindowPos(ImVec2(0, menuBarHeight));
        ImGui::SetNextWindowSize(ImVec2(layout.leftWidth, panelH));
        // ImGui wants End after every Begin, even when Begin returns false for a collapsed or
        // clipped window, so End stands outside the condition.
        if (ImGui::Begin("Hierarchy", &showHierarchy, SIDE_WINDOW_FLAGS)) browser.drawContents();
        ImGui::End();
    }
    if (showInspector) drawInspector(width - layout.rightWidth, menuBarHeight, layout.rightWidth, panelH);
    drawStatusBar(height - layout.statusBarHeight, width, layout.statusBarHeight);
    // Stored before the overlay is drawn, since the overlay and the preview frame take their
    // positions from it.
    viewportRect = layout.viewport;

    drawViewportOverlay();
    settingsDialog.draw();
    drawSavePopup();
    drawLoadPopup();
    drawControls();
    drawAbout();
    exportProgress.draw();
}

// The folder is read once per request, not each frame, so files added while the popup is open
// appear only at the next request. The selection is an index into the list and is reset together
// with it, or it could point at a different name.
void MainUI::requestLoadCharacter() {
    configList = listCharacterConfigs(charactersDir);
    configSelected = -1;
    loadRequested = true;
}

// Clearing the first byte is enough to empty the field, since the buffer is read as a
// NUL-terminated string.
void MainUI::requestSaveCharacter() {
    configName[0] = '\0';
    saveRequested = true;
}

void MainUI::handleShortcuts() {
    // io.KeysDown is indexed by the window layer's key codes, which are ASCII for letters
    // (mapped to the user's keyboard layout by the backend).
    constexpr int KEY_O = 'O', KEY_S = 'S';
    const ImGuiIO& io = ImGui::GetIO();
    // Only plain Ctrl counts, so Ctrl+Shift+S does nothing here, and while a text field is being
    // edited the keys belong to it.
    if (!io.KeyCtrl || io.KeyShift || io.KeyAlt || io.KeySuper || io.WantTextInput) return;
    // With these flags the name is ignored and an open popup at any level counts, menus included.
    // Without the check, Ctrl+S in an open save dialog could empty the name being entered, and
    // Ctrl+O could reset the selection in the load dialog.
    if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) return;
    // The false turns off key repeat: holding the keys down makes one request, not a series.
    if (ImGui::IsKeyPressed(KEY_O, false)) requestLoadCharacter();
    if (ImGui::IsKeyPressed(KEY_S, false)) requestSaveCharacter();
}

// Hiding the Inspector or its Export section also hides the frame, even if the export panel still
// has its preview on. The menu bar, status bar and overlay all ask this, so they switch their
// looks by the same rule.
bool MainUI::previewFrameShown() const { return showInspector && showExport && exportPanel.previewShown(); }

//-----------------------------------------------------------------------------
// [SECTION] Menu bar
//-----------------------------------------------------------------------------

void MainUI::drawMenuBar() { drawMenuBarContents(previewFrameShown()); }

// With `clearBar` the bar is invisible, so that the preview frame is judged against the scene;
// the menus it opens keep the theme's colours. The bar's background and border are drawn as
// the bar begins, its labels as each menu begins, and an opened menu's window (border included)
// begins inside BeginMenu: so the clear colours are pushed exactly around those calls.
void MainUI::drawMenuBarContents(bool clearBar) {
    const ImVec4 clear(0, 0, 0, 0);
    // Three colours go on the stack here, and the pop after BeginMainMenuBar takes off three; a
    // slot added to this list needs that count raised too.
    if (clearBar)
        for (ImGuiCol slot : {ImGuiCol_MenuBarBg, ImGuiCol_WindowBg, ImGuiCol_Border})
            ImGui::PushStyleColor(slot, clear);
    const bool open = ImGui::BeginMainMenuBar();
    // Popped before the early return, so the style stack is balanced whether or not the bar opens.
    // EndMainMenuBar, in contrast, may be called only when the bar did open.
    if (clearBar) ImGui::PopStyleColor(3);
    if (!open) return;
    // The clear text colour covers the label alone: it is popped before the caller adds items,
    // which therefore keep the theme's text colour. The result is that of BeginMenu, and EndMenu
    // belongs only to a true one.
    const auto beginMenu = [clearBar, clear](const char* label) {
        if (clearBar) ImGui::PushStyleColor(ImGuiCol_Text, clear);
        const bool shown = ImGui::BeginMenu(label);
        if (clearBar) ImGui::PopStyleColor();
        return shown;
    };
    // Read while the bar is the current window; after EndMainMenuBar the same call would measure
    // another window.
    menuBarHeight = ImGui::GetWindowHeight();
    if (beginMenu("File")) {
        // An unset callback is skipped: the item can still be clicked but does nothing. MenuItem
        // stands first in the condition so that it is drawn either way.
        if (ImGui::MenuItem("Open WoW Folder...") && onOpenFolder) onOpenFolder();
        if (ImGui::MenuItem("Open Export Folder") && onOpenExportFolder) onOpenExportFolder();
        ImGui::Separator();
        // The key names given to MenuItem are only displayed. Ctrl+O and Ctrl+S work through
        // handleShortcuts, which makes the same requests, so a changed key has to be changed in
        // both places.
        if (ImGui::MenuItem("Load Character...", "Ctrl+O")) requestLoadCharacter();
        if (ImGui::MenuItem("Save Character...", "Ctrl+S")) requestSaveCharacter();
        ImGui::Separator();
        if (ImGui::MenuItem("Settings...")) settingsDialog.open();
        ImGui::Separator();
        if (ImGui::MenuItem("Quit", "Alt+F4")) mg_window_quit();
        ImGui::EndMenu();
    }
    if (beginMenu("View")) {
        // MenuItem flips the flag it is given. The two panel flags count in this frame's layout
        // already, which is computed after the bar; the section flags below them only decide what
        // drawInspector shows.
        ImGui::MenuItem("Hierarchy", nullptr, &showHierarchy);
        ImGui::MenuItem("Inspector", nullptr, &showInspector);
        ImGui::Separator();
        ImGui::MenuItem("Character", nullptr, &showCharacter);
        ImGui::MenuItem("Animation", nullptr, &showAnimation);
        ImGui::MenuItem("Camera", nullptr, &showCamera);
        ImGui::MenuItem("Export", nullptr, &showExport);
        ImGui::Separator();
        ImGui::MenuItem("Grid", nullptr, &showGrid);
        ImGui::MenuItem("Axes", nullptr, &showAxes);
        ImGui::MenuItem("Bones", nullptr, &showBones);
        ImGui::MenuItem("Lighting", nullptr, &showLighting);
        ImGui::EndMenu();
    }
    if (beginMenu("Help")) {
        // Only a flag is set, because a popup opened here would get an ID from inside the menu's
        // scope, which would not match the one drawControls looks for.
        if (ImGui::MenuItem("Controls")) controlsRequested = true;
        if (ImGui::MenuItem("Open Log") && onOpenLog) onOpenLog();
        ImGui::Separator();
        if (ImGui::MenuItem("About")) aboutRequested = true;
        ImGui::EndMenu();
    }
    float dt = mg_window_state()->dt;
    char fps[32];
    // A frame time of 0.016 s shows as 62 FPS, the fraction being dropped. A zero time shows 0
    // instead of dividing by it.
    std::snprintf(fps, sizeof(fps), "%d FPS", dt > 0.0f ? int(1.0f / dt) : 0);
    float textW = ImGui::CalcTextSize(fps).x;
    // Right-aligns the text with two item spacings to spare: in a bar 1280 wide, with text 50 wide
    // and a spacing of 8, it starts at 1214 and ends at 1264.
    ImGui::SameLine(ImGui::GetWindowWidth() - (textW + 2 * ImGui::GetStyle().ItemSpacing.x));
    ImGui::TextColored(tavi::ui::colors::textSecondary, "%s", fps);
    ImGui::EndMainMenuBar();
}

//-----------------------------------------------------------------------------
// [SECTION] Inspector, status bar and viewport overlay
//-----------------------------------------------------------------------------

void MainUI::drawInspector(float x, float y, float w, float h) {
    // Set every frame without a condition, so the panel follows changes of the application
    // window's size.
    ImGui::SetNextWindowPos(ImVec2(x, y));
    ImGui::SetNextWindowSize(ImVec2(w, h));
    if (ImGui::Begin("Inspector", &showInspector, SIDE_WINDOW_FLAGS)) {
        // The body runs only while its header is open, and the indent is undone within the same
        // branch, so a closed section leaves the next one's position unchanged.
        auto section = [](const char* title, auto&& body) {
            if (tavi::ui::sectionHeader(title, true)) {
                ImGui::Indent(2.0f);
                body();
                ImGui::Unindent(2.0f);
                ImGui::Spacing();
            }
        };
        if (showCharacter) section(characterPanel.title, [this] { characterPanel.drawContents(); });
        if (showAnimation) section(animationPanel.title, [this] { animationPanel.drawContents(); });
        if (showCamera) section(cameraPanel.title, [this] { cameraPanel.drawContents(); });
        if (showExport) section(exportPanel.title, [this] { exportPanel.drawContents(); });
    }
    ImGui::End();
}

// Colours and style variables must be pushed before Begin, which is when the window takes them up,
// and are popped after End. The vertical padding is half the height the font leaves over: a bar of
// 24 with a font of 14 gets 5 above the text. A font taller than the bar gets zero, not a negative
// padding.
void MainUI::drawStatusBar(float y, float width, float height) {
    ImGui::SetNextWindowPos(ImVec2(0, y));
    ImGui::SetNextWindowSize(ImVec2(width, height));
    // Over the preview frame the bar is clear, but its line (an export's result) stays readable.
    if (previewFrameShown()) {
        for (ImGuiCol slot : {ImGuiCol_WindowBg, ImGuiCol_Border}) ImGui::PushStyleColor(slot, ImVec4(0, 0, 0, 0));
    } else {
        ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(18 / 255.0f, 16 / 255.0f, 14 / 255.0f, 1.0f));
        // Pushes the border colour already in force, which changes nothing visible but makes this
        // branch push two colours like the other one. With the text colour that gives the three
        // popped at the end.
        ImGui::PushStyleColor(ImGuiCol_Border, ImGui::GetStyleColorVec4(ImGuiCol_Border));
    }
    ImGui::PushStyleColor(ImGuiCol_Text, tavi::ui::colors::textSecondary);
    // One line of text centred in the bar's height, and exactly that height (the style's
    // minimum window size would make the bar taller than its place).
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding,
                        ImVec2(tavi::ui::scaled(8), std::max((height - ImGui::GetFontSize()) / 2, 0.0f)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoFocusOnAppearing |
                                   ImGuiWindowFlags_NoBringToFrontOnFocus;
    if (ImGui::Begin("##statusbar", nullptr, flags)) drawStatusLine();
    ImGui::End();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(3);
}

// The line, cut before the "Open Folder" button when there is one; a cut line shows whole in
// a tooltip, and the button's tooltip names its folder.
void MainUI::drawStatusLine() {
    constexpr const char* OPEN_FOLDER = "Open Folder";
    const ImGuiStyle& style = ImGui::GetStyle();
    const float right = ImGui::GetWindowContentRegionMax().x;  // window coordinates
    // In window coordinates, as SameLine takes them below. The width is the label plus the frame
    // padding on both sides, which is how ImGui sizes a small button.
    const float buttonX = right - (ImGui::CalcTextSize(OPEN_FOLDER).x + 2 * style.FramePadding.x);
    const bool button = !statusFolder.empty();
    const ImVec2 textAt = ImGui::GetCursorScreenPos();
    // Clipping works in screen coordinates, so the window's position is added. With the window at
    // x 100, the content ending at 792, a button 90 wide and a spacing of 8, the button starts at
    // 702 in the window and the text must end at 794 on screen.
    const float textRight = ImGui::GetWindowPos().x + (button ? buttonX - style.ItemSpacing.x : right);
    // Only the right edge is meant to cut: the rectangle spans the bar's whole height, so that no
    // glyph loses its top or bottom. The final true keeps it within the window's own clip
    // rectangle.
    ImGui::PushClipRect(ImVec2(textAt.x, ImGui::GetWindowPos().y),
                        ImVec2(textRight, ImGui::GetWindowPos().y + ImGui::GetWindowHeight()), true);
    ImGui::TextUnformatted(status);
    ImGui::PopClipRect();
    // Gets the same edges as the clipping above, so that both agree on whether the line was cut.
    tavi::ui::tooltipIfCut(status, status, textAt.x, textRight);
    if (!button) return;
    ImGui::SameLine(buttonX);
    if (ImGui::SmallButton(OPEN_FOLDER) && onOpenFolderOf) onOpenFolderOf(statusFolder);
    // The folder goes through "%s" because SetTooltip takes a format string, and a percent sign in
    // a path would otherwise be read as a conversion.
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", statusFolder.c_str());
}

// Relies on viewportRect having been set earlier in the same draw. The window sizes itself to its
// button and, with NoSavedSettings, leaves no entry in ImGui's settings file.
void MainUI::drawViewportOverlay() {
    ImGui::SetNextWindowPos(ImVec2(viewportRect.x + 8, viewportRect.y + 8));
    ImGui::SetNextWindowBgAlpha(0.5f);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
    if (ImGui::Begin("##viewport_overlay", nullptr, flags)) {
        if (ImGui::SmallButton("Reset Camera") && onResetCamera) onResetCamera();
    }
    ImGui::End();
    if (previewFrameShown()) drawPreviewFrame();
}

// The export cell as the square of the scene viewport's full height, centred in it: what a
// square export with the live camera covers (the vertical field of view is the same).
void MainUI::drawPreviewFrame() {
    // For a viewport at x 200, 1000 wide and 600 high, the centre is 700 and the square runs from
    // 400 to 1000. The side follows the height alone, so in a viewport narrower than it is high
    // the square extends past the viewport's left and right edges.
    const float cx = viewportRect.x + viewportRect.w / 2, side = viewportRect.h;
    const ImVec2 min(cx - side / 2, viewportRect.y), max(cx + side / 2, viewportRect.y + side);
    // The foreground list is drawn over all windows, so the frame needs no window of its own and
    // takes no mouse input from the scene.
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    draw->AddRect(min, max, IM_COL32(87, 166, 74, 200), 0.0f, 0, 3.0f);
    char label[32];
    std::snprintf(label, sizeof label, "%dx%d", exportPanel.settings.cellSize, exportPanel.settings.cellSize);
    const float textW = ImGui::CalcTextSize(label).x;
    draw->AddText(ImVec2(max.x - textW - 4, min.y + 2), IM_COL32(255, 255, 255, 200), label);
}

//-----------------------------------------------------------------------------
// [SECTION] Popups
//-----------------------------------------------------------------------------

static void centreNextPopup(float width) {
    // The pivot of 0.5 puts the popup's middle, not its corner, on the centre of the viewport. A
    // height of 0 lets ImGui fit it to the content. With the Appearing condition, the values apply
    // only when the popup shows up, so the user can move it afterwards.
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(width, 0), ImGuiCond_Appearing);
}

void MainUI::drawSavePopup() {
    // OpenPopup has to run in the same ID scope as BeginPopupModal, and the request may come from
    // inside a menu, so a flag carries it here. It is cleared at once, so that one request opens
    // the popup once.
    if (saveRequested) {
        ImGui::OpenPopup("Save Character");
        saveRequested = false;
    }
    centreNextPopup(350);
    if (!ImGui::BeginPopupModal("Save Character", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::TextUnformatted("Enter a name for this character config:");
    ImGui::Spacing();
    // Has to stand directly before the input field, because it moves the focus to the next widget.
    // It is limited to the first frame, or the focus would be pulled back to the field in every
    // frame.
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    bool enter = ImGui::InputText("##configname", configName, sizeof(configName), ImGuiInputTextFlags_EnterReturnsTrue);
    // The button is tested first so that it is drawn in each frame; with `enter` in front, the
    // short circuit would leave it out in the frame Enter is pressed.
    if (ImGui::Button("Save", ImVec2(120, 0)) || enter) {
        if (configName[0] != '\0' && onSaveCharacter) {
            std::string path = charactersDir + "/" + configName + ".chr";
            // Set before the callback, so that a status the callback sets itself stays on the bar.
            // With "characters" as the folder and "Orc" as the name, the path is
            // "characters/Orc.chr".
            setStatus(("Saved: " + path).c_str());
            onSaveCharacter(path);
        }
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(120, 0))) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// Must be called between the load popup's Begin and End, because it closes the current popup. The
// status is set first so that the callback can replace it with its own message.
void MainUI::loadConfigByName(const std::string& name) {
    setStatus(("Loaded: " + name).c_str());
    if (onLoadCharacter) onLoadCharacter(charactersDir + "/" + name + ".chr");
    ImGui::CloseCurrentPopup();
}

void MainUI::drawLoadPopup() {
    if (loadRequested) {
        ImGui::OpenPopup("Load Character");
        loadRequested = false;
    }
    centreNextPopup(350);
    if (!ImGui::BeginPopupModal("Load Character", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    if (configList.empty()) {
        ImGui::TextUnformatted("No saved configs found.");
        ImGui::TextUnformatted("Save a character first (File > Save Character).");
    } else {
        ImGui::TextUnformatted("Select a character config to load:");
        ImGui::Spacing();
        ImGui::BeginChild("##configlist", ImVec2(0, 200), true);
        for (int i = 0; i < int(configList.size()); ++i) {
            if (ImGui::Selectable(configList[size_t(i)].c_str(), i == configSelected,
                                  ImGuiSelectableFlags_AllowDoubleClick)) {
                configSelected = i;
                // Selectable reports double clicks only because of the flag passed above. The
                // first click of the pair selects the row, the second loads it.
                if (ImGui::IsMouseDoubleClicked(0)) {
                    // The return below skips the regular EndChild and EndPopup, so this path has
                    // to make both calls itself to keep ImGui's window stack balanced.
                    ImGui::EndChild();
                    loadConfigByName(configList[size_t(i)]);
                    ImGui::EndPopup();
                    return;
                }
            }
        }
        ImGui::EndChild();
    }
    ImGui::Spacing();
    // False for the initial -1 and for an empty list. It is computed once, so BeginDisabled and
    // EndDisabled are called as a pair.
    bool valid = configSelected >= 0 && configSelected < int(configList.size());
    if (!valid) ImGui::BeginDisabled();
    bool load = ImGui::Button("Load", ImVec2(120, 0));
    if (!valid) ImGui::EndDisabled();
    if (load && valid) loadConfigByName(configList[size_t(configSelected)]);
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(120, 0))) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

namespace {

// Display text only: editing a row changes what the dialog says, not what the input does, so the
// tables must be updated together with the handlers.
struct Binding {
    const char* input;
    const char* action;
};
// What the mouse does over the scene (CameraController::update and the overlay's button).
constexpr Binding MOUSE_BINDINGS[] = {
    {"Left drag", "Orbit around the target"},
    {"Right drag", "Orbit around the target"},
    {"Middle drag", "Pan"},
    {"Wheel", "Zoom in and out"},
    {"Reset Camera button", "Frame the shown model again"},
};
// The menu shortcuts (MainUI::handleShortcuts); the camera has no keys.
constexpr Binding KEY_BINDINGS[] = {
    {"Ctrl+O", "Load Character..."},
    {"Ctrl+S", "Save Character..."},
};

// `column`: where the actions start, in window coordinates.
void drawBindings(const char* heading, const Binding* rows, size_t count, float column) {
    ImGui::TextUnformatted(heading);
    ImGui::Spacing();
    for (size_t i = 0; i < count; ++i) {
        ImGui::TextColored(tavi::ui::colors::textSecondary, "%s", rows[i].input);
        // The column is an absolute offset in the window, so the actions line up however wide each
        // input text is.
        ImGui::SameLine(column);
        ImGui::TextUnformatted(rows[i].action);
    }
}

}  // namespace

void MainUI::drawControls() {
    if (controlsRequested) {
        ImGui::OpenPopup("Controls");
        controlsRequested = false;
    }
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal("Controls", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    // Measured over both tables, so that the mouse and the key list share one column. With the
    // cursor at 8, the widest input at 140 and a spacing of 8, the actions start at 172.
    float widest = 0.0f;
    for (const Binding& b : MOUSE_BINDINGS) widest = std::max(widest, ImGui::CalcTextSize(b.input).x);
    for (const Binding& b : KEY_BINDINGS) widest = std::max(widest, ImGui::CalcTextSize(b.input).x);
    const float column = ImGui::GetCursorPosX() + widest + 3 * ImGui::GetStyle().ItemSpacing.x;
    drawBindings("Mouse, over the scene:", MOUSE_BINDINGS, std::size(MOUSE_BINDINGS), column);
    ImGui::Spacing();
    drawBindings("Keys (the camera has none):", KEY_BINDINGS, std::size(KEY_BINDINGS), column);
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    // Centres the button: with 300 available, it moves right by 90. The 120 must equal the width
    // given to the button below.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (ImGui::GetContentRegionAvail().x - 120) / 2);
    if (ImGui::Button("Close", ImVec2(120, 0))) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// Opens by the same request flag as the other popups. The title is also the popup's ID, so the
// strings given to OpenPopup and BeginPopupModal have to stay identical; if they differ, the
// dialog never appears.
void MainUI::drawAbout() {
    if (aboutRequested) {
        ImGui::OpenPopup("About Quorvane");
        aboutRequested = false;
    }
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal("About Quorvane", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::TextUnformatted("Quorvane");
    ImGui::Separator();
    ImGui::TextUnformatted("Views and exports the models of the World of Warcraft 1.12.1 client.");
    ImGui::Spacing();
    ImGui::TextUnformatted("Version 0.1.0");
    ImGui::Spacing();
    ImGui::TextColored(tavi::ui::colors::textSecondary, "Copyright (c) the Quorvane developers");
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (ImGui::GetContentRegionAvail().x - 120) / 2);
    if (ImGui::Button("Close", ImVec2(120, 0))) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

}  // namespace kesto::ui

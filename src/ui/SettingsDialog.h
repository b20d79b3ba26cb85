// SettingsDialog: the modal "Settings" dialog (File > "Settings..."): the interface scale from
// eight presets and the folder for exports and saved characters. The folder is checked as it
// is typed (it must be a writable folder or one that can be made); a line under it says where
// exports will go, or why they cannot go there, and "Apply" waits for a usable folder (an
// empty field means the default one). "Apply" writes both into the Settings record and fires
// onApply (the App re-applies the scale at the start of the next frame, saves the settings file
// and recomputes the characters folder); "Close" discards the edits. The record is not owned:
// the App points `settings` at its ConfigManager's, which outlives the dialog's use. A member
// of MainUI; main thread, inside an interface frame.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace kesto::app {
struct Settings;
}

namespace kesto::ui {

// The folder as typed, without its trailing "/" and spaces (all of them: "a/ /" -> "a").
std::string trimExportDir(const std::string& typed);

class SettingsDialog {
public:
    static constexpr float presets[8] = {0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 2.5f, 3.0f};
    static constexpr size_t EXPORT_DIR_CAPACITY = 512;  // bytes of the field, NUL included

    // Opens on the next draw with the stored values (when `settings` is set).
    void open();
    void draw();

    bool popupOpen = false;  // the modal's open flag; its close button clears it
    bool openRequested = false;
    kesto::app::Settings* settings = nullptr;
    float uiScale = 1.0f;
    char exportDir[EXPORT_DIR_CAPACITY] = {};
    std::function<void()> onApply;

    // The line under the folder field: where exports will go, or why they cannot go there.
    const std::string& folderNote() const { return note; }
    // False while Apply waits for a usable folder (a typed one that cannot be used).
    bool folderUsable() const { return usable; }

private:
    void apply();
    void checkFolder();
    void drawFolder();

    std::string note;
    bool folderProblem = false;  // the note says why the folder cannot be used
    bool usable = true;
};

}  // namespace kesto::ui

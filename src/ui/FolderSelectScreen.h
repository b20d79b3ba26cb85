// FolderSelectScreen: the modal "Open WoW Folder" dialog that asks for the game installation:
// a validated path field, installations found in the usual places, the native folder picker
// with an in-dialog folder browser as the fall-back, and "Load", which hands the folder to
// onFolderSelected. Only a checked path can be loaded: the field is checked on every edit, so
// Load is enabled as soon as the text names a game folder and a line under the field says why
// while it does not; Load checks once more before it hands the folder on. Paths cut off at the
// dialog's edge, and those behind the detected installations' captions, show in tooltips.
// Owned by the App; drawn every editor frame; main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kesto::ui {

class FolderSelectScreen {
public:
    struct DetectedPath {
        std::string path;
        std::string label;  // caption of its button
    };
    struct DirEntry {
        std::string name;  // folder name followed by "/"
        std::string fullPath;
    };

    static constexpr size_t PATH_CAPACITY = 512;  // bytes of the path field, NUL included
    static constexpr size_t MAX_LISTED_FOLDERS = 100;

    FolderSelectScreen();

    void open();
    void setLastUsedPath(const std::string& path);
    // True when path, or its subfolder "Data", directly holds a regular file ending in ".mpq"
    // (any letter case). File-system errors count as false.
    static bool validateWowDir(const std::string& path);
    // Why `path` is not a game folder by that rule, in a few words ("No such folder", "No Data
    // folder in it", "No archives (.MPQ files) in its Data folder"); null when it is one.
    static const char* wowDirProblem(const std::string& path);
    void scanForInstallations();
    void refreshBrowseList();
    void draw();

    std::function<void(const std::string& path)> onFolderSelected;

    bool isOpen() const { return popupOpen || openRequested; }
    bool isValid() const { return valid; }
    bool isBrowsing() const { return browsing; }
    const char* path() const { return pathBuffer; }
    const std::string& statusMessage() const { return message; }
    const std::vector<DetectedPath>& detectedInstallations() const { return detected; }
    const std::string& browseFolder() const { return browseDir; }
    const std::vector<DirEntry>& browseEntries() const { return entries; }

private:
    void setPath(const std::string& path);
    void validatePathField();
    void browse();
    void drawBrowser();

    bool popupOpen = false;
    bool openRequested = false;
    char pathBuffer[PATH_CAPACITY] = {};
    std::vector<DetectedPath> detected;
    std::string browseDir;
    std::vector<DirEntry> entries;
    bool browsing = false;
    std::string message;
    bool valid = false;
    bool scanned = false;
};

}  // namespace kesto::ui

/*
 * Lets the user choose a game folder in a modal popup: by typing a path, through the system's
 * picker, in a built-in folder list, or from places found by a scan. Each route ends in
 * pathBuffer, with valid and message holding the verdict, and Load can be pressed only while valid
 * is true. Load checks the folder once more, closes the popup and passes the path to
 * onFolderSelected. A call to open merely raises a flag; draw scans on its first call and opens
 * the popup once the flag is set.
 */
#include "ui/FolderSelectScreen.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "ui/NativeDialogs.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"

namespace fs = std::filesystem;

namespace kesto::ui {

namespace {

constexpr const char* POPUP_NAME = "Open WoW Folder###FolderSelect";
constexpr const char* VALID_TEXT = "Valid WoW installation found";
constexpr float LOAD_BUTTON_HEIGHT = 28.0f;  // pixels at interface scale 1, as the sizes below
constexpr float BROWSE_BUTTON_SPACE = 80.0f;  // at least; more when the caption needs it
constexpr float DIALOG_WIDTH = 560.0f, DIALOG_HEIGHT = 520.0f;
constexpr float MIN_LIST_HEIGHT = 80.0f;

// Looks at the files directly in dir and stops at the first match. The extension is compared in
// lower case, so "base.MPQ" and "base.mpq" both count. A folder that cannot be read counts as
// holding none.
bool holdsMpq(const fs::path& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return false;
    fs::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // A separate code for the entry: a file whose type cannot be read is skipped, while an
        // error in ec ends the walk.
        std::error_code fec;
        if (!it->is_regular_file(fec)) continue;
        std::string ext = it->path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return (char)std::tolower(c); });
        if (ext == ".mpq") return true;
    }
    return false;
}

const char* homeDir() {
    const char* home = std::getenv("HOME");
    // An empty value would turn the scan's "/wow" suffix into a folder at the root.
    return home && *home ? home : nullptr;
}

}  // namespace

FolderSelectScreen::FolderSelectScreen() = default;

// OpenPopup has to run inside a frame, in the id scope where the popup is begun, so the request
// waits for draw.
void FolderSelectScreen::open() { openRequested = true; }

// Cuts the path to PATH_CAPACITY - 1 bytes so that the terminator fits. It leaves valid and
// message alone; those are up to the caller.
void FolderSelectScreen::setPath(const std::string& path) {
    size_t n = std::min(path.size(), PATH_CAPACITY - 1);
    std::memcpy(pathBuffer, path.data(), n);
    pathBuffer[n] = '\0';
}

// The text goes into the field even if the folder does not pass; valid and message change only
// when it does.
void FolderSelectScreen::setLastUsedPath(const std::string& path) {
    setPath(path);
    if (pathBuffer[0] && validateWowDir(pathBuffer)) {
        valid = true;
        message = "Valid WoW 1.12.1 installation found";
    }
}

bool FolderSelectScreen::validateWowDir(const std::string& path) { return !wowDirProblem(path); }

// Returns null for a usable folder, otherwise a fixed text that can be shown as it is. The tests
// run from the general to the particular, so the first failure names the nearest cause. Archives
// may lie in the folder itself or in its Data folder, which means that picking Data directly
// passes too.
const char* FolderSelectScreen::wowDirProblem(const std::string& path) {
    if (path.empty()) return "No folder given";
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (!fs::exists(st)) return "No such folder";
    if (!fs::is_directory(st)) return "Not a folder";
    if (holdsMpq(path)) return nullptr;
    const fs::path data = fs::path(path) / "Data";  // exactly so: "DATA" is another folder
    if (!fs::is_directory(data, ec)) return "No Data folder in it";
    if (holdsMpq(data)) return nullptr;
    return "No archives (.MPQ files) in its Data folder";
}

void FolderSelectScreen::scanForInstallations() {
    detected.clear();
    // Keeps a place only if it passes the same check as the path field, so guesses that do not
    // exist leave no trace in the list.
    auto consider = [this](const fs::path& p, const std::string& label) {
        if (validateWowDir(p.string())) detected.push_back({p.string(), label});
    };
    // Only current_path writes this code, so the test before the last block still asks whether cwd
    // and parent are known.
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    fs::path parent;
    if (!ec) {
        parent = cwd.parent_path();
        consider(cwd, "Current directory: " + cwd.filename().string());
        consider(parent, "Parent: " + parent.filename().string());
    }
    if (const char* home = homeDir()) {
        const std::string h = home;
        static const struct {
            const char* suffix;
            const char* label;
        } HOME_CANDIDATES[] = {
            {"/.wine/drive_c/Program Files/World of Warcraft", "Wine: Program Files/World of Warcraft"},
            {"/.wine/drive_c/Program Files (x86)/World of Warcraft", "Wine: Program Files (x86)/World of Warcraft"},
            {"/Games/world-of-warcraft", "Lutris: Games/world-of-warcraft"},
            {"/Desktop/World of Warcraft", "Desktop/World of Warcraft"},
            {"/Downloads/World of Warcraft", "Downloads/World of Warcraft"},
            {"/WoW", "~/WoW"},
            {"/wow", "~/wow"},
        };
        for (const auto& c : HOME_CANDIDATES) consider(h + c.suffix, c.label);
    }
    consider("/opt/wow", "/opt/wow");
    consider("/opt/World of Warcraft", "/opt/World of Warcraft");
    if (!ec) {
        // Sorted so that the list does not depend on the directory's storage order.
        std::vector<fs::path> subfolders;
        std::error_code lec;
        fs::directory_iterator it(parent / ".vscode", lec), end;
        for (; !lec && it != end; it.increment(lec)) {
            std::error_code dec;
            if (it->is_directory(dec)) subfolders.push_back(it->path());
        }
        std::sort(subfolders.begin(), subfolders.end());
        for (const auto& s : subfolders) consider(s, ".vscode/" + s.filename().string());
    }
}

// Fills entries from browseDir: folders only, names starting with a dot left out, in byte order,
// so "Zed" precedes "abc". They are collected in found first; if the walk fails halfway, the list
// stays empty rather than partial.
void FolderSelectScreen::refreshBrowseList() {
    entries.clear();
    std::error_code ec;
    if (!fs::is_directory(browseDir, ec)) return;
    std::vector<DirEntry> found;
    fs::directory_iterator it(browseDir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code dec;
        if (!it->is_directory(dec)) continue;
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        found.push_back({name + "/", it->path().string()});
    }
    if (ec) return;
    std::sort(found.begin(), found.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    entries = std::move(found);
}

void FolderSelectScreen::validatePathField() {
    const char* problem = wowDirProblem(pathBuffer);
    valid = !problem;
    // An empty field is not wrong yet: nothing is said until something is typed.
    message = valid ? VALID_TEXT : pathBuffer[0] ? problem : "";
}

// Starts from the typed path if it exists, then the home folder, then the root; the same start
// serves the picker and the built-in list.
void FolderSelectScreen::browse() {
    std::string start;
    std::error_code ec;
    if (pathBuffer[0] && fs::exists(pathBuffer, ec))
        start = pathBuffer;
    else if (const char* home = homeDir())  // an empty HOME counts as unset
        start = home;
    else
        start = "/";

    if (auto chosen = tavi::util::openFolderDialog("Select WoW 1.12.1 Installation Folder", start)) {
        setPath(*chosen);
        browsing = false;
        validatePathField();
        return;
    }
    // No picker, or the user cancelled it: the in-dialog browser takes over (or goes away).
    browsing = !browsing;
    if (browsing) {
        browseDir = start;
        refreshBrowseList();
    }
}

void FolderSelectScreen::drawBrowser() {
    if (!tavi::ui::sectionHeader("Browse Folders", true)) return;
    const float folderX = ImGui::GetCursorScreenPos().x;
    ImGui::TextColored(tavi::ui::colors::textSecondary, "%s", browseDir.c_str());
    tavi::ui::tooltipIfCut(browseDir.c_str(), browseDir.c_str(), folderX, tavi::ui::visibleRight());
    // Below the list: its item spacing, "Use this folder", the separator (spacing, a line,
    // spacing) and the Load button, all of which must stay inside the dialog.
    const float sy = ImGui::GetStyle().ItemSpacing.y;
    // With a spacing of 4, a frame row of 24 and scale 1 this is 4 + 24 + 13 + 28 = 69.
    const float below =
        sy + ImGui::GetFrameHeightWithSpacing() + (3.0f * sy + 1.0f) + tavi::ui::scaled(LOAD_BUTTON_HEIGHT);
    float listHeight = std::max(ImGui::GetContentRegionAvail().y - below, tavi::ui::scaled(MIN_LIST_HEIGHT));
    // The list is rebuilt only after it has been drawn: a click must not pull the entries
    // out from under the loop that draws them.
    std::string next;
    bool intoSubfolder = false;
    if (ImGui::BeginChild("##dirlist", ImVec2(0, listHeight), true)) {
        if (ImGui::Selectable(".. (parent)")) {
            // The parent of "/" is "/" itself, so at the root next stays empty and nothing is
            // reloaded.
            std::string parent = fs::path(browseDir).parent_path().string();
            if (!parent.empty() && parent != browseDir) next = parent;
        }
        // Longer lists are cut here; a folder past the limit can still be reached by typing its
        // path.
        size_t shown = std::min(entries.size(), MAX_LISTED_FOLDERS);
        for (size_t i = 0; i < shown; ++i) {
            ImGui::PushID((int)i);
            const float nameX = ImGui::GetCursorScreenPos().x;
            if (ImGui::Selectable(entries[i].name.c_str())) {
                next = entries[i].fullPath;
                intoSubfolder = true;
            }
            tavi::ui::tooltipIfCut(entries[i].name.c_str(), entries[i].fullPath.c_str(), nameX,
                                   tavi::ui::visibleRight());
            ImGui::PopID();
        }
    }
    // EndChild is due even when BeginChild returned false, unlike EndPopup.
    ImGui::EndChild();
    if (!next.empty()) {
        browseDir = next;
        refreshBrowseList();
        // Only a step down fills the path field, and only with a folder that passes; going up to
        // the parent leaves the field as it was.
        if (intoSubfolder && validateWowDir(browseDir)) {
            setPath(browseDir);
            valid = true;
            message = VALID_TEXT;
        }
    }
    if (ImGui::Button("Use this folder", ImVec2(-1, 0))) {
        setPath(browseDir);
        validatePathField();
    }
}

void FolderSelectScreen::draw() {
    namespace colors = tavi::ui::colors;
    // The scan reads the disk, so it runs in the first draw and not in each frame.
    if (!scanned) {
        scanForInstallations();
        scanned = true;
    }
    if (openRequested) {
        ImGui::OpenPopup(POPUP_NAME);
        popupOpen = true;
        openRequested = false;
    }

    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // Leaves a margin in small windows: at scale 1 a 600 x 500 display gives 520 x 440, a 1280 x
    // 720 one the full 560 x 520.
    ImGui::SetNextWindowSize(ImVec2(std::min(display.x - 80.0f, tavi::ui::scaled(DIALOG_WIDTH)),
                                    std::min(display.y - 60.0f, tavi::ui::scaled(DIALOG_HEIGHT))),
                             ImGuiCond_Appearing);
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // Passing popupOpen gives the title bar a close button, which clears it; that is why it is set
    // to true again with each OpenPopup.
    if (!ImGui::BeginPopupModal(POPUP_NAME, &popupOpen, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar))
        return;

    ImGui::TextColored(colors::textSecondary, "Select your World of Warcraft 1.12.1 installation folder");
    ImGui::Spacing();

    if (tavi::ui::sectionHeader("Installation Path", true)) {
        const ImGuiStyle& style = ImGui::GetStyle();
        const float browseCaption = ImGui::CalcTextSize("Browse").x + 2.0f * style.FramePadding.x;
        float browseSpace = std::max(tavi::ui::scaled(BROWSE_BUTTON_SPACE), browseCaption + style.ItemSpacing.x);
        ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - browseSpace);
        // With this flag InputText returns true on Enter alone, so ordinary typing has to be
        // noticed through IsItemEdited, asked before another item is drawn.
        bool enter = ImGui::InputText("##path", pathBuffer, PATH_CAPACITY, ImGuiInputTextFlags_EnterReturnsTrue);
        // Checked on every edit (a few file checks), so that Load follows the text as it is typed.
        if (ImGui::IsItemEdited() || enter) validatePathField();
        ImGui::SameLine();
        if (ImGui::Button("Browse", ImVec2(-1, 0))) browse();
        if (!message.empty())
            ImGui::TextColored(valid ? colors::success : colors::error, "%s", message.c_str());
    }

    if (!detected.empty() && tavi::ui::sectionHeader("Detected Installations", true)) {
        for (size_t i = 0; i < detected.size(); ++i) {
            ImGui::PushID((int)i);  // the same folder may be found under two labels
            const bool pressed = ImGui::Button(detected[i].label.c_str(), ImVec2(-1, 0));
            // The caption names the place; the folder itself is shown while hovered.
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", detected[i].path.c_str());
            // The scan has already accepted this folder, so it is marked valid without a new
            // check; Load makes one anyway.
            if (pressed) {
                setPath(detected[i].path);
                valid = true;
                message = VALID_TEXT;
                browsing = false;
            }
            ImGui::PopID();
        }
    }

    if (browsing) {
        drawBrowser();
    } else {
        // Keep the Load row at the bottom of the dialog.
        float bottomRow = tavi::ui::scaled(LOAD_BUTTON_HEIGHT + 8.0f) + 2.0f * ImGui::GetStyle().ItemSpacing.y;
        float remaining = ImGui::GetContentRegionAvail().y;
        // At scale 1 with a spacing of 4, bottomRow is 36 + 8 = 44; with 200 left, the cursor
        // moves down by 156.
        if (remaining > bottomRow + 4.0f) ImGui::SetCursorPosY(ImGui::GetCursorPosY() + remaining - bottomRow);
    }

    tavi::ui::separator();
    if (valid) {
        ImGui::PushStyleColor(ImGuiCol_Button, colors::accent);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colors::accentHover);
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, colors::accentFocus);
        bool pressed = ImGui::Button("Load", ImVec2(-1, tavi::ui::scaled(LOAD_BUTTON_HEIGHT)));
        ImGui::PopStyleColor(3);
        // Checked again: the folder may have gone since it was found valid.
        if (pressed) validatePathField();
        if (pressed && valid) {
            popupOpen = false;
            ImGui::CloseCurrentPopup();
            if (onFolderSelected) onFolderSelected(pathBuffer);
        }
    } else {
        ImGui::BeginDisabled();
        ImGui::Button("Load", ImVec2(-1, tavi::ui::scaled(LOAD_BUTTON_HEIGHT)));
        ImGui::EndDisabled();
    }
    ImGui::EndPopup();
}

}  // namespace kesto::ui

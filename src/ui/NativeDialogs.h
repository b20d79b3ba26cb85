// Native file and folder pickers: thin wrappers that run the desktop's own picker program
// (zenity, else kdialog; the first found on PATH) as a child process and return the path it
// prints. Each call blocks until the picker closes. Stateless; main thread only.
//
// The picker is started from an argument vector, never through a shell, so titles, folders
// and filters reach it unchanged whatever characters they hold. No picker on PATH, a
// cancelled picker or one that fails all give an empty result.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavi::util {

struct FileFilter {
    std::string name;     // shown to the user, e.g. "Camera Files"
    std::string pattern;  // semicolon-separated wildcards, e.g. "*.cam" or "*.png;*.jpg"
};

// The chosen file must exist.
std::optional<std::string> openFileDialog(const std::string& title, const std::vector<FileFilter>& filters,
                                          const std::string& initialDir);
// The picker asks before an existing file is overwritten.
std::optional<std::string> saveFileDialog(const std::string& title, const std::vector<FileFilter>& filters,
                                          const std::string& initialDir);
// Folders only. initialDir may be empty (the picker chooses).
std::optional<std::string> openFolderDialog(const std::string& title, const std::string& initialDir);

// The pieces below are exposed for the tests and for callers that need a specific picker.
enum class PickerKind { None, Zenity, Kdialog };
enum class PickerMode { OpenFile, SaveFile, OpenFolder };

struct Picker {
    PickerKind kind = PickerKind::None;
    std::string path;  // absolute path of the executable found on PATH
};

// First of zenity, kdialog that is an executable file in a folder of PATH.
Picker findPicker();
// The argument vector (argv[0] first) that asks `kind` for the given dialog.
std::vector<std::string> pickerArguments(PickerKind kind, PickerMode mode, const std::string& title,
                                         const std::vector<FileFilter>& filters, const std::string& initialDir);
// Runs the executable with argv, returns its standard output when it exits with status 0.
std::optional<std::string> runPicker(const std::string& executable, const std::vector<std::string>& argv);

}  // namespace tavi::util

// ConfigManager: owns the live Settings and the two per-user files ($HOME/.config/quorvane:
// settings.txt and last_path.txt), and forwards results to the status bar through onStatus.
// Owned by the App as a member; main thread only. Empty file paths (no HOME) make every
// read yield defaults and every write a no-op.
#pragma once

#include <functional>
#include <string>

#include "app/Settings.h"
#include "engine/Logger.h"

namespace kesto::app {

class ConfigManager {
public:
    void init(const std::string& lastPathFilePath, const std::string& settingsFilePath);

    bool loadSettings();
    void saveSettings();

    // First line of the last-path file without trailing "\r", "\n" and spaces; empty when
    // there is no file.
    std::string loadLastPath() const;
    void saveLastPath(const std::string& folder) const;

    void setStatus(const std::string& text);

    std::string lastPathFile;
    std::string settingsFile;
    Settings settings;
    std::function<void(const std::string&)> onStatus;
    tavi::util::Logger log{"ConfigManager", 1};
};

}  // namespace kesto::app

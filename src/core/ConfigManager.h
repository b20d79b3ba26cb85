// ConfigManager: owns the live Settings and the two per-user files ($HOME/.config/quorvane:
// settings.txt and last_path.txt), saves and loads character configs (".chr"), and forwards
// results to the status bar through onStatus.
// Owned by the App as a member; main thread only. Empty file paths (no HOME) make every
// read yield defaults and every write a no-op.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/CharacterConfig.h"
#include "core/Settings.h"
#include "util/Logger.h"

namespace kesto::character {
class CharacterModel;
}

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

    // Writes the config to path (its folder is created when missing); status "Saved config:
    // <stem>" or "Failed to save character config", and the old file stays on failure.
    void saveCharacterConfig(const std::string& path, const CharacterConfig& config);
    // The shown character as CharacterConfig::fromCharacter makes it, saved as above; status
    // "No character loaded to save" (nothing written) unless the character is loaded.
    void saveCharacterConfig(const std::string& path, const kesto::character::CharacterModel& character,
                             const std::string& modelPath);
    // Empty, with the status "Failed to load character config", when nothing could be read.
    std::optional<CharacterConfig> loadCharacterConfig(const std::string& path);

    std::string lastPathFile;
    std::string settingsFile;
    Settings settings;
    std::function<void(const std::string&)> onStatus;
    tavi::util::Logger log{"ConfigManager", 1};
};

}  // namespace kesto::app

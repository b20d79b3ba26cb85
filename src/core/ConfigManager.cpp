/*
 * Moves settings, the last used folder and character configs between memory and disk, and reports
 * how that went. init() has to supply the two file paths before the settings or the last folder
 * can be loaded or saved. A failed write of those two is only logged, while character configs also
 * send a status line. Saving a live character first builds a CharacterConfig and then goes through
 * the overload that writes one.
 */
#include "core/ConfigManager.h"

#include <filesystem>
#include <fstream>

#include "character/CharacterModel.h"
#include "util/AtomicFile.h"

namespace kesto::app {

void ConfigManager::init(const std::string& lastPathFilePath, const std::string& settingsFilePath) {
    lastPathFile = lastPathFilePath;
    settingsFile = settingsFilePath;
}

bool ConfigManager::loadSettings() { return settings.load(settingsFile); }

void ConfigManager::saveSettings() {
    if (!settingsFile.empty() && !settings.save(settingsFile)) log.warn("Failed to save settings to %s", settingsFile.c_str());
}

std::string ConfigManager::loadLastPath() const {
    if (lastPathFile.empty()) return {};
    std::ifstream in(lastPathFile, std::ios::binary);
    if (!in) return {};
    std::string line;
    std::getline(in, line);
    // Binary mode keeps a "\r" from a CRLF file, so it is trimmed here with trailing spaces:
    // "/data \r" has its last kept character at index 4 and gives "/data". A line of nothing else
    // gives an empty string.
    size_t end = line.find_last_not_of("\r\n ");
    return end == std::string::npos ? std::string() : line.substr(0, end + 1);
}

void ConfigManager::saveLastPath(const std::string& folder) const {
    if (lastPathFile.empty()) return;
    if (!tavi::util::writeFileAtomically(lastPathFile, folder + "\n"))
        log.warn("Failed to save last path to %s", lastPathFile.c_str());
}

void ConfigManager::setStatus(const std::string& text) {
    // The callback is optional, and calling an empty std::function would throw.
    if (onStatus) onStatus(text);
}

void ConfigManager::saveCharacterConfig(const std::string& path, const CharacterConfig& config) {
    if (config.save(path)) {
        log.info("Saved character config %s", path.c_str());
        setStatus("Saved config: " + std::filesystem::path(path).stem().string());
    } else {
        log.warn("Failed to save character config to %s", path.c_str());
        setStatus("Failed to save character config");
    }
}

void ConfigManager::saveCharacterConfig(const std::string& path, const kesto::character::CharacterModel& character,
                                        const std::string& modelPath) {
    if (!character.isLoaded()) {
        setStatus("No character loaded to save");
        return;
    }
    CharacterConfig config;
    const kesto::character::EquipmentManager& equipment = character.getEquipment();
    // The lambda borrows the equipment by reference, which is enough because fromCharacter()
    // copies the ids out before it returns.
    config.fromCharacter(modelPath, character.getAppearance(),
                         [&equipment](kesto::character::CharSlot slot) { return equipment.getItem(slot); });
    saveCharacterConfig(path, config);  // creates the folder
}

std::optional<CharacterConfig> ConfigManager::loadCharacterConfig(const std::string& path) {
    std::optional<CharacterConfig> config = CharacterConfig::load(path);
    if (!config) setStatus("Failed to load character config");
    return config;
}

}  // namespace kesto::app

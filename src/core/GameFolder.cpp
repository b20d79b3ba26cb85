/*
 * Finds the archives of a game folder, opens them one by one and loads the client tables from
 * them. planGameFolder only looks at the disk; its archives go in order through openGameArchive
 * into the chain, which has to be filled before loadGameTables reads it.
 */
#include "core/GameFolder.h"

#include <filesystem>
#include <system_error>

#include "engine/CameraController.h"
#include "engine/IRenderable.h"
#include "wow/GameDatabase.h"
#include "wow/MpqChain.h"

namespace kesto::app {

const std::vector<std::string> MPQ_NAMES = {
    "dbc.MPQ",  "model.MPQ",  "texture.MPQ", "terrain.MPQ", "interface.MPQ",
    "misc.MPQ", "speech.MPQ", "sound.MPQ",   "patch.MPQ",   "patch-2.MPQ",
};

GameFolderPlan planGameFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    GameFolderPlan plan;
    const fs::path data = fs::path(folder) / "Data";
    plan.dataDir = fs::exists(data, ec) ? data.string() : folder;
    // Walks the fixed list instead of the directory, so the order of the chain does not depend on
    // how the disk lists its files.
    for (const std::string& name : MPQ_NAMES) {
        const fs::path p = fs::path(plan.dataDir) / name;
        if (fs::exists(p, ec)) plan.archives.push_back(p.string());  // absent archives are no error
    }
    return plan;
}

bool openGameArchive(kesto::wow::MpqChain& chain, const std::string& path, const tavi::util::Logger& log) {
    const std::string name = std::filesystem::path(path).filename().string();
    if (chain.addArchive(path)) {
        log.info("Loaded MPQ: %s", name.c_str());
        return true;
    }
    log.warn("Failed to open MPQ: %s", name.c_str());
    return false;
}

bool loadGameTables(kesto::wow::GameDatabase& db, const kesto::wow::MpqChain& chain, const tavi::util::Logger& log) {
    // Nothing is logged on failure; the caller learns of it only from the result.
    if (!db.load(chain)) return false;
    log.info("Game data loaded");
    return true;
}

void frameShownModel(tavi::CameraController& camera, const tavi::IRenderable& shown) {
    camera.fitToModel(shown.boundingBox());
    // Relative to the azimuth as it stands after the fit; the position is computed last so that it
    // includes the turn.
    camera.azimuth += 90.0f;
    camera.computePosition();
}

}  // namespace kesto::app

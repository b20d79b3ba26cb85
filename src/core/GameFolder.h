// GameFolder: the steps of loading a game folder that the session runs for both front ends
// (the viewer one step per frame behind its progress screen, the batch tool all at once):
// where the archives are and in which order they join the chain, opening one, and loading the
// client tables. Also the view that a freshly shown model gets.
//
// The chain and the database belong to the caller. Main thread.
#pragma once

#include <string>
#include <vector>

#include "util/Logger.h"

namespace kesto::wow {
class MpqChain;
class GameDatabase;
}  // namespace kesto::wow

namespace tavi {
class CameraController;
class IRenderable;
}  // namespace tavi

namespace kesto::app {

// The archives a game folder may hold, in the order they join the chain (later ones win).
extern const std::vector<std::string> MPQ_NAMES;

struct GameFolderPlan {
    std::string dataDir;                // folder/Data when that exists, else the folder itself
    std::vector<std::string> archives;  // paths of the MPQ_NAMES present in dataDir, in order
};

GameFolderPlan planGameFolder(const std::string& folder);

// Adds one archive to the chain. Info "Loaded MPQ: <file name>", or the warning "Failed to
// open MPQ: <file name>" and false (loading goes on without it).
bool openGameArchive(kesto::wow::MpqChain& chain, const std::string& path, const tavi::util::Logger& log);

// The client tables of the chain (GameDatabase::load); info "Game data loaded" when loaded.
bool loadGameTables(kesto::wow::GameDatabase& db, const kesto::wow::MpqChain& chain, const tavi::util::Logger& log);

// Fitted to the model's box and turned to look at its front (models face +X in world space).
void frameShownModel(tavi::CameraController& camera, const tavi::IRenderable& shown);

}  // namespace kesto::app

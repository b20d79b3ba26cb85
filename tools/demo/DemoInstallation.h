// DemoInstallation: writes a small but complete synthetic game folder — Data/ with dbc.MPQ,
// model.MPQ, texture.MPQ and patch.MPQ — made with the test-data builders, so that the viewer
// can be tried (and tested end to end) without the game. The NPC and item rows use real ids
// of the built-in lists whose names fit the demo models (wolves, a wisp, a crystal, one-handed
// swords, chest pieces); ids missing from the lists the program was built with are left out.
// Plain function; writes files only under the given folder. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvdemo {

struct DemoSummary {
    std::vector<uint32_t> npcIds;   // built-in NPCs that the installation can show, list order
    std::vector<uint32_t> itemIds;  // built-in items with a display row
    std::vector<std::string> modelPaths;
    std::vector<uint32_t> characterDisplayIds;  // the dressable character's items (DemoCharacter.h)
    std::vector<uint32_t> characterItemIds;     // their built-in item ids, 0 where none stands for one
};

// Creates `folder`/Data and the four archives (replacing earlier ones). False, with one line
// on stderr, when a file cannot be written.
bool writeDemoInstallation(const std::string& folder, DemoSummary* summary = nullptr);

}  // namespace qvdemo

// ModelBrowser: the "Model Browser" panel of the Hierarchy window. Draws the catalogue (every
// model file of the archive chain as a folder tree, and the built-in NPC and item lists),
// filtered by one shared search box; a file row cut off at the window's edge shows its whole
// archive path in a tooltip. Picking an entry calls one of the owner's callbacks with
// the model path the catalogue resolves; the browser itself never loads anything. The lists
// highlight the entry last picked wherever a search or filter moves it (or nothing when it is
// filtered out).
// Holds a non-owning pointer to the session's catalogue and its own lists of pointers into the
// catalogue's tables (valid until the next load of the tables; the owner calls
// catalogChanged() then). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Catalog.h"
#include "ui/Panel.h"

namespace kesto::wow {
struct ItemEntry;
struct NpcEntry;
}  // namespace kesto::wow

namespace kesto::ui {

using kesto::core::containsCI;

class ModelBrowser : public Panel {
public:
    using DirNode = kesto::core::Catalog::DirNode;
    using ItemFilters = kesto::core::ItemFilters;
    enum class Picked { None, File, Npc, Item };

    ModelBrowser();

    void drawContents() override;

    // The catalogue was scanned again or its tables reloaded: no pick, lists rebuilt on their
    // next draw.
    void catalogChanged();
    // Model indices whose file name contains the search text (the Files tab while searching).
    const std::vector<uint32_t>& fileMatches();

    // The NPC and item lists are rebuilt on their next draw (search changed, database reloaded).
    void invalidateLists();
    void rebuildNpcList();
    void rebuildItemList();

    void loadNpcAtIndex(int index);
    void loadItemAtIndex(int index);

    // Keyboard step through a list: +1 Down, -1 Up; clamps, selects and loads.
    void stepNpcSelection(int delta);
    void stepItemSelection(int delta);

    kesto::core::Catalog* catalog = nullptr;  // not owned; null draws empty lists
    std::function<void(const std::string&)> onLoadModel;
    std::function<void(const std::string&, uint32_t)> onLoadNpc;
    std::function<void(const std::string&, uint32_t, uint32_t)> onLoadItem;

    int activeTab = 0;  // 0 Files, 1 NPCs, 2 Items
    char searchBuffer[128] = {};
    std::string search;
    std::vector<const kesto::wow::NpcEntry*> filteredNpcs;
    std::vector<const kesto::wow::ItemEntry*> filteredItems;
    bool npcListValid = false;
    bool itemListValid = false;
    // The entry last picked, which the lists highlight: a model index, an NPC id or an item id.
    Picked picked = Picked::None;
    uint32_t pickedId = 0;
    int selectedFile = -1;  // model index of the picked file
    int selectedNpc = -1;   // list position of the picked NPC, -1 when it is not listed
    int selectedItem = -1;
    bool scrollToSelected = false;
    ItemFilters filters;
    bool filtersApplied = false;

private:
    void pick(Picked kind, uint32_t id);
    void pickFile(uint32_t model);
    void drawFileTab();
    void drawFolderFiles(uint32_t node);
    void drawFileMatches();
    void drawNpcTab();
    void drawItemTab();
    void drawItemFilterHeader();
    void drawItemFilterPopup();

    struct OpenFolder {
        uint32_t node;
        uint32_t nextChild;
    };
    std::vector<OpenFolder> drawStack;  // kept between frames: idle frames allocate nothing
};

}  // namespace kesto::ui

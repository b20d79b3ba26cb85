// ModelBrowser: the "Model Browser" panel of the Hierarchy window. Lists every model file of
// the archive chain as a folder tree, and the built-in NPC and item lists of the game
// database, filtered by one shared search box. Picking an entry resolves the model path and
// calls one of the owner's callbacks; the browser itself never loads anything. The lists
// highlight the entry last picked wherever a search or filter moves it (or nothing when it is
// filtered out).
// The folder tree is one sorted model list (kesto::wow::FileList) and a flat pool of folders,
// each a range of that list whose children are found when it is first opened: a scan copies no
// name, and nothing builds, walks or frees the tree recursively.
// Owns its model list, tree and stem index, and its lists of pointers into the GameDatabase
// (valid until the next database load; the owner calls invalidateLists() then). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/Panel.h"
#include "wow/MpqChain.h"

namespace kesto::wow {
class GameDatabase;
struct ItemEntry;
struct NpcEntry;
}  // namespace kesto::wow

namespace kesto::ui {

// Case-insensitive (ASCII) substring test; an empty needle is found in every text.
bool containsCI(std::string_view text, std::string_view needle);

class ModelBrowser : public Panel {
public:
    // A folder of the tree: the models [first, last) of the sorted list lie below it. Its
    // sub-folders (nodes[childBegin, childEnd), by name) and its own files (fileRefs[fileBegin,
    // fileEnd), model indices by name) are found by expand() when it is first opened.
    struct DirNode {
        std::string_view name;   // a view into the model list; "Root" for the root (node 0)
        uint32_t first = 0, last = 0;
        uint32_t prefixBytes = 0;  // bytes of the folder's path with its trailing separator
        uint32_t childBegin = 0, childEnd = 0;
        uint32_t fileBegin = 0, fileEnd = 0;
        bool expanded = false;
    };

    // Lower-case file stem -> model, as an open-addressing table of model indices (stems are
    // compared without regard to ASCII case, so nothing is copied or lower-cased).
    class ModelIndex {
    public:
        // Every model's stem in list order; a later model with the same stem replaces an earlier one.
        void build(const kesto::wow::FileList& models);
        std::optional<uint32_t> find(const kesto::wow::FileList& models, std::string_view stem) const;
        size_t size() const { return count; }

    private:
        struct Slot {
            uint32_t tag = 0;    // low bits of the stem's hash: its home slot and a quick compare
            uint32_t model = 0;  // 1 + model index; 0 marks an empty slot
        };
        std::vector<Slot> slots;
        size_t count = 0;
    };

    enum class Picked { None, File, Npc, Item };

    struct ItemFilters {
        bool head = false, shoulder = false, chest = false, shirt = false, bracers = false, gloves = false,
             belt = false, pants = false, boots = false, cape = false, tabard = false;
        bool oneHand = false, twoHand = false, offHand = false, shield = false, ranged = false;
        bool neck = false, ring = false, trinket = false, quiver = false;
        bool quality[7] = {};  // Poor, Common, Uncommon, Rare, Epic, Legendary, Artifact

        bool anySlotActive() const;
        bool anyQualityActive() const;
        void clearSlots();
        void clearQuality();
        void clearAll();
    };

    ModelBrowser();

    void drawContents() override;

    // Lists the chain's model files, then as setModels.
    void scanArchives(kesto::wow::MpqChain& chain);
    // Takes a sorted model list: the tree's root (its children found at once), the stem index,
    // no pick. Built aside and swapped in, so a failure leaves the previous state.
    void setModels(kesto::wow::FileList list);
    // setModels over any paths (sorted and de-duplicated first).
    void buildTree(const std::vector<std::string>& paths);
    // Finds a folder's sub-folders and files (once); may grow `nodes`.
    void expand(uint32_t node);
    // The model whose lower-case stem is `stem`.
    std::optional<std::string_view> findModel(std::string_view stem) const;
    // Model indices whose file name contains `search`, in list order (the Files tab while searching).
    const std::vector<uint32_t>& fileMatches();

    // The NPC and item lists are rebuilt on their next draw (search changed, database reloaded).
    void invalidateLists();
    void rebuildNpcList();
    void rebuildItemList();

    void loadNpcAtIndex(int index);
    void loadItemAtIndex(int index);
    bool passesItemFilter(const kesto::wow::ItemEntry& item) const;

    // Keyboard step through a list: +1 Down, -1 Up; clamps, selects and loads.
    void stepNpcSelection(int delta);
    void stepItemSelection(int delta);

    kesto::wow::FileList models;      // every model path, in path order
    std::vector<DirNode> nodes;        // the folders; node 0 is the root
    std::vector<uint32_t> fileRefs;    // model indices of the expanded folders' own files
    const kesto::wow::GameDatabase* database = nullptr;
    std::function<void(const std::string&)> onLoadModel;
    std::function<void(const std::string&, uint32_t)> onLoadNpc;
    std::function<void(const std::string&, uint32_t, uint32_t)> onLoadItem;

    int activeTab = 0;  // 0 Files, 1 NPCs, 2 Items
    char searchBuffer[128] = {};
    std::string search;
    ModelIndex modelIndex;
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
    std::vector<uint32_t> matches;
    std::string matchesFor;
    bool matchesValid = false;
};

}  // namespace kesto::ui

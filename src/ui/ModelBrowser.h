// ModelBrowser: the "Model Browser" panel of the Hierarchy window. Lists every model file of
// the archive chain as a folder tree, and the built-in NPC and item lists of the game
// database, filtered by one shared search box. Picking an entry resolves the model path and
// calls one of the owner's callbacks; the browser itself never loads anything.
// Owns its tree, its model index and its lists of pointers into the GameDatabase (valid until
// the next database load; the owner calls invalidateLists() then). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/Panel.h"

namespace kesto::wow {
class MpqChain;
class GameDatabase;
struct ItemEntry;
struct NpcEntry;
}  // namespace kesto::wow

namespace kesto::ui {

// Case-insensitive (ASCII) substring test; an empty needle is found in every text.
bool containsCI(const std::string& text, const std::string& needle);

class ModelBrowser : public Panel {
public:
    struct DirNode {
        std::string name;
        std::string fullPath;  // files only: the archive path as listed
        std::vector<DirNode> children;
        bool isFile = false;
    };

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

    // Lists the chain's model files, builds the folder tree and the stem index.
    void scanArchives(kesto::wow::MpqChain& chain);
    void buildTree(const std::vector<std::string>& paths);
    static void insertPath(DirNode& node, const std::string& path);
    static void sortTree(DirNode& node);
    // modelIndex from a list of model paths in the order given (a later stem wins).
    void buildModelIndex(const std::vector<std::string>& paths);
    void buildModelIndex(std::vector<std::string>&& paths);  // takes the strings over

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

    DirNode root;
    const kesto::wow::GameDatabase* database = nullptr;
    std::function<void(const std::string&)> onLoadModel;
    std::function<void(const std::string&, uint32_t)> onLoadNpc;
    std::function<void(const std::string&, uint32_t, uint32_t)> onLoadItem;

    int activeTab = 0;  // 0 Files, 1 NPCs, 2 Items
    char searchBuffer[128] = {};
    std::string search;
    std::unordered_map<std::string, std::string> modelIndex;  // lower-case stem -> archive path
    std::vector<const kesto::wow::NpcEntry*> filteredNpcs;
    std::vector<const kesto::wow::ItemEntry*> filteredItems;
    bool npcListValid = false;
    bool itemListValid = false;
    int selectedNpc = -1;
    int selectedItem = -1;
    bool scrollToSelected = false;
    ItemFilters filters;
    bool filtersApplied = false;

private:
    void drawFileTab();
    void drawTreeNode(DirNode& node);
    void drawNpcTab();
    void drawItemTab();
    void drawItemFilterHeader();
    void drawItemFilterPopup();
};

}  // namespace kesto::ui

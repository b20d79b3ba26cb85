// Catalog: everything the archives and tables offer to be shown, without any drawing: every
// model file of the archive chain as a folder tree with a stem index, and the built-in NPC and
// item lists filtered by a search text (and item slot and quality filters). It turns a picked
// NPC or item into a ModelRequest: the model path from the client tables (read as the
// archives hold it, kesto::wow::archiveModelPath), the display id, the item id. The viewer's model browser draws it; the batch tool
// lists and resolves from it.
//
// The folder tree is one sorted model list (kesto::wow::FileList) and a flat pool of folders,
// each a range of that list whose children are found when it is first opened: a scan copies no
// name, and nothing builds, walks or frees the tree recursively.
// Owns its model list, tree and stem index; the database is borrowed (set by the session, valid
// until the next load of the tables), and the NPC and item entries handed out point into it.
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ModelRequest.h"
#include "wow/MpqChain.h"

namespace kesto::wow {
class GameDatabase;
struct ItemEntry;
struct NpcEntry;
}  // namespace kesto::wow

namespace kesto::core {

// Case-insensitive (ASCII) substring test; an empty needle is found in every text.
bool containsCI(std::string_view text, std::string_view needle);

// The item list's slot and quality filters; all off lets everything through.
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
    bool passes(const kesto::wow::ItemEntry& item) const;
};

class Catalog {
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

    Catalog();

    // Lists the chain's model files, then as setModels.
    void scanArchives(const kesto::wow::MpqChain& chain);
    // Takes a sorted model list: the tree's root (its children found at once) and the stem
    // index. Built aside and swapped in, so a failure leaves the previous state.
    void setModels(kesto::wow::FileList list);
    // setModels over any paths (sorted and de-duplicated first).
    void buildTree(const std::vector<std::string>& paths);
    // Finds a folder's sub-folders and files (once); may grow `nodes`.
    void expand(uint32_t node);
    // The model whose stem is `stem` (ASCII case ignored).
    std::optional<std::string_view> findModel(std::string_view stem) const;
    // Model indices whose file name contains `search`, in list order; the last answer is kept
    // for the next call with the same text.
    const std::vector<uint32_t>& fileMatches(const std::string& search);

    // The built-in NPCs whose name contains `search` and whose display row exists, in list order.
    std::vector<const kesto::wow::NpcEntry*> npcs(std::string_view search) const;
    // The built-in items (without the "OLD" and "Deprecated" placeholders) whose name contains
    // `search` and that pass the filters, in list order.
    std::vector<const kesto::wow::ItemEntry*> items(std::string_view search, const ItemFilters& filters) const;
    // The item's display row is in the tables; without it nothing of the item can be shown.
    bool itemHasDisplay(const kesto::wow::ItemEntry& item) const;

    // The NPC's model and display, as its display row and model row name them; empty when a
    // row is missing.
    std::optional<ModelRequest> npcRequest(const kesto::wow::NpcEntry& npc) const;
    // The item with the first of its display row's two models that the archives hold, or with
    // no path when it has none (armour, shown on a character) or no display row (the loader
    // reports that).
    ModelRequest itemRequest(const kesto::wow::ItemEntry& item) const;

    kesto::wow::FileList models;      // every model path, in path order
    std::vector<DirNode> nodes;        // the folders; node 0 is the root
    std::vector<uint32_t> fileRefs;    // model indices of the expanded folders' own files
    ModelIndex modelIndex;
    const kesto::wow::GameDatabase* database = nullptr;

private:
    std::vector<uint32_t> matches;
    std::string matchesFor;
    bool matchesValid = false;
};

}  // namespace kesto::core

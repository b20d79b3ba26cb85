/*
 * Holds the list of model paths and answers questions about it and about the game database. A new
 * list replaces the folder tree, the name index and the search cache together, because all three
 * store positions in that list instead of copies of the paths. Folders are filled in on demand by
 * expand, which relies on the list being in path order. The NPC and item functions filter database
 * rows and turn a chosen row into a model request; without a database they return empty lists, no
 * request or a request without a path.
 */
#include "core/Catalog.h"

#include <algorithm>
#include <cctype>

#include "wow/GameDatabase.h"
#include "wow/MpqChain.h"
#include "wow/TableColumns.h"

namespace kesto::core {

namespace cols = kesto::wow::columns;

//-----------------------------------------------------------------------------
// [SECTION] Helpers
//-----------------------------------------------------------------------------

bool containsCI(std::string_view text, std::string_view needle) {
    // An empty search box therefore restricts nothing.
    if (needle.empty()) return true;
    if (needle.size() > text.size()) return false;
    // The cast matters: std::tolower is undefined for negative values, which a plain char above
    // 127 can be.
    auto lower = [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); };
    auto it = std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                          [&](char a, char b) { return lower(a) == lower(b); });
    return it != text.end();
}

// Path separators of both kinds; a plain loop (find_first_of searches the set once per byte).
static size_t findSeparator(std::string_view s, size_t start) {
    for (size_t i = start; i < s.size(); ++i)
        if (s[i] == '\\' || s[i] == '/') return i;
    return std::string_view::npos;
}

static size_t findLastSeparator(std::string_view s) {
    // Counts one above the position looked at, so the unsigned index can reach the first character
    // without wrapping below zero.
    for (size_t i = s.size(); i > 0; --i)
        if (s[i - 1] == '\\' || s[i - 1] == '/') return i - 1;
    return std::string_view::npos;
}

static std::string_view fileNameOf(std::string_view path) {
    const size_t sep = findLastSeparator(path);
    // A path that ends in a separator gives an empty name.
    return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

// "Creature\Wolf\Wolf.m2" -> "Wolf": after the last separator, up to the last '.' after it.
static std::string_view stemOf(std::string_view path) {
    std::string_view name = fileNameOf(path);
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

static bool isModelFileName(std::string_view name) {
    size_t n = name.size();
    // The length test comes first, or n - 3 would wrap around for shorter names.
    return n >= 3 && name[n - 3] == '.' && (name[n - 2] == 'm' || name[n - 2] == 'M') && name[n - 1] == '2';
}

//-----------------------------------------------------------------------------
// [SECTION] Item filters
//-----------------------------------------------------------------------------

bool ItemFilters::anySlotActive() const {
    return head || shoulder || chest || shirt || bracers || gloves || belt || pants || boots || cape || tabard ||
           oneHand || twoHand || offHand || shield || ranged || neck || ring || trinket || quiver;
}

bool ItemFilters::anyQualityActive() const {
    return std::any_of(std::begin(quality), std::end(quality), [](bool b) { return b; });
}

void ItemFilters::clearSlots() {
    head = shoulder = chest = shirt = bracers = gloves = belt = pants = boots = cape = tabard = false;
    oneHand = twoHand = offHand = shield = ranged = false;
    neck = ring = trinket = quiver = false;
}

void ItemFilters::clearQuality() { std::fill(std::begin(quality), std::end(quality), false); }

void ItemFilters::clearAll() {
    clearSlots();
    clearQuality();
}

// Ticks within a group widen the choice and the two groups narrow each other: head and shoulder
// with one quality ticked lets through either slot, but only in that quality. A group with no
// ticks is not tested.
bool ItemFilters::passes(const kesto::wow::ItemEntry& item) const {
    if (anySlotActive()) {
        uint32_t t = item.inventoryType;
        const ItemFilters& f = *this;
        // Some ticks cover several inventory types, such as chest with 5 and 20 or ranged with 15,
        // 25 and 26. A type listed under no tick is dropped as soon as any slot is ticked.
        bool match = (f.head && t == 1) || (f.shoulder && t == 3) || (f.chest && (t == 5 || t == 20)) ||
                     (f.shirt && t == 4) || (f.bracers && t == 9) || (f.gloves && t == 10) || (f.belt && t == 6) ||
                     (f.pants && t == 7) || (f.boots && t == 8) || (f.cape && t == 16) || (f.tabard && t == 19) ||
                     (f.oneHand && (t == 13 || t == 21)) || (f.twoHand && t == 17) ||
                     (f.offHand && (t == 22 || t == 23)) || (f.shield && t == 14) ||
                     (f.ranged && (t == 15 || t == 25 || t == 26)) || (f.neck && t == 2) || (f.ring && t == 11) ||
                     (f.trinket && t == 12) || (f.quiver && t == 18);
        if (!match) return false;
    }
    // The bound protects the array index: an item of quality 9 fails when some quality is ticked
    // and passes when none is.
    if (anyQualityActive()) return item.quality < 7 && quality[item.quality];
    return true;
}

//-----------------------------------------------------------------------------
// [SECTION] Folder tree and model index
//-----------------------------------------------------------------------------

Catalog::Catalog() { setModels({}); }

void Catalog::scanArchives(const kesto::wow::MpqChain& chain) { setModels(chain.listSortedFiles(isModelFileName)); }

void Catalog::buildTree(const std::vector<std::string>& paths) {
    setModels(kesto::wow::FileList::fromNames(paths));
}

void Catalog::setModels(kesto::wow::FileList list) {
    ModelIndex index;
    // Built before the list is moved into place. The index keeps only hashes and positions, so it
    // stays right after the move.
    index.build(list);
    std::vector<DirNode> pool(1);
    pool[0].name = "Root";
    // The root covers the whole list and has no prefix to skip.
    pool[0].last = uint32_t(list.size());
    pool.reserve(64);
    std::vector<uint32_t> refs;
    // Nothing below throws: the old tree stays whole until here.
    models = std::move(list);
    nodes = std::move(pool);
    fileRefs = std::move(refs);
    modelIndex = std::move(index);
    // Cached matches are positions in the old list and mean nothing in the new one.
    matchesValid = false;
    expand(0);
}

// Splits one folder's range of paths into direct files and sub-folders, which stay unexpanded. For
// "A\B\x.m2", "A\B\y.m2" and "A\C\z.m2" the root gets one child, A, with range 0 to 3 and a prefix
// of 2 bytes; expanding A gives B with 0 to 2 and C with 2 to 3, each with a prefix of 4.
void Catalog::expand(uint32_t index) {
    // A second run would append the same children and files again.
    if (nodes[index].expanded) return;
    const DirNode folder = nodes[index];  // `nodes` grows below
    // New entries go at the end of both shared arrays, so one folder's children and files each
    // form an unbroken run that two positions can describe.
    const uint32_t childBegin = uint32_t(nodes.size());
    const uint32_t fileBegin = uint32_t(fileRefs.size());
    for (uint32_t i = folder.first; i < folder.last;) {
        const std::string_view path = models[i];
        const size_t sep = findSeparator(path, folder.prefixBytes);
        if (sep == std::string_view::npos) {
            if (path.size() > folder.prefixBytes) fileRefs.push_back(i);  // else the folder's own "A\B\" entry
            ++i;
            continue;
        }
        // In path order everything below one sub-folder is contiguous: find where it ends.
        const std::string_view sub = path.substr(0, sep + 1);
        // A binary search, so a folder with thousands of files costs only a few comparisons.
        // Neither prefix being less than the other means that they are equal in path order;
        // spellings which that order treats as equal share one child, named after the first path.
        // The size test rejects paths too short to hold the prefix.
        auto end = std::partition_point(models.begin() + i + 1, models.begin() + folder.last, [&](std::string_view p) {
            return p.size() > sep && !kesto::wow::pathLess(p.substr(0, sep + 1), sub) &&
                   !kesto::wow::pathLess(sub, p.substr(0, sep + 1));
        });
        DirNode child;
        child.name = path.substr(folder.prefixBytes, sep - folder.prefixBytes);
        child.first = i;
        child.last = uint32_t(end - models.begin());
        child.prefixBytes = uint32_t(sep + 1);
        nodes.push_back(child);
        // Jumps over everything below the child; those paths are looked at again only when the
        // child itself is expanded.
        i = child.last;
    }
    // Files come in name order already (their paths differ only after the folder's prefix);
    // sub-folders in path order put "B0" before "B", so they are sorted by name.
    std::sort(nodes.begin() + childBegin, nodes.end(),
              [](const DirNode& a, const DirNode& b) { return a.name < b.name; });
    // Taken only now, because the push_back calls above may have moved the array and left an
    // earlier reference dangling.
    DirNode& done = nodes[index];
    done.childBegin = childBegin;
    done.childEnd = uint32_t(nodes.size());
    done.fileBegin = fileBegin;
    done.fileEnd = uint32_t(fileRefs.size());
    done.expanded = true;
}

std::optional<std::string_view> Catalog::findModel(std::string_view stem) const {
    if (auto found = modelIndex.find(models, stem)) return models[*found];
    return std::nullopt;
}

// Hash table with open addressing: a name starts at the slot given by its hash and moves on to the
// next until it finds itself or a free one. Only the stem counts, so models of the same name in
// different folders share one entry.
void Catalog::ModelIndex::build(const kesto::wow::FileList& models) {
    // Stays a power of two, so that capacity - 1 works as a bit mask. 12 models fit in 16 slots,
    // while 100 need 256, because 128 * 3 = 384 is less than 400. The free quarter also guarantees
    // that each probe ends.
    size_t capacity = 16;
    while (capacity * 3 < models.size() * 4) capacity *= 2;  // at most three quarters full
    std::vector<Slot> table(capacity);
    size_t kept = 0;
    for (uint32_t m = 0; m < models.size(); ++m) {
        const std::string_view stem = stemOf(models[m]);
        const uint32_t tag = uint32_t(kesto::wow::archiveNameHash(stem));
        for (size_t i = tag & (capacity - 1);; i = (i + 1) & (capacity - 1)) {
            Slot& slot = table[i];
            if (slot.model == 0) {
                // Stored one higher than the position, since 0 marks a free slot and model 0 must
                // differ from it.
                slot = {tag, m + 1};
                ++kept;
                break;
            }
            // The hash comparison spares most string comparisons, but different names can share a
            // hash, so the name decides.
            if (slot.tag == tag && kesto::wow::sameArchiveName(stemOf(models[slot.model - 1]), stem)) {
                slot.model = m + 1;  // the later path wins
                break;
            }
        }
    }
    slots = std::move(table);
    count = kept;
}

// Needs the same list the index was built from, as the slots hold only positions in it.
std::optional<uint32_t> Catalog::ModelIndex::find(const kesto::wow::FileList& models,
                                                       std::string_view stem) const {
    // Before the first build the mask would come from 0 - 1 and the loop would read outside the
    // table.
    if (slots.empty()) return std::nullopt;
    const size_t mask = slots.size() - 1;
    const uint32_t tag = uint32_t(kesto::wow::archiveNameHash(stem));
    for (size_t i = tag & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots[i];
        // Entries are never removed one by one, so a free slot on the probe path proves that the
        // name is absent.
        if (slot.model == 0) return std::nullopt;
        if (slot.tag == tag && kesto::wow::sameArchiveName(stemOf(models[slot.model - 1]), stem)) return slot.model - 1;
    }
}

// Returns the cache itself: a call with another search text rewrites the list behind a reference
// obtained earlier. The same text is answered without a new scan until the models change.
const std::vector<uint32_t>& Catalog::fileMatches(const std::string& search) {
    if (!matchesValid || matchesFor != search) {
        matches.clear();
        for (uint32_t m = 0; m < models.size(); ++m)
            if (containsCI(fileNameOf(models[m]), search)) matches.push_back(m);
        matchesFor = search;
        matchesValid = true;
    }
    return matches;
}


//-----------------------------------------------------------------------------
// [SECTION] NPC and item lists
//-----------------------------------------------------------------------------

std::vector<const kesto::wow::NpcEntry*> Catalog::npcs(std::string_view search) const {
    // The pointers lead into the database's own rows and hold only while those stay in place.
    std::vector<const kesto::wow::NpcEntry*> found;
    if (!database) return found;
    for (const kesto::wow::NpcEntry& npc : database->npcs) {
        if (!search.empty() && !containsCI(npc.name, search)) continue;
        // npcRequest could not build a request for such an NPC, so it is not offered.
        if (!database->findCreatureDisplayInfoById(npc.displayId)) continue;
        found.push_back(&npc);
    }
    return found;
}

std::vector<const kesto::wow::ItemEntry*> Catalog::items(std::string_view search, const ItemFilters& filters) const {
    std::vector<const kesto::wow::ItemEntry*> found;
    if (!database) return found;
    // Unlike in npcs, a missing display row does not exclude an item; itemHasDisplay answers that
    // separately.
    for (const kesto::wow::ItemEntry& item : database->items) {
        if (kesto::wow::isPlaceholderItem(item)) continue;
        if (!search.empty() && !containsCI(item.name, search)) continue;
        if (!filters.passes(item)) continue;
        found.push_back(&item);
    }
    return found;
}

// Follows the chain from display id to display row, from its model id to the model row, and from
// there to the path. A broken link gives no request. The display id goes along because several
// displays can share one model.
std::optional<ModelRequest> Catalog::npcRequest(const kesto::wow::NpcEntry& npc) const {
    if (!database) return std::nullopt;
    const std::optional<uint32_t> displayRow = database->findCreatureDisplayInfoById(npc.displayId);
    if (!displayRow) return std::nullopt;
    const uint32_t modelId = database->creatureDisplayInfo.cell(*displayRow, cols::CreatureDisplayInfo::MODEL_ID);
    const std::optional<uint32_t> modelRow = database->findCreatureModelDataById(modelId);
    if (!modelRow) return std::nullopt;
    return ModelRequest::npc(
        kesto::wow::archiveModelPath(database->creatureModelData.cellString(*modelRow, cols::CreatureModelData::MODEL_NAME)),
        npc.displayId);
}

bool Catalog::itemHasDisplay(const kesto::wow::ItemEntry& item) const {
    return database && database->findItemDisplayInfoById(item.displayId);
}

ModelRequest Catalog::itemRequest(const kesto::wow::ItemEntry& item) const {
    const std::optional<uint32_t> row = database ? database->findItemDisplayInfoById(item.displayId) : std::nullopt;
    if (row) {
        // Two neighbouring columns can name a model; the first that is filled in and found in the
        // index wins.
        for (uint32_t column : {cols::ItemDisplayInfo::MODEL_NAME, cols::ItemDisplayInfo::MODEL_NAME + 1}) {
            const std::string_view name = database->itemDisplayInfo.cellString(*row, column);
            if (name.empty()) continue;
            // The index holds names without extension, so "Axe.mdx" is looked up as "Axe" and can
            // find a path ending in "Axe.m2".
            const size_t dot = name.rfind('.');
            if (std::optional<std::string_view> found = findModel(dot == std::string_view::npos ? name : name.substr(0, dot)))
                return ModelRequest::item(std::string(*found), item.id, item.displayId);
        }
    }
    // No model file of its own (armour worn on a character), or no display row: the loader
    // equips it or reports what is missing.
    return ModelRequest::item(std::string(), item.id, item.displayId);
}

}  // namespace kesto::core

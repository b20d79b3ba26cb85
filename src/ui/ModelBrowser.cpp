#include "ui/ModelBrowser.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "ui/Theme.h"
#include "ui/Widgets.h"
#include "wow/GameDatabase.h"
#include "wow/MpqChain.h"

namespace kesto::ui {

//-----------------------------------------------------------------------------
// [SECTION] Helpers
//-----------------------------------------------------------------------------

bool containsCI(std::string_view text, std::string_view needle) {
    if (needle.empty()) return true;
    if (needle.size() > text.size()) return false;
    auto lower = [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); };
    auto it = std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                          [&](char a, char b) { return lower(a) == lower(b); });
    return it != text.end();
}

static bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

static std::string toLower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Path separators of both kinds; a plain loop (find_first_of searches the set once per byte).
static size_t findSeparator(std::string_view s, size_t start) {
    for (size_t i = start; i < s.size(); ++i)
        if (s[i] == '\\' || s[i] == '/') return i;
    return std::string_view::npos;
}

static size_t findLastSeparator(std::string_view s) {
    for (size_t i = s.size(); i > 0; --i)
        if (s[i - 1] == '\\' || s[i - 1] == '/') return i - 1;
    return std::string_view::npos;
}

static std::string_view fileNameOf(std::string_view path) {
    const size_t sep = findLastSeparator(path);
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
    return n >= 3 && name[n - 3] == '.' && (name[n - 2] == 'm' || name[n - 2] == 'M') && name[n - 1] == '2';
}

//-----------------------------------------------------------------------------
// [SECTION] Item filters
//-----------------------------------------------------------------------------

bool ModelBrowser::ItemFilters::anySlotActive() const {
    return head || shoulder || chest || shirt || bracers || gloves || belt || pants || boots || cape || tabard ||
           oneHand || twoHand || offHand || shield || ranged || neck || ring || trinket || quiver;
}

bool ModelBrowser::ItemFilters::anyQualityActive() const {
    return std::any_of(std::begin(quality), std::end(quality), [](bool b) { return b; });
}

void ModelBrowser::ItemFilters::clearSlots() {
    head = shoulder = chest = shirt = bracers = gloves = belt = pants = boots = cape = tabard = false;
    oneHand = twoHand = offHand = shield = ranged = false;
    neck = ring = trinket = quiver = false;
}

void ModelBrowser::ItemFilters::clearQuality() { std::fill(std::begin(quality), std::end(quality), false); }

void ModelBrowser::ItemFilters::clearAll() {
    clearSlots();
    clearQuality();
}

bool ModelBrowser::passesItemFilter(const kesto::wow::ItemEntry& item) const {
    if (filters.anySlotActive()) {
        uint32_t t = item.inventoryType;
        const ItemFilters& f = filters;
        bool match = (f.head && t == 1) || (f.shoulder && t == 3) || (f.chest && (t == 5 || t == 20)) ||
                     (f.shirt && t == 4) || (f.bracers && t == 9) || (f.gloves && t == 10) || (f.belt && t == 6) ||
                     (f.pants && t == 7) || (f.boots && t == 8) || (f.cape && t == 16) || (f.tabard && t == 19) ||
                     (f.oneHand && (t == 13 || t == 21)) || (f.twoHand && t == 17) ||
                     (f.offHand && (t == 22 || t == 23)) || (f.shield && t == 14) ||
                     (f.ranged && (t == 15 || t == 25 || t == 26)) || (f.neck && t == 2) || (f.ring && t == 11) ||
                     (f.trinket && t == 12) || (f.quiver && t == 18);
        if (!match) return false;
    }
    if (filters.anyQualityActive()) return item.quality < 7 && filters.quality[item.quality];
    return true;
}

//-----------------------------------------------------------------------------
// [SECTION] Folder tree and model index
//-----------------------------------------------------------------------------

ModelBrowser::ModelBrowser() {
    title = "Model Browser";
    setModels({});
}

void ModelBrowser::scanArchives(kesto::wow::MpqChain& chain) { setModels(chain.listSortedFiles(isModelFileName)); }

void ModelBrowser::buildTree(const std::vector<std::string>& paths) {
    setModels(kesto::wow::FileList::fromNames(paths));
}

void ModelBrowser::setModels(kesto::wow::FileList list) {
    ModelIndex index;
    index.build(list);
    std::vector<DirNode> pool(1);
    pool[0].name = "Root";
    pool[0].last = uint32_t(list.size());
    pool.reserve(64);
    std::vector<uint32_t> refs;
    // Nothing below throws: the old tree stays whole until here.
    models = std::move(list);
    nodes = std::move(pool);
    fileRefs = std::move(refs);
    modelIndex = std::move(index);
    matchesValid = false;
    pick(Picked::None, 0);
    expand(0);
}

void ModelBrowser::expand(uint32_t index) {
    if (nodes[index].expanded) return;
    const DirNode folder = nodes[index];  // `nodes` grows below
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
        i = child.last;
    }
    // Files come in name order already (their paths differ only after the folder's prefix);
    // sub-folders in path order put "B0" before "B", so they are sorted by name.
    std::sort(nodes.begin() + childBegin, nodes.end(),
              [](const DirNode& a, const DirNode& b) { return a.name < b.name; });
    DirNode& done = nodes[index];
    done.childBegin = childBegin;
    done.childEnd = uint32_t(nodes.size());
    done.fileBegin = fileBegin;
    done.fileEnd = uint32_t(fileRefs.size());
    done.expanded = true;
}

std::optional<std::string_view> ModelBrowser::findModel(std::string_view stem) const {
    if (auto found = modelIndex.find(models, stem)) return models[*found];
    return std::nullopt;
}

void ModelBrowser::ModelIndex::build(const kesto::wow::FileList& models) {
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
                slot = {tag, m + 1};
                ++kept;
                break;
            }
            if (slot.tag == tag && kesto::wow::sameArchiveName(stemOf(models[slot.model - 1]), stem)) {
                slot.model = m + 1;  // the later path wins
                break;
            }
        }
    }
    slots = std::move(table);
    count = kept;
}

std::optional<uint32_t> ModelBrowser::ModelIndex::find(const kesto::wow::FileList& models,
                                                       std::string_view stem) const {
    if (slots.empty()) return std::nullopt;
    const size_t mask = slots.size() - 1;
    const uint32_t tag = uint32_t(kesto::wow::archiveNameHash(stem));
    for (size_t i = tag & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots[i];
        if (slot.model == 0) return std::nullopt;
        if (slot.tag == tag && kesto::wow::sameArchiveName(stemOf(models[slot.model - 1]), stem)) return slot.model - 1;
    }
}

const std::vector<uint32_t>& ModelBrowser::fileMatches() {
    if (!matchesValid || matchesFor != search) {
        matches.clear();
        for (uint32_t m = 0; m < models.size(); ++m)
            if (containsCI(fileNameOf(models[m]), search)) matches.push_back(m);
        matchesFor = search;
        matchesValid = true;
    }
    return matches;
}

void ModelBrowser::pick(Picked kind, uint32_t id) {
    picked = kind;
    pickedId = id;
    selectedFile = kind == Picked::File ? int(id) : -1;
    if (kind != Picked::Npc) selectedNpc = -1;
    if (kind != Picked::Item) selectedItem = -1;
}

void ModelBrowser::pickFile(uint32_t model) {
    pick(Picked::File, model);
    if (onLoadModel) onLoadModel(std::string(models[model]));
}

//-----------------------------------------------------------------------------
// [SECTION] NPC and item lists
//-----------------------------------------------------------------------------

void ModelBrowser::invalidateLists() {
    npcListValid = false;
    itemListValid = false;
}

void ModelBrowser::rebuildNpcList() {
    filteredNpcs.clear();
    if (database) {
        for (const kesto::wow::NpcEntry& npc : database->npcs) {
            if (!search.empty() && !containsCI(npc.name, search)) continue;
            if (!database->findCreatureDisplayInfoById(npc.displayId)) continue;
            filteredNpcs.push_back(&npc);
        }
    }
    npcListValid = true;
    selectedNpc = -1;
    if (picked == Picked::Npc)
        for (size_t i = 0; i < filteredNpcs.size(); ++i)
            if (filteredNpcs[i]->id == pickedId) {
                selectedNpc = int(i);
                break;
            }
}

void ModelBrowser::rebuildItemList() {
    filteredItems.clear();
    if (database) {
        for (const kesto::wow::ItemEntry& item : database->items) {
            if (startsWith(item.name, "OLD") || startsWith(item.name, "Deprecated")) continue;
            if (!search.empty() && !containsCI(item.name, search)) continue;
            if (!passesItemFilter(item)) continue;
            filteredItems.push_back(&item);
        }
    }
    itemListValid = true;
    selectedItem = -1;
    if (picked == Picked::Item)
        for (size_t i = 0; i < filteredItems.size(); ++i)
            if (filteredItems[i]->id == pickedId) {
                selectedItem = int(i);
                break;
            }
}

void ModelBrowser::loadNpcAtIndex(int index) {
    if (!database || index < 0 || index >= int(filteredNpcs.size())) return;
    const kesto::wow::NpcEntry& npc = *filteredNpcs[size_t(index)];
    auto displayRow = database->findCreatureDisplayInfoById(npc.displayId);
    if (!displayRow) return;
    uint32_t modelId = database->creatureDisplayInfo.cell(*displayRow, 1);
    auto modelRow = database->findCreatureModelDataById(modelId);
    if (!modelRow) return;
    std::string path(database->creatureModelData.cellString(*modelRow, 2));
    // The table names models with the older ".mdx" extension; the archives hold ".m2".
    if (path.size() > 4) {
        std::string ext = path.substr(path.size() - 4);
        if (ext == ".mdx" || ext == ".MDX") path.replace(path.size() - 4, 4, ".m2");
    }
    if (!onLoadNpc && !onLoadModel) return;
    pick(Picked::Npc, npc.id);
    selectedNpc = index;
    if (onLoadNpc)
        onLoadNpc(path, npc.displayId);
    else
        onLoadModel(path);
}

void ModelBrowser::loadItemAtIndex(int index) {
    if (!database || index < 0 || index >= int(filteredItems.size())) return;
    const kesto::wow::ItemEntry& item = *filteredItems[size_t(index)];
    auto row = database->findItemDisplayInfoById(item.displayId);
    if (!row) {
        if (onLoadItem) onLoadItem(std::string(), item.id, item.displayId);  // the loader reports the missing row
        return;
    }
    for (uint32_t column : {1u, 2u}) {
        std::string name(database->itemDisplayInfo.cellString(*row, column));
        if (name.empty()) continue;
        size_t dot = name.rfind('.');
        std::string stem = toLower(dot == std::string::npos ? name : name.substr(0, dot));
        std::optional<std::string_view> found = findModel(stem);
        if (!found) continue;
        if (!onLoadItem && !onLoadModel) return;
        pick(Picked::Item, item.id);
        selectedItem = index;
        if (onLoadItem)
            onLoadItem(std::string(*found), item.id, item.displayId);
        else
            onLoadModel(std::string(*found));
        return;
    }
    // No model file of its own (armour worn on a character): the loader equips it.
    if (!onLoadItem) return;
    pick(Picked::Item, item.id);
    selectedItem = index;
    onLoadItem(std::string(), item.id, item.displayId);
}

void ModelBrowser::stepNpcSelection(int delta) {
    if (filteredNpcs.empty()) return;
    selectedNpc = std::clamp(selectedNpc + delta, 0, int(filteredNpcs.size()) - 1);
    scrollToSelected = true;
    loadNpcAtIndex(selectedNpc);
}

void ModelBrowser::stepItemSelection(int delta) {
    if (filteredItems.empty()) return;
    selectedItem = std::clamp(selectedItem + delta, 0, int(filteredItems.size()) - 1);
    scrollToSelected = true;
    loadItemAtIndex(selectedItem);
}

//-----------------------------------------------------------------------------
// [SECTION] Drawing
//-----------------------------------------------------------------------------

static const char* const QUALITY_NAMES[7] = {"Poor", "Common", "Uncommon", "Rare", "Epic", "Legendary", "Artifact"};
static const ImVec4 QUALITY_COLORS[7] = {
    {0.62f, 0.62f, 0.62f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f},   {0.12f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.44f, 0.87f, 1.0f},
    {0.64f, 0.21f, 0.93f, 1.0f}, {1.0f, 0.5f, 0.0f, 1.0f}, {0.9f, 0.8f, 0.5f, 1.0f},
};

void ModelBrowser::drawContents() {
    if (ImGui::BeginTabBar("##browsertabs")) {
        if (ImGui::BeginTabItem("Files")) {
            activeTab = 0;
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("NPCs")) {
            activeTab = 1;
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("Items")) {
            activeTab = 2;
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }

    ImGui::SetNextItemWidth(-1.0f);
    // Up and Down step the NPC and item lists (below); asking for history callbacks makes the
    // field keep those keys, so that keyboard navigation does not carry the focus off the field
    // and later typing still lands in it.
    ImGui::InputText("##search", searchBuffer, sizeof(searchBuffer), ImGuiInputTextFlags_CallbackHistory,
                     [](ImGuiInputTextCallbackData*) { return 0; });
    if (search != searchBuffer) {
        search = searchBuffer;
        invalidateLists();
    }

    tavi::ui::separator();
    if (activeTab == 0 && !search.empty()) ImGui::Text("%zu files", fileMatches().size());
    if (activeTab == 2 && database) drawItemFilterHeader();
    if (activeTab == 1 && database) {
        if (!npcListValid) rebuildNpcList();
        ImGui::Text("%zu NPCs", filteredNpcs.size());
    }

    ImGui::BeginChild("##tabcontent");
    if (activeTab == 0)
        drawFileTab();
    else if (activeTab == 1)
        drawNpcTab();
    else
        drawItemTab();
    ImGui::EndChild();
}

// The open folders are walked with an explicit stack: sub-folders first (tree nodes), then the
// folder's own files through a list clipper, so a folder of thousands of files costs the rows
// on screen.
void ModelBrowser::drawFileTab() {
    if (!search.empty()) {
        drawFileMatches();
        return;
    }
    expand(0);
    drawStack.clear();
    drawStack.push_back({0, nodes[0].childBegin});
    while (!drawStack.empty()) {
        const uint32_t folder = drawStack.back().node;
        const uint32_t child = drawStack.back().nextChild;
        if (child < nodes[folder].childEnd) {
            ++drawStack.back().nextChild;
            const std::string_view name = nodes[child].name;
            // The node's index identifies it; names may repeat under different parents.
            if (ImGui::TreeNodeEx(reinterpret_cast<void*>(uintptr_t(child)), ImGuiTreeNodeFlags_None, "%.*s",
                                  int(name.size()), name.data())) {
                expand(child);
                drawStack.push_back({child, nodes[child].childBegin});
            }
            continue;
        }
        drawFolderFiles(folder);
        drawStack.pop_back();
        if (folder != 0) ImGui::TreePop();
    }
}

void ModelBrowser::drawFolderFiles(uint32_t node) {
    const uint32_t begin = nodes[node].fileBegin, count = nodes[node].fileEnd - begin;
    const uint32_t prefix = nodes[node].prefixBytes;
    if (count == 0) return;
    ImGuiListClipper clipper;
    clipper.Begin(int(count));
    while (clipper.Step()) {
        for (int k = clipper.DisplayStart; k < clipper.DisplayEnd; ++k) {
            const uint32_t model = fileRefs[begin + uint32_t(k)];
            ImGui::PushID(int(model));
            // A suffix of a listed name: NUL-terminated in the list's buffer.
            if (ImGui::Selectable(models[model].data() + prefix, int(model) == selectedFile)) pickFile(model);
            ImGui::PopID();
        }
    }
}

// While a search is active: every matching model as one flat list of full paths.
void ModelBrowser::drawFileMatches() {
    const std::vector<uint32_t>& found = fileMatches();
    ImGuiListClipper clipper;
    clipper.Begin(int(found.size()));
    while (clipper.Step()) {
        for (int k = clipper.DisplayStart; k < clipper.DisplayEnd; ++k) {
            const uint32_t model = found[size_t(k)];
            ImGui::PushID(int(model));
            if (ImGui::Selectable(models[model].data(), int(model) == selectedFile)) pickFile(model);
            ImGui::PopID();
        }
    }
}

// True while the browser window or one of its child regions has keyboard focus.
static bool browserFocused() { return ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows); }

void ModelBrowser::drawNpcTab() {
    if (!database) {
        ImGui::TextUnformatted("No game data loaded");
        return;
    }
    if (!npcListValid) rebuildNpcList();
    if (browserFocused() && !filteredNpcs.empty()) {
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_DownArrow))) stepNpcSelection(+1);
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_UpArrow))) stepNpcSelection(-1);
    }
    ImGuiListClipper clipper;
    clipper.Begin(int(filteredNpcs.size()));
    if (scrollToSelected && selectedNpc >= 0) clipper.ForceDisplayRangeByIndices(selectedNpc, selectedNpc + 1);
    char label[320];
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const kesto::wow::NpcEntry& npc = *filteredNpcs[size_t(i)];
            std::snprintf(label, sizeof(label), "[%u] %s##npc%u", npc.id, npc.name.c_str(), npc.id);
            if (ImGui::Selectable(label, i == selectedNpc)) loadNpcAtIndex(i);
            if (i == selectedNpc && scrollToSelected) {
                ImGui::SetScrollHereY(0.5f);
                scrollToSelected = false;
            }
        }
    }
}

void ModelBrowser::drawItemFilterHeader() {
    if (filtersApplied || !itemListValid) {
        filtersApplied = false;
        rebuildItemList();
    }
    bool active = filters.anySlotActive() || filters.anyQualityActive();
    if (active) ImGui::PushStyleColor(ImGuiCol_Button, tavi::ui::colors::accent);
    bool open = ImGui::SmallButton(active ? "Filter *" : "Filter");
    if (active) ImGui::PopStyleColor();
    if (open) ImGui::OpenPopup("##itemfilter");
    drawItemFilterPopup();
    ImGui::SameLine();
    ImGui::Text("%zu items", filteredItems.size());
}

void ModelBrowser::drawItemFilterPopup() {
    if (!ImGui::BeginPopup("##itemfilter")) return;
    ItemFilters& f = filters;
    ImGui::TextUnformatted("Slot / Type");
    ImGui::Separator();

    ImGui::BeginGroup();
    ImGui::TextDisabled("Armor");
    ImGui::Checkbox("Head", &f.head);
    ImGui::Checkbox("Shoulder", &f.shoulder);
    ImGui::Checkbox("Chest", &f.chest);
    ImGui::Checkbox("Shirt", &f.shirt);
    ImGui::Checkbox("Bracers", &f.bracers);
    ImGui::Checkbox("Gloves", &f.gloves);
    ImGui::Checkbox("Belt", &f.belt);
    ImGui::Checkbox("Pants", &f.pants);
    ImGui::Checkbox("Boots", &f.boots);
    ImGui::Checkbox("Cape", &f.cape);
    ImGui::Checkbox("Tabard", &f.tabard);
    ImGui::EndGroup();

    ImGui::SameLine(130.0f);
    ImGui::BeginGroup();
    ImGui::TextDisabled("Weapons");
    ImGui::Checkbox("One-Hand", &f.oneHand);
    ImGui::Checkbox("Two-Hand", &f.twoHand);
    ImGui::Checkbox("Off-Hand", &f.offHand);
    ImGui::Checkbox("Shield", &f.shield);
    ImGui::Checkbox("Ranged", &f.ranged);
    ImGui::Spacing();
    ImGui::TextDisabled("Accessories");
    ImGui::Checkbox("Neck", &f.neck);
    ImGui::Checkbox("Ring", &f.ring);
    ImGui::Checkbox("Trinket", &f.trinket);
    ImGui::Checkbox("Quiver", &f.quiver);
    ImGui::EndGroup();

    ImGui::Spacing();
    ImGui::Separator();
    ImGui::TextUnformatted("Quality");
    ImGui::Separator();
    for (int q = 0; q < 7; ++q) {
        ImGui::PushStyleColor(ImGuiCol_Text, QUALITY_COLORS[q]);
        ImGui::Checkbox(QUALITY_NAMES[q], &f.quality[q]);
        ImGui::PopStyleColor();
    }

    ImGui::Spacing();
    ImGui::Separator();
    if (ImGui::Button("Clear All")) {
        f.clearAll();
        filtersApplied = true;
    }
    ImGui::SameLine();
    if (ImGui::Button("Apply")) {
        filtersApplied = true;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Close")) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void ModelBrowser::drawItemTab() {
    if (!database) {
        ImGui::TextUnformatted("No game data loaded");
        return;
    }
    if (!itemListValid) rebuildItemList();
    if (browserFocused() && !filteredItems.empty()) {
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_DownArrow))) stepItemSelection(+1);
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_UpArrow))) stepItemSelection(-1);
    }
    ImGuiListClipper clipper;
    clipper.Begin(int(filteredItems.size()));
    if (scrollToSelected && selectedItem >= 0) clipper.ForceDisplayRangeByIndices(selectedItem, selectedItem + 1);
    char label[320];
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const kesto::wow::ItemEntry& item = *filteredItems[size_t(i)];
            std::snprintf(label, sizeof(label), "[%u] %s##item%u", item.id, item.name.c_str(), item.id);
            if (ImGui::Selectable(label, i == selectedItem)) loadItemAtIndex(i);
            if (i == selectedItem && scrollToSelected) {
                ImGui::SetScrollHereY(0.5f);
                scrollToSelected = false;
            }
        }
    }
}

}  // namespace kesto::ui

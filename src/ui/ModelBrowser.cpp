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

bool containsCI(const std::string& text, const std::string& needle) {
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
static size_t findSeparator(const std::string& s, size_t start) {
    for (size_t i = start; i < s.size(); ++i)
        if (s[i] == '\\' || s[i] == '/') return i;
    return std::string::npos;
}

static size_t findLastSeparator(const std::string& s) {
    for (size_t i = s.size(); i > 0; --i)
        if (s[i - 1] == '\\' || s[i - 1] == '/') return i - 1;
    return std::string::npos;
}

static bool isModelFileName(const std::string& name) {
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
    root.name = "Root";
}

void ModelBrowser::scanArchives(kesto::wow::MpqChain& chain) {
    std::vector<std::string> list = chain.listAllFiles(isModelFileName);
    // List files usually come sorted already; checking is one pass, sorting many.
    if (!std::is_sorted(list.begin(), list.end())) std::sort(list.begin(), list.end());
    buildTree(list);
    buildModelIndex(std::move(list));  // the list's last use: its strings move into the index
}

// "Creature\Wolf\Wolf.m2" -> "wolf": after the last separator, up to the last '.' after it.
static void lowerStemInto(const std::string& path, std::string& stem) {
    size_t sep = findLastSeparator(path);
    size_t begin = sep == std::string::npos ? 0 : sep + 1;
    size_t dot = path.rfind('.');
    size_t end = (dot == std::string::npos || dot < begin) ? path.size() : dot;
    stem.assign(path, begin, end - begin);
    for (char& c : stem)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');  // ASCII only, as archive names are
}

void ModelBrowser::buildModelIndex(const std::vector<std::string>& paths) {
    modelIndex.clear();
    modelIndex.reserve(paths.size());
    std::string stem;
    for (const std::string& p : paths) {
        lowerStemInto(p, stem);
        modelIndex.insert_or_assign(stem, p);
    }
}

void ModelBrowser::buildModelIndex(std::vector<std::string>&& paths) {
    modelIndex.clear();
    modelIndex.reserve(paths.size());
    std::string stem;
    for (std::string& p : paths) {
        lowerStemInto(p, stem);
        modelIndex.insert_or_assign(stem, std::move(p));
    }
    paths.clear();
}

void ModelBrowser::insertPath(DirNode& node, const std::string& path) {
    DirNode* cur = &node;
    size_t start = 0;
    while (true) {
        size_t sep = findSeparator(path, start);
        if (sep == std::string::npos) break;
        std::string component = path.substr(start, sep - start);
        DirNode* next = nullptr;
        // Searching from the back finds the folder of sorted input at once.
        for (auto it = cur->children.rbegin(); it != cur->children.rend(); ++it) {
            if (!it->isFile && it->name == component) {
                next = &*it;
                break;
            }
        }
        if (!next) {
            cur->children.push_back(DirNode{component, {}, {}, false});
            next = &cur->children.back();
        }
        cur = next;
        start = sep + 1;
    }
    if (start >= path.size()) return;  // the path ends with a separator: a folder only
    cur->children.push_back(DirNode{path.substr(start), path, {}, true});
}

namespace {

// Tree under construction: a flat pool with one hash of folder names per node, so that
// inserting n paths costs O(total length) even for folders holding thousands of entries.
struct BuildNode {
    std::string name;
    std::string fullPath;
    bool isFile = false;
    std::vector<uint32_t> children;
    std::unordered_map<std::string, uint32_t> folders;
};

void convert(std::vector<BuildNode>& pool, uint32_t index, ModelBrowser::DirNode& out) {
    BuildNode& b = pool[index];
    out.children.reserve(b.children.size());
    for (uint32_t c : b.children) {
        BuildNode& child = pool[c];
        out.children.push_back(ModelBrowser::DirNode{std::move(child.name), std::move(child.fullPath), {}, child.isFile});
        if (!child.isFile) convert(pool, c, out.children.back());
    }
}

}  // namespace

void ModelBrowser::buildTree(const std::vector<std::string>& paths) {
    root = DirNode{};
    root.name = "Root";
    std::vector<BuildNode> pool(1);
    pool.reserve(paths.size() + paths.size() / 4 + 16);
    // Folder chain of the previous path: sorted input shares most of it with the next path,
    // so only the components after the first difference are looked up.
    std::vector<std::pair<std::string_view, uint32_t>> chain;
    std::string component;
    // In sorted input that uses one separator, everything below a folder is contiguous, so a
    // component that differs from the previous path's is always a new folder: no lookup needed.
    // ('/' and '\\' both separate, and a mix of them would interleave one folder's entries.)
    const bool sorted = std::is_sorted(paths.begin(), paths.end()) &&
                        std::none_of(paths.begin(), paths.end(),
                                     [](const std::string& p) { return p.find('/') != std::string::npos; });
    for (const std::string& path : paths) {
        uint32_t cur = 0;
        size_t start = 0;
        size_t depth = 0;
        bool sameSoFar = true;
        while (true) {
            size_t sep = findSeparator(path, start);
            if (sep == std::string::npos) break;
            std::string_view part(path.data() + start, sep - start);
            uint32_t next;
            if (sameSoFar && depth < chain.size() && chain[depth].first == part) {
                next = chain[depth].second;
            } else {
                sameSoFar = false;
                component.assign(part);
                auto found = sorted ? pool[cur].folders.end() : pool[cur].folders.find(component);
                if (found != pool[cur].folders.end()) {
                    next = found->second;
                } else {
                    next = uint32_t(pool.size());
                    if (!sorted) pool[cur].folders.emplace(component, next);
                    pool[cur].children.push_back(next);
                    BuildNode folder;
                    folder.name = component;
                    pool.push_back(std::move(folder));
                }
                chain.resize(depth);
                chain.emplace_back(std::string_view(), next);
            }
            chain[depth].first = part;  // views into `path`, refreshed before the next use
            cur = next;
            start = sep + 1;
            ++depth;
        }
        chain.resize(std::min(chain.size(), depth));
        if (start >= path.size()) continue;
        uint32_t file = uint32_t(pool.size());
        pool[cur].children.push_back(file);
        BuildNode leaf;
        leaf.name = path.substr(start);
        leaf.fullPath = path;
        leaf.isFile = true;
        pool.push_back(std::move(leaf));
    }
    convert(pool, 0, root);
    sortTree(root);
}

void ModelBrowser::sortTree(DirNode& node) {
    std::sort(node.children.begin(), node.children.end(), [](const DirNode& a, const DirNode& b) {
        if (a.isFile != b.isFile) return !a.isFile;  // folders first
        return a.name < b.name;
    });
    for (DirNode& child : node.children)
        if (!child.isFile) sortTree(child);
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
    if (selectedNpc >= int(filteredNpcs.size())) selectedNpc = int(filteredNpcs.size()) - 1;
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
    if (selectedItem >= int(filteredItems.size())) selectedItem = int(filteredItems.size()) - 1;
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
    if (onLoadNpc)
        onLoadNpc(path, npc.displayId);
    else if (onLoadModel)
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
        auto found = modelIndex.find(stem);
        if (found == modelIndex.end()) continue;
        if (onLoadItem)
            onLoadItem(found->second, item.id, item.displayId);
        else if (onLoadModel)
            onLoadModel(found->second);
        return;
    }
    // No model file of its own (armour worn on a character): the loader equips it.
    if (onLoadItem) onLoadItem(std::string(), item.id, item.displayId);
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
    ImGui::InputText("##search", searchBuffer, sizeof(searchBuffer));
    if (search != searchBuffer) {
        search = searchBuffer;
        invalidateLists();
    }

    tavi::ui::separator();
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

void ModelBrowser::drawFileTab() {
    for (DirNode& child : root.children) drawTreeNode(child);
}

void ModelBrowser::drawTreeNode(DirNode& node) {
    if (node.isFile) {
        if (!search.empty() && !containsCI(node.name, search)) return;
        if (ImGui::Selectable(node.name.c_str()) && onLoadModel) onLoadModel(node.fullPath);
        return;
    }
    // The node object's address identifies it; names may repeat under different parents.
    if (ImGui::TreeNodeEx(&node, ImGuiTreeNodeFlags_None, "%s", node.name.c_str())) {
        for (DirNode& child : node.children) drawTreeNode(child);
        ImGui::TreePop();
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
            if (ImGui::Selectable(label, i == selectedNpc)) {
                selectedNpc = i;
                loadNpcAtIndex(i);
            }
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
            if (ImGui::Selectable(label, i == selectedItem)) {
                selectedItem = i;
                loadItemAtIndex(i);
            }
            if (i == selectedItem && scrollToSelected) {
                ImGui::SetScrollHereY(0.5f);
                scrollToSelected = false;
            }
        }
    }
}

}  // namespace kesto::ui

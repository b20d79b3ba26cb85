/*
 * Draws the browser panel from the catalogue and turns a click or an arrow key into a call of one
 * of the owner's callbacks. Each frame drawContents() reads the tab and the search text, then
 * draws the chosen tab in a scrolling child region. The NPC and item rows are cached: a changed
 * search only clears their valid flags, and the next draw of that tab rebuilds them. The pick is
 * kept as a kind and an id, while the highlighted position is found again after each rebuild,
 * because positions shift with the filter.
 */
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
// [SECTION] Picking and the lists
//-----------------------------------------------------------------------------

ModelBrowser::ModelBrowser() { title = "Model Browser"; }

// Clearing the flags does not empty the row vectors: they still hold pointers into the previous
// tables, so nothing may read them before the next rebuild.
void ModelBrowser::catalogChanged() {
    pick(Picked::None, 0);
    invalidateLists();
}

// Returns a reference in both cases, hence the static empty list for a null catalogue. The result
// is not cached here; the search text goes to the catalogue on each call.
const std::vector<uint32_t>& ModelBrowser::fileMatches() {
    static const std::vector<uint32_t> NONE;
    return catalog ? catalog->fileMatches(search) : NONE;
}

// Clears the highlights of the other kinds, so at most one list shows a pick. For an NPC or item
// the caller sets the list position itself afterwards, since only it knows the row. With
// Picked::None all three positions become -1.
void ModelBrowser::pick(Picked kind, uint32_t id) {
    picked = kind;
    pickedId = id;
    selectedFile = kind == Picked::File ? int(id) : -1;
    if (kind != Picked::Npc) selectedNpc = -1;
    if (kind != Picked::Item) selectedItem = -1;
}

// Needs a catalogue and a valid index into its models. The highlight is set before the callback
// runs, and the callback gets its own string rather than a view into the file list.
void ModelBrowser::pickFile(uint32_t model) {
    pick(Picked::File, model);
    if (onLoadModel) onLoadModel(std::string(catalog->models[model]));
}

// Only marks the lists stale. Both flags go together because both lists filter by the same search
// text.
void ModelBrowser::invalidateLists() {
    npcListValid = false;
    itemListValid = false;
}

// Finds the picked NPC again by id. If id 77 stood at row 12 and a narrower search leaves it at
// row 3, selectedNpc becomes 3; if it is filtered out, selectedNpc is -1. The pick itself is kept,
// so widening the search brings the highlight back.
void ModelBrowser::rebuildNpcList() {
    filteredNpcs.clear();
    if (catalog) filteredNpcs = catalog->npcs(search);
    npcListValid = true;
    selectedNpc = -1;
    // The kind must be checked first: pickedId may also be a model index or an item id, and an
    // equal number would highlight an unrelated NPC.
    if (picked == Picked::Npc)
        for (size_t i = 0; i < filteredNpcs.size(); ++i)
            if (filteredNpcs[i]->id == pickedId) {
                selectedNpc = int(i);
                break;
            }
}

// Works as rebuildNpcList() does, but the slot and quality filters narrow the result as well as
// the search text.
void ModelBrowser::rebuildItemList() {
    filteredItems.clear();
    if (catalog) filteredItems = catalog->items(search, filters);
    itemListValid = true;
    selectedItem = -1;
    if (picked == Picked::Item)
        for (size_t i = 0; i < filteredItems.size(); ++i)
            if (filteredItems[i]->id == pickedId) {
                selectedItem = int(i);
                break;
            }
}

// An index out of range, an NPC without a model request, or an owner with no usable callback
// leaves the pick as it was. onLoadNpc is preferred because it also carries the display id;
// onLoadModel gets the path alone.
void ModelBrowser::loadNpcAtIndex(int index) {
    if (!catalog || index < 0 || index >= int(filteredNpcs.size())) return;
    const kesto::wow::NpcEntry& npc = *filteredNpcs[size_t(index)];
    const std::optional<kesto::core::ModelRequest> request = catalog->npcRequest(npc);
    if (!request || (!onLoadNpc && !onLoadModel)) return;
    pick(Picked::Npc, npc.id);
    selectedNpc = index;
    if (onLoadNpc)
        onLoadNpc(request->path, request->displayId);
    else
        onLoadModel(request->path);
}

// The item needs its display row before it can become the pick. Without one, onLoadItem still gets
// the ids with an empty path, and the function returns before pick().
void ModelBrowser::loadItemAtIndex(int index) {
    if (!catalog || index < 0 || index >= int(filteredItems.size())) return;
    const kesto::wow::ItemEntry& item = *filteredItems[size_t(index)];
    const kesto::core::ModelRequest request = catalog->itemRequest(item);
    // Without a display row the loader reports what is missing; the pick stays where it was.
    if (!catalog->itemHasDisplay(item)) {
        if (onLoadItem) onLoadItem(std::string(), item.id, item.displayId);
        return;
    }
    // An empty path means nothing to onLoadModel, so only onLoadItem can take it. With a path
    // either callback will do: an owner that set just onLoadModel passes for a real path but stops
    // here for an empty one.
    if (request.path.empty() ? !onLoadItem : (!onLoadItem && !onLoadModel)) return;
    pick(Picked::Item, item.id);
    selectedItem = index;
    if (onLoadItem)
        onLoadItem(request.path, item.id, item.displayId);
    else
        onLoadModel(request.path);
}

// With no row selected (-1), Down gives 0 and Up gives -2, clamped to 0, so both start at the
// first row. At either end the clamp keeps the row and loads it again. The position moves even if
// loadNpcAtIndex() turns the entry down, so the next key press can get past it.
void ModelBrowser::stepNpcSelection(int delta) {
    if (filteredNpcs.empty()) return;
    selectedNpc = std::clamp(selectedNpc + delta, 0, int(filteredNpcs.size()) - 1);
    scrollToSelected = true;
    loadNpcAtIndex(selectedNpc);
}

// Same stepping as for NPCs. A greyed item can be stepped onto and past, although it does not
// become the pick.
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
// Same order as QUALITY_NAMES and as the quality flags of the filters: one index q serves all
// three in the popup.
static const ImVec4 QUALITY_COLORS[7] = {
    {0.62f, 0.62f, 0.62f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f},   {0.12f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.44f, 0.87f, 1.0f},
    {0.64f, 0.21f, 0.93f, 1.0f}, {1.0f, 0.5f, 0.0f, 1.0f}, {0.9f, 0.8f, 0.5f, 1.0f},
};

// The order matters: the tab and the search text are settled first, then the counts above the
// list, then the rows, so that one frame shows one consistent state. The counts and the filter
// button stay outside the child region and do not scroll away with the rows.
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
    // Comparing with the stored text catches any change of the buffer, and leaves the lists alone
    // in frames where nothing was typed.
    if (search != searchBuffer) {
        search = searchBuffer;
        invalidateLists();
    }

    tavi::ui::separator();
    if (activeTab == 0 && !search.empty()) ImGui::Text("%zu files", fileMatches().size());
    const bool tables = catalog && catalog->database;
    if (activeTab == 2 && tables) drawItemFilterHeader();
    // The list is rebuilt here already, before drawNpcTab(), because the count is printed first
    // and must match the rows below it.
    if (activeTab == 1 && tables) {
        if (!npcListValid) rebuildNpcList();
        ImGui::Text("%zu NPCs", filteredNpcs.size());
    }

    // EndChild() must follow even when BeginChild() returns false, so its result is not tested.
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
    if (!catalog) return;
    if (!search.empty()) {
        drawFileMatches();
        return;
    }
    // expand() runs before a folder's child range is read, for the root as for each opened node.
    // Nodes are looked up by index each time, so no reference to an element is held across
    // expand().
    kesto::core::Catalog& c = *catalog;
    std::vector<DirNode>& nodes = c.nodes;
    c.expand(0);
    drawStack.clear();
    drawStack.push_back({0, nodes[0].childBegin});
    // Each stack entry remembers the next child to draw. If the root has children 1 and 2 and only
    // 1 is open, the loop draws node 1, pushes it, draws its contents and pops it, then resumes
    // the root at child 2 and ends with the root's own files.
    while (!drawStack.empty()) {
        const uint32_t folder = drawStack.back().node;
        const uint32_t child = drawStack.back().nextChild;
        if (child < nodes[folder].childEnd) {
            // Advanced before the push below, which changes what back() refers to and may move the
            // stack's storage.
            ++drawStack.back().nextChild;
            const std::string_view name = nodes[child].name;
            // The node's index identifies it; names may repeat under different parents.
            if (ImGui::TreeNodeEx(reinterpret_cast<void*>(uintptr_t(child)), ImGuiTreeNodeFlags_None, "%.*s",
                                  int(name.size()), name.data())) {
                c.expand(child);
                drawStack.push_back({child, nodes[child].childBegin});
            }
            continue;
        }
        drawFolderFiles(folder);
        drawStack.pop_back();
        // Each opened tree node needs one TreePop(). The root was never drawn as a node, so it has
        // none to close.
        if (folder != 0) ImGui::TreePop();
    }
}

// The folder's files are a slice of fileRefs: with fileBegin 40 and fileEnd 43 there are 3 rows,
// and row k = 1 reads fileRefs[41]. Skipping prefixBytes cuts the folder part off the path: with a
// prefix of 6, "World\Tree.m2" is shown as "Tree.m2".
void ModelBrowser::drawFolderFiles(uint32_t node) {
    const std::vector<DirNode>& nodes = catalog->nodes;
    const kesto::wow::FileList& models = catalog->models;
    const std::vector<uint32_t>& fileRefs = catalog->fileRefs;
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
            const char* name = models[model].data() + prefix;
            // Taken before the row is drawn, because Selectable() moves the cursor on to the next
            // line.
            const float textX = ImGui::GetCursorScreenPos().x;
            if (ImGui::Selectable(name, int(model) == selectedFile)) pickFile(model);
            tavi::ui::tooltipIfCut(name, models[model].data(), textX, tavi::ui::visibleRight());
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
            const char* path = catalog->models[model].data();
            const float textX = ImGui::GetCursorScreenPos().x;
            if (ImGui::Selectable(path, int(model) == selectedFile)) pickFile(model);
            tavi::ui::tooltipIfCut(path, path, textX, tavi::ui::visibleRight());
            ImGui::PopID();
        }
    }
}

// True while the browser window or one of its child regions has keyboard focus.
static bool browserFocused() { return ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows); }

// Keys are handled before the rows are drawn, so a step shows in the same frame. Focus in the
// search field counts too, as the check covers the root window and its children.
void ModelBrowser::drawNpcTab() {
    if (!catalog || !catalog->database) {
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
    // The clipper submits only visible rows. A row reached by keyboard may lie outside them, and
    // then SetScrollHereY() below would not run for it, so it is forced into the range.
    if (scrollToSelected && selectedNpc >= 0) clipper.ForceDisplayRangeByIndices(selectedNpc, selectedNpc + 1);
    char label[320];
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const kesto::wow::NpcEntry& npc = *filteredNpcs[size_t(i)];
            // ImGui hides the text from "##" on but uses it for the row's identity. A very long
            // name is cut to fit the buffer.
            std::snprintf(label, sizeof(label), "[%u] %s##npc%u", npc.id, npc.name.c_str(), npc.id);
            if (ImGui::Selectable(label, i == selectedNpc)) loadNpcAtIndex(i);
            // Centres the row once and clears the request; left set, it would pull the list back
            // each frame and defeat the mouse wheel.
            if (i == selectedNpc && scrollToSelected) {
                ImGui::SetScrollHereY(0.5f);
                scrollToSelected = false;
            }
        }
    }
}

// The checkboxes write straight into the filters, but the list follows only at a rebuild. Apply
// and Clear All ask for one through filtersApplied, which is consumed here on the next frame; a
// changed search causes one as well.
void ModelBrowser::drawItemFilterHeader() {
    if (filtersApplied || !itemListValid) {
        filtersApplied = false;
        rebuildItemList();
    }
    // Held in a local so that the colour push and pop stay paired. The pop comes before the popup
    // is drawn, which keeps the accent off the popup's own buttons.
    bool active = filters.anySlotActive() || filters.anyQualityActive();
    if (active) ImGui::PushStyleColor(ImGuiCol_Button, tavi::ui::colors::accent);
    bool open = ImGui::SmallButton(active ? "Filter *" : "Filter");
    if (active) ImGui::PopStyleColor();
    if (open) ImGui::OpenPopup("##itemfilter");
    drawItemFilterPopup();
    ImGui::SameLine();
    ImGui::Text("%zu items", filteredItems.size());
}

// EndPopup() may be called only when BeginPopup() returned true, hence the early return while the
// popup is closed.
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
    // Clear All rebuilds the list but leaves the popup open for a new choice. Close shuts it
    // without asking for a rebuild and leaves the ticks as they are.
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

// Follows drawNpcTab() in its key handling, forced row and one-time scroll; the difference is the
// greyed rows.
void ModelBrowser::drawItemTab() {
    if (!catalog || !catalog->database) {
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
            // Greyed, not hidden: picking it still says what is missing.
            const bool showable = catalog->itemHasDisplay(item);
            // showable is read once per row, so the push here and the pop after the row agree even
            // though a click runs the owner's callback in between.
            if (!showable) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
            if (ImGui::Selectable(label, i == selectedItem)) loadItemAtIndex(i);
            if (!showable) ImGui::PopStyleColor();
            if (i == selectedItem && scrollToSelected) {
                ImGui::SetScrollHereY(0.5f);
                scrollToSelected = false;
            }
        }
    }
}

}  // namespace kesto::ui

// The model browser over the catalogue of a small game folder made with the builders: the
// scanned tree, the NPC and item lists, filters, selection and keyboard steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "builders/DbcBuilder.h"
#include "builders/DbcLayouts.h"
#include "builders/MpqBuilder.h"
#include "support/ImGuiDriver.h"
#include "support/TestSupport.h"
#include "ui/ModelBrowser.h"
#include "wow/GameDatabase.h"
#include "wow/MpqChain.h"

using kesto::ui::ModelBrowser;
using qvtest::DbcBuilder;
using qvtest::MpqBuilder;
using qvtest::str;
namespace L = qvtest::dbc_layouts;

namespace {

// A folder's entries as the tab shows them: sub-folders ("name/") then files.
std::vector<std::string> names(kesto::core::Catalog& b, uint32_t node) {
    b.expand(node);
    const kesto::core::Catalog::DirNode n = b.nodes[node];
    std::vector<std::string> out;
    for (uint32_t c = n.childBegin; c < n.childEnd; ++c) out.push_back(std::string(b.nodes[c].name) + "/");
    for (uint32_t f = n.fileBegin; f < n.fileEnd; ++f) out.emplace_back(b.models[b.fileRefs[f]].substr(n.prefixBytes));
    return out;
}

// The folder reached from the root through the named sub-folders.
uint32_t folder(kesto::core::Catalog& b, std::initializer_list<std::string_view> path) {
    uint32_t node = 0;
    for (std::string_view name : path) {
        b.expand(node);
        uint32_t next = node;
        for (uint32_t c = b.nodes[node].childBegin; c < b.nodes[node].childEnd; ++c)
            if (b.nodes[c].name == name) next = c;
        EXPECT_NE(next, node) << "no folder " << name;
        node = next;
    }
    return node;
}

// The whole tree, every folder opened: "Name/{...}" for folders, file names, space-separated.
std::string dump(kesto::core::Catalog& b, uint32_t node = 0) {
    b.expand(node);
    std::string out = std::string(b.nodes[node].name) + "/{";
    const kesto::core::Catalog::DirNode n = b.nodes[node];
    for (uint32_t c = n.childBegin; c < n.childEnd; ++c) out += dump(b, c) + " ";
    for (uint32_t f = n.fileBegin; f < n.fileEnd; ++f)
        out += std::string(b.models[b.fileRefs[f]].substr(n.prefixBytes)) + " ";
    return out + "}";
}

// A game folder with two creature models, one NPC display chain and item displays; the
// database's built-in lists are replaced by the entries each test needs.
class BrowserFixture : public ::testing::Test {
protected:
    void SetUp() override {
        DbcBuilder modelData(L::CreatureModelData::FIELDS);
        modelData.row({7, 0, str("Creature\\Wolf\\Wolf.mdx")});
        DbcBuilder display(L::CreatureDisplayInfo::FIELDS);
        display.row({100, 7});
        DbcBuilder items(L::ItemDisplayInfo::FIELDS);
        items.row({500, str("Sword_1H_A.MDX"), str("")});
        items.row({501, str(""), str("")});
        items.row({502, str("Missing.mdx"), str("Shield_B.mdx")});
        ASSERT_TRUE(MpqBuilder(dir.str() + "/a.MPQ")
                        .add(L::CreatureModelData::PATH, modelData.bytes())
                        .add(L::CreatureDisplayInfo::PATH, display.bytes())
                        .add(L::ItemDisplayInfo::PATH, items.bytes())
                        .add("Creature\\Wolf\\Wolf.m2", "x")
                        .add("Item\\ObjectComponents\\Weapon\\Sword_1H_A.m2", "x")
                        .add("Item\\ObjectComponents\\Shield\\Shield_B.M2", "x")
                        .write());
        // Written before any archive is opened: writing one while another is open through
        // StormLib breaks later reads of the open one.
        ASSERT_TRUE(MpqBuilder(dir.str() + "/b.MPQ").add("Creature\\Wolf\\Wolf.m2", "y").add("Creature\\Wolf\\Wolf.blp", "z").write());
        ASSERT_TRUE(chain.addArchive(dir.str() + "/a.MPQ"));
        ASSERT_TRUE(db.load(chain));
        db.npcs.clear();
        db.items.clear();
        catalog.database = &db;
        catalog.scanArchives(chain);
        browser.catalog = &catalog;
        browser.onLoadModel = [this](const std::string& p) { calls.push_back("model " + p); };
        browser.onLoadNpc = [this](const std::string& p, uint32_t d) { calls.push_back("npc " + p + " " + std::to_string(d)); };
        browser.onLoadItem = [this](const std::string& p, uint32_t i, uint32_t d) {
            calls.push_back("item " + p + " " + std::to_string(i) + " " + std::to_string(d));
        };
    }

    kesto::wow::ItemEntry item(uint32_t id, const char* name, uint32_t displayId, uint32_t quality, uint32_t inv) {
        kesto::wow::ItemEntry e;
        e.id = id;
        e.name = name;
        e.displayId = displayId;
        e.quality = quality;
        e.inventoryType = inv;
        return e;
    }
    kesto::wow::NpcEntry npc(uint32_t id, uint32_t displayId, const char* name) {
        kesto::wow::NpcEntry e;
        e.id = id;
        e.displayId = displayId;
        e.name = name;
        return e;
    }
    std::vector<uint32_t> itemIds() {
        browser.rebuildItemList();
        std::vector<uint32_t> ids;
        for (auto* e : browser.filteredItems) ids.push_back(e->id);
        return ids;
    }

    qvtest::TempDir dir;
    kesto::wow::MpqChain chain;
    kesto::wow::GameDatabase db;
    kesto::core::Catalog catalog;
    ModelBrowser browser;
    std::vector<std::string> calls;
};

}  // namespace

TEST_F(BrowserFixture, ScanListsOnlyModelsOnceAndIndexesLowerCaseStems) {
    // A second archive repeating a path adds no second tree entry.
    ASSERT_TRUE(chain.addArchive(dir.str() + "/b.MPQ"));
    catalog.scanArchives(chain);
    EXPECT_EQ(names(catalog, 0), (std::vector<std::string>{"Creature/", "Item/"}));
    EXPECT_EQ(names(catalog, folder(catalog, {"Creature", "Wolf"})), (std::vector<std::string>{"Wolf.m2"}));
    EXPECT_EQ(catalog.findModel("shield_b").value_or("-"), "Item\\ObjectComponents\\Shield\\Shield_B.M2");
    EXPECT_EQ(catalog.modelIndex.size(), 3u);
}

TEST_F(BrowserFixture, NpcListSkipsMissingDisplaysAndLoadsWithM2Path) {
    db.npcs = {npc(3, 999, "Ghost"), npc(30, 100, "Forest Wolf"), npc(31, 100, "Old Wolf")};
    browser.rebuildNpcList();
    ASSERT_EQ(browser.filteredNpcs.size(), 2u);
    EXPECT_EQ(browser.filteredNpcs[0]->id, 30u);

    browser.loadNpcAtIndex(0);
    browser.loadNpcAtIndex(5);  // outside the list: ignored
    EXPECT_EQ(calls, (std::vector<std::string>{"npc Creature\\Wolf\\Wolf.m2 100"}));

    strcpy(browser.searchBuffer, "OLD");
    browser.search = "old";
    browser.rebuildNpcList();
    ASSERT_EQ(browser.filteredNpcs.size(), 1u);
    EXPECT_EQ(browser.filteredNpcs[0]->id, 31u);
}

TEST_F(BrowserFixture, ArrowKeysClampAtTheEndsAndReloadTheSelection) {
    db.npcs = {npc(30, 100, "Wolf A"), npc(31, 100, "Wolf B")};
    browser.rebuildNpcList();
    browser.stepNpcSelection(-1);  // Up with nothing selected: the first entry
    browser.stepNpcSelection(-1);  // Up on the first entry keeps it and loads it again
    EXPECT_EQ(browser.selectedNpc, 0);
    browser.stepNpcSelection(+1);
    browser.stepNpcSelection(+1);
    EXPECT_EQ(browser.selectedNpc, 1);
    EXPECT_EQ(calls.size(), 4u);
    EXPECT_TRUE(browser.scrollToSelected);

    // The shown NPC is not in a list of other NPCs: nothing is highlighted.
    browser.search = "A";
    browser.rebuildNpcList();
    EXPECT_EQ(browser.selectedNpc, -1);
}

TEST_F(BrowserFixture, ItemsResolveModelsThroughTheStemIndex) {
    db.items = {item(1, "Sword", 500, 1, 13), item(2, "Chest", 501, 1, 5), item(3, "Shield", 502, 1, 14),
                item(4, "Lost", 999, 1, 13)};
    browser.rebuildItemList();
    browser.loadItemAtIndex(0);  // "Sword_1H_A.MDX" finds the .m2 through its lower-case stem
    browser.loadItemAtIndex(1);  // no model: handed over with an empty path
    browser.loadItemAtIndex(2);  // left model missing, right model found
    browser.loadItemAtIndex(3);  // no display row: handed over too, so that the loader reports it
    EXPECT_EQ(calls, (std::vector<std::string>{"item Item\\ObjectComponents\\Weapon\\Sword_1H_A.m2 1 500", "item  2 501",
                                               "item Item\\ObjectComponents\\Shield\\Shield_B.M2 3 502",
                                               "item  4 999"}));
}

TEST_F(BrowserFixture, ItemListHidesOldAndDeprecatedAndAppliesFilters) {
    db.items = {
        item(1, "OLD Axe", 1, 4, 21),        item(2, "Deprecated Bow", 1, 4, 15), item(3, "Bow", 1, 2, 15),
        item(4, "Throwing Knife", 1, 4, 25), item(5, "Wand", 1, 1, 26),          item(6, "Helm", 1, 4, 1),
        item(7, "Gold Ring", 1, 3, 11),        item(8, "Odd quality", 1, 9, 1),
    };
    EXPECT_EQ(itemIds(), (std::vector<uint32_t>{3, 4, 5, 6, 7, 8}));

    browser.filters.ranged = true;
    EXPECT_EQ(itemIds(), (std::vector<uint32_t>{3, 4, 5}));

    browser.filters.clearAll();
    browser.filters.quality[4] = true;  // Epic
    EXPECT_EQ(itemIds(), (std::vector<uint32_t>{4, 6}));

    browser.filters.head = true;
    EXPECT_EQ(itemIds(), (std::vector<uint32_t>{6}));

    browser.filters.clearAll();
    browser.search = "old";
    EXPECT_EQ(itemIds(), (std::vector<uint32_t>{7}));  // "OLD Axe" stays hidden whatever the search
}

TEST(ItemFilters, ClearAllResetsEveryFlag) {
    ModelBrowser::ItemFilters f;
    f.quiver = true;
    f.quality[6] = true;
    EXPECT_TRUE(f.anySlotActive());
    EXPECT_TRUE(f.anyQualityActive());
    f.clearAll();
    EXPECT_FALSE(f.anySlotActive());
    EXPECT_FALSE(f.anyQualityActive());
}

// Through real interface frames: the NPCs tab, a click on the first row, then the arrow keys
// while the list has focus.
TEST_F(BrowserFixture, NpcTabClickAndArrowKeysLoadThroughTheCallback) {
    db.npcs = {npc(30, 100, "Wolf A"), npc(31, 100, "Wolf B"), npc(32, 100, "Wolf C")};
    qvtest::ImGuiDriver ui([&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(280, 600));
        ImGui::Begin("Hierarchy");
        browser.drawContents();
        ImGui::End();
    });
    constexpr int KEY_UP = 10, KEY_DOWN = 11;
    ImGui::GetIO().KeyMap[ImGuiKey_UpArrow] = KEY_UP;
    ImGui::GetIO().KeyMap[ImGuiKey_DownArrow] = KEY_DOWN;
    ui.frames(2);
    ImGuiWindow* hierarchy = qvtest::ImGuiDriver::window("Hierarchy");
    ASSERT_TRUE(hierarchy);
    ImGuiID tabBar = qvtest::ImGuiDriver::idOf(hierarchy, "##browsertabs");
    ASSERT_TRUE(ui.click(hierarchy, ImHashStr("NPCs", 0, tabBar)));
    EXPECT_EQ(browser.activeTab, 1);

    ImGuiWindow* list = qvtest::ImGuiDriver::childWindow(hierarchy, "##tabcontent");
    ASSERT_TRUE(list);
    ASSERT_TRUE(ui.click(list, qvtest::ImGuiDriver::idOf(list, "[30] Wolf A##npc30")));
    EXPECT_EQ(browser.selectedNpc, 0);
    ui.press(KEY_DOWN);
    ui.press(KEY_DOWN);
    ui.press(KEY_DOWN);  // already on the last entry
    EXPECT_EQ(browser.selectedNpc, 2);
    ui.press(KEY_UP);
    EXPECT_EQ(browser.selectedNpc, 1);
    EXPECT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls.back(), "npc Creature\\Wolf\\Wolf.m2 100");
}

namespace {

// The browser in a Hierarchy window of its own, driven through real interface frames.
struct BrowserWindow {
    static constexpr int KEY_UP = 10, KEY_DOWN = 11, KEY_SPACE = 12;

    explicit BrowserWindow(ModelBrowser& b)
        : ui([&b] {
              ImGui::SetNextWindowPos(ImVec2(0, 0));
              ImGui::SetNextWindowSize(ImVec2(280, 600));
              ImGui::Begin("Hierarchy");
              b.drawContents();
              ImGui::End();
          }) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_UpArrow] = KEY_UP;
        io.KeyMap[ImGuiKey_DownArrow] = KEY_DOWN;
        io.KeyMap[ImGuiKey_Space] = KEY_SPACE;  // keyboard navigation asks for it
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;  // as the program runs
        ui.frames(2);
        hierarchy = qvtest::ImGuiDriver::window("Hierarchy");
    }
    bool tab(const char* name) {
        return ui.click(hierarchy, ImHashStr(name, 0, qvtest::ImGuiDriver::idOf(hierarchy, "##browsertabs")));
    }
    ImGuiWindow* list() { return qvtest::ImGuiDriver::childWindow(hierarchy, "##tabcontent"); }
    bool clickRow(const char* label, std::optional<int> id = std::nullopt) {
        ImGuiWindow* w = list();
        return w && ui.click(w, qvtest::ImGuiDriver::idOf(w, label, id));
    }
    // Clicks into the search box and replaces its text by typing.
    bool search(const char* text) {
        if (!ui.click(hierarchy, qvtest::ImGuiDriver::idOf(hierarchy, "##search"))) return false;
        ui.press(qvtest::ImGuiDriver::KEY_END);
        for (int i = 0; i < 16; ++i) ui.press(qvtest::ImGuiDriver::KEY_BACKSPACE);
        ui.type(text);
        ui.frames(2);
        return true;
    }

    qvtest::ImGuiDriver ui;
    ImGuiWindow* hierarchy = nullptr;
};

}  // namespace

// After a search or a filter the lists highlight the entry that is shown wherever it now sits,
// or nothing when it is not listed (they used to highlight whatever took its old position).
TEST_F(BrowserFixture, HighlightFollowsTheShownEntryThroughSearchAndFilters) {
    db.npcs = {npc(30, 100, "Wolf A"), npc(31, 100, "Bear B"), npc(32, 100, "Wolf C"), npc(33, 100, "Bear D")};
    db.items = {item(1, "Sword", 500, 1, 13), item(2, "Axe", 500, 4, 13), item(3, "Shield", 502, 4, 14)};
    BrowserWindow w(browser);
    ASSERT_TRUE(w.hierarchy);
    ASSERT_TRUE(w.tab("NPCs"));
    ASSERT_TRUE(w.clickRow("[31] Bear B##npc31"));
    auto highlightedNpc = [&] {
        return browser.selectedNpc < 0 ? 0u : browser.filteredNpcs[size_t(browser.selectedNpc)]->id;
    };
    struct Step {
        const char* search;
        uint32_t highlighted;  // 0: none
    };
    for (const Step& s : {Step{"wolf", 0}, Step{"bear", 31}, Step{"", 31}, Step{"B", 31}}) {
        ASSERT_TRUE(w.search(s.search));
        EXPECT_EQ(highlightedNpc(), s.highlighted)
            << "search '" << s.search << "' in the box: '" << browser.searchBuffer << "'";
    }

    ASSERT_TRUE(w.search(""));
    ASSERT_TRUE(w.tab("Items"));
    ASSERT_TRUE(w.clickRow("[2] Axe##item2"));
    EXPECT_EQ(browser.selectedItem, 1);
    browser.filters.quality[4] = true;  // Epic, as the filter popup's Apply leaves it
    browser.filtersApplied = true;
    w.ui.frames(2);
    ASSERT_EQ(browser.filteredItems.size(), 2u);
    EXPECT_EQ(browser.selectedItem, 0) << "Axe is now first";

    // An NPC shown instead: no item stays highlighted, and the NPC list marks it again.
    ASSERT_TRUE(w.tab("NPCs"));
    ASSERT_TRUE(w.clickRow("[33] Bear D##npc33"));
    EXPECT_EQ(browser.selectedItem, -1);
    EXPECT_EQ(highlightedNpc(), 33u);
    // A file shown: neither list highlights anything.
    ASSERT_TRUE(w.tab("Files"));
    ASSERT_TRUE(w.search("wolf"));
    const auto wolf = catalog.findModel("wolf");
    ASSERT_TRUE(wolf);
    const int model = int(catalog.modelIndex.find(catalog.models, "wolf").value());
    ASSERT_TRUE(w.clickRow(wolf->data(), model));
    EXPECT_EQ(browser.selectedFile, model);
    EXPECT_EQ(browser.selectedNpc, -1);
    EXPECT_EQ(browser.selectedItem, -1);
    EXPECT_EQ(calls.back(), "model Creature\\Wolf\\Wolf.m2");
}

// An item whose display row is missing is greyed (nothing of it can be shown) but stays in the
// list, where picking it still says what is missing.
TEST_F(BrowserFixture, ItemsWithoutADisplayRowAreGreyed) {
    db.items = {item(1, "Sword", 500, 1, 13), item(4, "Lost", 999, 1, 13)};
    BrowserWindow w(browser);
    ASSERT_TRUE(w.tab("Items"));
    ImGuiWindow* list = w.list();
    ASSERT_TRUE(list);
    const ImU32 plain = ImGui::GetColorU32(ImGuiCol_Text), greyed = ImGui::GetColorU32(ImGuiCol_TextDisabled);
    ASSERT_NE(plain, greyed);
    const struct {
        const char* label;
        ImU32 colour, notColour;
    } rows[] = {{"[1] Sword##item1", plain, greyed}, {"[4] Lost##item4", greyed, plain}};
    for (const auto& r : rows) {
        const std::optional<ImRect> row = w.ui.hoverRect(list, qvtest::ImGuiDriver::idOf(list, r.label));
        ASSERT_TRUE(row) << r.label;
        std::set<ImU32> colours;  // of the glyphs drawn in the row, the mouse away from it
        for (const ImDrawVert& v : list->DrawList->VtxBuffer)
            if (row->Contains(v.pos)) colours.insert(v.col);
        EXPECT_TRUE(colours.count(r.colour)) << r.label;
        EXPECT_FALSE(colours.count(r.notColour)) << r.label;
    }
    ASSERT_TRUE(w.clickRow("[4] Lost##item4"));
    EXPECT_EQ(calls.back(), "item  4 999");
}

// Searching in the Files tab lists every matching model by its full path (folders used to stay
// collapsed, so no match could be seen); clearing the search brings the tree back.
TEST_F(BrowserFixture, FilesTabSearchListsMatchingPaths) {
    BrowserWindow w(browser);
    ASSERT_TRUE(w.search("s"));  // "Sword_1H_A.m2" and "Shield_B.M2", not "Wolf.m2"
    std::vector<std::string> listed;
    for (uint32_t m : browser.fileMatches()) listed.emplace_back(catalog.models[m]);
    EXPECT_EQ(listed, (std::vector<std::string>{"Item\\ObjectComponents\\Shield\\Shield_B.M2",
                                                "Item\\ObjectComponents\\Weapon\\Sword_1H_A.m2"}));
    const int shield = int(catalog.modelIndex.find(catalog.models, "shield_b").value());
    ASSERT_TRUE(w.clickRow("Item\\ObjectComponents\\Shield\\Shield_B.M2", shield));
    EXPECT_EQ(calls, (std::vector<std::string>{"model Item\\ObjectComponents\\Shield\\Shield_B.M2"}));
    const int wolf = int(catalog.modelIndex.find(catalog.models, "wolf").value());
    EXPECT_FALSE(w.clickRow("Creature\\Wolf\\Wolf.m2", wolf));

    ASSERT_TRUE(w.search(""));
    EXPECT_FALSE(w.clickRow("Item\\ObjectComponents\\Shield\\Shield_B.M2", shield)) << "the tree is back, collapsed";
}

// A file row cut off at the Hierarchy's edge shows the file's whole archive path when hovered,
// in the tree (whose rows show the file name alone) and in the search results; a row that fits
// shows none.
TEST_F(BrowserFixture, FileRowsCutOffAtTheEdgeShowTheWholePathInATooltip) {
    float width = 120;  // the file names three folders deep run past the edge
    qvtest::ImGuiDriver ui([&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(width, 600));
        ImGui::Begin("Hierarchy");
        browser.drawContents();
        ImGui::End();
    });
    ui.frames(2);
    ImGuiWindow* list = qvtest::ImGuiDriver::childWindow(qvtest::ImGuiDriver::window("Hierarchy"), "##tabcontent");
    ASSERT_TRUE(list);
    // The tooltip's text width while the row is hovered; 0 for none.
    auto tooltipOver = [&](ImGuiID row) {
        EXPECT_TRUE(ui.find(list, row)) << "the row is not on screen";
        ui.frame();
        const ImGuiWindow* tip = qvtest::ImGuiDriver::window("##Tooltip_00");
        return tip && tip->Active ? tip->ContentSize.x : 0.0f;
    };
    // A folder row of the tree: its node index under the ID of the folder row that holds it.
    auto folderRow = [](uint32_t node, ImGuiID holder) {
        const void* ptr = reinterpret_cast<const void*>(uintptr_t(node));
        return ImHashData(&ptr, sizeof ptr, holder);
    };
    auto fileRow = [&](const char* name, const char* whole, ImGuiID holder) {
        const int model = int(catalog.modelIndex.find(catalog.models, whole).value());
        return ImHashStr(name, 0, ImHashData(&model, sizeof model, holder));
    };

    const ImGuiID item = folderRow(folder(catalog, {"Item"}), list->ID);
    const ImGuiID parts = folderRow(folder(catalog, {"Item", "ObjectComponents"}), item);
    const ImGuiID weapon = folderRow(folder(catalog, {"Item", "ObjectComponents", "Weapon"}), parts);
    const ImGuiID creature = folderRow(folder(catalog, {"Creature"}), list->ID);
    const ImGuiID wolf = folderRow(folder(catalog, {"Creature", "Wolf"}), creature);
    for (ImGuiID open : {item, parts, weapon, creature, wolf}) ASSERT_TRUE(ui.click(list, open));
    const char* sword = "Item\\ObjectComponents\\Weapon\\Sword_1H_A.m2";
    EXPECT_NEAR(tooltipOver(fileRow("Sword_1H_A.m2", "sword_1h_a", weapon)), ImGui::CalcTextSize(sword).x, 1.0f);
    EXPECT_EQ(tooltipOver(fileRow("Wolf.m2", "wolf", wolf)), 0.0f) << "the row fits";

    width = 280;  // wide enough for the wolf's whole path, not for the sword's
    ImGuiWindow* hierarchy = qvtest::ImGuiDriver::window("Hierarchy");
    ASSERT_TRUE(ui.click(hierarchy, qvtest::ImGuiDriver::idOf(hierarchy, "##search")));
    ui.type(".");  // every file, by its whole path
    ui.frames(2);
    auto resultRow = [&](const char* whole, const char* stem) {
        const int model = int(catalog.modelIndex.find(catalog.models, stem).value());
        return ImHashStr(whole, 0, ImHashData(&model, sizeof model, list->ID));
    };
    EXPECT_NEAR(tooltipOver(resultRow(sword, "sword_1h_a")), ImGui::CalcTextSize(sword).x, 1.0f);
    EXPECT_EQ(tooltipOver(resultRow("Creature\\Wolf\\Wolf.m2", "wolf")), 0.0f) << "the row fits";
}

// Up and Down in the search box step the list and leave the typing focus in the box (keyboard
// navigation used to carry it to the "Files" tab, and later keys were lost).
TEST_F(BrowserFixture, ArrowKeysInTheSearchBoxKeepTheTyping) {
    db.npcs = {npc(30, 100, "Wolf A"), npc(31, 100, "Wolf B"), npc(32, 100, "Bear C")};
    BrowserWindow w(browser);
    ASSERT_TRUE(w.tab("NPCs"));
    ASSERT_TRUE(w.search("Wo"));
    const ImGuiID field = qvtest::ImGuiDriver::idOf(w.hierarchy, "##search");
    w.ui.press(BrowserWindow::KEY_DOWN);
    w.ui.press(BrowserWindow::KEY_DOWN);
    EXPECT_EQ(browser.selectedNpc, 1);
    EXPECT_EQ(GImGui->ActiveId, field);
    w.ui.type("lf B");
    w.ui.press(BrowserWindow::KEY_UP);
    w.ui.type("!");
    EXPECT_STREQ(browser.searchBuffer, "Wolf B!");
    EXPECT_EQ(GImGui->ActiveId, field);
    EXPECT_EQ(browser.activeTab, 1);
}

// The model browser's folder tree, model index, NPC and item lists, filters and selection,
// over a small game folder made with the builders (no drawing).
#include <gtest/gtest.h>

#include <algorithm>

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

using kesto::ui::containsCI;
using kesto::ui::ModelBrowser;
using qvtest::DbcBuilder;
using qvtest::MpqBuilder;
using qvtest::str;
namespace L = qvtest::dbc_layouts;

namespace {

std::vector<std::string> names(const ModelBrowser::DirNode& node) {
    std::vector<std::string> out;
    for (const auto& c : node.children) out.push_back(c.name + (c.isFile ? "" : "/"));
    return out;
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
        browser.database = &db;
        browser.scanArchives(chain);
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
    ModelBrowser browser;
    std::vector<std::string> calls;
};

}  // namespace

TEST(ContainsCI, MatchesIgnoringAsciiCase) {
    struct Case {
        const char* text;
        const char* needle;
        bool found;
    } cases[] = {
        {"Forest Spider", "spider", true}, {"Forest Spider", "FOREST", true}, {"abc", "", true},
        {"", "", true},                    {"", "a", false},                  {"ab", "abc", false},
        {"Wolf", "wolv", false},
    };
    for (const auto& c : cases) EXPECT_EQ(containsCI(c.text, c.needle), c.found) << c.text << " / " << c.needle;
}

TEST(ModelBrowserTree, FoldersFirstByteOrderAndCaseDistinctFolders) {
    ModelBrowser b;
    b.buildTree({"Root\\A.m2", "Root\\Z\\x.m2", "Root\\z\\y.m2", "Root\\B.m2", "Top.m2", "Root\\Empty\\"});
    ASSERT_EQ(names(b.root), (std::vector<std::string>{"Root/", "Top.m2"}));
    const auto& r = b.root.children[0];
    // Folders come before files, each kind in byte order; "Z" and "z" stay apart.
    EXPECT_EQ(names(r), (std::vector<std::string>{"Empty/", "Z/", "z/", "A.m2", "B.m2"}));
    EXPECT_TRUE(r.children[0].children.empty());
    EXPECT_EQ(r.children[1].children[0].fullPath, "Root\\Z\\x.m2");
}

TEST(ModelBrowserTree, InsertPathReusesFoldersAndSplitsBothSeparators) {
    ModelBrowser::DirNode root;
    ModelBrowser::insertPath(root, "A\\B/c.m2");
    ModelBrowser::insertPath(root, "A/B\\d.m2");
    ASSERT_EQ(root.children.size(), 1u);
    ASSERT_EQ(root.children[0].children.size(), 1u);
    EXPECT_EQ(names(root.children[0].children[0]), (std::vector<std::string>{"c.m2", "d.m2"}));
}

TEST_F(BrowserFixture, ScanListsOnlyModelsOnceAndIndexesLowerCaseStems) {
    // A second archive repeating a path adds no second tree entry.
    ASSERT_TRUE(chain.addArchive(dir.str() + "/b.MPQ"));
    browser.scanArchives(chain);
    EXPECT_EQ(names(browser.root), (std::vector<std::string>{"Creature/", "Item/"}));
    EXPECT_EQ(names(browser.root.children[0].children[0]), (std::vector<std::string>{"Wolf.m2"}));
    EXPECT_EQ(browser.modelIndex.at("shield_b"), "Item\\ObjectComponents\\Shield\\Shield_B.M2");
    EXPECT_EQ(browser.modelIndex.count("wolf"), 1u);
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

    // A shorter list clamps the selection.
    browser.search = "A";
    browser.rebuildNpcList();
    EXPECT_EQ(browser.selectedNpc, 0);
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

namespace {
bool sameTree(const ModelBrowser::DirNode& a, const ModelBrowser::DirNode& b) {
    if (a.name != b.name || a.fullPath != b.fullPath || a.isFile != b.isFile || a.children.size() != b.children.size())
        return false;
    for (size_t i = 0; i < a.children.size(); ++i)
        if (!sameTree(a.children[i], b.children[i])) return false;
    return true;
}
}  // namespace

// buildTree reuses the previous path's folders; any order must give insertPath's tree.
TEST(ModelBrowserTree, BuildTreeMatchesInsertPathInAnyOrder) {
    const std::vector<std::string> paths = {
        "A\\B\\C\\x.m2", "A\\B\\y.m2",   "A\\b\\C\\x.m2", "A\\B\\C\\z.m2", "B\\x.m2",    "A\\B\\C\\D\\w.m2",
        "A/B/C/v.m2",    "A0\\y.m2",     "A\\B\\C\\x.m2", "A\\x.m2",      "A\\B\\Cx\\q.m2", "A\\B\\C\\D\\", "r.m2",
    };
    ModelBrowser::DirNode reference;
    for (const auto& p : paths) ModelBrowser::insertPath(reference, p);
    ModelBrowser::sortTree(reference);
    for (int rotation = 0; rotation < int(paths.size()); ++rotation) {
        std::vector<std::string> order(paths.begin() + rotation, paths.end());
        order.insert(order.end(), paths.begin(), paths.begin() + rotation);
        ModelBrowser b;
        b.buildTree(order);
        reference.name = "Root";
        EXPECT_TRUE(sameTree(b.root, reference)) << "rotation " << rotation;
    }
    // Sorted input takes the path without name lookups, unless a '/' could interleave folders.
    std::vector<std::string> sorted = paths;
    std::sort(sorted.begin(), sorted.end());
    ModelBrowser b;
    b.buildTree(sorted);
    EXPECT_TRUE(sameTree(b.root, reference)) << "sorted, mixed separators";
    std::vector<std::string> backslashOnly;
    ModelBrowser::DirNode backslashReference;
    backslashReference.name = "Root";
    for (const auto& p : sorted)
        if (p.find('/') == std::string::npos) {
            backslashOnly.push_back(p);
            ModelBrowser::insertPath(backslashReference, p);
        }
    ModelBrowser::sortTree(backslashReference);
    b.buildTree(backslashOnly);
    EXPECT_TRUE(sameTree(b.root, backslashReference)) << "sorted, backslashes only";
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

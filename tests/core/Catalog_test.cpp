// The catalogue's folder tree and model index: folders first in byte order, one folder for
// both separators, one tree for any input order, hostile depths, and stems without case.
#include "core/Catalog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using kesto::core::Catalog;
using kesto::core::containsCI;

namespace {

// A folder's entries as the tab shows them: sub-folders ("name/") then files.
std::vector<std::string> names(Catalog& b, uint32_t node) {
    b.expand(node);
    const Catalog::DirNode n = b.nodes[node];
    std::vector<std::string> out;
    for (uint32_t c = n.childBegin; c < n.childEnd; ++c) out.push_back(std::string(b.nodes[c].name) + "/");
    for (uint32_t f = n.fileBegin; f < n.fileEnd; ++f) out.emplace_back(b.models[b.fileRefs[f]].substr(n.prefixBytes));
    return out;
}

// The folder reached from the root through the named sub-folders.
uint32_t folder(Catalog& b, std::initializer_list<std::string_view> path) {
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
std::string dump(Catalog& b, uint32_t node = 0) {
    b.expand(node);
    std::string out = std::string(b.nodes[node].name) + "/{";
    const Catalog::DirNode n = b.nodes[node];
    for (uint32_t c = n.childBegin; c < n.childEnd; ++c) out += dump(b, c) + " ";
    for (uint32_t f = n.fileBegin; f < n.fileEnd; ++f)
        out += std::string(b.models[b.fileRefs[f]].substr(n.prefixBytes)) + " ";
    return out + "}";
}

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

TEST(CatalogTree, FoldersFirstByteOrderAndCaseDistinctFolders) {
    Catalog b;
    b.buildTree({"Root\\A.m2", "Root\\Z\\x.m2", "Root\\z\\y.m2", "Root\\B.m2", "Top.m2", "Root\\Empty\\"});
    ASSERT_EQ(names(b, 0), (std::vector<std::string>{"Root/", "Top.m2"}));
    const uint32_t r = folder(b, {"Root"});
    // Folders come before files, each kind in byte order; "Z" and "z" stay apart.
    EXPECT_EQ(names(b, r), (std::vector<std::string>{"Empty/", "Z/", "z/", "A.m2", "B.m2"}));
    EXPECT_TRUE(names(b, folder(b, {"Root", "Empty"})).empty());
    const uint32_t zIndex = folder(b, {"Root", "Z"});
    b.expand(zIndex);
    const Catalog::DirNode z = b.nodes[zIndex];
    EXPECT_EQ(b.models[b.fileRefs[z.fileBegin]], "Root\\Z\\x.m2");
}

TEST(CatalogTree, BothSeparatorsNameOneFolder) {
    Catalog b;
    b.buildTree({"A\\B/c.m2", "A/B\\d.m2"});
    EXPECT_EQ(dump(b), "Root/{A/{B/{c.m2 d.m2 } } }");
}

// Children are found from ranges of the sorted list; any input order gives one tree.
TEST(CatalogTree, TreeIsTheSameInAnyInputOrder) {
    const std::vector<std::string> paths = {
        "A\\B\\C\\x.m2", "A\\B\\y.m2",   "A\\b\\C\\u.m2", "A\\B\\C\\z.m2", "B\\x.m2",    "A\\B\\C\\D\\w.m2",
        "A/B/C/v.m2",    "A0\\y.m2",     "A\\B\\C\\x.m2", "A\\x.m2",      "A\\B\\Cx\\q.m2", "A\\B\\C\\D\\", "r.m2",
    };
    const std::string expected =
        "Root/{A/{B/{C/{D/{w.m2 } v.m2 x.m2 z.m2 } Cx/{q.m2 } y.m2 } b/{C/{u.m2 } } x.m2 } A0/{y.m2 } B/{x.m2 } r.m2 }";
    for (int rotation = 0; rotation < int(paths.size()); ++rotation) {
        std::vector<std::string> order(paths.begin() + rotation, paths.end());
        order.insert(order.end(), paths.begin(), paths.begin() + rotation);
        Catalog b;
        b.buildTree(order);
        EXPECT_EQ(dump(b), expected) << "rotation " << rotation;
    }
    std::vector<std::string> reversed(paths.rbegin(), paths.rend());
    Catalog b;
    b.buildTree(reversed);
    EXPECT_EQ(dump(b), expected);
}

// A list file naming one file below 100,000 folders used to overflow the stack while the tree
// was built, sorted and freed. Names that deep never reach the tree; a tree as deep as the
// listing allows is opened to the bottom and freed.
TEST(CatalogTree, DeepPathsAreLeftOutOrOpenedToTheBottom) {
    std::string deep;
    for (int i = 0; i < 64; ++i) deep += "d" + std::to_string(i) + "\\";
    auto b = std::make_unique<Catalog>();
    b->buildTree({std::string(100000, '\\') + "a.m2", deep + "deep.m2", "Top.m2"});
    ASSERT_EQ(b->models.size(), 2u);
    uint32_t node = 0;
    for (int level = 0; level < 64; ++level) {
        b->expand(node);
        ASSERT_EQ(b->nodes[node].childEnd - b->nodes[node].childBegin, 1u) << level;
        node = b->nodes[node].childBegin;
    }
    EXPECT_EQ(names(*b, node), (std::vector<std::string>{"deep.m2"}));
    b.reset();
}

TEST(CatalogTree, LaterPathWinsAStemAndStemsIgnoreCase) {
    Catalog b;
    b.buildTree({"B\\wolf.M2", "A\\Wolf.m2", "C\\Bear.m2", "C\\noext"});
    EXPECT_EQ(b.modelIndex.size(), 3u);
    EXPECT_EQ(b.findModel("wolf").value_or("-"), "B\\wolf.M2");  // after "A\\Wolf.m2" in path order
    EXPECT_EQ(b.findModel("BEAR").value_or("-"), "C\\Bear.m2");
    EXPECT_EQ(b.findModel("noext").value_or("-"), "C\\noext");
    EXPECT_FALSE(b.findModel("bea"));
    EXPECT_FALSE(Catalog().findModel("wolf"));
}


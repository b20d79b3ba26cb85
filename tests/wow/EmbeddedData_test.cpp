// The built-in lists against the data files they were generated from (QV_REFERENCE_DIR): every
// name must arrive byte for byte, whatever quotes, backslashes or UTF-8 it holds.
#include "wow/EmbeddedData.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/Process.h"
#include "support/TestSupport.h"
#include "wow/GameDatabase.h"
#include "wow/MpqChain.h"

namespace E = kesto::wow::embedded;

namespace {

// Data rows of a tab-separated file, split into cells (header and blank lines dropped).
std::vector<std::vector<std::string>> readTsv(const std::string& name) {
    // The first line is dropped as the header whatever it holds. A trailing \r is removed before
    // the blank test, so that an empty line with a Windows ending counts as blank.
    std::istringstream in(qvtest::readFile(std::string(QV_REFERENCE_DIR) + "/" + name));
    std::vector<std::vector<std::string>> rows;
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (header || line.empty()) {
            header = false;
            continue;
        }
        std::vector<std::string> cells;
        // getline gives no cell after a trailing tab, so an empty last column would make the row
        // one cell shorter.
        std::istringstream cellIn(line);
        std::string cell;
        while (std::getline(cellIn, cell, '\t')) cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

}  // namespace

TEST(EmbeddedData, TablesMatchTheirDataFilesByteForByte) {
    const auto items = readTsv("items.tsv");
    // The counts must agree before the loop starts, since it reads both tables with the same
    // index.
    ASSERT_EQ(items.size(), E::ITEMS_COUNT);
    // An empty table would match a data file without rows, so at least one row is required.
    ASSERT_GT(E::ITEMS_COUNT, 0u);
    for (size_t i = 0; i < items.size(); ++i) {
        const E::ItemRow& r = E::ITEMS[i];
        ASSERT_EQ(std::to_string(r.id), items[i][0]);
        ASSERT_EQ(std::string(r.name), items[i][1]) << "row " << i;
        // The numeric columns are joined with spaces and compared as text, so one check covers
        // them and a mismatch shows the row's values together.
        ASSERT_EQ(std::to_string(r.displayId) + " " + std::to_string(r.quality) + " " + std::to_string(r.inventoryType) +
                      " " + std::to_string(r.sheathType),
                  items[i][2] + " " + items[i][3] + " " + items[i][4] + " " + items[i][5]);
    }
    const auto npcs = readTsv("npcs.tsv");
    ASSERT_EQ(npcs.size(), E::NPCS_COUNT);
    for (size_t i = 0; i < npcs.size(); ++i) {
        const E::NpcRow& r = E::NPCS[i];
        ASSERT_EQ(std::to_string(r.id) + " " + std::to_string(r.displayId) + " " + std::to_string(r.creatureType),
                  npcs[i][0] + " " + npcs[i][1] + " " + npcs[i][2]);
        ASSERT_EQ(std::string(r.name), npcs[i][3]) << "row " << i;
    }
    const auto anims = readTsv("anim_names.tsv");
    ASSERT_EQ(anims.size(), E::ANIM_NAMES_COUNT);
    for (size_t i = 0; i < anims.size(); ++i) {
        ASSERT_EQ(std::to_string(E::ANIM_NAMES[i].id), anims[i][0]);
        ASSERT_EQ(std::string(E::ANIM_NAMES[i].name), anims[i][1]);
    }
}

TEST(EmbeddedData, LoadedListsAreDeduplicatedAndOrdered) {
    // No archive is added to the chain, so load has to fill the lists from the built-in tables.
    kesto::wow::MpqChain chain;
    kesto::wow::GameDatabase db;
    qvtest::StderrCapture quiet;
    ASSERT_TRUE(db.load(chain));

    // Strictly increasing ids prove both the order and the absence of duplicates in one pass.
    for (size_t i = 1; i < db.items.size(); ++i) ASSERT_LT(db.items[i - 1].id, db.items[i].id);
    for (size_t i = 1; i < db.npcs.size(); ++i) ASSERT_LT(db.npcs[i - 1].id, db.npcs[i].id);
    // For every id the first row of the table wins.
    for (size_t i = 0; i < E::ITEMS_COUNT; ++i) {
        // The loaded ids are unique, so later rows with the same id have no entry of their own to
        // compare with. Looking back one row finds them because the generator refuses an id below
        // the previous one, which keeps equal ids together.
        if (i > 0 && E::ITEMS[i - 1].id == E::ITEMS[i].id) continue;
        const kesto::wow::ItemEntry* e = db.findItemById(uint32_t(E::ITEMS[i].id));
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->name, E::ITEMS[i].name);
        ASSERT_EQ(e->displayId, E::ITEMS[i].displayId);
    }
    EXPECT_EQ(db.findItemById(0), nullptr);
    EXPECT_EQ(db.animNameById(0), "Stand");
    EXPECT_EQ(db.animNameById(5), "Run");
    EXPECT_EQ(db.animNameById(uint32_t(E::ANIM_NAMES_COUNT)), "");
    EXPECT_EQ(db.npcs.front().name, "Flesh Eater");
}

TEST(EmbeddedData, GeneratorRejectsMalformedLinesWithFileAndLine) {
    struct Case {
        const char* kind;
        std::string text;
        std::string where;  // "<line>: error: <start of message>"
    };
    const std::string itemsHeader = "id\tname\tdisplayId\tquality\tinventoryType\tsheathType\n";
    // 99999999999 is above 4294967295, the largest unsigned 32-bit value, and 0xE9 opens a
    // three-byte UTF-8 sequence that the line never completes. A repeated id is an error for npcs,
    // though items may repeat theirs.
    const Case cases[] = {
        {"items", "id\tname\n", "1: error: expected the header line"},
        {"items", itemsHeader + "1\tA\t2\t3\t4\t5\n2\tB\t2\t3\t4\n", "3: error: expected 6 tab-separated columns, found 5"},
        {"items", itemsHeader + "1\tA\t2\tx\t4\t5\n", "2: error: column 4 is not an unsigned number"},
        {"items", itemsHeader + "1\tA\t2\t-3\t4\t5\n", "2: error: column 4 is not an unsigned number"},
        {"items", itemsHeader + "1\tA\t2\t3\t4\t99999999999\n", "2: error: column 6 is not an unsigned number"},
        {"items", itemsHeader + "5\tA\t2\t3\t4\t5\n\n4\tB\t2\t3\t4\t5\n", "4: error: id 4 is not above the previous id 5"},
        {"items", itemsHeader + "1\t\t2\t3\t4\t5\n", "2: error: empty name"},
        {"npcs", "id\tdisplayId\tcreatureType\tname\n3\t1\t1\tCaf\xE9\n", "2: error: name is not valid UTF-8"},
        {"npcs", "id\tdisplayId\tcreatureType\tname\n3\t1\t1\tA\n3\t1\t1\tB\n", "3: error: id 3 is not above"},
        {"anims", "", "1: error: empty file"},
    };
    qvtest::TempDir dir;
    for (const Case& c : cases) {
        const std::string in = dir.write("bad.tsv", c.text);
        const std::string out = dir.str() + "/out.cpp";
        // The generator is a separate program, run with the table kind, the input and the output
        // path; its stderr goes to a file so that the message can be searched.
        qvtest::Process gen({QV_GEN_REFERENCE, c.kind, in, out}, {}, dir.str() + "/stderr.txt");
        ASSERT_TRUE(gen.started());
        EXPECT_EQ(gen.wait(30), 1) << c.text;
        const std::string err = qvtest::readFile(dir.str() + "/stderr.txt");
        EXPECT_NE(err.find(in + ":" + c.where), std::string::npos) << err;
        // A refused input must leave no output file behind, not even a partial table.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // Windows line endings and a byte-order mark are accepted; repeated item ids are allowed.
    const std::string in = dir.write("good.tsv", "\xEF\xBB\xBF" + itemsHeader.substr(0, itemsHeader.size() - 1) +
                                                     "\r\n7\tA \"q\" \\ \xC3\xA9\t1\t2\t3\t4\r\n7\tB\t1\t2\t3\t4\r\n");
    const std::string out = dir.str() + "/good.cpp";
    qvtest::Process gen({QV_GEN_REFERENCE, "items", in, out}, {}, dir.str() + "/stderr.txt");
    EXPECT_EQ(gen.wait(30), 0) << qvtest::readFile(dir.str() + "/stderr.txt");
    // The name is written with octal escapes: the quote is 042, the backslash 134 and the two
    // UTF-8 bytes 303 and 251. An octal escape takes at most three digits, so a digit that follows
    // it in a name is not swallowed, as it could be after a hex escape.
    EXPECT_NE(qvtest::readFile(out).find("{7, \"A \\042q\\042 \\134 \\303\\251\", 1u, 2u, 3u, 4u},"), std::string::npos)
        << qvtest::readFile(out);
}

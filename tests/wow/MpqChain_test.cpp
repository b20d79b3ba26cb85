#include "wow/MpqChain.h"

#include <gtest/gtest.h>

#include "builders/MpqBuilder.h"
#include "support/TestSupport.h"

using kesto::wow::MpqArchive;
using kesto::wow::MpqChain;
using kesto::wow::splitListFile;
using qvtest::MpqBuilder;

namespace {

std::string text(const std::optional<std::vector<uint8_t>>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
}

}  // namespace

TEST(MpqChain, NewestArchiveWinsAndEmptyNewestFallsThrough) {
    qvtest::TempDir dir;
    ASSERT_TRUE(MpqBuilder(dir.str() + "/model.MPQ")
                    .add("Creature\\Wolf\\Wolf.m2", "base wolf")
                    .add("Creature\\Bear\\Bear.m2", "base bear")
                    .add("Only\\Base.txt", "base only")
                    .write());
    ASSERT_TRUE(MpqBuilder(dir.str() + "/patch.MPQ")
                    .add("Creature\\Wolf\\Wolf.m2", "patched wolf")
                    .add("Creature\\Bear\\Bear.m2", "")
                    .write());
    MpqChain chain;
    ASSERT_TRUE(chain.addArchive(dir.str() + "/model.MPQ"));
    ASSERT_TRUE(chain.addArchive(dir.str() + "/patch.MPQ"));

    EXPECT_EQ(text(chain.readFile("Creature\\Wolf\\Wolf.m2")), "patched wolf");
    EXPECT_EQ(text(chain.readFile("CREATURE\\WOLF\\wolf.M2")), "patched wolf");  // lookup ignores case
    EXPECT_EQ(text(chain.readFile("Creature\\Bear\\Bear.m2")), "base bear");     // size 0 counts as absent
    EXPECT_EQ(text(chain.readFile("Only\\Base.txt")), "base only");
    EXPECT_FALSE(chain.readFile("Missing\\File.txt"));
    EXPECT_TRUE(chain.fileExists("Only\\Base.txt"));
    EXPECT_FALSE(chain.fileExists("Missing\\File.txt"));

    auto patch = MpqArchive::open(dir.str() + "/patch.MPQ");
    ASSERT_TRUE(patch);
    EXPECT_FALSE(patch->readFile("Creature\\Bear\\Bear.m2"));
}

TEST(MpqChain, ListingIsOldestFirstAndDeduplicatedCaseSensitively) {
    qvtest::TempDir dir;
    ASSERT_TRUE(MpqBuilder(dir.str() + "/a.MPQ").add("B.m2", "1").add("A.m2", "1").add("Shared.m2", "1").write());
    ASSERT_TRUE(MpqBuilder(dir.str() + "/b.MPQ").add("Shared.m2", "2").add("C.m2", "2").write());
    ASSERT_TRUE(MpqBuilder(dir.str() + "/c.MPQ").add("SHARED.M2", "3").add("C.m2", "3").write());
    ASSERT_TRUE(MpqBuilder(dir.str() + "/d.MPQ").add("D.blp", "4").withoutListfile().write());
    MpqChain chain;
    for (const char* name : {"a", "b", "c", "d"}) ASSERT_TRUE(chain.addArchive(dir.str() + "/" + name + ".MPQ"));

    // StormLib writes each list file sorted with "\r\n" endings.
    auto all = chain.listAllFiles({});
    EXPECT_EQ(all, (std::vector<std::string>{"A.m2", "B.m2", "Shared.m2", "C.m2", "SHARED.M2"}));
    for (const std::string& name : all) EXPECT_EQ(name.find('\r'), std::string::npos) << name;

    auto m2only = chain.listAllFiles([](const std::string& n) { return n.size() > 3 && n.substr(n.size() - 3) == ".m2"; });
    EXPECT_EQ(m2only, (std::vector<std::string>{"A.m2", "B.m2", "Shared.m2", "C.m2"}));
}

TEST(MpqChain, ListFileSplitting) {
    struct Case {
        std::string bytes;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"", {}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"\n\r\n\r\r\na\n\n", {"\r", "a"}},  // only one '\r' is removed
        {" a \n", {" a "}},                  // not trimmed
        {"x\nx\nX\n", {"x", "x", "X"}},      // not de-duplicated
    };
    for (const Case& c : cases) EXPECT_EQ(splitListFile(c.bytes, {}), c.names) << testing::PrintToString(c.bytes);
    EXPECT_EQ(splitListFile("a.m2\nb.blp\r\n", [](const std::string& n) { return n == "b.blp"; }),
              std::vector<std::string>{"b.blp"});
}

TEST(MpqChain, EmptyChainAndDamagedArchives) {
    qvtest::TempDir dir;
    MpqChain chain;
    EXPECT_FALSE(chain.readFile("(listfile)"));
    EXPECT_FALSE(chain.fileExists("(listfile)"));
    EXPECT_TRUE(chain.listAllFiles({}).empty());

    const std::string bad = dir.write("bad.MPQ", std::string("MPQ\x1A this is not an archive", 28));
    qvtest::StderrCapture err;
    EXPECT_FALSE(chain.addArchive(bad));
    EXPECT_FALSE(chain.addArchive(dir.str() + "/absent.MPQ"));
    const std::string log = err.text();
    EXPECT_NE(log.find("Failed to open MPQ: " + bad + " (error "), std::string::npos) << log;
    EXPECT_NE(log.find("absent.MPQ (error "), std::string::npos) << log;
    EXPECT_EQ(chain.archiveCount(), 0u);
}

TEST(MpqChain, ArchiveMovesKeepOneOwner) {
    qvtest::TempDir dir;
    ASSERT_TRUE(MpqBuilder(dir.str() + "/a.MPQ").add("a.txt", "A").write());
    ASSERT_TRUE(MpqBuilder(dir.str() + "/b.MPQ").add("b.txt", "B").write());
    auto a = MpqArchive::open(dir.str() + "/a.MPQ");
    auto b = MpqArchive::open(dir.str() + "/b.MPQ");
    ASSERT_TRUE(a && b);
    MpqArchive moved(std::move(*a));
    EXPECT_TRUE(a->getPath().empty());
    EXPECT_FALSE(a->readFile("a.txt"));
    EXPECT_EQ(text(moved.readFile("a.txt")), "A");
    moved = std::move(*b);  // closes a.MPQ, takes b.MPQ
    EXPECT_EQ(text(moved.readFile("b.txt")), "B");
    EXPECT_EQ(moved.getPath(), dir.str() + "/b.MPQ");
    MpqArchive& self = moved;
    moved = std::move(self);
    EXPECT_EQ(text(moved.readFile("b.txt")), "B");
}

// Every prefix of a small archive, and every byte of it damaged in turn (header, tables, sector
// offset tables, sector data): it opens or not, reads or not, and nothing crashes. A damaged
// sector-size field used to divide by zero inside StormLib, a damaged table count cost gigabytes,
// a damaged sector offset table or compression byte overflowed a buffer or tripped an assertion.
TEST(MpqChain, CutOrDamagedArchivesFailCleanly) {
    qvtest::TempDir dir;
    std::string races;
    for (int i = 0; i < 600; ++i) races += "race" + std::to_string(i % 37);
    ASSERT_TRUE(MpqBuilder(dir.str() + "/full.MPQ")
                    .add("DBFilesClient\\ChrRaces.dbc", races)
                    .add("Creature\\Wolf\\Wolf.m2", "wolf")
                    .write());
    const std::string full = qvtest::readFile(dir.str() + "/full.MPQ");
    ASSERT_GT(full.size(), 32u);
    std::vector<std::string> variants;
    for (size_t n = 0; n < full.size(); n += 11) variants.push_back(full.substr(0, n));
    for (size_t i = 0; i < full.size(); ++i) {
        variants.push_back(full);
        variants.back()[i] = char(variants.back()[i] ^ 0x5A);
    }
    qvtest::StderrCapture err;
    size_t opened = 0;
    for (const std::string& bytes : variants) {
        const std::string path = dir.write("cut.MPQ", bytes);
        MpqChain chain;
        if (!chain.addArchive(path)) continue;
        ++opened;
        // A damaged block table may announce other sizes; an empty result is never returned.
        for (const char* name : {"Creature\\Wolf\\Wolf.m2", "DBFilesClient\\ChrRaces.dbc", "(listfile)"}) {
            auto bytes = chain.readFile(name);
            EXPECT_TRUE(!bytes || !bytes->empty());
        }
        for (const std::string& name : chain.listAllFiles({})) EXPECT_FALSE(name.empty());
    }
    EXPECT_GT(opened, 0u);
    const std::string log = err.text();
    EXPECT_NE(log.find("cut.MPQ (error 1004)"), std::string::npos);  // refused before StormLib saw it
}

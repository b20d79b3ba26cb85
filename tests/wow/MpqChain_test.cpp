#include "wow/MpqChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "builders/ListFileArchive.h"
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

// A patch archive often lists a base file in another case (or with '/'): reading ignores both,
// so the listing does too and keeps the oldest archive's spelling.
TEST(MpqChain, ListingIsOldestFirstAndDeduplicatedWithoutRegardToCase) {
    qvtest::TempDir dir;
    ASSERT_TRUE(MpqBuilder(dir.str() + "/a.MPQ")
                    .add("B.m2", "1")
                    .add("A.m2", "1")
                    .add("Shared.m2", "1")
                    .add("Dir\\x.m2", "1")
                    .write());
    ASSERT_TRUE(MpqBuilder(dir.str() + "/b.MPQ").add("shared.M2", "2").add("C.m2", "2").write());
    ASSERT_TRUE(MpqBuilder(dir.str() + "/c.MPQ").add("SHARED.M2", "3").add("c.M2", "3").add("DIR/X.m2", "3").write());
    ASSERT_TRUE(MpqBuilder(dir.str() + "/d.MPQ").add("D.blp", "4").withoutListfile().write());
    MpqChain chain;
    for (const char* name : {"a", "b", "c", "d"}) ASSERT_TRUE(chain.addArchive(dir.str() + "/" + name + ".MPQ"));

    // StormLib writes each list file sorted (ignoring case) with "\r\n" endings.
    auto all = chain.listAllFiles({});
    EXPECT_EQ(all, (std::vector<std::string>{"A.m2", "B.m2", "Dir\\x.m2", "Shared.m2", "C.m2"}));
    for (const std::string& name : all) EXPECT_EQ(name.find('\r'), std::string::npos) << name;
    EXPECT_EQ(text(chain.readFile("Shared.m2")), "3");  // every spelling opens the newest copy

    auto m2only =
        chain.listAllFiles([](const std::string& n) { return n.size() > 3 && n.substr(n.size() - 3) == ".m2"; });
    EXPECT_EQ(m2only, (std::vector<std::string>{"A.m2", "B.m2", "Dir\\x.m2", "Shared.m2", "C.m2"}));

    const kesto::wow::FileList sorted = chain.listSortedFiles({});
    EXPECT_EQ(std::vector<std::string>(sorted.begin(), sorted.end()),
              (std::vector<std::string>{"A.m2", "B.m2", "C.m2", "Dir\\x.m2", "Shared.m2"}));
    for (std::string_view name : sorted) EXPECT_EQ(name.data()[name.size()], '\0') << name;
}

TEST(MpqChain, NameComparisonsIgnoreAsciiCaseAndSeparatorsOnly) {
    struct Case {
        std::string a, b;
        bool same;
    };
    const Case cases[] = {
        {"Creature\\Wolf\\Wolf.m2", "CREATURE/WOLF/wolf.M2", true},
        {"abcdefg", "ABCDEFG", true},  // shorter than one word
        {"abcdefgh", "ABCDEFGH", true},
        {"abcdefghi", "ABCDEFGHI", true},
        {"Item\\ObjectComponents\\Weapon\\Sword_1H.m2", "item/objectcomponents/weapon/SWORD_1h.M2", true},
        {"a.m2", "a.m3", false},
        {"abcdefghijklmnop", "abcdefghijklmnoq", false},
        {"ab", "abc", false},
        {"@", "`", false},  // the bytes just outside A..Z
        {"[", "{", false},
        {"\xC4.m2", "\xE4.m2", false},  // no folding beyond ASCII
        {"a\\b", "a|b", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(kesto::wow::sameArchiveName(c.a, c.b), c.same);
        if (c.same) {
            EXPECT_EQ(kesto::wow::archiveNameHash(c.a), kesto::wow::archiveNameHash(c.b));
        }
    }
    EXPECT_NE(kesto::wow::archiveNameHash("a.m2"), kesto::wow::archiveNameHash("b.m2"));

    struct Order {
        std::string a, b;
        bool less;
    };
    const Order orders[] = {
        {"A\\B", "A/C", true},   {"A/B", "A\\B", false},     {"A\\B", "A/B", false},
        {"A0", "A\\x", true},    {"A\\x", "A0", false},       {"a", "ab", true},
        {"Z", "a", true},        {"Creature\\Wolf\\A.m2", "Creature/Wolf/B.m2", true},
        {"\xE4", "a", false},    {"Creature\\Wolf\\Wolf.m2", "Creature\\Wolf\\Wolf.m", false},
    };
    for (const Order& o : orders) EXPECT_EQ(kesto::wow::pathLess(o.a, o.b), o.less) << o.a << " < " << o.b;
}

// A list file holding one name of 100,000 backslashes used to overflow the stack in the model
// browser; names no real archive holds are skipped with one warning per archive.
TEST(MpqChain, ListingSkipsNamesBeyondTheLimitsWithOneWarningPerArchive) {
    qvtest::TempDir dir;
    std::string deep64, deep65;
    for (int i = 0; i < 64; ++i) deep64 += "d\\";
    deep65 = deep64 + "d\\";
    const std::string long1024 = std::string(1021, 'n') + ".m2", long1025 = std::string(1022, 'n') + ".m2";
    ASSERT_TRUE(MpqBuilder(dir.str() + "/a.MPQ")
                    .add(std::string(100000, '\\') + "a.m2", "x")
                    .add(deep64 + "a.m2", "x")
                    .add(deep65 + "b.m2", "x")
                    .add(long1024, "x")
                    .add(long1025, "x")
                    .add("Kept.m2", "x")
                    .write());
    ASSERT_TRUE(MpqBuilder(dir.str() + "/b.MPQ").add(std::string(2000, 'z'), "x").add("Also.m2", "x").write());
    MpqChain chain;
    ASSERT_TRUE(chain.addArchive(dir.str() + "/a.MPQ"));
    ASSERT_TRUE(chain.addArchive(dir.str() + "/b.MPQ"));
    const std::vector<std::string> kept = {"Kept.m2", deep64 + "a.m2", long1024, "Also.m2"};

    qvtest::StderrCapture err;
    std::vector<std::string> all = chain.listAllFiles({});
    std::sort(all.begin(), all.end());
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
    const kesto::wow::FileList sorted = chain.listSortedFiles({});
    EXPECT_EQ(std::vector<std::string>(sorted.begin(), sorted.end()), expected);
    auto archive = MpqArchive::open(dir.str() + "/a.MPQ");
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->listFiles({}).size(), 3u);

    const std::string log = err.text();
    const std::string warnA = "Skipped 3 names in the list file of " + dir.str() + "/a.MPQ";
    const std::string warnB = "Skipped 1 names in the list file of " + dir.str() + "/b.MPQ";
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count(warnA), 3u) << log;  // once per listing of the archive
    EXPECT_EQ(count(warnB), 2u) << log;
}

// "Open WoW Folder..." on the folder already loaded: its archives are not opened and appended a
// second time; they take the newest place, so the folder chosen last still wins.
TEST(MpqChain, AnArchiveAlreadyInTheChainIsNotAppendedAgain) {
    qvtest::TempDir dir;
    ASSERT_TRUE(MpqBuilder(dir.str() + "/a.MPQ").add("x.txt", "A").add("OnlyA.txt", "a").write());
    ASSERT_TRUE(MpqBuilder(dir.str() + "/b.MPQ").add("x.txt", "B").write());
    MpqChain chain;
    ASSERT_TRUE(chain.addArchive(dir.str() + "/a.MPQ"));
    ASSERT_TRUE(chain.addArchive(dir.str() + "/b.MPQ"));
    EXPECT_EQ(text(chain.readFile("x.txt")), "B");
    ASSERT_TRUE(chain.addArchive(dir.str() + "/./a.MPQ"));  // the same file by another path
    EXPECT_EQ(chain.archiveCount(), 2u);
    EXPECT_EQ(text(chain.readFile("x.txt")), "A");
    EXPECT_EQ(chain.listAllFiles({}), (std::vector<std::string>{"x.txt", "OnlyA.txt"}));
    ASSERT_TRUE(chain.addArchive(dir.str() + "/b.MPQ"));
    EXPECT_EQ(chain.archiveCount(), 2u);
    EXPECT_EQ(text(chain.readFile("x.txt")), "B");
    EXPECT_EQ(text(chain.readFile("OnlyA.txt")), "a");
}

// The checker reads through one handle kept with the archive (it used to open the archive file
// again for every read, which also failed once the file was gone) and checks each file once.
TEST(MpqChain, ChecksUseOneHandlePerArchiveAndEachFileIsCheckedOnce) {
    qvtest::TempDir dir;
    std::string big;
    for (int i = 0; i < 3000; ++i) big += "row " + std::to_string(i) + ";";
    ASSERT_TRUE(MpqBuilder(dir.str() + "/a.MPQ").add("Big.dbc", big).add("Small.txt", "small").write());
    auto archive = MpqArchive::open(dir.str() + "/a.MPQ");
    ASSERT_TRUE(archive);
    std::filesystem::remove(dir.str() + "/a.MPQ");
    qvtest::StderrCapture err;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(text(archive->readFile("Big.dbc")), big);
        EXPECT_EQ(text(archive->readFile("SMALL.TXT")), "small");
    }
    EXPECT_EQ(archive->checkedFileCount(), 2u);
    EXPECT_EQ(err.text().find("Damaged"), std::string::npos) << err.text();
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

// The list file as an archive really holds it: Windows line endings and blank lines.
TEST(MpqChain, ListFileWithBlankLinesAndCarriageReturnsThroughAnArchive) {
    qvtest::TempDir dir;
    ASSERT_TRUE(qvtest::writeArchiveWithListFile(dir.str() + "/a.MPQ", "b.m2\r\n\r\n\n\r\r\na.m2\nb.m2\n",
                                                 {{"a.m2", "A"}, {"b.m2", "B"}}));
    MpqChain chain;
    ASSERT_TRUE(chain.addArchive(dir.str() + "/a.MPQ"));
    EXPECT_EQ(chain.listAllFiles({}), (std::vector<std::string>{"b.m2", "\r", "a.m2"}));
    EXPECT_EQ(text(chain.readFile("a.m2")), "A");
    auto archive = MpqArchive::open(dir.str() + "/a.MPQ");
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->listFiles({}), (std::vector<std::string>{"b.m2", "\r", "a.m2", "b.m2"}));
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

// Saved characters: the exact ".chr" text, reading with the shared grammar, damaged and
// hostile files, the ConfigManager's saves and loads with their status lines, and the race
// check against ChrRaces.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/CharacterConfig.h"
#include "core/ConfigManager.h"
#include "builders/DbcBuilder.h"
#include "builders/DbcLayouts.h"
#include "builders/MpqBuilder.h"
#include "support/BoundedChild.h"
#include "support/TestSupport.h"
#include "wow/GameDatabase.h"
#include "wow/MpqChain.h"

using kesto::app::CharacterConfig;
using kesto::app::ConfigManager;
namespace L = qvtest::dbc_layouts;

namespace {

using kesto::character::CharSlot;
constexpr CharSlot HEAD = CharSlot::Head, CHEST = CharSlot::Chest, MAIN_HAND = CharSlot::MainHand,
                   QUIVER = CharSlot::Quiver;

// The reference text for saving, for the CRLF test and for the prefix test. Every slot has a line,
// with 0 for an empty one, and the order of keys is part of what the save test compares.
const char* const DWARF_FILE =
    "# Quorvane character config\n"
    "version = 1\n"
    "\n"
    "# Model\n"
    "model = Character\\Dwarf\\Female\\DwarfFemale.m2\n"
    "race = 3\n"
    "gender = 1\n"
    "\n"
    "# Appearance\n"
    "skin_color = 4\n"
    "face = 2\n"
    "hair_style = 7\n"
    "hair_color = 5\n"
    "facial_hair = 1\n"
    "\n"
    "# Equipment (item IDs, 0 = empty)\n"
    "head = 0\n"
    "shoulder = 0\n"
    "shirt = 0\n"
    "chest = 6125\n"
    "belt = 0\n"
    "pants = 0\n"
    "boots = 0\n"
    "bracers = 0\n"
    "gloves = 0\n"
    "hand_right = 1899\n"
    "hand_left = 0\n"
    "cape = 0\n"
    "tabard = 0\n"
    "quiver = 2101\n";

// Must stay in step with DWARF_FILE, value for value. Only the three filled slots are in the map;
// the slots written as 0 in the file have no entry here.
CharacterConfig dwarf() {
    CharacterConfig c;
    c.model = "Character\\Dwarf\\Female\\DwarfFemale.m2";
    c.race = 3;
    c.gender = 1;
    c.skinColor = 4;
    c.face = 2;
    c.hairStyle = 7;
    c.hairColor = 5;
    c.facialHair = 1;
    c.equipment = {{CHEST, 6125}, {MAIN_HAND, 1899}, {QUIVER, 2101}};
    return c;
}

// Compares field by field so that a failure names the field. A new field in CharacterConfig needs
// a line here, or the round-trip tests will not notice its loss.
void expectSame(const CharacterConfig& a, const CharacterConfig& b) {
    EXPECT_EQ(a.model, b.model);
    EXPECT_EQ(a.race, b.race);
    EXPECT_EQ(a.gender, b.gender);
    EXPECT_EQ(a.skinColor, b.skinColor);
    EXPECT_EQ(a.face, b.face);
    EXPECT_EQ(a.hairStyle, b.hairStyle);
    EXPECT_EQ(a.hairColor, b.hairColor);
    EXPECT_EQ(a.facialHair, b.facialHair);
    EXPECT_EQ(a.equipment, b.equipment);
}

}  // namespace

TEST(CharacterConfig, SaveWritesTheExactFileAndLoadReadsItBack) {
    qvtest::TempDir dir;
    // The "characters" folder does not exist yet, so save() has to create it.
    const std::string path = dir.str() + "/characters/dwarf.chr";
    ASSERT_TRUE(dwarf().save(path));
    EXPECT_EQ(qvtest::readFile(path), DWARF_FILE);
    auto back = CharacterConfig::load(path);
    ASSERT_TRUE(back);
    expectSame(*back, dwarf());
    EXPECT_EQ(back->itemInSlot(CHEST), 6125u);
    EXPECT_EQ(back->itemInSlot(HEAD), 0u);
    // Counts the folder's entries: the saved file must be the only one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "characters"), {}), 1)
        << "no temporary file left behind";
    EXPECT_FALSE(dwarf().save(""));
}

// A key that is absent keeps its default, but a value that does not start with a digit reads as 0.
// So "race = x9" and "race = -3" give race 0, while "race 5" and "RACE = 5" are not recognised and
// leave race at 1. Of repeated keys the last one wins, and unknown keys are skipped.
TEST(CharacterConfig, ReadingFollowsTheSharedGrammar) {
    struct Case {
        const char* text;
        bool loads;
        uint32_t race, hairStyle, head, chest;
    } cases[] = {
        {"race = 2\nhead = 5\n", false, 0, 0, 0, 0},                     // no model line
        {"model =   \nrace = 2\n", false, 0, 0, 0, 0},                   // an empty model
        {"model = m.m2\n", true, 1, 0, 0, 0},                            // defaults: race 1, nothing worn
        {"model=m.m2\nrace=2\nhead = 0\nchest = 12\n", true, 2, 0, 0, 12},  // head 0 stays empty
        {"  model = m.m2  \n  race  =  8  \n", true, 8, 0, 0, 0},
        {"model = m.m2\nhair_style = 12abc\nrace = x9\n", true, 0, 12, 0, 0},  // leading digits only
        {"model = m.m2\n# race = 5\n #race = 5\nrace 5\nRACE = 5\n", true, 1, 0, 0, 0},
        {"model = m.m2\nchest = 4\nchest = 9\nversion = 99\nmystery = 1\n", true, 1, 0, 0, 9},
        {"model = m.m2\nrace = 6\r\nchest = 3\r\n", true, 6, 0, 0, 3},
        {"model = a=b.m2\n", true, 1, 0, 0, 0},                         // split at the first '='
        {"model = m.m2\nrace = -3\nchest = +7\n", true, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        auto config = CharacterConfig::parse(c.text, "case");
        ASSERT_EQ(config.has_value(), c.loads) << c.text;
        // The refused cases have no config to look into; their expected numbers are placeholders.
        if (!config) continue;
        EXPECT_EQ(config->race, c.race) << c.text;
        EXPECT_EQ(config->hairStyle, c.hairStyle) << c.text;
        EXPECT_EQ(config->itemInSlot(HEAD), c.head) << c.text;
        EXPECT_EQ(config->itemInSlot(CHEST), c.chest) << c.text;
        // itemInSlot() returns 0 for an absent slot as well, so only count() can tell a missing
        // entry from a stored 0.
        EXPECT_EQ(config->equipment.count(HEAD), 0u) << "never an item id of 0";
    }
    EXPECT_EQ(CharacterConfig::parse("model = a=b.m2\n", "")->model, "a=b.m2");
}

// A saved character edited into CRLF line ends used to keep the "\r" in its model path, so
// that the model was not found; every value now reads as in the LF file.
TEST(CharacterConfig, ACrlfFileReadsLikeTheFileItWasMadeFrom) {
    // Puts "\r" before each "\n" and changes nothing else, so the result must parse to the same
    // values as DWARF_FILE.
    std::string crlf;
    for (char ch : std::string(DWARF_FILE)) {
        if (ch == '\n') crlf += '\r';
        crlf += ch;
    }
    auto config = CharacterConfig::parse(crlf, "crlf");
    ASSERT_TRUE(config);
    expectSame(*config, dwarf());
    // Blanks and "\r" may alternate at the end of a value; trimming has to take off the whole run,
    // not just one "\r".
    EXPECT_EQ(CharacterConfig::parse("model = m.m2 \r \r\n", "")->model, "m.m2");
}

// What a shown character saves: its model path and appearance, and the item ids of what it
// wears; an item worn by display id alone (an NPC's chest) has no id and saves 0.
TEST(CharacterConfig, FromCharacterKeepsOnlyItemsWithAnItemId) {
    using kesto::character::EquippedItem;
    using kesto::character::InventorySlot;
    const EquippedItem helm{7413, 11, InventorySlot::Head, {}, HEAD};
    // The item id of 0 marks this one: it is worn and has a display id, but there is nothing to
    // save for it.
    const EquippedItem byDisplay{0, 2001, InventorySlot::Robe, {}, CHEST};
    const EquippedItem axe{1899, 31, InventorySlot::OneHand, {}, MAIN_HAND};
    // Returns nullptr for a slot with nothing in it. The pointers refer to the locals above, which
    // outlive the call to fromCharacter().
    auto lookup = [&](CharSlot slot) -> const EquippedItem* {
        if (slot == HEAD) return &helm;
        if (slot == CHEST) return &byDisplay;
        if (slot == MAIN_HAND) return &axe;
        return nullptr;
    };
    CharacterConfig c;
    c.equipment[QUIVER] = 5;  // whatever was there before goes
    // The appearance numbers checked below are all different, so two swapped fields would show up
    // as a mismatch.
    c.fromCharacter("Character\\Orc\\Male\\OrcMale.m2", {2, 0, 3, 4, 5, 6, 1}, lookup);
    EXPECT_EQ(c.model, "Character\\Orc\\Male\\OrcMale.m2");
    EXPECT_EQ(c.race, 2u);
    EXPECT_EQ(c.skinColor, 3u);
    EXPECT_EQ(c.face, 4u);
    EXPECT_EQ(c.hairStyle, 5u);
    EXPECT_EQ(c.hairColor, 6u);
    EXPECT_EQ(c.facialHair, 1u);
    // The chest has no entry because its id is 0, and the quiver set beforehand is gone: the map
    // is rebuilt, not merged.
    EXPECT_EQ(c.equipment, (std::unordered_map<CharSlot, uint32_t>{{HEAD, 7413}, {MAIN_HAND, 1899}}));
    const std::string text = c.serialize();
    // The leading newline ties the match to the start of a line, so a longer key ending in the
    // same word cannot satisfy it.
    EXPECT_NE(text.find("\nchest = 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nhead = 7413\n"), std::string::npos) << text;
    const kesto::character::AppearanceOptions back = c.appearance();
    EXPECT_EQ(back.race, 2u);
    EXPECT_EQ(back.facialHair, 1u);
}

// Damage costs as little as possible: a file is refused only if it has no model or is too large.
// The cut at 170 bytes falls two characters into the hair_color line, after the model, so it still
// loads. 4294967296 is one more than 32 bits can hold, so that race is ignored and not wrapped to
// 0.
TEST(CharacterConfig, DamagedFilesLoadWhatTheyCanWithAWarning) {
    qvtest::TempDir dir;
    struct Case {
        const char* what;
        // A std::string with an explicit length, because the binary case contains zero bytes that
        // would end a C string early.
        std::string bytes;
        bool loads;
        const char* warning;
    } cases[] = {
        {"empty", "", false, "names no model"},
        {"binary", std::string("\x00\xff\x13=\x80\n\x00model\x01", 12), false, "names no model"},
        {"cut mid-line", std::string(DWARF_FILE).substr(0, 170), true, "ends mid-line"},
        {"number past 32 bits", "model = m.m2\nrace = 4294967296\nchest = 99999999999999999999\n", true,
         "2 value(s) too large for 32 bits ignored"},
        {"far too large", "model = m.m2\n" + std::string(CharacterConfig::MAX_FILE_BYTES, '#') + "\n", false,
         "is larger than 65536 bytes; not read"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.write("bad.chr", c.bytes);
        qvtest::StderrCapture err;
        auto config = CharacterConfig::load(path);
        EXPECT_EQ(config.has_value(), c.loads) << c.what;
        EXPECT_NE(err.text().find(c.warning), std::string::npos) << c.what << ": " << err.text();
        if (config && std::string(c.what) == "number past 32 bits") {
            EXPECT_EQ(config->race, 1u) << "the default stays";
            EXPECT_TRUE(config->equipment.empty());
        }
    }
    // Every prefix of a good file reads cleanly; once a model name has begun, it loads.
    const std::string full = DWARF_FILE;
    // Points at the first character of the path, 8 being the length of "model = ". A prefix of
    // exactly modelStart bytes ends with an empty value and is refused; one byte more gives the
    // model "C" and loads.
    const size_t modelStart = full.find("model = ") + 8;
    // Runs up to and including full.size(), so the complete file is the last prefix tried.
    for (size_t n = 0; n <= full.size(); ++n) {
        auto config = CharacterConfig::parse(full.substr(0, n), "prefix");
        EXPECT_EQ(config.has_value(), n > modelStart) << n;
    }
    EXPECT_FALSE(CharacterConfig::load(dir.str() + "/missing.chr"));
}

// What the Load Character dialog (or a job) may name that is no saved character: refused at
// once with a warning, before it is opened. Opening a FIFO with no writer would wait for good,
// so the loads run in a child process with a time limit.
TEST(CharacterConfig, AFileThatIsNotARegularFileIsRefusedWithoutWaiting) {
    qvtest::TempDir dir;
    const std::string fifo = dir.str() + "/pipe.chr";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // A link to the FIFO: the check has to look at what the link leads to, not at the link itself.
    std::filesystem::create_symlink(fifo, dir.str() + "/link.chr");
    std::filesystem::create_directory(dir.str() + "/folder.chr");
    // /dev/zero has no end, so a read up to end of file would not return. It is spelled as a
    // std::string because the elements of a braced list in a range-for must share one type.
    for (const std::string& path : {fifo, dir.str() + "/link.chr", dir.str() + "/folder.chr", std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        // The lambda returns an empty string when the load was refused as expected, and otherwise
        // a text saying which check failed. The parent then asks for a child that finished in time
        // with exit code 0.
        const qvtest::ChildResult r = qvtest::runBounded(256u << 20, 10, [&]() -> std::string {
            qvtest::StderrCapture err;
            ConfigManager cm;
            std::string status;
            cm.onStatus = [&](const std::string& s) { status = s; };
            if (cm.loadCharacterConfig(path)) return "loaded";
            if (status != "Failed to load character config") return "status: " + status;
            const std::string warning = "Character config " + path + " is not a regular file; not read";
            return err.text().find(warning) != std::string::npos ? "" : "log: " + err.text();
        });
        EXPECT_TRUE(r.finished && r.exitCode == 0) << r.what();
    }
}

// Neither "renders" nor "characters" exists at first, so both levels are created. The status shows
// the file name without folder or extension.
TEST(ConfigManager, SavingCreatesTheCharactersFolderAndReportsTheStem) {
    qvtest::TempDir dir;
    ConfigManager cm;
    std::string status;
    cm.onStatus = [&](const std::string& s) { status = s; };
    const std::string path = dir.str() + "/renders/characters/Thorga.chr";
    cm.saveCharacterConfig(path, dwarf());
    EXPECT_EQ(status, "Saved config: Thorga");
    EXPECT_EQ(qvtest::readFile(path), DWARF_FILE);

    auto loaded = cm.loadCharacterConfig(path);
    ASSERT_TRUE(loaded);
    expectSame(*loaded, dwarf());
    EXPECT_FALSE(cm.loadCharacterConfig(dir.str() + "/renders/characters/nobody.chr"));
    EXPECT_EQ(status, "Failed to load character config");
    dir.write("renders/characters/empty.chr", "race = 2\n");
    // The load before this one left the same failure text, so without clearing it the last check
    // would pass even if no status were sent.
    status.clear();
    EXPECT_FALSE(cm.loadCharacterConfig(dir.str() + "/renders/characters/empty.chr"));
    EXPECT_EQ(status, "Failed to load character config");
}

// A file where the characters folder should be: the folder cannot be created, the save
// reports it, and that file is left as it was. The same for a folder in place of the file.
TEST(ConfigManager, AFolderThatCannotBeCreatedGivesAStatusAndKeepsTheOldFile) {
    qvtest::TempDir dir;
    ConfigManager cm;
    std::string status;
    cm.onStatus = [&](const std::string& s) { status = s; };
    // Makes "characters" a regular file, so a path below it cannot be created. Its contents are
    // compared afterwards to show that the failed save did not replace it.
    const std::string blocker = dir.write("renders/characters", "an old file");
    cm.saveCharacterConfig(blocker + "/hero.chr", dwarf());
    EXPECT_EQ(status, "Failed to save character config");
    EXPECT_EQ(qvtest::readFile(blocker), "an old file");

    // Here the parent folder is fine but the target name is taken by a folder, so the save fails
    // at a later step, when the file is put in place.
    std::filesystem::create_directories(dir.path() / "chars/hero.chr");
    status.clear();
    cm.saveCharacterConfig(dir.str() + "/chars/hero.chr", dwarf());
    EXPECT_EQ(status, "Failed to save character config");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "chars/hero.chr"));
    // The one entry is the hero.chr folder itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "chars"), {}), 1)
        << "no temporary file left behind";
}

TEST(CharacterConfig, RaceIsKnownOnlyAsAChrRacesRow) {
    qvtest::TempDir dir;
    qvtest::DbcBuilder races(L::ChrRaces::FIELDS);
    // Id 2 is left out to test a gap between known races, and the row with id 0 is there to show
    // that a matching row alone is not enough.
    for (uint32_t id : {0u, 1u, 3u}) {
        // A row needs a cell for every field of the layout; only the first, the id, matters here,
        // so the rest stay 0.
        std::vector<qvtest::DbcCell> cells(L::ChrRaces::FIELDS, qvtest::DbcCell(0));
        cells[0] = id;
        races.row(cells);
    }
    ASSERT_TRUE(qvtest::MpqBuilder(dir.str() + "/dbc.MPQ").add(L::ChrRaces::PATH, races.bytes()).write());
    kesto::wow::MpqChain chain;
    ASSERT_TRUE(chain.addArchive(dir.str() + "/dbc.MPQ"));
    kesto::wow::GameDatabase db;
    ASSERT_TRUE(db.load(chain));
    EXPECT_TRUE(kesto::app::raceInTables(db, 1));
    EXPECT_TRUE(kesto::app::raceInTables(db, 3));
    EXPECT_FALSE(kesto::app::raceInTables(db, 2));
    EXPECT_FALSE(kesto::app::raceInTables(db, 0)) << "a zero-id row is not a race";
    // A database that was never loaded knows no race, not even one that is valid above.
    EXPECT_FALSE(kesto::app::raceInTables(kesto::wow::GameDatabase{}, 1));
}

// The character panel drawn over the demo installation's human bodies and driven with the
// mouse and keys: the appearance steppers (no "Facial Hair" for the woman, whose tables offer
// none), the "X" buttons, the equipment names and "Equip by Item ID" with Enter; the panel only
// calls back and shows the answers. Wired to a session as the viewer wires it, over the demo
// and an archive of items whose files are missing, equipping says why it refuses.
#include "ui/CharacterPanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "builders/CharacterTables.h"
#include "builders/DbcBuilder.h"
#include "builders/DbcLayouts.h"
#include "builders/MpqBuilder.h"

#include "character/CharacterModel.h"
#include "core/Session.h"
#include "demo/DemoCharacter.h"
#include "demo/DemoInstallation.h"
#include "support/ImGuiDriver.h"
#include "support/TestSupport.h"
#include "ui/WidgetTestSupport.h"
#include "wow/GameDatabase.h"
#include "wow/MpqChain.h"

using kesto::character::AppearanceOptions;
using kesto::character::CharSlot;

namespace {

class PanelOnDemoBody : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new qvtest::TempDir();
        qvtest::StderrCapture quiet;
        ASSERT_TRUE(qvdemo::writeDemoInstallation(dir->str(), &summary));
        writeMissingFilesArchive();
    }
    static void writeMissingFilesArchive();
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override {
        qvtest::StderrCapture quiet;
        for (const char* name : {"dbc.MPQ", "model.MPQ", "texture.MPQ", "patch.MPQ"})
            ASSERT_TRUE(chain.addArchive(dir->str() + "/Data/" + name));
        ASSERT_TRUE(db.load(chain));
        panel.db = &db;
        panel.onAppearanceChanged = [this](const AppearanceOptions& a) { appearances.push_back(a); };
        panel.onUnequip = [this](CharSlot slot) { unequipped.push_back(slot); };
        panel.onEquip = [this](unsigned itemId) {
            equipped.push_back(itemId);
            return tavi::util::Outcome::ok();
        };
    }
    // The panel's window, with every text it draws (tooltips too) kept in `shownText`, one
    // line per row of the window.
    void draw() {
        capture.begin();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(width, 460));
        ImGui::Begin("Inspector", nullptr, ImGuiWindowFlags_NoDecoration);
        panel.drawContents();
        ImGui::End();
        shownText = capture.end();
    }
    // The logged line holding `text`; empty when none does.
    std::string shownLineWith(const std::string& text) const {
        const size_t at = shownText.find(text);
        if (at == std::string::npos) return {};
        const size_t newline = shownText.rfind('\n', at);
        const size_t begin = newline == std::string::npos ? 0 : newline + 1;
        const size_t end = shownText.find('\n', at);
        return shownText.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    }
    // ID of a widget inside the tab `tab` of the panel's tab bar (nothing: the tab itself).
    static ImGuiID idIn(const char* tab, const char* label = nullptr) {
        const ImGuiWindow* win = qvtest::ImGuiDriver::window("Inspector");
        const ImGuiID bar = qvtest::ImGuiDriver::idOf(win, "##charTabs");
        const ImGuiID tabId = ImHashStr(tab, 0, bar);
        return label ? ImHashStr(label, 0, tabId) : tabId;
    }
    bool clickIn(qvtest::ImGuiDriver& ui, const char* tab, const char* label) {
        return ui.click(qvtest::ImGuiDriver::window("Inspector"), idIn(tab, label));
    }
    bool shownIn(qvtest::ImGuiDriver& ui, const char* tab, const char* label) {
        return ui.find(qvtest::ImGuiDriver::window("Inspector"), idIn(tab, label)).has_value();
    }

    // Built-in items that the extra archive (writeMissingFilesArchive) gives display rows
    // whose files are missing, and one left without a row.
    struct MissingFiles {
        uint32_t model = 0;           // a one-handed weapon whose model is not there
        uint32_t texture = 0;         // a one-handed weapon with the demo axe's model, its texture not there
        uint32_t chestTexture = 0;    // a chest whose only texture component is not there
        uint32_t row = 0;             // a one-handed weapon without a display row
        uint32_t modelNamed = 0;      // a one-handed weapon whose row names no model
    };
    static constexpr const char* MISSING_FILES_ARCHIVE = "/Data/missing-files.MPQ";

    static qvtest::TempDir* dir;
    static qvdemo::DemoSummary summary;
    static MissingFiles missing;
    float width = 310;
    kesto::wow::MpqChain chain;
    kesto::wow::GameDatabase db;
    kesto::ui::CharacterPanel panel;
    std::vector<AppearanceOptions> appearances;
    std::vector<CharSlot> unequipped;
    std::vector<unsigned> equipped;
    uitest::ShownText capture;
    std::string shownText;
};
qvtest::TempDir* PanelOnDemoBody::dir = nullptr;
qvdemo::DemoSummary PanelOnDemoBody::summary;
PanelOnDemoBody::MissingFiles PanelOnDemoBody::missing;

namespace L = qvtest::dbc_layouts;

// Every row of an ItemDisplayInfo table as cells to be written again (the model, texture, icon
// and component names are strings).
qvtest::DbcBuilder copyItemDisplayInfo(const kesto::wow::DbcFile& table) {
    qvtest::DbcBuilder out(L::ItemDisplayInfo::FIELDS);
    for (uint32_t r = 0; r < table.recordCount; ++r) {
        std::vector<qvtest::DbcCell> cells;
        for (uint32_t f = 0; f < L::ItemDisplayInfo::FIELDS; ++f) {
            const bool text = (f >= L::ItemDisplayInfo::MODEL_NAME0 && f <= L::ItemDisplayInfo::INVENTORY_ICON) ||
                              (f >= L::ItemDisplayInfo::TEXTURE0 && f < L::ItemDisplayInfo::TEXTURE0 + 8);
            if (text)
                cells.emplace_back(qvtest::str(table.cellString(r, f)));
            else
                cells.emplace_back(table.cell(r, f));
        }
        out.row(cells);
    }
    return out;
}

// An archive read after the demo's whose ItemDisplayInfo is the demo's with rows for built-in
// items that have none there. Written before any test opens an archive: writing one while
// another is open breaks reads of the open one.
void PanelOnDemoBody::writeMissingFilesArchive() {
    kesto::wow::GameDatabase tables;
    {
        kesto::wow::MpqChain demo;
        for (const char* name : {"dbc.MPQ", "model.MPQ", "texture.MPQ", "patch.MPQ"})
            ASSERT_TRUE(demo.addArchive(dir->str() + "/Data/" + name));
        ASSERT_TRUE(tables.load(demo));
    }
    std::vector<const kesto::wow::ItemEntry*> weapons, chests;
    std::set<uint32_t> displays;
    for (const kesto::wow::ItemEntry& item : tables.items) {
        if (item.displayId == 0 || kesto::wow::isPlaceholderItem(item) ||
            tables.findItemDisplayInfoById(item.displayId) || !displays.insert(item.displayId).second)
            continue;
        if (item.inventoryType == 13 && weapons.size() < 4) weapons.push_back(&item);
        if (item.inventoryType == 5 && chests.empty()) chests.push_back(&item);
    }
    ASSERT_EQ(weapons.size(), 4u);
    ASSERT_EQ(chests.size(), 1u);
    missing = {weapons[0]->id, weapons[1]->id, chests[0]->id, weapons[2]->id, weapons[3]->id};

    const std::optional<uint32_t> axeRow =
        tables.findItemDisplayInfoById(summary.characterDisplayIds.at(qvdemo::DEMO_AXE));
    ASSERT_TRUE(axeRow);
    const std::string axeModel(tables.itemDisplayInfo.cellString(*axeRow, L::ItemDisplayInfo::MODEL_NAME0));
    qvtest::DbcBuilder table = copyItemDisplayInfo(tables.itemDisplayInfo);
    qvtest::ItemDisplayInfoBuilder(table)
        .item({.id = weapons[0]->displayId, .leftModel = "Missing_Blade.mdx", .leftTexture = "Missing_Blade"})
        .item({.id = weapons[1]->displayId, .leftModel = axeModel, .leftTexture = "Missing_Axe_Skin"})
        .item({.id = chests[0]->displayId, .geosetGroup1 = 1, .torsoUpper = "Missing_Chest_TU"})
        .item({.id = weapons[3]->displayId, .leftTexture = "Lonely_Blade_Skin"});
    ASSERT_TRUE(
        qvtest::MpqBuilder(dir->str() + MISSING_FILES_ARCHIVE).add(L::ItemDisplayInfo::PATH, table.bytes()).write());
}

}  // namespace

TEST_F(PanelOnDemoBody, StepsTheAppearanceTheTablesOfferAndOnlyCallsBack) {
    for (unsigned gender : {0u, 1u}) {
        SCOPED_TRACE(gender ? "female" : "male");
        kesto::character::CharacterModel character(db);
        qvtest::StderrCapture quiet;
        ASSERT_TRUE(character.load(1, gender, chain));
        panel.setCharacter(&character);
        appearances.clear();
        qvtest::ImGuiDriver ui([this] { draw(); });
        ui.frames(2);
        ASSERT_TRUE(ui.click(qvtest::ImGuiDriver::window("Inspector"), idIn("Appearance")));

        EXPECT_NE(shownLineWith("Hair Style").find("1 / " + std::to_string(character.hairStyleCount())),
                  std::string::npos)
            << "the first of the styles, counted from 1: " << shownText;
        EXPECT_TRUE(shownIn(ui, "Appearance", ">##Hair Color"));
        EXPECT_EQ(shownIn(ui, "Appearance", ">##Facial Hair"), gender == 0) << "the woman has no facial hair styles";
        ASSERT_TRUE(clickIn(ui, "Appearance", ">##Hair Style"));
        ASSERT_TRUE(clickIn(ui, "Appearance", "<##Skin"));  // at 0 already: no change, no call
        ASSERT_EQ(appearances.size(), 1u);
        AppearanceOptions want = character.getAppearance();
        want.hairStyle = 1;
        EXPECT_EQ(appearances[0].hairStyle, want.hairStyle);
        EXPECT_EQ(appearances[0].race, 1u);
        EXPECT_EQ(appearances[0].gender, gender);
        EXPECT_EQ(character.getAppearance().hairStyle, 0u) << "the panel changes nothing itself";
    }
}

TEST_F(PanelOnDemoBody, TheEquipmentTabUnequipsAndEquipsThroughItsCallbacks) {
    kesto::character::CharacterModel character(db);
    qvtest::StderrCapture quiet;
    ASSERT_TRUE(character.load(1, 0, chain));
    panel.setCharacter(&character);
    qvtest::ImGuiDriver ui([this] { draw(); });
    ui.frames(2);
    ASSERT_TRUE(ui.click(qvtest::ImGuiDriver::window("Inspector"), idIn("Equipment")));

    // "X" is offered for empty slots too.
    ASSERT_TRUE(clickIn(ui, "Equipment", "X##uneq9"));
    EXPECT_EQ(unequipped, std::vector<CharSlot>{CharSlot::MainHand});
    EXPECT_FALSE(shownIn(ui, "Equipment", "X##uneq13")) << "the quiver has no row";

    ASSERT_TRUE(clickIn(ui, "Equipment", "##itemid"));
    ui.type("abc");
    ASSERT_TRUE(clickIn(ui, "Equipment", "Equip"));
    EXPECT_TRUE(equipped.empty());
    EXPECT_STREQ(panel.itemIdInput, "abc");
    EXPECT_NE(shownText.find("Type an item id: a number above 0"), std::string::npos) << shownText;

    panel.itemIdInput[0] = '\0';
    const kesto::wow::ItemEntry* helmet = nullptr;
    for (const auto& item : db.items)
        if (!helmet && item.inventoryType == 1) helmet = &item;
    ASSERT_TRUE(helmet);
    ASSERT_TRUE(clickIn(ui, "Equipment", "##itemid"));
    ui.type(std::to_string(helmet->id).c_str());
    ASSERT_TRUE(clickIn(ui, "Equipment", "Equip"));
    EXPECT_EQ(equipped, std::vector<unsigned>{helmet->id});
    EXPECT_STREQ(panel.itemIdInput, "");
    EXPECT_EQ(shownText.find("Type an item id"), std::string::npos) << "a success takes the question away";

    // Enter submits, and the field keeps the keyboard for the next id.
    equipped.clear();
    ASSERT_TRUE(clickIn(ui, "Equipment", "##itemid"));
    ui.type(std::to_string(helmet->id).c_str());
    ui.press(qvtest::ImGuiDriver::KEY_ENTER);
    EXPECT_EQ(equipped, std::vector<unsigned>{helmet->id});
    EXPECT_STREQ(panel.itemIdInput, "");
    panel.onEquip = [](unsigned id) { return tavi::util::Outcome::failure("Unknown item id " + std::to_string(id)); };
    ui.type("12");
    ui.press(qvtest::ImGuiDriver::KEY_ENTER);
    ui.frame();
    EXPECT_STREQ(panel.itemIdInput, "12") << "a refused id stays to be corrected";
    EXPECT_NE(shownLineWith("Unknown item id 12"), "") << shownText;
    ui.type("3");
    EXPECT_STREQ(panel.itemIdInput, "123");
    EXPECT_EQ(shownText.find("Unknown item id"), std::string::npos) << "an edit takes the answer away";
}

TEST_F(PanelOnDemoBody, OnlyALoadedCharacterGetsTheTabs) {
    kesto::character::CharacterModel empty(db), loaded(db);
    qvtest::StderrCapture quiet;
    ASSERT_TRUE(loaded.load(1, 0, chain));
    const std::pair<kesto::character::CharacterModel*, bool> cases[] = {{nullptr, false}, {&empty, false}, {&loaded, true}};
    for (const auto& [character, tabs] : cases) {
        panel.setCharacter(character);
        qvtest::ImGuiDriver ui([this] { draw(); });
        ui.frames(2);
        EXPECT_EQ(ui.find(qvtest::ImGuiDriver::window("Inspector"), idIn("Info")).has_value(), tabs);
    }
}

// "Equip by Item ID" wired as the viewer wires it (through the session, failures to the status
// line): the panel and the Items tab put an item in the same slot, a quiver in the quiver slot
// (the panel used to put it over the chest armour), and what cannot be worn is refused.
TEST_F(PanelOnDemoBody, ThePanelAndTheItemsTabWearAnItemInTheSameSlot) {
    kesto::core::Session session("Test");
    qvtest::StderrCapture quiet;
    for (const char* name : {"dbc.MPQ", "model.MPQ", "texture.MPQ", "patch.MPQ"})
        ASSERT_TRUE(session.openArchive(dir->str() + "/Data/" + name));
    ASSERT_TRUE(session.loadTables());
    std::string statusLine;
    session.onStatus = [&](const std::string& text) { statusLine = text; };
    panel.db = &session.database();
    panel.onEquip = [&](unsigned itemId) {
        tavi::util::Outcome equipped = session.equip(itemId);
        if (!equipped) statusLine = equipped.message();
        return equipped;
    };
    const uint32_t quiver = summary.characterItemIds.at(qvdemo::DEMO_QUIVER);
    const kesto::wow::ItemEntry* quiverEntry = session.database().findItemById(quiver);
    ASSERT_TRUE(quiverEntry);
    ASSERT_EQ(quiverEntry->inventoryType, 18u);
    const kesto::wow::ItemEntry* ring = nullptr;
    for (const auto& item : session.database().items)
        if (!ring && item.inventoryType == 11) ring = &item;
    ASSERT_TRUE(ring);

    const kesto::core::ModelRequest body = kesto::core::ModelRequest::model("Character\\Human\\Male\\HumanMale.m2");
    auto wornIn = [&](CharSlot slot) {
        const kesto::character::EquippedItem* item = session.shown().character()->getEquipment().getItem(slot);
        return item ? item->itemId : 0u;
    };
    ASSERT_TRUE(session.show(body));
    panel.setCharacter(session.shown().character());
    std::snprintf(panel.itemIdInput, sizeof panel.itemIdInput, "%u", quiver);
    panel.equipFromField();
    EXPECT_EQ(wornIn(CharSlot::Quiver), quiver) << "through the panel";
    EXPECT_EQ(wornIn(CharSlot::Chest), 0u);

    ASSERT_TRUE(session.show(body));
    ASSERT_TRUE(session.show(kesto::core::ModelRequest::item("", quiver, quiverEntry->displayId)));
    EXPECT_EQ(wornIn(CharSlot::Quiver), quiver) << "through the Items tab";
    EXPECT_EQ(wornIn(CharSlot::Chest), 0u);

    panel.setCharacter(session.shown().character());
    std::snprintf(panel.itemIdInput, sizeof panel.itemIdInput, "%u", ring->id);
    panel.equipFromField();
    EXPECT_EQ(statusLine, "Item " + std::to_string(ring->id) + " cannot be equipped");
    for (int s = 0; s < kesto::character::CHAR_SLOT_COUNT; ++s)
        EXPECT_NE(wornIn(CharSlot(s)), ring->id) << "slot " << s;
}

// The list names what is worn: an NPC's outfit, worn by display id alone, by the built-in item
// of each display (it read "Display #13552"); a name too long for its column ends in "..." short
// of the X button, and hovering it shows the whole name.
TEST_F(PanelOnDemoBody, TheEquipmentListNamesWhatIsWornAndCutsLongNames) {
    kesto::core::Session session("Test");
    qvtest::StderrCapture quiet;
    for (const char* name : {"dbc.MPQ", "model.MPQ", "texture.MPQ", "patch.MPQ"})
        ASSERT_TRUE(session.openArchive(dir->str() + "/Data/" + name));
    ASSERT_TRUE(session.loadTables());
    const kesto::wow::GameDatabase& tables = session.database();
    const kesto::wow::NpcEntry* reveler = nullptr;
    for (const auto& npc : tables.npcs)
        if (npc.id == qvdemo::DEMO_DRESSED_MALE_NPC) reveler = &npc;
    ASSERT_TRUE(reveler);
    const std::optional<kesto::core::ModelRequest> request = session.catalog().npcRequest(*reveler);
    ASSERT_TRUE(request);
    ASSERT_TRUE(session.show(*request));
    kesto::character::CharacterModel* character = session.shown().character();
    ASSERT_TRUE(character);
    panel.db = &tables;
    panel.setCharacter(character);
    qvtest::ImGuiDriver ui([this] { draw(); });
    width = 640;  // room for every whole name
    ui.frames(2);
    ASSERT_TRUE(ui.click(qvtest::ImGuiDriver::window("Inspector"), idIn("Equipment")));

    int byDisplay = 0;
    for (int s = 0; s < kesto::character::CHAR_SLOT_COUNT; ++s) {
        const kesto::character::EquippedItem* worn = character->getEquipment().getItem(CharSlot(s));
        if (!worn || CharSlot(s) == CharSlot::Quiver) continue;
        ASSERT_EQ(worn->itemId, 0u);
        ++byDisplay;
        std::vector<std::string> names;  // every built-in item that looks like this
        for (const auto& item : tables.items)
            if (item.displayId == worn->displayId) names.push_back(item.name);
        const std::string line = shownLineWith(kesto::ui::CharacterPanel::slotName(CharSlot(s)));
        EXPECT_TRUE(std::any_of(names.begin(), names.end(),
                                [&](const std::string& n) { return line.find(n) != std::string::npos; }))
            << "display " << worn->displayId << ": " << line;
    }
    EXPECT_GE(byDisplay, 3) << "the reveler wears his outfit";
    EXPECT_EQ(shownText.find("Display #"), std::string::npos) << shownText;

    const kesto::wow::ItemEntry* longest = nullptr;
    for (const auto& item : tables.items)
        if (item.inventoryType == 5 && (!longest || item.name.size() > longest->name.size())) longest = &item;
    ASSERT_TRUE(longest);
    character->equipItem(CharSlot::Chest, longest->id);
    width = 310;
    ui.frames(2);
    const std::string line = shownLineWith("Chest");
    EXPECT_EQ(line.find(longest->name), std::string::npos) << line;
    EXPECT_NE(line.find(longest->name.substr(0, 8)), std::string::npos) << line;
    EXPECT_NE(line.find("..."), std::string::npos) << line;

    ImGuiWindow* inspector = qvtest::ImGuiDriver::window("Inspector");
    const std::optional<ImRect> x = ui.hoverRect(inspector, idIn("Equipment", "X##uneq3"));
    ASSERT_TRUE(x);
    float tipUntil = -1;  // the rightmost point over the name that shows the tooltip
    std::string tip;
    for (float px = 0; px < x->Max.x; px += 1) {
        ImGui::GetIO().MousePos = ImVec2(px, (x->Min.y + x->Max.y) / 2);
        ui.frame();
        const ImGuiWindow* tooltip = qvtest::ImGuiDriver::window("##Tooltip_00");
        if (tooltip && tooltip->Active) {
            tipUntil = px;
            tip = shownText;
        }
    }
    ASSERT_GT(tipUntil, 0) << "no tooltip over the cut name";
    EXPECT_NE(tip.find(longest->name), std::string::npos) << "the tooltip holds the whole name: " << tip;
    EXPECT_LT(tipUntil, x->Min.x) << "the name runs under the X button";
}

// "Equip by Item ID" wired as the viewer wires it, with items the installation cannot show:
// each refusal says why under the field and on the status line, keeps the typed id, and the
// character keeps the axe and the tunic it wore (an item without a model used to take the
// shown weapon off and report "Equipped").
TEST_F(PanelOnDemoBody, EquippingByIdSaysWhyItRefusesAndKeepsWhatIsWorn) {
    kesto::core::Session session("Test");
    qvtest::StderrCapture quiet;
    for (const char* name : {"dbc.MPQ", "model.MPQ", "texture.MPQ", "patch.MPQ"})
        ASSERT_TRUE(session.openArchive(dir->str() + "/Data/" + name));
    ASSERT_TRUE(session.openArchive(dir->str() + MISSING_FILES_ARCHIVE));
    ASSERT_TRUE(session.loadTables());
    std::string statusLine;
    session.onStatus = [&](const std::string& text) { statusLine = text; };
    panel.db = &session.database();
    panel.onEquip = [&](unsigned itemId) {
        tavi::util::Outcome equipped = session.equip(itemId);
        if (!equipped) statusLine = equipped.message();
        return equipped;
    };
    ASSERT_TRUE(session.show(kesto::core::ModelRequest::model("Character\\Human\\Male\\HumanMale.m2")));
    kesto::character::CharacterModel* character = session.shown().character();
    ASSERT_TRUE(character);
    panel.setCharacter(character);
    qvtest::ImGuiDriver ui([this] { draw(); });
    ui.frames(2);
    ASSERT_TRUE(ui.click(qvtest::ImGuiDriver::window("Inspector"), idIn("Equipment")));
    auto submit = [&](const std::string& id) {
        ASSERT_TRUE(clickIn(ui, "Equipment", "##itemid"));
        ui.press(qvtest::ImGuiDriver::KEY_END);
        for (size_t i = 0; i < sizeof panel.itemIdInput; ++i) ui.press(qvtest::ImGuiDriver::KEY_BACKSPACE);
        ui.type(id.c_str());
        ui.press(qvtest::ImGuiDriver::KEY_ENTER);
        ui.frame();
    };
    const uint32_t axe = summary.characterItemIds.at(qvdemo::DEMO_AXE);
    const uint32_t tunic = summary.characterItemIds.at(qvdemo::DEMO_TUNIC);
    for (uint32_t id : {axe, tunic}) {
        ASSERT_NO_FATAL_FAILURE(submit(std::to_string(id)));
        EXPECT_EQ(panel.equipMessage, "") << id;
        EXPECT_STREQ(panel.itemIdInput, "") << id;
    }
    auto wornIn = [&](CharSlot slot) {
        const kesto::character::EquippedItem* item = character->getEquipment().getItem(slot);
        return item ? item->itemId : 0u;
    };
    ASSERT_EQ(wornIn(CharSlot::MainHand), axe);
    ASSERT_EQ(wornIn(CharSlot::Chest), tunic);
    const size_t attached = character->getAttachments().getAttachments().size();
    ASSERT_GE(attached, 1u);

    const kesto::wow::ItemEntry* ring = nullptr;
    for (const auto& item : session.database().items)
        if (!ring && item.inventoryType == 11) ring = &item;
    ASSERT_TRUE(ring);
    auto cannot = [&](uint32_t id, const std::string& why) {
        const kesto::wow::ItemEntry* item = session.database().findItemById(id);
        return "Cannot equip item " + std::to_string(id) + " (" + (item ? item->name : "?") + "): " + why +
               "; the character is unchanged";
    };
    const uint32_t noRowDisplay = session.database().findItemById(missing.row)->displayId;
    const struct {
        uint32_t id;
        std::string message;
    } cases[] = {
        {4000000000u, "Unknown item id 4000000000"},
        {ring->id, "Item " + std::to_string(ring->id) + " cannot be equipped"},
        {missing.row, cannot(missing.row, "ItemDisplayInfo " + std::to_string(noRowDisplay) + " is missing")},
        {missing.model, cannot(missing.model, "its model is not in this installation")},
        {missing.texture, cannot(missing.texture, "its texture is not in this installation")},
        {missing.chestTexture, cannot(missing.chestTexture, "its texture is not in this installation")},
        {missing.modelNamed, cannot(missing.modelNamed, "it has no model")},
    };
    for (const auto& c : cases) {
        ASSERT_NO_FATAL_FAILURE(submit(std::to_string(c.id)));
        EXPECT_EQ(panel.equipMessage, c.message);
        EXPECT_EQ(statusLine, c.message);
        EXPECT_NE(shownText.find(c.message.substr(0, 30)), std::string::npos) << "shown under the field";
        EXPECT_EQ(std::string(panel.itemIdInput), std::to_string(c.id));
        EXPECT_EQ(wornIn(CharSlot::MainHand), axe) << c.id;
        EXPECT_EQ(wornIn(CharSlot::Chest), tunic) << c.id;
        EXPECT_EQ(character->getAttachments().getAttachments().size(), attached) << c.id;
    }

    // Picked in the Items tab with no character shown, the armour that cannot be shown leaves
    // the shown model in place rather than a bare default character.
    ASSERT_TRUE(session.show(kesto::core::ModelRequest::model("Creature\\DemoWolf\\DemoWolf.m2")));
    const kesto::wow::ItemEntry* chest = session.database().findItemById(missing.chestTexture);
    const tavi::util::Outcome preview =
        session.show(kesto::core::ModelRequest::item("", chest->id, chest->displayId));
    EXPECT_EQ(preview.message(), "Cannot show item " + std::to_string(chest->id) + " (" + chest->name +
                                     "): its texture is not in this installation; the shown model stays");
    EXPECT_EQ(session.shown().path(), "Creature\\DemoWolf\\DemoWolf.m2");
}

// The character panel drawn over the demo installation's human bodies and driven with the
// mouse: the appearance steppers (no "Facial Hair" for the woman, whose tables offer none), the
// "X" buttons and the "Equip" button; the panel only calls back, the character is unchanged.
#include "ui/CharacterPanel.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "character/CharacterModel.h"
#include "core/Session.h"
#include "demo/DemoCharacter.h"
#include "demo/DemoInstallation.h"
#include "support/ImGuiDriver.h"
#include "support/TestSupport.h"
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
    }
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
        panel.onEquip = [this](unsigned itemId) { equipped.push_back(itemId); };
    }
    void draw() {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(310, 460));
        ImGui::Begin("Inspector", nullptr, ImGuiWindowFlags_NoDecoration);
        panel.drawContents();
        ImGui::End();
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

    static qvtest::TempDir* dir;
    static qvdemo::DemoSummary summary;
    kesto::wow::MpqChain chain;
    kesto::wow::GameDatabase db;
    kesto::ui::CharacterPanel panel;
    std::vector<AppearanceOptions> appearances;
    std::vector<CharSlot> unequipped;
    std::vector<unsigned> equipped;
};
qvtest::TempDir* PanelOnDemoBody::dir = nullptr;
qvdemo::DemoSummary PanelOnDemoBody::summary;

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
        if (const tavi::util::Outcome equipped = session.equip(itemId); !equipped) statusLine = equipped.message();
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

#include "ui/CharacterPanel.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "character/CharacterModel.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"
#include "wow/GameDatabase.h"

namespace kesto::ui {

using kesto::character::AppearanceOptions;
using kesto::character::CharSlot;

namespace {

// The equipment tab's rows; the quiver has no row.
constexpr CharSlot LISTED_SLOTS[] = {
    CharSlot::Head,  CharSlot::Shoulder, CharSlot::Cape,  CharSlot::Chest, CharSlot::Shirt,
    CharSlot::Tabard, CharSlot::Bracers, CharSlot::Gloves, CharSlot::Belt, CharSlot::Pants,
    CharSlot::Boots, CharSlot::MainHand, CharSlot::OffHand,
};

// A text cut to its buffer may end inside a UTF-8 sequence (item names are UTF-8); drop the
// partial character rather than show a broken one.
void trimPartialUtf8(char* text) {
    size_t n = std::strlen(text);
    size_t start = n;
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
    if (start == 0) return;
    const unsigned char lead = static_cast<unsigned char>(text[start - 1]);
    const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (n - (start - 1) < need) text[start - 1] = '\0';
}

}  // namespace

CharacterPanel::CharacterPanel() { title = "Character"; }

const char* CharacterPanel::raceName(unsigned race) {
    static const char* const NAMES[12] = {"Unknown", "Human",  "Orc",   "Dwarf",   "Night Elf", "Undead",
                                          "Tauren",  "Gnome",  "Troll", "Unknown", "Unknown",   "Unknown"};
    return race < 12 ? NAMES[race] : "Unknown";
}

const char* CharacterPanel::slotName(CharSlot slot) {
    static const char* const NAMES[kesto::character::CHAR_SLOT_COUNT] = {
        "Head",  "Shoulder", "Shirt",     "Chest",    "Belt", "Pants",  "Boots",
        "Bracers", "Gloves", "Main Hand", "Off Hand", "Cape", "Tabard", "Quiver"};
    const uint32_t i = static_cast<uint32_t>(slot);
    return i < uint32_t(kesto::character::CHAR_SLOT_COUNT) ? NAMES[i] : "Unknown";
}

void CharacterPanel::setCharacter(kesto::character::CharacterModel* model) {
    if (model != character) itemIdInput[0] = '\0';
    character = model;
}

void CharacterPanel::equipFromField() {
    unsigned id = 0;
    if (std::sscanf(itemIdInput, "%u", &id) != 1 || id == 0) return;
    const kesto::wow::ItemEntry* item = db ? db->findItemById(id) : nullptr;
    if (item && onEquip) onEquip(id);
    itemIdInput[0] = '\0';
}

void CharacterPanel::drawContents() {
    if (!character || !character->isLoaded()) {
        ImGui::TextUnformatted("No character loaded");
        return;
    }
    if (!ImGui::BeginTabBar("##charTabs")) return;
    if (ImGui::BeginTabItem("Info")) {
        drawInfo();
        ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem("Appearance")) {
        drawAppearance();
        ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem("Equipment")) {
        drawEquipment();
        ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
}

void CharacterPanel::drawInfo() {
    const AppearanceOptions& a = character->getAppearance();
    ImGui::Spacing();
    tavi::ui::propertyRow("Race", raceName(a.race));
    tavi::ui::propertyRow("Gender", (a.gender & 1u) ? "Female" : "Male");
}

void CharacterPanel::drawAppearance() {
    ImGui::Spacing();
    AppearanceOptions a = character->getAppearance();
    bool changed = false;
    auto stepper = [&changed](const char* label, uint32_t& field, int count) {
        int value = int(field);
        if (tavi::ui::propertyStepper(label, &value, 0, count - 1)) {
            field = uint32_t(value);
            changed = true;
        }
    };
    stepper("Skin", a.skinColor, character->skinColorCount());
    stepper("Face", a.face, character->faceCount());
    stepper("Hair Style", a.hairStyle, character->hairStyleCount());
    stepper("Hair Color", a.hairColor, character->hairColorCount());
    const int facialHair = character->facialHairCount();
    if (facialHair > 0) stepper("Facial Hair", a.facialHair, facialHair);
    if (changed && onAppearanceChanged) onAppearanceChanged(a);
}

void CharacterPanel::drawEquipment() {
    ImGui::Spacing();
    const float avail = ImGui::GetContentRegionAvail().x;
    const kesto::character::EquipmentManager& equipment = character->getEquipment();
    for (CharSlot slot : LISTED_SLOTS) {
        ImGui::TextColored(tavi::ui::colors::textSecondary, "%-12s", slotName(slot));
        ImGui::SameLine(avail * 0.35f);
        char text[32] = "---";
        if (const kesto::character::EquippedItem* item = equipment.getItem(slot)) {
            if (item->itemId != 0) {
                const kesto::wow::ItemEntry* entry = db ? db->findItemById(item->itemId) : nullptr;
                if (entry)
                    std::snprintf(text, sizeof text, "%s", entry->name.c_str());
                else
                    std::snprintf(text, sizeof text, "Item #%u", item->itemId);
                trimPartialUtf8(text);
            } else if (item->displayId != 0) {
                std::snprintf(text, sizeof text, "Display #%u", item->displayId);
            }
        }
        ImGui::TextUnformatted(text);
        ImGui::SameLine(avail - 24.0f);
        char id[24];
        std::snprintf(id, sizeof id, "X##uneq%d", int(slot));
        if (ImGui::SmallButton(id) && onUnequip) onUnequip(slot);
    }

    tavi::ui::separator();
    ImGui::TextUnformatted("Equip by Item ID:");
    ImGui::SetNextItemWidth(avail - 60.0f);
    ImGui::InputText("##itemid", itemIdInput, sizeof itemIdInput);
    ImGui::SameLine();
    if (ImGui::Button("Equip")) equipFromField();
}

}  // namespace kesto::ui

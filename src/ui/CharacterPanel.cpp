/*
 * Shows a character's race and gender, steps through its appearance choices and lists its worn
 * equipment. The panel reads the model on each frame but does not alter it: appearance changes,
 * equipping and unequipping are handed to callbacks. An equip attempt returns an Outcome whose
 * message stays under the id field until the text is edited, another attempt replaces it or a
 * different character is set.
 */
#include "ui/CharacterPanel.h"

#include <imgui.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>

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

// `text` in at most `width` pixels: a longer one is cut after the last whole character that
// fits with an ellipsis, and hovering it shows the whole text.
void fittedText(const char* text, float width) {
    if (ImGui::CalcTextSize(text).x <= width) {
        ImGui::TextUnformatted(text);
        return;
    }
    ImFont* font = ImGui::GetFont();
    // The single ellipsis character is used only if the font has a glyph for it; three dots stand
    // in otherwise.
    const char* ellipsis = font->FindGlyphNoFallback(0x2026) ? "\xE2\x80\xA6" : "...";
    // A column narrower than the ellipsis itself would give a negative width, so the room stops at
    // 0.
    const float room = std::max(0.0f, width - ImGui::CalcTextSize(ellipsis).x);
    const char* cut = text;
    // Measures with the room as the width limit and leaves `cut` at the first character that no
    // longer fits.
    font->CalcTextSizeA(ImGui::GetFontSize(), room, 0.0f, text, nullptr, &cut);
    char shown[256];
    // Four bytes are held back for the ellipsis, three in either form, and the terminator, so at
    // most 252 bytes of text are kept.
    std::ptrdiff_t keep = std::min<std::ptrdiff_t>(cut - text, std::ptrdiff_t(sizeof shown) - 4);
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;  // not inside a character
    std::snprintf(shown, sizeof shown, "%.*s%s", int(keep), text, ellipsis);
    ImGui::TextUnformatted(shown);
    // Passing the text through "%s" keeps a percent sign in a name from being read as a format.
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

}  // namespace

CharacterPanel::CharacterPanel() { title = "Character"; }

// Values 0 and 9 to 11 are named "Unknown" in the table, and 12 or more fall outside it with the
// same result.
const char* CharacterPanel::raceName(unsigned race) {
    static const char* const NAMES[12] = {"Unknown", "Human",  "Orc",   "Dwarf",   "Night Elf", "Undead",
                                          "Tauren",  "Gnome",  "Troll", "Unknown", "Unknown",   "Unknown"};
    return race < 12 ? NAMES[race] : "Unknown";
}

const char* CharacterPanel::slotName(CharSlot slot) {
    // Entries are looked up by the numeric value of CharSlot, so their order has to follow the
    // enumeration. If the slot count grew without a new name here, the last entries would be null
    // pointers.
    static const char* const NAMES[kesto::character::CHAR_SLOT_COUNT] = {
        "Head",  "Shoulder", "Shirt",     "Chest",    "Belt", "Pants",  "Boots",
        "Bracers", "Gloves", "Main Hand", "Off Hand", "Cape", "Tabard", "Quiver"};
    const uint32_t i = static_cast<uint32_t>(slot);
    return i < uint32_t(kesto::character::CHAR_SLOT_COUNT) ? NAMES[i] : "Unknown";
}

void CharacterPanel::setCharacter(kesto::character::CharacterModel* model) {
    // Setting the same model again keeps a half-typed id and the last message; only a different
    // one clears them.
    if (model != character) {
        itemIdInput[0] = '\0';
        equipMessage.clear();
    }
    character = model;
}

void CharacterPanel::equipFromField() {
    unsigned id = 0;
    if (std::sscanf(itemIdInput, "%u", &id) != 1 || id == 0) {
        equipMessage = "Type an item id: a number above 0";
        return;
    }
    // Without a callback the field and the message stay as they are.
    if (!onEquip) return;
    const tavi::util::Outcome equipped = onEquip(id);
    equipMessage = equipped.message();
    // The id is cleared only on success, so a refused one can be corrected in place.
    if (equipped) itemIdInput[0] = '\0';
}

void CharacterPanel::drawContents() {
    if (!character || !character->isLoaded()) {
        ImGui::TextUnformatted("No character loaded");
        return;
    }
    // EndTabBar may be called only when BeginTabBar returned true, hence the early return.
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
    // Only the lowest bit decides: 0 gives Male and 1 gives Female.
    tavi::ui::propertyRow("Gender", (a.gender & 1u) ? "Female" : "Male");
}

void CharacterPanel::drawAppearance() {
    ImGui::Spacing();
    // This is a working copy. The steppers change it alone, and the callback receives the full set
    // of options, including those left unchanged.
    AppearanceOptions a = character->getAppearance();
    bool changed = false;
    auto stepper = [&changed](const char* label, uint32_t& field, int count) {
        // The choice widget works on an int while the options are unsigned, so the value passes
        // through a local and is stored only on a change.
        int value = int(field);
        if (tavi::ui::propertyChoice(label, &value, count)) {
            field = uint32_t(value);
            changed = true;
        }
    };
    stepper("Skin", a.skinColor, character->skinColorCount());
    stepper("Face", a.face, character->faceCount());
    stepper("Hair Style", a.hairStyle, character->hairStyleCount());
    stepper("Hair Color", a.hairColor, character->hairColorCount());
    const int facialHair = character->facialHairCount();
    // A character with no facial hair choices gets no row at all.
    if (facialHair > 0) stepper("Facial Hair", a.facialHair, facialHair);
    if (changed && onAppearanceChanged) onAppearanceChanged(a);
}

void CharacterPanel::drawEquipment() {
    ImGui::Spacing();
    const float avail = ImGui::GetContentRegionAvail().x;
    // With 400 pixels available the name starts at 140 and the button at 376; spacing of 8 then
    // leaves 228 for the name, so a long one is cut before it reaches the button.
    const float nameX = avail * 0.35f, buttonX = avail - 24.0f;
    const float nameWidth = buttonX - nameX - ImGui::GetStyle().ItemSpacing.x;
    for (CharSlot slot : LISTED_SLOTS) {
        ImGui::TextColored(tavi::ui::colors::textSecondary, "%-12s", slotName(slot));
        ImGui::SameLine(nameX);
        drawWornName(slot, nameWidth);
        ImGui::SameLine(buttonX);
        char id[24];
        // The slot number after ## gives each "X" its own id; without it the rows' buttons would
        // clash.
        std::snprintf(id, sizeof id, "X##uneq%d", int(slot));
        if (ImGui::SmallButton(id) && onUnequip) onUnequip(slot);
    }
    drawEquipField(avail);
}

void CharacterPanel::drawWornName(CharSlot slot, float width) {
    const kesto::character::EquippedItem* item = character->getEquipment().getItem(slot);
    // The lookup needs both an item and a database. If either is missing or no entry is found, the
    // text below falls back to the item id, then the display id, then dashes: item id 0 with
    // display id 1234 shows "Display #1234".
    if (const kesto::wow::ItemEntry* entry = item && db ? kesto::character::wornItemEntry(*db, *item) : nullptr) {
        fittedText(entry->name.c_str(), width);
        return;
    }
    char text[32] = "---";
    if (item && item->itemId != 0)
        std::snprintf(text, sizeof text, "Item #%u", item->itemId);
    else if (item && item->displayId != 0)
        std::snprintf(text, sizeof text, "Display #%u", item->displayId);
    fittedText(text, width);
}

void CharacterPanel::drawEquipField(float avail) {
    tavi::ui::separator();
    ImGui::TextUnformatted("Equip by Item ID:");
    ImGui::SetNextItemWidth(avail - 60.0f);
    const bool entered =
        ImGui::InputText("##itemid", itemIdInput, sizeof itemIdInput, ImGuiInputTextFlags_EnterReturnsTrue);
    // With EnterReturnsTrue the field reports only Enter, so typing is detected separately, and
    // this must directly follow the field because it asks about the last item. Clearing before the
    // equip attempt keeps the message of that attempt from being wiped.
    if (ImGui::IsItemEdited()) equipMessage.clear();
    if (entered) {
        equipFromField();
        ImGui::SetKeyboardFocusHere(-1);  // Enter ends the edit; the next id can be typed at once
    }
    ImGui::SameLine();
    if (ImGui::Button("Equip")) equipFromField();
    if (equipMessage.empty()) return;
    ImGui::PushStyleColor(ImGuiCol_Text, tavi::ui::colors::error);
    // A wrap position of 0 wraps long messages at the edge of the content region.
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(equipMessage.c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

}  // namespace kesto::ui

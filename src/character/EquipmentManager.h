// EquipmentManager: what a character wears, one item per slot, and what follows from it on
// request — the body geosets to show (GeosetVisibility, with hair and facial hair from the
// appearance), the armour texture layers of the skin atlas, and the item models to attach.
// Everything is derived from the items and the ItemDisplayInfo / HelmetGeosetVisData rows
// each time; nothing derived is kept. The inventory-type -> slot table below is the one rule
// of where an item is worn, for every caller; checkItemArt says whether an item would show
// at all before it is put on.
// Holds a pointer to the game database, which must outlive it; owns its items. Main thread
// (slotForInventoryType: any thread).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "character/AppearanceResolver.h"
#include "character/TextureCompositor.h"

namespace kesto::wow {
class GameDatabase;
class MpqChain;
struct ItemEntry;
}  // namespace kesto::wow

namespace kesto::character {

enum class CharSlot : uint32_t {
    Head = 0,
    Shoulder = 1,
    Shirt = 2,
    Chest = 3,
    Belt = 4,
    Pants = 5,
    Boots = 6,
    Bracers = 7,
    Gloves = 8,
    MainHand = 9,
    OffHand = 10,
    Cape = 11,
    Tabard = 12,
    Quiver = 13,
};
inline constexpr int CHAR_SLOT_COUNT = 14;

// The game's item inventory-type code, kept as the item table stores it; the names are the
// codes this module and its callers refer to. 18 is a bag in the client, and every 1.12.1
// quiver and ammunition pouch is one.
enum class InventorySlot : uint32_t {
    None = 0,
    Head = 1,
    Shoulder = 3,
    Shirt = 4,
    Chest = 5,
    Waist = 6,
    Legs = 7,
    Feet = 8,
    Wrists = 9,
    Hands = 10,
    OneHand = 13,
    Shield = 14,
    Ranged = 15,
    Cloak = 16,
    TwoHand = 17,
    Quiver = 18,
    Tabard = 19,
    Robe = 20,
    MainHand = 21,
    OffHand = 22,
    Holdable = 23,
    Thrown = 25,
    RangedRight = 26,  // wands
};

// The slot an item of this inventory type is worn in; empty for types that are not worn on
// the body (neck, finger, trinket, ammunition, relic, ...). Type 18 goes to the quiver slot,
// where a plain bag shows nothing (its display row names no model).
std::optional<CharSlot> slotForInventoryType(uint32_t inventoryType);

// The item table's sheathe code; carried with the item, not interpreted here.
enum class SheatheType : uint32_t { None = 0 };

// Attachment point ids of the M2 attachment table; -1 (None) lets the attachment manager
// derive the point from the slot.
enum class AttachPoint : int32_t {
    None = -1,
    Shield = 0,
    MainHand = 1,
    OffHand = 2,
    ShoulderRight = 5,
    ShoulderLeft = 6,
    Helmet = 11,
    Quiver = 26,
};

struct EquippedItem {
    uint32_t itemId = 0;     // 0 when equipped by display id alone
    uint32_t displayId = 0;  // ItemDisplayInfo id
    InventorySlot inventoryType = InventorySlot::Chest;
    SheatheType sheathe = SheatheType::None;
    CharSlot slot = CharSlot::Chest;
};

// Geoset number = group x 100 + variant.
enum class GeosetGroup : uint32_t {
    Hair = 0,
    Facial1 = 1,
    Facial2 = 2,
    Facial3 = 3,
    Gloves = 4,
    Boots = 5,
    Ears = 7,
    Sleeves = 8,
    Legs = 9,     // knee pads
    Doublet = 10,  // the shirt's or chest's lower part
    Kilt = 11,     // kilts and skirts of trousers
    Tabard = 12,
    Robe = 13,
    Cape = 15,
};

// The one geoset shown per group. A group without an entry shows its variant 1 (x01); a
// group mapped to 0 shows none of its geosets. Geoset 0 (the body) is always shown.
class GeosetVisibility {
public:
    bool isVisible(uint16_t geosetId) const;
    void setDefaults() { groups.clear(); }
    void set(GeosetGroup group, unsigned variant);      // 0-based variant: stores group x 100 + variant + 1
    void setDirect(GeosetGroup group, unsigned value);  // stores group x 100 + value

    // group -> the geoset number shown (0: none of the group)
    std::unordered_map<int, uint16_t> groups;
};

// The built-in item a worn item is: the entry of its item id, or for an item worn by display id
// alone (an NPC's outfit) the item with that display (GameDatabase::findItemByDisplayId); null
// when the list has none.
const kesto::wow::ItemEntry* wornItemEntry(const kesto::wow::GameDatabase& db, const EquippedItem& item);

// What of an item a character would show, judged from the item's display row and the files
// of the chain by the same path rules that dress the character (getAttachmentModels,
// capeTexturePath, addTextureLayers): an attached item (helmet, shoulders, weapons, shield,
// quiver) needs one of its models and the texture its row names beside it, a cape its
// texture, any other piece at least one of its texture components.
enum class ItemArt { Shown, NoDisplayRow, NoModel, NoTexture };
struct ItemArtCheck {
    ItemArt art = ItemArt::Shown;
    // The first archive path looked for and not found; "" when shown, without a row, or when
    // the row names nothing of the kind.
    std::string missing;
};
// `item` is read for its slot, display id and inventory type; `race` and `gender` choose the
// helmet model and the texture components.
ItemArtCheck checkItemArt(const kesto::wow::GameDatabase& db, const kesto::wow::MpqChain& chain,
                          const EquippedItem& item, unsigned race, unsigned gender);

class EquipmentManager {
public:
    struct AttachmentInfo {
        CharSlot slot = CharSlot::Head;
        std::string modelPath;    // M2 in the archives
        std::string texturePath;  // BLP in the archives; may be empty
        AttachPoint attachPoint = AttachPoint::None;
    };

    explicit EquipmentManager(const kesto::wow::GameDatabase& db) : db(&db) {}

    // Replaces the slot's item; no other slot changes (a two-handed weapon leaves the off hand).
    void equip(CharSlot slot, unsigned itemId, unsigned displayId, InventorySlot inventoryType, SheatheType sheathe);
    void unequip(CharSlot slot);
    void clearAll() { items.clear(); }
    const EquippedItem* getItem(CharSlot slot) const;  // null when empty

    // A robe on the chest, or a chest or pants display with a robe geoset (group 3).
    bool hasRobe() const;

    // Texture-component folder of a body region; "" for the face regions and other values.
    static const char* regionFolder(CharRegion region);
    // First-choice path of a texture component: a name whose second-to-last character is "L"
    // or "l" is taken as unisex ("_U"), any other gets "_M" (gender 0) or "_F". "" for an
    // empty name or a region without a folder.
    static std::string resolveTexturePath(CharRegion region, const std::string& name, unsigned gender);

    // Armour layers (numbers 10, 11, ... in a fixed slot order) of the worn items: every
    // texture component an item's display row names, in its region, except that under a robe
    // the legs are the robe's (pants without a robe geoset and boots leave them). Each
    // component is the first of five candidate paths that exists in the chain.
    void addTextureLayers(TextureCompositor& compositor, unsigned gender, kesto::wow::MpqChain& chain) const;
    // A helmet hides a head group only for the races its HelmetGeosetVisData cell names; a
    // hidden group shows its default mesh (x01), which closes the head.
    GeosetVisibility computeGeosets(const AppearanceOptions& appearance, const AppearanceResolver& resolver) const;
    // Helmet, left and right shoulder, main hand, off hand, quiver, in that order.
    std::vector<AttachmentInfo> getAttachmentModels(unsigned race, unsigned gender) const;
    // Archive path of the worn cape's texture, which the body's cape geoset takes; "" when no
    // cape is worn or its display row names none.
    std::string capeTexturePath() const;

private:
    const kesto::wow::GameDatabase* db;
    std::unordered_map<int, EquippedItem> items;  // by CharSlot value
};

}  // namespace kesto::character

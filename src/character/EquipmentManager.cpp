/*
 * Turns worn items into geoset choices, skin atlas layers and attached models. equip and unequip
 * write the item map, which is the only state an EquipmentManager changes; the other methods look
 * up each item's display row by display id and work from its cells, so a changed item shows in the
 * next query. hasRobe feeds both the geosets and the layers, so mesh and texture agree on who owns
 * the legs. checkItemArt dresses a throwaway manager with one item and tests the resulting paths
 * against the chain through the same helpers. An item without a display row is skipped when
 * dressing and reported by the check.
 */
#include "character/EquipmentManager.h"

#include <string_view>
#include <utility>

#include "util/Logger.h"
#include "wow/GameDatabase.h"
#include "wow/MpqChain.h"

namespace kesto::character {

namespace {

const tavi::util::Logger s_log{"Equipment", 0};

// ItemDisplayInfo cells.
constexpr uint32_t ID_MODEL_LEFT = 1, ID_MODEL_RIGHT = 2, ID_TEXTURE_LEFT = 3, ID_TEXTURE_RIGHT = 4, ID_GEOSET1 = 6,
                   ID_GEOSET2 = 7, ID_GEOSET3 = 8, ID_HELMET_VIS_MALE = 12, ID_HELMET_VIS_FEMALE = 13;
// HelmetGeosetVisData cells 1-5 hide these groups; a hidden group shows the default geoset
// beside it, which closes the head where the hidden mesh was.
struct HelmetHide {
    GeosetGroup group;
    // A full geoset number, not a variant, because it goes into the visibility map unchanged: 701
    // is group 7, variant 1.
    uint16_t fallback;
};
constexpr uint32_t HELMET_HIDE_FIRST = 1;
// The order is fixed by the table: computeGeosets pairs entry i with cell HELMET_HIDE_FIRST + i,
// so Ears, at index 4, is read from cell 5. Hair falls back to plain 1 because its group number is
// 0.
constexpr HelmetHide HELMET_HIDES[5] = {{GeosetGroup::Hair, 1},
                                        {GeosetGroup::Facial1, 101},
                                        {GeosetGroup::Facial2, 201},
                                        {GeosetGroup::Facial3, 301},
                                        {GeosetGroup::Ears, 701}};

// A HelmetGeosetVisData hide cell holds one bit per race. The current public description of
// the table puts race r at bit (1 << r); an older observation on the same page gives
// (1 << (r - 1)). The current description is followed: bit 0 names no race.
bool helmetHidesForRace(uint32_t raceMask, unsigned race) { return race < 32 && ((raceMask >> race) & 1u) != 0; }

struct SlotOfType {
    InventorySlot type;
    CharSlot slot;
};
// Several types may share a slot, as Chest and Robe do, but a type must appear only once, since
// the lookup stops at the first match. A type left out here counts as not worn.
constexpr SlotOfType SLOT_OF_TYPE[] = {
    {InventorySlot::Head, CharSlot::Head},         {InventorySlot::Shoulder, CharSlot::Shoulder},
    {InventorySlot::Shirt, CharSlot::Shirt},       {InventorySlot::Chest, CharSlot::Chest},
    {InventorySlot::Robe, CharSlot::Chest},        {InventorySlot::Waist, CharSlot::Belt},
    {InventorySlot::Legs, CharSlot::Pants},        {InventorySlot::Feet, CharSlot::Boots},
    {InventorySlot::Wrists, CharSlot::Bracers},    {InventorySlot::Hands, CharSlot::Gloves},
    {InventorySlot::OneHand, CharSlot::MainHand},  {InventorySlot::Ranged, CharSlot::MainHand},
    {InventorySlot::TwoHand, CharSlot::MainHand},  {InventorySlot::MainHand, CharSlot::MainHand},
    {InventorySlot::Thrown, CharSlot::MainHand},   {InventorySlot::RangedRight, CharSlot::MainHand},
    {InventorySlot::Shield, CharSlot::OffHand},    {InventorySlot::OffHand, CharSlot::OffHand},
    {InventorySlot::Holdable, CharSlot::OffHand},  {InventorySlot::Cloak, CharSlot::Cape},
    {InventorySlot::Tabard, CharSlot::Tabard},     {InventorySlot::Quiver, CharSlot::Quiver},
};
// ChrRaces cell with the race's short prefix of helmet file names ("Hu", "Or", ...).
constexpr uint32_t RACE_CLIENT_PREFIX = 6;

// The regions that take texture components, in the order of ItemDisplayInfo's cells 14-21.
constexpr CharRegion COMPONENT_REGIONS[8] = {CharRegion::ArmUpper,   CharRegion::ArmLower, CharRegion::Hand,
                                             CharRegion::TorsoUpper, CharRegion::TorsoLower, CharRegion::LegUpper,
                                             CharRegion::LegLower,   CharRegion::Foot};

struct RegionInfo {
    // Ends in a separator so that a file name can be appended directly; empty marks a region that
    // takes no item texture.
    const char* folder;
    uint32_t displayColumn;  // texture component name in ItemDisplayInfo; 0 = none
};

// By CharRegion value.
constexpr RegionInfo REGIONS[10] = {
    {"Item\\TextureComponents\\ArmUpperTexture\\", 14},
    {"Item\\TextureComponents\\ArmLowerTexture\\", 15},
    {"Item\\TextureComponents\\HandTexture\\", 16},
    {"", 0},  // FaceUpper
    {"", 0},  // FaceLower
    {"Item\\TextureComponents\\TorsoUpperTexture\\", 17},
    {"Item\\TextureComponents\\TorsoLowerTexture\\", 18},
    {"Item\\TextureComponents\\LegUpperTexture\\", 19},
    {"Item\\TextureComponents\\LegLowerTexture\\", 20},
    {"Item\\TextureComponents\\FootTexture\\", 21},
};

// A value past the table gets the same empty entry as the face regions, so resolveTexturePath
// needs only one test for both. NONE is static because a reference to it is returned.
const RegionInfo& regionInfo(CharRegion region) {
    static const RegionInfo NONE = {"", 0};
    const uint32_t index = static_cast<uint32_t>(region);
    return index < 10 ? REGIONS[index] : NONE;
}

// Gender 0 is male; any other value counts as female.
char genderLetter(unsigned gender) { return gender == 0 ? 'M' : 'F'; }

// Model name of an item table row as an archive path under `folder`: ".mdx" becomes ".m2",
// a name without an extension gets one.
std::string itemModelPath(const char* folder, std::string_view name) {
    std::string path = kesto::wow::archiveModelPath(std::string(folder) + std::string(name));
    const size_t sep = path.find_last_of("\\/");
    const size_t dot = path.rfind('.');
    // A dot is an extension only after the last separator. In "a.b\sword" the dot is at 1 and the
    // separator at 3, so ".m2" is still appended.
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) path += ".m2";
    return path;
}

// An empty name must stay empty instead of becoming folder + ".blp": checkAttached takes an empty
// path to mean that no texture is required.
std::string itemTexturePath(const char* folder, std::string_view name) {
    return name.empty() ? std::string() : std::string(folder) + std::string(name) + ".blp";
}

// A texture component a display row names for a region, and the first of its five candidate
// paths that the chain holds ("" when none is there, or when the row names none).
struct Component {
    // Name and path together tell three cases apart: both empty, the row names nothing here; name
    // only, the file is missing and worth reporting; both set, the component can be used.
    std::string name;
    std::string path;
};

// Precondition: the region has a display column. Callers keep to it by passing only entries of
// COMPONENT_REGIONS; the face regions have column 0, which is not tested for here.
Component findComponent(const kesto::wow::DbcFile& display, uint32_t row, CharRegion region, unsigned gender,
                        const kesto::wow::MpqChain& chain) {
    const RegionInfo& info = regionInfo(region);
    Component c{std::string(display.cellString(row, info.displayColumn)), {}};
    if (c.name.empty()) return c;
    const std::string folder = info.folder;
    // Best match first, the other gender and the bare name last. For "Cloth_AU" and gender 0 the
    // suffixes tried are _M, _U, _M, _F and none; the repeat costs one more lookup and cannot
    // change the result.
    const std::string candidates[5] = {
        EquipmentManager::resolveTexturePath(region, c.name, gender),
        folder + c.name + "_U.blp",
        folder + c.name + "_" + genderLetter(gender) + ".blp",
        folder + c.name + "_" + genderLetter(gender == 0 ? 1 : 0) + ".blp",
        folder + c.name + ".blp",
    };
    for (const std::string& path : candidates)
        if (chain.fileExists(path)) {
            c.path = path;
            break;
        }
    return c;
}

// One complete piece is enough for Shown, so a shoulder pair with a single usable side passes.
// Otherwise the first missing model and the first missing texture are remembered separately, and a
// missing texture is reported in preference.
ItemArtCheck checkAttached(const std::vector<EquipmentManager::AttachmentInfo>& infos,
                           const kesto::wow::MpqChain& chain) {
    std::string missingModel, missingTexture;
    for (const EquipmentManager::AttachmentInfo& info : infos) {
        if (!chain.fileExists(info.modelPath)) {
            if (missingModel.empty()) missingModel = info.modelPath;
        } else if (!info.texturePath.empty() && !chain.fileExists(info.texturePath)) {
            if (missingTexture.empty()) missingTexture = info.texturePath;
        } else {
            return {};
        }
    }
    // A model that is there but bare says more than the other shoulder's missing model.
    if (!missingTexture.empty()) return {ItemArt::NoTexture, missingTexture};
    // An empty list also ends here, as NoModel with an empty path: the row named no model at all.
    return {ItemArt::NoModel, missingModel};
}

// The first component found settles the answer as Shown, even if others are missing. A row that
// names no component gives NoTexture with an empty path.
ItemArtCheck checkComponents(const kesto::wow::DbcFile& display, uint32_t row, unsigned gender,
                             const kesto::wow::MpqChain& chain) {
    std::string missing;
    for (CharRegion region : COMPONENT_REGIONS) {
        const Component c = findComponent(display, row, region, gender, chain);
        if (!c.path.empty()) return {};
        // Five paths were tried, but only the first choice is reported, and only for the first
        // region that lacks its file.
        if (!c.name.empty() && missing.empty()) missing = EquipmentManager::resolveTexturePath(region, c.name, gender);
    }
    return {ItemArt::NoTexture, missing};
}

}  // namespace

// Takes the raw table code, so a number outside the enum is fine: it matches no entry and gives an
// empty result.
std::optional<CharSlot> slotForInventoryType(uint32_t inventoryType) {
    for (const SlotOfType& entry : SLOT_OF_TYPE)
        if (uint32_t(entry.type) == inventoryType) return entry.slot;
    return std::nullopt;
}

// The item id decides alone when it is not 0; if that lookup finds nothing, the display id is not
// tried.
const kesto::wow::ItemEntry* wornItemEntry(const kesto::wow::GameDatabase& db, const EquippedItem& item) {
    return item.itemId != 0 ? db.findItemById(item.itemId) : db.findItemByDisplayId(item.displayId);
}

ItemArtCheck checkItemArt(const kesto::wow::GameDatabase& db, const kesto::wow::MpqChain& chain,
                          const EquippedItem& item, unsigned race, unsigned gender) {
    const std::optional<uint32_t> row = db.findItemDisplayInfoById(item.displayId);
    // Tested before dressing, because getAttachmentModels returns an empty list for a missing row,
    // which would then be reported as NoModel.
    if (!row) return {ItemArt::NoDisplayRow, {}};
    EquipmentManager alone(db);  // the item by itself: what the rest wears does not hide it here
    // The inventory type must be passed on: for the off hand it decides between the shield and the
    // weapon folder.
    alone.equip(item.slot, item.itemId, item.displayId, item.inventoryType, item.sheathe);
    switch (item.slot) {
        case CharSlot::Head:
        case CharSlot::Shoulder:
        case CharSlot::MainHand:
        case CharSlot::OffHand:
        case CharSlot::Quiver: return checkAttached(alone.getAttachmentModels(race, gender), chain);
        case CharSlot::Cape: {
            const std::string path = alone.capeTexturePath();
            // The path is empty when the row names no texture; the result is then NoTexture with
            // nothing in `missing`.
            if (!path.empty() && chain.fileExists(path)) return {};
            return {ItemArt::NoTexture, path};
        }
        default: return checkComponents(db.itemDisplayInfo, *row, gender, chain);
    }
}

// --- GeosetVisibility -----------------------------------------------------------------------

bool GeosetVisibility::isVisible(uint16_t geosetId) const {
    // The body mesh belongs to no choice. Returning here also means the map is compared only with
    // nonzero ids, so a group mapped to 0 matches none of its geosets.
    if (geosetId == 0) return true;
    // The hundreds give the group: 702 looks up group 7 and is visible only if that entry is
    // exactly 702. Without an entry the last line lets 701 through and hides 702.
    auto it = groups.find(geosetId / 100);
    if (it != groups.end()) return geosetId == it->second;
    return geosetId % 100 == 1;
}

void GeosetVisibility::set(GeosetGroup group, unsigned variant) {
    // Gloves with variant 2 stores 4 x 100 + 2 + 1 = 403.
    groups[int(group)] = uint16_t(uint32_t(group) * 100 + variant + 1);
}

void GeosetVisibility::setDirect(GeosetGroup group, unsigned value) {
    // No 1 is added here: Gloves with value 2 stores 402, where set() would store 403.
    groups[int(group)] = uint16_t(uint32_t(group) * 100 + value);
}

// --- items ----------------------------------------------------------------------------------

void EquipmentManager::equip(CharSlot slot, unsigned itemId, unsigned displayId, InventorySlot inventoryType,
                             SheatheType sheathe) {
    // Overwrites whatever the slot held, and stores the slot in the item too, so that an
    // EquippedItem can be passed on without its map key.
    items[int(slot)] = EquippedItem{itemId, displayId, inventoryType, sheathe, slot};
}

void EquipmentManager::unequip(CharSlot slot) { items.erase(int(slot)); }

// The pointer leads into the map. Equipping the same slot changes the item behind it, and unequip
// or clearAll invalidates it, so it should not be kept across changes.
const EquippedItem* EquipmentManager::getItem(CharSlot slot) const {
    auto it = items.find(int(slot));
    return it == items.end() ? nullptr : &it->second;
}

bool EquipmentManager::hasRobe() const {
    const EquippedItem* chest = getItem(CharSlot::Chest);
    // The inventory type suffices by itself, even when the display row is missing or its robe cell
    // is 0.
    if (chest && chest->inventoryType == InventorySlot::Robe) return true;
    for (const EquippedItem* item : {chest, getItem(CharSlot::Pants)}) {
        if (!item) continue;
        if (auto row = db->findItemDisplayInfoById(item->displayId);
            row && db->itemDisplayInfo.cell(*row, ID_GEOSET3) != 0)
            return true;
    }
    return false;
}

// --- geosets --------------------------------------------------------------------------------

GeosetVisibility EquipmentManager::computeGeosets(const AppearanceOptions& a,
                                                  const AppearanceResolver& resolver) const {
    GeosetVisibility v;
    // Stores the number as given, so callers pass the complete geoset number, unlike set() and
    // setDirect().
    auto show = [&v](GeosetGroup group, uint32_t geoset) { v.groups[int(group)] = uint16_t(geoset); };

    // Ears start at variant 2, not at the default 701, which is what a helmet that hides them puts
    // back.
    show(GeosetGroup::Ears, 702);
    // A hair geoset of 0 is replaced by 1, because 0 in the map would mean that no geoset of the
    // group is shown. If the resolver finds nothing, the group has no entry and shows 1 as well.
    if (auto hair = resolver.resolveHairGeoset(a.race, a.gender, a.hairStyle))
        show(GeosetGroup::Hair, hair->geoset != 0 ? hair->geoset : 1);
    if (auto facial = resolver.resolveFacialHairGeosets(a.race, a.gender, a.facialHair)) {
        // The table counts variants within the group, so geoset1 = 2 becomes 102. A 0 adds no
        // entry and leaves the group at x01.
        if (facial->geoset1 != 0) show(GeosetGroup::Facial1, facial->geoset1 + 100);
        if (facial->geoset2 != 0) show(GeosetGroup::Facial2, facial->geoset2 + 200);
        if (facial->geoset3 != 0) show(GeosetGroup::Facial3, facial->geoset3 + 300);
    }

    const bool robe = hasRobe();
    const kesto::wow::DbcFile& display = db->itemDisplayInfo;
    // Slots in CharSlot order, so that where two items set one group (shirt and chest set the
    // sleeves; shirt, chest and pants the robe) the later slot wins, whatever the map's order.
    for (int s = 0; s < CHAR_SLOT_COUNT; ++s) {
        const EquippedItem* item = getItem(CharSlot(s));
        if (!item) continue;
        const std::optional<uint32_t> row = db->findItemDisplayInfoById(item->displayId);
        if (!row) continue;
        const uint32_t g1 = display.cell(*row, ID_GEOSET1), g2 = display.cell(*row, ID_GEOSET2),
                       g3 = display.cell(*row, ID_GEOSET3);
        switch (CharSlot(s)) {
            case CharSlot::Head: {
                const uint32_t visId = display.cell(*row, a.gender == 0 ? ID_HELMET_VIS_MALE : ID_HELMET_VIS_FEMALE);
                if (visId == 0) break;
                const std::optional<uint32_t> vis = db->findHelmetGeosetVisDataById(visId);
                if (!vis) break;
                // Overwrites the hair, facial and ear entries made above, so the appearance has to
                // be applied before this loop. Groups the mask does not name for this race keep
                // their appearance geoset.
                for (uint32_t i = 0; i < 5; ++i)
                    if (helmetHidesForRace(db->helmetGeosetVisData.cell(*vis, HELMET_HIDE_FIRST + i), a.race))
                        show(HELMET_HIDES[i].group, HELMET_HIDES[i].fallback);
                break;
            }
            // A zero doublet or kilt cell leaves the group as the items before set it (x01).
            case CharSlot::Shirt:
            case CharSlot::Chest:
                // Set even when the cell is 0, so a chest with g1 = 0 puts the sleeves back to 801
                // whatever the shirt chose.
                show(GeosetGroup::Sleeves, g1 + 801);
                if (g2 != 0) show(GeosetGroup::Doublet, g2 + 1001);
                // A robe by type with an empty cell still needs a skirt and gets 1302, the same
                // geoset as g3 = 1.
                if (item->inventoryType == InventorySlot::Robe || g3 != 0)
                    show(GeosetGroup::Robe, g3 != 0 ? g3 + 1301 : 1302);
                break;
            case CharSlot::Pants:
                if (g1 != 0) show(GeosetGroup::Kilt, g1 + 1101);
                // Trousers keep their cells in another order than shirt and chest: the first is
                // the kilt, the second the legs. g2 = 1 gives 902.
                show(GeosetGroup::Legs, g2 + 901);
                if (g3 != 0) show(GeosetGroup::Robe, g3 + 1301);
                break;
            case CharSlot::Boots:
                // Under a robe the group gets no entry and stays at 501, so boot shafts are not
                // chosen together with the skirt.
                if (!robe) show(GeosetGroup::Boots, g1 + 501);
                break;
            case CharSlot::Gloves: show(GeosetGroup::Gloves, g1 + 401); break;
            case CharSlot::Cape: show(GeosetGroup::Cape, g1 + 1501); break;
            case CharSlot::Tabard:  // cell [0] says whether the tabard has its mesh
                // The cell serves only as a flag; any nonzero value selects 1202. Under a robe the
                // mesh is left out, while addTextureLayers still adds the tabard's texture
                // components.
                if (!robe && g1 != 0) show(GeosetGroup::Tabard, 1202);
                break;
            default: break;
        }
    }
    return v;
}

// --- texture layers -------------------------------------------------------------------------

const char* EquipmentManager::regionFolder(CharRegion region) { return regionInfo(region).folder; }

std::string EquipmentManager::resolveTexturePath(CharRegion region, const std::string& name, unsigned gender) {
    const char* folder = regionFolder(region);
    if (name.empty() || *folder == '\0') return "";
    // The length test keeps the index from wrapping on a one-character name. With gender 1,
    // "Robe_LU" gives "Robe_LU_U.blp" and "Robe_AU" gives "Robe_AU_F.blp".
    const bool unisex = name.size() >= 2 && (name[name.size() - 2] == 'L' || name[name.size() - 2] == 'l');
    const std::string suffix = unisex ? std::string("_U") : std::string("_") + genderLetter(gender);
    return folder + name + suffix + ".blp";
}

void EquipmentManager::addTextureLayers(TextureCompositor& compositor, unsigned gender,
                                        kesto::wow::MpqChain& chain) const {
    const bool robe = hasRobe();
    const kesto::wow::DbcFile& display = db->itemDisplayInfo;

    // Warns only when the row names a component that has no file; a region the row leaves blank is
    // normal and passes silently.
    auto addComponent = [&](uint32_t row, CharRegion region, int layer) {
        const Component c = findComponent(display, row, region, gender, chain);
        if (!c.path.empty())
            compositor.addLayer(region, c.path, layer);
        else if (!c.name.empty())
            s_log.warn("Equipment texture not found: %s", c.name.c_str());
    };

    int layer = 10;
    // This order decides what covers what and differs from the CharSlot order: gloves go over
    // bracers, the belt over the pants and the tabard last. Slots missing from the list, such as
    // the cape, add nothing to the atlas.
    for (CharSlot slot : {CharSlot::Shirt, CharSlot::Chest, CharSlot::Bracers, CharSlot::Pants, CharSlot::Boots,
                          CharSlot::Gloves, CharSlot::Belt, CharSlot::Tabard}) {
        const EquippedItem* item = getItem(slot);
        if (!item) continue;
        const std::optional<uint32_t> row = db->findItemDisplayInfoById(item->displayId);
        if (!row) continue;
        // Pants and boots come after the chest in the layer order: over a robe's legs they
        // would cover it, so there the legs stay the robe's (unless the pants are the robe).
        const bool legsAreTheRobes = robe && (slot == CharSlot::Boots ||
                                              (slot == CharSlot::Pants && display.cell(*row, ID_GEOSET3) == 0));
        for (CharRegion region : COMPONENT_REGIONS) {
            // Only the two leg regions are dropped; the boots' foot component is still added under
            // a robe.
            if (legsAreTheRobes && (region == CharRegion::LegUpper || region == CharRegion::LegLower)) continue;
            addComponent(*row, region, layer);
        }
        // Counts only items that have a display row, and all components of one item share its
        // number. A chest gets 10 when worn without a shirt and 11 over one.
        ++layer;
    }
}

// --- attached models ------------------------------------------------------------------------

std::vector<EquipmentManager::AttachmentInfo> EquipmentManager::getAttachmentModels(unsigned race,
                                                                                    unsigned gender) const {
    std::vector<AttachmentInfo> out;
    const kesto::wow::DbcFile& display = db->itemDisplayInfo;
    // An empty slot and an item without a display row both come back empty, so neither adds a
    // model.
    auto displayRow = [this](CharSlot slot) -> std::optional<uint32_t> {
        const EquippedItem* item = getItem(slot);
        return item ? db->findItemDisplayInfoById(item->displayId) : std::nullopt;
    };

    if (auto row = displayRow(CharSlot::Head)) {
        const std::string_view name = display.cellString(*row, ID_MODEL_LEFT);
        if (!name.empty()) {
            // Helmets have one model per race and gender, so the suffix must go between the name
            // and the extension, which itemModelPath cannot do. "Helm_Plate.mdx" with race prefix
            // "Hu" and gender 0 becomes "Helm_Plate_HuM.m2".
            const size_t dot = name.rfind('.');
            const std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
            std::string prefix;
            // Without a race row the prefix stays empty and the entry is still added, with a name
            // like "Helm_Plate_M.m2"; whether that file exists is left to the users of the list.
            if (auto raceRow = db->findChrRaceById(race))
                prefix = db->chrRaces.cellString(*raceRow, RACE_CLIENT_PREFIX);
            const char* folder = "Item\\ObjectComponents\\Head\\";
            out.push_back({CharSlot::Head,
                           std::string(folder) + std::string(stem) + "_" + prefix + genderLetter(gender) + ".m2",
                           itemTexturePath(folder, display.cellString(*row, ID_TEXTURE_LEFT)), AttachPoint::Helmet});
        }
    }

    // Adds nothing when the row names no model in that column; a missing texture name still gives
    // an entry, with an empty texture path.
    auto add = [&](CharSlot slot, uint32_t modelColumn, uint32_t textureColumn, const char* folder, AttachPoint point) {
        const std::optional<uint32_t> row = displayRow(slot);
        if (!row) return;
        const std::string_view name = display.cellString(*row, modelColumn);
        if (name.empty()) return;
        out.push_back({slot, itemModelPath(folder, name),
                       itemTexturePath(folder, display.cellString(*row, textureColumn)), point});
    };
    const char* shoulder = "Item\\ObjectComponents\\Shoulder\\";
    const char* weapon = "Item\\ObjectComponents\\Weapon\\";
    // Each side has its own model and texture column, so a row may supply a pair or only one
    // shoulder.
    add(CharSlot::Shoulder, ID_MODEL_LEFT, ID_TEXTURE_LEFT, shoulder, AttachPoint::ShoulderLeft);
    add(CharSlot::Shoulder, ID_MODEL_RIGHT, ID_TEXTURE_RIGHT, shoulder, AttachPoint::ShoulderRight);
    add(CharSlot::MainHand, ID_MODEL_LEFT, ID_TEXTURE_LEFT, weapon, AttachPoint::MainHand);
    const EquippedItem* offHand = getItem(CharSlot::OffHand);
    // A shield differs from other off-hand items in both folder and attachment point, and only the
    // inventory type stored by equip tells them apart, not the display row.
    if (offHand && offHand->inventoryType == InventorySlot::Shield)
        add(CharSlot::OffHand, ID_MODEL_LEFT, ID_TEXTURE_LEFT, "Item\\ObjectComponents\\Shield\\", AttachPoint::Shield);
    else
        add(CharSlot::OffHand, ID_MODEL_LEFT, ID_TEXTURE_LEFT, weapon, AttachPoint::OffHand);
    add(CharSlot::Quiver, ID_MODEL_LEFT, ID_TEXTURE_LEFT, "Item\\ObjectComponents\\Quiver\\", AttachPoint::Quiver);
    return out;
}

// A cape has no attached model: its texture name sits in the left texture column, and the mesh is
// the body geoset that computeGeosets picks.
std::string EquipmentManager::capeTexturePath() const {
    const EquippedItem* cape = getItem(CharSlot::Cape);
    const std::optional<uint32_t> row = cape ? db->findItemDisplayInfoById(cape->displayId) : std::nullopt;
    return row ? itemTexturePath("Item\\ObjectComponents\\Cape\\", db->itemDisplayInfo.cellString(*row, ID_TEXTURE_LEFT))
               : std::string();
}

}  // namespace kesto::character

// ModelRequest: what the user (or a job line) asks to be shown: a model file of the archives,
// an NPC of the built-in list in its own display, or an item of the built-in list (with the
// model file found for it, or none for armour worn on a character). The catalogue makes
// them, the session shows them. Plain copyable value; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace kesto::core {

struct ModelRequest {
    enum class Kind { Model, Npc, Item };
    Kind kind = Kind::Model;
    std::string path;        // archive path of the model; empty for an item without a model file
    uint32_t displayId = 0;  // Npc: CreatureDisplayInfo id; Item: ItemDisplayInfo id
    uint32_t itemId = 0;     // Item: the item's id in the built-in list

    static ModelRequest model(std::string path) { return {Kind::Model, std::move(path), 0, 0}; }
    static ModelRequest npc(std::string path, uint32_t displayId) { return {Kind::Npc, std::move(path), displayId, 0}; }
    static ModelRequest item(std::string path, uint32_t itemId, uint32_t displayId) {
        return {Kind::Item, std::move(path), displayId, itemId};
    }
};

}  // namespace kesto::core

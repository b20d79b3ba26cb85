// Saved-character text of any content: reading never fails badly, a result always names a
// model and holds only real slots with non-zero items, and what is written back reads to the
// same values.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/CharacterConfig.h"

using kesto::app::CharacterConfig;

static bool same(const CharacterConfig& a, const CharacterConfig& b) {
    return a.model == b.model && a.race == b.race && a.gender == b.gender && a.skinColor == b.skinColor &&
           a.face == b.face && a.hairStyle == b.hairStyle && a.hairColor == b.hairColor &&
           a.facialHair == b.facialHair && a.equipment == b.equipment;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto config = CharacterConfig::parse(std::string(reinterpret_cast<const char*>(data), size), "fuzz");
    if (!config) return 0;
    if (config->model.empty()) std::abort();
    for (const auto& [slot, item] : config->equipment)
        if (int(slot) < 0 || int(slot) >= kesto::character::CHAR_SLOT_COUNT || item == 0) std::abort();
    auto back = CharacterConfig::parse(config->serialize(), "fuzz round trip");
    if (!back || !same(*back, *config)) std::abort();
    return 0;
}

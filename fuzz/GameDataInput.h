// The input layout of the gamedata_load fuzz target, shared with its seed writer: the thirteen
// table files in the order the game database reads them, separated by TABLE_SEPARATOR. A part
// that is empty (or missing at the end) stands for a table no archive holds.
#pragma once

#include <string_view>
#include <vector>

namespace qvfuzz {

inline constexpr std::string_view TABLE_SEPARATOR = "\n--table--\n";

inline std::vector<std::string_view> splitTables(std::string_view input) {
    std::vector<std::string_view> parts;
    for (;;) {
        const size_t at = input.find(TABLE_SEPARATOR);
        parts.push_back(input.substr(0, at));
        if (at == std::string_view::npos) return parts;
        input.remove_prefix(at + TABLE_SEPARATOR.size());
    }
}

}  // namespace qvfuzz

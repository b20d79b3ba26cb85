// PixiCheck: a sheet description read by PixiJS's own Spritesheet class in node
// (tools/pixi-check/read_sheet.js, installed by scripts/setup.sh) over a stand-in texture of the
// sheet image's size, as a PixiJS game loads it: the frames it cut (name -> x, y, w, h) and its
// animations (name -> frame names in order). PixiJS missing, or refusing the file, fails the test.
// Header-only; test thread only.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/ToolCheck.h"

namespace qvtest {

// {"frames": {...}, "animations": {...}} as PixiJS holds them; an empty object after a failure.
inline nlohmann::json readSheetWithPixi(const std::string& jsonPath, int width, int height) {
    const std::string command = "node " + tool::quoted(tool::sourcePath("tools/pixi-check/read_sheet.js").string()) +
                                " " + tool::quoted(jsonPath) + " " + std::to_string(width) + " " +
                                std::to_string(height) + " 2>&1";
    const tool::Run r = tool::run(command);
    if (r.exitCode != 0) {
        ADD_FAILURE() << (r.exitCode == 1 ? "PixiJS refused the sheet" : "PixiJS did not run (scripts/setup.sh installs it)")
                      << ":\n" << command << "\n" << r.output;
        return nlohmann::json::object();
    }
    nlohmann::json sheet = nlohmann::json::parse(r.output, nullptr, false);
    if (sheet.is_discarded()) {
        ADD_FAILURE() << "read_sheet.js printed no report:\n" << r.output;
        return nlohmann::json::object();
    }
    return sheet;
}

}  // namespace qvtest

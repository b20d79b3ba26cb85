// AnimationCheck: animated (and still) WebP and GIF files read back with Pillow, Debian's
// python3-pil run by /usr/bin/python3 (tests/support/read_animation.py): the format, size,
// frame count, whether it is animated, the loop count, each frame's duration and every frame as
// RGBA after composing, as an image viewer plays it. Pillow missing fails the test with a message
// saying how to install it. Header-only; test thread only.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "support/ToolCheck.h"

namespace qvtest {

struct DecodedAnimation {
    std::string format;  // "WEBP", "GIF"; empty when the file was not read
    int width = 0, height = 0, frames = 0;
    bool animated = false;
    std::optional<int> loop;           // none when the file states no loop count
    std::vector<int> durationsMs;      // one per frame
    std::vector<int> disposals;        // a GIF's disposal method per frame (2: restore to background); -1 else
    std::vector<std::vector<uint8_t>> rgba;  // one per frame, width * height * 4
};

// Debian's interpreter, whose python3-pil scripts/setup.sh installs (another python3 on PATH may
// lack Pillow).
inline constexpr const char* DEBIAN_PYTHON = "/usr/bin/python3";

inline DecodedAnimation readAnimation(const std::string& path) {
    DecodedAnimation d;
    const TempDir scratch;
    const std::string raw = scratch.str() + "/frames.raw";
    const std::string command = std::string(DEBIAN_PYTHON) + " " +
                                tool::quoted(tool::sourcePath("tests/support/read_animation.py").string()) + " " +
                                tool::quoted(path) + " " + tool::quoted(raw);
    const tool::Run r = tool::run(command);
    if (r.exitCode == 2 || r.exitCode < 0) {
        ADD_FAILURE() << "Pillow did not run (install python3-pil with scripts/setup.sh): " << command;
        return d;
    }
    if (r.exitCode != 0) {
        ADD_FAILURE() << "Pillow could not read " << path;
        return d;
    }
    const nlohmann::json report = nlohmann::json::parse(r.output, nullptr, false);
    if (report.is_discarded()) {
        ADD_FAILURE() << "read_animation.py printed no report:\n" << r.output;
        return d;
    }
    d.format = report["format"].get<std::string>();
    d.width = report["width"].get<int>();
    d.height = report["height"].get<int>();
    d.frames = report["frames"].get<int>();
    d.animated = report["animated"].get<bool>();
    if (!report["loop"].is_null()) d.loop = report["loop"].get<int>();
    for (const auto& ms : report["durations"]) d.durationsMs.push_back(ms.is_null() ? -1 : ms.get<int>());
    for (const auto& m : report["disposals"]) d.disposals.push_back(m.is_null() ? -1 : m.get<int>());
    const std::string bytes = readFile(raw);
    const size_t frameBytes = (size_t)d.width * (size_t)d.height * 4;
    if (bytes.size() != frameBytes * (size_t)d.frames) {
        ADD_FAILURE() << "Pillow wrote " << bytes.size() << " bytes of frames, not " << frameBytes * (size_t)d.frames;
        return d;
    }
    for (int f = 0; f < d.frames; ++f)
        d.rgba.emplace_back(bytes.begin() + (std::ptrdiff_t)(frameBytes * (size_t)f),
                            bytes.begin() + (std::ptrdiff_t)(frameBytes * (size_t)(f + 1)));
    return d;
}

}  // namespace qvtest

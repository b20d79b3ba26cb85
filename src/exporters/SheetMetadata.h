// SheetMetadata: the JSON file written beside a strip or spritesheet PNG so that game engines
// can cut it into frames. The layout is the "hash" form of Aseprite's sheet export, which
// Phaser and PixiJS load as they stand: `frames` keyed by frame name in frame order, each with
// its rectangle, `rotated`/`trimmed` (always false: cells are whole squares), the source sizes
// and a duration in ms; `animations` with each frame tag's frame names in order (what PixiJS's
// Spritesheet turns into `sheet.animations`; Phaser ignores it); `meta` with the image's file
// name, "RGBA8888", the image size and one frame tag per animation strip or direction row.
//
// Pure values and text; writeSheetMetadata replaces the file only once it is complete. Any
// thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavi::exporters {

struct SheetFrame {
    std::string name;
    int x = 0, y = 0, w = 0, h = 0;  // pixels, y down from the image's top row
    uint32_t durationMs = 0;
};

struct SheetTag {
    std::string name;
    int from = 0, to = 0;  // frame numbers, both included
};

struct SheetMetadata {
    std::string image;  // the PNG's file name, without folder
    int width = 0, height = 0;
    std::vector<SheetFrame> frames;  // in frame-number order
    std::vector<SheetTag> tags;
};

// Durations of `frames` frames sampled at i * durationMs / frames (whole ms, the export's
// sampling rule): each lasts until the next sample, the last until durationMs, so one loop of
// the frames takes the animation's length. A single frame lasts durationMs.
std::vector<uint32_t> frameDurationsMs(int frames, uint32_t durationMs);

// Square cells of `cellSize` pixels, `columns` per image row, numbered row by row. Each tag
// name takes the next `framesPerTag` frames, named "<tag>_<n>" with n counted from 0 inside
// the tag, and frame n of every tag lasts durations[n] (0 where the list is short).
SheetMetadata gridSheetMetadata(const std::string& image, int cellSize, int columns, int rows,
                                const std::vector<std::string>& tagNames, int framesPerTag,
                                const std::vector<uint32_t>& durations);

// The JSON text: UTF-8, keys in a fixed order, frames in frame order. Names are escaped as
// JSON requires; bytes that are not UTF-8 become U+FFFD (names come from the archives).
std::string sheetMetadataJson(const SheetMetadata& meta);

// "<folder>/<stem>.png" -> "<folder>/<stem>.json".
std::string sheetMetadataPath(const std::string& pngPath);

// Writes the JSON text to path, replacing any file there only once the new one is complete.
bool writeSheetMetadata(const std::string& path, const SheetMetadata& meta);

}  // namespace tavi::exporters

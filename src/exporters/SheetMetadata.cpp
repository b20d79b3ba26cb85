/*
 * Turns a grid of equal square cells into frame and tag records and prints them as JSON by
 * appending to one string. gridSheetMetadata fills the value, sheetMetadataJson prints its frames,
 * animations, image facts and frame tags, and writeSheetMetadata hands the finished text to an
 * atomic write. Frames are addressed by their index throughout, so tags stay valid only while the
 * frame order is unchanged.
 */
#include "exporters/SheetMetadata.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "exporters/Utf8Text.h"
#include "minigl/mg_file.h"

namespace tavi::exporters {

namespace {

void appendString(std::string& out, const std::string& s) {
    out += '"';
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = (unsigned char)s[i];
        if (c >= 0x80) {
            // A length of 0 is treated as a byte that starts no valid sequence. Only that byte is
            // replaced and skipped, so a valid character right after it survives.
            const size_t n = utf8SequenceLength(s.data() + i, s.size() - i);
            if (n == 0) {
                out += "\\ufffd";
                ++i;
            } else {
                out.append(s, i, n);
                i += n;
            }
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += (char)c;
                }
        }
        ++i;
    }
    out += '"';
}

void appendSize(std::string& out, int w, int h) {
    out += "{ \"w\": " + std::to_string(w) + ", \"h\": " + std::to_string(h) + " }";
}

// Each tag's frame names in order, the object PixiJS's Spritesheet reads as `animations`; a tag
// name met again (or a range outside the frames) adds nothing.
void appendAnimations(std::string& out, const SheetMetadata& meta) {
    out += "  \"animations\": {";
    std::vector<std::string> named;
    for (const SheetTag& t : meta.tags) {
        // The order of the tests matters: once `from` is not negative and `to` is not below it,
        // the cast of `to` to size_t cannot turn a negative number into a huge index.
        if (t.from < 0 || t.to < t.from || (size_t)t.to >= meta.frames.size()) continue;
        // The names become keys of one JSON object, so the first tag of a name wins here, while
        // frameTags still lists both.
        if (std::find(named.begin(), named.end(), t.name) != named.end()) continue;
        // The separator depends on the tags written so far, not on the loop position, because a
        // skipped first tag would otherwise leave a leading comma.
        out += named.empty() ? "\n    " : ",\n    ";
        named.push_back(t.name);
        appendString(out, t.name);
        out += ": [";
        for (int f = t.from; f <= t.to; ++f) {
            if (f > t.from) out += ", ";
            appendString(out, meta.frames[(size_t)f].name);
        }
        out += "]";
    }
    out += named.empty() ? "},\n" : "\n  },\n";
}

}  // namespace

// Subtracting neighbouring start times keeps rounding from adding up: 3 frames over 100 ms start
// at 0, 33 and 66 and last 33, 33 and 34, which sum to 100.
std::vector<uint32_t> frameDurationsMs(int frames, uint32_t durationMs) {
    if (frames < 1) return {};
    if (frames == 1) return {durationMs};
    std::vector<uint32_t> out((size_t)frames);
    // The product is taken in 64 bits because i * durationMs can pass 2^32.
    const auto at = [&](int i) { return (uint32_t)((uint64_t)i * durationMs / (uint64_t)frames); };
    for (int i = 0; i < frames; ++i) out[(size_t)i] = (i + 1 == frames ? durationMs : at(i + 1)) - at(i);
    return out;
}

SheetMetadata gridSheetMetadata(const std::string& image, int cellSize, int columns, int rows,
                                const std::vector<std::string>& tagNames, int framesPerTag,
                                const std::vector<uint32_t>& durations) {
    SheetMetadata meta;
    meta.image = image;
    meta.width = columns * cellSize;
    meta.height = rows * cellSize;
    // `columns` is a divisor below, so zero has to leave here; the image name and size are already
    // set.
    if (columns < 1 || framesPerTag < 1) return meta;
    int f = 0;
    for (const std::string& tag : tagNames) {
        // Both ends are included, hence the - 1: with 8 frames per tag the second tag covers 8 to
        // 15.
        meta.tags.push_back({tag, f, f + framesPerTag - 1});
        for (int n = 0; n < framesPerTag; ++n, ++f) {
            SheetFrame frame;
            frame.name = tag + "_" + std::to_string(n);
            // `f` runs on across tags, so a tag may begin in the middle of a row. With 4 columns
            // of 32-pixel cells, frame 6 sits in column 2 of row 1, at x 64, y 32.
            frame.x = (f % columns) * cellSize;
            frame.y = (f / columns) * cellSize;
            frame.w = frame.h = cellSize;
            frame.durationMs = (size_t)n < durations.size() ? durations[(size_t)n] : 0;
            meta.frames.push_back(std::move(frame));
        }
    }
    return meta;
}

std::string sheetMetadataJson(const SheetMetadata& meta) {
    std::string out = "{\n  \"frames\": {";
    for (size_t i = 0; i < meta.frames.size(); ++i) {
        const SheetFrame& f = meta.frames[i];
        out += i == 0 ? "\n    " : ",\n    ";
        appendString(out, f.name);
        out += ": {\n      \"frame\": { \"x\": " + std::to_string(f.x) + ", \"y\": " + std::to_string(f.y) +
               ", \"w\": " + std::to_string(f.w) + ", \"h\": " + std::to_string(f.h) + " },\n";
        out += "      \"rotated\": false,\n      \"trimmed\": false,\n";
        out += "      \"spriteSourceSize\": { \"x\": 0, \"y\": 0, \"w\": " + std::to_string(f.w) +
               ", \"h\": " + std::to_string(f.h) + " },\n";
        out += "      \"sourceSize\": ";
        appendSize(out, f.w, f.h);
        out += ",\n      \"duration\": " + std::to_string(f.durationMs) + "\n    }";
    }
    out += meta.frames.empty() ? "},\n" : "\n  },\n";
    appendAnimations(out, meta);
    out += "  \"meta\": {\n    \"app\": \"Quorvane\",\n    \"version\": \"1\",\n    \"image\": ";
    appendString(out, meta.image);
    out += ",\n    \"format\": \"RGBA8888\",\n    \"size\": ";
    appendSize(out, meta.width, meta.height);
    out += ",\n    \"scale\": \"1\",\n    \"frameTags\": [";
    for (size_t i = 0; i < meta.tags.size(); ++i) {
        const SheetTag& t = meta.tags[i];
        out += i == 0 ? "\n      { \"name\": " : ",\n      { \"name\": ";
        appendString(out, t.name);
        out += ", \"from\": " + std::to_string(t.from) + ", \"to\": " + std::to_string(t.to) +
               ", \"direction\": \"forward\" }";
    }
    out += meta.tags.empty() ? "]\n  }\n}\n" : "\n    ]\n  }\n}\n";
    return out;
}

std::string sheetMetadataPath(const std::string& pngPath) {
    // Only the last extension is replaced: "a.b.png" gives "a.b.json".
    return std::filesystem::path(pngPath).replace_extension(".json").string();
}

bool writeSheetMetadata(const std::string& path, const SheetMetadata& meta) {
    const std::string text = sheetMetadataJson(meta);
    return mg_file_write_atomic(path.c_str(), text.data(), text.size()) != 0;
}

}  // namespace tavi::exporters

/*
 * Turns archive paths and animation names into file names and finds names that nothing uses yet.
 * Outside text goes through safeNamePart, and a path built from it goes into a NameSearch, whose
 * variant(n) lists the paths for number n. chooseFree hands the search to the installed chooser
 * or, without one, to firstFreeOnDisk, which tries n = 0, 1, 2 ... until a whole variant is free.
 * The chooser is the one piece of shared state, so it has to be set before the first search it is
 * meant to answer.
 */
#include "core/ExportNaming.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/Settings.h"
#include "exporters/SheetMetadata.h"
#include "exporters/Utf8Text.h"

namespace kesto::app {

namespace fs = std::filesystem;

namespace {

bool existsAt(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));  // a dangling link is taken too
}

// Built on first use, so setNameChooser works even during static initialisation; it assigns
// through the returned reference.
NameChooser& installedChooser() {
    static NameChooser chooser;
    return chooser;
}

// parent/stem_N.ext of a path.
std::string numbered(const std::string& path, unsigned long long n) {
    if (n == 0) return path;
    const fs::path p(path);
    const std::string parent = p.parent_path().string();
    // "out/wolf.png" with n = 2 gives "out/wolf_2.png". An empty parent adds no "/", which would
    // move the file to the root.
    return (parent.empty() ? std::string() : parent + "/") + p.stem().string() + "_" + std::to_string(n) +
           p.extension().string();
}

// `text` cut to at most `limit` bytes, before a UTF-8 sequence that would not fit whole (such a
// sequence is at most 4 bytes long, so at most 3 bytes more go).
std::string cutBeforeCharacter(std::string text, size_t limit) {
    if (text.size() <= limit) return text;
    // text[end] is the first byte dropped; while it continues a character, that character would be
    // split, so the cut moves back. With limit 100 and a 4-byte character at bytes 98 to 101, end
    // goes 100, 99, 98 and stops at the lead byte.
    size_t end = limit;
    while (end + 3 > limit && end > 0 && ((unsigned char)text[end] & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

}  // namespace

std::string safeNamePart(std::string text) {
    for (size_t i = 0; i < text.size();) {
        const size_t length = tavi::exporters::utf8SequenceLength(text.data() + i, text.size() - i);
        if (length > 1) {
            i += length;
            continue;
        }
        char& c = text[i++];
        const unsigned char u = (unsigned char)c;
        // Length 0 marks a byte that starts no character: only that byte is replaced and the scan
        // resumes at the next one. Each replacement is one byte for one, so the text keeps its
        // size until the cut.
        if (length == 0 || u < 0x20 || u == 0x7F || std::strchr("/\\:*?\"<>|", c)) c = '_';
    }
    return cutBeforeCharacter(std::move(text), MAX_NAME_PART_BYTES);
}

std::string animationNameSuffix(const std::string& animationName) {
    return animationName.empty() ? std::string("_anim") : "_" + safeNamePart(animationName);
}

std::string safeFileStem(const std::string& modelPath) {
    std::string path = modelPath;
    for (char& c : path)
        if (c == '\\') c = '/';
    // The backslashes had to become "/" first, since fs::path splits at "\" only on Windows.
    std::string stem = safeNamePart(fs::path(path).stem().string());
    if (stem.find_first_not_of('.') == std::string::npos) return "model";  // "", ".", ".." ...
    return stem;
}

std::string resolveOutputDir(const std::string& modelPath, const Settings& appSettings) {
    if (!appSettings.exportDir.empty()) return appSettings.exportDir;
    return "exports/" + (modelPath.empty() ? std::string("unknown") : safeFileStem(modelPath));
}

std::string resolveBaseName(const std::string& modelPath) {
    return modelPath.empty() ? std::string("model") : safeFileStem(modelPath);
}

std::vector<std::string> NameSearch::variant(unsigned long long n) const {
    switch (form) {
        case Form::File: return {numbered(path, n)};
        case Form::Sheet: {
            const std::string png = numbered(path, n);
            if (!withMetadata) return {png};
            return {png, tavi::exporters::sheetMetadataPath(png)};
        }
        // Not numbered(), which would take a dot in a folder name for an extension: "v1.2" would
        // become "v1_1.2" instead of "v1.2_1".
        case Form::Dir: return {n == 0 ? path : path + "_" + std::to_string(n)};
        case Form::Group: {
            // The number comes before the tag, so the files of one group share a stem:
            // "wolf_2_N.png", "wolf_2_S.png".
            const std::string stem = n == 0 ? path : path + "_" + std::to_string(n);
            std::vector<std::string> paths;
            for (const std::string& tag : tags) paths.push_back(stem + (tag.empty() ? "" : "_" + tag) + extension);
            return paths;
        }
    }
    return {};
}

void setNameChooser(NameChooser chooser) { installedChooser() = std::move(chooser); }

std::vector<std::string> firstFreeOnDisk(const NameSearch& search) {
    for (unsigned long long n = 0;; ++n) {
        std::vector<std::string> paths = search.variant(n);
        // One taken path rejects the whole variant, which keeps files that belong together on the
        // same number. A group without tags has no paths and so ends the search at once.
        if (std::none_of(paths.begin(), paths.end(), existsAt)) return paths;
    }
}

std::vector<std::string> chooseFree(const NameSearch& search) {
    if (const NameChooser& chooser = installedChooser()) return chooser(search);
    return firstFreeOnDisk(search);
}

std::string uniquePath(const std::string& path) {
    // Taking [0] needs a chooser that answers with at least one path.
    return chooseFree({NameSearch::Form::File, path, false, {}, {}})[0];
}

std::string uniqueDir(const std::string& path) { return chooseFree({NameSearch::Form::Dir, path, false, {}, {}})[0]; }

std::string directionTag(tavi::CameraPresetType preset) {
    static const char* const COMPASS[8] = {"E", "SE", "S", "SW", "W", "NW", "N", "NE"};
    const float azimuth = tavi::CameraController::getPreset(preset).azimuth;
    // Adding 8 before the second % keeps the index in 0 .. 7 for negative angles too: -45 gives
    // -1, then 7, "NE"; 360 gives 8, then 0, "E".
    const int octant = ((int)std::lround(azimuth / 45.0f) % 8 + 8) % 8;
    return COMPASS[octant];
}

std::string uniqueSheetPath(const std::string& pngPath, bool withMetadata) {
    return chooseFree({NameSearch::Form::Sheet, pngPath, withMetadata, {}, {}})[0];
}

std::string attachmentName(int k, const std::string& modelPath) {
    const std::string stem = modelPath.empty() ? std::string("unknown") : safeFileStem(modelPath);
    char name[128];
    std::snprintf(name, sizeof name, "attach_%d_%s", k, stem.c_str());
    return name;
}

}  // namespace kesto::app

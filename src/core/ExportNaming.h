// ExportNaming: where an export's files go and what they are called. The output folder and
// base name come from the shown model's archive path, made safe as file names (the archives
// are outside input); a name already taken gets the first free numbered variant, so an export
// never replaces a file. Pure functions over paths (the free-name searches look at the file
// system, or ask the chooser a program installed); any thread, except that a chooser is
// installed and used on one thread (the batch tool's main thread).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/CameraController.h"

namespace kesto::app {

struct Settings;

// Longest stem or name part kept, in bytes: with the suffixes the exports add ("_batch.png",
// "_tex12.png", "_" + an animation name, "_N" for a taken name) a file name stays well below
// the 255 bytes file systems allow.
inline constexpr size_t MAX_NAME_PART_BYTES = 100;

// The stem of a model's archive path ("\" or "/" separators, last extension dropped) as a file
// or folder name that stays inside the export folder: control characters, / \ : * ? " < > |
// and every byte that starts no well-formed UTF-8 character become "_" (so that the name
// survives in JSON and URIs), it is cut to MAX_NAME_PART_BYTES (never inside a character), and
// a stem that is empty or only dots ("", ".", "..") becomes "model".
std::string safeFileStem(const std::string& modelPath);
// `text` cut and with the same characters replaced, for names from the client tables that
// become part of a file name (an animation name may hold anything).
std::string safeNamePart(std::string text);
// "_" + an animation's name made safe, as the files of an export that plays it carry it
// ("_Walk"); "_anim" for an empty name (a model without animation names).
std::string animationNameSuffix(const std::string& animationName);

// appSettings.exportDir when set, else "exports/" + the safe stem ("unknown" for no path).
std::string resolveOutputDir(const std::string& modelPath, const Settings& appSettings);
// The safe stem; "model" for an empty path.
std::string resolveBaseName(const std::string& modelPath);
// The path when nothing exists there, else the first free parent/stem_N.ext (N = 1, 2, ...).
std::string uniquePath(const std::string& path);
// The path when nothing exists there, else the first free path_N.
std::string uniqueDir(const std::string& path);
// uniquePath for a strip or sheet PNG; with metadata, the first numbered variant at which
// neither the PNG nor its ".json" exists, so that a description never replaces another's.
std::string uniqueSheetPath(const std::string& pngPath, bool withMetadata);
// One free-name search: the paths an export wants, and how they are numbered when one is
// taken. Every search of the exports goes through chooseFree, so that a program can decide the
// names itself (the batch tool's workers take names decided before the run).
struct NameSearch {
    enum class Form {
        File,   // `path`; numbered parent/stem_N.ext
        Sheet,  // `path`, a PNG, and with `withMetadata` its ".json" beside it, numbered together
        Dir,    // `path`, a folder; numbered path_N
        Group,  // `path` + "_" + tag + `extension` per tag (`path` + `extension` for an empty
                // tag), numbered together as path_N_tag.ext
    };
    Form form = Form::File;
    std::string path;
    bool withMetadata = false;      // Sheet
    std::vector<std::string> tags;  // Group
    std::string extension;          // Group

    // The paths at number n; n = 0 is the wanted name itself.
    std::vector<std::string> variant(unsigned long long n) const;
    bool operator==(const NameSearch&) const = default;
};
// Answers a search with the paths to write (as many as variant gives).
using NameChooser = std::function<std::vector<std::string>(const NameSearch&)>;
// Replaces the chooser; an empty one restores the default, firstFreeOnDisk.
void setNameChooser(NameChooser chooser);
// The first variant none of whose paths exists (a dangling link counts as existing).
std::vector<std::string> firstFreeOnDisk(const NameSearch& search);
// The installed chooser's answer, or firstFreeOnDisk.
std::vector<std::string> chooseFree(const NameSearch& search);

// Compass name of a sheet row's view by its azimuth (0 E, 45 SE, 90 S ... 315 NE): the
// frame tag of that row in the sheet's description.
std::string directionTag(tavi::CameraPresetType preset);
// Attachment record k (0, 1, ... over the exported attachments): "attach_<k>_<safe stem of the
// model path>" ("unknown" for an empty path), at most 127 characters.
std::string attachmentName(int k, const std::string& modelPath);

}  // namespace kesto::app

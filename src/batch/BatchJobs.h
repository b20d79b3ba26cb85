// BatchJobs: the job file of quorvane-batch. One job per line: what to load, then one or more
// exports with their settings; "#" starts a comment, blank lines are skipped:
//
//   model Creature\Wolf\Wolf.m2 png size=256 camera=IsometricSE sheet dirs=8 frames=16 anim=Walk
//   npc 2231 strip frames=16 size=128 anim=Walk grid
//   model Creature\Wolf\Wolf.m2 webp frames=12 anim=Walk dirs=8 gif size=96 loop=3 dither
//   item 25 gltf animated all-anims
//   character chars/hero.chr imr anim-only
//   character model=Character\Human\Male\HumanMale.m2 race=1 gender=0 hair_style=2 chest=25 obj
//
// Words are separated by spaces or tabs (a carriage return inside a line counts as a space);
// double quotes keep spaces inside one word (model "Creature\Odd Name\X.m2",
// anim="Stand (var 1)"). The grammar in full is in the README. A line that breaks it, or holds
// a NUL byte, is reported with its number and the job is left out; the others stay.
//
// Pure parsing: no files are read here (a ".chr" named by a job is read when the job runs).
// Plain values; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/CharacterConfig.h"
#include "engine/CameraController.h"
#include "core/ExportRequest.h"

namespace kesto::batch {

enum class LoadKind {
    Model,          // an archive path
    Npc,            // an id of the built-in NPC list
    Item,           // an id of the built-in item list
    CharacterFile,  // a saved character (".chr"), path relative to the job file's folder
    Character,      // a character given inline with the ".chr" keys
};

struct BatchExport {
    std::string word;                    // "png", "strip", "sheet", "webp", "gif", "gltf", "obj" or "imr"
    kesto::ui::ExportSettings settings;  // format and every option the line gave; defaults else
    // Name of the animation to export, as the animation panel lists it ("Walk", "Stand (var 1)");
    // empty: the first animation, which a freshly loaded model plays.
    std::string animation;
    // View of a png or strip; none: the view a freshly loaded model gets. `orthographic` in the
    // settings switches the projection of png, strip and sheet alike.
    std::optional<tavi::CameraPresetType> camera;

    // Cells this export renders: 1 for an image or a 3D export.
    int frameCount() const;
};

struct BatchJob {
    int line = 0;      // 1-based line number in the job file
    std::string text;  // the line without its comment and outer blanks
    LoadKind kind = LoadKind::Model;
    std::string path;  // Model: archive path; CharacterFile: the ".chr" path as written
    uint32_t id = 0;   // Npc, Item
    kesto::app::CharacterConfig character;  // Character
    std::vector<BatchExport> exports;       // at least one
};

struct JobFileError {
    int line = 0;
    std::string message;
};

struct JobFile {
    std::vector<BatchJob> jobs;
    std::vector<JobFileError> errors;  // one per bad line, in line order
};

// A job file larger than this is refused as a whole (a hand-written list is far smaller).
inline constexpr size_t MAX_JOB_FILE_BYTES = 16u << 20;

JobFile parseJobFile(const std::string& text);

// Camera views by the names used in job files ("IsometricSE", "Front", "ThreeQuarterBackLeft"),
// without regard to case; empty for another name.
std::optional<tavi::CameraPresetType> cameraPresetByName(const std::string& name);
const char* cameraPresetName(tavi::CameraPresetType preset);

}  // namespace kesto::batch

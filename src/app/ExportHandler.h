// ExportHandler: the export dispatcher. Turns one ExportSettings record from the export panel
// into a call of the right exporter: the output folder and base name from the shown model's
// archive path (made safe as file names), a file or folder name not taken yet, the active
// model, renderer and animation player of the ModelLoader, frame stepping for strips, the
// camera sweep of a direction spritesheet, and the OBJ and IMR exports with a character's
// attachment records. Exactly one status line per export: where the files went, or, for an
// export that did not complete, "Export failed: <reason in a few words> (see log)", so that no
// earlier success line stays up; the log has the details. Strips and spritesheets get their
// frame description (SheetMetadata) beside the PNG unless the settings turn it off; an export
// whose description cannot be written counts as failed.
//
// Every export leaves the camera, the animation time, the bones, the skinned vertices and the
// viewport as they were. Owns the SpriteExporter (and with it the offscreen framebuffer, kept
// between exports); the loader and camera are borrowed for the call. Main thread, GL context
// current (the panel's callback runs inside the interface frame).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/BoneCalculator.h"
#include "engine/CameraController.h"
#include "util/Logger.h"
#include "exporters/GltfExporter.h"
#include "exporters/ImrExporter.h"
#include "exporters/ObjExporter.h"
#include "exporters/SheetMetadata.h"
#include "exporters/SpriteExporter.h"
#include "ui/ExportSettings.h"

namespace tavi {
struct M2Model;
class ModelRenderer;
class AnimationPlayer;
}  // namespace tavi

namespace kesto::app {

class ModelLoader;
struct Settings;

// Longest stem or name part kept, in bytes: with the suffixes the exports add ("_batch.png",
// "_tex12.png", "_" + an animation name, "_N" for a taken name) a file name stays well below
// the 255 bytes file systems allow.
inline constexpr size_t MAX_NAME_PART_BYTES = 100;

// The stem of a model's archive path ("\" or "/" separators, last extension dropped) as a file
// or folder name that stays inside the export folder: control characters, / \ : * ? " < > |
// and every byte that starts no well-formed UTF-8 character become "_" (so that the name
// survives in JSON and URIs), it is cut to MAX_NAME_PART_BYTES (never inside a character), and
// a stem that is empty or only dots ("", ".", "..") becomes "model". The stem comes from the
// archives, which are outside input.
std::string safeFileStem(const std::string& modelPath);
// `text` cut and with the same characters replaced, for names from the client tables that
// become part of a file name (an animation name may hold anything).
std::string safeNamePart(std::string text);

// Moves the player to `ms`, recomputes its bones and skins the renderer (when given) there,
// as the main loop does after advancing the time.
void poseModelAt(tavi::AnimationPlayer& player, tavi::ModelRenderer* renderer, uint32_t ms);

class ExportHandler {
public:
    // What the exports work on. A plain model's three parts; a loaded character's body model,
    // body renderer and animation player (its atlas and attachments: CharacterModel).
    struct ActiveObjects {
        const tavi::M2Model* model = nullptr;
        tavi::ModelRenderer* renderer = nullptr;
        tavi::AnimationPlayer* player = nullptr;
    };
    static ActiveObjects activeObjects(ModelLoader& loader);

    // viewProjection: the live camera's for aspect 1.0; camera may be null (no spritesheet then).
    // True when the export wrote its files (also for each export below).
    bool handleExport(const kesto::ui::ExportSettings& settings, ModelLoader& loader, const Settings& appSettings,
                      const mg_mat4& viewProjection, tavi::CameraController* camera);

    // appSettings.exportDir when set, else "exports/" + the safe stem ("unknown" for no path).
    static std::string resolveOutputDir(const std::string& modelPath, const Settings& appSettings);
    // The safe stem; "model" for an empty path.
    static std::string resolveBaseName(const std::string& modelPath);
    // The path when nothing exists there, else the first free parent/stem_N.ext (N = 1, 2, ...).
    static std::string uniquePath(const std::string& path);
    // The path when nothing exists there, else the first free path_N.
    static std::string uniqueDir(const std::string& path);
    // Enables depth testing and draws the loader's active renderable, if any, with the matrix.
    static tavi::exporters::DrawCallback makeDrawCallback(ModelLoader& loader);
    // One sheet row per entry: 8 directions or 4, isometric presets or the frontal views.
    static std::vector<tavi::CameraPresetType> batchDirections(bool isometric, int directions);
    // Compass name of a sheet row's view by its azimuth (0 E, 45 SE, 90 S ... 315 NE): the
    // frame tag of that row in the sheet's description.
    static std::string directionTag(tavi::CameraPresetType preset);
    // uniquePath for a strip or sheet PNG; with metadata, the first numbered variant at which
    // neither the PNG nor its ".json" exists, so that a description never replaces another's.
    static std::string uniqueSheetPath(const std::string& pngPath, bool withMetadata);

    // Attachment records, numbered k = 0, 1, ... over the taken attachments: the name
    // "attach_<k>_<safe stem of the model path>" ("unknown" for an empty path), at most 127
    // characters; for OBJ the placement is the host bone's current matrix (identity when the
    // index is out of range or the state not calculated) times a translation by the offset.
    static std::string attachmentName(int k, const std::string& modelPath);
    static mg_mat4 attachmentTransform(const std::vector<tavi::BoneState>& bones, uint16_t bone, mg_vec3 offset);
    static std::vector<tavi::exporters::AttachmentExportInfo> objAttachments(ModelLoader& loader);
    static std::vector<tavi::exporters::ImrAttachmentInfo> imrAttachments(ModelLoader& loader);
    // The shown character's composed skin atlas as the compositor keeps it, tagged with the id
    // of its GPU texture; none for a plain model or before the first compose.
    static std::optional<tavi::exporters::CpuTextureImage> characterAtlas(ModelLoader& loader);

    bool exportPng(const kesto::ui::ExportSettings& settings, ModelLoader& loader, const std::string& dir,
                   const std::string& base, const mg_mat4& viewProjection);
    bool exportSpriteStrip(const kesto::ui::ExportSettings& settings, ModelLoader& loader, const std::string& dir,
                           const std::string& base, const mg_mat4& viewProjection);
    bool exportBatch(const kesto::ui::ExportSettings& settings, ModelLoader& loader, const std::string& dir,
                     const std::string& base, tavi::CameraController& camera);
    bool exportObj(ModelLoader& loader, const std::string& dir, const std::string& base);
    bool exportGltf(const kesto::ui::ExportSettings& settings, ModelLoader& loader, const std::string& dir,
                    const std::string& base);
    bool exportImr(ModelLoader& loader, const std::string& dir, const std::string& base, bool staticPose);
    bool exportImrAnimOnly(ModelLoader& loader, const std::string& dir, const std::string& base);

    tavi::exporters::SpriteExporter spriteExporter;
    tavi::util::Logger log{"ExportHandler", 1};
    std::function<void(const std::string&)> onStatus;  // installed by the App; may be empty
    // Cells rendered so far of the running strip or spritesheet, and their number. May be empty.
    std::function<void(int done, int total)> onProgress;

private:
    void status(const std::string& text);
    // The failure line for `why`; returns false.
    bool failed(const std::string& why);
    void progress(int done, int total);
    // Writes the description beside a finished PNG; false, with an error line, when it fails.
    bool writeMetadata(const std::string& pngPath, const tavi::exporters::SheetMetadata& meta);
};

}  // namespace kesto::app

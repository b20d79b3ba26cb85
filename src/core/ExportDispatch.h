// ExportDispatch: the export dispatcher, ExportHandler. Turns one export request
// (ExportSettings) into a call of the right exporter with what it needs from the shown model:
// the output folder and a free name (ExportNaming.h), the model, renderer and animation player
// (a character's body parts when a character is shown), frame stepping for strips, the camera
// sweep of a direction spritesheet, a character's attachment records and its skin atlas. Every
// export sends exactly one status line: where the files went (an absolute path, a relative
// export folder being taken from the working directory), or, for an export that did not
// complete, "Export failed: <reason in a few words> (see log)", so that no earlier success line
// stays up (a cancelled job sends none: whoever cancels it says so); the same reason comes back
// as the call's Outcome, and the log has the details. A 3D export that fails leaves none of its
// files, nor the fresh folder made for it. OBJ and glTF take the settings' Scale (a value that
// is no positive size counts as 1); glTF takes a character's attachments as OBJ and IMR do.
// Strips and spritesheets get their frame description (SheetMetadata) beside the PNG unless
// the settings turn it off; an export whose description cannot be written counts as failed.
//
// Every export runs as an ExportJob (beginExport): a SpriteExportJob for the image, strip and
// spritesheet, an AnimatedExportJob for the animated files, a ModelExportJob for OBJ, glTF and
// IMR. handleExport makes one and runs it to completion within the call (the batch tool); the
// viewer steps it across frames behind a progress dialog. Encoding and writing run on the
// handler's worker pool (with the calling thread, as many threads as there are cores unless
// setWorkerThreads says otherwise), OpenGL only on the calling thread.
//
// Every export leaves the camera, the animation time, the bones, the skinned vertices and the
// viewport as they were. Owns the SpriteExporter (and with it the offscreen framebuffer, kept
// between exports) and the worker pool (its threads idle between exports and end with the
// handler); the shown model is borrowed for the call, or by the job until it ends, the camera
// only while the job is planned. Main thread, GL context current (the viewer's panel callback
// runs inside the interface frame).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ExportRequest.h"
#include "engine/CameraController.h"
#include "exporters/GltfExporter.h"
#include "exporters/ImrExporter.h"
#include "exporters/ObjExporter.h"
#include "exporters/SheetMetadata.h"
#include "exporters/SpriteExporter.h"
#include "util/Logger.h"
#include "util/Outcome.h"
#include "util/WorkerPool.h"

namespace kesto::core {
class ShownModel;
}

namespace kesto::app {

struct Settings;
class ExportJob;
class SpriteExportJob;

class ExportHandler {
public:
    using Outcome = tavi::util::Outcome;
    using ShownModel = kesto::core::ShownModel;

    // viewProjection: the live camera's for aspect 1.0; camera may be null (no spritesheet then).
    Outcome handleExport(const kesto::ui::ExportSettings& settings, ShownModel& shown, const Settings& appSettings,
                         const mg_mat4& viewProjection, const tavi::CameraController* camera);
    // The export of `settings` as a started job, never null; a refused export comes back
    // finished, its failure line sent. The camera is read while the job is planned only.
    std::unique_ptr<ExportJob> beginExport(const kesto::ui::ExportSettings& settings, ShownModel& shown,
                                           const Settings& appSettings, const mg_mat4& viewProjection,
                                           const tavi::CameraController* camera);

    // Enables depth testing and draws the shown model, if any, with the matrix.
    static tavi::exporters::DrawCallback makeDrawCallback(const ShownModel& shown);
    // One sheet row per entry: 8 directions or 4, isometric presets or the frontal views.
    static std::vector<tavi::CameraPresetType> batchDirections(bool isometric, int directions);
    // The view-projection (aspect 1.0) of each direction: a copy of the camera turned to it
    // about its target, orthographic when asked. The camera itself does not move.
    static std::vector<mg_mat4> directionViews(const tavi::CameraController& camera,
                                               const std::vector<tavi::CameraPresetType>& directions,
                                               bool orthographic);

    // The shown character's attachments that are loaded, numbered k = 0, 1, ... (their names:
    // attachmentName(k, model path)); none for a plain model. For OBJ each is placed by the host
    // bone's current matrix and its offset (kesto::character::attachmentTransform); glTF and IMR
    // take the bone and offset.
    static std::vector<tavi::exporters::AttachmentExportInfo> objAttachments(const ShownModel& shown);
    static std::vector<tavi::exporters::GltfAttachment> gltfAttachments(const ShownModel& shown);
    static std::vector<tavi::exporters::ImrAttachmentInfo> imrAttachments(const ShownModel& shown);
    // The shown character's body skin as shown (CharacterModel::skinImage: the composed atlas
    // or a baked NPC skin), tagged with the id of its GPU texture; none for a plain model or
    // before the first texture build.
    static std::optional<tavi::exporters::CpuTextureImage> characterAtlas(const ShownModel& shown);

    // The image, strip or spritesheet export of `settings` as a started job (the camera is
    // needed for a spritesheet only); null for another format. A refused export comes back
    // finished, its failure line sent.
    std::unique_ptr<SpriteExportJob> beginSpriteExport(const kesto::ui::ExportSettings& settings, ShownModel& shown,
                                                       const Settings& appSettings, const mg_mat4& viewProjection,
                                                       const tavi::CameraController* camera);
    // The threads an export uses in all, the rendering (calling) thread among them: the pool
    // that encodes and writes has one fewer (none for 1: all on the calling thread); 0, the
    // default, is one per available core.
    void setWorkerThreads(int threads);
    // The pool, made on first use.
    tavi::util::WorkerPool* workerPool();

    // One per 3D export kind, run to completion; `dir` exists (or is made), `base` is the safe
    // base name. OBJ and glTF take the settings' Scale; a failure leaves no files and no empty
    // folder.
    Outcome exportObj(const kesto::ui::ExportSettings& settings, const ShownModel& shown, const std::string& dir,
                      const std::string& base);
    Outcome exportGltf(const kesto::ui::ExportSettings& settings, const ShownModel& shown, const std::string& dir,
                       const std::string& base);
    Outcome exportImr(const ShownModel& shown, const std::string& dir, const std::string& base, bool staticPose);
    Outcome exportImrAnimOnly(const ShownModel& shown, const std::string& dir, const std::string& base);

    tavi::exporters::SpriteExporter spriteExporter;
    tavi::util::Logger log{"ExportHandler", 1};
    std::function<void(const std::string&)> onStatus;  // may be empty
    // Cells rendered so far of the running strip or spritesheet, and their number. May be empty.
    std::function<void(int done, int total)> onProgress;

    // The main file the last export wrote (the PNG, the .obj, the .gltf, the .imr), an absolute
    // path; empty after an export that failed.
    const std::string& lastWritten() const { return writtenPath; }

private:
    // The jobs send the status line of the export they end and its progress.
    friend class ExportJob;
    friend class SpriteExportJob;
    friend class AnimatedExportJob;
    using JobPtr = std::unique_ptr<SpriteExportJob>;
    JobPtr planPng(const kesto::ui::ExportSettings& settings, ShownModel& shown, const std::string& dir,
                   const std::string& base, const mg_mat4& viewProjection);
    JobPtr planStrip(const kesto::ui::ExportSettings& settings, ShownModel& shown, const std::string& dir,
                     const std::string& base, const mg_mat4& viewProjection);
    JobPtr planSheet(const kesto::ui::ExportSettings& settings, ShownModel& shown, const std::string& dir,
                     const std::string& base, const tavi::CameraController& camera);
    // A job that failed before it started, with its failure line.
    JobPtr refused(const std::string& why);
    std::unique_ptr<ExportJob> refusedJob(const std::string& why);
    // The 3D and animated exports as jobs (ExportModels.cpp, ExportAnimated.cpp).
    std::unique_ptr<ExportJob> planAnimated(const kesto::ui::ExportSettings& settings, ShownModel& shown,
                                            const std::string& dir, const std::string& base,
                                            const mg_mat4& viewProjection, const tavi::CameraController* camera);
    std::unique_ptr<ExportJob> planObj(const kesto::ui::ExportSettings& settings, const ShownModel& shown,
                                       const std::string& dir, const std::string& base);
    std::unique_ptr<ExportJob> planGltf(const kesto::ui::ExportSettings& settings, const ShownModel& shown,
                                        const std::string& dir, const std::string& base);
    std::unique_ptr<ExportJob> planImr(const ShownModel& shown, const std::string& dir, const std::string& base,
                                       bool staticPose);
    std::unique_ptr<ExportJob> planImrAnimOnly(const ShownModel& shown, const std::string& dir,
                                               const std::string& base);
    // The absolute folder an export of the shown model goes into (made here when missing) and
    // its files' base name.
    struct Destination {
        std::string dir, base;
    };
    Destination destination(const ShownModel& shown, const Settings& appSettings) const;

    std::unique_ptr<tavi::util::WorkerPool> pool;
    int workerThreads = 0;

    void status(const std::string& text);
    // The status line of the success, "<what>: <path of the main file written><more>"; returns ok.
    Outcome done(const std::string& what, const std::string& path, const std::string& more = {});
    // The failure line for `why` (logged by whoever found it); returns the failure.
    Outcome failed(const std::string& why);
    void progress(int done, int total);
    // Writes the description beside a finished PNG; a failure, with an error line, when it fails.
    bool writeMetadata(const std::string& pngPath, const tavi::exporters::SheetMetadata& meta);

    std::string writtenPath;
};

}  // namespace kesto::app

/*
 * Picks the job for a requested export and collects what the exporters need from the shown model.
 * beginExport() offers the request to the sprite formats first, then prepares the output folder
 * and plans a job by format; handleExport() does the same and runs the job to its end at once. An
 * export refused here is also a job, already finished, so callers handle it like the others.
 * Results reach the user through status(), which done() and failed() use for their closing lines.
 */
#include "core/ExportDispatch.h"

#include <glad/gl.h>

#include <filesystem>
#include <system_error>

#include "character/CharacterModel.h"
#include "core/ExportFolder.h"
#include "core/ExportJob.h"
#include "core/ExportNaming.h"
#include "core/Settings.h"
#include "core/SpriteExportJob.h"
#include "core/ShownModel.h"
#include "engine/AnimationPlayer.h"
#include "engine/M2Model.h"
#include "engine/ModelRenderer.h"

namespace kesto::app {

namespace fs = std::filesystem;
using kesto::ui::ExportFormat;
using kesto::ui::ExportSettings;
using tavi::CameraPresetType;
using tavi::util::Outcome;

namespace {

// The shown character's attachments that can be exported, in order, or none.
std::vector<const kesto::character::Attachment*> exportableAttachments(const kesto::core::ShownModel& shown) {
    // The OBJ, glTF and IMR records all start from this list, so the index that goes into an
    // attachment's name means the same attachment in each format. The pointers are borrowed from
    // the character and hold only while its attachments stay in place.
    std::vector<const kesto::character::Attachment*> taken;
    const kesto::character::CharacterModel* c = shown.character();
    if (!c) return taken;
    for (const auto& a : c->getAttachments().getAttachments())
        if (a && a->loaded && a->renderer && a->renderer->isLoaded()) taken.push_back(a.get());
    return taken;
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] What the exports take from the shown model
//-----------------------------------------------------------------------------

tavi::exporters::DrawCallback ExportHandler::makeDrawCallback(const ShownModel& shown) {
    // Captures the shown model by reference, so it must outlive the callback. The renderable is
    // looked up on each call and not stored, so a call draws whatever is shown at that time, or
    // nothing.
    return [&shown](const mg_mat4& viewProjection) {
        // Set on each call, so the drawing does not depend on the depth state that earlier GL code
        // left behind.
        glEnable(GL_DEPTH_TEST);
        if (tavi::IRenderable* renderable = shown.renderable()) renderable->draw(viewProjection);
    };
}

std::vector<CameraPresetType> ExportHandler::batchDirections(bool isometric, int directions) {
    using P = CameraPresetType;
    // Only a count of 8 gives eight views; any other count gives four, so 6 gives four as well.
    // The four are every second entry of the eight, starting from the same side. The order
    // matters: directionViews() returns its matrices in it, and callers pair the two by index.
    if (isometric) {
        if (directions == 8)
            return {P::IsometricE, P::IsometricSE, P::IsometricS, P::IsometricSW,
                    P::IsometricW, P::IsometricNW, P::IsometricN, P::IsometricNE};
        return {P::IsometricE, P::IsometricS, P::IsometricW, P::IsometricN};
    }
    if (directions == 8)
        return {P::Right, P::FrontRight, P::Front, P::FrontLeft, P::Left, P::BackLeft, P::Back, P::BackRight};
    return {P::Right, P::Front, P::Left, P::Back};
}

std::vector<mg_mat4> ExportHandler::directionViews(const tavi::CameraController& camera,
                                                   const std::vector<CameraPresetType>& directions, bool orthographic) {
    std::vector<mg_mat4> views;
    // The presets are applied to a copy, so the camera passed in keeps its position and
    // projection.
    tavi::CameraController sweep = camera;
    for (CameraPresetType preset : directions) {
        sweep.setPresetKeepTarget(preset);
        // Comes after the preset, so the request has the last word. It only switches orthographic
        // on; when not asked for, the projection stays as the camera and preset have it.
        if (orthographic) sweep.orthographic = true;
        views.push_back(sweep.viewProjection(1.0f));
    }
    return views;
}

// Each record holds a finished transform worked out from the bone states at the time of the call,
// so the attachments match the pose only if the pose is set before this runs. The renderers are
// borrowed and must outlive the records.
std::vector<tavi::exporters::AttachmentExportInfo> ExportHandler::objAttachments(const ShownModel& shown) {
    std::vector<tavi::exporters::AttachmentExportInfo> records;
    const std::vector<const kesto::character::Attachment*> taken = exportableAttachments(shown);
    for (size_t k = 0; k < taken.size(); ++k)
        records.push_back({taken[k]->renderer.get(), kesto::character::attachmentTransform(*taken[k], shown.boneStates()),
                           attachmentName(int(k), taken[k]->modelPath)});
    return records;
}

// Passes on the bone and the offset from it instead of a finished transform, so unlike
// objAttachments() this does not depend on the current pose. The renderers are borrowed here too.
std::vector<tavi::exporters::GltfAttachment> ExportHandler::gltfAttachments(const ShownModel& shown) {
    std::vector<tavi::exporters::GltfAttachment> records;
    const std::vector<const kesto::character::Attachment*> taken = exportableAttachments(shown);
    for (size_t k = 0; k < taken.size(); ++k)
        records.push_back(
            {taken[k]->renderer.get(), taken[k]->bone, taken[k]->offset, attachmentName(int(k), taken[k]->modelPath)});
    return records;
}

// Fills the same four values as gltfAttachments(), in the IMR exporter's own record type; a change
// to what one takes usually concerns the other.
std::vector<tavi::exporters::ImrAttachmentInfo> ExportHandler::imrAttachments(const ShownModel& shown) {
    std::vector<tavi::exporters::ImrAttachmentInfo> records;
    const std::vector<const kesto::character::Attachment*> taken = exportableAttachments(shown);
    for (size_t k = 0; k < taken.size(); ++k)
        records.push_back(
            {taken[k]->renderer.get(), taken[k]->bone, taken[k]->offset, attachmentName(int(k), taken[k]->modelPath)});
    return records;
}

std::optional<tavi::exporters::CpuTextureImage> ExportHandler::characterAtlas(const ShownModel& shown) {
    const kesto::character::CharacterModel* c = shown.character();
    // Both checks are needed: the image carries the skin texture's id, and its pixels come
    // separately from skinImage(), which can have none.
    if (!c || !c->getSkinTexture()) return std::nullopt;
    const kesto::character::CharacterModel::SkinImage skin = c->skinImage();
    if (!skin.rgba) return std::nullopt;
    // The pixels are given as a begin and end pointer at four bytes each, so a 256 by 256 skin
    // spans 262144 bytes. The factors are widened to size_t before they are multiplied.
    return tavi::exporters::CpuTextureImage{c->getSkinTexture()->texture.id, skin.width, skin.height,
                                            {skin.rgba, skin.rgba + size_t(skin.width) * size_t(skin.height) * 4}};
}

//-----------------------------------------------------------------------------
// [SECTION] Dispatch and status lines
//-----------------------------------------------------------------------------

void ExportHandler::status(const std::string& text) {
    if (onStatus) onStatus(text);
}

Outcome ExportHandler::done(const std::string& what, const std::string& path, const std::string& more) {
    // Stored before the status line goes out, so a listener that reads writtenPath finds the new
    // file.
    writtenPath = path;
    status(what + ": " + path + more);
    return Outcome::ok();
}

Outcome ExportHandler::failed(const std::string& why) {
    // A reason of "no camera" reads "Export failed: no camera (see log)", and an empty one falls
    // back to the general line. The returned outcome carries the bare reason without this wording.
    status(why.empty() ? std::string("Export failed (see log)") : "Export failed: " + why + " (see log)");
    return Outcome::failure(why);
}

void ExportHandler::progress(int done, int total) {
    if (onProgress) onProgress(done, total);
}

// The metadata's path is derived from the image's path. A failure is logged but sends no status
// line; the false result leaves that to the caller.
bool ExportHandler::writeMetadata(const std::string& pngPath, const tavi::exporters::SheetMetadata& meta) {
    const std::string path = tavi::exporters::sheetMetadataPath(pngPath);
    if (tavi::exporters::writeSheetMetadata(path, meta)) return true;
    log.error("Failed to write sheet metadata: %s", path.c_str());
    return false;
}

Outcome ExportHandler::handleExport(const ExportSettings& settings, ShownModel& shown, const Settings& appSettings,
                                    const mg_mat4& viewProjection, const tavi::CameraController* camera) {
    // Blocks until the export is over. The temporary job lives to the end of this statement, so it
    // outlasts run().
    return beginExport(settings, shown, appSettings, viewProjection, camera)->run();
}

namespace {

// An export refused before it began: finished from the start, its failure line sent.
class RefusedExportJob final : public ExportJob {
public:
    // fail() runs in the constructor, so the result is set before anyone can step the job, and
    // step() merely hands it back. There is no work to count or cancel.
    RefusedExportJob(ExportHandler& handler, const std::string& why) : ExportJob(handler) { fail(why); }
    Outcome step(int) override { return result(); }
    void cancel() override {}
    std::string activity() const override { return {}; }
    int unitsDone() const override { return 0; }
    int unitsTotal() const override { return 0; }
};

}  // namespace

std::unique_ptr<ExportJob> ExportHandler::refusedJob(const std::string& why) {
    return std::make_unique<RefusedExportJob>(*this, why);
}

ExportHandler::Destination ExportHandler::destination(const ShownModel& shown, const Settings& appSettings) const {
    // Absolute, so that the status line tells where the files are wherever the viewer started.
    Destination d{absoluteExportPath(resolveOutputDir(shown.path(), appSettings)), resolveBaseName(shown.path())};
    // The error_code form keeps create_directories() from throwing.
    std::error_code ec;
    fs::create_directories(d.dir, ec);  // a failure shows up as the exporter's failed write
    return d;
}

std::unique_ptr<ExportJob> ExportHandler::beginExport(const ExportSettings& settings, ShownModel& shown,
                                                      const Settings& appSettings, const mg_mat4& viewProjection,
                                                      const tavi::CameraController* camera) {
    // An empty model, and the image, strip and spritesheet, are answered there.
    if (JobPtr sprite = beginSpriteExport(settings, shown, appSettings, viewProjection, camera)) return sprite;
    // Reached only when beginSpriteExport() returned null. The folder is created here, before the
    // plan, so it can exist even if the export is then refused.
    const Destination to = destination(shown, appSettings);
    switch (settings.format) {
        case ExportFormat::Animated: return planAnimated(settings, shown, to.dir, to.base, viewProjection, camera);
        case ExportFormat::Obj: return planObj(settings, shown, to.dir, to.base);
        case ExportFormat::GltfStatic:
        case ExportFormat::GltfAnimated:
        // The three glTF formats share one planner, which gets the settings and with them the
        // format; planImr() gets only a flag, false for the full export and true for the static
        // one.
        case ExportFormat::GltfAnimOnly: return planGltf(settings, shown, to.dir, to.base);
        case ExportFormat::ImrFull: return planImr(shown, to.dir, to.base, false);
        case ExportFormat::ImrStatic: return planImr(shown, to.dir, to.base, true);
        case ExportFormat::ImrAnimOnly: return planImrAnimOnly(shown, to.dir, to.base);
        // A format without a case still yields a job and not null, which handleExport() relies on
        // when it calls run() unchecked.
        default:
            log.info("Export format not yet implemented");
            return refusedJob("format not available");
    }
}

}  // namespace kesto::app

// The animated export of the dispatcher, planned as an AnimatedExportJob: the cells a strip of
// the same settings holds (same frame times, camera, supersampling, straight alpha), from the
// current view or from each direction of a spritesheet, each view encoded into one animated
// WebP or GIF that lasts the strip's durations.
#include <memory>

#include "core/AnimatedExportJob.h"
#include "core/ExportDispatch.h"
#include "core/ExportNaming.h"
#include "core/ExportPose.h"
#include "core/ShownModel.h"
#include "engine/AnimationPlayer.h"

namespace kesto::app {

using kesto::ui::AnimatedType;
using kesto::ui::ExportSettings;
using tavi::exporters::AnimatedFormat;
using tavi::util::Outcome;

namespace {

// The current view, or each direction of a sheet with the sheet's camera style and projection.
// None when directions are asked for without a camera.
std::vector<AnimatedExportJob::View> animatedViews(const ExportSettings& settings, const mg_mat4& current,
                                                   const tavi::CameraController* camera) {
    if (settings.animatedDirections <= 1) return {{std::string(), current}};
    std::vector<AnimatedExportJob::View> views;
    if (!camera) return views;
    const std::vector<tavi::CameraPresetType> directions =
        ExportHandler::batchDirections(settings.isometric, settings.animatedDirections);
    const std::vector<mg_mat4> matrices = ExportHandler::directionViews(*camera, directions, settings.orthographic);
    for (size_t d = 0; d < directions.size(); ++d) views.push_back({directionTag(directions[d]), matrices[d]});
    return views;
}

}  // namespace

std::unique_ptr<ExportJob> ExportHandler::planAnimated(const ExportSettings& settings, ShownModel& shown,
                                                       const std::string& dir, const std::string& base,
                                                       const mg_mat4& viewProjection,
                                                       const tavi::CameraController* camera) {
    tavi::AnimationPlayer* player = shown.player();
    if (!player) {
        log.error("No animation player for animated export");
        return refusedJob("no animation player");
    }
    AnimatedExportJob::Plan plan;
    plan.views = animatedViews(settings, viewProjection, camera);
    if (plan.views.empty()) {
        log.error("No camera available for animated export by direction");
        return refusedJob("no camera");
    }
    plan.frames = settings.frames;
    plan.cellSize = settings.cellSize;
    // Every frame is held at once: the pixel limit counts them all, as a strip of them.
    if (const Outcome fits = spriteExporter.checkImageSize(plan.cellSize, (int64_t)plan.cellSize * plan.frames); !fits)
        return refusedJob(fits.message());
    plan.supersample = settings.supersample;
    plan.durationMs = stripDurationMs(*player);
    plan.options.format = settings.animatedType == AnimatedType::Gif ? AnimatedFormat::Gif : AnimatedFormat::WebP;
    plan.options.loopCount = settings.loopCount;
    plan.options.dither = settings.gifDither ? tavi::exporters::Dither::Ordered : tavi::exporters::Dither::None;
    plan.draw = makeDrawCallback(shown);
    plan.player = player;
    plan.renderer = shown.renderer();
    plan.stem = dir + "/" + base + animationNameSuffix(player->animationName(player->animIndex));
    return std::make_unique<AnimatedExportJob>(*this, std::move(plan));
}

}  // namespace kesto::app

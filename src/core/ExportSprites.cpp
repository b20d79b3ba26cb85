// The 2D exports of the dispatcher: one image, a strip of animation frames, and the direction
// spritesheet of a camera sweep, each planned as a SpriteExportJob.
#include <algorithm>
#include <filesystem>

#include "core/ExportDispatch.h"
#include "core/ExportNaming.h"
#include "core/ExportPose.h"
#include "core/Settings.h"
#include "core/ShownModel.h"
#include "core/SpriteExportJob.h"
#include "engine/AnimationPlayer.h"

namespace kesto::app {

namespace fs = std::filesystem;
using kesto::ui::ExportFormat;
using kesto::ui::ExportSettings;
using tavi::CameraPresetType;
using tavi::util::Outcome;
using JobPtr = std::unique_ptr<SpriteExportJob>;

namespace {

// Has to name the same formats as the switch in beginSpriteExport: one missing here never reaches
// its case there.
bool isSpriteFormat(ExportFormat format) {
    return format == ExportFormat::Png || format == ExportFormat::Strip || format == ExportFormat::Batch;
}

}  // namespace

// Destroys the pool when the count changes; workerPool builds the next one on demand. A pointer
// that workerPool returned earlier is no longer valid after that.
void ExportHandler::setWorkerThreads(int threads) {
    if (threads == workerThreads && pool) return;
    pool.reset();
    workerThreads = threads;
}

// The threads counted are those of the whole export, the rendering thread among them: the pool
// gets one fewer, and with one in all it has none and the rendering thread encodes and writes
// itself (each worker process of a batch run on a core of its own).
tavi::util::WorkerPool* ExportHandler::workerPool() {
    if (!pool) {
        // A count of 0 or less means one thread per available core. 8 threads in all give a pool
        // of 7; max keeps the size from going negative if no cores are reported.
        const int total = workerThreads > 0 ? workerThreads : tavi::util::WorkerPool::availableCores();
        pool = std::make_unique<tavi::util::WorkerPool>(std::max(0, total - 1));
    }
    return pool.get();
}

// Gives a refusal the same shape as an export: a job with an empty plan that has already ended in
// failure. Callers read the reason from the job and need no second error path.
JobPtr ExportHandler::refused(const std::string& why) {
    JobPtr job = std::make_unique<SpriteExportJob>(*this, SpriteExportJob::Plan{});
    job->end(Outcome::failure(why));
    return job;
}

// Has three kinds of result: null for a format that is not planned here, a job already ended by
// refused(), or a started job. The missing model is checked first, so it is refused for every
// format, also for those that would otherwise give null.
JobPtr ExportHandler::beginSpriteExport(const ExportSettings& settings, ShownModel& shown, const Settings& appSettings,
                                        const mg_mat4& viewProjection, const tavi::CameraController* camera) {
    if (shown.empty()) {
        log.error("No model loaded for export");
        return refused("no model loaded");
    }
    // Cleared before the format check, so an export that gets null here does not keep the path of
    // the one before it either.
    writtenPath.clear();
    // Other formats are beginExport's, which makes their destination itself.
    if (!isSpriteFormat(settings.format)) return nullptr;
    const Destination to = destination(shown, appSettings);
    const std::string& dir = to.dir;
    const std::string& base = to.base;
    JobPtr job;
    switch (settings.format) {
        case ExportFormat::Png: job = planPng(settings, shown, dir, base, viewProjection); break;
        case ExportFormat::Strip: job = planStrip(settings, shown, dir, base, viewProjection); break;
        case ExportFormat::Batch:
            // Only the spritesheet needs the camera, since it derives its own views; image and
            // strip use the given viewProjection, so null is fine for them.
            if (!camera) {
                log.error("No camera available for batch export");
                return refused("no camera");
            }
            job = planSheet(settings, shown, dir, base, *camera);
            break;
        default: return nullptr;
    }
    // A planner may itself return a refused job, which has ended and must not be started.
    if (job && !job->finished()) job->start();
    return job;
}

JobPtr ExportHandler::planPng(const ExportSettings& settings, ShownModel& shown, const std::string& dir,
                              const std::string& base, const mg_mat4& viewProjection) {
    SpriteExportJob::Plan plan;
    plan.path = uniquePath(dir + "/" + base + ".png");
    plan.grid = {settings.cellSize, 1, 1, 1, settings.supersample};
    // The matrix is captured by value because the function is kept in the job's plan and outlives
    // this call's reference. It leaves the snapshot alone, so the image shows the model in its
    // present pose.
    plan.cellPose = [viewProjection](int, PoseSnapshot&) { return viewProjection; };
    plan.draw = makeDrawCallback(shown);
    plan.successWhat = "Exported";
    return std::make_unique<SpriteExportJob>(*this, std::move(plan));
}

JobPtr ExportHandler::planStrip(const ExportSettings& settings, ShownModel& shown, const std::string& dir,
                                const std::string& base, const mg_mat4& viewProjection) {
    tavi::AnimationPlayer* player = shown.player();
    if (!player) {
        log.error("No animation player for strip export");
        return refused("no animation player");
    }
    const uint32_t duration = stripDurationMs(*player);
    const int frames = settings.frames;
    SpriteExportJob::Plan plan;
    // The path is settled before the metadata is made, because the description carries the file
    // name actually chosen, number included.
    plan.path = uniqueSheetPath(dir + "/" + base + "_strip.png", settings.writeSheetMetadata);
    // At least 1, as the next line divides by it.
    const int columns = std::max(1, tavi::exporters::SpriteExporter::stripColumns(frames, settings.gridLayout));
    // Rounded up: 10 frames in 4 columns need (10 + 3) / 4 = 3 rows. The last row is then only
    // partly filled, which is why the grid also carries the frame count.
    const int rows = (frames + columns - 1) / columns;
    plan.grid = {settings.cellSize, columns, rows, frames, settings.supersample};
    // Cell i is frame i: the model moves to that frame's time while the view stays the same. Frame
    // count and duration are captured as values, so the timing stays as planned here.
    plan.cellPose = [viewProjection, frames, duration](int i, PoseSnapshot& pose) {
        pose.poseAt(frameTimeMs(i, frames, duration));
        return viewProjection;
    };
    plan.draw = makeDrawCallback(shown);
    plan.player = player;
    plan.renderer = shown.renderer();
    if (settings.writeSheetMetadata)
        plan.metadata = tavi::exporters::gridSheetMetadata(fs::path(plan.path).filename().string(), settings.cellSize,
                                                           columns, rows, {player->animationName(player->animIndex)},
                                                           frames, tavi::exporters::frameDurationsMs(frames, duration));
    plan.successWhat = "Exported";
    plan.kind = "Strip";
    plan.progressAsCellsStart = true;
    return std::make_unique<SpriteExportJob>(*this, std::move(plan));
}

JobPtr ExportHandler::planSheet(const ExportSettings& settings, ShownModel& shown, const std::string& dir,
                                const std::string& base, const tavi::CameraController& camera) {
    tavi::AnimationPlayer* player = shown.player();
    if (!player) {
        log.error("No animation player for batch export");
        return refused("no animation player");
    }
    const std::vector<CameraPresetType> directions = batchDirections(settings.isometric, settings.directions);
    // One view per row, from the camera as it stands.
    const std::vector<mg_mat4> views = directionViews(camera, directions, settings.orthographic);
    const int rows = (int)directions.size();
    const int frames = settings.frames;
    const uint32_t duration = stripDurationMs(*player);
    SpriteExportJob::Plan plan;
    plan.path = uniqueSheetPath(dir + "/" + base + "_batch.png", settings.writeSheetMetadata);
    // Each direction has a row of its own with the whole animation, so the columns are the frames:
    // 16 frames and 4 directions make 64 cells.
    plan.grid = {settings.cellSize, frames, rows, frames * rows, settings.supersample};
    // Cells count along the rows. With 16 frames, cell 35 is frame 35 % 16 = 3 of row 35 / 16 = 2.
    // Each row runs through the same times, so a column shows one pose from all directions.
    plan.cellPose = [views, frames, duration](int i, PoseSnapshot& pose) {
        pose.poseAt(frameTimeMs(i % frames, frames, duration));
        return views[(size_t)(i / frames)];
    };
    plan.draw = makeDrawCallback(shown);
    plan.player = player;
    plan.renderer = shown.renderer();
    if (settings.writeSheetMetadata) {
        std::vector<std::string> tags;
        // Built from the same list and in the same order as the views, so that tag r names the
        // direction drawn in row r.
        for (CameraPresetType preset : directions) tags.push_back(directionTag(preset));
        plan.metadata = tavi::exporters::gridSheetMetadata(fs::path(plan.path).filename().string(), settings.cellSize,
                                                           frames, rows, tags, frames,
                                                           tavi::exporters::frameDurationsMs(frames, duration));
    }
    plan.successWhat = "Exported batch";
    plan.kind = "Batch";
    return std::make_unique<SpriteExportJob>(*this, std::move(plan));
}

}  // namespace kesto::app

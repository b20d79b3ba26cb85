// The 2D exports of the dispatcher: one image, a strip of animation frames, and the direction
// spritesheet assembled cell by cell from a camera sweep.
#include <cstring>
#include <filesystem>

#include "core/ExportDispatch.h"
#include "core/ExportNaming.h"
#include "core/ExportPose.h"
#include "core/ShownModel.h"
#include "engine/AnimationPlayer.h"

namespace kesto::app {

namespace fs = std::filesystem;
using kesto::ui::ExportSettings;
using tavi::CameraPresetType;
using tavi::util::Outcome;

namespace {

constexpr const char* METADATA_FAILURE = "could not write the frame description";

}  // namespace

Outcome ExportHandler::exportPng(const ExportSettings& settings, const ShownModel& shown, const std::string& dir,
                                 const std::string& base, const mg_mat4& viewProjection) {
    const std::string path = uniquePath(dir + "/" + base + ".png");
    const Outcome written =
        spriteExporter.exportPng(path, settings.cellSize, viewProjection, makeDrawCallback(shown), settings.supersample);
    if (!written) return failed(written.message());
    return done("Exported", path);
}

Outcome ExportHandler::exportSpriteStrip(const ExportSettings& settings, const ShownModel& shown,
                                         const std::string& dir, const std::string& base,
                                         const mg_mat4& viewProjection) {
    tavi::AnimationPlayer* player = shown.player();
    if (!player) {
        log.error("No animation player for strip export");
        return failed("no animation player");
    }
    PoseSnapshot pose(player, shown.renderer());
    const uint32_t duration = stripDurationMs(*player);
    const int frames = settings.frames;
    const bool withMetadata = settings.writeSheetMetadata;
    const std::string path = uniqueSheetPath(dir + "/" + base + "_strip.png", withMetadata);
    const auto onFrame = [this, &pose, frames, duration](int i) {
        progress(i, frames);
        pose.poseAt(frameTimeMs(i, frames, duration));
    };
    const Outcome written = spriteExporter.exportStrip(path, settings.cellSize, frames, settings.gridLayout,
                                                       viewProjection, onFrame, makeDrawCallback(shown),
                                                       settings.supersample);
    const std::string animation = player->animationName(player->animIndex);
    pose.restore();
    if (!written) return failed(written.message());
    progress(frames, frames);
    if (withMetadata) {
        const int columns = tavi::exporters::SpriteExporter::stripColumns(frames, settings.gridLayout);
        const int rows = (frames + columns - 1) / columns;
        if (!writeMetadata(path, tavi::exporters::gridSheetMetadata(
                                     fs::path(path).filename().string(), settings.cellSize, columns, rows, {animation},
                                     frames, tavi::exporters::frameDurationsMs(frames, duration))))
            return failed(METADATA_FAILURE);
    }
    return done("Exported", path);
}

Outcome ExportHandler::exportBatch(const ExportSettings& settings, const ShownModel& shown, const std::string& dir,
                                   const std::string& base, tavi::CameraController& camera) {
    tavi::AnimationPlayer* player = shown.player();
    if (!player) {
        log.error("No animation player for batch export");
        return failed("no animation player");
    }
    const std::vector<CameraPresetType> directions = batchDirections(settings.isometric, settings.directions);
    const int rows = (int)directions.size();
    const int frames = settings.frames;
    const int cell = settings.cellSize;
    // Refused before anything is allocated or moved: the panel's largest sheet is 17 GB.
    if (const Outcome fits = spriteExporter.checkImageSize((int64_t)frames * cell, (int64_t)rows * cell); !fits)
        return failed(fits.message());
    const int width = frames * cell, height = rows * cell;

    std::vector<uint8_t> sheet((size_t)width * (size_t)height * 4, 0);
    std::vector<uint8_t> scratch((size_t)cell * (size_t)cell * 4);
    const tavi::CameraController savedCamera = camera;
    PoseSnapshot pose(player, shown.renderer());
    const uint32_t duration = stripDurationMs(*player);
    const tavi::exporters::DrawCallback draw = makeDrawCallback(shown);

    Outcome rendered;
    const size_t cellStride = (size_t)cell * 4, sheetStride = (size_t)width * 4;
    for (int d = 0; d < rows && rendered; ++d) {
        camera.setPresetKeepTarget(directions[(size_t)d]);
        if (settings.orthographic) camera.orthographic = true;
        const mg_mat4 viewProjection = camera.viewProjection(1.0f);
        for (int j = 0; j < frames && rendered; ++j) {
            pose.poseAt(frameTimeMs(j, frames, duration));
            rendered = spriteExporter.renderCell(cell, viewProjection, draw, scratch, settings.supersample);
            const size_t x0 = (size_t)j * cellStride, y0 = (size_t)d * (size_t)cell;
            for (int r = 0; r < cell && rendered; ++r)
                std::memcpy(sheet.data() + (y0 + (size_t)r) * sheetStride + x0, scratch.data() + (size_t)r * cellStride,
                            cellStride);
            if (rendered) progress(d * frames + j + 1, rows * frames);
        }
    }
    camera = savedCamera;
    pose.restore();
    if (!rendered) return failed(rendered.message());  // the sprite exporter logged why

    const bool withMetadata = settings.writeSheetMetadata;
    const std::string path = uniqueSheetPath(dir + "/" + base + "_batch.png", withMetadata);
    if (const Outcome written = spriteExporter.writePng(path, width, height, sheet); !written)
        return failed(written.message());
    if (withMetadata) {
        std::vector<std::string> tags;
        for (CameraPresetType preset : directions) tags.push_back(directionTag(preset));
        const std::vector<uint32_t> durations = tavi::exporters::frameDurationsMs(frames, duration);
        if (!writeMetadata(path, tavi::exporters::gridSheetMetadata(fs::path(path).filename().string(), cell, frames,
                                                                    rows, tags, frames, durations)))
            return failed(METADATA_FAILURE);
    }
    return done("Exported batch", path);
}

}  // namespace kesto::app

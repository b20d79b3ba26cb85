/*
 * Renders a sheet of cells in portions and turns it into the finished files. start() opens the
 * sheet, step() poses and renders cells, and the step that finds them all rendered goes on to
 * complete(). Success and failure both leave through end(), which sets the job's result, while
 * cancel() has its own way out.
 */
#include "core/SpriteExportJob.h"

#include <cstdio>
#include <filesystem>
#include <utility>

#include "core/ExportDispatch.h"
#include "core/GlStateGuard.h"

namespace kesto::app {

using tavi::util::Outcome;

namespace {

constexpr const char* METADATA_FAILURE = "could not write the frame description";

}  // namespace

SpriteExportJob::SpriteExportJob(ExportHandler& h, Plan p)
    : ExportJob(h),
      plan(std::move(p)),
      sheet(h.spriteExporter, h.workerPool(), plan.path, plan.grid,
            [this](int cell) { return plan.cellPose ? plan.cellPose(cell, *pose) : mg_mat4_identity(); }, plan.draw) {
    targetPath = plan.path;
}

Outcome SpriteExportJob::end(const Outcome& why) {
    return why ? succeed(plan.successWhat, plan.path) : fail(why.message());
}

Outcome SpriteExportJob::start() {
    GlStateGuard glState;
    const Outcome started = sheet.start();
    if (!started) return end(started);
    return Outcome::ok();
}

Outcome SpriteExportJob::step(int cells) {
    if (finished()) return result();
    Outcome rendered;
    {
        // Declared before the snapshot and in an inner block, so the GL state comes back last, and
        // before complete() or end() runs.
        GlStateGuard glState;
        PoseSnapshot snapshot(plan.player, plan.renderer);
        pose = &snapshot;
        for (int n = 0; n < cells && rendered && !sheet.allCellsRendered(); ++n) {
            // For three cells this mode reports four times, before each cell and after the last;
            // the other mode reports three times, after each cell.
            if (plan.progressAsCellsStart) handler.progress(sheet.cellsDone(), sheet.cellsTotal());
            rendered = sheet.renderNextCell();
            if (rendered && (!plan.progressAsCellsStart || sheet.allCellsRendered()))
                handler.progress(sheet.cellsDone(), sheet.cellsTotal());
        }
        snapshot.restore();
        pose = nullptr;
    }
    if (!rendered) return end(rendered);
    return sheet.allCellsRendered() ? complete() : Outcome::ok();
}

Outcome SpriteExportJob::complete() {
    if (const Outcome renamed = sheet.finish(); !renamed) return end(renamed);
    // Listed only once the file has its final name, as cancel() deletes whatever is listed here.
    files.push_back(plan.path);
    handler.log.info("%s exported: %s (%dx%d, %d cells)", plan.kind, plan.path.c_str(), sheet.width(), sheet.height(),
                     sheet.cellsTotal());
    if (plan.metadata) {
        const std::string metaPath = tavi::exporters::sheetMetadataPath(plan.path);
        if (!handler.writeMetadata(plan.path, *plan.metadata)) return end(Outcome::failure(METADATA_FAILURE));
        files.push_back(metaPath);
    }
    return end(Outcome::ok());
}

void SpriteExportJob::cancel() {
    // The sheet drops its own unfinished output first; the loop then removes files that already
    // had their final names.
    sheet.cancel();
    for (const std::string& file : files) std::remove(file.c_str());
    files.clear();
    stopCancelled();
}

}  // namespace kesto::app

// SpriteExportJob: one 2D export of the dispatcher (an image, a strip, a direction
// spritesheet) as an ExportJob that renders and hands off a few cells per step(). The
// dispatcher makes it (ExportHandler::beginSpriteExport) with everything it needs decided up
// front: the free file names, the cells' view-projections and animation times, the frame
// description.
// Each step poses the shown model for its cells and puts it back before returning, and saves
// and restores the GL state it changes, so that between steps the scene and the viewport are
// untouched; the files are the same however the cells are divided among the steps. The step
// that renders the last cell waits for the encoder, renames the PNG into place, writes the
// description and sends the export's one status line (ExportHandler's). cancel() removes what
// the job wrote, its temporary file or its renamed files.
//
// Borrows the handler (its exporter, pool and callbacks) and the shown model's player and
// renderer, which must outlive it. Main thread, GL context current.
#pragma once

#include <climits>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ExportJob.h"
#include "core/ExportPose.h"
#include "exporters/SheetMetadata.h"
#include "exporters/SpriteSheetJob.h"
#include "util/Outcome.h"

namespace kesto::app {

class SpriteExportJob : public ExportJob {
public:
    // Poses the model for cell i (through the step's snapshot) and gives its view-projection.
    using CellPose = std::function<mg_mat4(int cell, PoseSnapshot& pose)>;

    struct Plan {
        std::string path;  // the PNG's final name
        tavi::exporters::SheetGrid grid;
        CellPose cellPose;
        tavi::exporters::DrawCallback draw;
        tavi::AnimationPlayer* player = nullptr;  // posed by the cells; null for a still image
        tavi::ModelRenderer* renderer = nullptr;
        std::optional<tavi::exporters::SheetMetadata> metadata;  // written beside the PNG
        std::string successWhat;  // the status line when done: "<successWhat>: <path>"
        const char* kind = "PNG";                                // for the log
        // Progress before each cell and once at the end (a strip's frames), instead of after
        // each cell.
        bool progressAsCellsStart = false;
    };

    SpriteExportJob(ExportHandler& handler, Plan plan);

    // Checks the sizes and opens the file; a refusal ends the job (with its status line).
    Outcome start();
    // Renders up to `cells` more cells; the step that renders the last one also completes the
    // export (waiting for the encoder).
    Outcome step(int cells = INT_MAX) override;
    int cellsDone() const { return sheet.cellsDone(); }
    int cellsTotal() const { return sheet.cellsTotal(); }
    // The files under their final names, once finished with success.
    const std::vector<std::string>& written() const { return files; }
    void cancel() override;

    std::string activity() const override { return "Rendering cells"; }
    int unitsDone() const override { return cellsDone(); }
    int unitsTotal() const override { return cellsTotal(); }

private:
    friend class ExportHandler;  // ends a job it refuses before it starts
    Outcome complete();
    Outcome end(const Outcome& why);

    Plan plan;
    PoseSnapshot* pose = nullptr;  // the running step's
    tavi::exporters::SpriteSheetJob sheet;
    std::vector<std::string> files;
};

}  // namespace kesto::app

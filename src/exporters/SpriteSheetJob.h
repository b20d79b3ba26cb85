// SpriteSheetJob: a grid of square cells (one image, a strip, a direction spritesheet) rendered
// and written as one PNG, a few cells per step(). Each finished row of cells goes to a
// StreamedPng at once and is deflated and written on the worker pool while the GL thread
// renders the next row, so memory holds about one row of cells (plus the rows the encoder's
// budget lets run ahead), never the whole image. The last step waits for the encoder and
// renames the file into place: a job that reports done has its file under its final name.
//
// The job knows nothing of models or cameras: setup(i) makes the scene ready for cell i (row by
// row from the top left) and returns the view-projection to draw it with; cells past `cells`
// stay transparent. Sizes are checked by start(), before anything is allocated or drawn.
//
// Borrows the SpriteExporter (its framebuffer) and the pool; owns the file being written until
// it is renamed, then only its name. A job destroyed unfinished removes its temporary file.
// Main thread, GL context current, between frames.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "exporters/SpriteExporter.h"
#include "exporters/StreamedPng.h"
#include "util/Outcome.h"
#include "util/WorkerPool.h"

namespace tavi::exporters {

struct SheetGrid {
    int cellSize = 0;
    int columns = 0, rows = 0;
    int cells = 0;  // drawn; at most columns * rows
    int supersample = 1;
};

class SpriteSheetJob {
public:
    // Pixels of finished rows that may wait for the encoder besides the row being rendered.
    static constexpr size_t ENCODER_BUDGET_BYTES = size_t(256) << 20;

    SpriteSheetJob(SpriteExporter& exporter, tavi::util::WorkerPool* pool, std::string path, SheetGrid grid,
                   CellSetup setup, DrawCallback draw);

    // Checks the sizes (the image against the exporter's pixel limit, the enlarged cell against
    // the framebuffer's), makes the framebuffer and opens the temporary file.
    tavi::util::Outcome start();
    // Renders the next cell and hands a finished row of cells to the encoder. A failure ends
    // the job with nothing under its name.
    tavi::util::Outcome renderNextCell();
    bool allCellsRendered() const { return next >= grid.cells; }
    // After the last cell: waits for the encoder and renames the file into place. A row that
    // failed to be encoded or written is reported here (not by a later cell, so that the cells
    // counted do not depend on when a worker got to its row); the job then ends with nothing
    // under its name.
    tavi::util::Outcome finish();
    bool finished() const { return done || stopped; }
    int cellsDone() const { return next; }
    int cellsTotal() const { return grid.cells; }
    int width() const { return grid.columns * grid.cellSize; }
    int height() const { return grid.rows * grid.cellSize; }
    const std::string& path() const { return target; }
    // fsync before the rename: a killed process cannot leave a partial file under the final
    // name either way, but after a power cut an unsynced rename may show an empty one. One sync
    // per file costs nothing measurable next to rendering and deflating (bench_batch).
    bool syncOnCommit = true;

    // Stops, waits for the encoder, and removes the temporary file, or the renamed file when
    // the job had finished.
    void cancel();

private:
    // The finished row of cells, and after the last drawn cell the empty rows below it, handed
    // to the encoder.
    void flushRows();
    tavi::util::Outcome fail(const tavi::util::Outcome& why);

    SpriteExporter& exporter;
    std::string target;
    SheetGrid grid;
    CellSetup setup;
    DrawCallback draw;
    StreamedPng png;
    std::vector<uint8_t> band;  // the row of cells being rendered, top-down RGBA
    std::vector<uint8_t> cell;
    int next = 0;         // cells rendered
    int rowsWritten = 0;  // rows of cells handed to the encoder
    bool started = false, done = false, stopped = false;
    tavi::util::Logger log{"SpriteExporter", 1};  // one voice for every sprite export
};

}  // namespace tavi::exporters

/*
 * Turns a grid of cells into one PNG by rendering them one at a time into a band that holds a
 * single row of the grid and passing each completed band to the encoder. start() has to succeed
 * before renderNextCell() draws anything, and finish() commits only once the last cell is
 * rendered. A failure along the way sets the stopped state, which later rendering or finishing
 * calls report.
 */
#include "exporters/SpriteSheetJob.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "minigl/mg_gpu.h"

namespace tavi::exporters {

using tavi::util::Outcome;

SpriteSheetJob::SpriteSheetJob(SpriteExporter& e, tavi::util::WorkerPool* workers, std::string path, SheetGrid g,
                               CellSetup s, DrawCallback d)
    : exporter(e),
      target(std::move(path)),
      grid(g),
      setup(std::move(s)),
      draw(std::move(d)),
      png(workers, ENCODER_BUDGET_BYTES) {}

Outcome SpriteSheetJob::fail(const Outcome& why) {
    stopped = true;
    png.abort();
    std::vector<uint8_t>().swap(band);
    return why;
}

Outcome SpriteSheetJob::start() {
    if (!draw || grid.cells < 1 || grid.columns < 1 || grid.rows < 1 ||
        grid.cells > (int64_t)grid.columns * grid.rows) {
        log.error("Nothing to draw: no draw callback or no frames");
        stopped = true;
        return Outcome::failure("nothing to draw");
    }
    // Comes before any use of width() and height(), which multiply in int: an image within the
    // limit keeps both products in range.
    const Outcome fits =
        exporter.checkImageSize((int64_t)grid.columns * grid.cellSize, (int64_t)grid.rows * grid.cellSize);
    if (!fits) return fail(fits);
    const Outcome prepared = exporter.prepareCells(grid.cellSize, grid.supersample);
    if (!prepared) return fail(prepared);
    if (!png.open(target, width(), height())) {
        log.error("Failed to write PNG: %s", target.c_str());
        return fail(Outcome::failure("could not write the file"));
    }
    band.assign((size_t)width() * (size_t)grid.cellSize * 4, 0);
    started = true;
    return Outcome::ok();
}

Outcome SpriteSheetJob::renderNextCell() {
    if (!started || finished() || allCellsRendered())
        return stopped ? Outcome::failure("export stopped") : Outcome::ok();
    const mg_mat4 viewProjection = setup ? setup(next) : mg_mat4_identity();
    const Outcome rendered = exporter.renderToCell(grid.cellSize, grid.supersample, viewProjection, draw, cell);
    // Done before the result is tested, so that a failed cell also leaves the window's framebuffer
    // bound.
    mg_fbo_bind_default();
    if (!rendered) return fail(rendered);
    const size_t cellStride = (size_t)grid.cellSize * 4, bandStride = (size_t)width() * 4;
    // With 3 columns of 64-pixel cells, cell 4 falls in column 1 and starts 256 bytes into each
    // 768-byte row of the band.
    const size_t x0 = (size_t)(next % grid.columns) * cellStride;
    for (int r = 0; r < grid.cellSize; ++r)
        std::memcpy(band.data() + (size_t)r * bandStride + x0, cell.data() + (size_t)r * cellStride, cellStride);
    ++next;
    if (next % grid.columns == 0 || next == grid.cells) flushRows();
    return Outcome::ok();
}

void SpriteSheetJob::flushRows() {
    const size_t bandBytes = band.size();
    // The filled row, then the empty rows below the last drawn cell (a grid strip's last rows).
    const int rowsToWrite = next == grid.cells ? grid.rows - rowsWritten : 1;
    // With 5 cells in a 3 x 3 grid, the first flush hands over one row and the second 3 - 1 = 2:
    // the partly filled row and the empty one below it.
    for (int i = 0; i < rowsToWrite; ++i) {
        // Handed over before the next row is allocated: submit() may wait for the encoder, and
        // the new row should not be held meanwhile.
        png.submit(std::move(band), grid.cellSize);
        // Zeroed afresh, so cells that are never drawn stay transparent.
        band.assign(bandBytes, 0);
        ++rowsWritten;
    }
    if (rowsWritten == grid.rows) std::vector<uint8_t>().swap(band);
}

Outcome SpriteSheetJob::finish() {
    if (finished()) return stopped ? Outcome::failure("export stopped") : Outcome::ok();
    if (!started || !allCellsRendered()) return fail(Outcome::failure("export stopped"));
    // A failed commit has already removed the temporary file, and the band was freed with the last
    // row, so only the state changes here.
    if (!png.commit(syncOnCommit)) {
        log.error("Failed to write PNG: %s", target.c_str());
        stopped = true;
        return Outcome::failure("could not write the file");
    }
    done = true;
    return Outcome::ok();
}

void SpriteSheetJob::cancel() {
    png.abort();
    if (done) std::remove(target.c_str());
    stopped = true;
    done = false;
    std::vector<uint8_t>().swap(band);
}

}  // namespace tavi::exporters

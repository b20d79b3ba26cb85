// SpriteExporter: renders the scene offscreen into PNG files with a transparent background —
// one square image, a strip or grid of animation frames, and single square cells for the
// direction spritesheet that the export dispatcher assembles. It knows nothing of models,
// cameras or animation: callers pass a view-projection, a draw callback that renders the scene
// with it and, for strips, a frame callback that moves the animation to frame i.
//
// Pixels handed out are 8-bit RGBA with straight (unassociated) alpha, rows top to bottom,
// stride width * 4. The framebuffer holds premultiplied colour (the renderer blends alpha as
// coverage), which each cell divides back out after read-back. A supersampled cell (factor k)
// is rendered at k times its size and each k x k block averaged while still premultiplied, so
// edge pixels keep the model's colour at partial alpha instead of darkening towards the
// transparent black background. PNG files replace their path only once completely written.
// Strips and sheets of the export dispatcher go through SpriteSheetJob, which streams them.
//
// Ownership: the exporter owns one offscreen framebuffer, kept between exports and re-created
// only when the size changes; it is destroyed with the exporter, and nothing else is kept.
// Every fallible operation returns an Outcome: ok, or a few words for the status line, the
// details having gone to the log once. Main thread, GL context current, between frames of the
// main loop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "util/Logger.h"
#include "util/Outcome.h"
#include "minigl/mg_gpu.h"

namespace tavi::exporters {

struct SheetGrid;
using CellSetup = std::function<mg_mat4(int cell)>;
using DrawCallback = std::function<void(const mg_mat4& viewProjection)>;
using FrameCallback = std::function<void(int frame)>;

class SpriteExporter {
public:
    // Largest pixel buffer (width * height * 4 bytes) that any export builds; larger images are
    // refused before anything is allocated. Well below 2^31, where the PNG encoder's int sizes
    // overflow, and small enough that the encoder's working copies still fit in memory.
    static constexpr uint64_t MAX_IMAGE_BYTES = uint64_t(1) << 30;
    // Largest side of the framebuffer. A supersampled cell whose enlarged render is larger is
    // drawn in tiles of at most this side (the view-projection narrowed to each tile) and each
    // tile reduced on its own, so that memory stays that of one tile; a cell that fits is drawn
    // in one piece, exactly as before.
    static constexpr int MAX_TILE_SIDE = 2048;

    SpriteExporter() = default;
    ~SpriteExporter();
    SpriteExporter(const SpriteExporter&) = delete;
    SpriteExporter& operator=(const SpriteExporter&) = delete;

    // Keeps the framebuffer when it has this size, else re-creates it; "offscreen rendering
    // failed", with an error line, when none can be made.
    tavi::util::Outcome ensureFbo(int width, int height);
    // Destroys the framebuffer now; for owners that outlive the GL context.
    void release();
    // width * height RGBA bytes of the bound framebuffer at (0, 0), bottom row first.
    std::vector<uint8_t> readPixels(int width, int height) const;
    static void flipVertically(std::vector<uint8_t>& rgba, int width, int height);
    // Premultiplied colour to straight alpha; a pixel with alpha 0 becomes (0, 0, 0, 0).
    static void unpremultiply(std::vector<uint8_t>& rgba);
    // Premultiplied (size * k)^2 RGBA to size^2: each k x k block averaged, rounded to nearest.
    static std::vector<uint8_t> downsample(const std::vector<uint8_t>& rgba, int size, int k);
    // Cells per row of a strip: all frames in one row, or with `grid` ceil(sqrt(frames)) from
    // the single-precision square root, as the export panel shows it.
    static int stripColumns(int frames, bool grid);

    // Ok when a width x height RGBA image is within MAX_IMAGE_BYTES (sides in 64 bits, so a
    // product of panel values cannot overflow on the way); otherwise "invalid image size" or
    // "image too large", with an error line.
    tavi::util::Outcome checkImageSize(int64_t width, int64_t height) const;

    // Writes top-down RGBA bytes (width * height * 4) as a 4-channel PNG.
    tavi::util::Outcome writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);
    // `supersample` (k, at least 1) below: each cell is rendered at size * k and reduced; the
    // size limit and the framebuffer are those of the enlarged render.
    tavi::util::Outcome exportPng(const std::string& path, int size, const mg_mat4& viewProjection,
                                  DrawCallback draw, int supersample = 1);
    // Renders one size x size cell into `dest` (resized to size * size * 4 when smaller); on a
    // failure `dest` is unchanged.
    tavi::util::Outcome renderCell(int size, const mg_mat4& viewProjection, DrawCallback draw,
                                   std::vector<uint8_t>& dest, int supersample = 1);
    // Frames in one row, or with `grid` in ceil(sqrt(frames)) columns; unused cells stay clear.
    tavi::util::Outcome exportStrip(const std::string& path, int cellSize, int frames, bool grid,
                                    const mg_mat4& viewProjection, FrameCallback onFrame, DrawCallback draw,
                                    int supersample = 1);

    const mg_fbo_t& framebuffer() const { return fbo; }
    // The tile side in force, MAX_TILE_SIDE unless a test makes tiles of a small cell; at least
    // the supersample factor.
    int tileSide = MAX_TILE_SIDE;

    // One cell: framebuffer bound, cleared to transparent, drawn at size * supersample, read
    // back, reduced to size, un-premultiplied and turned top-down into `cell`.
    // The default framebuffer is not bound again (a sheet renders many cells in a row).
    tavi::util::Outcome renderToCell(int size, int supersample, const mg_mat4& viewProjection,
                                     const DrawCallback& draw, std::vector<uint8_t>& cell);
    // Checks the cell's enlarged size and makes its framebuffer before any cell is drawn.
    tavi::util::Outcome prepareCells(int size, int supersample) {
        int side = 0;
        return prepareCellFbo(size, supersample, side);
    }

private:
    // The framebuffer side of a cell of `size` at factor `supersample` into `side`; a failure,
    // with an error line, when the factor is below 1 or the enlarged render exceeds the size
    // limit.
    tavi::util::Outcome renderSize(int size, int supersample, int& side) const;
    // The framebuffer for a cell of `size` at factor `supersample`, sized and ready to bind
    // (`side` is the enlarged cell's, which may exceed the framebuffer's).
    tavi::util::Outcome prepareCellFbo(int size, int supersample, int& side);
    // A cell whose enlarged side exceeds tileSide, drawn tile by tile into `cell`.
    tavi::util::Outcome renderTiled(int size, int supersample, const mg_mat4& viewProjection,
                                    const DrawCallback& draw, std::vector<uint8_t>& cell);
    // One cell on its own: the size checked, rendered, and the window's framebuffer bound again.
    tavi::util::Outcome renderAlone(int size, int supersample, const mg_mat4& viewProjection,
                                    const DrawCallback& draw, std::vector<uint8_t>& cell);
    // A grid of cells written by a SpriteSheetJob that encodes on this thread.
    tavi::util::Outcome exportGrid(const std::string& path, SheetGrid grid, CellSetup setup, DrawCallback draw);
    // The refusal of an export without a draw callback or frames.
    tavi::util::Outcome nothingToDraw() const;

    mg_fbo_t fbo = {};  // exists when fbo.fbo != 0
    tavi::util::Logger log{"SpriteExporter", 1};
};

}  // namespace tavi::exporters

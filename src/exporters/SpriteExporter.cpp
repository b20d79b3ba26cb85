/*
 * Draws scenes into an offscreen OpenGL framebuffer and turns the pixels read back into top-down
 * RGBA cells with straight alpha. renderToCell does this for one cell: size the framebuffer, draw
 * enlarged, read, average down, undo the premultiplied alpha, flip; a cell whose enlarged side
 * exceeds tileSide goes through renderTiled instead. The file exports run a SpriteSheetJob over
 * this object, while renderCell returns a single cell in memory. The cached framebuffer is shared
 * by these calls, so they need the GL context current and must not overlap.
 */
#include "exporters/SpriteExporter.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "exporters/PngEncode.h"
#include "exporters/SpriteSheetJob.h"

namespace tavi::exporters {

using tavi::util::Outcome;

SpriteExporter::~SpriteExporter() { release(); }

// Clearing the struct sets the id to 0, so a second call does nothing and ensureFbo finds nothing
// to reuse.
void SpriteExporter::release() {
    if (fbo.fbo) mg_fbo_destroy(&fbo);
    fbo = {};
}

// Cells of one size share a single allocation. Another size destroys the old framebuffer first, so
// after a failure there is none to fall back on.
Outcome SpriteExporter::ensureFbo(int width, int height) {
    if (fbo.fbo && fbo.width == width && fbo.height == height) return Outcome::ok();
    release();
    mg_fbo_config_t config = {};
    config.width = width;
    config.height = height;
    config.color = 1;
    config.depth = 1;
    mg_fbo_create(&fbo, &config);
    if (fbo.fbo != 0) return Outcome::ok();
    log.error("Failed to create FBO %dx%d", width, height);
    return Outcome::failure("offscreen rendering failed");
}

// Reads whichever framebuffer is bound, bottom row first as GL stores it. Rows of 4-byte pixels
// already meet GL's default pack alignment of 4, so no padding appears between them.
std::vector<uint8_t> SpriteExporter::readPixels(int width, int height) const {
    std::vector<uint8_t> pixels((size_t)width * (size_t)height * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Swaps rows from both ends towards the middle; with an odd height the middle row stays. A buffer
// too short for the given size is left unchanged.
void SpriteExporter::flipVertically(std::vector<uint8_t>& rgba, int width, int height) {
    if (height <= 1 || width <= 0) return;
    const size_t stride = (size_t)width * 4;
    if (rgba.size() < stride * (size_t)height) return;
    std::vector<uint8_t> row(stride);
    for (int r = 0; r < height / 2; ++r) {
        uint8_t* top = rgba.data() + (size_t)r * stride;
        uint8_t* bottom = rgba.data() + (size_t)(height - 1 - r) * stride;
        std::memcpy(row.data(), top, stride);
        std::memcpy(top, bottom, stride);
        std::memcpy(bottom, row.data(), stride);
    }
}

void SpriteExporter::unpremultiply(std::vector<uint8_t>& rgba) {
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const unsigned a = rgba[i + 3];
        if (a == 255) continue;
        // Alpha 0 cannot be divided by, so any colour left in such a pixel is dropped.
        if (a == 0) {
            rgba[i] = rgba[i + 1] = rgba[i + 2] = 0;
            continue;
        }
        // Rounded division: colour 64 at alpha 128 becomes (64 * 255 + 64) / 128 = 128. A colour
        // above its alpha, which additive blending can produce, would pass 255 and wrap in the
        // cast without the clamp: 200 at alpha 100 gives 510.
        for (int k = 0; k < 3; ++k) rgba[i + k] = (uint8_t)std::min(255u, (rgba[i + k] * 255u + a / 2) / a);
    }
}

// Premultiplied (w * k) x (h * k) RGBA averaged to w x h at `dst` (rows `dstStride` bytes apart),
// rounded to nearest.
static void downsampleInto(const uint8_t* src, int w, int h, int k, uint8_t* dst, size_t dstStride) {
    const size_t big = (size_t)w * (size_t)k;
    const unsigned area = (unsigned)(k * k);
    std::vector<unsigned> sums((size_t)w * 4);
    for (int y = 0; y < h; ++y) {
        // One row of channel sums is reused for every output row, so it must be zeroed before the
        // k input rows are added. With k = 2, samples 0, 0, 255 and 255 give (510 + 2) / 4 = 128.
        std::fill(sums.begin(), sums.end(), 0u);
        for (int dy = 0; dy < k; ++dy) {
            const uint8_t* row = src + ((size_t)y * (size_t)k + (size_t)dy) * big * 4;
            for (size_t x = 0; x < big; ++x)
                for (size_t c = 0; c < 4; ++c) sums[(x / (size_t)k) * 4 + c] += row[x * 4 + c];
        }
        uint8_t* out = dst + (size_t)y * dstStride;
        for (size_t i = 0; i < sums.size(); ++i) out[i] = (uint8_t)((sums[i] + area / 2) / area);
    }
}

// For square cells. A factor of 1 returns a plain copy; a buffer too small for the enlarged square
// gives a transparent cell of the output size.
std::vector<uint8_t> SpriteExporter::downsample(const std::vector<uint8_t>& rgba, int size, int k) {
    if (k <= 1) return rgba;
    const size_t big = (size_t)size * (size_t)k;
    std::vector<uint8_t> out((size_t)size * (size_t)size * 4);
    if (size <= 0 || rgba.size() < big * big * 4) return out;
    downsampleInto(rgba.data(), size, size, k, out.data(), (size_t)size * 4);
    return out;
}

// A grid comes out close to square: 10 frames give ceil(3.16) = 4 columns, for which exportStrip
// then computes 3 rows.
int SpriteExporter::stripColumns(int frames, bool grid) {
    return grid ? (int)std::ceil(std::sqrt((float)frames)) : frames;
}

// With both sides below 2^31 the byte count stays below 2^64, so the product cannot wrap before it
// meets the limit.
Outcome SpriteExporter::checkImageSize(int64_t width, int64_t height) const {
    if (width <= 0 || height <= 0) {
        log.error("Invalid image size: %lldx%lld pixels", (long long)width, (long long)height);
        return Outcome::failure("invalid image size");
    }
    // Either side at 2^31 or more exceeds the limit with the other side at 1.
    if (width < (int64_t(1) << 31) && height < (int64_t(1) << 31) &&
        (uint64_t)width * (uint64_t)height * 4 <= MAX_IMAGE_BYTES)
        return Outcome::ok();
    log.error("Image too large to export: %lldx%lld pixels (limit %llu MiB)", (long long)width, (long long)height,
              (unsigned long long)(MAX_IMAGE_BYTES >> 20));
    return Outcome::failure("image too large");
}

// The limit applies to the enlarged square, even when it is later drawn in tiles. `side` is set
// only on success, and the check makes the cast back to int exact.
Outcome SpriteExporter::renderSize(int size, int supersample, int& side) const {
    if (supersample < 1) {
        log.error("Invalid supersample factor: %d", supersample);
        return Outcome::failure("invalid supersampling");
    }
    const int64_t enlarged = (int64_t)size * supersample;
    Outcome fits = checkImageSize(enlarged, enlarged);
    if (fits) side = (int)enlarged;
    return fits;
}

// Sides of the tiles a cell of `size` output pixels is split into along one axis: `parts`
// spans as even as possible, the first at [0, span(0)), in output pixels.
static int tileStart(int size, int parts, int i) { return (int)((int64_t)size * i / parts); }

// The parts per axis of a cell whose enlarged side is `side`.
static int tileParts(int side, int tileSide) { return (side + tileSide - 1) / tileSide; }

// On success `side` holds the enlarged side, which renderToCell compares with tileSide to make the
// same choice as here.
Outcome SpriteExporter::prepareCellFbo(int size, int supersample, int& side) {
    Outcome sized = renderSize(size, supersample, side);
    if (!sized) return sized;
    if (side <= tileSide) return ensureFbo(side, side);
    const int parts = tileParts(side, tileSide);
    // Spans are whole output pixels, so no averaged block straddles two tiles. One framebuffer of
    // the widest span serves them all.
    const int tile = (size + parts - 1) / parts * supersample;  // the widest span, enlarged
    return ensureFbo(tile, tile);
}

// Bound, cleared to transparent and drawn with the depth test on.
static void drawInto(const mg_fbo_t& fbo, int width, int height, const mg_mat4& viewProjection,
                     const DrawCallback& draw) {
    mg_fbo_bind(&fbo);
    // The area may be smaller than the framebuffer: a narrower tile uses the lower-left corner,
    // where readPixels starts.
    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glDepthMask(GL_TRUE);  // the depth clear obeys the write mask
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    if (draw) draw(viewProjection);
}

// Draws the whole scene once per tile through a narrowed projection and averages each tile
// straight into its place, so the full enlarged picture is never held in memory. `draw` runs parts
// * parts times for one cell and must produce the same scene each time. prepareCellFbo has to come
// first, since it sizes the framebuffer and checks the ranges.
Outcome SpriteExporter::renderTiled(int size, int supersample, const mg_mat4& viewProjection,
                                    const DrawCallback& draw, std::vector<uint8_t>& cell) {
    const int side = size * supersample;
    const int parts = tileParts(side, tileSide);
    std::vector<uint8_t> image((size_t)size * (size_t)size * 4);  // bottom row first, premultiplied
    for (int ty = 0; ty < parts; ++ty) {
        for (int tx = 0; tx < parts; ++tx) {
            const int x0 = tileStart(size, parts, tx), x1 = tileStart(size, parts, tx + 1);
            const int y0 = tileStart(size, parts, ty), y1 = tileStart(size, parts, ty + 1);
            // Clip space narrowed to the tile: its enlarged pixels [x0 k, x1 k) fill [-1, 1].
            const float sx = (float)size / (float)(x1 - x0), sy = (float)size / (float)(y1 - y0);
            // The tile's centre in clip space. For size 100 in two parts, the right tile [50, 100)
            // has sx = 2 and cx = 150 / 100 - 1 = 0.5, so x = 0 lands on -1 and x = 1 on 1.
            const float cx = (float)(x0 + x1) / (float)size - 1.0f, cy = (float)(y0 + y1) / (float)size - 1.0f;
            // Scales first, then shifts. The shift is multiplied by w like any translation, so it
            // also holds for perspective projections; z keeps its value.
            const mg_mat4 narrow = mg_mat4_mul(mg_mat4_translate(mg_vec3_make(-sx * cx, -sy * cy, 0.0f)),
                                               mg_mat4_scale(mg_vec3_make(sx, sy, 1.0f)));
            const int w = (x1 - x0) * supersample, h = (y1 - y0) * supersample;
            drawInto(fbo, w, h, mg_mat4_mul(narrow, viewProjection), draw);
            const std::vector<uint8_t> tile = readPixels(w, h);
            // y0 counts from the bottom, like the rows read back, so tiles need no flip of their
            // own and one flip of the finished image is enough.
            downsampleInto(tile.data(), x1 - x0, y1 - y0, supersample,
                           image.data() + ((size_t)y0 * (size_t)size + (size_t)x0) * 4, (size_t)size * 4);
        }
    }
    unpremultiply(image);
    flipVertically(image, size, size);
    cell = std::move(image);
    return Outcome::ok();
}

// Leaves the exporter's framebuffer bound; renderAlone is the caller that binds the default one
// again. `cell` is untouched on failure.
Outcome SpriteExporter::renderToCell(int size, int supersample, const mg_mat4& viewProjection,
                                     const DrawCallback& draw, std::vector<uint8_t>& cell) {
    int side = 0;
    Outcome prepared = prepareCellFbo(size, supersample, side);
    if (!prepared) return prepared;
    if (side > tileSide) return renderTiled(size, supersample, viewProjection, draw, cell);
    drawInto(fbo, side, side, viewProjection, draw);
    // Averaging has to happen while colours are premultiplied, so that transparent pixels add no
    // colour to the edges; dividing by alpha comes after it.
    cell = downsample(readPixels(side, side), size, supersample);
    unpremultiply(cell);
    flipVertically(cell, size, size);
    return Outcome::ok();
}

Outcome SpriteExporter::renderAlone(int size, int supersample, const mg_mat4& viewProjection,
                                    const DrawCallback& draw, std::vector<uint8_t>& cell) {
    Outcome sized = checkImageSize(size, size);
    if (!sized) return sized;
    Outcome rendered = renderToCell(size, supersample, viewProjection, draw, cell);
    // Bound before the result is looked at, so a failed render also ends on the default
    // framebuffer.
    mg_fbo_bind_default();
    return rendered;
}

Outcome SpriteExporter::writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    Outcome sized = checkImageSize(width, height);
    if (!sized) return sized;
    // The size check above keeps this product from overflowing, and a short buffer is refused
    // before the encoder could read past its end.
    if (rgba.size() < (size_t)width * (size_t)height * 4 || !encodePngFile(path, width, height, rgba.data())) {
        log.error("Failed to write PNG: %s", path.c_str());
        return Outcome::failure("could not write the file");
    }
    log.info("Batch exported: %s (%dx%d)", path.c_str(), width, height);
    return Outcome::ok();
}

// The first failed cell ends the loop, and its outcome is returned without calling finish().
Outcome SpriteExporter::exportGrid(const std::string& path, SheetGrid grid, CellSetup setup, DrawCallback draw) {
    SpriteSheetJob job(*this, nullptr, path, grid, std::move(setup), std::move(draw));
    Outcome done = job.start();
    while (done && !job.allCellsRendered()) done = job.renderNextCell();
    return done ? job.finish() : done;
}

Outcome SpriteExporter::exportPng(const std::string& path, int size, const mg_mat4& viewProjection, DrawCallback draw,
                                  int supersample) {
    // The job refuses a missing draw callback and an image too large, with the lines and words
    // of nothingToDraw() and checkImageSize().
    const Outcome written =
        exportGrid(path, {size, 1, 1, 1, supersample}, [viewProjection](int) { return viewProjection; }, std::move(draw));
    if (written) log.info("PNG exported: %s (%dx%d)", path.c_str(), size, size);
    return written;
}

Outcome SpriteExporter::renderCell(int size, const mg_mat4& viewProjection, DrawCallback draw,
                                   std::vector<uint8_t>& dest, int supersample) {
    std::vector<uint8_t> cell;
    Outcome rendered = renderAlone(size, supersample, viewProjection, draw, cell);
    if (!rendered) return rendered;
    // `dest` grows when too small but never shrinks: a longer buffer keeps its tail behind the
    // cell's bytes.
    if (dest.size() < cell.size()) dest.resize(cell.size());
    std::memcpy(dest.data(), cell.data(), cell.size());
    return Outcome::ok();
}

Outcome SpriteExporter::exportStrip(const std::string& path, int cellSize, int frames, bool grid,
                                    const mg_mat4& viewProjection, FrameCallback onFrame, DrawCallback draw,
                                    int supersample) {
    // Must precede the arithmetic below, because zero frames would give zero columns and a
    // division by zero.
    if (!draw || frames < 1) return nothingToDraw();
    const int columns = stripColumns(frames, grid);
    // Rounds up, so the last row may be partly empty: 10 frames in 4 columns take 3 rows and leave
    // 2 cells unused.
    const int rows = (frames + columns - 1) / columns;
    const auto setup = [viewProjection, onFrame](int i) {
        // The caller's hook runs before the matrix is returned, so frame i can be set up there;
        // the view is the same for all frames.
        if (onFrame) onFrame(i);
        return viewProjection;
    };
    const Outcome written = exportGrid(path, {cellSize, columns, rows, frames, supersample}, setup, std::move(draw));
    if (written)
        log.info("Strip exported: %s (%dx%d, %d frames)", path.c_str(), columns * cellSize, rows * cellSize, frames);
    return written;
}

Outcome SpriteExporter::nothingToDraw() const {
    log.error("Nothing to draw: no draw callback or no frames");
    return Outcome::failure("nothing to draw");
}

}  // namespace tavi::exporters

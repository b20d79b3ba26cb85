#include "exporters/SpriteExporter.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "exporters/PngEncode.h"

namespace tavi::exporters {

using tavi::util::Outcome;

SpriteExporter::~SpriteExporter() { release(); }

void SpriteExporter::release() {
    if (fbo.fbo) mg_fbo_destroy(&fbo);
    fbo = {};
}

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

std::vector<uint8_t> SpriteExporter::readPixels(int width, int height) const {
    std::vector<uint8_t> pixels((size_t)width * (size_t)height * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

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
        if (a == 0) {
            rgba[i] = rgba[i + 1] = rgba[i + 2] = 0;
            continue;
        }
        for (int k = 0; k < 3; ++k) rgba[i + k] = (uint8_t)std::min(255u, (rgba[i + k] * 255u + a / 2) / a);
    }
}

std::vector<uint8_t> SpriteExporter::downsample(const std::vector<uint8_t>& rgba, int size, int k) {
    if (k <= 1) return rgba;
    const size_t big = (size_t)size * (size_t)k;
    std::vector<uint8_t> out((size_t)size * (size_t)size * 4);
    if (size <= 0 || rgba.size() < big * big * 4) return out;
    const unsigned area = (unsigned)(k * k);
    std::vector<unsigned> sums((size_t)size * 4);
    for (int y = 0; y < size; ++y) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (int dy = 0; dy < k; ++dy) {
            const uint8_t* row = rgba.data() + ((size_t)y * (size_t)k + (size_t)dy) * big * 4;
            for (size_t x = 0; x < big; ++x)
                for (size_t c = 0; c < 4; ++c) sums[(x / (size_t)k) * 4 + c] += row[x * 4 + c];
        }
        uint8_t* dst = out.data() + (size_t)y * (size_t)size * 4;
        for (size_t i = 0; i < sums.size(); ++i) dst[i] = (uint8_t)((sums[i] + area / 2) / area);
    }
    return out;
}

int SpriteExporter::stripColumns(int frames, bool grid) {
    return grid ? (int)std::ceil(std::sqrt((float)frames)) : frames;
}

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

Outcome SpriteExporter::prepareCellFbo(int size, int supersample, int& side) {
    Outcome sized = renderSize(size, supersample, side);
    if (!sized) return sized;
    return ensureFbo(side, side);
}

Outcome SpriteExporter::renderToCell(int size, int supersample, const mg_mat4& viewProjection,
                                     const DrawCallback& draw, std::vector<uint8_t>& cell) {
    int side = 0;
    Outcome prepared = prepareCellFbo(size, supersample, side);
    if (!prepared) return prepared;
    mg_fbo_bind(&fbo);
    glViewport(0, 0, side, side);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glDepthMask(GL_TRUE);  // the depth clear obeys the write mask
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    if (draw) draw(viewProjection);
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
    mg_fbo_bind_default();
    return rendered;
}

Outcome SpriteExporter::savePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
                                const char* kind) const {
    if (rgba.size() >= (size_t)width * (size_t)height * 4 && encodePngFile(path, width, height, rgba.data()))
        return Outcome::ok();
    log.error("Failed to write %s: %s", kind, path.c_str());
    return Outcome::failure("could not write the file");
}

Outcome SpriteExporter::writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    Outcome sized = checkImageSize(width, height);
    if (!sized) return sized;
    Outcome saved = savePng(path, width, height, rgba, "PNG");
    if (!saved) return saved;
    log.info("Batch exported: %s (%dx%d)", path.c_str(), width, height);
    return Outcome::ok();
}

Outcome SpriteExporter::exportPng(const std::string& path, int size, const mg_mat4& viewProjection, DrawCallback draw,
                                  int supersample) {
    if (!draw) return nothingToDraw();
    std::vector<uint8_t> image;
    Outcome done = renderAlone(size, supersample, viewProjection, draw, image);
    if (done) done = savePng(path, size, size, image, "PNG");
    if (!done) return done;
    log.info("PNG exported: %s (%dx%d)", path.c_str(), size, size);
    return Outcome::ok();
}

Outcome SpriteExporter::renderCell(int size, const mg_mat4& viewProjection, DrawCallback draw,
                                   std::vector<uint8_t>& dest, int supersample) {
    std::vector<uint8_t> cell;
    Outcome rendered = renderAlone(size, supersample, viewProjection, draw, cell);
    if (!rendered) return rendered;
    if (dest.size() < cell.size()) dest.resize(cell.size());
    std::memcpy(dest.data(), cell.data(), cell.size());
    return Outcome::ok();
}

Outcome SpriteExporter::exportStrip(const std::string& path, int cellSize, int frames, bool grid,
                                    const mg_mat4& viewProjection, FrameCallback onFrame, DrawCallback draw,
                                    int supersample) {
    if (!draw || frames < 1) return nothingToDraw();
    const int columns = stripColumns(frames, grid);
    const int rows = (frames + columns - 1) / columns;
    const int64_t width64 = (int64_t)columns * cellSize;
    const int64_t height64 = (int64_t)rows * cellSize;
    Outcome sized = checkImageSize(width64, height64);
    if (!sized) return sized;
    int side = 0;  // made before the first frame moves the animation
    Outcome prepared = prepareCellFbo(cellSize, supersample, side);
    if (!prepared) return prepared;
    const int width = (int)width64, height = (int)height64;

    std::vector<uint8_t> image((size_t)width * (size_t)height * 4, 0);
    std::vector<uint8_t> cell;
    const size_t cellStride = (size_t)cellSize * 4;
    const size_t imageStride = (size_t)width * 4;
    for (int i = 0; i < frames; ++i) {
        if (onFrame) onFrame(i);
        Outcome rendered = renderToCell(cellSize, supersample, viewProjection, draw, cell);
        if (!rendered) {
            mg_fbo_bind_default();
            return rendered;
        }
        const size_t x0 = (size_t)(i % columns) * cellStride;
        const size_t y0 = (size_t)(i / columns) * (size_t)cellSize;
        for (int r = 0; r < cellSize; ++r)
            std::memcpy(image.data() + (y0 + (size_t)r) * imageStride + x0, cell.data() + (size_t)r * cellStride,
                        cellStride);
    }
    mg_fbo_bind_default();

    Outcome saved = savePng(path, width, height, image, "strip");
    if (!saved) return saved;
    log.info("Strip exported: %s (%dx%d, %d frames)", path.c_str(), width, height, frames);
    return Outcome::ok();
}

Outcome SpriteExporter::nothingToDraw() const {
    log.error("Nothing to draw: no draw callback or no frames");
    return Outcome::failure("nothing to draw");
}

}  // namespace tavi::exporters

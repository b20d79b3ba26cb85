// TextureReadback: level 0 of a GPU texture read back as 8-bit RGBA, as the exporters that
// save the textures a renderer draws with need it, and the CPU copy a caller may hand them
// instead. Rows come back in the order they were uploaded (top row first for every texture the
// viewer makes), stride width * 4. Main thread with the GL context current; the pack alignment
// is restored and GL_TEXTURE_2D left unbound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "minigl/mg_gpu.h"

namespace tavi::exporters {

// Width x height RGBA8 pixels, rows in the order they are uploaded to a texture (the order a
// read-back returns them in).
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    // The pixels are all there for the size.
    bool complete() const {
        return width > 0 && height > 0 && pixels.size() / 4 / size_t(width) >= size_t(height);
    }
};

// Input for a texture whose pixels the caller already holds on the CPU (a character's composed
// skin atlas): an exporter takes texture `textureId`'s pixels from `rgba` instead of reading
// the GPU texture back. Rows in the order they were uploaded, width * height * 4 bytes.
struct CpuTextureImage {
    uint32_t textureId = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    // The pixels are all there for the size.
    bool complete() const {
        return width > 0 && height > 0 && rgba.size() / 4 / size_t(width) >= size_t(height);
    }
};

// Empty for id 0 or a non-positive size.
std::vector<uint8_t> readTextureRgba(const mg_texture_t& texture);
// The same with its size; 0 x 0 and no pixels for id 0 or a non-positive size.
RgbaImage readTextureImage(const mg_texture_t& texture);

// The read-back pixels written as a PNG file through encodePngFile; false without writing when
// there is nothing to read back.
bool saveTexturePng(const std::string& path, const mg_texture_t& texture);

}  // namespace tavi::exporters

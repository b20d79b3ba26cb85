// TextureReadback: level 0 of a GPU texture read back as 8-bit RGBA, as the exporters that
// save the textures a renderer draws with need it. Rows come back in the order they were
// uploaded (top row first for every texture the viewer makes), stride width * 4. Main thread
// with the GL context current; the pack alignment is restored and GL_TEXTURE_2D left unbound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "minigl/mg_gpu.h"

namespace tavi::exporters {

// Empty for id 0 or a non-positive size.
std::vector<uint8_t> readTextureRgba(const mg_texture_t& texture);

// The read-back pixels written as a PNG file through encodePngFile; false without writing when
// there is nothing to read back.
bool saveTexturePng(const std::string& path, const mg_texture_t& texture);

}  // namespace tavi::exporters

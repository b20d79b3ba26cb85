/*
 * Copies level 0 of a texture into a tightly packed vector of width * height * 4 bytes; the image
 * and PNG functions both build on that one read and take an empty vector to mean there was nothing
 * to read.
 */
#include "exporters/TextureReadback.h"

#include <glad/gl.h>

#include "exporters/PngEncode.h"

namespace tavi::exporters {

std::vector<uint8_t> readTextureRgba(const mg_texture_t& texture) {
    if (texture.id == 0 || texture.width <= 0 || texture.height <= 0) return {};
    std::vector<uint8_t> pixels(size_t(texture.width) * size_t(texture.height) * 4);
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    // Rows must be packed without padding to fit the vector: at alignment 8 a 3-pixel row of 12
    // bytes would take 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, texture.id);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    return pixels;
}

RgbaImage readTextureImage(const mg_texture_t& texture) {
    RgbaImage image;
    image.pixels = readTextureRgba(texture);
    if (!image.pixels.empty()) {
        image.width = texture.width;
        image.height = texture.height;
    }
    return image;
}

bool saveTexturePng(const std::string& path, const mg_texture_t& texture) {
    const std::vector<uint8_t> pixels = readTextureRgba(texture);
    return !pixels.empty() && encodePngFile(path, texture.width, texture.height, pixels.data());
}

}  // namespace tavi::exporters

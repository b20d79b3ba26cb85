/*
 * Takes a texture from archive path to GPU in three steps, read, decode and upload, and returns
 * null at the first one that fails.
 */
#include "wow/BlpLoader.h"

#include "util/Logger.h"
#include "minigl/mg_gpu.h"
#include "wow/BlpTexture.h"

namespace kesto::wow {

std::shared_ptr<tavi::OwnedTexture> loadBlpTexture(MpqChain& chain, const std::string& path) {
    // Level 1: a missing texture is common (optional skins) and stays quiet.
    const tavi::util::Logger log{"BlpLoader", 1};
    const std::optional<std::vector<uint8_t>> bytes = chain.readFile(path);
    if (!bytes) {
        log.debug("Texture not found in MPQ: %s", path.c_str());
        return nullptr;
    }
    const std::optional<BlpImage> image = decodeBlp(*bytes);
    // A palette image with a zero side decodes successfully but holds no pixels, so success alone
    // is not enough to go on to the upload.
    if (!image || image->rgba.empty() || image->width == 0 || image->height == 0) {
        log.warn("Failed to decode BLP: %s", path.c_str());
        return nullptr;
    }
    mg_texture_t texture = {};
    mg_texture_create(&texture, static_cast<int>(image->width), static_cast<int>(image->height), 4,
                      image->rgba.data(), MG_FILTER_LINEAR, MG_WRAP_REPEAT);
    // Checked before the owner is made, so an OwnedTexture returned from here holds a nonzero id.
    if (texture.id == 0) return nullptr;
    return std::make_shared<tavi::OwnedTexture>(texture);
}

}  // namespace kesto::wow

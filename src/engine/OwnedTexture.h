// OwnedTexture: sole owner of one GL texture, deleted in the destructor. Always held through
// std::shared_ptr<OwnedTexture> so that a texture shared by the model loader, a character and
// several renderers goes away with its last owner. Main thread only, GL context current.
#pragma once

#include "minigl/mg_gpu.h"

namespace tavi {

struct OwnedTexture {
    mg_texture_t texture = {};

    OwnedTexture() = default;
    explicit OwnedTexture(mg_texture_t t) : texture(t) {}
    ~OwnedTexture() { mg_texture_destroy(&texture); }
    OwnedTexture(const OwnedTexture&) = delete;
    OwnedTexture& operator=(const OwnedTexture&) = delete;
};

}  // namespace tavi

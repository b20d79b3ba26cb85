// OwnedTexture: sole owner of one GL texture, deleted in the destructor. Always held through
// std::shared_ptr<OwnedTexture> so that a texture shared by the model loader, a character and
// several renderers goes away with its last owner. Main thread only, GL context current.
#pragma once

#include "minigl/mg_gpu.h"

namespace tavi {

struct OwnedTexture {
    mg_texture_t texture = {};
    // The model renderer wraps a texture as the texture record it fills says. A texture whose
    // content ends at its edges (the skin compositor's atlas) is made with clampEdges set and
    // is then clamped on both axes whatever the record says.
    bool clampEdges = false;

    OwnedTexture() = default;
    explicit OwnedTexture(mg_texture_t t, bool clampEdges = false) : texture(t), clampEdges(clampEdges) {}
    ~OwnedTexture() { mg_texture_destroy(&texture); }
    OwnedTexture(const OwnedTexture&) = delete;
    OwnedTexture& operator=(const OwnedTexture&) = delete;
};

}  // namespace tavi

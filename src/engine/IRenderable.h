// IRenderable: what the viewport draws through, whatever the shown thing is (a single model's
// renderer or an assembled character). Implementations own their GPU objects; the caller owns
// the implementation. Main thread only, with the GL context current.
#pragma once

#include "minigl/mg_math.h"

namespace tavi {

class IRenderable {
public:
    virtual ~IRenderable() = default;
    virtual void draw(const mg_mat4& mvp) = 0;                 // mvp = projection x view x model
    virtual tavi::util::BoundingBox boundingBox() const = 0;  // world axes (+Y up)
    virtual bool isLoaded() const = 0;
};

}  // namespace tavi

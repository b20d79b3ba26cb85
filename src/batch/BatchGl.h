// BatchGl: the OpenGL 3.3 core context of a batch process. EGL on Mesa's surfaceless platform
// first (no display, no X server; mg_headless.h), the hidden GLFW window of before when EGL
// gives no context (it needs a display); --gl egl or glfw takes one alone. The exporters draw
// into framebuffers of their own, so both give the same pixels. A software rasterizer draws
// on the calling thread alone: its own threads would wake for every cell while the export
// pool keeps the other cores busy deflating (bench_batch).
// Main thread; one context at a time, closed with closeBatchGl while it is current.
#pragma once

#include <string>

#include "batch/BatchArguments.h"

namespace kesto::batch {

struct BatchGl {
    bool ok = false;
    bool egl = false;
    std::string description;  // "EGL without a display (llvmpipe ...)", for the info line
    std::string failure;      // why there is none, one line
};

BatchGl openBatchGl(GlChoice choice);
void closeBatchGl(const BatchGl& gl);

}  // namespace kesto::batch

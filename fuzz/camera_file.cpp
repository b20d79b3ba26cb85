// ".cam" files of any content: loading reads through the file API, so each input is written
// to a scratch file first; whatever loads is applied to a live camera and projected.
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "engine/CameraController.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/quorvane-fuzz-camera-" + std::to_string(::getpid()) + ".cam";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    if (auto loaded = tavi::CameraController::loadSettings(path)) {
        tavi::CameraController live;
        live.applyFrom(*loaded);
        mg_mat4 vp = live.viewProjection(16.0f / 9.0f);
        volatile float sink = vp.m[0] + vp.m[15];
        (void)sink;
    }
    return 0;
}

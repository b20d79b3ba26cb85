// Starting inputs for camera_file: a file as the viewer writes it, and the grammar's corners.
#include <string>

#include "SeedWriter.h"
#include "engine/CameraController.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string dir = argv[1];
    tavi::CameraController cam;
    cam.orthographic = true;
    bool ok = cam.saveSettings(dir + "/saved.cam");
    ok &= qvfuzz::writeSeed(dir, "spaced.cam", std::string(" azimuth = 45\r\n# note\nelevation=89.99\ndistance=-1\n"));
    ok &= qvfuzz::writeSeed(dir, "odd.cam", std::string("fov=nan\ntarget_x=1e39\northographic=true\n=\n\n"));
    return ok ? 0 : 1;
}

// CameraController: the viewport's orbit camera. A target point, an azimuth and elevation in
// degrees and a distance put the eye on a sphere around the target; mouse input from the
// window layer orbits (left or right button), pans (middle button) and zooms (wheel); there
// are no keyboard bindings. Also the 21 fixed view presets, fitting to a model's box, the
// view/projection matrices and the ".cam" text file, whose values are clamped to the ranges the
// camera controls allow. Plain value: owns no resources and may be copied. Main thread only
// (update() reads the window layer's input record).
#pragma once

#include <optional>
#include <string>

#include "minigl/mg_math.h"

namespace tavi {

enum class CameraPresetType : int {
    IsometricN = 0,
    IsometricNE,
    IsometricE,
    IsometricSE,
    IsometricS,
    IsometricSW,
    IsometricW,
    IsometricNW,
    Front,
    Back,
    Left,
    Right,
    Top,
    FrontLeft,
    FrontRight,
    BackLeft,
    BackRight,
    ThreeQuarterFrontLeft,
    ThreeQuarterFrontRight,
    ThreeQuarterBackLeft,
    ThreeQuarterBackRight,
};

// `orthographic` describes the view; applying a preset never switches the projection.
struct CameraPreset {
    const char* name;
    float azimuth;    // degrees
    float elevation;  // degrees
    bool orthographic;
};

class CameraController {
public:
    CameraController();

    // Target, home target, angles and distance back to the defaults, perspective projection.
    // fov, planes, speeds and zUp are kept.
    void reset();
    // Centres on the box, looks from azimuth 0 / elevation 15 at twice its largest extent.
    void fitToModel(util::BoundingBox box);
    void setPreset(CameraPresetType type);            // target returns to homeTarget
    void setPresetKeepTarget(CameraPresetType type);  // target stays
    static const CameraPreset& getPreset(CameraPresetType type);
    static int presetCount();

    void computePosition();
    // This frame's mouse input from mg_window_state(), called every frame; sceneHasMouse is
    // false while the interface wants the mouse, and then nothing moves. viewportHeight is the
    // height in pixels of the area the view is drawn into (0 or less: the window's), so that a
    // pan moves the scene with the cursor.
    //
    // A drag moves the view by the whole motion made while its button was held, however the
    // frames fall. Whether a drag is the scene's is known only in the frame after its press
    // (the interface says then whether the press was on one of its windows), so the motion of
    // the press frame waits one frame and goes where the drag went.
    void update(float viewportHeight = 0.0f, bool sceneHasMouse = true);

    mg_mat4 viewMatrix() const;
    mg_mat4 projectionMatrix(float aspect) const;  // aspect = width / height
    mg_mat4 viewProjection(float aspect) const;

    // Copies projection mode, angles, distance, fov and target; keeps this camera's up axis.
    void applyFrom(const CameraController& other);

    bool saveSettings(const std::string& path) const;
    // Empty for an unreadable file and for one without any camera key (azimuth, elevation,
    // distance, fov, orthographic, target_x/y/z). Elevation, distance and fov are clamped to
    // the ranges below, so that no file can leave the viewport without a view.
    static std::optional<CameraController> loadSettings(const std::string& path);

    static constexpr float MAX_ELEVATION = 89.9f;  // degrees; at 90 the look-at up vector degenerates
    static constexpr float MIN_DISTANCE = 0.1f;    // the zoom floor
    static constexpr float MAX_DISTANCE = 500.0f;  // the distance controls' limit, well inside farPlane
    static constexpr float MIN_FOV = 10.0f;        // degrees
    static constexpr float MAX_FOV = 120.0f;
    static constexpr size_t MAX_FILE_BYTES = 64 * 1024;  // a camera file is a few lines

    mg_vec3 target = {0.0f, 0.0f, 0.0f};
    mg_vec3 homeTarget = {0.0f, 0.0f, 0.0f};  // centre of the last fitted model
    mg_vec3 position = {0.0f, 1.2941f, 4.8296f};  // derived by computePosition()
    float azimuth = 0.0f;     // degrees around the up axis; 0 looks along -Z from +Z (Y-up)
    float elevation = 15.0f;  // degrees above the horizontal plane, within +-89.9
    float distance = 5.0f;    // world units, at least 0.1 once zoomed
    float fov = 45.0f;        // vertical, degrees
    float nearPlane = 0.01f;
    float farPlane = 1000.0f;
    bool orthographic = false;
    bool zUp = false;
    float orbitSpeed = 0.3f;  // degrees per pixel
    float zoomSpeed = 0.5f;
    float panSpeed = 1.0f;  // 1: the point at the target's depth stays under the cursor

private:
    struct Motion {
        int dx = 0, dy = 0;
    };
    // The motion of this frame's drags, with what the press frame before held back.
    static Motion takeDrag(int buttonA, int buttonB, Motion& heldBack);
    void orbit(Motion m);
    void pan(Motion m, float viewportHeight);

    Motion orbitHeldBack, panHeldBack;  // window pixels, from a press in the previous frame
};

}  // namespace tavi

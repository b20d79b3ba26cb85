/*
 * Keeps an eye point on a sphere around a target; drags, wheel steps, presets and settings files
 * change the angles, distance and target that define it. `position` is derived from those fields
 * and viewMatrix() reads it as stored, so code that writes them directly must call
 * computePosition() before asking for a matrix. update() hands mouse motion to orbit() and pan(),
 * which change angles and target, and then recomputes the eye.
 */
#include "engine/CameraController.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "minigl/mg_window.h"
#include "util/KeyValue.h"

namespace tavi {
namespace {

constexpr CameraPreset s_presets[] = {
    {"Isometric N", 270.0f, 45.0f, false},
    {"Isometric NE", 315.0f, 45.0f, false},
    {"Isometric E", 0.0f, 45.0f, false},
    {"Isometric SE", 45.0f, 45.0f, false},
    {"Isometric S", 90.0f, 45.0f, false},
    {"Isometric SW", 135.0f, 45.0f, false},
    {"Isometric W", 180.0f, 45.0f, false},
    {"Isometric NW", 225.0f, 45.0f, false},
    {"Front", 90.0f, 0.0f, true},
    {"Back", 270.0f, 0.0f, true},
    {"Left", 180.0f, 0.0f, true},
    {"Right", 0.0f, 0.0f, true},
    {"Top", 0.0f, 89.9f, true},
    {"Front-Left", 135.0f, 0.0f, true},
    {"Front-Right", 45.0f, 0.0f, true},
    {"Back-Left", 225.0f, 0.0f, true},
    {"Back-Right", 315.0f, 0.0f, true},
    {"3/4 Front Left", 120.0f, 30.0f, false},
    {"3/4 Front Right", 60.0f, 30.0f, false},
    {"3/4 Back Left", 240.0f, 30.0f, false},
    {"3/4 Back Right", 300.0f, 30.0f, false},
};
constexpr int PRESET_COUNT = static_cast<int>(sizeof(s_presets) / sizeof(s_presets[0]));
static_assert(PRESET_COUNT == 21);

// Leading number of the text; anything unreadable, and NaN or infinity, reads as 0.
float parseFloat(const std::string& s) {
    float v = 0.0f;
    const auto result = std::from_chars(s.data(), s.data() + s.size(), v);
    if (result.ec != std::errc() || !std::isfinite(v)) return 0.0f;
    return v;
}

}  // namespace

CameraController::CameraController() { computePosition(); }

void CameraController::reset() {
    target = {0.0f, 0.0f, 0.0f};
    homeTarget = {0.0f, 0.0f, 0.0f};
    azimuth = 0.0f;
    elevation = 15.0f;
    distance = 5.0f;
    orthographic = false;
    computePosition();
}

void CameraController::fitToModel(util::BoundingBox box) {
    const mg_vec3 centre = mg_vec3_scale(mg_vec3_add(box.min, box.max), 0.5f);
    target = homeTarget = centre;
    const mg_vec3 extent = mg_vec3_sub(box.max, box.min);
    const float size = std::max({extent.x, extent.y, extent.z});
    orthographic = false;
    azimuth = 0.0f;
    elevation = 15.0f;
    // A point-sized (or inverted) box would put the eye on the target and leave no view.
    distance = std::max(2.0f * size, MIN_DISTANCE);
    // A box from -3e38 to 3e38 has a finite centre, but its extent overflows to infinity.
    if (!std::isfinite(distance)) distance = 5.0f;
    const float c = 0.9659258f * distance;  // cos 15 degrees
    const float s = 0.25881904f * distance;  // sin 15 degrees
    // computePosition() written out for azimuth 0, where the sideways part is zero. A largest
    // extent of 2 gives distance 4, so the eye sits 3.86 out and 1.04 up.
    position = zUp ? mg_vec3{centre.x, centre.y + c, centre.z + s} : mg_vec3{centre.x, centre.y + s, centre.z + c};
}

const CameraPreset& CameraController::getPreset(CameraPresetType type) {
    const int i = static_cast<int>(type);
    // An out-of-range value gets row 0, so the reference is valid for any cast integer.
    return s_presets[i >= 0 && i < PRESET_COUNT ? i : 0];
}

int CameraController::presetCount() { return PRESET_COUNT; }

void CameraController::setPreset(CameraPresetType type) {
    target = homeTarget;
    setPresetKeepTarget(type);
}

void CameraController::setPresetKeepTarget(CameraPresetType type) {
    const CameraPreset& p = getPreset(type);
    azimuth = p.azimuth;
    elevation = p.elevation;
    computePosition();
}

void CameraController::computePosition() {
    const float az = azimuth * MG_DEG2RAD, el = elevation * MG_DEG2RAD;
    const float along = std::sin(az) * std::cos(el) * distance;
    const float across = std::cos(az) * std::cos(el) * distance;
    const float up = std::sin(el) * distance;
    const mg_vec3 offset = zUp ? mg_vec3{along, across, up} : mg_vec3{along, up, across};
    position = mg_vec3_add(target, offset);
}

// The larger of two buttons' drag motions (both held: the same motion, counted once), and
// the motion held back from the previous frame.
CameraController::Motion CameraController::takeDrag(int buttonA, int buttonB, Motion& heldBack) {
    const mg_window_state_t* in = mg_window_state();
    Motion now = {in->drag_dx[buttonA], in->drag_dy[buttonA]};
    if (std::abs(in->drag_dx[buttonB]) + std::abs(in->drag_dy[buttonB]) > std::abs(now.dx) + std::abs(now.dy))
        now = {in->drag_dx[buttonB], in->drag_dy[buttonB]};
    Motion out = heldBack;
    heldBack = {};
    // A press only delays motion: 3 pixels in the press frame and 4 in the next come out as 0,
    // then 7. A second button pressed mid-drag loses nothing either.
    if (in->mouse_pressed[buttonA] || in->mouse_pressed[buttonB]) {
        heldBack = now;
    } else {
        out.dx += now.dx;
        out.dy += now.dy;
    }
    return out;
}

void CameraController::orbit(Motion m) {
    // Growing azimuth carries the eye from +Z to +X with Y up but from +Y to +X with Z up,
    // opposite turns seen from above; the sign evens this out. At 0.3 degrees per pixel, 100
    // pixels turn 30 degrees.
    azimuth += static_cast<float>(m.dx) * orbitSpeed * (zUp ? 1.0f : -1.0f);
    elevation = std::clamp(elevation + static_cast<float>(m.dy) * orbitSpeed, -MAX_ELEVATION, MAX_ELEVATION);
}

void CameraController::pan(Motion m, float viewportHeight) {
    // The target moves in the screen plane by as many world units as the cursor's pixels
    // cover at the target's depth: the view's height there is 2 d tan(fov / 2) in
    // perspective and d in the orthographic box.
    float pixels = viewportHeight > 0.0f ? viewportHeight : static_cast<float>(mg_window_state()->height);
    // Written as a negation so that NaN is caught too; the division below needs a nonzero height.
    if (!(pixels >= 1.0f)) pixels = 1.0f;
    // At distance 5 and fov 45 the view is 4.14 units high, so in an 800-pixel viewport with
    // panSpeed 1 one pixel moves the target 0.0052 units.
    const float viewHeight = orthographic ? distance : 2.0f * distance * std::tan(0.5f * fov * MG_DEG2RAD);
    const float s = panSpeed * viewHeight / pixels;
    computePosition();  // the screen axes of this frame's angles
    const mg_mat4 view = viewMatrix();
    // The matrix is stored by columns, so elements 0, 4 and 8 form its first row, the camera's
    // right axis in world space.
    const mg_vec3 right = {view.m[0], view.m[4], view.m[8]};
    const mg_vec3 up = {view.m[1], view.m[5], view.m[9]};
    // Screen y grows downward: dragging down moves the scene down, so the target goes up.
    const mg_vec3 move = mg_vec3_add(mg_vec3_scale(right, -static_cast<float>(m.dx) * s),
                                     mg_vec3_scale(up, static_cast<float>(m.dy) * s));
    target = mg_vec3_add(target, move);
}

void CameraController::update(float viewportHeight, bool sceneHasMouse) {
    // Both drags are read before the sceneHasMouse test, so motion held back from a press on the
    // interface is used up and discarded instead of jumping the view later.
    const Motion orbitMotion = takeDrag(0, 1, orbitHeldBack);  // either button orbits
    const Motion panMotion = takeDrag(2, 2, panHeldBack);
    if (!sceneHasMouse) return;
    if (orbitMotion.dx != 0 || orbitMotion.dy != 0) orbit(orbitMotion);
    if (panMotion.dx != 0 || panMotion.dy != 0) pan(panMotion, viewportHeight);
    const float scroll = mg_window_state()->scroll_y;
    if (scroll != 0.0f) {
        // Steps scale with the distance: at zoomSpeed 0.5 one unit of scroll takes 5 percent, 5 to
        // 4.75. Twenty units at once would reach zero, which the floor below prevents.
        distance -= scroll * zoomSpeed * distance * 0.1f;
        distance = std::max(distance, MIN_DISTANCE);
    }
    computePosition();
}

mg_mat4 CameraController::viewMatrix() const {
    const mg_vec3 up = zUp ? mg_vec3{0.0f, 0.0f, 1.0f} : mg_vec3{0.0f, 1.0f, 0.0f};
    return mg_mat4_look_at(position, target, up);
}

mg_mat4 CameraController::projectionMatrix(float aspect) const {
    // A zero-height viewport can give an infinite or NaN aspect; it is treated as square.
    if (!(aspect > 0.0f) || !std::isfinite(aspect)) aspect = 1.0f;
    if (!orthographic) return mg_mat4_perspective(fov, aspect, nearPlane, farPlane);
    // A box around the view axis as tall as the distance, so the wheel still zooms.
    const float h = 0.5f * distance, w = aspect * h;
    mg_mat4 m = {};
    // Scales the half extents to 1: distance 4 and aspect 2 give h = 2 and w = 4, so factors 0.5
    // and 0.25.
    m.m[0] = 1.0f / w;
    m.m[5] = 1.0f / h;
    m.m[10] = -2.0f / (farPlane - nearPlane);
    m.m[14] = -(farPlane + nearPlane) / (farPlane - nearPlane);
    m.m[15] = 1.0f;
    return m;
}

mg_mat4 CameraController::viewProjection(float aspect) const {
    return mg_mat4_mul(projectionMatrix(aspect), viewMatrix());
}

void CameraController::applyFrom(const CameraController& other) {
    orthographic = other.orthographic;
    azimuth = other.azimuth;
    elevation = other.elevation;
    distance = other.distance;
    fov = other.fov;
    target = other.target;
    // The eye is recomputed, not copied, because the other camera may have a different up axis.
    // homeTarget also stays this camera's own.
    computePosition();
}

bool CameraController::saveSettings(const std::string& path) const {
    if (path.empty()) return false;
    std::error_code ignored;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A failure here needs no report of its own: the file then cannot be opened and the check
    // below returns false.
    if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    if (!out) return false;
    out << "# Quorvane camera settings\n";
    out << "version = 1\n\n";
    out << "azimuth = " << azimuth << "\n";
    out << "elevation = " << elevation << "\n";
    out << "distance = " << distance << "\n";
    out << "fov = " << fov << "\n";
    out << "orthographic = " << (orthographic ? 1 : 0) << "\n";
    out << "target_x = " << target.x << "\n";
    out << "target_y = " << target.y << "\n";
    out << "target_z = " << target.z << "\n";
    return true;
}

std::optional<CameraController> CameraController::loadSettings(const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // A camera file is a few lines; more than this is not one.
    std::string text(MAX_FILE_BYTES + 1, '\0');
    // The buffer is one byte over the limit, so filling it proves the file too long without
    // reading the rest.
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    if (text.size() > MAX_FILE_BYTES) return std::nullopt;
    CameraController cam;
    bool anyKey = false;
    // The settings' line grammar: a file saved with CRLF line ends reads like one with LF.
    tavi::util::forEachKeyValue(text, [&](const std::string& key, const std::string& value) {
        if (key == "azimuth") cam.azimuth = parseFloat(value);
        else if (key == "elevation") cam.elevation = parseFloat(value);
        else if (key == "distance") cam.distance = parseFloat(value);
        else if (key == "fov") cam.fov = parseFloat(value);
        else if (key == "target_x") cam.target.x = parseFloat(value);
        else if (key == "target_y") cam.target.y = parseFloat(value);
        else if (key == "target_z") cam.target.z = parseFloat(value);
        else if (key == "orthographic") cam.orthographic = value == "1";
        else return;
        // Reached only for a known key: a file holding just "version = 1" is refused.
        anyKey = true;
    });
    if (!anyKey) return std::nullopt;  // an empty file, or not a camera file at all
    cam.elevation = std::clamp(cam.elevation, -MAX_ELEVATION, MAX_ELEVATION);
    cam.distance = std::clamp(cam.distance, MIN_DISTANCE, MAX_DISTANCE);
    cam.fov = std::clamp(cam.fov, MIN_FOV, MAX_FOV);
    // The up axis is not in the file, so this eye is Y-up; applyFrom() recomputes it for the
    // receiving camera.
    cam.computePosition();
    return cam;
}

}  // namespace tavi

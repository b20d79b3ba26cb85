#include "engine/CameraController.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "minigl/mg_window.h"
#include "support/TestSupport.h"

using tavi::CameraController;
using tavi::CameraPresetType;

namespace {

void expectVec(mg_vec3 v, float x, float y, float z, const char* what = "") {
    EXPECT_NEAR(v.x, x, 1e-4f) << what;
    EXPECT_NEAR(v.y, y, 1e-4f) << what;
    EXPECT_NEAR(v.z, z, 1e-4f) << what;
}

// One frame of mouse input in the window layer's record, then CameraController::update().
void frame(CameraController& cam, int dx, int dy, int button = -1, float scroll = 0.0f) {
    mg_window_state_t* in = mg_window_state();
    std::memset(in, 0, sizeof(*in));
    in->mouse_dx = dx;
    in->mouse_dy = dy;
    if (button >= 0) in->mouse_down[button] = 1;
    in->scroll_y = scroll;
    cam.update();
    std::memset(in, 0, sizeof(*in));
}

constexpr int RIGHT = 1, MIDDLE = 2;

}  // namespace

TEST(CameraController, DefaultsAndUpAxes) {
    CameraController cam;
    expectVec(cam.position, 0.0f, 1.2941f, 4.8296f, "default");
    cam.azimuth = 90.0f;
    cam.elevation = 0.0f;
    cam.target = {1, 2, 3};
    cam.computePosition();
    expectVec(cam.position, 6.0f, 2.0f, 3.0f, "Y-up azimuth 90 looks from +X");
    cam.zUp = true;
    cam.azimuth = 0.0f;
    cam.elevation = 30.0f;
    cam.computePosition();
    expectVec(cam.position, 1.0f, 2.0f + 5.0f * 0.8660254f, 3.0f + 2.5f, "Z-up");
    cam.reset();
    EXPECT_TRUE(cam.zUp);
    expectVec(cam.target, 0, 0, 0);
    expectVec(cam.position, 0.0f, 4.8296f, 1.2941f, "reset keeps the up axis");
}

TEST(CameraController, ZoomStepsAndFloor) {
    CameraController cam;
    cam.distance = 10.0f;
    frame(cam, 0, 0, -1, 1.0f);
    EXPECT_FLOAT_EQ(cam.distance, 9.5f);
    frame(cam, 0, 0, -1, -1.0f);
    EXPECT_FLOAT_EQ(cam.distance, 9.5f * 1.05f);
    for (int i = 0; i < 300; ++i) frame(cam, 0, 0, -1, 5.0f);
    EXPECT_FLOAT_EQ(cam.distance, 0.1f);
    frame(cam, 0, 0, -1, 25.0f);  // a step past zero lands on the floor too
    EXPECT_FLOAT_EQ(cam.distance, 0.1f);
}

TEST(CameraController, OrbitAndPan) {
    CameraController cam;
    frame(cam, 10, 1000, RIGHT);
    EXPECT_FLOAT_EQ(cam.azimuth, -3.0f);
    EXPECT_FLOAT_EQ(cam.elevation, 89.9f);
    frame(cam, 0, -5000, RIGHT);
    EXPECT_FLOAT_EQ(cam.elevation, -89.9f);
    frame(cam, 10, 50, -1);  // no button: nothing moves
    EXPECT_FLOAT_EQ(cam.azimuth, -3.0f);

    CameraController zup;
    zup.zUp = true;
    frame(zup, 10, 0, RIGHT);
    EXPECT_FLOAT_EQ(zup.azimuth, 3.0f);

    // Distance 5: 0.02 world units per pixel.
    CameraController pan;
    frame(pan, 10, 10, MIDDLE);
    expectVec(pan.target, -0.2f, 0.2f, 0.0f, "Y-up pan at azimuth 0");
    pan.target = {0, 0, 0};
    pan.azimuth = 90.0f;
    frame(pan, 10, 0, MIDDLE);
    expectVec(pan.target, 0.0f, 0.0f, 0.2f, "Y-up pan at azimuth 90");
    expectVec(mg_vec3_sub(pan.position, pan.target), 5.0f * 0.9659258f, 5.0f * 0.25881904f, 0.0f, "eye follows");

    CameraController panZ;
    panZ.zUp = true;
    frame(panZ, 10, 10, MIDDLE);
    expectVec(panZ.target, -0.2f, 0.0f, 0.2f, "Z-up pan");
}

TEST(CameraController, FitToModel) {
    CameraController cam;
    cam.orthographic = true;
    cam.azimuth = 123.0f;
    cam.fitToModel({{-1, 0, -1}, {1, 4, 1}});
    expectVec(cam.target, 0, 2, 0);
    expectVec(cam.homeTarget, 0, 2, 0);
    EXPECT_FLOAT_EQ(cam.distance, 8.0f);
    EXPECT_FALSE(cam.orthographic);
    EXPECT_FLOAT_EQ(cam.azimuth, 0.0f);
    EXPECT_FLOAT_EQ(cam.elevation, 15.0f);
    expectVec(cam.position, 0.0f, 2.0f + 8.0f * 0.25881904f, 8.0f * 0.9659258f);

    cam.zUp = true;
    cam.fitToModel({{0, 0, 0}, {2, 2, 6}});
    expectVec(cam.position, 1.0f, 1.0f + 12.0f * 0.9659258f, 3.0f + 12.0f * 0.25881904f, "Z-up");

    // A box of one point would put the eye on the target; the zoom floor keeps a view.
    cam.zUp = false;
    cam.fitToModel({{1, 1, 1}, {1, 1, 1}});
    EXPECT_FLOAT_EQ(cam.distance, 0.1f);
}

TEST(CameraController, Presets) {
    ASSERT_EQ(CameraController::presetCount(), 21);
    const struct {
        CameraPresetType type;
        const char* name;
        float azimuth, elevation;
        bool ortho;
    } cases[] = {
        {CameraPresetType::IsometricN, "Isometric N", 270, 45, false},
        {CameraPresetType::IsometricNW, "Isometric NW", 225, 45, false},
        {CameraPresetType::Front, "Front", 90, 0, true},
        {CameraPresetType::Top, "Top", 0, 89.9f, true},
        {CameraPresetType::FrontLeft, "Front-Left", 135, 0, true},
        {CameraPresetType::BackRight, "Back-Right", 315, 0, true},
        {CameraPresetType::ThreeQuarterFrontLeft, "3/4 Front Left", 120, 30, false},
        {CameraPresetType::ThreeQuarterBackRight, "3/4 Back Right", 300, 30, false},
    };
    for (const auto& c : cases) {
        const tavi::CameraPreset& p = CameraController::getPreset(c.type);
        EXPECT_STREQ(p.name, c.name);
        EXPECT_FLOAT_EQ(p.azimuth, c.azimuth) << c.name;
        EXPECT_FLOAT_EQ(p.elevation, c.elevation) << c.name;
        EXPECT_EQ(p.orthographic, c.ortho) << c.name;
    }

    CameraController cam;
    cam.fitToModel({{-1, 0, -1}, {1, 4, 1}});
    frame(cam, 100, 0, MIDDLE);
    const mg_vec3 panned = cam.target;
    cam.setPresetKeepTarget(CameraPresetType::Front);
    expectVec(cam.target, panned.x, panned.y, panned.z, "keep target");
    EXPECT_FLOAT_EQ(cam.azimuth, 90.0f);
    EXPECT_FALSE(cam.orthographic);
    cam.orthographic = true;
    cam.setPreset(CameraPresetType::IsometricE);
    expectVec(cam.target, 0, 2, 0, "home target");
    EXPECT_TRUE(cam.orthographic);
    EXPECT_FLOAT_EQ(cam.distance, 8.0f);
    expectVec(cam.position, 0.0f, 2.0f + 8.0f * 0.70710678f, 8.0f * 0.70710678f);
}

TEST(CameraController, Projections) {
    CameraController cam;
    cam.target = {1, 2, 3};
    cam.azimuth = 30.0f;
    cam.computePosition();
    for (bool ortho : {false, true}) {
        cam.orthographic = ortho;
        const mg_mat4 vp = cam.viewProjection(2.0f);
        const mg_vec4 clip = mg_mat4_transform_vec4(vp, {1, 2, 3, 1});
        EXPECT_NEAR(clip.x / clip.w, 0.0f, 1e-5f) << ortho;
        EXPECT_NEAR(clip.y / clip.w, 0.0f, 1e-5f) << ortho;
    }
    cam.orthographic = true;
    const mg_mat4 o = cam.projectionMatrix(2.0f);
    EXPECT_FLOAT_EQ(o.m[0], 1.0f / 5.0f);  // half width = aspect * distance / 2
    EXPECT_FLOAT_EQ(o.m[5], 1.0f / 2.5f);
    EXPECT_FLOAT_EQ(o.m[10], -2.0f / (1000.0f - 0.01f));
    EXPECT_FLOAT_EQ(o.m[14], -(1000.0f + 0.01f) / (1000.0f - 0.01f));
    EXPECT_FLOAT_EQ(o.m[15], 1.0f);
    cam.orthographic = false;
    const mg_mat4 p = cam.projectionMatrix(2.0f);
    const mg_mat4 expected = mg_mat4_perspective(45.0f, 2.0f, 0.01f, 1000.0f);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(p.m[i], expected.m[i]) << i;
    const mg_mat4 square = cam.projectionMatrix(0.0f);  // a zero-height viewport counts as square
    EXPECT_FLOAT_EQ(square.m[0], square.m[5]);
}

TEST(CameraController, ApplyFromKeepsUpAxisAndSpeeds) {
    CameraController src;
    src.orthographic = true;
    src.azimuth = 40;
    src.elevation = 20;
    src.distance = 7;
    src.fov = 60;
    src.target = {1, 2, 3};
    src.orbitSpeed = 9;
    CameraController dst;
    dst.zUp = true;
    dst.homeTarget = {5, 5, 5};
    dst.applyFrom(src);
    EXPECT_TRUE(dst.orthographic);
    EXPECT_FLOAT_EQ(dst.fov, 60.0f);
    EXPECT_FLOAT_EQ(dst.orbitSpeed, 0.3f);
    expectVec(dst.homeTarget, 5, 5, 5);
    CameraController expected = dst;
    expected.computePosition();
    expectVec(dst.position, expected.position.x, expected.position.y, expected.position.z);
    EXPECT_GT(dst.position.z, 3.0f + 2.0f);  // Z-up: elevation raises z
}

TEST(CameraController, CameraFileText) {
    qvtest::TempDir dir;
    CameraController cam;
    cam.azimuth = 12.5f;
    cam.elevation = -3.0f;
    cam.distance = 1234567.0f;
    cam.fov = 60.0f;
    cam.orthographic = true;
    cam.target = {0.1f, -2.0f, 1e-7f};
    const std::string path = dir.str() + "/sub/dir/view.cam";
    ASSERT_TRUE(cam.saveSettings(path));
    EXPECT_EQ(qvtest::readFile(path),
              "# Quorvane camera settings\nversion = 1\n\nazimuth = 12.5\nelevation = -3\ndistance = 1.23457e+06\n"
              "fov = 60\northographic = 1\ntarget_x = 0.1\ntarget_y = -2\ntarget_z = 1e-07\n");
    EXPECT_FALSE(cam.saveSettings(""));
    EXPECT_FALSE(cam.saveSettings(dir.str()));  // a folder cannot be opened as a file
    EXPECT_FALSE(CameraController::loadSettings("").has_value());
    EXPECT_FALSE(CameraController::loadSettings(dir.str() + "/missing.cam").has_value());
}

TEST(CameraController, CameraFileParsing) {
    qvtest::TempDir dir;
    const struct {
        const char* what;
        const char* text;
        bool ortho;
        float fov, distance, targetX;
    } cases[] = {
        {"true is not 1", "orthographic = true\n", false, 45, 5, 0},
        {"1 without spaces", "orthographic=1\n", true, 45, 5, 0},
        {"spaced key and value", "   fov    =    60   \n", false, 60, 5, 0},
        {"key case matters", "FOV = 60\nOrthographic = 1\n", false, 45, 5, 0},
        {"comments, blanks, junk", "# fov = 10\n\nno equals sign\nversion = 7\nzoom = 3\nfov = 30\n", false, 30, 5, 0},
        {"invalid numbers read 0", "distance = abc\ntarget_x = 2.5xyz\nfov = nan\n", false, 0, 0, 2.5f},
        {"later lines win", "fov = 10\nfov = 20\n", false, 20, 5, 0},
        {"value after the first equals", "target_x = 3=4\n", false, 45, 5, 3},
    };
    for (const auto& c : cases) {
        const std::string path = dir.write("case.cam", c.text);
        const std::optional<CameraController> cam = CameraController::loadSettings(path);
        ASSERT_TRUE(cam.has_value()) << c.what;
        EXPECT_EQ(cam->orthographic, c.ortho) << c.what;
        EXPECT_FLOAT_EQ(cam->fov, c.fov) << c.what;
        EXPECT_FLOAT_EQ(cam->distance, c.distance) << c.what;
        EXPECT_FLOAT_EQ(cam->target.x, c.targetX) << c.what;
    }
}

TEST(CameraController, CameraFileRoundTrip) {
    qvtest::TempDir dir;
    CameraController cam;
    cam.azimuth = -123.456789f;
    cam.elevation = 33.3333333f;
    cam.distance = 0.000123456789f;
    cam.fov = 72.5f;
    cam.orthographic = true;
    cam.target = {98765.4321f, -0.5f, 3.14159265f};
    cam.homeTarget = {9, 9, 9};
    cam.zUp = true;
    ASSERT_TRUE(cam.saveSettings(dir.str() + "/a.cam"));
    const std::optional<CameraController> back = CameraController::loadSettings(dir.str() + "/a.cam");
    ASSERT_TRUE(back.has_value());
    auto sixDigits = [](float expected, float actual) { EXPECT_NEAR(actual, expected, std::abs(expected) * 5e-6f); };
    sixDigits(cam.azimuth, back->azimuth);
    sixDigits(cam.elevation, back->elevation);
    sixDigits(cam.distance, back->distance);
    sixDigits(cam.fov, back->fov);
    sixDigits(cam.target.x, back->target.x);
    sixDigits(cam.target.y, back->target.y);
    sixDigits(cam.target.z, back->target.z);
    EXPECT_TRUE(back->orthographic);
    EXPECT_FALSE(back->zUp);
    expectVec(back->homeTarget, 0, 0, 0);
    CameraController expected = *back;
    expected.computePosition();
    expectVec(back->position, expected.position.x, expected.position.y, expected.position.z);
}

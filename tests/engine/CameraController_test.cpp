/*
 * Drives the orbit camera by writing raw mouse input into the window layer's shared state record,
 * calling update() as the application would each frame, and checking the angles, distance, target
 * and eye position that result. The eye is derived from target, azimuth, elevation, distance and
 * the up axis, so tests that set those fields directly call computePosition() before reading it.
 * The record outlives a test, so it is cleared around each simulated frame to keep input from
 * leaking into the next. The later tests cover projections, presets, fitting to a box, copying
 * between cameras and the text format of camera files.
 */
#include "engine/CameraController.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "minigl/mg_window.h"
#include "support/TestSupport.h"

using tavi::CameraController;
using tavi::CameraPresetType;

namespace {

// The 1e-4 tolerance absorbs float trigonometry and the expected values that are written with only
// four decimals, such as 4.8296 for 5 * cos(15).
void expectVec(mg_vec3 v, float x, float y, float z, const char* what = "") {
    EXPECT_NEAR(v.x, x, 1e-4f) << what;
    EXPECT_NEAR(v.y, y, 1e-4f) << what;
    EXPECT_NEAR(v.z, z, 1e-4f) << what;
}

// One frame of mouse input in the window layer's record, then CameraController::update().
void frame(CameraController& cam, int dx, int dy, int button = -1, float scroll = 0.0f, int windowHeight = 0,
           float viewportHeight = 0.0f) {
    // The record is zeroed first so that only the arguments count as input. No press flag is set,
    // so a button given here looks as if it went down in an earlier frame and its motion takes
    // effect at once.
    mg_window_state_t* in = mg_window_state();
    std::memset(in, 0, sizeof(*in));
    in->height = windowHeight;
    in->mouse_dx = dx;
    in->mouse_dy = dy;
    // A button of -1 means none is held. The pointer motion is still reported then, which lets a
    // test show that moving the mouse alone changes nothing.
    if (button >= 0) {
        in->mouse_down[button] = 1;
        in->drag_dx[button] = dx;
        in->drag_dy[button] = dy;
    }
    in->scroll_y = scroll;
    cam.update(viewportHeight);
    // Clearing again stops a held button or scroll from reaching a later update() call that fills
    // the record by hand or not at all.
    std::memset(in, 0, sizeof(*in));
}

// Pixel position (x right, y down) of a world point in a w x h viewport drawn with `cam`.
mg_vec2 toPixels(const CameraController& cam, mg_vec3 p, float w, float h) {
    // The divide by w gives coordinates from -1 to 1; y is flipped because pixels count downwards.
    // A point on the view axis gives (0, 0) and so lands at (w / 2, h / 2).
    const mg_vec4 clip = mg_mat4_transform_vec4(cam.viewProjection(w / h), {p.x, p.y, p.z, 1.0f});
    return {(clip.x / clip.w + 1.0f) * 0.5f * w, (1.0f - clip.y / clip.w) * 0.5f * h};
}

// Indices into the per-button arrays of the window state, so they must match the window layer's
// numbering.
constexpr int LEFT = 0, RIGHT = 1, MIDDLE = 2;

}  // namespace

// With the defaults of distance 5, azimuth 0 and elevation 15, the eye is 5 * sin(15) = 1.2941 up
// and 5 * cos(15) = 4.8296 along +Z. In Z-up mode azimuth 0 looks from +Y instead, and elevation
// raises z.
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
    // The angles, distance and target go back to their defaults while zUp stays true, so the two
    // offsets of the first check reappear with y and z exchanged.
    cam.reset();
    EXPECT_TRUE(cam.zUp);
    expectVec(cam.target, 0, 0, 0);
    expectVec(cam.position, 0.0f, 4.8296f, 1.2941f, "reset keeps the up axis");
}

// One scroll unit changes the distance by 5 percent of its current value: 10 becomes 9.5, and
// scrolling back gives 9.5 * 1.05 = 9.975, not 10, because the step is relative.
TEST(CameraController, ZoomStepsAndFloor) {
    CameraController cam;
    cam.distance = 10.0f;
    frame(cam, 0, 0, -1, 1.0f);
    EXPECT_FLOAT_EQ(cam.distance, 9.5f);
    frame(cam, 0, 0, -1, -1.0f);
    EXPECT_FLOAT_EQ(cam.distance, 9.5f * 1.05f);
    // Each of these frames multiplies the distance by 0.75, so the floor of 0.1 is reached after
    // fewer than 20 of them; the rest show that it holds.
    for (int i = 0; i < 300; ++i) frame(cam, 0, 0, -1, 5.0f);
    EXPECT_FLOAT_EQ(cam.distance, 0.1f);
    frame(cam, 0, 0, -1, 25.0f);  // a step past zero lands on the floor too
    EXPECT_FLOAT_EQ(cam.distance, 0.1f);
}

// The left button orbits as the right one does (as in most model viewers); both held orbit once.
TEST(CameraController, OrbitAndPan) {
    for (int button : {LEFT, RIGHT}) {
        SCOPED_TRACE(button);
        CameraController cam;
        // At 0.3 degrees per pixel, 10 pixels to the right turn the azimuth by -3. The 1000 pixels
        // down would raise the elevation from 15 to 315, so it stops at 89.9, just short of
        // looking straight along the up axis.
        frame(cam, 10, 1000, button);
        EXPECT_FLOAT_EQ(cam.azimuth, -3.0f);
        EXPECT_FLOAT_EQ(cam.elevation, 89.9f);
        frame(cam, 0, -5000, button);
        EXPECT_FLOAT_EQ(cam.elevation, -89.9f);
        frame(cam, 10, 50, -1);  // no button: nothing moves
        EXPECT_FLOAT_EQ(cam.azimuth, -3.0f);
        expectVec(cam.target, 0, 0, 0, "an orbit does not pan");

        CameraController zup;
        zup.zUp = true;
        // The horizontal direction is reversed in Z-up mode: the same 10 pixels give +3 instead of
        // -3.
        frame(zup, 10, 0, button);
        EXPECT_FLOAT_EQ(zup.azimuth, 3.0f);
    }
    CameraController both;
    // frame() can hold only one button, so the record is filled by hand here.
    mg_window_state_t* in = mg_window_state();
    std::memset(in, 0, sizeof(*in));
    in->mouse_dx = 10;
    in->mouse_dy = 20;
    in->mouse_down[LEFT] = in->mouse_down[RIGHT] = 1;
    for (int b : {LEFT, RIGHT}) {
        in->drag_dx[b] = 10;
        in->drag_dy[b] = 20;
    }
    both.update();
    std::memset(in, 0, sizeof(*in));
    // Applying the motion once per button would give -6 and 27. Applied once, it gives -3 and 15 +
    // 20 * 0.3 = 21.
    EXPECT_FLOAT_EQ(both.azimuth, -3.0f);
    EXPECT_FLOAT_EQ(both.elevation, 21.0f);

    // Distance 5, fov 45, 720 pixels: 2 * 5 * tan(22.5) / 720 world units per pixel.
    CameraController pan;
    pan.elevation = 0.0f;
    const float unit = 10.0f * 0.41421356f / 720.0f;
    // No viewport height is passed, so the scale comes from the window's 720 pixels. Dragging
    // right and down moves the target left and up, which makes the scene follow the cursor.
    frame(pan, 10, 10, MIDDLE, 0.0f, 720);
    expectVec(pan.target, -10 * unit, 10 * unit, 0.0f, "Y-up pan at azimuth 0, the window's height");
    // The elevation was changed without calling computePosition(), so this also shows that
    // update() rebuilds the eye. An eye that was merely shifted would keep its old height of
    // 1.2941 above the target.
    expectVec(mg_vec3_sub(pan.position, pan.target), 0.0f, 0.0f, 5.0f, "eye follows");
    frame(pan, 0, 0, MIDDLE, 0.0f, 720);
    expectVec(pan.target, -10 * unit, 10 * unit, 0.0f, "a held button without movement");
}

// The motion reported in the frame a button goes down came (in part) before the press, from
// wherever the pointer was: it moves nothing; the drag moves the view from the next frame on.
TEST(CameraController, ADragMovesTheViewFromTheFrameAfterItsPress) {
    for (int button : {LEFT, RIGHT, MIDDLE}) {
        SCOPED_TRACE(button);
        CameraController cam;
        const CameraController before = cam;
        mg_window_state_t* in = mg_window_state();
        std::memset(in, 0, sizeof(*in));
        in->height = 720;
        in->mouse_dx = -900;  // the pointer came from far away, then the button went down
        in->mouse_dy = 400;
        // Down and pressed together mark the frame of the press itself. The drag motion is left at
        // zero, since the reported motion happened before the button was down.
        in->mouse_down[button] = in->mouse_pressed[button] = 1;
        cam.update();
        std::memset(in, 0, sizeof(*in));
        EXPECT_EQ(cam.azimuth, before.azimuth);
        EXPECT_EQ(cam.elevation, before.elevation);
        expectVec(cam.target, 0, 0, 0, "not panned");
        // The orbit buttons change the azimuth and the middle button changes target.x, so either
        // change counts, depending on the button.
        frame(cam, 10, 10, button, 0.0f, 720);
        EXPECT_TRUE(cam.azimuth != before.azimuth || cam.target.x != 0.0f) << "the held button drags";
    }
}

// A drag shorter than a frame, press to release, moves the view by its whole motion in the
// frame after (when the interface has said the press was not on one of its windows); its
// motion is dropped when the interface took the press. The motion before a release counts.
TEST(CameraController, ADragShorterThanAFrameMovesTheViewByItsWholeMotion) {
    for (int button : {LEFT, RIGHT, MIDDLE}) {
        // The flag goes to update() in the following frame and tells whether the press landed on
        // the scene or on an interface window.
        for (bool scene : {true, false}) {
            SCOPED_TRACE(std::to_string(button) + (scene ? " on the scene" : " on a window"));
            CameraController cam;
            const CameraController before = cam;
            mg_window_state_t* in = mg_window_state();
            std::memset(in, 0, sizeof(*in));
            in->height = 720;
            in->mouse_dx = 300;  // from elsewhere to the press, then 40 while held
            in->drag_dx[button] = 40;
            in->drag_dy[button] = -20;
            // Pressed and released are both set while mouse_down stays 0, which is how a click and
            // drag completed between two frames appears.
            in->mouse_pressed[button] = in->mouse_released[button] = 1;
            cam.update();
            EXPECT_EQ(cam.azimuth, before.azimuth) << "the press frame waits";
            std::memset(in, 0, sizeof(*in));
            in->height = 720;
            // This frame carries no mouse input, so a change here can come only from the motion
            // held back in the previous one. The height is set again because a pan needs it for
            // its scale.
            cam.update(0.0f, scene);
            std::memset(in, 0, sizeof(*in));
            if (button == MIDDLE) {
                EXPECT_EQ(cam.target.x != 0.0f, scene);
            } else {
                // Only the 40 and -20 pixels moved while held count: -0.3 * 40 = -12, and 15 - 0.3
                // * 20 = 9. Including the 300 pixels before the press would turn the view much
                // further.
                EXPECT_FLOAT_EQ(cam.azimuth, scene ? -12.0f : 0.0f);
                EXPECT_FLOAT_EQ(cam.elevation, scene ? 9.0f : 15.0f);
            }
            cam.update();  // nothing left over
            EXPECT_FLOAT_EQ(cam.azimuth, scene && button != MIDDLE ? -12.0f : 0.0f);
        }
    }
    CameraController cam;
    mg_window_state_t* in = mg_window_state();
    std::memset(in, 0, sizeof(*in));
    // There is no press flag in this frame, so nothing has to wait for the interface's answer and
    // the last 10 pixels apply immediately.
    in->drag_dx[LEFT] = 10;  // held from an earlier frame, moved, then released
    in->mouse_released[LEFT] = 1;
    cam.update();
    std::memset(in, 0, sizeof(*in));
    EXPECT_FLOAT_EQ(cam.azimuth, -3.0f);
}

// A drag with the middle button moves the scene with the cursor: the point that was under
// the cursor (the target, at the viewport's centre) is under it again after the pan.
TEST(CameraController, PanKeepsThePointUnderTheCursor) {
    // The target's depth equals the camera distance, and a pan moves within the view plane, so one
    // world-per-pixel scale is exact there. In perspective that scale is 2 * distance * tan(fov /
    // 2) / height; in orthographic mode it is distance / height, for example 8 / 676.
    const struct {
        const char* what;
        bool zUp, ortho;
        float azimuth, elevation, distance, fov;
        int dx, dy;
        float width, height;
    } cases[] = {
        {"default view", false, false, 0, 15, 5, 45, 40, -25, 1280, 720},
        {"seen from above", false, false, 30, 80, 12, 45, -60, 90, 700, 650},
        {"seen from below", false, false, 200, -45, 3, 45, 15, 15, 900, 500},
        {"wide lens, far", false, false, 123, 10, 300, 90, -5, 7, 1280, 720},
        {"orthographic", false, true, 90, 0, 8, 45, 33, -41, 690, 676},
        {"Z-up", true, false, 0, 15, 5, 45, 40, 30, 1280, 720},
        {"Z-up, turned and tilted", true, false, 250, 60, 20, 45, -12, -70, 800, 600},
        {"Z-up orthographic", true, true, 45, 30, 4, 45, 22, 9, 640, 480},
    };
    for (const auto& c : cases) {
        CameraController cam;
        cam.zUp = c.zUp;
        cam.orthographic = c.ortho;
        cam.azimuth = c.azimuth;
        cam.elevation = c.elevation;
        cam.distance = c.distance;
        cam.fov = c.fov;
        cam.target = {1.5f, -2.0f, 0.5f};
        cam.computePosition();
        // The point is copied before the pan because the pan moves cam.target itself.
        const mg_vec3 grabbed = cam.target;
        // The window is given as 1080 pixels high, unlike any viewport in the table. Scaling by
        // the window's height instead of the viewport's would therefore miss the expected pixel.
        frame(cam, c.dx, c.dy, MIDDLE, 0.0f, 1080, c.height);
        const mg_vec2 at = toPixels(cam, grabbed, c.width, c.height);
        EXPECT_NEAR(at.x, 0.5f * c.width + float(c.dx), 0.05f) << c.what;
        EXPECT_NEAR(at.y, 0.5f * c.height + float(c.dy), 0.05f) << c.what;
        EXPECT_NEAR(mg_vec3_length(mg_vec3_sub(cam.position, cam.target)), c.distance, 1e-3f * c.distance) << c.what;
    }
}

// The target becomes the box centre and the distance twice the largest side: the 2 x 4 x 2 box
// gives 8 and the 2 x 2 x 6 box gives 12. Fitting also restores perspective, azimuth 0 and
// elevation 15, but leaves zUp alone.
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

// Checks a sample of the table, then how presets act on a camera. Top uses 89.9 degrees, the same
// limit as orbiting, because at 90 the view direction would be parallel to the up axis.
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
    // The Front entry is marked orthographic, yet the camera stays in perspective: applying a
    // preset changes the angles and leaves the projection mode to the caller.
    cam.setPresetKeepTarget(CameraPresetType::Front);
    expectVec(cam.target, panned.x, panned.y, panned.z, "keep target");
    EXPECT_FLOAT_EQ(cam.azimuth, 90.0f);
    EXPECT_FALSE(cam.orthographic);
    cam.orthographic = true;
    // Unlike the call above, this one returns to the home target stored by fitToModel(). The
    // distance of 8 is kept, and the eye shows azimuth 0 with elevation 45.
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
    // The target must project to the centre of the view in both modes. Dividing by w matters only
    // for perspective; an orthographic projection leaves w at 1.
    for (bool ortho : {false, true}) {
        cam.orthographic = ortho;
        const mg_mat4 vp = cam.viewProjection(2.0f);
        const mg_vec4 clip = mg_mat4_transform_vec4(vp, {1, 2, 3, 1});
        EXPECT_NEAR(clip.x / clip.w, 0.0f, 1e-5f) << ortho;
        EXPECT_NEAR(clip.y / clip.w, 0.0f, 1e-5f) << ortho;
    }
    cam.orthographic = true;
    // The visible height equals the distance, so at distance 5 and aspect 2 the half height is 2.5
    // and the half width 5. The depth entries fix the near and far planes at 0.01 and 1000.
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

// Copies the view but not the settings that belong to the receiving camera: its up axis, home
// target and orbit speed, still at the default 0.3.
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
    // The source never recomputed its position after its fields changed, so copying that position
    // would be wrong; the eye has to be derived anew with the receiver's up axis.
    dst.applyFrom(src);
    EXPECT_TRUE(dst.orthographic);
    EXPECT_FLOAT_EQ(dst.fov, 60.0f);
    EXPECT_FLOAT_EQ(dst.orbitSpeed, 0.3f);
    expectVec(dst.homeTarget, 5, 5, 5);
    CameraController expected = dst;
    expected.computePosition();
    expectVec(dst.position, expected.position.x, expected.position.y, expected.position.z);
    // The expected height is 3 + 7 * sin(20), about 5.39.
    EXPECT_GT(dst.position.z, 3.0f + 2.0f);  // Z-up: elevation raises z
}

// Pins the exact bytes written: key order, header, and numbers with six significant digits, so
// 1234567 becomes 1.23457e+06. The distance is written as it stands; limits are applied on
// loading.
TEST(CameraController, CameraFileText) {
    qvtest::TempDir dir;
    CameraController cam;
    cam.azimuth = 12.5f;
    cam.elevation = -3.0f;
    cam.distance = 1234567.0f;
    cam.fov = 60.0f;
    cam.orthographic = true;
    cam.target = {0.1f, -2.0f, 1e-7f};
    // The sub-folders do not exist yet, so saving has to create them.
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
    // Fields that a row does not set keep the defaults: fov 45, distance 5, target 0. The row on
    // key case includes a valid distance line because a file without any recognised camera key is
    // refused, which would hide what the row tests.
    const struct {
        const char* what;
        const char* text;
        bool ortho;
        float fov, distance, targetX;
    } cases[] = {
        {"true is not 1", "orthographic = true\n", false, 45, 5, 0},
        {"1 without spaces", "orthographic=1\n", true, 45, 5, 0},
        {"spaced key and value", "   fov    =    60   \n", false, 60, 5, 0},
        {"key case matters", "FOV = 60\nOrthographic = 1\ndistance = 5\n", false, 45, 5, 0},
        {"comments, blanks, junk", "# fov = 10\n\nno equals sign\nversion = 7\nzoom = 3\nfov = 30\n", false, 30, 5, 0},
        {"invalid numbers read 0, then clamped", "distance = abc\ntarget_x = 2.5xyz\nfov = nan\n", false, 10, 0.1f,
         2.5f},
        {"later lines win", "fov = 10\nfov = 20\n", false, 20, 5, 0},
        {"value after the first equals", "target_x = 3=4\n", false, 45, 5, 3},
        // A hand-edited file with CRLF line ends used to read "1\r" as perspective.
        {"CRLF line ends", "orthographic = 1\r\nfov = 60\r\ntarget_x = 2\r\n", true, 60, 5, 2},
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

// The values have more digits than the file keeps, so they come back rounded rather than
// identical. The up axis and home target are not stored, and a loaded camera has their defaults.
TEST(CameraController, CameraFileRoundTrip) {
    qvtest::TempDir dir;
    CameraController cam;
    cam.azimuth = -123.456789f;
    cam.elevation = 33.3333333f;
    cam.distance = 0.123456789f;
    cam.fov = 72.5f;
    cam.orthographic = true;
    cam.target = {98765.4321f, -0.5f, 3.14159265f};
    cam.homeTarget = {9, 9, 9};
    cam.zUp = true;
    ASSERT_TRUE(cam.saveSettings(dir.str() + "/a.cam"));
    const std::optional<CameraController> back = CameraController::loadSettings(dir.str() + "/a.cam");
    ASSERT_TRUE(back.has_value());
    // Rounding to six significant digits is off by at most half a unit in the last one, which is a
    // relative error of at most 5e-6, reached for numbers that start with 1.00000.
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
    // Recomputing a copy must change nothing, which shows that loading already derived the eye
    // from the values it read.
    CameraController expected = *back;
    expected.computePosition();
    expectVec(back->position, expected.position.x, expected.position.y, expected.position.z);
}

// A file that leaves no view (fov 0, a distance beyond the far plane) is brought into the
// controls' ranges; a file without a single camera key is refused.
TEST(CameraController, CameraFileValuesAreClampedAndOtherFilesRefused) {
    qvtest::TempDir dir;
    std::string noise;
    uint32_t x = 12345;
    // A fixed seed and wrapping unsigned arithmetic give the same 4096 bytes on each run, so a
    // failure can be repeated. The top byte is taken because the low bits of such a generator
    // repeat quickly.
    for (int i = 0; i < 4096; ++i) {
        x = x * 1103515245u + 12345u;
        noise.push_back(char(x >> 24));
    }
    const struct {
        const char* what;
        // A std::string rather than a C string, because the noise may contain zero bytes that
        // would cut it short.
        std::string text;
        bool loads;
        float fov, distance, elevation;
    } cases[] = {
        {"fov 0", "fov = 0\n", true, 10, 5, 15},
        {"fov -5", "fov = -5\n", true, 10, 5, 15},
        {"fov 500", "fov = 500\n", true, 120, 5, 15},
        {"fov abc", "fov = abc\n", true, 10, 5, 15},
        {"fov nan", "fov = nan\n", true, 10, 5, 15},
        {"fov 60 kept", "fov = 60\n", true, 60, 5, 15},
        {"distance 0", "distance = 0\n", true, 45, 0.1f, 15},
        {"distance -3", "distance = -3\n", true, 45, 0.1f, 15},
        {"distance 1e9", "distance = 1e9\n", true, 45, 500, 15},
        {"elevation 95", "elevation = 95\n", true, 45, 5, 89.9f},
        {"elevation -200", "elevation = -200\n", true, 45, 5, -89.9f},
        {"orthographic alone is a camera key", "orthographic = 0\n", true, 45, 5, 15},
        {"empty file", "", false, 0, 0, 0},
        {"random bytes", noise, false, 0, 0, 0},
        {"comments and a version only", "# Quorvane camera settings\nversion = 1\n\n", false, 0, 0, 0},
        {"unknown keys only", "zoom = 3\nFOV = 60\n", false, 0, 0, 0},
    };
    // The rows fix the ranges: fov 10 to 120, distance 0.1 to 500, elevation -89.9 to 89.9. NaN
    // needs its own row because it compares false with both bounds, so a bare std::clamp would let
    // it through.
    for (const auto& c : cases) {
        const std::string path = dir.write("case.cam", c.text);
        const std::optional<CameraController> cam = CameraController::loadSettings(path);
        ASSERT_EQ(cam.has_value(), c.loads) << c.what;
        // A refused file has no camera to inspect; the zeros in its row are placeholders.
        if (!cam) continue;
        EXPECT_FLOAT_EQ(cam->fov, c.fov) << c.what;
        EXPECT_FLOAT_EQ(cam->distance, c.distance) << c.what;
        EXPECT_FLOAT_EQ(cam->elevation, c.elevation) << c.what;
        // The eye must be computed from the clamped distance. With 1e9 in the file it has to end
        // up 500 from the target.
        EXPECT_NEAR(mg_vec3_length(mg_vec3_sub(cam->position, cam->target)), c.distance, 1e-3f * c.distance) << c.what;
    }
}

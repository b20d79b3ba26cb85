// The window layer's bookkeeping, driven through its callbacks without a real window.
#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstring>

#include "minigl/mg_window.h"
#include "minigl/mg_window_internal.h"

namespace {

// Drives the window layer's record of input and time by calling its callbacks directly, with null
// window pointers. The fixture tests share one global record, reset before each test and read
// through the reference s. The frame helper replays a frame in its fixed order, so per-frame
// fields such as presses, characters, scroll and motion describe the latest frame alone, while
// held keys, buttons and the cursor position carry over. Tests that check no per-frame clearing
// call the callbacks without it. The pacing test at the end needs no record: it passes times in
// and compares the results.
class WindowState : public ::testing::Test {
protected:
    void SetUp() override { mg__window_reset_state(); }
    // A test's fake key names must not reach the next test.
    void TearDown() override { mg__window_set_key_name_fn(nullptr); }
    // Bound once when the fixture is built, so it relies on a reset refilling the same record and
    // not replacing it.
    mg_window_state_t& s = *mg_window_state();

    // One frame as mg_window_begin_frame runs it, with `events` in place of glfwPollEvents.
    template <class F>
    void frame(double now, F events) {
        // Clearing has to come before the events, or it would wipe what they just recorded. The
        // mouse delta comes last because it needs the frame's final cursor position.
        mg__window_clear_frame_input();
        events();
        mg__window_advance_time(now);
        mg__window_update_mouse_delta();
    }
    void frame(double now) {
        frame(now, [] {});
    }
};

// Stands for a key without a printable name, so the key code is kept as it is and GLFW, which
// these tests do not initialise, is not asked.
const char* noKeyName(int, int) { return nullptr; }

}  // namespace

// The first step counts from time zero. The second is 0.5 s long but is cut to 0.1, and the total
// adds up the cut steps: 0.016 + 0.1 = 0.116.
TEST_F(WindowState, DeltaTimeIsClampedAndSummed) {
    frame(0.016);
    EXPECT_FLOAT_EQ(s.dt, 0.016f);
    frame(0.516);  // a stall of half a second
    EXPECT_FLOAT_EQ(s.dt, 0.1f);
    EXPECT_FLOAT_EQ(s.time, 0.116f);
    EXPECT_EQ(s.frame, 2);
}

TEST_F(WindowState, SeventeenCharactersKeepSixteen) {
    frame(0.01, [] {
        // The codes run from 'a' to 'q'; the seventeenth, 'q', is dropped and the earlier ones
        // stay in place.
        for (unsigned c = 0; c < 17; ++c) mg__window_char_cb(nullptr, 'a' + c);
    });
    ASSERT_EQ(s.char_count, 16);
    EXPECT_EQ(s.chars[0], (unsigned)'a');
    EXPECT_EQ(s.chars[15], (unsigned)'a' + 15);
    frame(0.02);
    EXPECT_EQ(s.char_count, 0);
}

// Press and release are recorded as separate marks beside the held state, so a tap shorter than a
// frame is still seen although the key is already up.
TEST_F(WindowState, KeyPressedAndReleasedInOneFrame) {
    mg__window_set_key_name_fn(noKeyName);
    frame(0.01, [] {
        mg__window_key_cb(nullptr, GLFW_KEY_SPACE, 0, GLFW_PRESS, 0);
        mg__window_key_cb(nullptr, GLFW_KEY_SPACE, 0, GLFW_RELEASE, 0);
    });
    EXPECT_EQ(s.key_pressed[GLFW_KEY_SPACE], 1);
    EXPECT_EQ(s.key_released[GLFW_KEY_SPACE], 1);
    EXPECT_EQ(s.key_down[GLFW_KEY_SPACE], 0);
    frame(0.02);
    EXPECT_EQ(s.key_pressed[GLFW_KEY_SPACE], 0);
    EXPECT_EQ(s.key_released[GLFW_KEY_SPACE], 0);
}

TEST_F(WindowState, HeldKeysPersistAndRepeatsChangeNothing) {
    mg__window_set_key_name_fn(noKeyName);
    frame(0.01, [] { mg__window_key_cb(nullptr, GLFW_KEY_W, 0, GLFW_PRESS, 0); });
    // The press mark was cleared at the start of this frame and a repeat must not set it again;
    // the held state comes from the frame before.
    frame(0.02, [] { mg__window_key_cb(nullptr, GLFW_KEY_W, 0, GLFW_REPEAT, 0); });
    EXPECT_EQ(mg_window_key_down(GLFW_KEY_W), 1);
    EXPECT_EQ(mg_window_key_pressed(GLFW_KEY_W), 0);
    // Both ends outside the table, -1 and one past the last index, read as not held.
    EXPECT_EQ(mg_window_key_down(-1), 0);
    EXPECT_EQ(mg_window_key_down(MG_KEY_COUNT), 0);
}

TEST_F(WindowState, LetterKeysFollowTheKeyboardLayout) {
    // An AZERTY layout: the key GLFW reports as 'Q' is labelled "a".
    mg__window_set_key_name_fn([](int key, int) -> const char* { return key == GLFW_KEY_Q ? "a" : nullptr; });
    // GLFW's letter codes equal the capital ASCII letters, so the name "a" moves the press from
    // slot 'Q' to slot 'A'.
    mg__window_key_cb(nullptr, GLFW_KEY_Q, 16, GLFW_PRESS, 0);
    EXPECT_EQ(s.key_down['A'], 1);
    EXPECT_EQ(s.key_down['Q'], 0);
    // Names that are not a single lower-case letter leave the code alone; unknown keys are ignored.
    mg__window_set_key_name_fn([](int, int) -> const char* { return "ab"; });
    // The name "ab" begins with a lower-case letter but is too long to count as one, so Z stays Z.
    mg__window_key_cb(nullptr, GLFW_KEY_Z, 0, GLFW_PRESS, 0);
    EXPECT_EQ(s.key_down['Z'], 1);
    mg__window_key_cb(nullptr, GLFW_KEY_UNKNOWN, 0, GLFW_PRESS, 0);
    // The code 400 lies above GLFW_KEY_LAST (348).
    mg__window_key_cb(nullptr, 400, 0, GLFW_PRESS, 0);
}

TEST_F(WindowState, NoMouseDeltaBeforeTheFirstCursorEvent) {
    for (int i = 1; i <= 3; ++i) frame(0.01 * i);
    EXPECT_EQ(s.mouse_dx, 0);
    EXPECT_EQ(s.mouse_dy, 0);
    // Fractions are cut toward zero: -4.9 becomes -4, where rounding down would give -5.
    frame(0.04, [] { mg__window_cursor_cb(nullptr, 10.9, -4.9); });
    EXPECT_EQ(s.mouse_x, 10);
    EXPECT_EQ(s.mouse_y, -4);
    EXPECT_EQ(s.mouse_dx, 10);  // the previous position started at the origin
    // The delta is taken between the cut positions: 13 - 10 = 3 and 1 - (-4) = 5.
    frame(0.05, [] { mg__window_cursor_cb(nullptr, 13.0, 1.0); });
    EXPECT_EQ(s.mouse_dx, 3);
    EXPECT_EQ(s.mouse_dy, 5);
    frame(0.06);
    EXPECT_EQ(s.mouse_dx, 0);
}

// A drag's motion is what the pointer did while the button was held, within one frame too:
// not the way to the press, not what came after the release.
TEST_F(WindowState, DragMotionRunsFromThePressToTheRelease) {
    frame(0.01, [] { mg__window_cursor_cb(nullptr, 5.0, 5.0); });
    EXPECT_EQ(s.drag_dx[0], 0) << "no button held";
    // The press lands at (100, 50) and the last move before the release reaches (130, 60), so the
    // drag is (30, 10). The plain mouse delta spans the whole frame, from 5 to 400.
    frame(0.02, [] {
        mg__window_cursor_cb(nullptr, 100.0, 50.0);
        mg__window_mouse_button_cb(nullptr, 0, GLFW_PRESS, 0);
        mg__window_cursor_cb(nullptr, 120.0, 40.0);
        mg__window_cursor_cb(nullptr, 130.5, 60.0);
        mg__window_mouse_button_cb(nullptr, 0, GLFW_RELEASE, 0);
        mg__window_cursor_cb(nullptr, 400.0, 300.0);
    });
    EXPECT_EQ(s.mouse_dx, 395);
    EXPECT_EQ(s.drag_dx[0], 30);
    EXPECT_EQ(s.drag_dy[0], 10);
    EXPECT_EQ(s.drag_dx[1] + s.drag_dx[2], 0);
    // No move precedes this press, so the drag starts where the last frame left the pointer, at x
    // = 400: 390 - 400 = -10.
    frame(0.03, [] {
        mg__window_mouse_button_cb(nullptr, 2, GLFW_PRESS, 0);
        mg__window_cursor_cb(nullptr, 390.0, 310.0);
    });
    EXPECT_EQ(s.drag_dx[0], 0) << "cleared every frame";
    EXPECT_EQ(s.drag_dx[2], -10);
    frame(0.04, [] { mg__window_cursor_cb(nullptr, 391.0, 312.0); });
    EXPECT_EQ(s.drag_dx[2], 1) << "a held button counts in later frames";
    EXPECT_EQ(s.drag_dy[2], 2);
}

TEST_F(WindowState, MouseButtonsAndScroll) {
    // Buttons outside 0 to 2 must leave the three slots alone, and scroll steps within one frame
    // add up: 1 + 2 = 3.
    frame(0.01, [] {
        mg__window_mouse_button_cb(nullptr, 1, GLFW_PRESS, 0);
        mg__window_mouse_button_cb(nullptr, 3, GLFW_PRESS, 0);  // beyond middle: ignored
        mg__window_mouse_button_cb(nullptr, -1, GLFW_PRESS, 0);
        mg__window_scroll_cb(nullptr, 0.5, 1.0);
        mg__window_scroll_cb(nullptr, 0.0, 2.0);
    });
    EXPECT_EQ(s.mouse_down[1], 1);
    EXPECT_EQ(s.mouse_pressed[1], 1);
    EXPECT_EQ(s.mouse_down[0] + s.mouse_down[2], 0);
    EXPECT_FLOAT_EQ(s.scroll_y, 3.0f);
    EXPECT_FLOAT_EQ(s.scroll_x, 0.5f);
    frame(0.02, [] { mg__window_mouse_button_cb(nullptr, 1, GLFW_RELEASE, 0); });
    EXPECT_EQ(s.mouse_down[1], 0);
    EXPECT_EQ(s.mouse_released[1], 1);
    EXPECT_EQ(s.mouse_pressed[1], 0);
    EXPECT_FLOAT_EQ(s.scroll_y, 0.0f);
}

TEST_F(WindowState, AspectAndFramebufferSize) {
    mg__window_framebuffer_cb(nullptr, 1280, 720);
    EXPECT_FLOAT_EQ(mg_window_aspect(), 1280.0f / 720.0f);
    // A height of zero cannot be divided by, so the aspect falls back to 1.
    mg__window_framebuffer_cb(nullptr, 1280, 0);  // minimised
    EXPECT_FLOAT_EQ(mg_window_aspect(), 1.0f);
}

TEST_F(WindowState, QuitStopsTheLoopWithoutPolling) {
    // Set by hand, since no window has been initialised to start the loop.
    s.running = 1;
    mg_window_quit();
    EXPECT_EQ(s.running, 0);
    int frameBefore = s.frame;
    EXPECT_EQ(mg_window_begin_frame(), 0);  // no window: would crash if it polled GLFW
    // The refused frame is not counted either.
    EXPECT_EQ(s.frame, frameBefore);
}

TEST_F(WindowState, NullConfigurationAndWindowlessSettersAreHarmless) {
    // A refused configuration leaves the handle null, and the calls below then run without a
    // window.
    EXPECT_EQ(mg_window_init(nullptr), 0);
    EXPECT_EQ(mg_window_handle(), nullptr);
    mg_window_set_title(nullptr);
    mg_window_set_size(10, 10);
    mg_window_set_decorated(0);
    mg_window_show_cursor(0);
    mg_window_center();
    mg_window_reset_mouse_delta();
    mg_window_end_frame();
}

// The frame loop waits for input when nothing moves: every kind of window event must wake it.
TEST_F(WindowState, EveryCallbackMarksAnEvent) {
    mg__window_set_key_name_fn(noKeyName);
    const struct {
        const char* what;
        void (*event)();
    } cases[] = {
        {"key", [] { mg__window_key_cb(nullptr, GLFW_KEY_A, 0, GLFW_REPEAT, 0); }},
        {"character", [] { mg__window_char_cb(nullptr, 'x'); }},
        {"mouse button", [] { mg__window_mouse_button_cb(nullptr, 4, GLFW_PRESS, 0); }},
        {"cursor", [] { mg__window_cursor_cb(nullptr, 1, 2); }},
        {"scroll", [] { mg__window_scroll_cb(nullptr, 0, 1); }},
        {"framebuffer size", [] { mg__window_framebuffer_cb(nullptr, 640, 480); }},
        {"refresh", [] { mg__window_refresh_cb(nullptr); }},
        {"focus", [] { mg__window_focus_cb(nullptr, 0); }},
        {"cursor enter", [] { mg__window_enter_cb(nullptr, 1); }},
    };
    // A key repeat and a button beyond the middle one change no key or button state, yet they
    // still have to count as events.
    for (const auto& c : cases) {
        // Without this reset, the first case's mark would satisfy the later ones.
        mg__window_events = 0;
        c.event();
        EXPECT_EQ(mg_window_had_events(), 1) << c.what;
    }
    mg__window_reset_state();
    EXPECT_EQ(mg_window_had_events(), 0);
}

// After a swap that did not wait for the display, the rest of the refresh period is slept.
TEST(WindowFramePacing, PauseIsWhatIsLeftOfTheRefreshPeriod) {
    // The pause is the period minus the time since the previous end: at 60 Hz, 16.67 ms less 5 ms
    // leaves 11.67 ms. A remainder of 0.5 ms is not slept, and an end in the future gives 0 rather
    // than a pause of more than a second.
    const double p60 = 1.0 / 60.0, p144 = 1.0 / 144.0;
    const struct {
        const char* what;
        double now, prevEnd, period, pause;
    } cases[] = {
        {"a 5 ms frame at 60 Hz", 1.005, 1.0, p60, p60 - 0.005},
        {"a 2 ms frame at 144 Hz", 1.002, 1.0, p144, p144 - 0.002},
        {"an empty frame", 1.0, 1.0, p60, p60},
        {"a swap paced by the display", 1.0 + p60 + 0.0002, 1.0, p60, 0.0},
        {"a paced swap a little early", 1.0 + p60 - 0.0005, 1.0, p60, 0.0},
        {"a slow frame", 1.05, 1.0, p60, 0.0},
        {"a previous end in the future", 1.0, 2.0, p60, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(mg__window_frame_pause(c.now, c.prevEnd, c.period), c.pause, 1e-9) << c.what;

    // Rates of 0, -1 and 5000 are not believed and count as 60 Hz, while 24 is taken as it is.
    const struct {
        int hz;
        double period;
    } rates[] = {{60, p60}, {144, p144}, {0, p60}, {-1, p60}, {5000, p60}, {24, 1.0 / 24.0}};
    for (const auto& r : rates) EXPECT_DOUBLE_EQ(mg__window_refresh_period(r.hz), r.period) << r.hz;
}

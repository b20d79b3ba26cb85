// The window layer with a real window (the test binary's shared context is closed and
// reopened here to exercise shutdown and re-initialisation).
#include <gtest/gtest.h>

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <chrono>

#include "minigl/mg_window.h"
#include "minigl/mg_window_internal.h"
#include "support/GlTestEnvironment.h"
#include "support/TestSupport.h"

TEST(WindowLayer, DefaultsSizesReinitialisesAndClearsTheRecord) {
    qvtest::closeGlTestWindow();
    mg_window_config_t cfg = {};
    cfg.width = 0;
    cfg.height = -5;
    ASSERT_EQ(mg_window_init(&cfg), 1);
    EXPECT_EQ(mg_window_state()->width, 800);
    EXPECT_EQ(mg_window_state()->height, 600);
    EXPECT_EQ(mg_window_state()->running, 1);
    ASSERT_EQ(mg_window_begin_frame(), 1);
    mg_window_end_frame();
    EXPECT_EQ(mg_window_state()->frame, 1);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    mg_window_shutdown();
    EXPECT_EQ(mg_window_handle(), nullptr);

    // Re-initialisation after shutdown starts the record again from zero.
    ASSERT_TRUE(qvtest::openGlTestWindow(256, 256));
    EXPECT_EQ(mg_window_state()->frame, 0);
    EXPECT_FLOAT_EQ(mg_window_state()->time, 0.0f);
    EXPECT_NE(mg_window_handle(), nullptr);
}

// With a real window: a frame that waits for events sleeps while none arrives and wakes for a
// resize; a loop of empty frames on a swap that is not paced runs no faster than the monitor.
TEST(WindowLayer, WaitsForEventsAndPacesFrames) {
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); };
    ASSERT_NE(mg_window_handle(), nullptr);
    for (int i = 0; i < 5; ++i) {  // the window's own first events (expose, focus) go by
        ASSERT_EQ(mg_window_begin_frame(), 1);
        mg_window_end_frame();
    }
    // A second of frames that wait up to 0.25 s each: a handful of them, where frames that
    // only poll would be thousands (other clients of the display may wake a wait early).
    int frames = 0;
    for (Clock::time_point t0 = Clock::now(); seconds(t0) < 1.0; ++frames)
        ASSERT_EQ(mg_window_begin_frame_wait(0.25), 1);
    EXPECT_LE(frames, 40) << "frames without events did not wait";

    mg_window_set_size(300, 200);
    bool resized = false;
    for (int i = 0; i < 20 && !resized; ++i) {
        ASSERT_EQ(mg_window_begin_frame_wait(0.5), 1);
        resized = mg_window_had_events() && mg_window_state()->width == 300;
    }
    EXPECT_TRUE(resized) << "the resize did not end the wait";

    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    const double period = mg__window_refresh_period(mode ? mode->refreshRate : 0);
    mg_window_end_frame();
    Clock::time_point t1 = Clock::now();
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(mg_window_begin_frame(), 1);
        mg_window_end_frame();
    }
    EXPECT_GE(seconds(t1), 5.0 * period) << "six empty frames took less than five refresh periods";
    mg_window_set_size(256, 256);
    for (int i = 0; i < 3; ++i) mg_window_begin_frame_wait(0.1);
}

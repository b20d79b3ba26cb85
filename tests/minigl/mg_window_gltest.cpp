// The window layer with a real window (the test binary's shared context is closed and
// reopened here to exercise shutdown and re-initialisation).
#include <gtest/gtest.h>

#include <glad/gl.h>

#include "minigl/mg_window.h"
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

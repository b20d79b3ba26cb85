// Splash timing and the embedded image's format.
#include <gtest/gtest.h>

#include <cstring>

#include "app/SplashImage.h"
#include "app/SplashScreen.h"

using kesto::ui::SplashScreen;

// Checks the fade curve at chosen times and the embedded PNG's header bytes, without drawing. For
// a 2.5 s splash, 0.2 s gives 0.2 / 0.4 = 0.5, the fade-out starts at 2.1 s, and later times stay
// at 0.
TEST(SplashScreen, FadesInAndOutOverFourTenthsOfASecond) {
    struct Case {
        float t, alpha;
    } cases[] = {{0.0f, 0.0f}, {0.2f, 0.5f}, {0.4f, 1.0f}, {1.0f, 1.0f}, {2.1f, 1.0f},
                 {2.3f, 0.5f}, {2.5f, 0.0f}, {3.0f, 0.0f}};
    for (const auto& c : cases) EXPECT_NEAR(SplashScreen::alphaAt(c.t, 2.5f), c.alpha, 1e-5f) << c.t;
}

TEST(SplashImage, IsA750By500RgbaPng) {
    using namespace kesto::app;
    // The 8-byte signature and the 25-byte IHDR chunk make 33 bytes, so the reads below, up to
    // index 25, stay inside the data.
    ASSERT_GT(splash_png_size, 33u);
    EXPECT_EQ(std::memcmp(splash_png_data, "\x89PNG\r\n\x1a\n", 8), 0);
    auto be32 = [](const unsigned char* p) { return (unsigned)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]; };
    EXPECT_EQ(std::memcmp(splash_png_data + 12, "IHDR", 4), 0);
    EXPECT_EQ(be32(splash_png_data + 16), 750u);
    EXPECT_EQ(be32(splash_png_data + 20), 500u);
    EXPECT_EQ(splash_png_data[24], 8);  // bits per channel
    EXPECT_EQ(splash_png_data[25], 6);  // colour type 6: RGBA
}

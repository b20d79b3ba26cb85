// The splash quad shows the image upright and transparent where the image is transparent.
#include <glad/gl.h>
#include <gtest/gtest.h>
#include <stb_image.h>

#include "app/SplashImage.h"
#include "app/SplashScreen.h"
#include "support/GlTestEnvironment.h"

TEST(SplashImage, DrawsTheImageUprightOverTheViewport) {
    constexpr int N = 256;
    int w = 0, h = 0, n = 0;
    unsigned char* png = stbi_load_from_memory(kesto::app::splash_png_data, (int)kesto::app::splash_png_size, &w, &h,
                                               &n, 4);
    ASSERT_TRUE(png);

    kesto::ui::SplashImage image;
    ASSERT_TRUE(image.create());
    glViewport(0, 0, N, N);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    image.draw(1.0f);
    auto px = qvtest::readPixels(0, 0, N, N);
    image.destroy();

    // Compare where the image has visible content: read-back rows start at the bottom.
    int agreeUpright = 0, agreeFlipped = 0, visible = 0;
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            auto pngLit = [&](int row) {
                const unsigned char* p = png + ((size_t)(row * h / N) * w + (size_t)(x * w / N)) * 4;
                return p[1] * p[3] > 60 * 255;
            };
            bool lit = px[((size_t)y * N + x) * 4 + 1] > 60;
            visible += lit;
            agreeUpright += lit == pngLit(N - 1 - y);
            agreeFlipped += lit == pngLit(y);
        }
    stbi_image_free(png);
    EXPECT_GT(visible, N * N / 50);
    EXPECT_GT(agreeUpright, N * N * 97 / 100);
    EXPECT_LT(agreeFlipped, agreeUpright - N * N / 50);
    // The corners are transparent.
    EXPECT_EQ(px[3], 0);
    EXPECT_EQ(px[((size_t)N * N - 1) * 4 + 3], 0);
}

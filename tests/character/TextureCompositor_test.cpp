// TextureCompositor without a GPU: the region table, the layer list, the blit arithmetic
// (expected values worked out by hand) and reading BLP pixels out of an archive.
#include "character/TextureCompositor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "builders/BlpBuilder.h"
#include "builders/MpqBuilder.h"
#include "support/TestSupport.h"
#include "wow/MpqChain.h"

using kesto::character::CharRegion;
using kesto::character::RegionRect;
using kesto::character::TextureCompositor;
using Pixel = std::array<uint8_t, 4>;

// Two columns, each 256 wide, fill the 512 x 512 atlas. The left heights add up as 128 + 128 + 64
// + 64 + 128 = 512, the right ones as 128 + 64 + 128 + 128 + 64 = 512. Numbers outside the table
// give an empty rectangle.
TEST(TextureCompositor, RegionsTileTheAtlas) {
    const struct {
        CharRegion region;
        RegionRect rect;
    } cases[] = {
        {CharRegion::ArmUpper, {0, 0, 256, 128}},     {CharRegion::ArmLower, {0, 128, 256, 128}},
        {CharRegion::Hand, {0, 256, 256, 64}},        {CharRegion::FaceUpper, {0, 320, 256, 64}},
        {CharRegion::FaceLower, {0, 384, 256, 128}},  {CharRegion::TorsoUpper, {256, 0, 256, 128}},
        {CharRegion::TorsoLower, {256, 128, 256, 64}}, {CharRegion::LegUpper, {256, 192, 256, 128}},
        {CharRegion::LegLower, {256, 320, 256, 128}}, {CharRegion::Foot, {256, 448, 256, 64}},
        {CharRegion(10), {0, 0, 0, 0}},               {CharRegion(12), {0, 0, 0, 0}},
        {CharRegion(0xFFFFFFFFu), {0, 0, 0, 0}},
    };
    std::vector<int> cover(512 * 512, 0);
    for (const auto& c : cases) {
        const RegionRect r = TextureCompositor::getRegionRect(c.region);
        using Rect = std::array<int32_t, 4>;
        // Arrays bring their own comparison and printing. The extra parentheses keep the commas
        // inside the braces from splitting the macro's arguments.
        EXPECT_EQ((Rect{r.x, r.y, r.w, r.h}), (Rect{c.rect.x, c.rect.y, c.rect.w, c.rect.h})) << uint32_t(c.region);
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x) ++cover[size_t(y) * 512 + x];
    }
    // The vector has exactly 512 * 512 entries, so this count leaves no room for a 0 (a gap) or a
    // 2 (an overlap).
    EXPECT_EQ(std::count(cover.begin(), cover.end(), 1), 512 * 512) << "every atlas pixel in exactly one region";
}

TEST(TextureCompositor, LayerListKeepsDuplicatesAndIgnoresEmptyPaths) {
    TextureCompositor c;
    c.setBaseSkin("Base.blp");
    c.addLayer(CharRegion::Hand, "Glove.blp", 10);
    // Adds no entry, so the second glove below lands at index 1.
    c.addLayer(CharRegion::Hand, "", 11);
    c.addLayer(CharRegion::Hand, "Glove.blp", 10);
    ASSERT_EQ(c.getLayers().size(), 2u);
    EXPECT_EQ(c.getLayers()[1].texturePath, "Glove.blp");
    EXPECT_EQ(c.getLayers()[1].layer, 10);
    // Clears the layers but keeps the base skin; reset() further down clears both.
    c.clearLayers();
    EXPECT_TRUE(c.getLayers().empty());
    EXPECT_EQ(c.getBaseSkin(), "Base.blp");
    c.addLayer(CharRegion::Foot, "Boot.blp", 12);
    c.reset();
    EXPECT_TRUE(c.getLayers().empty());
    EXPECT_EQ(c.getBaseSkin(), "");
}

// Each colour is (src * a + dst * (255 - a)) / 255, truncated, whatever the destination's own
// alpha. For 64 over alpha 100, red is (10 * 64 + 90 * 191) / 255 = 69 and alpha is (64 * 255 +
// 100 * 191) / 255 = 138.
TEST(TextureCompositor, BlitBlendsOverTheDestination) {
    struct Case {
        Pixel dst, src, expected;
    };
    const Case cases[] = {
        {{10, 20, 30, 255}, {200, 200, 200, 0}, {10, 20, 30, 255}},     // alpha 0 leaves the pixel
        {{10, 20, 30, 40}, {1, 2, 3, 255}, {1, 2, 3, 255}},             // alpha 255 replaces it
        {{200, 100, 0, 255}, {0, 255, 50, 128}, {99, 177, 25, 255}},    // 128 over opaque: truncated mix
        {{0, 0, 0, 0}, {255, 255, 255, 128}, {128, 128, 128, 128}},     // 128 over transparent
        {{90, 90, 90, 100}, {10, 250, 170, 64}, {69, 130, 110, 138}},   // 64 over alpha 100
        {{255, 255, 255, 255}, {0, 0, 0, 1}, {254, 254, 254, 255}},     // alpha 1
        {{0, 0, 0, 0}, {255, 255, 255, 254}, {254, 254, 254, 254}},     // alpha 254
    };
    for (const Case& c : cases) {
        // The blit writes in place, so it works on a copy of the constant case.
        Pixel d = c.dst;
        TextureCompositor::blitRegion(d.data(), 1, 1, c.src.data(), 1, 1, {0, 0, 1, 1});
        EXPECT_EQ(d, c.expected) << int(c.src[3]) << " over " << int(c.dst[3]);
    }
}

// Offset i inside the rectangle reads source position i * srcSize / rectSize, rounded down. From 3
// to 2 pixels, offsets 0 and 1 read 0 and 3 / 2 = 1, so the third row and column go unused and the
// values are 0, 1, 3, 4.
TEST(TextureCompositor, BlitScalesByNearestNeighbourAndClipsToTheDestination) {
    // Source pixel k holds (k, 0, 0, 255).
    auto source = [](int w, int h) {
        std::vector<uint8_t> px;
        for (int i = 0; i < w * h; ++i) px.insert(px.end(), {uint8_t(i), 0, 0, 255});
        return px;
    };
    struct Case {
        const char* what;
        int srcW, srcH;
        RegionRect rect;
        std::vector<int> expected;  // 4 x 3 destination, red channel; -1 = untouched
    };
    // Clipping must not shift the sampling. With the rectangle at (-1, -1), destination pixel (0,
    // 0) is offset (1, 1) and so shows source pixel 3, not 0.
    const Case cases[] = {
        {"2x1 up to 4x2", 2, 1, {0, 0, 4, 2}, {0, 0, 1, 1, 0, 0, 1, 1, -1, -1, -1, -1}},
        {"4x2 down to 2x1 at (1,1)", 4, 2, {1, 1, 2, 1}, {-1, -1, -1, -1, -1, 0, 2, -1, -1, -1, -1, -1}},
        {"3x3 into 2x2: rows 0 and 1", 3, 3, {2, 1, 2, 2}, {-1, -1, -1, -1, -1, -1, 0, 1, -1, -1, 3, 4}},
        {"clipped left and top", 2, 2, {-1, -1, 2, 2}, {3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
        {"clipped right and bottom", 2, 2, {3, 2, 2, 2}, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0}},
        {"entirely outside", 2, 2, {10, 10, 2, 2}, std::vector<int>(12, -1)},
        {"empty rectangle", 2, 2, {0, 0, 0, 2}, std::vector<int>(12, -1)},
        {"empty source", 0, 2, {0, 0, 4, 3}, std::vector<int>(12, -1)},
    };
    for (const Case& c : cases) {
        // The sources hold only 0 to 8 and 255, so a byte of 77 shows that the pixel was not
        // written.
        std::vector<uint8_t> dst(4 * 3 * 4, 77);
        // An empty source still gets a real buffer of at least one pixel, while the blit is told
        // the true size of 0.
        const std::vector<uint8_t> src = source(std::max(c.srcW, 1), std::max(c.srcH, 1));
        TextureCompositor::blitRegion(dst.data(), 4, 3, src.data(), c.srcW, c.srcH, c.rect);
        for (int i = 0; i < 12; ++i) {
            if (c.expected[i] < 0) {
                EXPECT_EQ(Pixel({dst[i * 4], dst[i * 4 + 1], dst[i * 4 + 2], dst[i * 4 + 3]}), Pixel({77, 77, 77, 77}))
                    << c.what << " pixel " << i;
            } else {
                EXPECT_EQ(int(dst[i * 4]), c.expected[i]) << c.what << " pixel " << i;
                EXPECT_EQ(int(dst[i * 4 + 3]), 255) << c.what << " pixel " << i;
            }
        }
    }
}

TEST(TextureCompositor, LoadsBlpPixelsOrNothing) {
    qvtest::TempDir dir;
    // Six pixels, 3 wide and 2 high. The alphas of 128 and 0 show that colour is kept unscaled
    // even under a fully transparent pixel.
    const std::vector<uint8_t> rgba = {1,  2,  3,  255, 4,  5,  6,  128, 7,  8,  9,  0,
                                       10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255};
    ASSERT_TRUE(qvtest::MpqBuilder(dir.str() + "/texture.MPQ")
                    .add("Good.blp", qvtest::BlpBuilder::palette(3, 2, rgba, 8).build())
                    .add("Broken.blp", qvtest::BlpBuilder::palette(3, 2, rgba, 8).encoding(9).build())
                    .add("Empty.blp", qvtest::BlpBuilder::palette(3, 2, rgba, 8).dimensions(3, 0).build())
                    .write());
    kesto::wow::MpqChain chain;
    ASSERT_TRUE(chain.addArchive(dir.str() + "/texture.MPQ"));

    // The archive holds "Good.blp", so this lookup also has to ignore case.
    const auto good = kesto::character::loadBlpPixels(chain, "good.blp");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->width, 3u);
    EXPECT_EQ(good->height, 2u);
    EXPECT_EQ(good->rgba, rgba);
    qvtest::StderrCapture quiet;
    // Three separate ways to fail: no such file, an encoding value of 9, and a height of 0. Each
    // must give an empty result, not an image without pixels.
    for (const char* path : {"Missing.blp", "Broken.blp", "Empty.blp"})
        EXPECT_FALSE(kesto::character::loadBlpPixels(chain, path)) << path;
}

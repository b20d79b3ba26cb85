// The GIF quantiser over small images whose answer is known: few enough colours are kept
// exactly, one colour too many costs a small error, a gradient stays within a few levels, and
// pixels under half coverage all take the one transparent entry. Ordered dithering brings the
// average of an area closer to the source than nearest colours do, and adds nothing to colours
// that have an entry of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "exporters/ColorQuantizer.h"

using tavi::exporters::Dither;
using tavi::exporters::PalettedFrame;
using tavi::exporters::quantizeFrame;

namespace {

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

Image image(int width, int height, const std::function<std::vector<uint8_t>(int x, int y)>& pixel) {
    Image img{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::vector<uint8_t> p = pixel(x, y);
            img.rgba.insert(img.rgba.end(), p.begin(), p.end());
        }
    return img;
}

// The largest channel difference between an opaque pixel and its entry, from the indices.
int measuredError(const Image& img, const PalettedFrame& f) {
    int error = 0;
    for (size_t i = 0; i < f.indices.size(); ++i) {
        const uint8_t* p = &img.rgba[i * 4];
        if (p[3] < tavi::exporters::OPAQUE_ALPHA) continue;
        const uint8_t* e = &f.palette[(size_t)f.indices[i] * 3];
        for (int c = 0; c < 3; ++c) error = std::max(error, std::abs(p[c] - e[c]));
    }
    return error;
}

}  // namespace

TEST(ColorQuantizer, SmallImagesWithTheirLargestError) {
    const auto opaque = [](int r, int g, int b) { return std::vector<uint8_t>{(uint8_t)r, (uint8_t)g, (uint8_t)b, 255}; };
    const struct Case {
        const char* what;
        Image img;
        int entries;      // palette entries, the transparent one included
        bool transparent;
        int maxError;     // at most
    } cases[] = {
        {"two colours", image(8, 8, [&](int x, int) { return x < 4 ? opaque(200, 10, 10) : opaque(10, 10, 200); }), 2,
         false, 0},
        {"256 colours", image(16, 16, [&](int x, int y) { return opaque(x * 17, y * 17, (x * y) & 255); }), 256, false,
         0},
        {"257 colours", image(17, 16, [&](int x, int y) { return x < 16 ? opaque(x * 17, y * 17, 90) : opaque(1, 0, 90); }),
         256, false, 1},
        {"255 colours and pixels under half coverage",
         image(16, 16, [&](int x, int y) {
             return y * 16 + x == 255 ? std::vector<uint8_t>{9, 9, 9, 127} : opaque(x * 17, y * 17, 40);
         }),
         256, true, 0},
        {"256 colours and pixels under half coverage",
         image(17, 16, [&](int x, int y) {
             return x == 16 ? std::vector<uint8_t>{0, 0, 0, 0} : opaque(x * 17, y * 17, 40);
         }),
         256, true, 9},
        {"gradient of 4096 colours", image(64, 64, [&](int x, int y) { return opaque(x * 4, y * 4, 128); }), 256, false,
         6},
        {"nothing opaque", image(4, 4, [](int, int) { return std::vector<uint8_t>{50, 60, 70, 10}; }), 1, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PalettedFrame f = quantizeFrame(c.img.rgba.data(), c.img.width, c.img.height);
        EXPECT_EQ(f.entries(), c.entries);
        EXPECT_EQ(f.transparentIndex, c.transparent ? c.entries - 1 : -1);
        ASSERT_EQ(f.indices.size(), (size_t)c.img.width * (size_t)c.img.height);
        for (size_t i = 0; i < f.indices.size(); ++i) {
            ASSERT_LT(f.indices[i], f.entries());
            const bool under = c.img.rgba[i * 4 + 3] < tavi::exporters::OPAQUE_ALPHA;
            ASSERT_EQ(f.indices[i] == f.transparentIndex, under) << "pixel " << i;
        }
        EXPECT_EQ(f.maxError, measuredError(c.img, f)) << "the error it reports is the error it made";
        EXPECT_LE(f.maxError, c.maxError);
    }
}

TEST(ColorQuantizer, OrderedDitheringKeepsTheAverageOfAnAreaAndLeavesExactColoursAlone) {
    const Image grey = image(64, 16, [](int x, int) { return std::vector<uint8_t>{(uint8_t)(x * 4), (uint8_t)(x * 4), (uint8_t)(x * 4), 255}; });
    // Mean distance between the 4 x 4 block averages of the source and of the quantised image,
    // over the blocks whose average lies between the darkest and the lightest entry (no mix of
    // entries reaches the others).
    const auto blockError = [&](const PalettedFrame& f) {
        const auto [darkest, lightest] = std::minmax_element(f.palette.begin(), f.palette.end());
        double total = 0;
        int blocks = 0;
        for (int by = 0; by < grey.height; by += 4)
            for (int bx = 0; bx < grey.width; bx += 4) {
                double source = 0, drawn = 0;
                for (int y = by; y < by + 4; ++y)
                    for (int x = bx; x < bx + 4; ++x) {
                        const size_t i = (size_t)y * (size_t)grey.width + (size_t)x;
                        source += grey.rgba[i * 4] / 16.0;
                        drawn += f.palette[(size_t)f.indices[i] * 3] / 16.0;
                    }
                if (source < *darkest || source > *lightest) continue;
                total += std::fabs(source - drawn);
                ++blocks;
            }
        EXPECT_GT(blocks, 8);
        return total / blocks;
    };
    const PalettedFrame nearest = quantizeFrame(grey.rgba.data(), grey.width, grey.height, 4);
    const PalettedFrame dithered = quantizeFrame(grey.rgba.data(), grey.width, grey.height, 4, Dither::Ordered);
    ASSERT_EQ(nearest.entries(), 4);
    EXPECT_EQ(dithered.palette, nearest.palette);
    EXPECT_GT(blockError(nearest), 8.0);
    EXPECT_LT(blockError(dithered), blockError(nearest) / 3.0);
    EXPECT_EQ(dithered.maxError, measuredError(grey, dithered));

    const Image few = image(8, 8, [](int x, int y) { return std::vector<uint8_t>{(uint8_t)(x * 30), (uint8_t)(y * 30), 7, 255}; });
    const PalettedFrame exact = quantizeFrame(few.rgba.data(), 8, 8, 256, Dither::Ordered);
    EXPECT_EQ(exact.maxError, 0);
    EXPECT_EQ(exact.indices, quantizeFrame(few.rgba.data(), 8, 8).indices);
}

// SpriteExporter parts that need no GL context: row flipping, the straight-alpha conversion of
// read-back pixels, the image-size bound (refused before anything is drawn or allocated, which
// is why no context is needed here) and PNG writes that fail. PNGs are read back with stb_image.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "exporters/SpriteExporter.h"
#include "support/TestSupport.h"

using tavi::exporters::SpriteExporter;

TEST(SpriteRows, FlipSwapsRowsAndLeavesTheMiddleOfAnOddHeightInPlace) {
    for (int height : {1, 2, 3, 4}) {
        SCOPED_TRACE(height);
        const int width = 2;
        std::vector<uint8_t> px;
        for (int r = 0; r < height; ++r)
            for (int k = 0; k < width * 4; ++k) px.push_back((uint8_t)(r * 10 + k));
        std::vector<uint8_t> flipped = px;
        SpriteExporter::flipVertically(flipped, width, height);
        for (int r = 0; r < height; ++r)
            for (int k = 0; k < width * 4; ++k)
                EXPECT_EQ(flipped[(size_t)(r * width * 4 + k)], px[(size_t)((height - 1 - r) * width * 4 + k)]);
    }
}

TEST(SpriteAlpha, PremultipliedPixelsBecomeStraightAlpha) {
    const struct {
        std::array<uint8_t, 4> in, out;
    } cases[] = {
        {{200, 100, 50, 255}, {200, 100, 50, 255}},  // opaque: unchanged
        {{100, 50, 25, 128}, {199, 100, 50, 128}},   // (200, 100, 50) at half alpha
        {{255, 255, 255, 128}, {255, 255, 255, 128}},  // sums above one are clamped
        {{1, 0, 0, 1}, {255, 0, 0, 1}},
        {{30, 20, 10, 0}, {0, 0, 0, 0}},  // light added over nothing has no coverage
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> px(c.in.begin(), c.in.end());
        SpriteExporter::unpremultiply(px);
        EXPECT_EQ(std::vector<uint8_t>(c.out.begin(), c.out.end()), px) << (int)c.in[0] << "," << (int)c.in[3];
    }
}

TEST(SpriteSizeLimit, ImagesAboveOneGibibyteAreRefusedBeforeAnythingIsDrawn) {
    qvtest::TempDir dir;
    const std::string path = dir.str() + "/big.png";
    int draws = 0, frames = 0;
    const auto draw = [&draws](const mg_mat4&) { ++draws; };
    const auto onFrame = [&frames](int) { ++frames; };
    const mg_mat4 vp = mg_mat4_identity();
    SpriteExporter exporter;
    qvtest::StderrCapture err;

    EXPECT_FALSE(exporter.exportStrip(path, 2048, 128, false, vp, onFrame, draw));  // 2^31 bytes
    EXPECT_FALSE(exporter.exportStrip(path, 2048, 128, true, vp, onFrame, draw));   // 12 x 11 cells
    EXPECT_EQ(exporter.exportPng(path, 16385, vp, draw).message(), "image too large");
    std::vector<uint8_t> cell;
    EXPECT_FALSE(exporter.renderCell(1 << 20, vp, draw, cell));
    EXPECT_FALSE(exporter.writePng(path, 1 << 16, 1 << 16, {}));
    EXPECT_FALSE(exporter.checkImageSize((int64_t)128 * 2048, (int64_t)8 * 2048));  // the largest sheet
    EXPECT_TRUE(exporter.checkImageSize(16384, 16384));                            // exactly 1 GiB
    EXPECT_EQ(exporter.checkImageSize(0, 16).message(), "invalid image size");

    EXPECT_EQ(draws, 0);
    EXPECT_EQ(frames, 0);
    EXPECT_TRUE(cell.empty());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(exporter.framebuffer().fbo, 0u);
    const std::string log = err.text();
    EXPECT_NE(log.find("[ERROR][SpriteExporter] Image too large to export: 262144x2048 pixels (limit 1024 MiB)"),
              std::string::npos)
        << log;
}

TEST(SpritePng, WritesAreReadBackAndFailedWritesAreReported) {
    qvtest::TempDir dir;
    SpriteExporter exporter;
    const std::vector<uint8_t> px = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 255};
    qvtest::StderrCapture err;

    const std::string good = dir.str() + "/sheet.png";
    ASSERT_TRUE(exporter.writePng(good, 2, 2, px));
    int w = 0, h = 0, n = 0;
    stbi_uc* back = stbi_load(good.c_str(), &w, &h, &n, 4);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 16), px);
    stbi_image_free(back);

    // The encoder ignores write errors; a full disk must still fail the export.
    const std::string missing = dir.str() + "/no/such/folder/sheet.png";
    for (const std::string& path : {std::string("/dev/full"), missing}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(exporter.writePng(path, 2, 2, px).message(), "could not write the file");
        EXPECT_NE(err.text().find("[ERROR][SpriteExporter] Failed to write PNG: " + path), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_FALSE(exporter.writePng(good, 2, 2, {1, 2, 3}));  // fewer bytes than the image needs
    const std::string log = err.text();
    EXPECT_NE(log.find("[INFO ][SpriteExporter] Batch exported: " + good + " (2x2)"), std::string::npos) << log;
}

/*
 * Tests the BLP decoder on files made in memory: what it rejects and with which message, and which
 * pixels it returns for palette and DXT data. Broken files usually start as a valid one from
 * BlpBuilder with header values overridden or bytes cut off. The helpers make the pixels and
 * derive what must come back, since a format may be unable to hold an alpha value or the colour of
 * a clear pixel. Decoding runs under a stderr capture, so expected errors stay out of the test
 * output.
 */
#include "wow/BlpTexture.h"

#include <gtest/gtest.h>

#include <string>

#include "builders/BlpBuilder.h"
#include "support/TestSupport.h"
#include "wow/DxtDecoder.h"

using kesto::wow::BlpImage;
using kesto::wow::decodeBlp;
using kesto::wow::DxtDecoder;
using qvtest::BlpBuilder;
using qvtest::DxtFormat;

namespace {

// Decodes with stderr captured; `log` receives the error lines only.
std::optional<BlpImage> decodeQuietly(const std::vector<uint8_t>& bytes, std::string* log = nullptr) {
    qvtest::StderrCapture cap;
    std::optional<BlpImage> img = decodeBlp(bytes);
    if (log) {
        *log = "";
        const std::string all = cap.text();
        size_t start = 0;
        while (start < all.size()) {
            size_t end = all.find('\n', start);
            // The last line may lack a line break; it is then taken up to the end of the text, and
            // start = end + 1 still ends the loop.
            if (end == std::string::npos) end = all.size();
            const std::string line = all.substr(start, end - start);
            if (line.rfind("[ERROR]", 0) == 0) *log += line + "\n";
            start = end + 1;
        }
    }
    return img;
}

// A 4 x 3 image with distinct colours and a spread of alphas; `alphaStep` keeps the alphas
// representable at the depth under test (17 for 4-bit, 255 for 1-bit).
std::vector<uint8_t> testPixels(uint32_t w, uint32_t h, int alphaStep) {
    // Red wraps after pixel 12 (13 * 20 = 260, stored as 4). With step 17 the alphas of the first
    // 16 pixels are 0, 17 and so on up to 255, the values a 4-bit alpha expands to.
    std::vector<uint8_t> px;
    for (uint32_t i = 0; i < w * h; ++i) {
        px.push_back(static_cast<uint8_t>(i * 20));
        px.push_back(static_cast<uint8_t>(255 - i * 10));
        px.push_back(static_cast<uint8_t>(i * 7 + 3));
        px.push_back(static_cast<uint8_t>((i * alphaStep) % 256));
    }
    return px;
}

std::vector<uint8_t> opaque(std::vector<uint8_t> px) {
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    return px;
}

// Flat 4 x 4 blocks of colours every decoder reproduces exactly (0 and 255 channels), with
// a diagonal pattern of clear pixels.
std::vector<uint8_t> blockyPixels(uint32_t w, uint32_t h) {
    static const uint8_t colours[4][3] = {{255, 255, 255}, {255, 0, 0}, {0, 0, 255}, {0, 255, 0}};
    std::vector<uint8_t> px;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // Blocks step through the colours along both axes: pixel (9, 5) lies in block (2, 1),
            // so b = 3. Each block then holds one colour plus clear pixels, which two endpoints
            // can represent exactly.
            const uint32_t b = (x / 4 + y / 4) % 4;
            const bool clear = (x + y) % 3 == 0;
            px.insert(px.end(), colours[b], colours[b] + 3);
            px.push_back(clear ? 0 : 255);
        }
    return px;
}

}  // namespace

TEST(BlpTexture, RejectsBadFilesWithOneError) {
    // A palette file is a 148-byte header, 256 palette entries of 4 bytes and then mip 0 at offset
    // 148 + 1024 = 1172. For 4 x 3 pixels with 8-bit alpha the mip holds 12 indices and 12 alphas,
    // so a claimed size of 25 is one byte too many.
    const std::vector<uint8_t> good = BlpBuilder::palette(4, 3, testPixels(4, 3, 17), 8).build();
    std::vector<uint8_t> tooShort(147, 0);
    std::vector<uint8_t> headerOnly = good;
    headerOnly.resize(148);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string error;
    } cases[] = {
        {"empty", {}, "File too small for BLP header (0 bytes)"},
        {"147 bytes", tooShort, "File too small for BLP header (147 bytes)"},
        {"148-byte palette file", headerOnly, "File too small for palette"},
        {"signature", BlpBuilder::palette(4, 3, testPixels(4, 3, 17), 8).magic("BLP1").build(),
         "Invalid BLP signature"},
        {"uncompressed", BlpBuilder::palette(4, 3, testPixels(4, 3, 17), 8).encoding(3).build(),
         "Unsupported BLP encoding: 3"},
        {"encoding 0", BlpBuilder::palette(4, 3, testPixels(4, 3, 17), 8).encoding(0).build(),
         "Unsupported BLP encoding: 0"},
        {"palette mip past the end", BlpBuilder::palette(4, 3, testPixels(4, 3, 17), 8).mip0(1172, 25).build(),
         "Invalid mip 0 data"},
        {"palette mip offset wraps", BlpBuilder::palette(4, 3, testPixels(4, 3, 17), 8).mip0(0xFFFFFFFFu, 24).build(),
         "Invalid mip 0 data"},
        {"palette mip empty", BlpBuilder::palette(4, 3, testPixels(4, 3, 17), 8).mip0(1172, 0).build(),
         "Invalid mip 0 data"},
        {"dxt mip past the end", BlpBuilder::dxt(DxtFormat::Dxt1, 4, 4, opaque(testPixels(4, 4, 0))).mip0(1200, 8).build(),
         "Invalid DXT mip 0 data"},
        {"dxt mip empty", BlpBuilder::dxt(DxtFormat::Dxt1, 4, 4, opaque(testPixels(4, 4, 0))).mip0(1172, 0).build(),
         "Invalid DXT mip 0 data"},
        {"dxt zero width", BlpBuilder::dxt(DxtFormat::Dxt1, 4, 4, opaque(testPixels(4, 4, 0))).dimensions(0, 4).build(),
         "DXT decompression failed"},
        {"huge dxt", BlpBuilder::dxt(DxtFormat::Dxt5, 4, 4, testPixels(4, 4, 17)).dimensions(65536, 65536).build(),
         "BLP image too large: 65536x65536 (the limit is 268435456 bytes of pixels)"},
        {"just above the limit", BlpBuilder::palette(4, 3, testPixels(4, 3, 17), 8).dimensions(8192, 8193).build(),
         "BLP image too large: 8192x8193 (the limit is 268435456 bytes of pixels)"},
    };
    // Some cases guard the arithmetic. Offset 0xFFFFFFFF plus 24 would be 23 in 32 bits and look
    // valid, and 65536 x 65536 x 4 would be 0. The limit equals 8192 x 8192 x 4 bytes, so 8192 x
    // 8193 is one row over it.
    for (const auto& c : cases) {
        std::string log;
        EXPECT_FALSE(decodeQuietly(c.bytes, &log).has_value()) << c.what;
        EXPECT_EQ(log, "[ERROR][BlpTexture] " + c.error + "\n") << c.what;
    }
}

// Each alpha depth round-trips pixels whose alpha it can hold.
TEST(BlpTexture, PaletteImagesAtEveryAlphaDepth) {
    // Fifteen pixels leave the last packed alpha byte partly used, both at 4 bits (8 bytes have
    // room for 16) and at 1 bit (2 bytes have room for 16).
    const struct {
        int bits;
        int alphaStep;
    } cases[] = {{8, 23}, {4, 17}, {1, 255}, {0, 0}};
    for (const auto& c : cases) {
        std::vector<uint8_t> px = testPixels(5, 3, c.alphaStep);
        // Step 255 gives 0, 255, 254 and so on modulo 256, which one bit cannot hold, so the
        // alphas are replaced by alternating 0 and 255.
        if (c.bits == 1)
            for (size_t i = 3; i < px.size(); i += 4) px[i] = (i / 4) % 2 ? 255 : 0;
        const std::vector<uint8_t> expected = c.bits == 0 ? opaque(px) : px;
        const std::optional<BlpImage> img = decodeQuietly(BlpBuilder::palette(5, 3, px, c.bits).build());
        ASSERT_TRUE(img.has_value()) << c.bits;
        EXPECT_EQ(img->width, 5u);
        EXPECT_EQ(img->height, 3u);
        EXPECT_EQ(img->rgba, expected) << "alpha bits " << c.bits;
    }
}

// Missing alpha bytes read as opaque; missing index bytes leave the pixel transparent black.
TEST(BlpTexture, PaletteWithShortMip) {
    const std::vector<uint8_t> px = testPixels(4, 3, 17);
    const std::optional<BlpImage> indicesOnly = decodeQuietly(BlpBuilder::palette(4, 3, px, 8).mip0(1172, 12).build());
    ASSERT_TRUE(indicesOnly.has_value());
    EXPECT_EQ(indicesOnly->rgba, opaque(px));

    // Three alpha bytes at 4 bits per pixel cover six pixels, so pixels 0 to 5 keep their alpha
    // and 6 to 11 become 255.
    const std::optional<BlpImage> halfAlpha = decodeQuietly(BlpBuilder::palette(4, 3, px, 4).mip0(1172, 12 + 3).build());
    ASSERT_TRUE(halfAlpha.has_value());
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(halfAlpha->rgba[i * 4 + 3], i < 6 ? px[i * 4 + 3] : 255) << i;

    // Five indices colour the first five pixels, 5 * 4 = 20 bytes, and these are opaque because
    // the mip ends before the alpha.
    const std::optional<BlpImage> fewIndices = decodeQuietly(BlpBuilder::palette(4, 3, px, 8).mip0(1172, 5).build());
    ASSERT_TRUE(fewIndices.has_value());
    ASSERT_EQ(fewIndices->rgba.size(), 48u);
    for (size_t i = 0; i < 48; ++i) EXPECT_EQ(fewIndices->rgba[i], i < 20 ? opaque(px)[i] : 0) << i;
}

// Encoded images of exactly representable colours come back unchanged through the file.
TEST(BlpTexture, DxtImagesRoundTrip) {
    for (DxtFormat format : {DxtFormat::Dxt1, DxtFormat::Dxt3, DxtFormat::Dxt5}) {
        // 10 x 7 needs 3 x 2 blocks, the right column 2 pixels wide and the bottom row 3 high, so
        // partial blocks are covered too.
        std::vector<uint8_t> px = blockyPixels(10, 7);
        if (format == DxtFormat::Dxt1)
            for (size_t i = 0; i < px.size(); i += 4)
                if (px[i + 3] == 0) px[i] = px[i + 1] = px[i + 2] = 0;  // DXT1 clear pixels are black
        const std::optional<BlpImage> img = decodeQuietly(BlpBuilder::dxt(format, 10, 7, px).build());
        ASSERT_TRUE(img.has_value()) << static_cast<int>(format);
        EXPECT_EQ(img->width, 10u);
        EXPECT_EQ(img->height, 7u);
        EXPECT_EQ(img->rgba, px) << static_cast<int>(format);
    }
}

// alphaSize 8 with preferredFormat 7 is DXT5, alphaSize 4 or 8 otherwise DXT3, else DXT1.
TEST(BlpTexture, DxtFormatChoice) {
    // 8 x 8 pixels are four blocks: 64 bytes for DXT3 and DXT5 at 16 each, while DXT1 needs just
    // the first 32.
    std::vector<uint8_t> blocks;
    for (uint8_t i = 0; i < 64; ++i) blocks.push_back(static_cast<uint8_t>(i * 37 + 11));
    const uint8_t* d = blocks.data();
    const std::vector<uint8_t> dxt1 = DxtDecoder::decompressDxt1(d, blocks.size(), 8, 8);
    const std::vector<uint8_t> dxt3 = DxtDecoder::decompressDxt3(d, blocks.size(), 8, 8);
    const std::vector<uint8_t> dxt5 = DxtDecoder::decompressDxt5(d, blocks.size(), 8, 8);
    // If these formats gave equal pixels here, a wrong choice between them could pass unnoticed
    // below.
    ASSERT_NE(dxt1, dxt3);
    ASSERT_NE(dxt3, dxt5);
    const struct {
        uint8_t alphaSize, preferred;
        const std::vector<uint8_t>* expected;
    } cases[] = {{8, 7, &dxt5}, {8, 1, &dxt3}, {4, 7, &dxt3}, {4, 0, &dxt3}, {1, 7, &dxt1}, {0, 7, &dxt1}, {2, 0, &dxt1}};
    // The builder is told Dxt1 each time, so only the two header fields set afterwards can change
    // the choice.
    for (const auto& c : cases) {
        const std::optional<BlpImage> img = decodeQuietly(
            BlpBuilder::dxtBlocks(DxtFormat::Dxt1, 8, 8, blocks).alphaSize(c.alphaSize).preferredFormat(c.preferred).build());
        ASSERT_TRUE(img.has_value());
        EXPECT_EQ(img->rgba, *c.expected) << int(c.alphaSize) << "/" << int(c.preferred);
    }
}

// Every prefix of good files decodes or fails cleanly (run under the sanitizers too).
TEST(BlpTexture, TruncationLoop) {
    const std::vector<std::vector<uint8_t>> files = {
        BlpBuilder::palette(6, 5, testPixels(6, 5, 17), 8).build(),
        BlpBuilder::palette(6, 5, testPixels(6, 5, 17), 1).build(),
        BlpBuilder::dxt(DxtFormat::Dxt5, 9, 6, testPixels(9, 6, 17)).build(),
        BlpBuilder::dxt(DxtFormat::Dxt1, 9, 6, testPixels(9, 6, 255)).build(),
    };
    qvtest::StderrCapture quiet;
    for (const std::vector<uint8_t>& file : files) {
        for (size_t n = 0; n <= file.size(); ++n) {
            // The prefix is a vector of its own with n bytes, so a read beyond it shows up under
            // the sanitizers instead of landing in the full file.
            const std::vector<uint8_t> prefix(file.begin(), file.begin() + static_cast<long>(n));
            const std::optional<BlpImage> img = decodeBlp(prefix);
            if (img) {
                EXPECT_EQ(img->rgba.size(), static_cast<size_t>(img->width) * img->height * 4);
            }
            // The uncut file must decode, which keeps the loop from passing when everything is
            // refused.
            if (n == file.size()) {
                EXPECT_TRUE(img.has_value());
            }
        }
    }
}

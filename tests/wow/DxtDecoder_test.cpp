/*
 * Tests the three DXT decoders on blocks whose results can be worked out on paper. A test chooses
 * endpoints and per-pixel indices, packs them into a block, decodes it and looks at single pixels.
 * White, black and one middle colour are enough to tell the colour palettes apart, and the alpha
 * tests keep the colour part fixed. The later tests cover partial blocks, too little data and
 * sizes over the limit.
 */
#include "wow/DxtDecoder.h"

#include <gtest/gtest.h>

#include <array>

#include "builders/BlpBuilder.h"

using kesto::wow::DxtDecoder;
using qvtest::dxt1Block;
using qvtest::dxt3Block;
using qvtest::dxt5Block;

namespace {

using Rgba = std::array<int, 4>;

// width must be that of the decoded image, as its rows follow each other without padding. The
// bytes become int so that a failure prints them as numbers.
Rgba pixel(const std::vector<uint8_t>& img, uint32_t width, uint32_t x, uint32_t y) {
    const size_t i = (static_cast<size_t>(y) * width + x) * 4;
    return {img[i], img[i + 1], img[i + 2], img[i + 3]};
}

// Sixteen 2-bit colour indices, all equal to `index`, except pixel `at` which gets `other`.
uint32_t colourIndices(uint32_t index, int at = -1, uint32_t other = 0) {
    // Pixel i takes bits 2i and 2i + 1, counted row by row from the top left; index 2 everywhere
    // gives 0xAAAAAAAA. With at = -1 no pixel is replaced.
    uint32_t v = 0;
    for (int i = 0; i < 16; ++i) v |= (i == at ? other : index) << (2 * i);
    return v;
}

constexpr uint16_t WHITE = 0xFFFF;
constexpr uint16_t BLACK = 0x0000;
constexpr uint16_t MID = (16 << 11) | (32 << 5) | 16;  // 5-bit 16, 6-bit 32

}  // namespace

// Endpoint expansion truncates (v * 255 / 31), the interpolated colours round by +1 before the
// division by 3, and c0 <= c1 switches DXT1 to three colours with a transparent fourth.
TEST(DxtDecoder, Dxt1ColourPalettes) {
    // Between white and black, index 2 is (2 * 255 + 0 + 1) / 3 = 170 and index 3 is (255 + 0 + 1)
    // / 3 = 85. For MID and black, index 2 gives (2 * 131 + 1) / 3 = 87 in red. In three-colour
    // mode index 2 is the plain average, (0 + 255) / 2 = 127.
    struct Case {
        const char* what;
        uint16_t c0, c1;
        uint32_t index;
        Rgba expected;
    } cases[] = {
        {"white endpoint", WHITE, BLACK, 0, {255, 255, 255, 255}},
        {"black endpoint", WHITE, BLACK, 1, {0, 0, 0, 255}},
        {"two thirds", WHITE, BLACK, 2, {170, 170, 170, 255}},
        {"one third", WHITE, BLACK, 3, {85, 85, 85, 255}},
        {"truncating expansion", MID, BLACK, 0, {131, 129, 131, 255}},
        {"four-colour rounding", MID, BLACK, 2, {87, 86, 87, 255}},
        {"c0 = c1 averages", MID, MID, 2, {131, 129, 131, 255}},
        {"c0 = c1 index 3 transparent", MID, MID, 3, {0, 0, 0, 0}},
        {"c0 < c1 half way", BLACK, WHITE, 2, {127, 127, 127, 255}},
        {"c0 < c1 index 3 transparent", BLACK, WHITE, 3, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> block = dxt1Block(c.c0, c.c1, colourIndices(c.index));
        const std::vector<uint8_t> img = DxtDecoder::decompressDxt1(block.data(), block.size(), 4, 4);
        ASSERT_EQ(img.size(), 64u);
        EXPECT_EQ(pixel(img, 4, 3, 3), c.expected) << c.what;
    }
}

TEST(DxtDecoder, Dxt3And5AlwaysUseFourColours) {
    // Black before white would select three colours in DXT1 and make index 3 transparent. Here
    // index 3 must still be a mix, (0 + 2 * 255 + 1) / 3 = 170, and the alpha inputs are chosen to
    // give 255.
    const std::vector<uint8_t> b3 = dxt3Block(~0ull, BLACK, WHITE, colourIndices(3));
    const std::vector<uint8_t> b5 = dxt5Block(255, 255, 0, BLACK, WHITE, colourIndices(3));
    EXPECT_EQ(pixel(DxtDecoder::decompressDxt3(b3.data(), b3.size(), 4, 4), 4, 0, 0), (Rgba{170, 170, 170, 255}));
    EXPECT_EQ(pixel(DxtDecoder::decompressDxt5(b5.data(), b5.size(), 4, 4), 4, 0, 0), (Rgba{170, 170, 170, 255}));
}

TEST(DxtDecoder, Dxt3ExplicitAlphaInPixelOrder) {
    uint64_t nibbles = 0;
    for (int i = 0; i < 16; ++i) nibbles |= static_cast<uint64_t>(i) << (4 * i);  // pixel i has nibble i
    const std::vector<uint8_t> block = dxt3Block(nibbles, WHITE, BLACK, colourIndices(0));
    const std::vector<uint8_t> img = DxtDecoder::decompressDxt3(block.data(), block.size(), 4, 4);
    // A nibble n expands to n * 17, so 0 stays 0 and 15 becomes 255; pixel i sits at column i % 4,
    // row i / 4.
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(pixel(img, 4, i % 4, i / 4)[3], static_cast<int>(i * 17)) << i;
}

TEST(DxtDecoder, Dxt5AlphaPalettes) {
    // a0 > a1 selects eight values between the endpoints; otherwise, equality included, there are
    // six, and indices 6 and 7 mean 0 and 255.
    struct Case {
        const char* what;
        uint8_t a0, a1;
        uint64_t index;
        int expected;
    } cases[] = {
        {"eight-value a0", 200, 50, 0, 200},
        {"eight-value a1", 200, 50, 1, 50},
        {"eight-value index 2", 200, 50, 2, 179},  // (6*200 + 50 + 3) / 7
        {"eight-value index 7", 200, 50, 7, 71},   // (200 + 6*50 + 3) / 7
        {"six-value index 2", 50, 200, 2, 80},     // (4*50 + 200 + 2) / 5
        {"six-value index 5", 50, 200, 5, 170},    // (50 + 4*200 + 2) / 5
        {"a0 = a1 index 6 is 0", 90, 90, 6, 0},
        {"a0 = a1 index 7 is 255", 90, 90, 7, 255},
        {"a0 = a1 index 3", 90, 90, 3, 90},
    };
    for (const Case& c : cases) {
        uint64_t indices = 0;
        for (int i = 0; i < 16; ++i) indices |= c.index << (3 * i);
        const std::vector<uint8_t> block = dxt5Block(c.a0, c.a1, indices, WHITE, BLACK, colourIndices(0));
        const std::vector<uint8_t> img = DxtDecoder::decompressDxt5(block.data(), block.size(), 4, 4);
        EXPECT_EQ(pixel(img, 4, 2, 1)[3], c.expected) << c.what;
    }
    // The 48 index bits run across byte boundaries: pixel 5 uses bits 15..17.
    const std::vector<uint8_t> block = dxt5Block(200, 50, uint64_t{7} << 15, WHITE, BLACK, colourIndices(0));
    const std::vector<uint8_t> img = DxtDecoder::decompressDxt5(block.data(), block.size(), 4, 4);
    // Only pixel 5, at (1, 1), has index 7; its neighbours 4 and 6 must keep index 0 and so read
    // a0 = 200.
    EXPECT_EQ(pixel(img, 4, 1, 1)[3], 71);
    EXPECT_EQ(pixel(img, 4, 0, 1)[3], 200);
    EXPECT_EQ(pixel(img, 4, 2, 1)[3], 200);
}

// A 2 x 2 image is one block of which only the top-left four pixels are used; a 5 x 3 image
// has two partial blocks side by side.
TEST(DxtDecoder, PartialBlocks) {
    // Pixel (x, y) of the block has index (x + y) % 4 except the ones set below.
    uint32_t idx = 0;
    for (int i = 0; i < 16; ++i) idx |= static_cast<uint32_t>((i % 4 + i / 4) % 4) << (2 * i);
    const std::vector<uint8_t> block = dxt1Block(WHITE, BLACK, idx);
    // The block still has four pixels per row, so (0, 1) is pixel 4 with index 1. Stepping by the
    // image width would read pixel 2 and give 170 instead of black.
    const std::vector<uint8_t> two = DxtDecoder::decompressDxt1(block.data(), block.size(), 2, 2);
    ASSERT_EQ(two.size(), 16u);
    EXPECT_EQ(pixel(two, 2, 0, 0), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(pixel(two, 2, 1, 0), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(pixel(two, 2, 0, 1), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(pixel(two, 2, 1, 1), (Rgba{170, 170, 170, 255}));

    std::vector<uint8_t> blocks = dxt1Block(WHITE, WHITE, colourIndices(0));
    const std::vector<uint8_t> second = dxt1Block(WHITE, BLACK, colourIndices(1, 8, 2));  // pixel (0, 2): index 2
    blocks.insert(blocks.end(), second.begin(), second.end());
    // Image column 4 is column 0 of the second block, black at index 1 except in row 2, where
    // index 2 gives 170.
    const std::vector<uint8_t> five = DxtDecoder::decompressDxt1(blocks.data(), blocks.size(), 5, 3);
    ASSERT_EQ(five.size(), 5u * 3u * 4u);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(pixel(five, 5, x, y), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(pixel(five, 5, 4, 0), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(pixel(five, 5, 4, 1), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(pixel(five, 5, 4, 2), (Rgba{170, 170, 170, 255}));
}

// Blocks that do not fit in the data stay transparent black; the size is always w * h * 4.
TEST(DxtDecoder, TruncatedDataLeavesTransparentBlack) {
    // The same bytes serve all three decoders: read as DXT1 they start with endpoints 0xFFFF and 0
    // and zero indices, read as DXT3 with alpha nibbles of 15. Pixel 0 is therefore opaque
    // whenever a whole block fits.
    std::vector<uint8_t> data = dxt5Block(255, 255, 0, WHITE, BLACK, colourIndices(0));
    data.resize(data.size() + 15, 0xAB);  // a partial second block
    const struct {
        const char* what;
        std::vector<uint8_t> (*decode)(const uint8_t*, size_t, uint32_t, uint32_t);
        size_t size;
        size_t firstBlockEnds;
    } cases[] = {
        {"dxt1", DxtDecoder::decompressDxt1, 15, 8},
        {"dxt3", DxtDecoder::decompressDxt3, 31, 16},
        {"dxt5", DxtDecoder::decompressDxt5, 31, 16},
        {"dxt5 no data", DxtDecoder::decompressDxt5, 0, 0},
    };
    // 8 x 4 pixels need two blocks, and each size except the zero one is a single byte short of
    // that.
    for (const auto& c : cases) {
        const std::vector<uint8_t> img = c.decode(data.data(), c.size, 8, 4);
        ASSERT_EQ(img.size(), 8u * 4u * 4u) << c.what;
        EXPECT_EQ(pixel(img, 8, 0, 0)[3], c.firstBlockEnds ? 255 : 0) << c.what;
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 4; x < 8; ++x) EXPECT_EQ(pixel(img, 8, x, y), (Rgba{0, 0, 0, 0})) << c.what;
    }
    EXPECT_EQ(DxtDecoder::decompressDxt1(nullptr, 100, 4, 4), std::vector<uint8_t>(64, 0));
}

TEST(DxtDecoder, RefusesImagesAboveTheLimit) {
    const std::vector<uint8_t> block = dxt1Block(WHITE, BLACK, 0);
    // 8193 x 8192 x 4 = 268468224 is over the limit of 268435456 bytes, and the byte count of the
    // second size does not even fit in 64 bits. An empty vector marks a refused size, unlike the
    // zero-filled image returned for missing data.
    EXPECT_TRUE(DxtDecoder::decompressDxt1(block.data(), block.size(), 8193, 8192).empty());
    EXPECT_TRUE(DxtDecoder::decompressDxt5(block.data(), block.size(), 0xFFFFFFFFu, 0xFFFFFFFFu).empty());
    EXPECT_TRUE(DxtDecoder::decompressDxt3(block.data(), block.size(), 0, 5).empty());
}

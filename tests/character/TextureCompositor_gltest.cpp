// TextureCompositor::compose against an archive of palette BLPs (lossless, so every decoded
// pixel is known): the composed atlas is compared pixel by pixel with an image the test
// builds itself, and the uploaded texture with the CPU copy.
#include "character/TextureCompositor.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "builders/BlpBuilder.h"
#include "builders/MpqBuilder.h"
#include "support/TestSupport.h"
#include "wow/MpqChain.h"

using kesto::character::CharRegion;
using kesto::character::TextureCompositor;
using Pixel = std::array<uint8_t, 4>;

namespace {

// Signed like the loop counters it bounds. Products that size or index a buffer are widened to
// size_t first.
constexpr int N = TextureCompositor::ATLAS_SIZE;

// Holds w * h pixels row by row, four bytes each in the order red, green, blue, alpha. at() does
// no range check, so callers must keep 0 <= x < w and 0 <= y < h.
struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    Pixel at(int x, int y) const {
        const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

// Calls f row by row with x running fastest, the order in which Image::at() indexes. Swapping the
// loops would transpose the picture.
Image paint(int w, int h, const std::function<Pixel(int, int)>& f) {
    Image img{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Pixel p = f(x, y);
            img.rgba.insert(img.rgba.end(), p.begin(), p.end());
        }
    return img;
}

// A palette index is one byte, so an image survives this unchanged only while it has at most 256
// different colours.
std::vector<uint8_t> blp(const Image& img) { return qvtest::BlpBuilder::palette(img.w, img.h, img.rgba, 8).build(); }

// 256 colours: the position inside each 16 x 16 tile.
const Image BASE =
    paint(256, 256, [](int x, int y) { return Pixel{uint8_t(x % 16 * 16), uint8_t(y % 16 * 16), 200, 255}; });
const Image ARM =
    paint(128, 64, [](int x, int y) { return Pixel{uint8_t(255 - x % 8 * 16), uint8_t(y % 8 * 16), 7, 255}; });
// Solid colours look the same at any scale, so a wrong pixel from one of these points to region or
// order, not to sampling.
const Image RED = paint(4, 4, [](int, int) { return Pixel{255, 0, 0, 255}; });
const Image GREEN = paint(4, 4, [](int, int) { return Pixel{0, 255, 0, 255}; });
const Image BLUE = paint(4, 4, [](int, int) { return Pixel{0, 0, 255, 255}; });
// The only source with partial alpha, so the only one whose result depends on what lies beneath
// it.
const Image GLASS = paint(2, 2, [](int, int) { return Pixel{0, 0, 255, 128}; });

class Compose : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body but still run TearDown, which then
    // gets the zero-initialised texture.
    void SetUp() override {
        ASSERT_TRUE(qvtest::MpqBuilder(dir.str() + "/texture.MPQ")
                        .add("Skin\\Base.blp", blp(BASE))
                        .add("Skin\\Arm.blp", blp(ARM))
                        .add("Skin\\Red.blp", blp(RED))
                        .add("Skin\\Green.blp", blp(GREEN))
                        .add("Skin\\Blue.blp", blp(BLUE))
                        .add("Skin\\Glass.blp", blp(GLASS))
                        .write());
        ASSERT_TRUE(chain.addArchive(dir.str() + "/texture.MPQ"));
    }
    void TearDown() override { mg_texture_destroy(&texture); }

    static std::string text(const Pixel& p) {
        std::string s;
        for (uint8_t c : p) s += (s.empty() ? "" : " ") + std::to_string(c);
        return s;
    }
    // First differing pixel, or "" when the atlas equals `expected`.
    static std::string firstDifference(const std::vector<uint8_t>& atlas,
                                       const std::function<Pixel(int, int)>& expected) {
        // Checked first because the loop below reads up to byte 512 * 512 * 4 - 1 = 1048575.
        if (atlas.size() != size_t(N) * N * 4) return "atlas has " + std::to_string(atlas.size()) + " bytes";
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x) {
                const uint8_t* p = &atlas[(size_t(y) * N + x) * 4];
                const Pixel got = {p[0], p[1], p[2], p[3]}, want = expected(x, y);
                if (got != want)
                    return "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + text(got) + ", expected " +
                           text(want);
            }
        return "";
    }

    qvtest::TempDir dir;
    kesto::wow::MpqChain chain;
    mg_texture_t texture = {};
};

}  // namespace

// The layers are added out of drawing order. Drawing goes by layer number, with insertion order
// breaking ties, so TorsoUpper is painted blue, then red, then green, and ends up green.
TEST_F(Compose, LayersLandInTheirRegionsInLayerOrder) {
    TextureCompositor c;
    c.setBaseSkin("Skin\\Base.blp");
    c.addLayer(CharRegion::ArmUpper, "Skin\\Arm.blp", 1);
    c.addLayer(CharRegion::TorsoUpper, "Skin\\Red.blp", 5);
    c.addLayer(CharRegion::TorsoUpper, "Skin\\Green.blp", 5);  // same number, added later: on top
    c.addLayer(CharRegion::TorsoUpper, "Skin\\Blue.blp", 2);   // lower number, added last: underneath
    c.addLayer(CharRegion::LegLower, "Skin\\Glass.blp", 3);
    // Region 12 has an empty rectangle, so this layer changes no pixel although it has the highest
    // number.
    c.addLayer(CharRegion(12), "Skin\\Red.blp", 9);  // loaded, no region
    c.addLayer(CharRegion::Foot, "Skin\\Missing.blp", 4);

    qvtest::StderrCapture err;
    texture = c.compose(chain);
    const std::string log = err.text();
    ASSERT_NE(texture.id, 0u);
    EXPECT_NE(log.find("[WARN ][TextureCompositor] Failed to load layer texture: Skin\\Missing.blp\n"),
              std::string::npos)
        << log;
    // The count is of the layers asked for: it includes the missing file and the one for region
    // 12.
    EXPECT_NE(log.find("[INFO ][TextureCompositor] Character atlas composed (512x512, 7 layers)\n"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("Red.blp"), std::string::npos) << "region 12's texture loads without a message\n" << log;

    auto expected = [](int x, int y) -> Pixel {
        const Pixel base = BASE.at(x / 2, y / 2);  // 256 x 256 over 512 x 512: 2 x 2 per pixel
        // ARM's 128 x 64 pixels fill a 256 x 128 rectangle, so the factor is 2 here as well.
        if (x < 256 && y < 128) return ARM.at(x / 2, y / 2);
        if (x >= 256 && y < 128) return {0, 0xFF, 0, 0xFF};
        if (x >= 256 && y >= 320 && y < 448) {
            // 128/255 of blue over the opaque base, each channel truncated.
            const int a = 128;
            // Over a base pixel of (240, 16, 200) this gives 240 * 127 / 255 = 119, 16 * 127 / 255
            // = 7 and (255 * 128 + 200 * 127) / 255 = 227.
            return {uint8_t(base[0] * (255 - a) / 255), uint8_t(base[1] * (255 - a) / 255),
                    uint8_t((255 * a + base[2] * (255 - a)) / 255), 255};
        }
        // The Foot region also ends here: its one layer failed to load, so the base skin stays
        // visible.
        return base;
    };
    EXPECT_EQ(firstDifference(c.atlasPixels(), expected), "");

    // The GPU texture holds the same pixels, clamped at the edges and linearly filtered.
    EXPECT_EQ(texture.width, N);
    EXPECT_EQ(texture.height, N);
    std::vector<uint8_t> gpu(size_t(N) * N * 4);
    glBindTexture(GL_TEXTURE_2D, texture.id);
    // With alignment 1 GL puts no padding between rows, so the read-back has the tightly packed
    // layout that the comparison with atlasPixels() needs.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, gpu.data());
    GLint wrapS = 0, wrapT = 0, minFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_TRUE(gpu == c.atlasPixels());
    EXPECT_EQ(wrapS, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(wrapT, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(minFilter, GL_LINEAR);

    // The compositor keeps its inputs until reset.
    EXPECT_EQ(c.getBaseSkin(), "Skin\\Base.blp");
    EXPECT_EQ(c.getLayers().size(), 7u);
}

// A base skin that fails to load costs only a warning: compose still returns a texture and draws
// the layers over a cleared atlas, whose pixels are 0 in alpha too.
TEST_F(Compose, MissingBaseLeavesTheAtlasTransparentWhereNoLayerDraws) {
    TextureCompositor c;
    c.setBaseSkin("Skin\\NoSuchSkin.blp");
    c.addLayer(CharRegion::Hand, "Skin\\Blue.blp", 1);
    qvtest::StderrCapture err;
    texture = c.compose(chain);
    ASSERT_NE(texture.id, 0u);
    EXPECT_NE(err.text().find("[WARN ][TextureCompositor] Failed to load base skin: Skin\\NoSuchSkin.blp\n"),
              std::string::npos);
    EXPECT_EQ(firstDifference(c.atlasPixels(),
                              [](int x, int y) {
                                  return x < 256 && y >= 256 && y < 320 ? Pixel{0, 0, 255, 255} : Pixel{0, 0, 0, 0};
                              }),
              "");

    // A second compose starts from a clear atlas: nothing of the first one stays.
    mg_texture_destroy(&texture);
    // Drops the missing base skin and the Hand layer. The first texture is destroyed before this
    // because the fixture holds one handle, and TearDown can free only the texture stored last.
    c.reset();
    c.addLayer(CharRegion::Foot, "Skin\\Green.blp", 1);
    texture = c.compose(chain);
    EXPECT_EQ(firstDifference(c.atlasPixels(),
                              [](int x, int y) {
                                  return x >= 256 && y >= 448 ? Pixel{0, 255, 0, 255} : Pixel{0, 0, 0, 0};
                              }),
              "");
}

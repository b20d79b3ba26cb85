// Supersampled cells under a real GL context: an opaque quad whose right edge crosses one
// pixel column. At 2x and 4x that column is partly covered — alpha between the model's and
// transparent — and keeps the model's colour once un-premultiplied (no dark fringe from the
// transparent black background); at 1x the edge stays hard. The image, the strip and the single
// cell go through the same render. The size limit applies to the enlarged render.
#include <gtest/gtest.h>

#include <glad/gl.h>
#include <stb_image.h>

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "builders/M2Builder.h"
#include "engine/M2Model.h"
#include "engine/ModelRenderer.h"
#include "exporters/SpriteExporter.h"
#include "support/TestSupport.h"

using tavi::exporters::SpriteExporter;

namespace {

constexpr int CELL = 16;
const std::array<int, 3> COLOUR = {200, 100, 50};

std::vector<uint8_t> readPng(const std::string& path, int& width) {
    int h = 0, n = 0;
    stbi_uc* data = stbi_load(path.c_str(), &width, &h, &n, 4);
    if (!data) return {};
    std::vector<uint8_t> px(data, data + (size_t)width * (size_t)h * 4);
    stbi_image_free(data);
    return px;
}

// Clip x from -0.5 to 0.55: the right edge lies 0.4 pixel into column 12 of a 16-pixel cell
// (column 12 spans clip 0.5 .. 0.625), rows 4 .. 11 covered.
std::optional<tavi::M2Model> edgeQuad() {
    qvtest::M2Builder b;
    b.name("Edge").bone(-1, {0, 0, 0}).submesh(0);
    for (const auto& c : {std::array<float, 2>{-0.5f, -0.5f}, {0.55f, -0.5f}, {0.55f, 0.5f}, {-0.5f, 0.5f}})
        b.vertex({c[0], 0.0f, c[1]}, {0, 1, 0}, {0.5f, 0.5f});  // file axes: world (x, y, 0) is (x, 0, y)
    b.triangle(0, 1, 2).triangle(0, 2, 3);
    b.texture(0, "edge.blp").renderFlags(0, 0).texUnit(0, 0, 0);
    return tavi::parseM2(b.build());
}

}  // namespace

TEST(Supersample, EdgePixelsArePartlyCoveredInTheModelsColour) {
    std::optional<tavi::M2Model> model = edgeQuad();
    ASSERT_TRUE(model);
    tavi::ModelRenderer renderer;
    mg_texture_t t = {};
    const std::array<uint8_t, 4> texel = {(uint8_t)COLOUR[0], (uint8_t)COLOUR[1], (uint8_t)COLOUR[2], 255};
    mg_texture_create(&t, 1, 1, 4, texel.data(), MG_FILTER_NEAREST, MG_WRAP_REPEAT);
    ASSERT_TRUE(renderer.load(*model, {std::make_shared<tavi::OwnedTexture>(t)}));
    const auto draw = [&renderer](const mg_mat4& vp) { renderer.draw(vp); };
    const mg_mat4 identity = mg_mat4_identity();

    qvtest::TempDir dir;
    SpriteExporter exporter;
    const struct {
        int k;
        int edgeAlpha;  // column 12: 0.4 covered, sampled at k x k points
    } cases[] = {{1, 0}, {2, 128}, {4, 128}};
    for (const auto& c : cases) {
        for (const char* operation : {"image", "strip", "cell"}) {
            SCOPED_TRACE(testing::Message() << c.k << "x " << operation);
            std::vector<uint8_t> px;
            int width = CELL, x0 = 0;
            const std::string file = dir.str() + "/" + operation + std::to_string(c.k) + ".png";
            if (std::string(operation) == "image") {
                ASSERT_TRUE(exporter.exportPng(file, CELL, identity, draw, c.k));
                px = readPng(file, width);
            } else if (std::string(operation) == "strip") {
                ASSERT_TRUE(exporter.exportStrip(file, CELL, 2, false, identity, {}, draw, c.k));
                px = readPng(file, width);
                x0 = CELL;  // the second frame
            } else {
                ASSERT_TRUE(exporter.renderCell(CELL, identity, draw, px, c.k));
            }
            ASSERT_EQ(px.size(), (size_t)width * CELL * 4);
            EXPECT_EQ(exporter.framebuffer().width, CELL * c.k);
            const auto at = [&](int x, int y) { return &px[((size_t)y * (size_t)width + (size_t)(x0 + x)) * 4]; };
            for (int y : {4, 8, 11}) {
                const uint8_t* inside = at(8, y);
                const uint8_t* edge = at(12, y);
                EXPECT_EQ(inside[3], 255);
                EXPECT_NEAR(inside[0], COLOUR[0], 2);
                EXPECT_NEAR(edge[3], c.edgeAlpha, 1) << "row " << y;
                if (c.edgeAlpha > 0) {
                    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(edge[ch], COLOUR[(size_t)ch], 3) << "channel " << ch;
                }
                EXPECT_EQ(at(13, y)[3], 0);
            }
            EXPECT_EQ(at(8, 3)[3], 0);  // above the quad
        }
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST(Supersample, TheSizeLimitAndTheFramebufferAreThoseOfTheEnlargedRender) {
    qvtest::TempDir dir;
    SpriteExporter exporter;
    int draws = 0;
    const auto draw = [&draws](const mg_mat4&) { ++draws; };
    const mg_mat4 identity = mg_mat4_identity();
    qvtest::StderrCapture err;
    // 8192 pixels is a valid image; at 4x it would be a 32768-pixel render (4 GiB).
    EXPECT_FALSE(exporter.exportPng(dir.str() + "/big.png", 8192, identity, draw, 4));
    EXPECT_FALSE(exporter.exportStrip(dir.str() + "/big_strip.png", 8192, 1, false, identity, {}, draw, 4));
    EXPECT_FALSE(exporter.exportPng(dir.str() + "/zero.png", 16, identity, draw, 0));
    EXPECT_EQ(draws, 0);
    EXPECT_EQ(exporter.framebuffer().fbo, 0u);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    const std::string log = err.text();
    EXPECT_NE(log.find("[ERROR][SpriteExporter] Image too large to export: 32768x32768 pixels"), std::string::npos)
        << log;
    EXPECT_NE(log.find("[ERROR][SpriteExporter] Invalid supersample factor: 0"), std::string::npos);
}

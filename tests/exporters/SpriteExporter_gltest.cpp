// SpriteExporter under a real GL context: strip and grid layouts, the cached framebuffer, and
// the transparency of exported PNGs for every blend mode of the model renderer, over nothing
// and over an opaque surface. Every PNG is read back with stb_image, not with our writer.
#include <gtest/gtest.h>

#include <glad/gl.h>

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
#include "support/ExportFixtures.h"
#include "support/TestSupport.h"

using qvtest::Png;
using qvtest::readPng;
using tavi::exporters::SpriteExporter;

namespace {

// The 2-step tolerance absorbs 8-bit rounding in blending and in the conversion back to straight
// alpha. EXPECT rather than ASSERT lets one bad pixel report all its wrong channels. x and y are
// pasted in several times, so pass expressions without side effects.
#define EXPECT_PIXEL(png, x, y, r, g, b, a)                                      \
    do {                                                                         \
        const uint8_t* c_ = (png).at(x, y);                                      \
        EXPECT_NEAR(c_[0], r, 2) << "red at " << (x) << "," << (y);              \
        EXPECT_NEAR(c_[1], g, 2) << "green at " << (x) << "," << (y);            \
        EXPECT_NEAR(c_[2], b, 2) << "blue at " << (x) << "," << (y);             \
        EXPECT_NEAR(c_[3], a, 2) << "alpha at " << (x) << "," << (y);            \
    } while (0)

// Frame i fills its whole cell with its own opaque colour.
std::array<int, 3> frameColour(int i) { return {10 + 15 * i, 255 - 15 * i, 7}; }

// A single texel with nearest filtering and repeat wrapping gives the same colour at every texture
// coordinate, so the expected pixels depend on blending alone.
std::shared_ptr<tavi::OwnedTexture> solid(std::array<uint8_t, 4> rgba) {
    mg_texture_t t = {};
    mg_texture_create(&t, 1, 1, 4, rgba.data(), MG_FILTER_NEAREST, MG_WRAP_REPEAT);
    return std::make_shared<tavi::OwnedTexture>(t);
}

// A quad facing the camera of an identity view-projection: world x, y are clip x, y and world
// z is the depth. Given in world axes; written in the file's Z-up axes, (x, y, z) -> (x, -z, y).
void quad(qvtest::M2Builder& b, uint16_t geoset, float x0, float y0, float x1, float y1, float z) {
    b.submesh(geoset);
    // Corners run counter-clockwise as seen with x right and y up. A depth of 0.5 is written as
    // file y = -0.5, and the file normal (0, 1, 0) becomes world (0, 0, -1), towards the viewer.
    for (const auto& c : {std::array<float, 2>{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}})
        b.vertex({c[0], -z, c[1]}, {0, 1, 0}, {0.5f, 0.5f});
    // Both quads of a model pass 0 to 3 here, so the indices count from the submesh opened above,
    // not from the model's first vertex. The two triangles share the diagonal 0-2.
    b.triangle(0, 1, 2).triangle(0, 2, 3);
}

// gtest builds a new fixture for each test, so each one starts with an empty folder and an
// exporter that has not exported yet; within a test, all exports share that exporter and its
// framebuffer.
class SpriteGl : public ::testing::Test {
protected:
    // A GL error stays recorded until it is read, so this one check covers the whole test body,
    // even one that an ASSERT left early.
    void TearDown() override { EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR); }

    std::string path(const std::string& name) const { return dir.str() + "/" + name; }

    qvtest::TempDir dir;
    SpriteExporter exporter;
    const mg_mat4 identity = mg_mat4_identity();
};

}  // namespace

TEST_F(SpriteGl, StripAndGridLayoutsPlaceFramesRowByRowAndLeaveUnusedCellsClear) {
    constexpr int CELL = 8;
    // Grid columns are the square root of the frame count rounded up, and rows are as many as then
    // needed: 10 frames give 4 columns and 3 rows, leaving 2 of 12 cells unused.
    const struct {
        int frames;
        bool grid;
        int columns, rows;
    } cases[] = {{1, false, 1, 1}, {5, false, 5, 1}, {16, true, 4, 4}, {10, true, 4, 3}, {2, true, 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << (c.grid ? " grid" : " row"));
        // Links the two callbacks: onFrame sets it and draw reads it, so a frame drawn before its
        // onFrame call gets the wrong colour. The start value -1 gives a red of 0 after clamping,
        // which cannot pass for frame 0's 10.
        int current = -1;
        std::vector<int> calls;
        const auto onFrame = [&](int i) {
            calls.push_back(i);
            current = i;
        };
        // Neighbouring frames differ by 15 in red and green, well past the pixel tolerance, so
        // swapped cells show. Frame 15, the highest used, still fits a byte with {235, 30, 7}.
        const auto draw = [&current](const mg_mat4&) {
            const std::array<int, 3> col = frameColour(current);
            glClearColor(col[0] / 255.0f, col[1] / 255.0f, col[2] / 255.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        };
        const std::string file = path("strip" + std::to_string(c.frames) + (c.grid ? "g" : "r") + ".png");
        qvtest::StderrCapture err;
        ASSERT_TRUE(exporter.exportStrip(file, CELL, c.frames, c.grid, identity, onFrame, draw));
        const Png png = readPng(file);
        ASSERT_EQ(png.width, c.columns * CELL);
        ASSERT_EQ(png.height, c.rows * CELL);
        EXPECT_EQ(calls.size(), (size_t)c.frames);
        for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i], (int)i);
        // Walks the unused cells too. With 10 frames in 4 columns, frame 9 must start at x = 8, y
        // = 16, and cells 10 and 11 must be clear. Testing two opposite corners catches a cell
        // that is shifted or only partly filled.
        for (int cell = 0; cell < c.columns * c.rows; ++cell) {
            const int x = (cell % c.columns) * CELL, y = (cell / c.columns) * CELL;
            for (const auto& p : {std::array<int, 2>{x, y}, {x + CELL - 1, y + CELL - 1}}) {
                if (cell < c.frames) {
                    const std::array<int, 3> col = frameColour(cell);
                    EXPECT_PIXEL(png, p[0], p[1], col[0], col[1], col[2], 255);
                } else {
                    EXPECT_PIXEL(png, p[0], p[1], 0, 0, 0, 0);
                }
            }
        }
        const std::string line = "Strip exported: " + file + " (" + std::to_string(png.width) + "x" +
                                 std::to_string(png.height) + ", " + std::to_string(c.frames) + " frames)";
        EXPECT_NE(err.text().find(line), std::string::npos);

        // exportPng takes no frame callback, so current has to be set by hand before draw runs.
        if (c.frames == 1) {  // a one-frame strip is the single image
            current = 0;
            ASSERT_TRUE(exporter.exportPng(path("single.png"), CELL, identity, draw));
            const Png single = readPng(path("single.png"));
            EXPECT_EQ(single.width, png.width);
            EXPECT_EQ(single.height, png.height);
            EXPECT_EQ(single.px, png.px);
        }
    }
}

TEST_F(SpriteGl, ANewSizeRecreatesTheFramebufferAndTheSameSizeReusesIt) {
    // A mark on the colour texture survives only while the same framebuffer is kept.
    const auto mark = [this] {
        // The filter is state of the texture object, and a new texture does not start with
        // GL_NEAREST. Comparing texture names would prove nothing, because GL may hand out a
        // deleted name again.
        glBindTexture(GL_TEXTURE_2D, exporter.framebuffer().color_tex);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
    };
    const auto marked = [this] {
        GLint filter = 0;
        glBindTexture(GL_TEXTURE_2D, exporter.framebuffer().color_tex);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
        glBindTexture(GL_TEXTURE_2D, 0);
        return filter == GL_NEAREST;
    };
    const auto draw = [](const mg_mat4&) {};
    // The framebuffer is created by the first export, not by the constructor.
    EXPECT_EQ(exporter.framebuffer().fbo, 0u);
    const struct {
        int size;
        bool recreated;
    } steps[] = {{128, true}, {256, true}, {128, true}, {128, false}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.size);
        ASSERT_TRUE(exporter.exportPng(path("fbo.png"), s.size, identity, draw));
        EXPECT_NE(exporter.framebuffer().fbo, 0u);
        EXPECT_EQ(exporter.framebuffer().width, s.size);
        EXPECT_EQ(exporter.framebuffer().height, s.size);
        // Has to come before mark(), or every step would look like a reuse.
        EXPECT_EQ(!marked(), s.recreated);
        mark();
        // Starts at -1 so that a query that writes nothing cannot pass as framebuffer 0.
        GLint bound = -1;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(bound, 0) << "the window's framebuffer is bound again";
    }
}

TEST_F(SpriteGl, NothingIsWrittenWithoutADrawCallbackOrFrames) {
    const auto draw = [](const mg_mat4&) {};
    // The empty braces are an empty callback. The strip calls below cover a missing draw callback
    // with 4 frames, then a valid one with 0 frames.
    EXPECT_EQ(exporter.exportPng(path("a.png"), 16, identity, {}).message(), "nothing to draw");
    EXPECT_FALSE(exporter.exportStrip(path("b.png"), 16, 4, false, identity, {}, {}));
    EXPECT_FALSE(exporter.exportStrip(path("c.png"), 16, 0, false, identity, {}, draw));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The test quad covers the middle; an opaque blue backdrop sits behind its left half, so the
// quad's right half lies over nothing. Exported pixels hold straight alpha: what the screen
// shows, over a transparent background.
TEST_F(SpriteGl, ExportedAlphaIsStraightForEveryBlendModeOverNothingAndOverAnOpaqueSurface) {
    // At 64 pixels, clip x maps to column (x + 1) * 32: the backdrop covers columns 0 to 31 and
    // the surface 16 to 47. Vertically they cover rows 8 to 55 and 16 to 47.
    constexpr int SIZE = 64;
    const struct {
        const char* name;
        uint16_t blend;
        std::array<uint8_t, 4> texel;
        // Worked values: alpha blend over blue gives 200 * 128/255 = 100 in red and 50 * 0.5 + 255
        // * 0.5 = 152 in blue. Additive colour weights the texel by itself, 200 * 200/255 = 157,
        // and modulate doubles the product, 2 * 50 * 255/255 = 100. Over nothing, these last two
        // leave alpha at 0, so the pixel exports as fully clear.
        std::array<int, 4> overNothing, overBlue;
    } cases[] = {
        {"opaque, texel alpha 0", 0, {200, 100, 50, 0}, {200, 100, 50, 255}, {200, 100, 50, 255}},
        {"alpha key, texel kept", 1, {200, 100, 50, 204}, {200, 100, 50, 255}, {200, 100, 50, 255}},
        {"alpha key, texel dropped", 1, {200, 100, 50, 0}, {0, 0, 0, 0}, {0, 0, 255, 255}},
        {"alpha blend at half", 2, {200, 100, 50, 128}, {200, 100, 50, 128}, {100, 50, 152, 255}},
        {"additive colour", 3, {200, 100, 50, 255}, {0, 0, 0, 0}, {157, 39, 255, 255}},
        {"additive alpha at half", 4, {200, 100, 50, 128}, {200, 100, 50, 128}, {100, 50, 255, 255}},
        {"modulate", 5, {200, 100, 50, 255}, {0, 0, 0, 0}, {0, 0, 100, 255}},
        {"unknown mode, drawn unblended", 7, {200, 100, 50, 0}, {200, 100, 50, 255}, {200, 100, 50, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::M2Builder b;
        b.name("Quads").bone(-1, {0, 0, 0});
        quad(b, 0, -1.0f, -0.75f, 0.0f, 0.75f, 0.5f);  // backdrop, behind
        quad(b, 1, -0.5f, -0.5f, 0.5f, 0.5f, 0.0f);    // the surface under test
        b.texture(0, "backdrop.blp").texture(0, "surface.blp");
        // The backdrop is always opaque mode 0; only the surface's blend mode changes between
        // cases.
        b.renderFlags(0, 0).renderFlags(0, c.blend);
        b.texUnit(0, 0, 0).texUnit(1, 1, 1);
        std::optional<tavi::M2Model> model = tavi::parseM2(b.build());
        ASSERT_TRUE(model);
        tavi::ModelRenderer renderer;
        // Textures go in the order of the texture calls above: blue for the backdrop, then the
        // case's texel for the surface.
        ASSERT_TRUE(renderer.load(*model, {solid({0, 0, 255, 255}), solid(c.texel)}));

        // Both alpha key cases share one file name, so the second replaces the first; each file is
        // read back before the next case runs.
        const std::string file = path(std::string("blend") + std::to_string(c.blend) + ".png");
        ASSERT_TRUE(exporter.exportPng(file, SIZE, identity, [&renderer](const mg_mat4& vp) { renderer.draw(vp); }));
        const Png png = readPng(file);
        ASSERT_EQ(png.width, SIZE);
        const auto& n = c.overNothing;
        const auto& o = c.overBlue;
        // Column 44 lies in the surface only, column 20 in surface and backdrop, and column 4 in
        // the backdrop only.
        EXPECT_PIXEL(png, 44, 32, n[0], n[1], n[2], n[3]);
        EXPECT_PIXEL(png, 20, 32, o[0], o[1], o[2], o[3]);
        EXPECT_PIXEL(png, 4, 32, 0, 0, 255, 255);  // backdrop alone
        // The backdrop's top edge at 0.75 falls on row (1 - 0.75) * 32 = 8. Alpha must be exactly
        // 0 here, without the tolerance.
        for (int y = 0; y < 8; ++y)                 // rows nothing covers
            for (int x = 0; x < SIZE; ++x) ASSERT_EQ(png.at(x, y)[3], 0) << x << "," << y;
        // The surface's right edge at 0.5 falls on column 48, so from there on the middle row is
        // empty.
        for (int x = 48; x < SIZE; ++x) ASSERT_EQ(png.at(x, 32)[3], 0) << x;
    }
}

// GPU resources against a real OpenGL 3.3 core context: uploads read back, framebuffer
// completeness, draw paths of meshes, harmless zero records, and the error helpers.
#include <gtest/gtest.h>

#include <glad/gl.h>

#include <cstring>
#include <vector>

#include "minigl/mg_font.h"
#include "minigl/mg_gpu.h"
#include "minigl/mg_gpu_internal.h"
#include "minigl/mg_grid.h"
#include "support/GlTestEnvironment.h"
#include "support/TestSupport.h"

namespace {

// Exercises minigl's GPU records by creating them, checking them through raw GL queries, pixel
// read-backs or captured stderr text, and destroying them again. No test makes a context, so one
// must be current before they run. The drawing tests render into an offscreen target from
// colorTarget and read pixels while it is still bound, then go back to the default framebuffer. GL
// state and the error queue belong to the context and outlast a test body, which is why bindings,
// depth function and debug severity are put back and why many tests end by expecting an empty
// error queue.
const char* FLAT_VS = "#version 330 core\nlayout(location=0) in vec2 aPos;\nuniform float uScale;\n"
                      "void main() { gl_Position = vec4(aPos, 0.0, 1.0); }\n";
// The output depends on uColor, so that uniform stays active after linking, whereas uScale in the
// vertex shader is declared but not read and may be dropped.
const char* FLAT_FS = "#version 330 core\nout vec4 FragColor;\nuniform vec4 uColor;\n"
                      "void main() { FragColor = uColor; }\n";

// Builds a single-sampled target with a colour texture and a depth renderbuffer. The caller owns
// it and must pass it to mg_fbo_destroy.
mg_fbo_t colorTarget(int w, int h) {
    // Zeroing the config leaves stencil, multisampling and the other options off without naming
    // them.
    mg_fbo_config_t cfg = {};
    cfg.width = w;
    cfg.height = h;
    cfg.color = 1;
    cfg.depth = 1;
    mg_fbo_t fbo;
    mg_fbo_create(&fbo, &cfg);
    return fbo;
}

}  // namespace

TEST(GpuTexture, TightlyPackedPixelsOfEveryChannelCountReadBackUnchanged) {
    // The format must have as many components as channels says, because glGetTexImage writes that
    // many bytes per pixel into a buffer sized from channels. The 3-wide RGB case has 9-byte rows
    // and the 3-wide red case 3-byte rows, so neither fits GL's default 4-byte row alignment.
    struct Case {
        int w, h, channels;
        GLenum format;
    } cases[] = {{1, 1, 3, GL_RGB}, {3, 2, 3, GL_RGB}, {3, 2, 1, GL_RED}, {2, 2, 2, GL_RG}, {2, 3, 4, GL_RGBA}};
    for (const Case& c : cases) {
        std::vector<unsigned char> px((size_t)c.w * c.h * c.channels);
        // The step 23 is odd, so values do not repeat within 256 bytes, and a swapped row or
        // channel shows up. The cast wraps: i = 11 gives 17 + 253 = 270, stored as 14. In the
        // largest case, 24 bytes, no value is 0, so a byte the read-back missed cannot match the
        // zero fill of the second buffer.
        for (size_t i = 0; i < px.size(); ++i) px[i] = (unsigned char)(17 + i * 23);
        mg_texture_t tex;
        mg_texture_create(&tex, c.w, c.h, c.channels, px.data(), MG_FILTER_LINEAR, MG_WRAP_REPEAT);
        ASSERT_NE(tex.id, 0u);
        EXPECT_EQ(tex.width, c.w);
        EXPECT_EQ(tex.channels, c.channels);
        std::vector<unsigned char> back(px.size(), 0);
        glBindTexture(GL_TEXTURE_2D, tex.id);
        // With the default pack alignment of 4, the second 9-byte row of the 3x2 RGB case would be
        // written at byte 12 and end at byte 21, beyond the 18-byte vector.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, c.format, GL_UNSIGNED_BYTE, back.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        EXPECT_EQ(back, px) << c.w << "x" << c.h << "x" << c.channels;
        // Unpack alignment is context state, so a value of 1 left behind by the upload would
        // change how later uploads step through their rows.
        GLint align = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &align);
        EXPECT_EQ(align, 4) << "the unpack alignment is restored";
        mg_texture_destroy(&tex);
        EXPECT_EQ(tex.id, 0u);
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// A side above the driver's limit is refused before upload (a 1 x 2^25 texture used to abort
// the process inside the driver); an upload the driver reports an error for leaves no texture,
// and an error left by an earlier call does not fail the next upload.
TEST(GpuTexture, OversizedSidesAndFailedUploadsLeaveIdZero) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    ASSERT_GT(maxSize, 0);
    // The limit itself is inclusive: maxSize passes and maxSize + 1 fails, tried on both sides
    // because width and height need separate checks. Keeping the other side at 1 keeps the
    // accepted textures small.
    struct Case {
        int w, h;
        bool created;
    } cases[] = {{maxSize + 1, 1, false}, {1, maxSize + 1, false}, {1, 1 << 25, false}, {maxSize, 1, true},
                 {1, maxSize, true}};
    for (const Case& c : cases) {
        // A fresh capture per case keeps one case's message from satisfying the search made for
        // the next.
        qvtest::StderrCapture err;
        mg_texture_t tex;
        // No unpack buffer is bound here, so null data allocates storage without supplying pixels.
        mg_texture_create(&tex, c.w, c.h, 4, nullptr, MG_FILTER_LINEAR, MG_WRAP_REPEAT);
        EXPECT_EQ(tex.id != 0, c.created) << c.w << "x" << c.h;
        char line[96];
        std::snprintf(line, sizeof line, "mg_texture: %dx%d exceeds the largest texture size %d\n", c.w, c.h, maxSize);
        // Checks both directions: the message must appear for a refused size and be absent for an
        // accepted one.
        EXPECT_EQ(err.text().find(line) != std::string::npos, !c.created) << err.text();
        if (!c.created) {
            EXPECT_EQ(tex.width, 0);
        }
        mg_texture_destroy(&tex);
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    // The unpack source is a 16-byte buffer: an 8x8 RGBA upload reads past its end.
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    // While a buffer is bound to this target, GL treats the pixel pointer as a byte offset into
    // it, so the nullptr passed below means offset 0. An 8x8 RGBA upload needs 256 bytes and
    // fails, while 2x2 needs exactly the 16 available.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, 16, nullptr, GL_STATIC_DRAW);
    {
        qvtest::StderrCapture err;
        mg_texture_t tex;
        mg_texture_create(&tex, 8, 8, 4, nullptr, MG_FILTER_LINEAR, MG_WRAP_REPEAT);
        EXPECT_EQ(tex.id, 0u);
        EXPECT_EQ(tex.width, 0);
        EXPECT_NE(err.text().find("mg_texture: upload of 8x8 failed: GL_INVALID_OPERATION\n"), std::string::npos)
            << err.text();
        mg_texture_create(&tex, 2, 2, 4, nullptr, MG_FILTER_LINEAR, MG_WRAP_REPEAT);  // 16 bytes fit
        EXPECT_NE(tex.id, 0u);
        mg_texture_destroy(&tex);
    }
    // Left bound, this buffer would make later uploads read their client pointers as offsets.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
    // Covers the failed upload as well as the successful ones: neither path may leave a texture
    // bound.
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);

    glBindTexture(0x1234, 0);  // GL_INVALID_ENUM, left in the queue
    mg_texture_t tex;
    const unsigned char white[4] = {255, 255, 255, 255};
    mg_texture_create(&tex, 1, 1, 4, white, MG_FILTER_LINEAR, MG_WRAP_REPEAT);
    EXPECT_NE(tex.id, 0u);
    mg_texture_destroy(&tex);
    // An empty queue here shows that the stale error was also removed, not just kept from failing
    // the upload.
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST(GpuTexture, UndecodableBytesLeaveIdZeroWithTheMessage) {
    qvtest::StderrCapture err;
    mg_texture_t tex;
    const unsigned char junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(mg_texture_load_mem(&tex, junk, sizeof junk, 1, 0), 0);
    EXPECT_EQ(tex.id, 0u);
    EXPECT_EQ(mg_texture_load(&tex, "/nonexistent/x.png", 1, 0), 0);
    std::string text = err.text();
    // Matches just the prefix, since the decoder's reason follows it; the missing file below has
    // its reason checked in full.
    EXPECT_NE(text.find("mg_texture: failed to load from memory: "), std::string::npos) << text;
    EXPECT_NE(text.find("mg_texture: failed to load '/nonexistent/x.png': can't fopen\n"), std::string::npos) << text;
}

TEST(GpuFramebuffer, ColourOnlyAndDepthTextureOnlyAreCompleteAndZeroSizeIsSilent) {
    // The config initialisers are positional and must follow the field order of mg_fbo_config_t.
    // Going by the labels, after the size come colour, depth renderbuffer, depth texture, stencil,
    // sample count and HDR.
    struct Case {
        const char* what;
        mg_fbo_config_t cfg;
        bool color, depth_tex, depth_rb;
    } cases[] = {
        {"colour only", {16, 8, 1, 0, 0, 0, 0, 0}, true, false, false},
        {"depth texture only", {16, 8, 0, 0, 1, 0, 0, 0}, false, true, false},
        {"depth-stencil texture only", {16, 8, 0, 0, 1, 1, 0, 0}, false, true, false},
        {"colour + depth renderbuffer", {16, 8, 1, 1, 0, 0, 0, 0}, true, false, true},
        {"hdr colour + stencil", {16, 8, 1, 1, 0, 1, 0, 1}, true, false, true},
        {"multisampled", {16, 8, 1, 1, 0, 0, 4, 0}, true, false, true},
    };
    qvtest::StderrCapture err;
    for (const Case& c : cases) {
        // With a null output pointer the record is taken from the return value; the zero-size
        // check below uses the pointer instead.
        mg_fbo_t fbo = mg_fbo_create(nullptr, &c.cfg);
        ASSERT_NE(fbo.fbo, 0u) << c.what;
        EXPECT_EQ(fbo.color_tex != 0, c.color) << c.what;
        EXPECT_EQ(fbo.depth_tex != 0, c.depth_tex) << c.what;
        EXPECT_EQ(fbo.depth_rb != 0, c.depth_rb) << c.what;
        // The flag is derived from the sample count: 4 gives 1, and 0 gives 0.
        EXPECT_EQ(fbo.multisampled, c.cfg.samples > 1 ? 1 : 0);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo.fbo);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE) << c.what;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        mg_fbo_destroy(&fbo);
        EXPECT_EQ(fbo.fbo, 0u);
    }
    mg_fbo_config_t zero = {0, 8, 1, 1, 0, 0, 0, 0};
    mg_fbo_t z;
    // Filling the record with a non-zero pattern first means a field the call failed to write
    // would still hold 0xab and break the comparison.
    std::memset(&z, 0xab, sizeof z);
    mg_fbo_create(&z, &zero);
    mg_fbo_t expected = {};
    EXPECT_EQ(std::memcmp(&z, &expected, sizeof z), 0) << "width 0 gives a zeroed record";
    EXPECT_EQ(err.text(), "") << "and prints nothing";
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST(GpuMesh, IndexCountZeroDrawsTheVerticesAndZeroRecordsAreNoOps) {
    mg_shader_t sh = mg_shader_create(FLAT_VS, FLAT_FS);
    ASSERT_NE(sh.id, 0u);
    // The long edge runs along x + y = 2, through the corner (1, 1), so the whole clip square lies
    // inside the triangle.
    const float tri[] = {-1, -1, 3, -1, -1, 3};  // covers the whole target
    // Three equal indices give a triangle of no area, so the pixel tells the two draw paths apart:
    // black for indexed, red for plain vertices.
    const unsigned short degenerate[] = {0, 0, 0};
    mg_layout_t layout = {};
    // Two floats at location 0, 8 bytes per vertex, matching aPos in FLAT_VS.
    layout.attribs[0] = {0, 2, GL_FLOAT, 0, 8, 0, 0};
    layout.count = 1;
    layout.vertex_size = 8;
    mg_mesh_t mesh;
    mg_mesh_create(&mesh, &layout, tri, 3, degenerate, 3, GL_UNSIGNED_SHORT);
    ASSERT_NE(mesh.ebo, 0u);
    EXPECT_EQ(mesh.primitive, GL_TRIANGLES);

    mg_fbo_t target = colorTarget(8, 8);
    // Sets all the state the result depends on, since an inherited depth test or face culling
    // could discard the triangle. It returns the red byte of pixel (4, 4), read before the default
    // framebuffer is bound again.
    auto drawAndRead = [&] {
        mg_fbo_bind(&target);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        mg_shader_bind(&sh);
        mg_shader_set_vec4(&sh, "uColor", {1, 0, 0, 1});
        mg_shader_set_float(&sh, "uScale", 2.0f);  // optimised away: location -1
        mg_shader_set_mat4(&sh, "uNoSuchMatrix", nullptr);
        mg_mesh_draw(&mesh);
        std::vector<uint8_t> px = qvtest::readPixels(4, 4, 1, 1);
        mg_fbo_bind_default();
        return px[0];
    };
    EXPECT_EQ(drawAndRead(), 0) << "indexed: three equal indices draw nothing";
    // The index buffer still exists at this point, so the draw path must be chosen by index_count
    // and not by whether ebo is set.
    mesh.index_count = 0;
    EXPECT_EQ(drawAndRead(), 255) << "index_count 0 draws vertex_count vertices";
    EXPECT_EQ(mg_shader_uniform_loc(&sh, "uNoSuch"), -1);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "missing uniforms are silently skipped";

    mg_mesh_destroy(&mesh);
    EXPECT_EQ(mesh.vao, 0u);
    mg_fbo_destroy(&target);
    mg_shader_destroy(&sh);

    mg_mesh_t zm = {};
    mg_texture_t zt = {};
    mg_fbo_t zf = {};
    mg_shader_t zs = {};
    mg_mesh_draw(&zm);
    mg_mesh_draw(nullptr);
    mg_mesh_destroy(&zm);
    // A second destroy of the same record must also do nothing.
    mg_mesh_destroy(&zm);
    mg_texture_destroy(&zt);
    mg_fbo_destroy(&zf);
    mg_shader_destroy(&zs);
    mg_shader_set_int(&zs, "x", 1);
    mg_shader_set_int(nullptr, "x", 1);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST(GpuMesh, DynamicMeshUpdatesReplaceCountsAndData) {
    mg_layout_t layout = {};
    layout.attribs[0] = {0, 2, GL_FLOAT, 0, 8, 0, 0};
    layout.count = 1;
    layout.vertex_size = 8;
    mg_mesh_t mesh;
    // The two 16s are capacities, not counts, so vertex_count starts at 0 until the first update.
    mg_mesh_create_dynamic(&mesh, &layout, 16, 16, GL_UNSIGNED_INT);
    EXPECT_EQ(mesh.dynamic, 1);
    EXPECT_EQ(mesh.vertex_count, 0);
    ASSERT_NE(mesh.ebo, 0u);
    const float verts[] = {0, 0, 1, 0, 0, 1};
    const unsigned int idx[] = {0, 1, 2};
    // Three vertices of 8 bytes make 24 bytes, the size of the back array read below and well
    // within the 128 bytes of capacity.
    mg_mesh_update_vertices(&mesh, verts, 3, 8);
    mg_mesh_update_indices(&mesh, idx, 3, GL_UNSIGNED_INT);
    EXPECT_EQ(mesh.vertex_count, 3);
    EXPECT_EQ(mesh.index_count, 3);
    float back[6] = {};
    glBindBuffer(GL_ARRAY_BUFFER, mesh.vbo);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof back, back);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    EXPECT_EQ(std::memcmp(back, verts, sizeof back), 0);
    mg_mesh_destroy(&mesh);

    mg_mesh_t no_idx;
    mg_mesh_create_dynamic(&no_idx, &layout, 4, 0, GL_UNSIGNED_SHORT);
    EXPECT_EQ(no_idx.ebo, 0u) << "no index buffer without a maximum index count";
    mg_mesh_destroy(&no_idx);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST(GpuShader, CompileAndLinkErrorsAreReportedWithIdZero) {
    qvtest::StderrCapture err;
    EXPECT_EQ(mg_shader_create("#version 330 core\nvoid main() { nope; }\n", FLAT_FS).id, 0u);
    EXPECT_EQ(mg_shader_create(FLAT_VS, "#version 330 core\nvoid main() { nope; }\n").id, 0u);
    EXPECT_EQ(mg_shader_create(nullptr, FLAT_FS).id, 0u);
    // A stage without main() compiles but cannot link.
    EXPECT_EQ(mg_shader_create("#version 330 core\nvoid helper() {}\n", FLAT_FS).id, 0u);
    // The searches cover the header lines alone because the log text after them is the driver's
    // own and varies.
    std::string text = err.text();
    EXPECT_NE(text.find("mg_shader: vertex compile error:\n"), std::string::npos) << text;
    EXPECT_NE(text.find("mg_shader: fragment compile error:\n"), std::string::npos) << text;
    EXPECT_NE(text.find("mg_shader: link error:\n"), std::string::npos) << text;
}

TEST(GpuDebug, ErrorNamesQueueDrainingAndSeverityFilter) {
    EXPECT_STREQ(mg_gl_error_string(GL_INVALID_ENUM), "GL_INVALID_ENUM");
    EXPECT_STREQ(mg_gl_error_string(GL_INVALID_FRAMEBUFFER_OPERATION), "GL_INVALID_FRAMEBUFFER_OPERATION");
    EXPECT_STREQ(mg_gl_error_string(0x1234), "UNKNOWN");

    qvtest::StderrCapture err;
    glEnable(0xFFFF);  // GL_INVALID_ENUM
    // The return value is the number of errors taken from the queue. The second call returning 0
    // shows that the first emptied it, and the exact text match shows that the second printed
    // nothing.
    EXPECT_EQ(mg_gl_check_errors("setup"), 1);
    EXPECT_EQ(mg_gl_check_errors(nullptr), 0);
    EXPECT_EQ(err.text(), "mg_debug: GL error GL_INVALID_ENUM (0x500) at setup\n");

    // The GL severity constants are not in order of severity: HIGH is 0x9146, MEDIUM 0x9147, LOW
    // 0x9148 and NOTIFICATION 0x826B, so a filter comparing the raw values would go wrong.
    EXPECT_FALSE(mg__debug_message_shown(GL_DEBUG_SEVERITY_NOTIFICATION)) << "default minimum is low";
    EXPECT_TRUE(mg__debug_message_shown(GL_DEBUG_SEVERITY_LOW));
    EXPECT_TRUE(mg__debug_message_shown(GL_DEBUG_SEVERITY_HIGH));
    mg_debug_set_severity(GL_DEBUG_SEVERITY_HIGH);
    EXPECT_FALSE(mg__debug_message_shown(GL_DEBUG_SEVERITY_MEDIUM));
    mg_debug_set_severity(GL_DEBUG_SEVERITY_NOTIFICATION);
    EXPECT_TRUE(mg__debug_message_shown(GL_DEBUG_SEVERITY_NOTIFICATION));
    // The minimum severity is global, so it returns to the default that the first check of this
    // test relies on.
    mg_debug_set_severity(GL_DEBUG_SEVERITY_LOW);
}

TEST(GridDraw, AxesAreDrawnInTheirColoursOverTheGrid) {
    mg_fbo_t target = colorTarget(64, 64);
    mg_fbo_bind(&target);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    // Looking straight down -Y onto the X-Z plane: +X to the right, +Z downwards on screen.
    mg_mat4 proj = mg_mat4_ortho(-4, 4, -4, 4, 0.1f, 100.0f);
    // The up vector is -Z because the usual +Y is parallel to this view direction and would give
    // no usable basis.
    mg_mat4 view = mg_mat4_look_at({0, 10, 0}, {0, 0, 0}, {0, 0, -1});
    mg_mat4 vp = mg_mat4_mul(proj, view);
    mg_grid_config_t grid = mg_grid_default_config();
    grid.size = 4.0f;
    grid.spacing = 1.0f;
    mg_grid_draw(&vp, &grid);
    // The X axis lies in the plane of the grid, so GL_LESS would reject its fragments at equal
    // depth wherever a grid line was already drawn.
    glDepthFunc(GL_ALWAYS);
    mg_axes_draw(&vp, 3.0f);
    glDepthFunc(GL_LESS);
    glDisable(GL_DEPTH_TEST);

    // Pixel centres: x = 32 + 8 * world x; the X axis lies on the row of world z = 0.
    std::vector<uint8_t> row = qvtest::readPixels(0, 31, 64, 2);
    auto at = [&](int x, int r) { return &row[((size_t)r * 64 + (size_t)x) * 4]; };
    bool red = false, grey = false;
    for (int r = 0; r < 2; ++r) {
        // 32 + 8 * 1.5 = 44, halfway between two crossing grid lines. A colour of 0.9 is stored as
        // about 230 and 0.2 as 51, which leaves room around the limits 200 and 80.
        red |= at(44, r)[0] > 200 && at(44, r)[1] < 80;  // world x = 1.5, on the X axis
        // 32 - 8 * 1.5 = 20, on the negative side. Equal red and blue rule out a coloured axis.
        grey |= at(20, r)[0] > 60 && at(20, r)[0] < 120 && at(20, r)[0] == at(20, r)[2];  // x = -1.5: grid only
    }
    EXPECT_TRUE(red) << "X axis in (0.9, 0.2, 0.2)";
    EXPECT_TRUE(grey) << "grid line in the major grey";
    mg_fbo_bind_default();
    mg_fbo_destroy(&target);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST(BakedFont, BakesPrintableAsciiMeasuresAndDraws) {
    mg_font_t font;
    ASSERT_TRUE(mg_font_load(&font, QV_UI_FONT_PATH, 24.0f));
    EXPECT_NE(font.texture, 0u);
    EXPECT_EQ(font.atlas_size, 512);
    EXPECT_GT(mg_font_text_width(&font, "AB"), mg_font_text_width(&font, "A"));
    // Both strings contain 0x7f, so whatever width it has cancels out and the comparison isolates
    // 0x01.
    EXPECT_FLOAT_EQ(mg_font_text_width(&font, "\x01\x7f"), mg_font_text_width(&font, "\x7f"))
        << "characters outside 32..127 take no space";
    EXPECT_GE(mg_font_line_height(&font), mg_font_text_height(&font));
    EXPECT_NEAR(mg_font_text_height(&font), 24.0f, 1.0f);

    mg_fbo_t target = colorTarget(64, 32);
    mg_fbo_bind(&target);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The clear above covers colour alone, so the depth buffer holds undefined values and a depth
    // test could discard glyphs.
    glDisable(GL_DEPTH_TEST);
    mg_font_draw(&font, "HI", 2.0f, 2.0f, {1, 1, 1, 1});
    glDisable(GL_BLEND);
    std::vector<uint8_t> px = qvtest::readPixels(0, 0, 64, 32);
    int lit = 0;
    // Pixels are four bytes each, so this counts those whose red byte is above half. The limit of
    // 20 out of 2048 pixels proves that something was drawn without fixing the glyph shapes.
    for (size_t i = 0; i < px.size(); i += 4) lit += px[i] > 128;
    EXPECT_GT(lit, 20) << "the glyphs cover some pixels";
    mg_fbo_bind_default();
    mg_fbo_destroy(&target);
    mg_font_destroy(&font);
    EXPECT_EQ(font.texture, 0u);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    qvtest::StderrCapture err;
    EXPECT_FALSE(mg_font_load(&font, "/nonexistent/font.ttf", 12.0f));
    const unsigned char junk[16] = {};
    EXPECT_FALSE(mg_font_load_mem(&font, junk, sizeof junk, 12.0f));
    std::string ttf = qvtest::readFile(QV_UI_FONT_PATH);
    // The start of the file is a genuine font header, so unlike the zero bytes above it can be
    // refused only by checking its contents against the length given.
    EXPECT_FALSE(mg_font_load_mem(&font, reinterpret_cast<const unsigned char*>(ttf.data()), 4000, 12.0f))
        << "a truncated font is refused before stb_truetype reads past the end";
    // Comparing the whole text fixes the order of the messages and allows one line per failed
    // load.
    EXPECT_EQ(err.text(), "mg_font: cannot open '/nonexistent/font.ttf'\nmg_font: failed to init font\n"
                          "mg_font: failed to init font\n");
}

/*
 * Bakes a fixed character range of a TrueType font into one texture and draws strings from it as
 * textured triangles. Loading checks the table directory, bakes the glyphs on the CPU, uploads the
 * atlas and creates the shader and vertex objects, so a current GL context is needed from loading
 * through destruction. Measuring and drawing share the baked records and skip the same characters,
 * so widths match what is drawn. Each draw call refills the font's single vertex buffer.
 */
#include "minigl/mg_font.h"

#include <glad/gl.h>
#include <stb_truetype.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "minigl/mg_file.h"
#include "minigl/mg_gpu.h"

// The baked range is 32 to 127. A character's record index is its code minus 32, so 'A' (65) is
// record 33.
static const int MG__FONT_FIRST = 32, MG__FONT_COUNT = 96;

static const char* MG__FONT_VS =
    "#version 330 core\nlayout(location=0) in vec2 aPos;\nlayout(location=1) in vec2 aUV;\nuniform mat4 uProj;\n"
    "out vec2 vUV;\nvoid main() {\n    vUV = aUV;\n    gl_Position = uProj * vec4(aPos, 0.0, 1.0);\n}\n";
// The atlas has one channel, read as .r, and it scales only the alpha. Without blending the glyphs
// show as solid rectangles.
static const char* MG__FONT_FS =
    "#version 330 core\nin vec2 vUV;\nuniform sampler2D uTex;\nuniform vec4 uColor;\nout vec4 FragColor;\n"
    "void main() {\n    FragColor = vec4(uColor.rgb, uColor.a * texture(uTex, vUV).r);\n}\n";

// Each byte is widened before shifting; a first byte of 0x80 or more shifted by 24 as a signed int
// would overflow.
static uint32_t mg__be32(const unsigned char* p) {
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

// stb_truetype follows the file's offsets without checking them, so a single-font file's
// table directory is checked first: every table must lie inside the data. (Offsets inside the
// tables are still trusted; this rejects junk and truncated files, not crafted ones.)
static bool mg__font_directory_fits(const unsigned char* ttf, int length) {
    if (length < 12) return false;
    uint32_t version = mg__be32(ttf);
    if (version != 0x00010000u && version != 0x74727565u /* 'true' */ && version != 0x4F54544Fu /* 'OTTO' */)
        return false;
    uint32_t tables = ((uint32_t)ttf[4] << 8) | ttf[5];
    // The header takes 12 bytes and each table record 16, so 10 tables need at least 172 bytes.
    // This must hold before the loop reads any record.
    if (tables == 0 || 12 + 16 * (uint64_t)tables > (uint64_t)length) return false;
    for (uint32_t i = 0; i < tables; ++i) {
        const unsigned char* rec = ttf + 12 + 16 * i;
        // Offset and length are added in 64 bits. In 32 bits, 0xFFFFFFF0 + 0x20 would wrap to 0x10
        // and pass.
        if ((uint64_t)mg__be32(rec + 8) + mg__be32(rec + 12) > (uint64_t)length) return false;
    }
    return true;
}

// Clears the record without deleting GL objects, so a font already loaded must be destroyed first.
// On a return of 0 after the upload stage, the names that were created remain in the record for
// mg_font_destroy.
int mg_font_load_mem(mg_font_t* font, const unsigned char* ttf, int length, float pixel_height) {
    if (!font) return 0;
    std::memset(font, 0, sizeof *font);
    stbtt_fontinfo info;
    // The checks run in this order because stb_truetype may only see data whose directory has
    // passed. The negated comparison also refuses a NaN height.
    if (!ttf || !mg__font_directory_fits(ttf, length) || !(pixel_height > 0.0f) ||
        !stbtt_InitFont(&info, ttf, stbtt_GetFontOffsetForIndex(ttf, 0))) {
        std::fprintf(stderr, "mg_font: failed to init font\n");
        return 0;
    }
    stbtt_bakedchar* chars = static_cast<stbtt_bakedchar*>(std::calloc(MG__FONT_COUNT, sizeof(stbtt_bakedchar)));
    if (!chars) return 0;
    int size = 512;
    std::vector<unsigned char> bitmap((size_t)size * size);
    // A non-positive result means not every character fitted into the atlas.
    if (stbtt_BakeFontBitmap(ttf, 0, pixel_height, bitmap.data(), size, size, MG__FONT_FIRST, MG__FONT_COUNT, chars) <= 0) {
        size = 1024;
        bitmap.assign((size_t)size * size, 0);
        stbtt_BakeFontBitmap(ttf, 0, pixel_height, bitmap.data(), size, size, MG__FONT_FIRST, MG__FONT_COUNT, chars);
    }
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    float scale = stbtt_ScaleForPixelHeight(&info, pixel_height);
    // Metrics arrive in font design units; the scale turns them into pixels for the requested
    // height.
    font->ascent = ascent * scale;
    font->descent = descent * scale;
    font->line_gap = gap * scale;
    font->pixel_height = pixel_height;
    font->atlas_size = size;
    font->chars = chars;

    mg_texture_t tex;
    mg_texture_create(&tex, size, size, 1, bitmap.data(), MG_FILTER_LINEAR, MG_WRAP_CLAMP);
    font->texture = tex.id;
    mg_shader_t sh = mg_shader_create(MG__FONT_VS, MG__FONT_FS);
    font->shader = sh.id;
    glGenVertexArrays(1, &font->vao);
    glGenBuffers(1, &font->vbo);
    glBindVertexArray(font->vao);
    glBindBuffer(GL_ARRAY_BUFFER, font->vbo);
    glEnableVertexAttribArray(0);
    // A vertex is four floats, 16 bytes: position at offset 0 and texture coordinates at offset 8.
    // The VAO records the buffer bound at this moment, so the buffer must already be bound.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return font->texture != 0 && font->shader != 0;
}

int mg_font_load(mg_font_t* font, const char* path, float pixel_height) {
    if (!font) return 0;
    std::memset(font, 0, sizeof *font);
    size_t size = 0;
    unsigned char* ttf = mg_file_read_binary(path, &size);
    if (!ttf) {
        std::fprintf(stderr, "mg_font: cannot open '%s'\n", path ? path : "");
        return 0;
    }
    // The loader takes an int length, so larger files are refused before the cast could make the
    // size negative.
    int ok = size <= 0x7fffffff ? mg_font_load_mem(font, ttf, (int)size, pixel_height) : 0;
    std::free(ttf);  // the baked atlas keeps nothing of the file
    return ok;
}

void mg_font_destroy(mg_font_t* font) {
    if (!font) return;
    if (font->texture) glDeleteTextures(1, &font->texture);
    if (font->shader) glDeleteProgram(font->shader);
    if (font->vbo) glDeleteBuffers(1, &font->vbo);
    if (font->vao) glDeleteVertexArrays(1, &font->vao);
    std::free(font->chars);
    std::memset(font, 0, sizeof *font);
}

float mg_font_text_width(const mg_font_t* font, const char* text) {
    if (!font || !font->chars || !text) return 0.0f;
    const stbtt_bakedchar* chars = static_cast<const stbtt_bakedchar*>(font->chars);
    float w = 0.0f;
    // Bytes are read as unsigned so that codes from 128 up are skipped and do not turn negative.
    // Line breaks are skipped too: the width is that of one line.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p >= MG__FONT_FIRST && *p < MG__FONT_FIRST + MG__FONT_COUNT) w += chars[*p - MG__FONT_FIRST].xadvance;
    return w;
}

float mg_font_text_height(const mg_font_t* font) { return font ? font->ascent - font->descent : 0.0f; }

float mg_font_line_height(const mg_font_t* font) {
    return font ? font->ascent - font->descent + font->line_gap : 0.0f;
}

void mg_font_draw(const mg_font_t* font, const char* text, float x, float y, mg_vec4 color) {
    if (!font || !font->chars || !font->shader || !text || !*text) return;
    const stbtt_bakedchar* chars = static_cast<const stbtt_bakedchar*>(font->chars);
    std::vector<float> verts;
    // Glyphs are placed relative to the baseline, so the ascent is added to the top: y 20 with
    // ascent 15 gives 35.
    float px = x, py = y + font->ascent;  // baseline
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p < MG__FONT_FIRST || *p >= MG__FONT_FIRST + MG__FONT_COUNT) continue;
        stbtt_aligned_quad q;
        // Also moves px on by the character's advance, which is how the next quad finds its place.
        stbtt_GetBakedQuad(chars, font->atlas_size, font->atlas_size, *p - MG__FONT_FIRST, &px, &py, &q, 1);
        // Two triangles per character, with the shared diagonal corners repeated: 6 vertices of 4
        // floats, the 24 floats appended below.
        const float quad[6][4] = {{q.x0, q.y0, q.s0, q.t0}, {q.x1, q.y0, q.s1, q.t0}, {q.x1, q.y1, q.s1, q.t1},
                                  {q.x0, q.y0, q.s0, q.t0}, {q.x1, q.y1, q.s1, q.t1}, {q.x0, q.y1, q.s0, q.t1}};
        verts.insert(verts.end(), &quad[0][0], &quad[0][0] + 24);
    }
    if (verts.empty()) return;
    GLint vp[4] = {0, 0, 1, 1};
    glGetIntegerv(GL_VIEWPORT, vp);
    // Bottom is the viewport height and top is 0, so y grows downward and one unit is one pixel.
    // Only the viewport's size is used, as its origin is already applied by GL.
    mg_mat4 proj = mg_mat4_ortho(0.0f, (float)vp[2], (float)vp[3], 0.0f, -1.0f, 1.0f);
    // A temporary handle around the font's own program, so that the shader helpers can be used; it
    // is not destroyed here.
    mg_shader_t sh = {font->shader};
    mg_shader_bind(&sh);
    mg_shader_set_mat4(&sh, "uProj", &proj);
    mg_shader_set_vec4(&sh, "uColor", color);
    mg_shader_set_int(&sh, "uTex", 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, font->texture);
    glBindVertexArray(font->vao);
    glBindBuffer(GL_ARRAY_BUFFER, font->vbo);
    // Reallocates the storage on each draw, so the driver need not wait for an earlier draw that
    // still reads the old content.
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(verts.size() * sizeof(float)), verts.data(), GL_STREAM_DRAW);
    GLboolean cull = glIsEnabled(GL_CULL_FACE);
    glDisable(GL_CULL_FACE);  // the y-down projection reverses the quads' winding
    glDrawArrays(GL_TRIANGLES, 0, (GLsizei)(verts.size() / 4));
    if (cull) glEnable(GL_CULL_FACE);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    mg_shader_unbind();
}

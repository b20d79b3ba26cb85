// mg_font: a simple baked bitmap font for debug text: the 96 printable ASCII characters
// (32..127) of a TrueType file baked with stb_truetype into one single-channel texture
// (512x512, or 1024x1024 when they do not fit), drawn as textured quads by its own shader.
//
// The caller owns the mg_font_t and calls mg_font_destroy while the context exists. The
// interface's own text does not use this (it goes through Dear ImGui). Main thread.
#pragma once

#include "minigl/mg_math.h"

typedef struct mg_font_t {
    unsigned int texture;   // GL name of the R8 atlas, 0 = not loaded
    int atlas_size;         // 512 or 1024
    float pixel_height;
    float ascent, descent, line_gap;  // pixels; descent is negative
    void* chars;            // 96 baked character records (owned)
    unsigned int shader, vao, vbo;
} mg_font_t;

int mg_font_load(mg_font_t* font, const char* path, float pixel_height);
int mg_font_load_mem(mg_font_t* font, const unsigned char* ttf, int length, float pixel_height);
void mg_font_destroy(mg_font_t* font);
float mg_font_text_width(const mg_font_t* font, const char* text);
float mg_font_text_height(const mg_font_t* font);  // ascent - descent
float mg_font_line_height(const mg_font_t* font);  // ascent - descent + line gap
// Draws text with its top-left at (x, y) in framebuffer pixels (y down) of the current viewport;
// blending is the caller's choice (the glyph coverage is in the alpha).
void mg_font_draw(const mg_font_t* font, const char* text, float x, float y, mg_vec4 color);

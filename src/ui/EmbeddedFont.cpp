#include "ui/EmbeddedFont.h"

#include <glad/gl.h>
#include <imgui.h>

#include <cstdint>

namespace tavi::ui {

namespace {
// Paths and item names in Latin scripts with diacritics, Greek and Cyrillic, and the common
// punctuation (dashes, quotes, the ellipsis), all of which DejaVu Sans draws. Pairs of first
// and last code point; the atlas keeps the pointer until it is built, hence static storage.
const ImWchar GLYPH_RANGES[] = {
    0x0020, 0x024F,  // Basic Latin, Latin-1, Latin Extended-A and -B
    0x0370, 0x03FF,  // Greek and Coptic
    0x0400, 0x052F,  // Cyrillic and its supplement
    0x2000, 0x206F,  // General Punctuation
    0,
};
}  // namespace

void loadEmbeddedFont(float size) {
    if (!ImGui::GetCurrentContext() || !(size > 0.0f)) return;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    GLuint old_tex = (GLuint)(intptr_t)atlas->TexID;
    atlas->Clear();
    atlas->AddFontFromMemoryCompressedTTF(DejaVuSans_compressed_data, (int)DejaVuSans_compressed_size, size, nullptr,
                                          GLYPH_RANGES);
    if (old_tex) glDeleteTextures(1, &old_tex);

    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    atlas->GetTexDataAsRGBA32(&pixels, &w, &h);
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    atlas->SetTexID((ImTextureID)(intptr_t)tex);
}

}  // namespace tavi::ui

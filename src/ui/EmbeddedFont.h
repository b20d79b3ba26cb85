// EmbeddedFont: the interface font (DejaVu Sans) compiled into the program in the compressed
// form Dear ImGui's AddFontFromMemoryCompressedTTF reads, and loadEmbeddedFont, which rebuilds
// the font atlas from it (Latin with its extensions, Greek, Cyrillic and general punctuation)
// and uploads the atlas texture.
//
// The byte array is generated at build time (qv_font_compress) into the build tree. The atlas
// texture belongs to the ImGui font atlas (its TexID): each load deletes the previous one and
// the backend's shutdown deletes the last. Main thread, ImGui context and GL context current,
// between frames.
#pragma once

extern const unsigned int DejaVuSans_compressed_size;
extern const unsigned char DejaVuSans_compressed_data[];

namespace tavi::ui {

void loadEmbeddedFont(float size);

}  // namespace tavi::ui

// loadEmbeddedFont with the real backend: each load replaces the atlas texture, so exactly one
// font texture stays alive, and the backend's shutdown deletes the last one.
#include <gtest/gtest.h>

#include <glad/gl.h>
#include <imgui.h>

#include <cstdint>
#include <set>

#include "minigl/mg_imgui.h"
#include "ui/EmbeddedFont.h"
#include "ui/Theme.h"

namespace {

GLuint atlasTexture() { return (GLuint)(intptr_t)ImGui::GetIO().Fonts->TexID; }

}  // namespace

TEST(EmbeddedFont, LoadingTwiceLeavesOneFontTextureAndShutdownDeletesIt) {
    ASSERT_TRUE(mg_imgui_init(nullptr));
    GLuint t0 = atlasTexture();
    ASSERT_NE(t0, 0u);
    tavi::ui::loadEmbeddedFont(14.0f);
    GLuint t1 = atlasTexture();
    tavi::ui::loadEmbeddedFont(20.0f);
    GLuint t2 = atlasTexture();
    ASSERT_NE(t2, 0u);
    // GL may hand a freed name out again, so compare the set of distinct live names.
    std::set<GLuint> alive;
    for (GLuint t : {t0, t1, t2})
        if (glIsTexture(t)) alive.insert(t);
    EXPECT_EQ(alive, std::set<GLuint>{t2});

    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    ASSERT_EQ(atlas->Fonts.Size, 1);
    EXPECT_FLOAT_EQ(atlas->Fonts[0]->FontSize, 20.0f);
    GLint w = 0;
    glBindTexture(GL_TEXTURE_2D, t2);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(w, atlas->TexWidth);

    tavi::ui::applyTheme();
    for (int i = 0; i < 2; ++i) {
        mg_imgui_begin();
        ImGui::Begin("Font");
        ImGui::TextUnformatted("DejaVu Sans \xC3\xA9");  // Latin-1 range of the default glyphs
        ImGui::End();
        mg_imgui_end();
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    mg_imgui_shutdown();
    EXPECT_FALSE(glIsTexture(t2));
}

// A folder or item name in Polish, Romanian, Greek or Russian is drawn with its own letters,
// not the fallback glyph.
TEST(EmbeddedFont, CoversLatinExtendedGreekAndCyrillic) {
    ASSERT_TRUE(mg_imgui_init(nullptr));
    tavi::ui::loadEmbeddedFont(14.0f);
    const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    const struct {
        ImWchar code;
        const char* what;
    } cases[] = {
        {'A', "Basic Latin"},          {0x00E9, "e acute"},       {0x0142, "Polish l with stroke"},
        {0x0218, "Romanian S comma"},  {0x03A9, "Greek Omega"},   {0x03BB, "Greek lambda"},
        {0x0416, "Cyrillic Zhe"},      {0x044F, "Cyrillic ya"},   {0x0490, "Ukrainian Ghe with upturn"},
        {0x2013, "en dash"},           {0x2026, "ellipsis"},
    };
    for (const auto& c : cases) EXPECT_NE(font->FindGlyphNoFallback(c.code), nullptr) << c.what;
    mg_imgui_shutdown();
}

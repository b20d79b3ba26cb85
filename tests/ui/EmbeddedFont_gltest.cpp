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

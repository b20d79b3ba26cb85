/*
 * Loads BLP textures from an MPQ archive into OpenGL and reads them back from the driver. The test
 * writes the archive to a temporary directory, opens it through a chain, and for good files
 * compares the uploaded pixels with what decodeBlp gives for the same bytes. Bad files must give a
 * null pointer and the expected text on stderr. The GL calls need a current context before the
 * test starts.
 */
#include "wow/BlpLoader.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

#include "builders/BlpBuilder.h"
#include "builders/MpqBuilder.h"
#include "support/TestSupport.h"
#include "wow/BlpTexture.h"

using kesto::wow::loadBlpTexture;
using kesto::wow::MpqChain;
using qvtest::BlpBuilder;
using qvtest::DxtFormat;

namespace {

// Reads mip level 0 back as RGBA and leaves no 2D texture bound. The buffer is sized from tex, so
// its width and height must match the real GL texture or glGetTexImage would write past the end.
std::vector<uint8_t> texturePixels(const mg_texture_t& tex) {
    std::vector<uint8_t> px(static_cast<size_t>(tex.width) * tex.height * 4);
    glBindTexture(GL_TEXTURE_2D, tex.id);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return px;
}

// Bytes wrap at 256, so pixel 20 has red 260 - 256 = 4. The channels step differently, which makes
// a swapped channel or a shifted row show up.
std::vector<uint8_t> pattern(uint32_t w, uint32_t h) {
    std::vector<uint8_t> px;
    for (uint32_t i = 0; i < w * h; ++i) {
        const uint8_t v = static_cast<uint8_t>(i * 13);
        px.insert(px.end(), {v, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(i), static_cast<uint8_t>(i * 40)});
    }
    return px;
}

}  // namespace

TEST(BlpLoader, UploadsDecodedPixelsAndReportsFailures) {
    qvtest::TempDir dir;
    const std::vector<uint8_t> paletteBlp = BlpBuilder::palette(5, 3, pattern(5, 3), 8).build();
    const std::vector<uint8_t> dxtBlp = BlpBuilder::dxt(DxtFormat::Dxt5, 6, 4, pattern(6, 4)).build();
    ASSERT_TRUE(qvtest::MpqBuilder(dir.str() + "/texture.MPQ")
                    .add("Creature\\Wolf\\WolfSkin.blp", paletteBlp)
                    .add("Item\\Sword.blp", dxtBlp)
                    .add("Broken.blp", BlpBuilder::palette(5, 3, pattern(5, 3), 8).encoding(3).build())
                    .add("Empty.blp", BlpBuilder::palette(2, 2, pattern(2, 2), 0).dimensions(0, 2).build())
                    // One DXT1 block for a 1 x 2^25 image: it decodes (the rest stays transparent)
                    // but no driver takes a side that long.
                    .add("Tall.blp", BlpBuilder::dxtBlocks(DxtFormat::Dxt1, 1, 1u << 25, std::vector<uint8_t>(8, 0xFF)).build())
                    .write());
    MpqChain chain;
    ASSERT_TRUE(chain.addArchive(dir.str() + "/texture.MPQ"));

    // The first path differs in case from the stored name, so the lookup has to ignore case.
    for (const auto& [path, file] : {std::pair{"creature\\wolf\\wolfskin.blp", &paletteBlp}, {"Item\\Sword.blp", &dxtBlp}}) {
        qvtest::StderrCapture quiet;
        std::shared_ptr<tavi::OwnedTexture> tex = loadBlpTexture(chain, path);
        ASSERT_TRUE(tex) << path;
        ASSERT_NE(tex->texture.id, 0u);
        // DXT compression can lose detail, so the expected pixels come from decoding the same
        // bytes and not from the source pattern.
        const std::optional<kesto::wow::BlpImage> img = kesto::wow::decodeBlp(*file);
        ASSERT_TRUE(img.has_value());
        EXPECT_EQ(tex->texture.width, static_cast<int>(img->width));
        EXPECT_EQ(tex->texture.height, static_cast<int>(img->height));
        EXPECT_EQ(tex->texture.channels, 4);
        EXPECT_EQ(texturePixels(tex->texture), img->rgba) << path;
        GLint minFilter = 0, wrap = 0;
        glBindTexture(GL_TEXTURE_2D, tex->texture.id);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(minFilter, GL_LINEAR);
        EXPECT_EQ(wrap, GL_REPEAT);
        // The id is copied out because tex->texture cannot be read once tex has been reset.
        const GLuint id = tex->texture.id;
        tex.reset();
        EXPECT_FALSE(glIsTexture(id)) << "the last owner deletes the GL texture";
    }

    const struct {
        const char* path;
        const char* log;
        const char* layerLine;  // what the mg_ layer prints
    } failures[] = {
        {"Missing.blp", "", ""},
        {"Broken.blp", "[WARN ][BlpLoader] Failed to decode BLP: Broken.blp\n", ""},
        {"Empty.blp", "[WARN ][BlpLoader] Failed to decode BLP: Empty.blp\n", ""},
        {"Tall.blp", "", "mg_texture: 1x33554432 exceeds the largest texture size"},  // refused before upload
    };
    // Tall.blp needs 1 x 33554432 x 4 = 134217728 bytes, under the decoder's limit of 268435456,
    // so it gets past decoding and fails on its side length.
    for (const auto& f : failures) {
        qvtest::StderrCapture cap;
        EXPECT_EQ(loadBlpTexture(chain, f.path), nullptr) << f.path;
        EXPECT_NE(cap.text().find(f.layerLine), std::string::npos) << f.path << ": " << cap.text();
        std::string warnings;
        const std::string all = cap.text();
        // Collects just the BlpLoader lines, since other layers print too. From the tag the search
        // steps back to the bracket that opens the level, so a warning is taken from "[WARN"
        // through its line break.
        for (size_t at = all.find("[BlpLoader]"); at != std::string::npos; at = all.find("[BlpLoader]", at + 1)) {
            const size_t start = all.rfind('[', at - 1);
            warnings += all.substr(start, all.find('\n', at) - start + 1);
        }
        EXPECT_EQ(warnings, f.log) << f.path;
    }
}

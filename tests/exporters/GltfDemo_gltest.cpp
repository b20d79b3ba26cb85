// glTF exports of the demo installation's models, loaded the way the viewer loads them: the
// wolf (skin through its replaceable texture, four named animations) in every mode, and the
// default character's body with a skin atlas handed in by the caller. Every file must pass the
// Khronos glTF-Validator.
#include <gtest/gtest.h>
#include <stb_image.h>

#include "character/CharacterModel.h"
#include "engine/AnimationPlayer.h"
#include "exporters/GltfExporter.h"
#include "support/ExportFixtures.h"
#include "support/GltfCheck.h"
#include "support/TestSupport.h"

using qvtest::gltf::json;
using tavi::exporters::GltfExporter;
using tavi::exporters::GltfExportOptions;
using tavi::exporters::GltfMode;

namespace {

// Exports whatever the inherited loader currently shows, so a test loads its model first and then
// calls exportShown() once per mode.
class DemoGltf : public qvtest::DemoGameTest {
protected:
    // Exports into a subdirectory of its own, validates the result, checks the buffer views
    // against the .bin file and returns the parsed document for the test's own checks. The
    // pointers of the shown model are dereferenced here unchecked, so tests assert them after
    // loading.
    json exportShown(const std::string& sub, const std::string& stem, GltfMode mode, const GltfExportOptions& options) {
        const std::string dir = out.str() + "/" + sub;
        {
            qvtest::StderrCapture quiet;
            // A character body is exported through its own parts, as the dispatcher does.
            kesto::character::CharacterModel* c = loader.shown().character();
            EXPECT_TRUE(c ? GltfExporter().exportGltf(dir, stem, *c->getModel(), *c->getRenderer(), c->getPlayer(), mode,
                                                      options)
                          : GltfExporter().exportGltf(dir, stem, *loader.shown().model(), *loader.shown().renderer(),
                                                      loader.shown().player(), mode, options));
        }
        qvtest::gltf::expectValid(dir + "/" + stem + ".gltf");
        json doc = qvtest::gltf::readDocument(dir + "/" + stem + ".gltf");
        qvtest::gltf::expectAlignedViews(doc, qvtest::readFile(dir + "/" + stem + ".bin"));
        return doc;
    }

    // Shared by all exports of one test; a distinct `sub` for each keeps their equally named files
    // apart.
    qvtest::TempDir out;
};

}  // namespace

TEST_F(DemoGltf, WolfInEveryMode) {
    {
        qvtest::StderrCapture quiet;
        ASSERT_TRUE(loader.loadNpc("Creature\\DemoWolf\\DemoWolf.m2", 0));
    }
    // exportShown() dereferences all three.
    ASSERT_TRUE(loader.shown().model() && loader.shown().renderer() && loader.shown().player());
    // Index 1 is "Walk", the second of the four. As it is not the first, the single-animation
    // cases show that the exporter follows the player's choice.
    loader.shown().player()->setAnimation(1);
    const struct {
        const char* sub;
        GltfMode mode;
        bool all;
        std::vector<std::string> animations;
    } cases[] = {
        {"static", GltfMode::Static, false, {}},
        {"animated", GltfMode::Animated, false, {"Walk"}},
        {"animonly", GltfMode::AnimationOnly, false, {"Walk"}},
        {"animated_all", GltfMode::Animated, true, {"Stand", "Walk", "Run", "Death"}},
        {"animonly_all", GltfMode::AnimationOnly, true, {"Stand", "Walk", "Run", "Death"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sub);
        GltfExportOptions options;
        options.allAnimations = c.all;
        const json doc = exportShown(c.sub, "DemoWolf", c.mode, options);
        // The skeleton is written in every mode, static and animation-only included.
        EXPECT_EQ(doc["skins"][0]["joints"].size(), 5u);
        std::vector<std::string> names;
        // The document is const and a static export has no "animations" member, so it is read with
        // a default; operator[] on a missing key of a const json is not allowed.
        for (const json& a : doc.value("animations", json::array())) names.push_back(a["name"]);
        EXPECT_EQ(names, c.animations);
        const bool mesh = c.mode != GltfMode::AnimationOnly;
        // The five joints take nodes 0 to 4, with the root at 0, so the mesh node is 5. Without a
        // mesh only the root joint is left in the scene.
        EXPECT_EQ(doc["scenes"][0]["nodes"], mesh ? json::array({0, 5}) : json::array({0}));
        EXPECT_EQ(doc.contains("meshes"), mesh);
        if (mesh) {
            // The skin the viewport shows: the creature's replaceable texture, 64 x 64.
            ASSERT_EQ(doc["images"].size(), 1u);
            int w = 0, h = 0, channels = 0;
            // The URI is relative to the .gltf file, hence the case's directory in front.
            const std::string png = out.str() + "/" + c.sub + "/" + doc["images"][0]["uri"].get<std::string>();
            EXPECT_TRUE(stbi_info(png.c_str(), &w, &h, &channels)) << png;
            EXPECT_EQ(w, 64);
            EXPECT_EQ(h, 64);
        }
    }
}

TEST_F(DemoGltf, CharacterBodyTakesTheCallersSkinAtlas) {
    {
        qvtest::StderrCapture quiet;
        ASSERT_TRUE(loader.loadModel("Character\\Human\\Male\\HumanMale.m2"));
    }
    ASSERT_TRUE(loader.shown().character() && loader.shown().character()->getRenderer());
    GltfExportOptions options;
    // Key 1 is the replaceable texture type of the body skin; the exporter must use this image for
    // it.
    tavi::exporters::RgbaImage& atlas = options.replaceableImages[1];
    atlas.width = atlas.height = 512;
    atlas.pixels.resize(512 * 512 * 4);
    // Opaque alpha in every fourth byte and a varying pattern elsewhere, cut to 8 bits: byte 4 is
    // 28 >> 4 = 1, byte 1000 is 7000 >> 4 = 437, stored as 181. Swapped channels or shifted rows
    // would therefore not compare equal.
    for (size_t i = 0; i < atlas.pixels.size(); ++i) atlas.pixels[i] = uint8_t(i % 4 == 3 ? 255 : (i * 7) >> 4);

    // Animation-only is left out, as it writes no images.
    for (const GltfMode mode : {GltfMode::Static, GltfMode::Animated}) {
        const std::string sub = mode == GltfMode::Static ? "static" : "animated";
        const json doc = exportShown(sub, "HumanMale", mode, options);
        // The body's other replaceable textures (hair, cape) have images of their own.
        ASSERT_GE(doc["images"].size(), 1u);
        EXPECT_EQ(doc["images"][0]["uri"], "HumanMale_tex0.png");
        const std::string path = out.str() + "/" + sub + "/HumanMale_tex0.png";
        const qvtest::Png png = qvtest::readPng(path);
        ASSERT_FALSE(png.px.empty()) << path;
        // PNG is lossless, so every byte must come back as it was handed in.
        EXPECT_TRUE(png.width == 512 && png.height == 512 && png.px == atlas.pixels) << path;
        // Having the file on disk is not enough: the first material must also refer to texture 0.
        EXPECT_EQ(doc["materials"][0]["pbrMetallicRoughness"]["baseColorTexture"]["index"], 0);
    }
}

// Static and animated glTF exports of builder models drawn by a real ModelRenderer: primitives
// from the bind pose, one PNG per GPU texture (decoded here with stb_image), materials with the
// alpha mode of the unit that chose their texture, and the caller's replaceable images. Every
// file is checked by the Khronos glTF-Validator.
#include "exporters/GltfExporter.h"

#include <gtest/gtest.h>

#include "support/ExportFixtures.h"
#include "support/GltfCheck.h"
#include "support/TestSupport.h"

using qvtest::M2Builder;
using qvtest::parseBuilt;
using qvtest::readPng;
using qvtest::UploadedTexture;
using qvtest::gltf::json;
using tavi::ModelRenderer;
using tavi::OwnedTexture;
using tavi::exporters::GltfExporter;
using tavi::exporters::GltfExportOptions;
using tavi::exporters::GltfMode;

namespace {

// A 3 x 2 texture whose bytes count up by 9 from `seed`.
UploadedTexture texture(uint8_t seed) {
    std::vector<uint8_t> rgba(3 * 2 * 4);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(seed + i * 9);
    return qvtest::uploadBlp(3, 2, rgba);
}

// Three bones under one root. Submeshes (renderer geoset index: id): 0:0, 1:1, 2:5 (hidden),
// 3:3, 4:4, 5:6. Geosets 0 and 1 share texture A; geoset 1's second unit names B, which does
// not count for it; the hidden geoset has C, geoset 3 B, geoset 4's unit no texture at all.
M2Builder wolf() {
    M2Builder b;
    b.name("Wolf")
        .sequence(0, 0, 1000)
        .sequence(4, 1000, 1500)
        .bone(-1, {0, 0, 0})
        .bone(0, {0, 0, 1})
        .rotation(0, {{0, {0, 0, 0, 1}}, {1000, {0, 0, 1, 0}}})
        .bone(0, {0, 0, 1})
        .submesh(0)
        .vertex({0.5f, 2, 3}, {0, 0, 1}, {0.25f, 0.1f}, {1, 0, 0, 0}, {200, 55, 0, 0})
        .vertex({4.0f / 3.0f, 0, 0}, {0, 0, 1}, {0, 0}, {1, 2, 0, 0}, {100, 100, 0, 0})
        .vertex({0, 1, 0})
        .triangle(0, 1, 2);
    return qvtest::addWolfGeosets(b)
        .submesh(6)
        .vertex({0, 0, 5})
        .vertex({1, 0, 5})
        .vertex({0, 1, 5})
        .triangle(0, 1, 2)
        .texture(0, "A.blp")
        .texture(0, "B.blp")
        .texture(0, "C.blp")
        .renderFlags(0, 0)
        .renderFlags(0, 1)
        .renderFlags(0, 2)
        .renderFlags(0, 4)
        .texUnit(0, 0, 0)
        .texUnit(1, 0, 1)
        .texUnit(1, 1, 0)
        .texUnit(2, 2, 0)
        .texUnit(3, 1, 2)
        .texUnit(4, 7, 1)
        .texUnit(5, 2, 3);
}

// Geosets 0 and 1, one triangle each, at file heights 0 and 1; no bones or textures yet.
M2Builder twoTriangles() {
    return M2Builder()
        .submesh(0)
        .vertex({0, 0, 0})
        .vertex({1, 0, 0})
        .vertex({0, 1, 0})
        .triangle(0, 1, 2)
        .submesh(1)
        .vertex({0, 0, 1})
        .vertex({1, 0, 1})
        .vertex({0, 1, 1})
        .triangle(0, 1, 2);
}

struct Exported {
    json doc;
    std::string bin;
};

class GltfExportGl : public ::testing::Test {
protected:
    void SetUp() override {
        qvtest::StderrCapture quiet;
        ASSERT_TRUE(renderer.load(model, {a.gpu, b.gpu, c.gpu}));
        renderer.setGeosetVisible(5, false);
    }

    Exported exportAs(GltfMode mode, const tavi::AnimationPlayer* player, const GltfExportOptions& options = {},
                      const std::string& sub = "out") {
        const std::string out = dir.str() + "/" + sub;
        {
            qvtest::StderrCapture quiet;
            EXPECT_TRUE(GltfExporter().exportGltf(out, "Wolf", model, renderer, player, mode, options));
        }
        qvtest::gltf::expectValid(out + "/Wolf.gltf");
        Exported e{qvtest::gltf::readDocument(out + "/Wolf.gltf"), qvtest::readFile(out + "/Wolf.bin")};
        qvtest::gltf::expectAlignedViews(e.doc, e.bin);
        return e;
    }

    std::vector<float> values(const Exported& e, const json& accessor) {
        return qvtest::gltf::accessorValues(e.doc, e.bin, accessor.get<int>());
    }

    qvtest::TempDir dir;
    UploadedTexture a = texture(10), b = texture(90), c = texture(170);
    tavi::M2Model model = parseBuilt(wolf());
    ModelRenderer renderer;
};

}  // namespace

TEST_F(GltfExportGl, StaticExportHasTheBindPoseMeshSkinAndTextures) {
    tavi::AnimationPlayer player(&model);
    const Exported e = exportAs(GltfMode::Static, &player);
    EXPECT_FALSE(e.doc.contains("animations"));  // a player does not matter in static mode

    EXPECT_EQ(e.doc["scenes"][0]["nodes"], json::array({0, 3}));
    EXPECT_EQ(e.doc["nodes"][3], json::parse(R"({"name": "Wolf", "mesh": 0, "skin": 0})"));
    EXPECT_EQ(e.doc["nodes"][0]["children"], json::array({1, 2}));

    // Visible, non-empty geosets in renderer order, each with its own material.
    const json& primitives = e.doc["meshes"][0]["primitives"];
    ASSERT_EQ(primitives.size(), 5u);
    const struct {
        const char* material;
        int image;               // -1: no base colour texture
        const char* alphaMode;   // null: none
    } want[] = {{"mat_gs0", 0, nullptr}, {"mat_gs1", 0, "MASK"}, {"mat_gs3", 1, "BLEND"},
                {"mat_gs4", -1, nullptr}, {"mat_gs6", 2, "BLEND"}};
    const json& materials = e.doc["materials"];
    ASSERT_EQ(materials.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(want[i].material);
        EXPECT_EQ(primitives[i]["material"], i);
        for (const char* attribute : {"POSITION", "NORMAL", "TEXCOORD_0", "JOINTS_0", "WEIGHTS_0"})
            EXPECT_TRUE(primitives[i]["attributes"].contains(attribute)) << attribute;
        const json& m = materials[i];
        EXPECT_EQ(m["name"], want[i].material);
        EXPECT_EQ(m["doubleSided"], true);
        EXPECT_EQ(m["pbrMetallicRoughness"]["metallicFactor"], 0.0);
        EXPECT_EQ(m["pbrMetallicRoughness"]["roughnessFactor"], 1.0);
        const json texture = want[i].image < 0 ? json() : json({{"index", want[i].image}});
        EXPECT_EQ(m["pbrMetallicRoughness"].value("baseColorTexture", json()), texture);
        const std::string alpha = want[i].alphaMode ? want[i].alphaMode : "";
        EXPECT_EQ(m.value("alphaMode", json()), alpha.empty() ? json() : json(alpha));
        EXPECT_EQ(m.value("alphaCutoff", json()), alpha == "MASK" ? json(0.7) : json());
    }

    // A, then B (first met in geoset 1's second unit) as number 1, then C of the hidden geoset.
    ASSERT_EQ(e.doc["images"].size(), 3u);
    const UploadedTexture* textures[] = {&a, &b, &c};
    for (size_t i = 0; i < 3; ++i) {
        const std::string name = "Wolf_tex" + std::to_string(i) + ".png";
        EXPECT_EQ(e.doc["images"][i], json({{"uri", name}, {"mimeType", "image/png"}}));
        EXPECT_EQ(e.doc["textures"][i], json({{"source", i}}));
        const qvtest::Png png = readPng(dir.str() + "/out/" + name);
        EXPECT_EQ(png.px, textures[i]->rgba) << name;
        EXPECT_EQ(png.width, 3);
        EXPECT_EQ(png.height, 2);
    }

    // Geoset 0 as the renderer holds it: world axes, v as stored, weights summing to 1.
    const json& attributes = primitives[0]["attributes"];
    const tavi::GeosetMesh& g = renderer.geosets[0];
    EXPECT_EQ(values(e, attributes["POSITION"]), g.basePositions);
    EXPECT_EQ(values(e, attributes["NORMAL"]), g.baseNormals);
    const std::vector<float> uv = values(e, attributes["TEXCOORD_0"]);
    EXPECT_FLOAT_EQ(uv[0], 0.25f);
    EXPECT_FLOAT_EQ(uv[1], 0.1f);
    EXPECT_EQ(values(e, attributes["JOINTS_0"]), (std::vector<float>{1, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0}));
    const std::vector<float> weights = values(e, attributes["WEIGHTS_0"]);
    const float want0[] = {200.0f / 255, 55.0f / 255, 0, 0, 0.5f, 0.5f, 0, 0, 1, 0, 0, 0};
    for (size_t i = 0; i < 12; ++i) EXPECT_NEAR(weights[i], want0[i], 1e-6f) << i;
    EXPECT_EQ(values(e, primitives[0]["indices"]), (std::vector<float>{0, 1, 2}));
    const json& position = e.doc["accessors"][attributes["POSITION"].get<size_t>()];
    EXPECT_EQ(position["min"], json::array({0.0, 0.0, -2.0}));
    // 4/3 has no six-decimal form that reads back as the same float; the bound must be exact.
    EXPECT_EQ(position["max"][0].get<float>(), 4.0f / 3.0f);
    EXPECT_EQ(position["max"][1], 3.0);
    EXPECT_EQ(e.doc["accessors"][primitives[0]["indices"].get<size_t>()]["componentType"], 5125);
    EXPECT_EQ(e.doc["bufferViews"][e.doc["accessors"][primitives[0]["indices"].get<size_t>()]["bufferView"].get<size_t>()]["target"],
              34963);
}

TEST_F(GltfExportGl, AnimatedExportAddsTheAnimationToTheMesh) {
    tavi::AnimationPlayer player(&model);
    player.setAnimation(1);
    const Exported one = exportAs(GltfMode::Animated, &player, {}, "one");
    ASSERT_EQ(one.doc["animations"].size(), 1u);
    EXPECT_EQ(one.doc["animations"][0]["name"], "Anim 4");
    EXPECT_EQ(one.doc["animations"][0]["channels"].size(), 9u);
    EXPECT_EQ(one.doc["meshes"][0]["primitives"].size(), 5u);

    GltfExportOptions all;
    all.allAnimations = true;
    const Exported both = exportAs(GltfMode::Animated, &player, all, "all");
    ASSERT_EQ(both.doc["animations"].size(), 2u);
    EXPECT_EQ(both.doc["animations"][0]["name"], "Anim 0");
    EXPECT_EQ(both.doc["animations"][1]["name"], "Anim 4");
    // Everything else is the same file.
    for (const char* member : {"nodes", "meshes", "skins", "materials", "images"})
        EXPECT_EQ(both.doc[member], one.doc[member]) << member;

    const Exported animOnly = exportAs(GltfMode::AnimationOnly, &player, all, "anim");
    EXPECT_EQ(animOnly.doc["scenes"][0]["nodes"], json::array({0}));
    EXPECT_EQ(animOnly.doc["animations"].size(), 2u);
    for (const char* member : {"meshes", "materials", "textures", "images"}) EXPECT_FALSE(animOnly.doc.contains(member)) << member;
    EXPECT_FALSE(std::filesystem::exists(dir.str() + "/anim/Wolf_tex0.png"));
}

TEST_F(GltfExportGl, ReplaceableImagesComeFromTheCaller) {
    // The body skin (type 1) is a composed image the caller holds; type 2 has a GPU texture.
    tavi::M2Model body =
        parseBuilt(twoTriangles().bone(-1, {0, 0, 0}).texture(1).texture(2).texUnit(0, 0).texUnit(1, 1));
    ModelRenderer r;
    {
        qvtest::StderrCapture quiet;
        ASSERT_TRUE(r.load(body, {}));
    }
    r.setReplaceableTexture(1, a.gpu);  // what the viewport shows; the caller's image wins
    r.setReplaceableTexture(2, b.gpu);
    GltfExportOptions options;
    options.replaceableImages[1] = {2, 2, {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 128, 10, 11, 12, 0}};
    {
        qvtest::StderrCapture quiet;
        ASSERT_TRUE(GltfExporter().exportGltf(dir.str(), "Body", body, r, nullptr, GltfMode::Static, options));
    }
    qvtest::gltf::expectValid(dir.str() + "/Body.gltf");
    const qvtest::Png replaced = readPng(dir.str() + "/Body_tex0.png");
    EXPECT_EQ(replaced.px, options.replaceableImages[1].pixels);
    EXPECT_EQ(replaced.width, 2);
    EXPECT_EQ(readPng(dir.str() + "/Body_tex1.png").px, b.rgba);

    // The caller's image on a full disk fails the export, and the files written before it (the
    // buffer, the document and the other image come after it) are not there either.
    const std::string full = dir.str() + "/full";
    std::filesystem::create_directories(full);
    std::filesystem::create_symlink("/dev/full", full + "/Body_tex0.png");
    qvtest::StderrCapture err;
    EXPECT_EQ(GltfExporter().exportGltf(full, "Body", body, r, nullptr, GltfMode::Static, options).message(),
              "could not write the files");
    EXPECT_NE(err.text().find("[ERROR][GltfExporter] Failed to write texture: " + full + "/Body_tex0.png"),
              std::string::npos)
        << err.text();
    for (const char* file : {"Body.gltf", "Body.bin", "Body_tex1.png"})
        EXPECT_FALSE(std::filesystem::exists(full + "/" + file)) << file;
}

// Every vertex's weights add up to 1 over joints the skin has, and only whole triangles are
// written: what the validator checks of a skinned triangle list.
TEST_F(GltfExportGl, SkinWeightsAddUpOverExistingJointsAndTrianglesAreWhole) {
    tavi::M2Model skinned = parseBuilt(M2Builder()
                                           .bone(-1, {0, 0, 0})
                                           .bone(0, {0, 0, 1})
                                           .vertex({0, 0, 0}, {0, 0, 1}, {0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0})
                                           .vertex({1, 0, 0}, {0, 0, 1}, {0, 0}, {5, 0, 0, 0}, {255, 0, 0, 0})
                                           .vertex({1, 1, 0}, {0, 0, 1}, {0, 0}, {1, 7, 0, 0}, {100, 155, 0, 0})
                                           .vertex({0, 1, 0}, {0, 0, 1}, {0, 0}, {1, 0, 0, 0}, {128, 127, 0, 0})
                                           .vertex({0, 2, 0}, {0, 0, 1}, {0, 0}, {1, 1, 0, 0}, {100, 155, 0, 0})
                                           .triangle(0, 1, 2)
                                           .triangle(0, 2, 3)
                                           .triangle(0, 3, 4));
    ModelRenderer r;
    {
        qvtest::StderrCapture quiet;
        ASSERT_TRUE(r.load(skinned, {}));
    }
    tavi::GeosetMesh& g = r.geosets[0];
    g.indices.push_back(1);  // an incomplete third triangle
    g.indexCount = 10;
    {
        qvtest::StderrCapture quiet;
        ASSERT_TRUE(GltfExporter().exportGltf(dir.str(), "Skin", skinned, r, nullptr, GltfMode::Static));
    }
    qvtest::gltf::expectValid(dir.str() + "/Skin.gltf");
    const Exported e{qvtest::gltf::readDocument(dir.str() + "/Skin.gltf"), qvtest::readFile(dir.str() + "/Skin.bin")};
    const json& primitive = e.doc["meshes"][0]["primitives"][0];
    const struct {
        const char* what;
        std::vector<float> joints, weights;
    } want[] = {
        {"no weight at all: joint 0", {0, 0, 0, 0}, {1, 0, 0, 0}},
        {"only a bone the skin lacks", {0, 0, 0, 0}, {1, 0, 0, 0}},
        {"a bone the skin lacks beside one it has", {1, 0, 0, 0}, {1, 0, 0, 0}},
        {"two influences", {1, 0, 0, 0}, {128.0f / 255, 127.0f / 255, 0, 0}},
        {"one bone twice", {1, 0, 0, 0}, {1, 0, 0, 0}},
    };
    const std::vector<float> joints = values(e, primitive["attributes"]["JOINTS_0"]);
    const std::vector<float> weights = values(e, primitive["attributes"]["WEIGHTS_0"]);
    ASSERT_EQ(joints.size(), 20u);
    ASSERT_EQ(weights.size(), 20u);
    for (size_t v = 0; v < 5; ++v) {
        SCOPED_TRACE(want[v].what);
        EXPECT_EQ(std::vector<float>(joints.begin() + 4 * v, joints.begin() + 4 * v + 4), want[v].joints);
        for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(weights[4 * v + k], want[v].weights[k], 1e-6f) << k;
    }
    EXPECT_EQ(values(e, primitive["indices"]), (std::vector<float>{0, 1, 2, 0, 2, 3, 0, 3, 4}));
}

// A shown model without bones or visible geosets leaves nothing for a buffer: none is named
// (glTF has no empty buffers).
TEST_F(GltfExportGl, NothingToStoreNamesNoBuffer) {
    tavi::M2Model rock = parseBuilt(twoTriangles());
    ModelRenderer r;
    {
        qvtest::StderrCapture quiet;
        ASSERT_TRUE(r.load(rock, {}));
    }
    r.setGeosetVisible(0, false);
    r.setGeosetVisible(1, false);
    {
        qvtest::StderrCapture quiet;
        ASSERT_TRUE(GltfExporter().exportGltf(dir.str(), "Rock", rock, r, nullptr, GltfMode::Static));
    }
    qvtest::gltf::expectValid(dir.str() + "/Rock.gltf");
    const json doc = qvtest::gltf::readDocument(dir.str() + "/Rock.gltf");
    EXPECT_EQ(doc["scenes"][0], json({{"name", "Rock"}}));
    for (const char* member : {"nodes", "meshes", "skins", "accessors", "bufferViews", "buffers"})
        EXPECT_FALSE(doc.contains(member)) << member;
}

TEST_F(GltfExportGl, UnreadableTextureTriesAgainUnderTheNextNumber) {
    // A texture that cannot be read back: geoset 0's unit fails as tex0, geoset 1's second try
    // as tex1; A is tex2.
    mg_texture_t broken = {};
    mg_texture_create(&broken, 1, 1, 4, nullptr, 0, 0);
    broken.width = 0;
    tavi::M2Model m = parseBuilt(
        twoTriangles().texture(0, "Broken.blp").texture(0, "A.blp").texUnit(0, 0).texUnit(1, 0).texUnit(1, 1));
    ModelRenderer r;
    {
        qvtest::StderrCapture quiet;
        ASSERT_TRUE(r.load(m, {std::make_shared<OwnedTexture>(broken), a.gpu}));
    }
    qvtest::StderrCapture err;
    ASSERT_TRUE(GltfExporter().exportGltf(dir.str(), "Rock", m, r, nullptr, GltfMode::Static));
    EXPECT_NE(err.text().find("Failed to write texture: " + dir.str() + "/Rock_tex1.png"), std::string::npos);
    qvtest::gltf::expectValid(dir.str() + "/Rock.gltf");
    const json doc = qvtest::gltf::readDocument(dir.str() + "/Rock.gltf");
    EXPECT_EQ(doc["images"], json::parse(R"([{"uri": "Rock_tex2.png", "mimeType": "image/png"}])"));
    EXPECT_FALSE(doc["materials"][0]["pbrMetallicRoughness"].contains("baseColorTexture"));
    EXPECT_EQ(doc["materials"][1]["pbrMetallicRoughness"]["baseColorTexture"]["index"], 0);

    // No bones: no skin, joints or weights; a player adds no animation.
    EXPECT_FALSE(doc.contains("skins") || doc.contains("animations"));
    EXPECT_EQ(doc["scenes"][0]["nodes"], json::array({0}));
    EXPECT_EQ(doc["nodes"][0], json::parse(R"({"name": "Rock", "mesh": 0})"));
    EXPECT_FALSE(doc["meshes"][0]["primitives"][0]["attributes"].contains("JOINTS_0"));
}

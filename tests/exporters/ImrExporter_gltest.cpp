// Full and static IMR exports of builder models drawn by a real ModelRenderer: the bind-pose
// mesh, one material per GPU texture with its pixels embedded as PNG (decoded here with
// stb_image, as a user's tool would), attachments merged on their bone, bounds and the clip.
#include "exporters/ImrExporter.h"

#include <gtest/gtest.h>

#include "imr/ImrFile.h"
#include "support/ExportFixtures.h"
#include "support/TestSupport.h"

using qvtest::M2Builder;
using qvtest::parseBuilt;
using qvtest::UploadedTexture;
using qvtest::uploadBlp;
using tavi::exporters::ImrAttachmentInfo;
using tavi::exporters::ImrExporter;

namespace {

void expectFloats(const float* got, std::initializer_list<float> want, const char* what) {
    size_t i = 0;
    for (float w : want) EXPECT_NEAR(got[i++], w, 1e-5f) << what << " component " << i - 1;
}

// Geosets 0 and 1 share texture A (1 also names B in a second unit, which does not count),
// geoset id 5 is hidden, geoset 3 has B, geoset 4's unit names no texture.
M2Builder wolf() {
    M2Builder b;
    b.name("Wolf")
        .sequence(0, 0, 1000)
        .bone(-1, {0, 0, 0})
        .bone(0, {0, 0, 1})
        .rotation(0, {{0, {0, 0, 0, 1}}, {1000, {0, 0, 1, 0}}})
        .submesh(0)
        .vertex({0.5f, 2, 3}, {0, 0, 1}, {0.25f, 0.1f}, {1, 0, 0, 0}, {200, 55, 0, 0})
        .vertex({1, 0, 0})
        .vertex({0, 1, 0})
        .triangle(0, 1, 2);
    return qvtest::addWolfGeosets(b)
        .texture(0, "A.blp")
        .texture(0, "B.blp")
        .texUnit(0, 0)
        .texUnit(1, 0)
        .texUnit(1, 1)
        .texUnit(3, 1)
        .texUnit(4, 7);
}

// The shared scene with 3 x 2 textures.
class ImrExportGl : public qvtest::WolfAndSwordGl {
protected:
    ImrExportGl()
        : WolfAndSwordGl(wolf(),
                         uploadBlp(3, 2, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255,
                                          255, 255, 255, 0, 10, 20, 30, 40, 50, 60, 70, 80}),
                         uploadBlp(3, 2, {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255,
                                          10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255}),
                         uploadBlp(3, 2, {9, 9, 9, 9, 8, 8, 8, 8, 7, 7, 7, 7, 6, 6, 6, 6, 5, 5, 5, 5, 4, 4, 4, 4})) {}

    imrcpp::Model exportAndLoad(const tavi::AnimationPlayer* player, const std::vector<ImrAttachmentInfo>& attachments,
                                std::string* log = nullptr) {
        const std::string path = dir.str() + "/Wolf.imr";
        qvtest::StderrCapture err;
        EXPECT_TRUE(ImrExporter().exportImr(path, wolfModel, host, player, attachments));
        if (log) *log = err.text();
        auto back = imrcpp::loadImr(path);
        EXPECT_TRUE(back.has_value());
        return back ? *back : imrcpp::Model{};
    }
};

}  // namespace

TEST_F(ImrExportGl, BindPoseMeshWithOneMaterialPerTexture) {
    std::string log;
    const imrcpp::Model m = exportAndLoad(nullptr, {}, &log);
    EXPECT_NE(log.find("Exported IMR: " + dir.str() + "/Wolf.imr (13 verts, 4 submeshes, 2 bones, 2 materials)"),
              std::string::npos)
        << log;
    EXPECT_EQ(m.name, "Wolf");

    struct SubmeshCase {
        uint32_t indexStart, indexCount, vertexStart, vertexCount;
        int32_t material;
    } submeshes[] = {{0, 3, 0, 3, 0}, {3, 6, 3, 4, 0}, {9, 3, 7, 3, 1}, {12, 3, 10, 3, -1}};
    ASSERT_EQ(m.submeshes.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const SubmeshCase& w = submeshes[i];
        EXPECT_EQ(m.submeshes[i], (imrcpp::Submesh{w.indexStart, w.indexCount, w.vertexStart, w.vertexCount, w.material}))
            << "submesh " << i;
    }
    ASSERT_EQ(m.vertices.size(), 13u);
    // Indices point into the whole vertex list: geoset 1 starts at vertex 3, geoset 3 at 7.
    EXPECT_EQ(m.indices, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 3, 5, 6, 7, 9, 8, 10, 11, 12}));

    // File (x, y, z) is world (x, z, -y); v is flipped; the skin influence is kept.
    const imrcpp::Vertex& v = m.vertices[0];
    expectFloats(v.position, {0.5f, 3, -2}, "position");
    expectFloats(v.normal, {0, 1, 0}, "normal");
    expectFloats(v.uv, {0.25f, 0.9f}, "uv");
    EXPECT_EQ(std::vector<uint8_t>(v.boneIndices, v.boneIndices + 4), (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(v.boneWeights, v.boneWeights + 4), (std::vector<uint8_t>{200, 55, 0, 0}));
    expectFloats(m.vertices[7].position, {0, 3, 0}, "first vertex of geoset 3");

    ASSERT_EQ(m.materials.size(), 2u);
    const struct {
        const char* name;
        const UploadedTexture* texture;
    } materials[] = {{"tex_0", &a}, {"tex_3", &b}};
    for (size_t i = 0; i < 2; ++i) {
        const imrcpp::Material& mat = m.materials[i];
        EXPECT_EQ(mat.name, materials[i].name);
        expectFloats(mat.color, {1, 1, 1, 1}, mat.name.c_str());
        EXPECT_FALSE(mat.flag);
        EXPECT_EQ(mat.extraName, "");
        const qvtest::Png png = qvtest::decodePng(mat.textureData);
        EXPECT_EQ(png.px, materials[i].texture->rgba) << mat.name;
        EXPECT_EQ(png.width, 3);
        EXPECT_EQ(png.height, 2);
    }

    const tavi::util::BoundingBox box = host.boundingBox();
    EXPECT_EQ(m.bounds, (imrcpp::Bounds{{box.min.x, box.min.y, box.min.z}, {box.max.x, box.max.y, box.max.z}}));
    EXPECT_NE(box.max.y, box.min.y);

    // Static: the skeleton without a clip.
    ASSERT_EQ(m.bones.size(), 2u);
    EXPECT_EQ(m.bones[1].name, "bone_1");
    expectFloats(m.bones[1].pivot, {0, 1, 0}, "pivot");
    EXPECT_TRUE(m.clips.empty());
}

TEST_F(ImrExportGl, FullExportAddsTheCurrentAnimation) {
    tavi::AnimationPlayer player(&wolfModel);
    player.setAnimation(0);
    const imrcpp::Model m = exportAndLoad(&player, {});
    ASSERT_EQ(m.clips.size(), 1u);
    EXPECT_EQ(m.clips[0].name, "Anim 0");
    ASSERT_EQ(m.clips[0].tracks.size(), 2u);
    EXPECT_EQ(m.clips[0].tracks[1].keyframes.size(), 31u);
    // Half way through, the child has turned a quarter about file +Z, i.e. world +Y.
    const float s = std::sqrt(0.5f);
    expectFloats(m.clips[0].tracks[1].keyframes[15].rotation, {0, s, 0, s}, "rotation at 500 ms");

    player.animIndex = -1;
    EXPECT_TRUE(exportAndLoad(&player, {}).clips.empty());
}

TEST_F(ImrExportGl, AttachmentsAreRigidPartsOnTheirBone) {
    tavi::M2Model idle = parseBuilt(qvtest::sword());
    tavi::ModelRenderer notLoaded;
    const std::vector<ImrAttachmentInfo> attachments = {
        {&attached, 300, {1, 2, 3}, "attach_0_Sword"},
        {nullptr, 1, {0, 0, 0}, "attach_x"},
        {&notLoaded, 1, {0, 0, 0}, "attach_y"},
        {&attached, 7, {0, 0, 0}, "attach_1_Sword"},
    };
    const imrcpp::Model m = exportAndLoad(nullptr, attachments);

    // Host: 13 vertices, 4 submeshes; each sword adds 6 vertices in 2 submeshes.
    ASSERT_EQ(m.vertices.size(), 13u + 12u);
    ASSERT_EQ(m.submeshes.size(), 8u);
    struct Case {
        size_t vertex;
        uint8_t bone;
        std::initializer_list<float> position;
    } cases[] = {
        {13, 255, {1, 2, 3}},  // bone 300 does not fit a byte: the last bone number stored
        {14, 255, {2, 2, 3}},
        {19, 7, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const imrcpp::Vertex& v = m.vertices[c.vertex];
        EXPECT_EQ(std::vector<uint8_t>(v.boneIndices, v.boneIndices + 4), (std::vector<uint8_t>{c.bone, 0, 0, 0}))
            << c.vertex;
        EXPECT_EQ(std::vector<uint8_t>(v.boneWeights, v.boneWeights + 4), (std::vector<uint8_t>{255, 0, 0, 0}))
            << c.vertex;
        expectFloats(v.position, c.position, "attached position");
    }
    expectFloats(m.vertices[13].normal, {1, 0, 0}, "attached normal unchanged");

    // Texture A is the host's material 0 for every model that draws with it; C is named after
    // the first attachment that brought it.
    ASSERT_EQ(m.materials.size(), 3u);
    EXPECT_EQ(m.materials[2].name, "attach_0_Sword");
    EXPECT_EQ(qvtest::decodePng(m.materials[2].textureData).px, c.rgba);
    const int32_t want[8] = {0, 0, 1, -1, 0, 2, 0, 2};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(m.submeshes[i].materialIndex, want[i]) << "submesh " << i;
    EXPECT_EQ(m.submeshes[4].vertexStart, 13u);
    EXPECT_EQ(m.indices[15], 13u);
}

// Pixels the caller holds on the CPU (a character's composed atlas) stand in for the read-back
// of their texture; an incomplete image does not, and every other texture is read back.
TEST_F(ImrExportGl, ACallersCpuImageIsEmbeddedForItsTexture) {
    tavi::exporters::CpuTextureImage atlas{a.gpu->texture.id, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8}};
    const struct {
        const char* what;
        tavi::exporters::CpuTextureImage image;
        std::vector<uint8_t> material0;
        int width;
    } cases[] = {
        {"complete", atlas, atlas.rgba, 2},
        {"pixels missing", {atlas.textureId, 2, 2, atlas.rgba}, a.rgba, 3},
        {"another texture", {12345, 2, 1, atlas.rgba}, a.rgba, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.str() + "/Atlas.imr";
        {
            qvtest::StderrCapture quiet;
            ASSERT_TRUE(ImrExporter().exportImr(path, wolfModel, host, nullptr, {}, &c.image));
        }
        const auto m = imrcpp::loadImr(path);
        ASSERT_TRUE(m.has_value());
        ASSERT_EQ(m->materials.size(), 2u);
        const qvtest::Png first = qvtest::decodePng(m->materials[0].textureData);
        EXPECT_EQ(first.px, c.material0);
        EXPECT_EQ(first.width, c.width);
        EXPECT_EQ(qvtest::decodePng(m->materials[1].textureData).px, b.rgba);
    }
}

// A folder that is not there, or a full disk (a link to /dev/full): reported, and nothing is
// left beside the link, not even a temporary file.
TEST_F(ImrExportGl, UnwritablePathIsReported) {
    std::filesystem::create_symlink("/dev/full", dir.str() + "/Full.imr");
    for (const std::string& path : {dir.str() + "/missing/Wolf.imr", dir.str() + "/Full.imr"}) {
        SCOPED_TRACE(path);
        qvtest::StderrCapture err;
        EXPECT_EQ(ImrExporter().exportImr(path, wolfModel, host, nullptr, {}).message(), "could not write the file");
        const std::string log = err.text();
        EXPECT_NE(log.find("[ERROR][ImrExporter] Failed to save IMR: " + path), std::string::npos) << log;
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"Full.imr"});
}

TEST(ImrTexturePng, NothingForAnEmptyTexture) {
    mg_texture_t none = {};
    EXPECT_TRUE(ImrExporter::readTexturePng(none).empty());
    mg_texture_t sized = {};
    mg_texture_create(&sized, 1, 1, 4, nullptr, 0, 0);
    mg_texture_t zeroWidth = sized;
    zeroWidth.width = 0;
    EXPECT_TRUE(ImrExporter::readTexturePng(zeroWidth).empty());
    EXPECT_FALSE(ImrExporter::readTexturePng(sized).empty());
    mg_texture_destroy(&sized);
}

// OBJ exports of builder models drawn by a real ModelRenderer, read back with the independent
// reader of tests/support (face corners in range, materials defined, maps decodable with
// stb_image): materials and shared texture files, hidden and unnamed geosets, the current pose,
// attachments placed by their transforms, vertex numbering across groups, a CPU-side texture,
// and the failures.
#include "exporters/ObjExporter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "exporters/TextureReadback.h"
#include "support/ExportFixtures.h"
#include "support/ObjReader.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using qvtest::M2Builder;
using qvtest::ObjExport;
using qvtest::readPng;
using qvtest::uploadBlp;
using tavi::ModelRenderer;
using tavi::exporters::AttachmentExportInfo;
using tavi::exporters::CpuTextureImage;
using tavi::exporters::ObjExporter;

namespace {

// Geosets (index: id) 0: 0 and 1: 1 share texture A, 2: 5 is hidden, 3: 3 has B, 4: 4 is named
// by a unit whose texture slot does not exist, 5: 6 is named by no unit. Bone 1 turns a quarter
// about file +Z over the first second and carries geoset 0's first vertex.
M2Builder wolf() {
    M2Builder b;
    b.name("Wolf")
        .sequence(0, 0, 1000)
        .bone(-1, {0, 0, 0})
        .bone(0, {0, 0, 0})
        .rotation(0, {{0, {0, 0, 0, 1}}, {1000, {0, 0, 1, 0}}})
        .submesh(0)
        .vertex({0.5f, 2, 3}, {0, 0, 1}, {0.25f, 0.1f}, {1, 0, 0, 0}, {255, 0, 0, 0})
        .vertex({1, 0, 0})
        .vertex({0, 1, 0})
        .triangle(0, 1, 2);
    return qvtest::addWolfGeosets(b)
        .submesh(6)
        .vertex({0, 0, 6})
        .vertex({1, 0, 6})
        .vertex({0, 1, 6})
        .triangle(0, 1, 2)
        .texture(0, "A.blp")
        .texture(0, "B.blp")
        .texUnit(0, 0)
        .texUnit(1, 0)
        .texUnit(1, 1)
        .texUnit(2, 1)
        .texUnit(3, 1)
        .texUnit(4, 7);
}

// A quarter turn about world +Y, doubled in size, moved by (2, 0, 0): not the identity by its
// diagonal, and its normals need renormalising.
mg_mat4 placement() {
    mg_mat4 turn = mg_mat4_from_quat({0, std::sqrt(0.5f), 0, std::sqrt(0.5f)});
    return mg_mat4_mul(mg_mat4_translate({2, 0, 0}), mg_mat4_mul(turn, mg_mat4_scale({2, 2, 2})));
}

void expectNear3(const std::array<float, 3>& got, mg_vec3 want, const char* what) {
    EXPECT_NEAR(got[0], want.x, 1e-5f) << what;
    EXPECT_NEAR(got[1], want.y, 1e-5f) << what;
    EXPECT_NEAR(got[2], want.z, 1e-5f) << what;
}

// The shared scene with 2 x 2 textures.
class ObjExportGl : public qvtest::WolfAndSwordGl {
protected:
    ObjExportGl()
        : WolfAndSwordGl(wolf(), uploadBlp(2, 2, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 255, 255, 255, 0}),
                         uploadBlp(2, 2, {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}),
                         uploadBlp(2, 2, {9, 9, 9, 9, 8, 8, 8, 8, 7, 7, 7, 7, 6, 6, 6, 6})) {}

    ObjExport exportAndRead(const std::vector<AttachmentExportInfo>& attachments, std::string* log = nullptr,
                            const CpuTextureImage* cpu = nullptr) {
        qvtest::StderrCapture err;
        EXPECT_TRUE(ObjExporter().exportObj(out(), "Wolf", host, attachments, cpu));
        if (log) *log = err.text();
        return qvtest::readObjExport(out(), "Wolf");
    }
    std::string out() const { return dir.str() + "/Wolf"; }
};

}  // namespace

TEST_F(ObjExportGl, VisibleGeosetsWithNumberedMaterialsAndOneFilePerTexture) {
    std::string log;
    const ObjExport obj = exportAndRead({}, &log);
    EXPECT_TRUE(obj.problems.empty()) << ::testing::PrintToString(obj.problems);
    EXPECT_EQ(obj.mtllib, "Wolf.mtl");

    // Hidden geoset 5 is in neither file; the counter numbers materials and new texture files.
    struct Group {
        const char* name;
        const char* material;
        size_t firstPosition, positions, faces;
        const char* map;  // "" when the material has none
    } groups[] = {
        {"Wolf_gs0", "Wolf_mat0_gs0", 1, 3, 1, "Wolf_tex0.png"},
        {"Wolf_gs1", "Wolf_mat1_gs1", 4, 4, 2, "Wolf_tex0.png"},
        {"Wolf_gs3", "Wolf_mat2_gs3", 8, 3, 1, "Wolf_tex2.png"},
        {"Wolf_gs4", "Wolf_mat3_gs4", 11, 3, 1, ""},
        {"Wolf_gs6", "Wolf_default_gs6", 14, 3, 1, ""},
    };
    ASSERT_EQ(obj.groups.size(), std::size(groups));
    for (size_t i = 0; i < std::size(groups); ++i) {
        const Group& want = groups[i];
        const qvtest::ObjGroup& g = obj.groups[i];
        SCOPED_TRACE(want.name);
        EXPECT_EQ(g.name, want.name);
        EXPECT_EQ(g.material, want.material);
        EXPECT_EQ(g.firstPosition, want.firstPosition);
        EXPECT_EQ(g.positions, want.positions);
        ASSERT_EQ(g.faces.size(), want.faces);
        // Corners number the group's own vertices, each the same for v, vt and vn.
        for (const auto& f : g.faces)
            for (size_t k = 0; k < 9; ++k) {
                EXPECT_GE(f[k], want.firstPosition);
                EXPECT_LT(f[k], want.firstPosition + want.positions);
                EXPECT_EQ(f[k], f[k / 3 * 3]);
            }
        ASSERT_TRUE(obj.materials.count(want.material));
        EXPECT_EQ(obj.materials.at(want.material).diffuseMap, want.map);
    }
    EXPECT_EQ(obj.materials.size(), 5u);
    EXPECT_EQ(obj.positions.size(), 16u);
    EXPECT_EQ(obj.normals.size(), 16u);
    EXPECT_EQ(obj.texCoords.size(), 16u);
    EXPECT_EQ(obj.faceCount(), 6u);
    EXPECT_EQ(obj.groups[2].faces[0], (std::array<uint64_t, 9>{8, 8, 8, 10, 10, 10, 9, 9, 9})) << "wound as in the file";

    // Identity placement: the render vertex as it is, v flipped. File (0.5, 2, 3) is world
    // (0.5, 3, -2); the floats come in the stream's shortest six-digit form.
    const std::string text = qvtest::readFile(out() + "/Wolf.obj");
    EXPECT_EQ(text.rfind("# Quorvane - OBJ export\n# Model: Wolf\nmtllib Wolf.mtl\n\n"
                         "# Wolf geoset 0 (3 verts, 1 tris)\ng Wolf_gs0\nusemtl Wolf_mat0_gs0\nv 0.5 3 -2\n",
                         0),
              0u)
        << text.substr(0, 200);
    EXPECT_NE(text.find("\nvt 0.25 0.9\n"), std::string::npos);
    EXPECT_EQ(qvtest::readFile(out() + "/Wolf.mtl").rfind("# Quorvane - MTL export\n# Model: Wolf\n\n"
                                                          "newmtl Wolf_mat0_gs0\nKa 1.0 1.0 1.0\nKd 1.0 1.0 1.0\n"
                                                          "Ks 0.0 0.0 0.0\nd 1.0\nillum 1\nmap_Kd Wolf_tex0.png\n\n",
                                                          0),
              0u);

    // Two texture files, the pixels as uploaded.
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(out())) files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Wolf.mtl", "Wolf.obj", "Wolf_tex0.png", "Wolf_tex2.png"}));
    for (auto [file, tex] : {std::pair{"Wolf_tex0.png", &a}, std::pair{"Wolf_tex2.png", &b}}) {
        const qvtest::Png png = readPng(out() + "/" + file);
        EXPECT_EQ(png.px, tex->rgba) << file;
        EXPECT_EQ(png.width, 2);
        EXPECT_EQ(png.height, 2);
    }
    EXPECT_NE(log.find("[INFO ][ObjExporter] OBJ exported: " + out() + "/Wolf.obj (0 attachments)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Saved texture: " + out() + "/Wolf_tex2.png"), std::string::npos) << log;
}

TEST_F(ObjExportGl, ThePoseIsTheRenderVerticesAndAnIncompleteTripleIsDropped) {
    // 500 of the 1000 ms that turn bone 1 by 180 degrees about file +Z (world +Y): a quarter.
    host.updateSkinning(tavi::BoneCalculator::calculate(wolfModel, 0, 500, 500));
    tavi::GeosetMesh& g1 = host.geosets[1];
    g1.indices.push_back(1);
    g1.indexCount = 7;
    const ObjExport obj = exportAndRead({});
    EXPECT_TRUE(obj.problems.empty()) << ::testing::PrintToString(obj.problems);

    const tavi::GpuVertex& posed = host.geosets[0].vertices[0];
    expectNear3(obj.positions[0], {posed.position[0], posed.position[1], posed.position[2]}, "posed position");
    expectNear3(obj.positions[0], {-2, 3, -0.5f}, "file (0.5, 2, 3) turned to (-2, 0.5, 3), world (-2, 3, -0.5)");
    ASSERT_TRUE(obj.group("Wolf_gs1"));
    EXPECT_EQ(obj.group("Wolf_gs1")->faces.size(), 2u);
    EXPECT_NE(qvtest::readFile(out() + "/Wolf.obj").find("# Wolf geoset 1 (4 verts, 2 tris)\n"), std::string::npos);
}

TEST_F(ObjExportGl, AttachmentsFollowPlacedByTheirTransformWithTheirOwnMaterials) {
    ModelRenderer notLoaded;
    const std::vector<AttachmentExportInfo> attachments = {
        {&attached, placement(), "attach_0_Sword"},
        {nullptr, mg_mat4_identity(), "attach_x"},
        {&notLoaded, mg_mat4_identity(), "attach_y"},
        {&attached, mg_mat4_identity(), "attach_1_Sword"},
    };
    std::string log;
    const ObjExport obj = exportAndRead(attachments, &log);
    EXPECT_TRUE(obj.problems.empty()) << ::testing::PrintToString(obj.problems);
    EXPECT_NE(log.find("OBJ exported: " + out() + "/Wolf.obj (4 attachments)"), std::string::npos) << log;

    // The host's 16 vertices, then 6 per sword; numbers run on across the models.
    struct Group {
        const char* name;
        const char* material;
        size_t firstPosition;
        const char* map;
    } groups[] = {
        {"attach_0_Sword_gs0", "Wolf_attach_0_Sword_mat4_gs0", 17, "Wolf_tex0.png"},
        {"attach_0_Sword_gs1", "Wolf_attach_0_Sword_mat5_gs1", 20, "Wolf_attach_0_Sword_tex5.png"},
        {"attach_1_Sword_gs0", "Wolf_attach_1_Sword_mat6_gs0", 23, "Wolf_tex0.png"},
        {"attach_1_Sword_gs1", "Wolf_attach_1_Sword_mat7_gs1", 26, "Wolf_attach_0_Sword_tex5.png"},
    };
    ASSERT_EQ(obj.groups.size(), 5u + 4u);
    for (size_t i = 0; i < std::size(groups); ++i) {
        const qvtest::ObjGroup& g = obj.groups[5 + i];
        SCOPED_TRACE(groups[i].name);
        EXPECT_EQ(g.name, groups[i].name);
        EXPECT_EQ(g.material, groups[i].material);
        EXPECT_EQ(g.firstPosition, groups[i].firstPosition);
        ASSERT_EQ(g.faces.size(), 1u);
        EXPECT_EQ(g.faces[0][0], groups[i].firstPosition);
        EXPECT_EQ(obj.materials.at(g.material).diffuseMap, groups[i].map);
    }
    EXPECT_EQ(obj.positions.size(), 28u);
    EXPECT_FALSE(obj.group("attach_x_gs0") || obj.group("attach_y_gs0"));

    // World (x, z, -y) of the file's (0,0,0), (1,0,0), (0,1,0), then turned, doubled, moved.
    const mg_mat4 t = placement();
    const struct {
        size_t vertex;
        mg_vec3 position, normal;
    } placed[] = {
        {16, mg_mat4_transform_point(t, {0, 0, 0}), {0, 0, -1}},   // normal world (1, 0, 0)
        {17, mg_mat4_transform_point(t, {1, 0, 0}), {0, 1, 0}},    // world (0, 1, 0) about Y
        {18, mg_mat4_transform_point(t, {0, 0, -1}), {1, 0, 0}},   // world (0, 0, 1)
    };
    for (const auto& p : placed) {
        expectNear3(obj.positions[p.vertex], p.position, "placed position");
        expectNear3(obj.normals[p.vertex], p.normal, "unit normal");
    }
    expectNear3(obj.positions[16], {2, 0, 0}, "the origin lands on the translation");
    expectNear3(obj.positions[17], {2, 0, -2}, "world +X turns to -Z, twice as far");
    // The identity placement writes the render data as it is.
    expectNear3(obj.positions[22], {0, 0, 0}, "second sword at the origin");
    expectNear3(obj.normals[22], {1, 0, 0}, "second sword's normal unchanged");

    EXPECT_EQ(readPng(out() + "/Wolf_attach_0_Sword_tex5.png").px, c.rgba);

    std::string output;
    const auto imported = qvtest::assimpInfo(out() + "/Wolf.obj", &output);
    ASSERT_TRUE(imported) << output;
    EXPECT_EQ(imported->meshes, 9) << output;
    EXPECT_EQ(imported->vertices, 28) << output;
    EXPECT_EQ(imported->faces, 10) << output;
    std::vector<std::string> refs = imported->textureRefs;
    std::sort(refs.begin(), refs.end());
    EXPECT_EQ(refs, (std::vector<std::string>{"Wolf_attach_0_Sword_tex5.png", "Wolf_tex0.png", "Wolf_tex2.png"}))
        << output;
}

TEST_F(ObjExportGl, APixelImageHeldOnTheCpuStandsInForItsTexture) {
    CpuTextureImage atlas;
    atlas.textureId = b.gpu->texture.id;
    atlas.width = 1;
    atlas.height = 2;
    atlas.rgba = {10, 20, 30, 255, 40, 50, 60, 128};
    exportAndRead({}, nullptr, &atlas);
    const qvtest::Png cpu = readPng(out() + "/Wolf_tex2.png");
    EXPECT_EQ(cpu.px, atlas.rgba);
    EXPECT_EQ(cpu.width, 1);
    EXPECT_EQ(cpu.height, 2);
    EXPECT_EQ(readPng(out() + "/Wolf_tex0.png").px, a.rgba) << "the other texture is read back";

    // Too few pixels for its size: there is nothing to write, and the material is untextured
    // rather than naming a file that is not there.
    atlas.rgba.resize(4);
    std::string log;
    fs::remove_all(out());
    const ObjExport obj = exportAndRead({}, &log, &atlas);
    EXPECT_NE(log.find("[WARN ][ObjExporter] Failed to save texture: " + out() + "/Wolf_tex2.png"), std::string::npos)
        << log;
    EXPECT_FALSE(fs::exists(out() + "/Wolf_tex2.png"));
    EXPECT_EQ(obj.materials.at("Wolf_mat2_gs3").diffuseMap, "");
}

// Whichever file fails, the export says which and leaves none of its files: only what was in
// the way stays (a folder named like the library, a link to /dev/full).
TEST_F(ObjExportGl, FailuresAreReportedAndLeaveNoneOfTheFiles) {
    struct Case {
        const char* name;
        const char* line;
        const char* status;
        std::vector<std::string> left;
    } cases[] = {
        {"no model", "[ERROR][ObjExporter] No model loaded", "no model loaded", {}},
        {"texture on a full disk", "[ERROR][ObjExporter] Failed to write texture: ", "could not write Wolf_tex2.png",
         {"Wolf_tex2.png"}},
        {"library cannot be opened", "[ERROR][ObjExporter] Failed to open MTL: ", "could not write Wolf.mtl",
         {"Wolf.mtl"}},
        {"OBJ on a full disk", "[ERROR][ObjExporter] Failed to write OBJ: ", "could not write Wolf.obj", {"Wolf.obj"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out());
        fs::create_directories(out());
        ModelRenderer empty;
        const ModelRenderer* renderer = &host;
        if (std::string(c.name) == "no model") renderer = &empty;
        if (std::string(c.name) == "library cannot be opened") fs::create_directory(out() + "/Wolf.mtl");
        if (std::string(c.name) == "OBJ on a full disk") fs::create_symlink("/dev/full", out() + "/Wolf.obj");
        if (std::string(c.name) == "texture on a full disk") fs::create_symlink("/dev/full", out() + "/Wolf_tex2.png");
        qvtest::StderrCapture err;
        EXPECT_EQ(ObjExporter().exportObj(out(), "Wolf", *renderer, {}).message(), c.status);
        EXPECT_NE(err.text().find(c.line), std::string::npos) << err.text();
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(out())) left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, c.left);
    }
}

TEST(ObjTexturePng, NothingIsWrittenForAnEmptyTexture) {
    qvtest::TempDir dir;
    mg_texture_t sized = {};
    mg_texture_create(&sized, 1, 1, 4, nullptr, 0, 0);
    mg_texture_t zeroHeight = sized;
    zeroHeight.height = 0;
    const struct {
        mg_texture_t texture;
        bool written;
    } cases[] = {{mg_texture_t{}, false}, {zeroHeight, false}, {sized, true}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string path = dir.str() + "/t" + std::to_string(i) + ".png";
        EXPECT_EQ(tavi::exporters::saveTexturePng(path, cases[i].texture), cases[i].written) << i;
        EXPECT_EQ(fs::exists(path), cases[i].written) << i;
    }
    mg_texture_destroy(&sized);
}

// The glTF exporter's skeleton and animation half, which needs no GL context (animation-only
// exports of builder models), its text helpers and the document writer. Every file written is
// read back with a JSON reader and checked by the Khronos glTF-Validator.
#include "exporters/GltfExporter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/GltfCheck.h"
#include "support/ExportFixtures.h"
#include "support/TestSupport.h"

using qvtest::M2Builder;
using qvtest::parseBuilt;
using qvtest::gltf::json;
using tavi::AnimationPlayer;
using tavi::exporters::GltfExporter;
using tavi::exporters::GltfExportOptions;
using tavi::exporters::GltfMode;

namespace {

struct Exported {
    json doc;
    std::string bin;
};

// Exports in animation-only mode (no renderer needed), validates, and reads the files back.
Exported exportAnim(const qvtest::TempDir& dir, const tavi::M2Model& model, const AnimationPlayer* player,
                    const GltfExportOptions& options = {}, const std::string& stem = "Rig") {
    const tavi::ModelRenderer notLoaded;
    {
        qvtest::StderrCapture quiet;
        EXPECT_TRUE(GltfExporter().exportGltf(dir.str(), stem, model, notLoaded, player, GltfMode::AnimationOnly, options));
    }
    const std::string path = dir.str() + "/" + stem + ".gltf";
    qvtest::gltf::expectValid(path);
    Exported e{qvtest::gltf::readDocument(path), qvtest::readFile(dir.str() + "/" + stem + ".bin")};
    if (e.doc.contains("bufferViews")) qvtest::gltf::expectAlignedViews(e.doc, e.bin);
    return e;
}

const float S = std::sqrt(0.5f);

}  // namespace

TEST(GltfText, FmtFloat) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {-0.0f, "0.0"},   {2.5f, "2.5"},    {1e-7f, "0.0"},  {1.0f, "1.0"},
        {0.25f, "0.25"},  {-1.5f, "-1.5"},  {100.0f, "100.0"}, {0.1234567f, "0.123457"},
        {std::numeric_limits<float>::quiet_NaN(), "0.0"},  // JSON has no NaN: "nan" would break the file
        {std::numeric_limits<float>::infinity(), "0.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(GltfExporter::fmtFloat(c.value), c.text) << c.value;
}

TEST(GltfText, JsonStrEscapesQuotesBackslashesAndControlCharacters) {
    const struct {
        std::string text, literal;
    } cases[] = {
        {"Stand", "\"Stand\""},
        {"Say \"Hi\"", "\"Say \\\"Hi\\\"\""},
        {"C:\\models", "\"C:\\\\models\""},
        {"a\nb\tc\rd\be\ff", "\"a\\nb\\tc\\rd\\be\\ff\""},
        {std::string("x\x01y\x1f", 4) + std::string(1, '\0'), "\"x\\u0001y\\u001f\\u0000\""},
        {"\x7f\xc3\xa9", "\"\x7f\xc3\xa9\""},  // DEL and UTF-8 bytes stay as they are
    };
    for (const auto& c : cases) {
        const std::string literal = GltfExporter::jsonStr(c.text);
        EXPECT_EQ(literal, c.literal);
        const json back = json::parse(literal, nullptr, false);
        ASSERT_FALSE(back.is_discarded()) << literal;
        EXPECT_EQ(back.get<std::string>(), c.text) << literal;
    }
}

// JSON text is UTF-8: a byte that starts no well-formed character (a legacy code page, a cut
// or overlong sequence, a surrogate) is written as U+FFFD.
TEST(GltfText, JsonStrReplacesBytesThatAreNotUtf8) {
    const std::string R = "\xef\xbf\xbd";  // U+FFFD
    const struct {
        std::string text, decoded;
    } cases[] = {
        {"b\xf6se", "b" + R + "se"},
        {"end\xc3", "end" + R},
        {"\xc0\xaf", R + R},
        {"\xed\xa0\x80", R + R + R},
        {"\xf4\x90\x80\x80", R + R + R + R},  // above U+10FFFF
        {"\x80\xbf", R + R},
        {"\xe2\x82\xac \xf0\x9f\x90\xba \xc3\xa9", "\xe2\x82\xac \xf0\x9f\x90\xba \xc3\xa9"},  // kept
        {"\xe2\x82x", R + R + "x"},
    };
    for (const auto& c : cases) {
        const std::string literal = GltfExporter::jsonStr(c.text);
        const json back = json::parse(literal, nullptr, false);  // the reader refuses what is not UTF-8
        ASSERT_FALSE(back.is_discarded()) << literal;
        EXPECT_EQ(back.get<std::string>(), c.decoded) << literal;
    }
}

TEST(GltfAnimation, SampledAtAboutThirtyPerSecondOverBothEnds) {
    const tavi::M2Model model = parseBuilt(M2Builder()
                                               .sequence(0, 0, 1000)
                                               .sequence(1, 1000, 1050)
                                               .sequence(2, 2000, 2000)
                                               .bone(-1, {0, 0, 0})
                                               .rotation(0, {{0, {0, 0, 0, 1}}, {1000, {0, 0, 1, 0}}}));
    const struct {
        int animation;
        size_t samples;
        float last;  // seconds
    } cases[] = {{0, 30, 1.0f}, {1, 2, 0.05f}, {2, 2, 0.001f}};  // a zero length counts as 1 ms
    for (const auto& c : cases) {
        SCOPED_TRACE(c.animation);
        qvtest::TempDir dir;
        AnimationPlayer player(&model);
        player.setAnimation(c.animation);
        const Exported e = exportAnim(dir, model, &player);
        ASSERT_EQ(e.doc["animations"].size(), 1u);
        const json& sampler = e.doc["animations"][0]["samplers"][0];
        const std::vector<float> times = qvtest::gltf::accessorValues(e.doc, e.bin, sampler["input"].get<int>());
        ASSERT_EQ(times.size(), c.samples);
        EXPECT_EQ(times.front(), 0.0f);
        EXPECT_EQ(times.back(), c.last);
        for (size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i], times[i - 1]) << i;
        const json& input = e.doc["accessors"][sampler["input"].get<size_t>()];
        EXPECT_EQ(input["min"][0].get<float>(), 0.0f);
        EXPECT_EQ(input["max"][0].get<float>(), c.last);
        if (c.animation == 0) {
            // Sample i is at i x 1000 / 29 ms: the turn about file +Z (world +Y) is half done at 500.
            const std::vector<float> rotations =
                qvtest::gltf::accessorValues(e.doc, e.bin, e.doc["animations"][0]["samplers"][1]["output"].get<int>());
            EXPECT_NEAR(times[14], 14.0f / 29.0f, 1e-6f);
            const float angle = float(M_PI) * float(uint32_t(14000.0 / 29.0)) / 1000.0f;
            EXPECT_NEAR(rotations[14 * 4 + 1], std::sin(angle / 2), 2e-3f);
            EXPECT_NEAR(rotations[14 * 4 + 3], std::cos(angle / 2), 2e-3f);
        }
    }
}

TEST(GltfSkeleton, NodesFollowTheBones) {
    // Pivots in file axes; world (x, z, -y).
    const tavi::M2Model model = parseBuilt(M2Builder()
                                               .bone(-1, {1, 2, 3})  // 0 root
                                               .bone(0, {1, 2, 3})   // 1 at its parent's pivot
                                               .bone(0, {1, 2, 4})   // 2 one unit above it
                                               .bone(2, {1, 3, 4}));  // 3 one unit along file +Y
    qvtest::TempDir dir;
    const Exported e = exportAnim(dir, model, nullptr);
    const json& nodes = e.doc["nodes"];
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(e.doc["scenes"][0]["nodes"], json::array({0}));  // no mesh node in animation-only mode
    EXPECT_EQ(e.doc["scenes"][0]["name"], "Rig");
    const struct {
        const char* name;
        json children;
        json translation;  // null: no member
    } want[] = {{"bone_0", {1, 2}, {1.0, 3.0, -2.0}},
                {"bone_1", nullptr, nullptr},
                {"bone_2", {3}, {0.0, 1.0, 0.0}},
                {"bone_3", nullptr, {0.0, 0.0, -1.0}}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(nodes[i]["name"], want[i].name);
        EXPECT_EQ(nodes[i].value("children", json()), want[i].children);
        EXPECT_EQ(nodes[i].value("translation", json()), want[i].translation);
        EXPECT_FALSE(nodes[i].contains("rotation") || nodes[i].contains("scale"));
    }
    const json& skin = e.doc["skins"][0];
    EXPECT_EQ(skin["name"], "Rig_skeleton");
    EXPECT_EQ(skin["joints"], json::array({0, 1, 2, 3}));
    // Inverse bind matrix of bone 2: the translation by minus its world pivot (1, 4, -2).
    const std::vector<float> ibm = qvtest::gltf::accessorValues(e.doc, e.bin, skin["inverseBindMatrices"].get<int>());
    ASSERT_EQ(ibm.size(), 64u);
    const std::vector<float> bone2(ibm.begin() + 32, ibm.begin() + 48);
    EXPECT_EQ(bone2, (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -4, 2, 1}));
    EXPECT_FALSE(e.doc.contains("animations") || e.doc.contains("meshes") || e.doc.contains("materials"));
}

TEST(GltfSkeleton, SeveralRootsAndDamagedParentsShareOneSceneRoot) {
    // A skin's joints need one common root; bones that the evaluator treats as roots (parent
    // out of range, or the link closing a cycle) are roots here too.
    const struct {
        const char* what;
        std::vector<int16_t> parents;
        std::vector<int> roots;  // children of the added common root; empty: none added
    } cases[] = {
        {"one root", {-1, 0, 0}, {}},
        {"two roots", {-1, 0, -1, 2}, {0, 2}},
        {"parent out of range", {-1, 7, 0}, {0, 1}},
        {"cycle", {-1, 2, 1}, {0, 2}},  // walking up from 1 meets 1 again at 2, whose link is dropped
        {"self parent", {0}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        M2Builder b;
        for (int16_t p : c.parents) b.bone(p, {0, 0, 0});
        const tavi::M2Model model = parseBuilt(b);
        qvtest::TempDir dir;
        const Exported e = exportAnim(dir, model, nullptr);
        const json& nodes = e.doc["nodes"];
        if (c.roots.empty()) {
            EXPECT_EQ(nodes.size(), c.parents.size());
            EXPECT_EQ(e.doc["scenes"][0]["nodes"], json::array({0}));
        } else {
            ASSERT_EQ(nodes.size(), c.parents.size() + 1);
            EXPECT_EQ(e.doc["scenes"][0]["nodes"], json::array({int(c.parents.size())}));
            EXPECT_EQ(nodes.back()["name"], "Rig_root");
            EXPECT_EQ(nodes.back()["children"], json(c.roots));
        }
    }
}

TEST(GltfAnimation, AllAnimationsWritesOnePerSequenceInOrder) {
    const tavi::M2Model model = parseBuilt(M2Builder()
                                               .sequence(0, 0, 1000)      // Stand
                                               .sequence(4, 1000, 1500, 1)  // Walk, variation 1
                                               .sequence(77, 1500, 1500)  // no name known, no length
                                               .sequence(5, 2000, 4000)   // Run
                                               .bone(-1, {0, 0, 0})
                                               .bone(0, {0, 0, 1}));
    AnimationPlayer player(&model);
    player.nameResolver = [](uint16_t id) {
        return std::string(id == 0 ? "Stand" : id == 4 ? "Walk" : id == 5 ? "Run" : "");
    };
    player.setAnimation(1);
    const struct {
        const char* name;
        size_t samples;
        float last;
    } want[] = {{"Stand", 30, 1.0f}, {"Walk (var 1)", 15, 0.5f}, {"Anim 77", 2, 0.001f}, {"Run", 60, 2.0f}};

    for (const bool all : {false, true}) {
        SCOPED_TRACE(all ? "all animations" : "current animation");
        qvtest::TempDir dir;
        GltfExportOptions options;
        options.allAnimations = all;
        const Exported e = exportAnim(dir, model, &player, options);
        const json& animations = e.doc["animations"];
        ASSERT_EQ(animations.size(), all ? 4u : 1u);
        for (size_t a = 0; a < animations.size(); ++a) {
            const auto& w = want[all ? a : 1];
            SCOPED_TRACE(w.name);
            EXPECT_EQ(animations[a]["name"], w.name);
            ASSERT_EQ(animations[a]["samplers"].size(), 6u);  // 2 bones x translation, rotation, scale
            const json& channels = animations[a]["channels"];
            const char* paths[] = {"translation", "rotation", "scale"};
            for (size_t k = 0; k < 6; ++k) {
                EXPECT_EQ(channels[k]["sampler"], k);
                EXPECT_EQ(channels[k]["target"]["node"], k / 3);
                EXPECT_EQ(channels[k]["target"]["path"], paths[k % 3]);
                EXPECT_EQ(animations[a]["samplers"][k]["interpolation"], "LINEAR");
            }
            const int input = animations[a]["samplers"][0]["input"].get<int>();
            const std::vector<float> times = qvtest::gltf::accessorValues(e.doc, e.bin, input);
            EXPECT_EQ(times.size(), w.samples);
            EXPECT_EQ(times.back(), w.last);
        }
    }
}

TEST(GltfText, NamesWithQuotesAndControlCharactersSurviveTheDocument) {
    const tavi::M2Model model = parseBuilt(M2Builder().sequence(1, 0, 100).sequence(2, 100, 200).bone(-1, {0, 0, 0}));
    AnimationPlayer player(&model);
    player.nameResolver = [](uint16_t id) { return std::string(id == 1 ? "Say \"Hi\"" : "Line\nbreak\x01\xf6"); };
    GltfExportOptions options;
    options.allAnimations = true;
    qvtest::TempDir dir;
    const Exported e = exportAnim(dir, model, &player, options, "Rig \"v2\"");
    ASSERT_EQ(e.doc["animations"].size(), 2u);
    EXPECT_EQ(e.doc["animations"][0]["name"], "Say \"Hi\"");
    EXPECT_EQ(e.doc["animations"][1]["name"], "Line\nbreak\x01\xef\xbf\xbd");
    EXPECT_EQ(e.doc["scenes"][0]["name"], "Rig \"v2\"");
    EXPECT_EQ(e.doc["buffers"][0]["uri"], "Rig%20%22v2%22.bin");
}

// File names go into "uri" percent-encoded: everything but letters, digits and - . _ ~, so that
// a "%", "#" or non-ASCII character names the file itself. The validator reads the buffer
// through the URI.
TEST(GltfText, FileNamesBecomeUrisThatNameTheFiles) {
    const tavi::M2Model model = parseBuilt(M2Builder().sequence(0, 0, 100).bone(-1, {0, 0, 0}));
    AnimationPlayer player(&model);
    const struct {
        std::string stem, uri;
    } cases[] = {
        {"x%41y", "x%2541y.bin"},
        {"A#1", "A%231.bin"},
        {"a?b&c=d+e", "a%3Fb%26c%3Dd%2Be.bin"},
        {"W\xc3\xb6lf ~2", "W%C3%B6lf%20~2.bin"},
        {"Plain-name_1", "Plain-name_1.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        qvtest::TempDir dir;
        const Exported e = exportAnim(dir, model, &player, {}, c.stem);
        EXPECT_EQ(e.doc["buffers"][0]["uri"], c.uri);
        EXPECT_EQ(e.doc["scenes"][0]["name"], c.stem);
        EXPECT_FALSE(e.bin.empty()) << "written as " << c.stem << ".bin";
    }
}

TEST(GltfExport, DocumentLayoutAndFailures) {
    const tavi::M2Model model = parseBuilt(M2Builder().sequence(0, 0, 100).bone(-1, {0, 0, 0}).bone(0, {0, 0, 1}));
    AnimationPlayer player(&model);
    qvtest::TempDir dir;
    exportAnim(dir, model, &player);

    // Two spaces per level, small objects of the long arrays on one line each.
    const std::string text = qvtest::readFile(dir.str() + "/Rig.gltf");
    for (const char* line : {"{\n  \"asset\": {\n    \"version\": \"2.0\",\n    \"generator\": \"Quorvane\"\n  },\n  \"scene\": 0,\n",
                             "\n        {\"input\": 1, \"output\": 2, \"interpolation\": \"LINEAR\"},\n",
                             "\n        {\"sampler\": 0, \"target\": {\"node\": 0, \"path\": \"translation\"}},\n",
                             "\n    {\"bufferView\": 0, \"componentType\": 5126, \"count\": 2, \"type\": \"MAT4\"},\n",
                             "\n    {\"buffer\": 0, \"byteOffset\": 0, \"byteLength\": 128},\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text.substr(0, 1500);
    EXPECT_EQ(text.substr(text.size() - 3), "\n}\n");

    // A model without bones has nothing to animate: refused, not an empty asset. A file that
    // does not reach the disk whole (here /dev/full) is a failure, not an export.
    const tavi::M2Model noBones = parseBuilt(M2Builder().vertex({0, 0, 0}));
    const tavi::ModelRenderer notLoaded;
    const struct {
        const char* what;
        std::string dir;
        const tavi::M2Model& model;
        GltfMode mode;
        const char* fullFile;  // made a link to /dev/full
        const char* error;
        const char* reason;
    } failures[] = {
        {"static export without a loaded renderer", dir.str() + "/static", model, GltfMode::Static, nullptr,
         "[ERROR][GltfExporter] No model loaded for glTF export", "no model loaded"},
        {"buffer cannot be written", dir.str() + "/Rig.gltf", model, GltfMode::AnimationOnly, nullptr,
         "[ERROR][GltfExporter] Failed to write binary buffer: ", "could not write the files"},
        {"buffer on a full disk", dir.str() + "/full-bin", model, GltfMode::AnimationOnly, "Rig.bin",
         "[ERROR][GltfExporter] Failed to write binary buffer: ", "could not write the files"},
        {"document on a full disk", dir.str() + "/full-gltf", model, GltfMode::AnimationOnly, "Rig.gltf",
         "[ERROR][GltfExporter] Failed to write glTF: ", "could not write the files"},
        {"animation only without bones", dir.str() + "/rock", noBones, GltfMode::AnimationOnly, nullptr,
         "[ERROR][GltfExporter] No bones in model for animation-only export", "the model has no bones"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.what);
        if (f.fullFile) {
            std::filesystem::create_directories(f.dir);
            std::filesystem::create_symlink("/dev/full", f.dir + "/" + f.fullFile);
        }
        qvtest::StderrCapture err;
        const tavi::util::Outcome result = GltfExporter().exportGltf(f.dir, "Rig", f.model, notLoaded, &player, f.mode);
        EXPECT_FALSE(result);
        EXPECT_EQ(result.message(), f.reason);
        EXPECT_NE(err.text().find(f.error), std::string::npos) << err.text();
        EXPECT_FALSE(std::filesystem::is_regular_file(f.dir + "/Rig.gltf"));
    }
}

// An image that does not reach the disk is left out of a written document: the textures after
// it move down, and the material it coloured is untextured and opaque.
TEST(GltfDocumentFiles, AnUnwrittenImageLeavesTheDocumentAndItsMaterial) {
    using namespace tavi::exporters;
    qvtest::TempDir dir;
    std::filesystem::create_symlink("/dev/full", dir.str() + "/Pair_tex0.png");
    GltfDocument doc;
    doc.sceneName = "Pair";
    doc.bufferFileName = "Pair.bin";
    for (int i = 0; i < 2; ++i) {
        doc.images.push_back({"Pair_tex" + std::to_string(i) + ".png", {1, 1, {10, 20, 30, 255}}});
        doc.textures.push_back({i});
        GltfMaterial m;
        m.name = "m" + std::to_string(i);
        m.baseColorTexture = i;
        m.alphaMode = i == 0 ? GltfAlphaMode::Mask : GltfAlphaMode::Blend;
        doc.materials.push_back(m);
    }
    qvtest::StderrCapture err;
    ASSERT_TRUE(writeGltfFiles(dir.str(), "Pair.gltf", doc, tavi::util::Logger{"GltfExporter", 1}));
    EXPECT_NE(err.text().find("[WARN ][GltfExporter] Failed to write texture: " + dir.str() + "/Pair_tex0.png"),
              std::string::npos)
        << err.text();
    const json written = qvtest::gltf::readDocument(dir.str() + "/Pair.gltf");
    ASSERT_EQ(written["images"], json::parse(R"([{"uri": "Pair_tex1.png", "mimeType": "image/png"}])"));
    EXPECT_EQ(written["textures"], json::parse(R"([{"source": 0}])"));
    EXPECT_FALSE(written["materials"][0]["pbrMetallicRoughness"].contains("baseColorTexture"));
    EXPECT_FALSE(written["materials"][0].contains("alphaMode"));
    EXPECT_EQ(written["materials"][1]["pbrMetallicRoughness"]["baseColorTexture"]["index"], 0);
    EXPECT_EQ(written["materials"][1]["alphaMode"], "BLEND");
    EXPECT_FALSE(written.contains("buffers"));
    qvtest::gltf::expectValid(dir.str() + "/Pair.gltf");
}

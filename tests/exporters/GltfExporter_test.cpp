// The glTF exporter's skeleton and animation half, which needs no GL context (animation-only
// exports of builder models), its text helpers and the document writer. Every file written is
// read back with a JSON reader and checked by the Khronos glTF-Validator.
#include "exporters/GltfExporter.h"

#include <gtest/gtest.h>

#include <algorithm>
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
            // Sample i is at i x 1000 / 29 ms in whole ms, stored at the very ms it was evaluated
            // at: the turn about file +Z (world +Y) is 482 / 1000 done at sample 14.
            const std::vector<float> rotations =
                qvtest::gltf::accessorValues(e.doc, e.bin, e.doc["animations"][0]["samplers"][1]["output"].get<int>());
            EXPECT_EQ(times[14], float(482 / 1000.0));
            const float angle = float(M_PI) * 0.482f;
            EXPECT_NEAR(rotations[14 * 4 + 1], std::sin(angle / 2), 1e-5f);
            EXPECT_NEAR(rotations[14 * 4 + 3], std::cos(angle / 2), 1e-5f);
        }
    }
}

namespace {

// A sampler's value at `seconds`, interpolated as a glTF reader interpolates LINEAR: lerp, or
// slerp for rotations (4 components). Clamped to the first and last samples.
std::vector<float> sampleAt(const std::vector<float>& times, const std::vector<float>& values, size_t components,
                            float seconds) {
    size_t i = 0;
    while (i + 2 < times.size() && times[i + 1] <= seconds) ++i;
    const float span = times[i + 1] - times[i];
    const float f = std::clamp(span > 0 ? (seconds - times[i]) / span : 0.0f, 0.0f, 1.0f);
    const float* a = &values[i * components];
    const float* b = &values[(i + 1) * components];
    std::vector<float> out(components);
    if (components != 4) {
        for (size_t c = 0; c < components; ++c) out[c] = a[c] + (b[c] - a[c]) * f;
        return out;
    }
    float dot = 0;
    for (size_t c = 0; c < 4; ++c) dot += a[c] * b[c];
    const float sign = dot < 0 ? -1.0f : 1.0f;
    const float theta = std::acos(std::min(1.0f, std::fabs(dot)));
    const float wa = theta < 1e-6f ? 1 - f : std::sin((1 - f) * theta) / std::sin(theta);
    const float wb = theta < 1e-6f ? f : std::sin(f * theta) / std::sin(theta);
    for (size_t c = 0; c < 4; ++c) out[c] = wa * a[c] + wb * sign * b[c];
    return out;
}

}  // namespace

// Keys between the samples of the 30 fps grid (a 2 s clip has one every 2000 / 59 ms), on an
// animation that does not start at 0, of every interpolation type, and on a global sequence of
// 700 ms that loops three times within the clip: the file, interpolated at each key's moment,
// gives the key (in world axes; bone 1's translation is its pivot's offset from bone 0's).
// Every sample is stored at a whole millisecond.
TEST(GltfAnimation, InterpolatingTheFileAtAKeysMomentGivesTheKey) {
    const mg_quat turned = {0, 0, std::sin(0.6f), std::cos(0.6f)}, tilted = {std::sin(0.4f), 0, 0, std::cos(0.4f)};
    const tavi::M2Model model = parseBuilt(
        M2Builder()
            .sequence(0, 0, 1000)
            .sequence(1, 3000, 5000)
            .globalSequence(700)
            .bone(-1, {0, 0, 0})
            .rotation(1, {{0, {0, 0, 0, 1}}, {517, turned}, {1234, tilted}, {2000, {0, 0, 0, 1}}})
            .translation(1, {{0, {0, 0, 0}}, {333, {1, 2, 3}, {1, 1, 1}, {-1, 0, 2}}, {1001, {-2, 0, 1}}, {2000, {0, 0, 0}}},
                         qvtest::M2Interp::Bezier)
            .scale(1, {{0, {1, 1, 1}}, {777, {2, 1, 0.5f}}, {2000, {1, 1, 1}}}, qvtest::M2Interp::Hermite)
            .bone(0, {0, 0, 1})
            .rotation(qvtest::GlobalSeq{0}, {{0, {0, 0, 0, 1}}, {233, turned}, {500, tilted}}));
    AnimationPlayer player(&model);
    player.setAnimation(1);
    qvtest::TempDir dir;
    const Exported e = exportAnim(dir, model, &player);
    const json& animation = e.doc["animations"][0];
    const std::vector<float> times =
        qvtest::gltf::accessorValues(e.doc, e.bin, animation["samplers"][0]["input"].get<int>());
    for (const float t : times) EXPECT_EQ(t, float(std::round(t * 1000.0) / 1000.0)) << t;
    const auto valuesOf = [&](int bone, int path) {
        return qvtest::gltf::accessorValues(e.doc, e.bin, animation["samplers"][bone * 3 + path]["output"].get<int>());
    };
    const auto world = [](mg_quat q) { return std::vector<float>{q.x, q.z, -q.y, q.w}; };
    const struct {
        int bone, path;  // path 0 translation, 1 rotation, 2 scale
        uint32_t ms;
        std::vector<float> key;
    } keys[] = {
        {0, 1, 517, world(turned)},   {0, 1, 1234, world(tilted)},   {0, 0, 333, {1, 3, -2}},
        {0, 0, 1001, {-2, 1, 0}},     {0, 2, 777, {2, 0.5f, 1}},     {1, 1, 233, world(turned)},
        {1, 1, 933, world(turned)},   {1, 1, 1633, world(turned)},   {1, 1, 1200, world(tilted)},
        {1, 1, 1900, world(tilted)},  {1, 0, 1633, {0, 1, 0}},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE("bone " + std::to_string(k.bone) + " path " + std::to_string(k.path) + " at " +
                     std::to_string(k.ms) + " ms");
        std::vector<float> got = sampleAt(times, valuesOf(k.bone, k.path), k.key.size(), float(k.ms / 1000.0));
        if (k.path == 1 && got[3] * k.key[3] < 0)
            for (float& c : got) c = -c;  // q and -q are one rotation
        for (size_t c = 0; c < got.size(); ++c) EXPECT_NEAR(got[c], k.key[c], 1e-4f) << c;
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

// A file of the document that does not reach the disk whole fails the write, and the files
// written before it go again: an image after another, or the document after its images and
// buffer. Only the link in the way stays; no temporary file either.
TEST(GltfDocumentFiles, AFileThatIsNotWrittenFailsTheWriteAndLeavesNoFile) {
    using namespace tavi::exporters;
    GltfDocument doc;
    doc.sceneName = "Pair";
    doc.bufferFileName = "Pair.bin";
    for (int i = 0; i < 2; ++i) {
        doc.images.push_back({"Pair_tex" + std::to_string(i) + ".png", {1, 1, {10, 20, 30, 255}}});
        doc.textures.push_back({i});
        GltfMaterial m;
        m.name = "m" + std::to_string(i);
        m.baseColorTexture = i;
        doc.materials.push_back(m);
    }
    doc.addAccessor(std::vector<float>{1, 2, 3}, GLTF_TARGET_NONE, GltfAccessor{});
    const struct {
        const char* full;  // made a link to /dev/full
        const char* error;
    } cases[] = {
        {"Pair_tex1.png", "[ERROR][GltfExporter] Failed to write texture: "},
        {"Pair.gltf", "[ERROR][GltfExporter] Failed to write glTF: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.full);
        qvtest::TempDir dir;
        std::filesystem::create_symlink("/dev/full", dir.str() + "/" + c.full);
        qvtest::StderrCapture err;
        const tavi::util::Outcome result = writeGltfFiles(dir.str(), "Pair.gltf", doc, tavi::util::Logger{"GltfExporter", 1});
        EXPECT_EQ(result.message(), "could not write the files");
        EXPECT_NE(err.text().find(c.error + dir.str() + "/" + c.full), std::string::npos) << err.text();
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{c.full});
    }
}

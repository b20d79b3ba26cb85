// The export dispatcher driven as the export panel drives it: a model read from a builder
// archive through the ModelLoader, exported as a PNG, a strip, a direction spritesheet and OBJ
// into a scratch working directory, and the demo wolf as OBJ and IMR. Output names (numbered, the export folder, stems from the
// archive that are not safe as file names), the restore of camera, pose and viewport, the
// refusals, and sheets whose rows are told apart by the model's two coloured markers. PNGs are
// read back with stb_image. The dressed demo man: his items in glTF on their bones (checked by
// the validator and Blender), and Scale in OBJ and glTF.
#include <gtest/gtest.h>

#include <glad/gl.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "character/AttachmentManager.h"
#include "core/ExportDispatch.h"
#include "core/ExportNaming.h"
#include "core/ModelLoader.h"
#include "core/Settings.h"
#include "builders/BlpBuilder.h"
#include "builders/M2Builder.h"
#include "builders/MpqBuilder.h"
#include "character/CharacterModel.h"
#include "demo/DemoCharacter.h"
#include "engine/AnimationPlayer.h"
#include "engine/BoneCalculator.h"
#include "engine/ModelRenderer.h"
#include "imr/ImrFile.h"
#include "support/ExportFixtures.h"
#include "support/GltfCheck.h"
#include "support/ObjReader.h"
#include "support/TestSupport.h"
#include "wow/GameDatabase.h"
#include "wow/MpqChain.h"

namespace fs = std::filesystem;
using kesto::app::ExportHandler;
using kesto::ui::ExportFormat;
using kesto::ui::ExportSettings;
using qvtest::Png;
using qvtest::readPng;

namespace {

// Both models lie in the one archive the suite builds and share their two textures; they differ in
// the track that lifts them.
const char* const WOLF = "Creature\\Wolf\\Wolf.m2";
const char* const GLOBAL_WOLF = "Creature\\Wolf\\GlobalWolf.m2";

// Box around `c` (file axes, Z up) with half size `h`, in a submesh of its own; every face is
// wound counter-clockwise seen from outside and spans the whole texture.
void box(qvtest::M2Builder& b, uint16_t geoset, mg_vec3 c, float h) {
    b.submesh(geoset);
    const mg_vec3 e[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Vertex indices start again at 0 for each box. Six faces of four vertices make 24, so `next`
    // runs over 0, 4, ... 20 as the first corner of a face.
    uint16_t next = 0;
    for (int k = 0; k < 3; ++k) {
        for (float side : {1.0f, -1.0f}) {
            const mg_vec3 n = mg_vec3_scale(e[k], side);
            // For side +1 and k = 0 the pair is Y, Z, and Y x Z = +X. For side -1 the two are
            // swapped, which turns the product to -X; the same corner order below thus winds all
            // six faces outwards.
            const mg_vec3 u = side > 0 ? e[(k + 1) % 3] : e[(k + 2) % 3];  // u x v = n
            const mg_vec3 v = side > 0 ? e[(k + 2) % 3] : e[(k + 1) % 3];
            for (const auto& s : {std::array<float, 2>{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
                // n plus or minus u and v is a corner of a cube of half size 1; scaling by `h` and
                // adding `c` puts it in place. For the red box, c = (1, 0, 0) and h = 0.25, the +X
                // face lies at x = 1.25.
                mg_vec3 p = mg_vec3_add(n, mg_vec3_add(mg_vec3_scale(u, s[0]), mg_vec3_scale(v, s[1])));
                b.vertex(mg_vec3_add(c, mg_vec3_scale(p, h)), n, {(s[0] + 1) / 2, (s[1] + 1) / 2});
            }
            // The corners run round the quad, so 0-1-2 and 0-2-3 split it along one diagonal and
            // keep the winding.
            b.triangle(next, uint16_t(next + 1), uint16_t(next + 2)).triangle(next, uint16_t(next + 2), uint16_t(next + 3));
            next = uint16_t(next + 4);
        }
    }
}

// Two markers that show the direction of view: a red box on world +X and a green one on
// world +Z (file -Y). The whole model rises by one unit over its one-second Stand, or, with
// `onGlobalSequence`, over a global sequence of one second while Stand keeps it still.
std::vector<uint8_t> markerModel(bool onGlobalSequence = false) {
    qvtest::M2Builder b;
    b.name("Wolf").sequence(0, 0, 1000).globalSequence(1000);
    b.bone(-1, {0, 0, 0});
    // The keys are in file axes, where Z points up: 0 at the start, one unit up at 1000 ms. Both
    // variants use the same keys, so their pictures climb alike and differ only in the clock that
    // drives them.
    const std::vector<qvtest::Vec3Key> rise = {{0, {0, 0, 0}}, {1000, {0, 0, 1}}};
    if (onGlobalSequence)
        b.translation(qvtest::GlobalSeq{0}, rise);
    else
        b.translation(0, rise);
    // Submesh 0 is the red box and submesh 1 the green one; the texture units below tie each to
    // the texture of the same number.
    box(b, 0, {1, 0, 0}, 0.25f);
    box(b, 1, {0, -1, 0}, 0.25f);
    b.texture(0, "Creature\\Wolf\\Red.blp").texture(0, "Creature\\Wolf\\Green.blp");
    b.texUnit(0, 0).texUnit(1, 1);
    return b.build();
}

// Red with a transparent checker (DXT1 three-colour blocks): drawn opaque, so the holes show
// as black on screen and must not become holes in the export.
std::vector<uint8_t> redWithHoles() {
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 16; ++i) {
        // Column plus row decides: pixel 0 (0 + 0) is a hole, pixel 1 (1 + 0) and pixel 4 (0 + 1)
        // are not, pixel 5 (1 + 1) is again. Half of the sixteen texels end up transparent.
        const bool hole = ((i % 4) + (i / 4)) % 2 == 0;
        for (uint8_t c : {uint8_t(255), uint8_t(0), uint8_t(0), uint8_t(hole ? 0 : 255)}) rgba.push_back(c);
    }
    return qvtest::BlpBuilder::dxt(qvtest::DxtFormat::Dxt1, 4, 4, rgba).build();
}

std::vector<uint8_t> solidGreen() {
    // A palette texture next to the DXT1 one, so that the two markers take different ways through
    // the BLP decoder. All its texels are opaque, unlike the red ones.
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 16; ++i)
        for (uint8_t c : {uint8_t(0), uint8_t(255), uint8_t(0), uint8_t(255)}) rgba.push_back(c);
    return qvtest::BlpBuilder::palette(4, 4, rgba, 0).build();
}

// Mean position of the red and green marker pixels inside one cell, relative to its centre.
struct Markers {
    // The X values are offsets from the cell's centre, while `meanY` counts rows from the cell's
    // top, over all covered pixels and not just the coloured ones. A marker that was not found
    // leaves its X at 0, which looks like "in the middle", so check the counts first.
    float redX = 0, greenX = 0, meanY = 0;
    int red = 0, green = 0, covered = 0;
};

Markers markersIn(const Png& png, int x0, int y0, int cell) {
    Markers m;
    float rx = 0, gx = 0, y = 0;
    for (int j = 0; j < cell; ++j)
        for (int i = 0; i < cell; ++i) {
            const uint8_t* p = png.at(x0 + i, y0 + j);
            if (p[3] == 0) continue;
            ++m.covered;
            y += (float)j;
            // The two thresholds leave out the dark pixels around the DXT1 holes: they count as
            // covered but move neither marker's mean. No pixel can pass both tests, since red
            // above 150 rules out red below 80.
            if (p[0] > 150 && p[1] < 80) rx += (float)i, ++m.red;
            if (p[1] > 150 && p[0] < 80) gx += (float)i, ++m.green;
        }
    // Pixel indices in a 128-pixel cell run from 0 to 127, so their middle is 63.5, not 64.
    const float centre = (cell - 1) / 2.0f;
    if (m.red) m.redX = rx / (float)m.red - centre;
    if (m.green) m.greenX = gx / (float)m.green - centre;
    if (m.covered) m.meanY = y / (float)m.covered;
    return m;
}

void expectSameVec(mg_vec3 a, mg_vec3 b) {
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
}

// Compared exactly, without a tolerance: a camera put back from a saved copy has the same bits,
// while one turned back by calculation may not.
void expectSameCamera(const tavi::CameraController& a, const tavi::CameraController& b) {
    EXPECT_EQ(a.azimuth, b.azimuth);
    EXPECT_EQ(a.elevation, b.elevation);
    EXPECT_EQ(a.distance, b.distance);
    EXPECT_EQ(a.fov, b.fov);
    EXPECT_EQ(a.orthographic, b.orthographic);
    expectSameVec(a.position, b.position);
    expectSameVec(a.target, b.target);
    expectSameVec(a.homeTarget, b.homeTarget);
}

// -1, 0 or +1 with a dead band for "in the middle".
int side(float x, float band) { return x > band ? 1 : (x < -band ? -1 : 0); }

// The working directory and a "/": a status line names its file by an absolute path.
std::string here() { return fs::current_path().string() + "/"; }

// The archive is built once for the suite and only read afterwards, while chain, loader, camera
// and handler are new for each test. The working directory belongs to the whole process, so these
// tests cannot share a process with others running at the same time.
class ExportGl : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        data = new qvtest::TempDir();
        ASSERT_TRUE(qvtest::MpqBuilder(data->str() + "/model.MPQ")
                        .add(WOLF, markerModel())
                        .add(GLOBAL_WOLF, markerModel(true))
                        .add("Creature\\Wolf\\Red.blp", redWithHoles())
                        .add("Creature\\Wolf\\Green.blp", solidGreen())
                        .write());
    }
    static void TearDownTestSuite() {
        delete data;
        data = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(chain.addArchive(data->str() + "/model.MPQ"));
        ASSERT_TRUE(loader.loadModel(WOLF));
        // The old directory has to be read before the change. The archive is already open by then.
        savedCwd = fs::current_path();
        fs::current_path(cwd.path());  // "exports/" is relative to the working directory
        handler.onStatus = [this](const std::string& text) { statuses.push_back(text); };
        camera.target = {0, 0.5f, 0};
        camera.distance = 6;
        camera.azimuth = 90;
        camera.elevation = 15;
        // `position` follows from target, distance and the two angles, so it is worked out again
        // after they are set. Without this call the view matrix would still use the old position.
        camera.computePosition();
    }
    // The working directory is left first, because the fixture's scratch folder is removed when
    // its member is destroyed right after this. The GL check catches an error flag that an export
    // in the test body left standing.
    void TearDown() override {
        fs::current_path(savedCwd);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    }

    // The view matrix comes from the fixture's camera in each case, and `cam` is passed apart from
    // it, so that a test can withhold the camera with a null pointer. The result is dropped: these
    // tests judge by status lines and files.
    void run(const ExportSettings& s, tavi::CameraController* cam) {
        (void)handler.handleExport(s, loader.shown(), appSettings, camera.viewProjection(1.0f), cam);
    }
    // The shown wolf as if it had been loaded from `path`.
    void showUnder(const std::string& path) {
        // Model, renderer and player are taken out and put back as they were; only the path
        // changes. Exports can thus be tried under names that no archive entry has.
        kesto::core::ShownModel::PlainParts parts = loader.shown().takePlain();
        parts.path = path;
        loader.shown().setPlain(std::move(parts));
    }
    static ExportSettings settings(ExportFormat format, int frames = 4, int cellSize = 64) {
        ExportSettings s;
        s.format = format;
        s.frames = frames;
        s.cellSize = cellSize;
        return s;
    }
    static std::vector<std::string> filesUnder(const fs::path& root) {
        std::vector<std::string> files;
        // With an error code in place of exceptions, a folder that does not exist gives an end
        // iterator and so an empty list. Tests that expect no files can rely on that.
        std::error_code ec;
        for (fs::recursive_directory_iterator it(root, ec), end; it != end; it.increment(ec))
            if (it->is_regular_file()) files.push_back(it->path().string());
        return files;
    }

    static qvtest::TempDir* data;
    qvtest::TempDir cwd;
    fs::path savedCwd;
    kesto::wow::MpqChain chain;
    kesto::wow::GameDatabase db;
    // Built from `chain` and `db`, so it has to be declared after both. Members are destroyed in
    // reverse order, so the loader also goes before them.
    kesto::app::ModelLoader loader{chain, db};
    kesto::app::Settings appSettings;
    tavi::CameraController camera;
    ExportHandler handler;
    std::vector<std::string> statuses;
};
qvtest::TempDir* ExportGl::data = nullptr;

}  // namespace

TEST_F(ExportGl, ExportsAreNumberedInsideTheModelsFolderOrGoStraightToTheExportFolder) {
    // The name is free the first time, then "_1" and "_2" are taken. Strip and sheet have suffixes
    // of their own and so start without a number, although three files already lie in the folder.
    for (int i = 0; i < 3; ++i) run(settings(ExportFormat::Png), &camera);
    run(settings(ExportFormat::Strip), &camera);
    run(settings(ExportFormat::Batch, 2, 16), &camera);
    const std::vector<std::string> want = {
        "Exported: " + here() + "exports/Wolf/Wolf.png",       "Exported: " + here() + "exports/Wolf/Wolf_1.png",
        "Exported: " + here() + "exports/Wolf/Wolf_2.png",     "Exported: " + here() + "exports/Wolf/Wolf_strip.png",
        "Exported batch: " + here() + "exports/Wolf/Wolf_batch.png",
    };
    EXPECT_EQ(statuses, want);
    for (const char* f : {"Wolf.png", "Wolf_1.png", "Wolf_2.png", "Wolf_strip.png", "Wolf_batch.png"})
        EXPECT_EQ(readPng(std::string("exports/Wolf/") + f).width > 0, true) << f;

    EXPECT_EQ(handler.lastWritten(), here() + "exports/Wolf/Wolf_batch.png");

    appSettings.exportDir = (cwd.path() / "my exports").string();
    statuses.clear();
    // With a folder chosen in the settings no subfolder per model is added, and numbering looks at
    // that folder alone: the PNG is plain "Wolf.png" again.
    run(settings(ExportFormat::Png), &camera);
    EXPECT_EQ(statuses, std::vector<std::string>{"Exported: " + appSettings.exportDir + "/Wolf.png"});
    EXPECT_TRUE(fs::exists(appSettings.exportDir + "/Wolf.png"));

    // A relative export folder is taken from the working directory, and said as it lies.
    appSettings.exportDir = "renders/./day one/";
    statuses.clear();
    run(settings(ExportFormat::Png), &camera);
    // The "./" and the trailing slash are gone from the reported path, the space in "day one"
    // stays. `lastWritten` must give the same cleaned path.
    EXPECT_EQ(statuses, std::vector<std::string>{"Exported: " + here() + "renders/day one/Wolf.png"});
    EXPECT_EQ(handler.lastWritten(), here() + "renders/day one/Wolf.png");
    EXPECT_TRUE(fs::exists(cwd.path() / "renders/day one/Wolf.png"));
}

// The dispatcher names files after the loader's current path, which comes from the archives.
TEST_F(ExportGl, StemsThatAreNotSafeFileNamesStayInsideTheExportFolder) {
    // Each row pairs a path as the loader could report it with the file it must lead to. Unsafe
    // characters are replaced one for one: in "a:b*c?" the colon, star and question mark give
    // "a_b_c_". The row with a NUL is put together from `std::string` parts, since a plain literal
    // would end at that byte.
    const struct {
        std::string path, file;
        ExportFormat format = ExportFormat::Png;
    } cases[] = {
        {"", "exports/unknown/model.png"},
        {"Creature\\Odd\\", "exports/model/model.png"},
        {"..", "exports/model/model.png"},
        {"Creature\\Odd\\..m2", "exports/model/model.png"},   // stem "."
        {"Creature\\Odd\\...m2", "exports/model/model.png"},  // stem ".."
        {"Creature\\Odd\\a:b*c?.m2", "exports/a_b_c_/a_b_c_.png"},
        {"Creature\\Odd\\new\nline|\"<>.m2", "exports/new_line____/new_line____.png"},
        {std::string("Creature\\Odd\\nul") + '\0' + "x.m2", "exports/nul_x/nul_x.png"},
        {"Creature/Odd/../../Wolf.m2", "exports/Wolf/Wolf.png"},
        // Bytes that start no UTF-8 character become "_"; a long stem is cut to 100 bytes, so
        // that the longest suffix still makes a file name the file system takes.
        {"Creature\\Odd\\x%41y#1\xf6.m2", "exports/x%41y#1_/x%41y#1_.png"},
        {"Creature\\Odd\\W\xc3\xb6lf.m2", "exports/W\xc3\xb6lf/W\xc3\xb6lf.png"},
        {"Creature\\Odd\\" + std::string(250, 'x') + ".m2",
         "exports/" + std::string(100, 'x') + "/" + std::string(100, 'x') + "_batch.png", ExportFormat::Batch},
    };
    // Resolved through symbolic links, which a system's temporary folder may contain; otherwise
    // equal places could compare as different paths. The weak form also takes a path that does not
    // exist yet.
    const fs::path exports = fs::weakly_canonical(cwd.path() / "exports");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Several rows lead to the same name. Without the removal, the second "model.png" would
        // come out as "model_1.png".
        fs::remove_all(cwd.path() / "exports");
        showUnder(c.path);
        statuses.clear();
        ExportSettings s = settings(c.format, 2, 16);
        s.writeSheetMetadata = false;  // the PNG alone
        run(s, &camera);
        EXPECT_EQ(statuses,
                  std::vector<std::string>{(c.format == ExportFormat::Batch ? "Exported batch: " : "Exported: ") +
                                           here() + c.file});
        // The whole working directory is searched and not just "exports", so that a file that
        // landed beside that folder is found as well.
        const std::vector<std::string> written = filesUnder(cwd.path());
        ASSERT_EQ(written.size(), 1u);
        const fs::path file = fs::weakly_canonical(written[0]);
        EXPECT_EQ(file, fs::weakly_canonical(cwd.path() / c.file));
        // Two steps up from the file must be the export folder itself: one folder for the model,
        // no deeper and not outside.
        EXPECT_EQ(file.parent_path().parent_path(), exports);
    }
}

// File names that are not plain words pass into the glTF document as URIs that name them.
TEST_F(ExportGl, GltfOfAModelWithAnOddStemPassesTheValidator) {
    // The byte F6 starts no valid UTF-8 character and becomes "_", while percent sign, space and
    // hash are good file name characters and stay.
    showUnder("Creature\\Odd\\x%41y #1\xf6.m2");
    run(settings(ExportFormat::GltfStatic), &camera);
    const std::string folder = "exports/x%41y #1_/x%41y #1_";
    ASSERT_EQ(statuses, std::vector<std::string>{"Exported glTF: " + here() + folder + "/x%41y #1_.gltf"});
    qvtest::gltf::expectValid(folder + "/x%41y #1_.gltf");
    const qvtest::gltf::json doc = qvtest::gltf::readDocument(folder + "/x%41y #1_.gltf");
    // A URI reader undoes percent codes, so the file's own "%41" must be written "%2541"; left as
    // it is, it would be read as "A". Space and hash become "%20" and "%23". The scene name below
    // is plain text and stays unescaped.
    EXPECT_EQ(doc["buffers"][0]["uri"], "x%2541y%20%231_.bin");
    EXPECT_EQ(doc["images"][0]["uri"], "x%2541y%20%231__tex0.png");
    EXPECT_EQ(doc["scenes"][0]["name"], "x%41y #1_");
}

// Each refusal logs why and ends with one status line that says so in a few words.
TEST_F(ExportGl, RefusedExportsWriteNothingAndSayWhyInTheStatusBar) {
    tavi::ModelRenderer* renderer = loader.shown().renderer();
    const std::vector<tavi::GpuVertex> before = renderer->geosets[0].vertices;
    const tavi::CameraController cameraBefore = camera;
    // Clearing the statuses and capturing stderr for this call alone ties both lines to it. The
    // list is compared whole, so a refusal that reports twice, or reports success as well, fails
    // too.
    const auto expectRefused = [&](const std::function<void()>& call, const std::string& line, const char* status) {
        statuses.clear();
        qvtest::StderrCapture err;
        call();
        EXPECT_NE(err.text().find(line), std::string::npos) << err.text();
        EXPECT_EQ(statuses, std::vector<std::string>{std::string("Export failed: ") + status + " (see log)"});
    };
    struct Case {
        const char* name;
        ExportSettings settings;
        bool withCamera;
        const char* line;
        const char* status;
    };
    // 128 frames of 2048 pixels make 262144 columns, and 8 directions make 16384 rows. At 4 bytes
    // a pixel that is 16 GiB against the limit of 1 GiB. The strip and the animation below ask for
    // one row of the same cells, 2 GiB, which is still too much.
    ExportSettings huge = settings(ExportFormat::Batch, 128, 2048);
    huge.directions = 8;
    ExportSettings byDirection = settings(ExportFormat::Animated);
    byDirection.animatedDirections = 4;
    ExportSettings pastSixteenBits = settings(ExportFormat::Animated);
    pastSixteenBits.loopCount = 70000;  // what no file can hold: the encoder refuses it
    // The cases run one after the other on the same model and camera, so anything a refusal
    // changed would carry over and show in the comparison after the loop.
    const Case cases[] = {
        {"sheet too large", huge, true,
         "[ERROR][SpriteExporter] Image too large to export: 262144x16384 pixels (limit 1024 MiB)", "image too large"},
        {"strip too large", settings(ExportFormat::Strip, 128, 2048), true, "Image too large to export",
         "image too large"},
        {"batch without a camera", settings(ExportFormat::Batch), false,
         "[ERROR][ExportHandler] No camera available for batch export", "no camera"},
        {"animation too large", settings(ExportFormat::Animated, 128, 2048), true,
         "[ERROR][SpriteExporter] Image too large to export: 2048x262144 pixels", "image too large"},
        {"animation by direction without a camera", byDirection, false,
         "[ERROR][ExportHandler] No camera available for animated export by direction", "no camera"},
        {"loop count past 16 bits", pastSixteenBits, true, "[ERROR][AnimatedImage] Animation of 1000 ms or loop count 70000",
         "could not encode the animation"},
        {"format 42", settings(ExportFormat(42)), true, "[INFO ][ExportHandler] Export format not yet implemented",
         "format not available"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefused([&] { run(c.settings, c.withCamera ? &camera : nullptr); }, c.line, c.status);
    }
    EXPECT_TRUE(filesUnder(cwd.path()).empty());
    // The loop contains refusals at different stages, some before any drawing and one in the
    // encoder after the settings were accepted. Vertices and camera must be unchanged, to the bit,
    // after all of them.
    EXPECT_EQ(renderer->geosets[0].vertices.size(), before.size());
    EXPECT_EQ(std::memcmp(renderer->geosets[0].vertices.data(), before.data(), before.size() * sizeof before[0]), 0);
    expectSameCamera(camera, cameraBefore);

    // Strips and sheets need the animation player; nothing at all needs a loaded model.
    kesto::core::ShownModel::PlainParts parts = loader.shown().takePlain();
    // Only the player is dropped; model and renderer go back to the shown model. The refusals
    // below thus come from the missing player and from nothing else.
    parts.player.reset();
    loader.shown().setPlain({std::move(parts.model), std::move(parts.renderer), nullptr, parts.path});
    for (auto [format, line] : {std::pair{ExportFormat::Strip, "No animation player for strip export"},
                                std::pair{ExportFormat::Batch, "No animation player for batch export"},
                                std::pair{ExportFormat::Animated, "No animation player for animated export"}})
        expectRefused([&] { run(settings(format), &camera); }, std::string("[ERROR][ExportHandler] ") + line,
                      "no animation player");
    // The 3D exports, called as the dispatcher calls them, without what each needs.
    const std::string dir = (cwd.path() / "exports" / "Wolf").string();
    parts = loader.shown().takePlain();
    // The renderer is kept alive here instead of being dropped, because the later round needs a
    // shown model that has a renderer but no model.
    std::unique_ptr<tavi::ModelRenderer> renderer3d = std::move(parts.renderer);
    loader.shown().setPlain({std::move(parts.model), nullptr, nullptr, parts.path});
    for (auto [call, line] : std::initializer_list<std::pair<std::function<void()>, const char*>>{
             {[&] { handler.exportObj(ExportSettings{}, loader.shown(), dir, "Wolf"); }, "No renderer for OBJ export"},
             {[&] { handler.exportImr(loader.shown(), dir, "Wolf", false); }, "No model/renderer for IMR export"}})
        expectRefused(call, std::string("[ERROR][ExportHandler] ") + line, "no model shown");
    parts = loader.shown().takePlain();
    // The renderer stays (it points into the model, which is kept aside until the end).
    std::unique_ptr<tavi::M2Model> model3d = std::move(parts.model);
    loader.shown().setPlain({nullptr, std::move(renderer3d), nullptr, parts.path});
    for (auto [call, line] : std::initializer_list<std::pair<std::function<void()>, const char*>>{
             {[&] { handler.exportImr(loader.shown(), dir, "Wolf", true); }, "No model/renderer for IMR export"},
             {[&] { handler.exportGltf(settings(ExportFormat::GltfAnimated), loader.shown(), dir, "Wolf"); },
              "No M2 model for glTF export"},
             {[&] { handler.exportImrAnimOnly(loader.shown(), dir, "Wolf"); }, "No model for IMR animation-only export"}})
        expectRefused(call, std::string("[ERROR][ExportHandler] ") + line, "no model shown");
    // Unloading destroys the renderer that was handed back, and only then may the model it points
    // into go. The other way round, the renderer would be left with a dangling pointer.
    loader.unloadModel();
    model3d.reset();
    for (ExportFormat format : {ExportFormat::Png, ExportFormat::Obj, ExportFormat::ImrFull})
        expectRefused([&] { run(settings(format), &camera); }, "[ERROR][ExportHandler] No model loaded for export",
                      "no model loaded");
    EXPECT_TRUE(filesUnder(cwd.path()).empty());
}

// A failed export must not leave the last success line standing: here an IMR is written, then
// every format fails to write into an export folder that is a regular file.
TEST_F(ExportGl, AFailedWriteReplacesTheLastSuccessLine) {
    // This success gives both the status line and `lastWritten` something to keep, so that a
    // failure which forgets to replace them can be seen.
    run(settings(ExportFormat::ImrFull), &camera);
    ASSERT_EQ(statuses, std::vector<std::string>{"Exported IMR: " + here() + "exports/Wolf/Wolf.imr"});
    // No folder can be created below a regular file, so every path built on this setting fails,
    // whoever runs the test. Taking away write permission would not stop a test run as root.
    appSettings.exportDir = cwd.write("not a folder", "x");
    const struct {
        ExportFormat format;
        const char* status;
    } cases[] = {
        {ExportFormat::Png, "could not write the file"},       {ExportFormat::Strip, "could not write the file"},
        {ExportFormat::Batch, "could not write the file"},     {ExportFormat::Obj, "could not write Wolf_tex0.png"},
        {ExportFormat::GltfStatic, "could not write the files"}, {ExportFormat::ImrFull, "could not write the file"},
        {ExportFormat::ImrAnimOnly, "could not write the file"}, {ExportFormat::Animated, "could not write the file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.format));
        statuses.clear();
        {
            qvtest::StderrCapture quiet;
            run(settings(c.format), &camera);
        }
        EXPECT_EQ(statuses, std::vector<std::string>{std::string("Export failed: ") + c.status + " (see log)"});
        // After the good export above, an empty path proves that a failure clears the value and
        // does not just leave it alone.
        EXPECT_EQ(handler.lastWritten(), "") << "no folder to open for a failure";
    }
    EXPECT_EQ(filesUnder(cwd.path()).size(), 2u) << "the IMR and the file in the way";
}

TEST_F(ExportGl, OpaqueSurfacesWithTransparentTexelsExportOpaqueOverATransparentBackground) {
    run(settings(ExportFormat::Png, 1, 128), &camera);
    const Png png = readPng("exports/Wolf/Wolf.png");
    ASSERT_EQ(png.width, 128);
    int opaque = 0, black = 0, partial = 0;
    for (size_t i = 0; i < png.px.size(); i += 4) {
        const uint8_t a = png.px[i + 3];
        if (a == 255) ++opaque;
        // A low red value with almost no green is a dark pixel of the red box; the second
        // condition keeps the green box out, whose red is low as well.
        if (a == 255 && png.px[i] < 100 && png.px[i + 1] < 20) ++black;  // near a DXT1 hole, as on screen
        if (a != 0 && a != 255) ++partial;
        if (a == 0) {
            // The bitwise OR is 0 only if all three channels are 0, so transparent pixels may not
            // carry leftover colour.
            EXPECT_EQ(png.px[i] | png.px[i + 1] | png.px[i + 2], 0);
        }
    }
    EXPECT_GT(opaque, 200);
    EXPECT_GT(black, 5);
    EXPECT_EQ(partial, 0);
    EXPECT_EQ(png.at(0, 0)[3], 0);
    EXPECT_EQ(png.at(127, 127)[3], 0);
}

TEST_F(ExportGl, StripFramesStepThroughTheAnimationAndOneFrameIsTimeZero) {
    // Puts the player in the middle of the clip, so that a strip starting from the player's
    // current time and not from 0 would fail the comparison of the single frame at the end.
    loader.shown().player()->setCurrentTimeMs(600);
    run(settings(ExportFormat::Strip, 4, 128), &camera);
    run(settings(ExportFormat::Strip, 1, 128), &camera);
    const Png four = readPng("exports/Wolf/Wolf_strip.png");
    const Png one = readPng("exports/Wolf/Wolf_strip_1.png");
    ASSERT_EQ(four.width, 512);
    ASSERT_EQ(one.width, 128);
    // Larger than any row, so the first frame passes whatever its height. From then on each frame
    // must lie more than three rows above the one before.
    float lastY = 1e9f;
    for (int f = 0; f < 4; ++f) {
        const Markers m = markersIn(four, f * 128, 0, 128);
        EXPECT_LT(m.meanY, lastY - 3) << "frame " << f << " shows the model higher up";  // rows grow downwards
        lastY = m.meanY;
    }
    // The one-frame strip is 128 pixels wide and the other 512, so only the first 128 x 4 bytes of
    // each row are compared: the first cell.
    for (int y = 0; y < 128; ++y)
        EXPECT_EQ(std::memcmp(one.at(0, y), four.at(0, y), 128 * 4), 0) << "row " << y;
}

// Tracks on a global sequence run with the frames too (on the frame time, as the 3D exports
// sample them), wherever the viewer's global clock stood; the clock is put back afterwards.
TEST_F(ExportGl, StripAndSheetFramesRunGlobalSequences) {
    ASSERT_TRUE(loader.loadModel(GLOBAL_WOLF));
    tavi::AnimationPlayer& player = *loader.shown().player();
    // The fraction of half a millisecond matters: a clock put back from the whole milliseconds
    // would read 500 and fail the exact comparison below.
    player.globalTime = 500.5f;
    player.globalTimeMs = 500;
    player.recalculateBones();
    run(settings(ExportFormat::Strip, 4, 128), &camera);
    run(settings(ExportFormat::Batch, 4, 128), &camera);
    EXPECT_EQ(statuses, (std::vector<std::string>{"Exported: " + here() + "exports/GlobalWolf/GlobalWolf_strip.png",
                                                  "Exported batch: " + here() + "exports/GlobalWolf/GlobalWolf_batch.png"}));
    EXPECT_EQ(player.globalTime, 500.5f);
    EXPECT_EQ(player.globalTimeMs, 500u);
    const Png strip = readPng("exports/GlobalWolf/GlobalWolf_strip.png");
    const Png sheet = readPng("exports/GlobalWolf/GlobalWolf_batch.png");
    // For the sheet only the top row is looked at, one direction through all four frames. Stand
    // keeps this model still, so any climb comes from the global sequence.
    for (const Png* png : {&strip, &sheet}) {
        ASSERT_EQ(png->width, 512);
        float lastY = 1e9f;
        for (int f = 0; f < 4; ++f) {
            const Markers m = markersIn(*png, f * 128, 0, 128);
            EXPECT_LT(m.meanY, lastY - 3) << "frame " << f << " shows the model higher up";
            lastY = m.meanY;
        }
    }
}

TEST_F(ExportGl, SpritesheetRowsFollowTheDirectionListAndColumnsTheFrames) {
    // The eight isometric rows turn by 45 degrees and the four frontal ones by 90, so the frontal
    // table is rows 0, 2, 4 and 6 of the isometric one. A marker on the line of sight falls in the
    // middle, 0; at the diagonals both markers are off centre.
    const struct {
        bool isometric;
        int directions;
        // Per row: which side of the cell the red (+X) and green (+Z) markers are on.
        std::vector<std::array<int, 2>> rows;
    } cases[] = {
        {true, 8, {{1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}}},  // E SE S SW W NW N NE
        {false, 4, {{1, 0}, {0, -1}, {-1, 0}, {0, 1}}},                                      // Right Front Left Back
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.isometric ? "isometric" : "frontal");
        fs::remove_all(cwd.path() / "exports");
        ExportSettings s = settings(ExportFormat::Batch, 16, 128);
        s.isometric = c.isometric;
        s.directions = c.directions;
        run(s, &camera);
        const Png sheet = readPng("exports/Wolf/Wolf_batch.png");
        ASSERT_EQ(sheet.width, 16 * 128);
        ASSERT_EQ(sheet.height, c.directions * 128);
        for (int d = 0; d < c.directions; ++d) {
            SCOPED_TRACE(d);
            const Markers first = markersIn(sheet, 0, d * 128, 128);
            // A mean over a handful of pixels would say little about the side, so each marker
            // needs more than ten before its position is judged.
            ASSERT_GT(first.red, 10);
            ASSERT_GT(first.green, 10);
            EXPECT_EQ(side(first.redX, 6), c.rows[(size_t)d][0]) << first.redX;
            EXPECT_EQ(side(first.greenX, 6), c.rows[(size_t)d][1]) << first.greenX;
            // Column 15 is the last of the 16 frames. Together with the side checks on column 0
            // this shows that time runs along the row and direction down the sheet, and not the
            // other way round.
            const Markers last = markersIn(sheet, 15 * 128, d * 128, 128);
            EXPECT_LT(last.meanY, first.meanY - 3) << "the last frame is later in the animation";
        }
    }
}

TEST_F(ExportGl, CameraPoseAndViewportAreAsBeforeEvery2DExport) {
    const ExportFormat formats[] = {ExportFormat::Png, ExportFormat::Strip, ExportFormat::Batch, ExportFormat::Animated};
    for (bool evaluated : {true, false}) {
        for (ExportFormat format : formats) {
            SCOPED_TRACE(testing::Message() << (int)format << (evaluated ? " posed" : " never evaluated"));
            // Loaded anew for each pass, so that the "never evaluated" passes really start with a
            // player and renderer that no earlier export has touched.
            ASSERT_TRUE(loader.loadModel(WOLF));
            tavi::AnimationPlayer& player = *loader.shown().player();
            tavi::ModelRenderer& renderer = *loader.shown().renderer();
            if (evaluated) {  // as the main loop leaves it, between two whole milliseconds
                player.globalTime = 1234.75f;
                player.globalTimeMs = 1234;
                player.setCurrentTimeMs(333);
                // The setter takes whole milliseconds, so the quarter is written after it. The
                // renderer's global time of 77 likewise differs from the player's 1234: restoring
                // one from the other, or from rounded values, would show.
                player.currentTime = 333.25f;
                renderer.updateSkinning(player.boneStates);
                renderer.setAnimState(player.animIndex, player.currentTimeMs, 77);
            }
            camera.azimuth = 37;
            camera.elevation = 12;
            camera.orthographic = false;
            camera.computePosition();
            // An offset origin and unequal sides, so that a viewport reset to 0, 0 or to a square
            // cell is noticed.
            glViewport(3, 4, 200, 100);

            const tavi::CameraController cam = camera;
            const float time = player.currentTime, globalTime = player.globalTime;
            const uint32_t timeMs = player.currentTimeMs, globalTimeMs = player.globalTimeMs;
            const bool dirty = player.dirty;
            const std::vector<tavi::BoneState> bones = player.boneStates;
            const std::vector<tavi::GpuVertex> vertices = renderer.geosets[0].vertices;
            const uint32_t animMs = renderer.animTimeMs, globalMs = renderer.globalTimeMs;

            ExportSettings s = settings(format, 4, 32);
            s.directions = 8;
            s.animatedDirections = 8;
            // The camera is in perspective and the export asks for orthographic, so a direction
            // export that changes the projection has to change it back.
            s.orthographic = true;
            run(s, &camera);

            expectSameCamera(camera, cam);
            EXPECT_EQ(player.currentTime, time);
            EXPECT_EQ(player.currentTimeMs, timeMs);
            EXPECT_EQ(player.globalTime, globalTime);
            EXPECT_EQ(player.globalTimeMs, globalTimeMs);
            EXPECT_EQ(player.dirty, dirty);
            ASSERT_EQ(player.boneStates.size(), bones.size());
            for (size_t b = 0; b < bones.size(); ++b)
                EXPECT_EQ(std::memcmp(player.boneStates[b].matrix.m, bones[b].matrix.m, sizeof bones[b].matrix.m), 0);
            EXPECT_EQ(renderer.animTimeMs, animMs);
            EXPECT_EQ(renderer.globalTimeMs, globalMs);
            const tavi::GeosetMesh& g = renderer.geosets[0];
            ASSERT_EQ(g.vertices.size(), vertices.size());
            EXPECT_EQ(std::memcmp(g.vertices.data(), vertices.data(), vertices.size() * sizeof vertices[0]), 0);
            // The vertices in memory may be restored while the buffer on the GPU still holds the
            // last exported pose; the viewer would then draw that pose. So the buffer is read back
            // and compared too.
            std::vector<tavi::GpuVertex> gpu(vertices.size());  // what the next frame draws
            glBindBuffer(GL_ARRAY_BUFFER, g.mesh.vbo);
            glGetBufferSubData(GL_ARRAY_BUFFER, 0, (GLsizeiptr)(gpu.size() * sizeof gpu[0]), gpu.data());
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            EXPECT_EQ(std::memcmp(gpu.data(), vertices.data(), vertices.size() * sizeof vertices[0]), 0);
            GLint viewport[4] = {};
            glGetIntegerv(GL_VIEWPORT, viewport);
            EXPECT_EQ(viewport[0], 3);
            EXPECT_EQ(viewport[1], 4);
            EXPECT_EQ(viewport[2], 200);
            EXPECT_EQ(viewport[3], 100);
        }
    }
    // Two rounds of four formats, one line each, never cleared in between. A missing or extra line
    // would mean that some comparison above followed an export that did not run as meant.
    EXPECT_EQ(statuses.size(), 8u);
}

TEST_F(ExportGl, ObjGoesIntoAFreshFolderPerExportInTheShownPose) {
    tavi::AnimationPlayer& player = *loader.shown().player();
    player.setCurrentTimeMs(1000);  // the whole model one unit up
    loader.shown().renderer()->updateSkinning(player.boneStates);
    run(settings(ExportFormat::Obj), &camera);
    run(settings(ExportFormat::Obj), &camera);
    EXPECT_EQ(statuses, (std::vector<std::string>{"Exported OBJ: " + here() + "exports/Wolf/Wolf/Wolf.obj",
                                                  "Exported OBJ: " + here() + "exports/Wolf/Wolf_1/Wolf.obj"}));
    // The number goes on the folder and not on the files, so the material and texture names inside
    // both folders are the same.
    for (const char* folder : {"exports/Wolf/Wolf", "exports/Wolf/Wolf_1"}) {
        SCOPED_TRACE(folder);
        const qvtest::ObjExport obj = qvtest::readObjExport(folder, "Wolf");
        EXPECT_TRUE(obj.problems.empty()) << ::testing::PrintToString(obj.problems);
        // Two boxes of 6 x 4 = 24 vertices and 12 triangles each.
        EXPECT_EQ(obj.positions.size(), 48u);
        EXPECT_EQ(obj.faceCount(), 24u);
        ASSERT_EQ(obj.groups.size(), 2u);
        EXPECT_EQ(obj.materials.at(obj.groups[0].material).diffuseMap, "Wolf_tex0.png");
        EXPECT_EQ(obj.materials.at(obj.groups[1].material).diffuseMap, "Wolf_tex1.png");
        EXPECT_EQ(filesUnder(folder).size(), 4u) << "OBJ, MTL and two PNGs";
        float lowest = 1e9f;
        for (const auto& p : obj.positions) lowest = std::min(lowest, p[1]);
        // Height is the second coordinate in the OBJ. The lowest corner is at -0.25 in the bind
        // pose and the pose adds 1, which gives 0.75; a file in the bind pose would give -0.25.
        EXPECT_NEAR(lowest, 0.75f, 1e-4f) << "the boxes lie 0.25 around height 0 in the bind pose";
    }
}

namespace {

// The demo installation's wolf, loaded with its skin as the viewer's NPC list loads it.
class DemoExport : public qvtest::DemoGameTest {
protected:
    void SetUp() override {
        DemoGameTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(loader.loadNpc("Creature\\DemoWolf\\DemoWolf.m2", 0));
        savedCwd = fs::current_path();
        fs::current_path(cwd.path());
        handler.onStatus = [this](const std::string& text) { statuses.push_back(text); };
    }
    void TearDown() override { fs::current_path(savedCwd); }

    void run(ExportFormat format, float scale = 1.0f) {
        ExportSettings s;
        s.format = format;
        s.scale = scale;
        handler.handleExport(s, loader.shown(), appSettings, camera.viewProjection(1.0f), &camera);
    }
    // The path a 3D export's status line names ("Exported glTF: <path>").
    std::string exportedPath(ExportFormat format, float scale = 1.0f) {
        // Clears the list first, so the path belongs to this export alone. The text after the
        // first ": " is returned, and an empty string if there is none.
        statuses.clear();
        run(format, scale);
        EXPECT_EQ(statuses.size(), 1u);
        const size_t colon = statuses.empty() ? std::string::npos : statuses[0].find(": ");
        return colon == std::string::npos ? std::string() : statuses[0].substr(colon + 2);
    }
    // The demo man in helmet, shoulders, axe, shield and quiver: six item models on four bones.
    const kesto::character::CharacterModel& dressTheDemoMan() {
        {
            qvtest::StderrCapture quiet;
            EXPECT_TRUE(loader.loadModel("Character\\Human\\Male\\HumanMale.m2"));
        }
        kesto::character::CharacterModel* c = loader.shown().character();
        EXPECT_TRUE(c);
        using kesto::character::CharSlot;
        // The index picks the display id and, from the demo's item table, the inventory type of
        // the same item, so the two must stay in step.
        const std::pair<qvdemo::DemoItemIndex, CharSlot> worn[] = {
            {qvdemo::DEMO_HELMET, CharSlot::Head}, {qvdemo::DEMO_SHOULDERS, CharSlot::Shoulder},
            {qvdemo::DEMO_AXE, CharSlot::MainHand}, {qvdemo::DEMO_SHIELD, CharSlot::OffHand},
            {qvdemo::DEMO_QUIVER, CharSlot::Quiver}};
        for (const auto& [index, slot] : worn)
            c->equipItemByDisplayId(slot, summary.characterDisplayIds.at(index),
                                    kesto::character::InventorySlot(qvdemo::DEMO_CHARACTER_ITEMS[index].inventoryType));
        qvtest::StderrCapture quiet;
        // The attachments are counted only after the rebuild that follows the last item. Five
        // items come to six models. The returned reference points into the loader's shown model
        // and holds only until another one is loaded.
        c->rebuild(chain);
        EXPECT_EQ(c->getAttachments().getAttachments().size(), 6u);
        return *c;
    }
    static size_t fileCount(const fs::path& root) {
        size_t n = 0;
        // Without an error code this iterator throws if `root` does not exist, so call it on a
        // folder that is sure to be there.
        for (const auto& e : fs::recursive_directory_iterator(root)) n += e.is_regular_file();
        return n;
    }
    static imrcpp::Model readImr(const std::string& path) {
        auto m = imrcpp::loadImr(path);
        EXPECT_TRUE(m.has_value()) << path;
        // An unreadable file has failed the test by now; the empty model lets the caller go on to
        // its own checks without dereferencing an empty optional.
        return m ? *m : imrcpp::Model{};
    }

    qvtest::TempDir cwd;
    fs::path savedCwd;
    kesto::app::Settings appSettings;
    tavi::CameraController camera;
    ExportHandler handler;
    std::vector<std::string> statuses;
};

}  // namespace

// Eight boxes of 24 vertices and 12 triangles in one geoset, five bones, the skin texture, and
// Stand (2 s) sampled at 30 frames per second with both ends.
TEST_F(DemoExport, TheWolfAsImrReadsBackWithItsMeshSkeletonSkinAndClip) {
    // All three share one folder. The second takes "_1" because the first holds the plain name;
    // the animation file has the clip's name in its own and needs no number.
    run(ExportFormat::ImrFull);
    run(ExportFormat::ImrStatic);
    run(ExportFormat::ImrAnimOnly);
    EXPECT_EQ(statuses, (std::vector<std::string>{"Exported IMR: " + here() + "exports/DemoWolf/DemoWolf.imr",
                                                  "Exported IMR: " + here() + "exports/DemoWolf/DemoWolf_1.imr",
                                                  "Exported IMR (anim only): " + here() +
                                                      "exports/DemoWolf/DemoWolf_Stand.imr"}));
    // 8 x 24 = 192 vertices and 8 x 12 x 3 = 288 indices. The static file keeps the mesh and drops
    // the clip, the animation file does the opposite, and all three keep the five bones.
    struct Case {
        const char* file;
        size_t vertices, indices, submeshes, materials, clips;
    } cases[] = {
        {"DemoWolf.imr", 192, 288, 1, 1, 1},
        {"DemoWolf_1.imr", 192, 288, 1, 1, 0},
        {"DemoWolf_Stand.imr", 0, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const imrcpp::Model m = readImr(std::string("exports/DemoWolf/") + c.file);
        EXPECT_EQ(m.name, "DemoWolf");
        EXPECT_EQ(m.vertices.size(), c.vertices);
        EXPECT_EQ(m.indices.size(), c.indices);
        EXPECT_EQ(m.submeshes.size(), c.submeshes);
        EXPECT_EQ(m.bones.size(), 5u);
        ASSERT_EQ(m.materials.size(), c.materials);
        if (c.materials) {
            const qvtest::Png skin = qvtest::decodePng(m.materials[0].textureData);
            EXPECT_FALSE(skin.px.empty()) << "the embedded skin decodes";
            EXPECT_EQ(skin.width, 64);
        }
        ASSERT_EQ(m.clips.size(), c.clips);
        if (c.clips) {
            EXPECT_EQ(m.clips[0].name, "Stand");
            ASSERT_EQ(m.clips[0].tracks.size(), 5u);
            // 2 s at 30 frames per second are 60 steps, and with both ends 61 keys.
            EXPECT_EQ(m.clips[0].tracks[0].keyframes.size(), 61u);
        }
    }
}

TEST_F(DemoExport, AnimationOnlyFilesAreNamedAfterTheAnimationAsASafeFileName) {
    tavi::AnimationPlayer& player = *loader.shown().player();
    // The rows change one player in turn and build on each other: the resolver of the second row
    // names the animation the first one chose. In "../a/b:c" both slashes and the colon become "_"
    // while the dots stay.
    const struct {
        std::function<void()> set;
        const char* file;
    } cases[] = {
        {[&] { player.setAnimation(1); }, "DemoWolf_Walk.imr"},
        {[&] { player.nameResolver = [](uint16_t) { return std::string("../a/b:c"); }; }, "DemoWolf_.._a_b_c.imr"},
        {[&] { player.animIndex = 99; }, "DemoWolf_anim.imr"},  // no such animation: no name
        {[&] { player.animIndex = -1; }, "DemoWolf.imr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        c.set();
        statuses.clear();
        run(ExportFormat::ImrAnimOnly);
        EXPECT_EQ(statuses,
                  std::vector<std::string>{"Exported IMR (anim only): " + here() + "exports/DemoWolf/" + c.file});
        // Read at the very path the status names; a file that a raw "../" had carried elsewhere
        // would not be found here.
        EXPECT_EQ(readImr(std::string("exports/DemoWolf/") + c.file).bones.size(), 5u);
    }
    EXPECT_EQ(fileCount(cwd.path()), 4u) << "every file inside the model's folder";
}

// Each glTF mode goes into a fresh folder of its own, passes the Khronos validator, and carries
// the animations the settings ask for: the shown one, or every sequence.
TEST_F(DemoExport, TheWolfAsGltfInEveryModeThroughTheDispatcher) {
    using qvtest::gltf::json;
    struct Case {
        ExportFormat format;
        bool all;
        bool mesh;
        size_t animations;
    };
    // The last two animated rows differ only in `gltfAllAnimations`: one animation for the shown
    // clip, or as many as the model has sequences. The expected number is taken from the model, so
    // a longer demo model needs no change here.
    const Case cases[] = {{ExportFormat::GltfStatic, false, true, 0},
                          {ExportFormat::GltfAnimated, false, true, 1},
                          {ExportFormat::GltfAnimOnly, false, false, 1},
                          {ExportFormat::GltfAnimated, true, true, loader.shown().model()->sequences.size()}};
    std::vector<std::string> want;
    for (size_t i = 0; i < std::size(cases); ++i) {
        ExportSettings s;
        s.format = cases[i].format;
        s.gltfAllAnimations = cases[i].all;
        handler.handleExport(s, loader.shown(), appSettings, camera.viewProjection(1.0f), &camera);
        // Four exports of one model: folder "DemoWolf" for the first, then "DemoWolf_1" to
        // "DemoWolf_3", each with a "DemoWolf.gltf" inside.
        const std::string folder = i == 0 ? "exports/DemoWolf/DemoWolf" : "exports/DemoWolf/DemoWolf_" + std::to_string(i);
        want.push_back("Exported glTF: " + here() + folder + "/DemoWolf.gltf");
        qvtest::gltf::expectValid(folder + "/DemoWolf.gltf");
        const json doc = qvtest::gltf::readDocument(folder + "/DemoWolf.gltf");
        // glTF forbids empty arrays, so a document without meshes or animations must leave the
        // member out. Hence `contains` here and a default value below.
        EXPECT_EQ(doc.contains("meshes"), cases[i].mesh) << folder;
        EXPECT_EQ(doc.value("animations", json::array()).size(), cases[i].animations) << folder;
    }
    EXPECT_EQ(statuses, want);
}

TEST_F(DemoExport, TheWolfAsObjWithItsSkin) {
    run(ExportFormat::Obj);
    EXPECT_EQ(statuses, std::vector<std::string>{"Exported OBJ: " + here() + "exports/DemoWolf/DemoWolf/DemoWolf.obj"});
    const qvtest::ObjExport obj = qvtest::readObjExport("exports/DemoWolf/DemoWolf", "DemoWolf");
    EXPECT_TRUE(obj.problems.empty()) << ::testing::PrintToString(obj.problems);
    EXPECT_EQ(obj.positions.size(), 192u);
    EXPECT_EQ(obj.faceCount(), 96u);
    ASSERT_EQ(obj.groups.size(), 1u);
    EXPECT_EQ(obj.groups[0].material, "DemoWolf_mat0_gs0");
    EXPECT_EQ(obj.materials.at("DemoWolf_mat0_gs0").diffuseMap, "DemoWolf_tex0.png");

    std::string output;
    // A second reader, Assimp, that shares no code with the tests' own OBJ reader: a mistake that
    // reader and exporter had in common would show here.
    const auto imported = qvtest::assimpInfo("exports/DemoWolf/DemoWolf/DemoWolf.obj", &output);
    ASSERT_TRUE(imported) << output;
    EXPECT_EQ(imported->meshes, 1) << output;
    EXPECT_EQ(imported->faces, 96) << output;
    EXPECT_EQ(imported->textureRefs, std::vector<std::string>{"DemoWolf_tex0.png"}) << output;
}

// The dressed demo NPC (the man in armour: helmet, shoulders, tabard, ...) as OBJ, glTF and IMR:
// the body is textured with the compositor's own copy of the skin atlas, the item models come
// along in their places, and every glTF passes the Khronos validator.
TEST_F(DemoExport, TheDressedCharacterTakesItsAtlasAndAttachmentsIntoEvery3DFormat) {
    const kesto::wow::NpcEntry* npc = nullptr;
    for (const kesto::wow::NpcEntry& n : db.npcs)
        if (n.id == qvdemo::DEMO_DRESSED_MALE_NPC) npc = &n;
    ASSERT_TRUE(npc);
    {
        qvtest::StderrCapture quiet;
        ASSERT_TRUE(loader.loadNpc("Character\\Human\\Male\\HumanMale.m2", npc->displayId));
    }
    const kesto::character::CharacterModel* c = loader.shown().character();
    ASSERT_TRUE(c && c->isLoaded());
    const size_t attached = c->getAttachments().getAttachments().size();
    ASSERT_GE(attached, 2u) << "helmet and shoulders";
    // The compositor's pixels in memory are the reference for all three formats. 512 x 512 texels
    // of 4 bytes are compared exactly, which PNG allows because it loses nothing.
    const std::vector<uint8_t>& atlas = c->getCompositor().atlasPixels();
    ASSERT_EQ(atlas.size(), 512u * 512u * 4u);
    auto samePixelsAsTheAtlas = [&](const std::string& path) {
        const Png png = readPng(path);
        return png.width == 512 && png.height == 512 && png.px == atlas;
    };

    run(ExportFormat::Obj);
    const qvtest::ObjExport obj = qvtest::readObjExport("exports/HumanMale/HumanMale", "HumanMale");
    EXPECT_TRUE(obj.problems.empty()) << ::testing::PrintToString(obj.problems);
    size_t attachmentGroups = 0, atlasMaps = 0;
    // `rfind` with position 0 can only match at the start, so this counts the names that begin
    // with "attach_".
    for (const qvtest::ObjGroup& g : obj.groups) attachmentGroups += g.name.rfind("attach_", 0) == 0;
    for (const auto& [name, m] : obj.materials)
        atlasMaps += !m.diffuseMap.empty() && samePixelsAsTheAtlas("exports/HumanMale/HumanMale/" + m.diffuseMap);
    // At least, not exactly: one item model may be written as several groups.
    EXPECT_GE(attachmentGroups, attached);
    EXPECT_GE(atlasMaps, 1u) << "a body material maps the composed atlas";

    for (ExportFormat format : {ExportFormat::GltfStatic, ExportFormat::GltfAnimated}) {
        statuses.clear();
        run(format);
        ASSERT_EQ(statuses.size(), 1u);
        const std::string gltf = statuses[0].substr(std::string("Exported glTF: ").size());
        qvtest::gltf::expectValid(gltf);
        const qvtest::gltf::json doc = qvtest::gltf::readDocument(gltf);
        const std::string folder = fs::path(gltf).parent_path().string();
        size_t atlasImages = 0;
        for (const auto& image : doc["images"]) atlasImages += samePixelsAsTheAtlas(folder + "/" + image["uri"].get<std::string>());
        // Exactly one here, where the OBJ check asks for at least one: that loop counts materials,
        // several of which may map the same picture, and this one counts the image files.
        EXPECT_EQ(atlasImages, 1u) << gltf;
    }

    statuses.clear();
    run(ExportFormat::ImrStatic);
    const imrcpp::Model withItems = readImr("exports/HumanMale/HumanMale.imr");
    size_t itemMaterials = 0;
    for (const imrcpp::Material& m : withItems.materials) itemMaterials += m.name.rfind("attach_", 0) == 0;
    EXPECT_EQ(itemMaterials, attached) << "each item model brings its texture, named after it";
    // The items must not bring bones of their own into the file; the skeleton stays the body's.
    EXPECT_EQ(withItems.bones.size(), c->getModel()->bones.size());
    const auto embedsTheAtlas = [&](const imrcpp::Model& m) {
        size_t n = 0;
        for (const imrcpp::Material& mat : m.materials) {
            const Png png = qvtest::decodePng(mat.textureData);
            n += png.width == 512 && png.height == 512 && png.px == atlas;
        }
        return n;
    };
    EXPECT_EQ(embedsTheAtlas(withItems), 1u) << "the body material";

    // The body material comes from the compositor's copy, not from the GPU texture: blanked
    // here, the export still embeds the atlas.
    const std::vector<uint8_t> blank(512 * 512 * 4, 0);
    // From here on the texture on the GPU and the compositor's copy differ, so the next export
    // shows which of them it reads. This spoils the texture for the rest of the test, hence it
    // comes last.
    glBindTexture(GL_TEXTURE_2D, c->getSkinTexture()->texture.id);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 512, 512, GL_RGBA, GL_UNSIGNED_BYTE, blank.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    statuses.clear();
    run(ExportFormat::ImrFull);
    // The static export above already holds "HumanMale.imr", so this one is numbered.
    ASSERT_EQ(statuses, std::vector<std::string>{"Exported IMR: " + here() + "exports/HumanMale/HumanMale_1.imr"});
    EXPECT_EQ(embedsTheAtlas(readImr("exports/HumanMale/HumanMale_1.imr")), 1u);
}

// The guard in his baked skin: OBJ, glTF and IMR write the skin the body shows, the baked
// file's texels (they used to take the compositor's atlas, which the body does not show).
TEST_F(DemoExport, AnNpcInItsBakedSkinExportsThatSkinIntoEvery3DFormat) {
    const kesto::wow::NpcEntry* npc = nullptr;
    for (const kesto::wow::NpcEntry& n : db.npcs)
        if (n.id == qvdemo::DEMO_BAKED_NPC) npc = &n;
    ASSERT_TRUE(npc);
    {
        qvtest::StderrCapture quiet;
        ASSERT_TRUE(loader.loadNpc("Character\\Human\\Male\\HumanMale.m2", npc->displayId));
    }
    const kesto::character::CharacterModel* c = loader.shown().character();
    ASSERT_TRUE(c && c->wearsBakedSkin());
    // The expected pixels are decoded straight from the archive, apart from whatever the character
    // model holds, so a wrong skin in the model cannot confirm itself.
    const auto file = chain.readFile(qvdemo::DEMO_BAKED_SKIN);
    ASSERT_TRUE(file);
    const auto baked = kesto::wow::decodeBlp(*file);
    ASSERT_TRUE(baked);
    // Width and height are compared along with the bytes, since two pictures of different shape
    // can have equally many bytes.
    auto isTheBakedSkin = [&](const Png& png) {
        return png.width == int(baked->width) && png.height == int(baked->height) && png.px == baked->rgba;
    };

    run(ExportFormat::Obj);
    const qvtest::ObjExport obj = qvtest::readObjExport("exports/HumanMale/HumanMale", "HumanMale");
    EXPECT_TRUE(obj.problems.empty()) << ::testing::PrintToString(obj.problems);
    size_t bakedMaps = 0;
    for (const auto& [name, m] : obj.materials)
        bakedMaps += !m.diffuseMap.empty() && isTheBakedSkin(readPng("exports/HumanMale/HumanMale/" + m.diffuseMap));
    EXPECT_GE(bakedMaps, 1u) << "the body's materials";

    statuses.clear();
    run(ExportFormat::GltfStatic);
    ASSERT_EQ(statuses.size(), 1u);
    const std::string gltf = statuses[0].substr(std::string("Exported glTF: ").size());
    qvtest::gltf::expectValid(gltf);
    size_t bakedImages = 0;
    const qvtest::gltf::json doc = qvtest::gltf::readDocument(gltf);
    for (const auto& image : doc["images"])
        bakedImages += isTheBakedSkin(readPng(fs::path(gltf).parent_path().string() + "/" + image["uri"].get<std::string>()));
    EXPECT_EQ(bakedImages, 1u) << gltf;

    run(ExportFormat::ImrStatic);
    size_t bakedMaterials = 0;
    for (const imrcpp::Material& m : readImr("exports/HumanMale/HumanMale.imr").materials)
        bakedMaterials += isTheBakedSkin(qvtest::decodePng(m.textureData));
    EXPECT_EQ(bakedMaterials, 1u);
}

namespace {

using qvtest::gltf::json;

// A node's translation, rotation and scale as one matrix (absent members are the identity).
mg_mat4 nodeMatrix(const float* t, const float* r, const float* s) {
    // glTF applies scale first, then rotation, then translation, so the matrix is T x R x S. The
    // quaternion is stored x, y, z, w, which makes 0, 0, 0, 1 the one that turns nothing.
    const mg_mat4 translation = mg_mat4_translate(t ? mg_vec3{t[0], t[1], t[2]} : mg_vec3{0, 0, 0});
    const mg_mat4 rotation = mg_mat4_from_quat(r ? mg_quat{r[0], r[1], r[2], r[3]} : mg_quat{0, 0, 0, 1});
    const mg_mat4 scale = mg_mat4_scale(s ? mg_vec3{s[0], s[1], s[2]} : mg_vec3{1, 1, 1});
    return mg_mat4_mul(translation, mg_mat4_mul(rotation, scale));
}

// The world matrices of every node of a document, at sample `sample` of its first animation
// (or at rest without one), composed from the node hierarchy as a glTF reader composes them.
std::vector<mg_mat4> worldMatrices(const json& doc, const std::string& bin, size_t sample) {
    const json& nodes = doc["nodes"];
    // glTF lists children and not parents, so the links are turned round first. A node that no
    // list mentions keeps -1 and is a root.
    std::vector<int> parent(nodes.size(), -1);
    for (size_t i = 0; i < nodes.size(); ++i)
        for (const json& c : nodes[i].value("children", json::array())) parent[c.get<size_t>()] = int(i);
    std::map<std::pair<size_t, std::string>, std::vector<float>> animated;  // (node, path) -> values
    if (doc.contains("animations"))
        for (const json& ch : doc["animations"][0]["channels"]) {
            const json& sampler = doc["animations"][0]["samplers"][ch["sampler"].get<size_t>()];
            animated[{ch["target"]["node"].get<size_t>(), ch["target"]["path"].get<std::string>()}] =
                qvtest::gltf::accessorValues(doc, bin, sampler["output"].get<int>());
        }
    std::vector<mg_mat4> local(nodes.size()), world(nodes.size());
    // All local matrices are worked out before any is combined, since a child may stand before its
    // parent in the list. At rest only the translation is read from the node, so this suits
    // documents whose nodes have no rotation or scale of their own.
    for (size_t i = 0; i < nodes.size(); ++i) {
        std::vector<float> t, r, s;
        if (nodes[i].contains("translation")) t = nodes[i]["translation"].get<std::vector<float>>();
        const auto take = [&](const char* path, size_t n, std::vector<float>& into) {
            const auto found = animated.find({i, path});
            // The values lie flat, `n` floats to a sample: sample 2 of a translation is floats 6
            // to 8. Each animated channel must therefore reach at least to `sample`.
            if (found != animated.end()) into.assign(found->second.begin() + sample * n, found->second.begin() + (sample + 1) * n);
        };
        take("translation", 3, t);
        take("rotation", 4, r);
        take("scale", 3, s);
        local[i] = nodeMatrix(t.empty() ? nullptr : t.data(), r.empty() ? nullptr : r.data(), s.empty() ? nullptr : s.data());
    }
    for (size_t i = 0; i < nodes.size(); ++i) {
        world[i] = local[i];
        // Each step multiplies the next ancestor on from the left, so the root ends up outermost:
        // root x ... x parent x local. The walk ends at a root and needs a tree without cycles.
        for (int p = parent[i]; p >= 0; p = parent[size_t(p)]) world[i] = mg_mat4_mul(local[size_t(p)], world[i]);
    }
    return world;
}

// Gives the first match, or -1 if there is none. Every node has to carry a name, since reading a
// missing key from a constant JSON object is not allowed.
int nodeNamed(const json& doc, const std::string& name) {
    for (size_t i = 0; i < doc["nodes"].size(); ++i)
        if (doc["nodes"][i]["name"] == name) return int(i);
    return -1;
}

}  // namespace

// The dressed demo man as glTF: each of his six items is a mesh of its own with its material and
// image, on a node that is a child of the bone it hangs from, placed where the viewer draws it —
// at rest and at every sample of the animation. The files pass the Khronos validator without a
// warning, and Blender puts each item on its bone of the armature, where the viewer shows it.
TEST_F(DemoExport, TheDressedCharactersItemsHangFromTheirBonesInGltf) {
    const kesto::character::CharacterModel& c = dressTheDemoMan();
    const auto& items = c.getAttachments().getAttachments();
    ASSERT_EQ(items.size(), 6u);
    const tavi::M2Model& body = *c.getModel();
    const size_t bones = body.bones.size();

    for (const ExportFormat format : {ExportFormat::GltfStatic, ExportFormat::GltfAnimated}) {
        SCOPED_TRACE(format == ExportFormat::GltfStatic ? "static" : "animated");
        const std::string gltf = exportedPath(format);
        qvtest::gltf::expectValid(gltf, true);
        const json doc = qvtest::gltf::readDocument(gltf);
        const std::string folder = fs::path(gltf).parent_path().string();
        const std::string bin = qvtest::readFile(folder + "/HumanMale.bin");
        // A static file has a single moment, 0. Otherwise the times are those of the first
        // sampler, and a sample number found there is used for all channels.
        const std::vector<float> times =
            format == ExportFormat::GltfStatic
                ? std::vector<float>{0.0f}
                : qvtest::gltf::accessorValues(doc, bin, doc["animations"][0]["samplers"][0]["input"].get<int>());
        const size_t samples = times.size();
        ASSERT_EQ(doc["meshes"].size(), 1u + items.size());
        for (size_t k = 0; k < items.size(); ++k) {
            const kesto::character::Attachment& a = *items[k];
            // The same function the viewer's code offers for naming attachments, with the item's
            // index and path, so the test does not repeat the naming rule.
            const std::string name = kesto::app::attachmentName(int(k), a.modelPath);
            SCOPED_TRACE(name);
            const int node = nodeNamed(doc, name);
            ASSERT_GE(node, 0);
            ASSERT_LT(a.bone, bones);
            EXPECT_NE(doc["nodes"][a.bone]["children"].dump().find(std::to_string(node)), std::string::npos);
            // Counts through the children of all nodes. A node with two parents is invalid glTF,
            // and one without any would float free of the skeleton.
            size_t parents = 0;
            for (const json& n : doc["nodes"])
                for (const json& child : n.value("children", json::array())) parents += child == node;
            EXPECT_EQ(parents, 1u) << "one parent, the bone " << a.bone;
            const json& mesh = doc["meshes"][doc["nodes"][size_t(node)]["mesh"].get<size_t>()];
            EXPECT_EQ(mesh["name"], name);
            EXPECT_FALSE(mesh["primitives"][0]["attributes"].contains("JOINTS_0")) << "a rigid mesh";
            const json& material = doc["materials"][mesh["primitives"][0]["material"].get<size_t>()];
            // Material, texture, image: three indices to follow, since a glTF material refers to a
            // texture and only that to its picture.
            const json& image = doc["images"][doc["textures"][material["pbrMetallicRoughness"]["baseColorTexture"]["index"].get<size_t>()]["source"].get<size_t>()];
            EXPECT_GT(readPng(folder + "/" + image["uri"].get<std::string>()).width, 0) << image;
            // Where the viewer draws it: the bone's matrix at that moment (none at rest) times
            // the offset.
            for (size_t i : {size_t(0), samples / 2, samples - 1}) {
                // Rounded, not cut off: a time stored as a float may lie just below the
                // millisecond it stands for, and 66.9999 must become 67. The same value drives the
                // global clock below, as the frames of an export do.
                const uint32_t ms = uint32_t(std::lround(times[i] * 1000.0));
                const std::vector<tavi::BoneState> pose = format == ExportFormat::GltfStatic
                                                              ? std::vector<tavi::BoneState>(bones)
                                                              : tavi::BoneCalculator::calculate(body, 0, ms, ms);
                const mg_mat4 want = kesto::character::attachmentTransform(a, pose);
                const mg_mat4 got = worldMatrices(doc, bin, i)[size_t(node)];
                for (int e = 0; e < 16; ++e) EXPECT_NEAR(got.m[e], want.m[e], 1e-4f) << "sample " << i << ", element " << e;
            }
        }

        const json imported = qvtest::gltf::blenderImport(gltf);
        ASSERT_EQ(imported.value("armatures", json::array()).size(), 1u) << imported.dump();
        ASSERT_EQ(imported["meshes"].size(), 1u + items.size()) << imported.dump();
        // Keyed by name because the order in which the importer lists its meshes need not be the
        // document's.
        std::map<std::string, json> byName;
        for (const json& m : imported["meshes"]) byName[m["name"].get<std::string>()] = m;
        for (size_t k = 0; k < items.size(); ++k) {
            const std::string name = kesto::app::attachmentName(int(k), items[k]->modelPath);
            SCOPED_TRACE(name);
            ASSERT_TRUE(byName.count(name));
            const json& m = byName[name];
            EXPECT_EQ(m["parent"], imported["armatures"][0]["name"]);
            EXPECT_EQ(m["parent_type"], "BONE");
            EXPECT_EQ(m["parent_bone"], "bone_" + std::to_string(items[k]->bone));
            EXPECT_EQ(m["images"].size(), 1u);
            // In the animated file the importer may show the items in a pose of the clip, so the
            // boxes are compared for the static one alone.
            if (format != ExportFormat::GltfStatic) continue;
            // At rest the item's box is its model's box moved by the offset, in Blender's Z-up
            // axes (x, -z, y).
            const tavi::util::BoundingBox box = items[k]->renderer->boundingBox();
            const mg_vec3 lo = mg_vec3_add(box.min, items[k]->offset), hi = mg_vec3_add(box.max, items[k]->offset);
            // Turning the sign of Z swaps its ends: a Z range of 1 to 3 becomes -3 to -1 on
            // Blender's Y axis. The lower corner therefore takes `hi.z` and the upper one `lo.z`.
            const float want[2][3] = {{lo.x, -hi.z, lo.y}, {hi.x, -lo.z, hi.y}};
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(m["min"][i].get<float>(), want[0][i], 1e-3f) << i;
                EXPECT_NEAR(m["max"][i].get<float>(), want[1][i], 1e-3f) << i;
            }
        }
        // The body follows the armature through its skin weights and is not hung on one bone, as
        // the items are.
        const json& bodyMesh = byName["HumanMale"];
        EXPECT_EQ(bodyMesh["parent_type"], "OBJECT") << "the skinned body under the armature";
    }
}

namespace {

// Numbers equal within a relative 1e-5 (the document prints six decimals), all else exactly.
bool sameJson(const json& a, const json& b, std::string& where, const std::string& at = "") {
    if (a.is_number() && b.is_number()) {
        const double x = a.get<double>(), y = b.get<double>();
        // Below 1 the tolerance is a flat 0.00001, above it grows with the value: 0.002 at 200. A
        // pair of numbers that is too far apart goes straight to the report at the end.
        if (std::fabs(x - y) <= 1e-5 * std::max(1.0, std::fabs(x))) return true;
    } else if (a.type() == b.type() && (a.is_object() || a.is_array()) && a.size() == b.size()) {
        // Walks both in step, which is possible because the sizes were found equal. If a key
        // differs the loop stops early, and the comparison of all keys after it tells that case
        // from a loop that ran to its end.
        for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
            if (a.is_object() && ia.key() != ib.key()) break;
            if (!sameJson(*ia, *ib, where, at + "/" + (a.is_object() ? ia.key() : std::to_string(ia - a.begin()))))
                return false;
        }
        if (a.is_array() || std::equal(a.items().begin(), a.items().end(), b.items().begin(),
                                       [](const auto& x, const auto& y) { return x.key() == y.key(); }))
            return true;
    } else if (a == b) {
        return true;
    }
    // The innermost difference is the first to get here and fills `where`; the callers above it
    // find it filled and leave it. Thus the report names the exact member and not the whole
    // document.
    if (where.empty()) where = at + ": " + a.dump().substr(0, 200) + " vs " + b.dump().substr(0, 200);
    return false;
}

}  // namespace

// Scale 3 makes the dressed man three times as large everywhere in glTF and OBJ — vertex
// positions and their bounds, bone and item offsets, the bind matrices' translations, animated
// translations — and changes nothing else: rotations, scales, times, normals, texture
// coordinates, faces.
TEST_F(DemoExport, ScaleMultipliesEveryLengthOfTheObjAndGltf) {
    dressTheDemoMan();
    const float S = 3;
    // Both files come from the same dressed man in the same pose, one after the other, so that the
    // scale is the only difference between them.
    const std::string one = exportedPath(ExportFormat::GltfAnimated), three = exportedPath(ExportFormat::GltfAnimated, S);
    qvtest::gltf::expectValid(three, true);
    json doc1 = qvtest::gltf::readDocument(one);
    const json doc3 = qvtest::gltf::readDocument(three);
    const std::string bin1 = qvtest::readFile(fs::path(one).replace_extension(".bin").string());
    const std::string bin3 = qvtest::readFile(fs::path(three).replace_extension(".bin").string());

    // Which accessors hold lengths: positions, bind matrices (their translation column) and
    // animated translations.
    std::map<size_t, std::string> lengths;
    for (const json& mesh : doc1["meshes"])
        for (const json& p : mesh["primitives"]) lengths[p["attributes"]["POSITION"].get<size_t>()] = "positions";
    lengths[doc1["skins"][0]["inverseBindMatrices"].get<size_t>()] = "bind matrices";
    for (const json& ch : doc1["animations"][0]["channels"])
        if (ch["target"]["path"] == "translation")
            lengths[doc1["animations"][0]["samplers"][ch["sampler"].get<size_t>()]["output"].get<size_t>()] = "translations";
    // Seven meshes, the body and six items, have seven sets of positions; with the bind matrices
    // and at least four animated translations that makes twelve. Fewer would mean that the checks
    // below pass over lengths unseen.
    ASSERT_GE(lengths.size(), 1u + 6u + 1u + 4u);

    for (size_t i = 0; i < doc1["accessors"].size(); ++i) {
        const std::vector<float> a = qvtest::gltf::accessorValues(doc1, bin1, int(i));
        // The accessors are paired by index, so both documents must list them in the same order.
        const std::vector<float> b = qvtest::gltf::accessorValues(doc3, bin3, int(i));
        ASSERT_EQ(a.size(), b.size()) << "accessor " << i;
        const auto kind = lengths.find(i);
        for (size_t e = 0; e < a.size(); ++e) {
            // A matrix is 16 floats, column by column, and its translation is elements 12 to 14.
            // Element 28 is the 12th of the second matrix and must grow; element 31 is its 15th,
            // the constant 1, and must not.
            const bool length = kind != lengths.end() && (kind->second != "bind matrices" || (e % 16 >= 12 && e % 16 < 15));
            ASSERT_NEAR(b[e], length ? a[e] * S : a[e], 1e-5f * std::max(1.0f, std::fabs(a[e] * S)))
                << "accessor " << i << " (" << (kind == lengths.end() ? "no length" : kind->second) << "), element " << e;
        }
        // From here `doc1` is turned into what `doc3` should be: bounds and node translations are
        // multiplied by 3. Bounds of accessors that hold no positions, such as key times, stay as
        // they are.
        json& accessor = doc1["accessors"][i];
        if (kind != lengths.end() && kind->second == "positions")
            for (const char* bound : {"min", "max"})
                for (json& v : accessor[bound]) v = v.get<float>() * S;
    }
    for (json& node : doc1["nodes"])
        if (node.contains("translation"))
            for (json& v : node["translation"]) v = v.get<float>() * S;
    std::string where;
    // Everything not multiplied above must agree as it stands, so a scale that slipped into a
    // node's scale, or an extra node, is caught here.
    EXPECT_TRUE(sameJson(doc1, doc3, where)) << where;

    const std::string obj1 = exportedPath(ExportFormat::Obj), obj3 = exportedPath(ExportFormat::Obj, S);
    const qvtest::ObjExport a = qvtest::readObjExport(fs::path(obj1).parent_path().string(), "HumanMale");
    const qvtest::ObjExport b = qvtest::readObjExport(fs::path(obj3).parent_path().string(), "HumanMale");
    EXPECT_TRUE(b.problems.empty()) << ::testing::PrintToString(b.problems);
    ASSERT_EQ(a.positions.size(), b.positions.size());
    ASSERT_GT(a.groups.size(), 6u) << "the body's groups and the six items'";
    for (size_t v = 0; v < a.positions.size(); ++v)
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(b.positions[v][c], a.positions[v][c] * S, 1e-4f * std::max(1.0f, std::fabs(a.positions[v][c] * S)))
                << "vertex " << v;
    // Normals and texture coordinates are compared exactly: scaling all axes alike turns no
    // direction, so there is no reason for even a rounding difference.
    EXPECT_EQ(a.normals, b.normals);
    EXPECT_EQ(a.texCoords, b.texCoords);
    // Faces are compared group by group, so the same triangles under another group would also
    // fail.
    for (size_t g = 0; g < a.groups.size(); ++g) EXPECT_EQ(a.groups[g].faces, b.groups[g].faces) << a.groups[g].name;
}

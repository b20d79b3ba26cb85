// The dispatcher's sheet descriptions: beside a strip (one tag, named after the animation) and
// a spritesheet (one tag per direction row), sized like the PNG next to them (read with
// stb_image and a JSON library), numbered as a pair so that an old description is never
// replaced, and left out when the settings say so; and read by PixiJS's own Spritesheet class as
// a PixiJS game reads them, its frames and animations as they stand.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stb_image.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/ExportDispatch.h"
#include "core/ModelLoader.h"
#include "core/Settings.h"
#include "builders/M2Builder.h"
#include "builders/MpqBuilder.h"
#include "support/PixiCheck.h"
#include "support/TestSupport.h"
#include "wow/GameDatabase.h"
#include "wow/MpqChain.h"

namespace fs = std::filesystem;
using kesto::ui::ExportFormat;
using nlohmann::ordered_json;

namespace {

// The path serves both as the archive entry and as the name to load; its stem gives the exports
// their "Cube" names.
const char* const MODEL = "Creature\\Cube\\Cube.m2";

// A single upright square in the plane y = 0, made of two triangles, is enough here. The 900 given
// to its sequence is the length that the frame durations are later summed against. The archive
// gets only the model, not the texture named here.
std::vector<uint8_t> cubeModel() {
    qvtest::M2Builder b;
    b.name("Cube").sequence(0, 0, 900).bone(-1, {0, 0, 0}).submesh(0);
    b.vertex({-0.5f, 0, -0.5f}, {0, -1, 0}, {0, 0}).vertex({0.5f, 0, -0.5f}, {0, -1, 0}, {1, 0});
    b.vertex({0.5f, 0, 0.5f}, {0, -1, 0}, {1, 1}).vertex({-0.5f, 0, 0.5f}, {0, -1, 0}, {0, 1});
    b.triangle(0, 1, 2).triangle(0, 2, 3).texture(0, "Creature\\Cube\\Cube.blp").texUnit(0, 0);
    return b.build();
}

struct PngSize {
    int w = 0, h = 0;
};

// Asks stb_image for the dimensions without decoding the pixels. An unreadable file gives 0 by 0,
// which no real sheet has.
PngSize pngSize(const std::string& path) {
    PngSize s;
    int n = 0;
    if (!stbi_info(path.c_str(), &s.w, &s.h, &n)) return {};
    return s;
}

// The cube loaded from its archive, exporting into `out`.
struct CubeExports : ::testing::Test {
    // The order matters: the archive must be on disk before the chain can take it, and in the
    // chain before the loader can find the model. A failed ASSERT here keeps the test body from
    // running.
    void SetUp() override {
        ASSERT_TRUE(qvtest::MpqBuilder(data.str() + "/model.MPQ").add(MODEL, cubeModel()).write());
        ASSERT_TRUE(chain.addArchive(data.str() + "/model.MPQ"));
        ASSERT_TRUE(loader.loadModel(MODEL));
        appSettings.exportDir = out.str();
    }
    qvtest::TempDir data, out;
    kesto::wow::MpqChain chain;
    kesto::wow::GameDatabase db;
    // Built from chain and db, so it has to be declared after them: members are initialised in the
    // order of their declaration.
    kesto::app::ModelLoader loader{chain, db};
    kesto::app::Settings appSettings;
    tavi::CameraController camera;
    kesto::app::ExportHandler handler;
};

}  // namespace

TEST_F(CubeExports, StripsAndSheetsGetTheirDescriptionBesideThePng) {
    std::vector<std::string> statuses;
    handler.onStatus = [&statuses](const std::string& s) { statuses.push_back(s); };
    std::vector<std::pair<int, int>> progress;
    handler.onProgress = [&progress](int done, int total) { progress.emplace_back(done, total); };

    kesto::ui::ExportSettings strip;
    strip.format = ExportFormat::Strip;
    strip.frames = 10;
    strip.cellSize = 16;
    // The 10 cells are wrapped into 4 columns, giving rows of 4, 4 and 2, instead of one long row.
    strip.gridLayout = true;
    kesto::ui::ExportSettings sheet = strip;
    sheet.format = ExportFormat::Batch;
    sheet.directions = 4;
    sheet.frames = 3;
    const mg_mat4 vp = camera.viewProjection(1.0f);

    // The description alone takes the name: the strip must move on to "_1" for both its files,
    // although Cube_strip.png is free.
    out.write("Cube_strip.json", "someone else's description");  // its PNG is gone; it stays
    handler.handleExport(strip, loader.shown(), appSettings, vp, &camera);
    handler.handleExport(sheet, loader.shown(), appSettings, vp, &camera);
    // Same name as the sheet before it, so its PNG becomes "_1", and no description may appear
    // beside that.
    kesto::ui::ExportSettings bare = sheet;
    bare.writeSheetMetadata = false;
    handler.handleExport(bare, loader.shown(), appSettings, vp, &camera);

    EXPECT_EQ(statuses, (std::vector<std::string>{"Exported: " + out.str() + "/Cube_strip_1.png",
                                                  "Exported batch: " + out.str() + "/Cube_batch.png",
                                                  "Exported batch: " + out.str() + "/Cube_batch_1.png"}));
    EXPECT_EQ(qvtest::readFile(out.str() + "/Cube_strip.json"), "someone else's description");
    EXPECT_FALSE(fs::exists(out.str() + "/Cube_batch_1.json"));
    // The strip reports each frame as it starts and once when done; the sheet each finished cell.
    ASSERT_EQ(progress.size(), 11u + 12u + 12u);
    // Entries 0 to 10 belong to the strip, 11 to 22 to the sheet (4 directions of 3 frames), and
    // the last 12 to the sheet without a description.
    EXPECT_EQ(progress[0], std::make_pair(0, 10));
    EXPECT_EQ(progress[10], std::make_pair(10, 10));
    EXPECT_EQ(progress[11], std::make_pair(1, 12));
    EXPECT_EQ(progress[22], std::make_pair(12, 12));

    const struct {
        std::string png;
        std::vector<std::string> tags;
        int framesPerTag, columns;
    } files[] = {{"Cube_strip_1.png", {"Anim 0"}, 10, 4}, {"Cube_batch.png", {"E", "S", "W", "N"}, 3, 3}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.png);
        const std::string json = out.str() + "/" + fs::path(f.png).stem().string() + ".json";
        // The ordered type keeps the keys as they stand in the file, and the loop below counts
        // cells by that order. Plain json would sort them, putting the N row second instead of
        // fourth.
        const ordered_json j = ordered_json::parse(qvtest::readFile(json));
        const PngSize size = pngSize(out.str() + "/" + f.png);
        EXPECT_EQ(j.at("meta").at("image"), f.png);
        EXPECT_EQ(j.at("meta").at("size"), (ordered_json{{"w", size.w}, {"h", size.h}}));
        ASSERT_EQ(j.at("meta").at("frameTags").size(), f.tags.size());
        for (size_t t = 0; t < f.tags.size(); ++t) EXPECT_EQ(j.at("meta").at("frameTags")[t].at("name"), f.tags[t]);
        ASSERT_EQ(j.at("frames").size(), f.tags.size() * (size_t)f.framesPerTag);
        int n = 0;
        uint32_t loop = 0;
        for (const auto& [name, frame] : j.at("frames").items()) {
            // Cells are filled row by row. Frame 9 of the strip, in 4 columns, lies at x = (9 % 4)
            // * 16 = 16 and y = (9 / 4) * 16 = 32.
            EXPECT_EQ(frame.at("frame").at("x"), (n % f.columns) * 16) << name;
            EXPECT_EQ(frame.at("frame").at("y"), (n / f.columns) * 16) << name;
            EXPECT_LE(frame.at("frame").at("y").get<int>() + 16, size.h) << name;
            // Only the first tag's frames are added up. The strip's 10 and the sheet's 3 must both
            // come to 900, so fewer frames have to last longer.
            if (n < f.framesPerTag) loop += frame.at("duration").get<uint32_t>();
            ++n;
        }
        EXPECT_EQ(loop, 900u);  // one pass over a tag's frames lasts the animation
    }
}

// The fixture is made anew for each test, so the output folder starts empty and both exports get
// their names without a number.
TEST_F(CubeExports, PixiJsReadsTheFramesAndAnimationsOfStripsAndSheets) {
    kesto::ui::ExportSettings strip;
    strip.format = ExportFormat::Strip;
    strip.frames = 5;
    strip.cellSize = 16;
    strip.gridLayout = true;
    kesto::ui::ExportSettings sheet = strip;
    sheet.format = ExportFormat::Batch;
    sheet.directions = 8;
    sheet.frames = 3;
    const mg_mat4 vp = camera.viewProjection(1.0f);
    ASSERT_TRUE(handler.handleExport(strip, loader.shown(), appSettings, vp, &camera));
    ASSERT_TRUE(handler.handleExport(sheet, loader.shown(), appSettings, vp, &camera));

    const struct {
        const char* stem;
        std::vector<std::string> animations;
        int framesEach, columns;
    } files[] = {{"Cube_strip", {"Anim 0"}, 5, 3}, {"Cube_batch", {"E", "SE", "S", "SW", "W", "NW", "N", "NE"}, 3, 3}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.stem);
        const PngSize size = pngSize(out.str() + "/" + f.stem + ".png");
        // Stops on a PNG that is missing or unreadable, before its size is handed to PixiJS.
        ASSERT_GT(size.w, 0);
        const nlohmann::json pixi = qvtest::readSheetWithPixi(out.str() + "/" + f.stem + ".json", size.w, size.h);
        // The parsed value is const, where operator[] on a missing key is undefined behaviour, so
        // the key is checked before it is used.
        ASSERT_TRUE(pixi.contains("animations"));
        ASSERT_EQ(pixi["animations"].size(), f.animations.size());
        ASSERT_EQ(pixi["frames"].size(), f.animations.size() * (size_t)f.framesEach);
        // Counts on across the animations, since they share one sheet. SE_1 is cell 4 of the
        // 8-direction sheet: with 3 columns it lies at x = 16, y = 16.
        int n = 0;
        for (const std::string& animation : f.animations) {
            std::vector<std::string> want;
            for (int k = 0; k < f.framesEach; ++k, ++n) {
                want.push_back(animation + "_" + std::to_string(k));
                const nlohmann::json rect = {{"x", (n % f.columns) * 16}, {"y", (n / f.columns) * 16}, {"w", 16}, {"h", 16}};
                EXPECT_EQ(pixi["frames"][want.back()], rect) << want.back();
            }
            // Compared as an array, so the order counts as well as the names: E must list E_0,
            // E_1, E_2, the order in which they play.
            EXPECT_EQ(pixi["animations"][animation], nlohmann::json(want)) << animation;
        }
    }
}

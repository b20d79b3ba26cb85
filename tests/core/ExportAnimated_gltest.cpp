// The animated export through the dispatcher, as the export panel runs it, on the demo wolf
// walking: the files read back by Pillow hold the very cells of a strip (WebP pixel for pixel,
// GIF within the quantiser's error and transparent under half coverage) for the strip's JSON
// durations, loop as asked, and one per direction equals the sheet's rows under the sheet's
// direction names. One frame makes a still image; frames too short for a GIF are said in the
// status line; a write that fails on any file leaves none of them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/ExportDispatch.h"
#include "core/ExportPose.h"
#include "core/Settings.h"
#include "engine/AnimationPlayer.h"
#include "exporters/ColorQuantizer.h"
#include "exporters/GifEncode.h"
#include "support/AnimationCheck.h"
#include "support/ExportFixtures.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using kesto::ui::AnimatedType;
using kesto::ui::ExportFormat;
using kesto::ui::ExportSettings;

namespace {

// The demo wolf playing Walk (1 s) from its start, exporting into `out`.
class AnimatedExport : public qvtest::DemoGameTest {
protected:
    // A fatal assertion in the base SetUp only returns from that function, so the flag is checked
    // before the loader is touched. Model, clip, pose and camera follow in that order: the camera
    // is fitted last, to the box the renderable reports once the model stands at time 0.
    void SetUp() override {
        DemoGameTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(loader.loadNpc("Creature\\DemoWolf\\DemoWolf.m2", 0));
        tavi::AnimationPlayer* player = loader.shown().player();
        ASSERT_TRUE(player);
        // Walk is looked up by name. Without such a clip the old one would stay, and the assertion
        // below stops here instead of letting the tests fail later over file names that contain
        // "Walk".
        for (int i = 0; i < player->animationCount(); ++i)
            if (player->animationName(i) == "Walk") player->setAnimation(i);
        ASSERT_EQ(player->animationName(player->animIndex), "Walk");
        kesto::app::poseModelAt(*player, loader.shown().renderer(), 0);
        camera.fitToModel(loader.shown().renderable()->boundingBox());
        appSettings.exportDir = out.str();
        handler.onStatus = [this](const std::string& text) { statuses.push_back(text); };
    }

    static ExportSettings settings(ExportFormat format, int frames, int cell) {
        ExportSettings s;
        s.format = format;
        s.frames = frames;
        s.cellSize = cell;
        s.supersample = 2;
        return s;
    }
    ExportSettings animated(AnimatedType type, int frames, int cell) const {
        ExportSettings s = settings(ExportFormat::Animated, frames, cell);
        s.animatedType = type;
        return s;
    }
    bool run(const ExportSettings& s) {
        return (bool)handler.handleExport(s, loader.shown(), appSettings, camera.viewProjection(1.0f), &camera);
    }
    // Cell `i` of a row of `cell`-pixel cells, row `row`, as RGBA.
    static std::vector<uint8_t> cellOf(const qvtest::Png& png, int i, int row, int cell) {
        std::vector<uint8_t> px;
        // The rows of a cell do not lie together in the sheet, so they are gathered one at a time.
        // In a strip of six 32-pixel cells a sheet row is 768 bytes long and each cell takes 128
        // of them.
        for (int y = 0; y < cell; ++y)
            px.insert(px.end(), png.at(i * cell, row * cell + y), png.at(i * cell, row * cell + y) + (size_t)cell * 4);
        return px;
    }
    // Directory iteration has no defined order, so the names are sorted, and expected lists must
    // be sorted too. Nothing is filtered out: a leftover temporary file shows up here as well.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(out.path())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // GoogleTest builds a new fixture for each test, so each one starts with an empty folder and
    // its file numbers start afresh.
    qvtest::TempDir out;
    kesto::app::Settings appSettings;
    tavi::CameraController camera;
    kesto::app::ExportHandler handler;
    std::vector<std::string> statuses;
};

// The tolerance comes from quantising the same cell again and taking the largest error the
// quantiser reports for it, so no fixed number has to fit every picture. Colour is compared on
// opaque pixels alone; a transparent GIF pixel has no colour to keep.
void expectGifCell(const std::vector<uint8_t>& cell, const std::vector<uint8_t>& decoded, int cellSize) {
    ASSERT_EQ(decoded.size(), cell.size());
    const int maxError = tavi::exporters::quantizeFrame(cell.data(), cellSize, cellSize).maxError;
    int worst = 0, wrongAlpha = 0;
    for (size_t i = 0; i < cell.size(); i += 4) {
        const bool opaque = cell[i + 3] >= tavi::exporters::OPAQUE_ALPHA;
        // Adds one for each pixel whose alpha is not all or nothing: 255 from OPAQUE_ALPHA
        // upwards, 0 below it.
        wrongAlpha += decoded[i + 3] != (opaque ? 255 : 0);
        for (int c = 0; c < 3 && opaque; ++c) worst = std::max(worst, std::abs(cell[i + c] - decoded[i + c]));
    }
    EXPECT_EQ(wrongAlpha, 0);
    EXPECT_LE(worst, maxError);
}

}  // namespace

TEST_F(AnimatedExport, TheStripsCellsPlayAsWebpAndGifForTheStripsDurations) {
    ASSERT_TRUE(run(settings(ExportFormat::Strip, 6, 32)));
    ASSERT_TRUE(run(animated(AnimatedType::WebP, 6, 32)));
    ExportSettings gif = animated(AnimatedType::Gif, 6, 32);
    gif.loopCount = 4;
    ASSERT_TRUE(run(gif));
    EXPECT_EQ(statuses, (std::vector<std::string>{"Exported: " + out.str() + "/DemoWolf_strip.png",
                                                  "Exported WebP: " + out.str() + "/DemoWolf_Walk.webp",
                                                  "Exported GIF: " + out.str() + "/DemoWolf_Walk.gif"}));

    const qvtest::Png strip = qvtest::readPng(out.str() + "/DemoWolf_strip.png");
    ASSERT_EQ(strip.width, 6 * 32);
    // The ordered parser keeps the frames as the file lists them, which is the order they play in.
    // A parser that sorts its keys could put a frame 10 ahead of a frame 2 and mix up the
    // durations.
    const nlohmann::ordered_json sheet = nlohmann::ordered_json::parse(qvtest::readFile(out.str() + "/DemoWolf_strip.json"));
    std::vector<uint32_t> durations;
    for (const auto& [name, frame] : sheet.at("frames").items()) durations.push_back(frame.at("duration").get<uint32_t>());
    ASSERT_EQ(durations.size(), 6u);

    const qvtest::DecodedAnimation webp = qvtest::readAnimation(out.str() + "/DemoWolf_Walk.webp");
    EXPECT_EQ(webp.format, "WEBP");
    EXPECT_EQ(webp.loop, 0) << "forever";
    EXPECT_EQ(webp.durationsMs, std::vector<int>(durations.begin(), durations.end()));
    const qvtest::DecodedAnimation decodedGif = qvtest::readAnimation(out.str() + "/DemoWolf_Walk.gif");
    EXPECT_EQ(decodedGif.format, "GIF");
    EXPECT_EQ(decodedGif.loop, 3) << "four plays: three repetitions";
    std::vector<int> hundredths;
    // GIF counts delays in hundredths of a second while the reader reports milliseconds, so a
    // delay of 17 has to read back as 170.
    for (uint16_t d : tavi::exporters::gifDelays(durations).delays) hundredths.push_back(10 * d);
    EXPECT_EQ(decodedGif.durationsMs, hundredths);
    // Disposal 2 clears the frame's area before the next one is drawn. Without it the wolf's
    // earlier poses would show through the transparent pixels of the later ones.
    EXPECT_EQ(decodedGif.disposals, std::vector<int>(6, 2));
    for (const qvtest::DecodedAnimation* d : {&webp, &decodedGif}) {
        EXPECT_EQ(d->width, 32);
        EXPECT_EQ(d->height, 32);
        ASSERT_EQ(d->frames, 6);
        ASSERT_EQ(d->rgba.size(), 6u);
    }
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const std::vector<uint8_t> cell = cellOf(strip, i, 0, 32);
        EXPECT_TRUE(webp.rgba[(size_t)i] == cell) << "the WebP frame is the strip's cell";
        expectGifCell(cell, decodedGif.rgba[(size_t)i], 32);
    }
    // If strip and animations all stood still, each comparison above would still hold; two frames
    // half a cycle apart must therefore differ.
    EXPECT_NE(webp.rgba[0], webp.rgba[3]) << "the wolf walks";
}

TEST_F(AnimatedExport, OneFilePerDirectionHoldsTheSheetsRowUnderItsName) {
    // Sheet and single files get the same frames, cell size, directions and projection, since the
    // cells are compared byte for byte further down.
    ExportSettings sheet = settings(ExportFormat::Batch, 4, 24);
    sheet.directions = 8;
    sheet.isometric = false;
    sheet.orthographic = true;
    ExportSettings byDirection = animated(AnimatedType::WebP, 4, 24);
    byDirection.animatedDirections = 8;
    byDirection.isometric = false;
    byDirection.orthographic = true;
    ASSERT_TRUE(run(sheet));
    ASSERT_TRUE(run(byDirection));
    ASSERT_TRUE(run(byDirection));  // the second set takes the next free number for all eight
    // Listed in the order of the sheet's rows, so that `tags[row]` names both the row's frame tag
    // and its file. Only the list of expected file names is sorted.
    const std::vector<std::string> tags = {"E", "SE", "S", "SW", "W", "NW", "N", "NE"};
    std::vector<std::string> want = {"DemoWolf_batch.json", "DemoWolf_batch.png"};
    for (const char* stem : {"DemoWolf_Walk_", "DemoWolf_Walk_1_"})
        for (const std::string& t : tags) want.push_back(stem + t + ".webp");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(files(), want);
    EXPECT_EQ(statuses.back(), "Exported WebP: " + out.str() + "/DemoWolf_Walk_1_E.webp and 7 more, one per direction");

    const qvtest::Png png = qvtest::readPng(out.str() + "/DemoWolf_batch.png");
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(qvtest::readFile(out.str() + "/DemoWolf_batch.json"));
    ASSERT_EQ(json.at("meta").at("frameTags").size(), tags.size());
    for (size_t row = 0; row < tags.size(); ++row) {
        SCOPED_TRACE(tags[row]);
        EXPECT_EQ(json.at("meta").at("frameTags")[row].at("name"), tags[row]);
        const qvtest::DecodedAnimation d = qvtest::readAnimation(out.str() + "/DemoWolf_Walk_" + tags[row] + ".webp");
        ASSERT_EQ(d.frames, 4);
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(d.rgba[(size_t)i] == cellOf(png, i, (int)row, 24)) << "frame " << i;
    }
}

TEST_F(AnimatedExport, OneFrameIsAStillAndFramesTooShortForAGifAreSaidSo) {
    ASSERT_TRUE(run(animated(AnimatedType::WebP, 1, 16)));
    ASSERT_TRUE(run(animated(AnimatedType::Gif, 1, 16)));
    for (const char* name : {"DemoWolf_Walk.webp", "DemoWolf_Walk.gif"}) {
        SCOPED_TRACE(name);
        const qvtest::DecodedAnimation d = qvtest::readAnimation(out.str() + "/" + name);
        EXPECT_EQ(d.frames, 1);
        EXPECT_FALSE(d.animated);
    }
    // 128 frames of a 1 s clip would last 7.8 ms each.
    ASSERT_TRUE(run(animated(AnimatedType::Gif, 128, 8)));
    // The one-frame GIF above holds the plain name, hence "_1". At two hundredths a frame, 128
    // frames last 128 x 0.02 = 2.56 s.
    EXPECT_EQ(statuses.back(), "Exported GIF: " + out.str() +
                                   "/DemoWolf_Walk_1.gif (frames held at the shortest GIF plays, 0.02 s: one pass "
                                   "takes 2.56 s, not 1.00 s)");
    const qvtest::DecodedAnimation d = qvtest::readAnimation(out.str() + "/DemoWolf_Walk_1.gif");
    EXPECT_EQ(d.durationsMs, std::vector<int>(128, 20));
}

// Writes past the limit fail (EFBIG with the signal ignored): set between the sizes of the
// direction files, some are written whole and one is not; none may stay.
TEST_F(AnimatedExport, AWriteThatFailsOnOneDirectionLeavesNoneOfThem) {
    ExportSettings byDirection = animated(AnimatedType::Gif, 6, 48);
    byDirection.animatedDirections = 4;
    ASSERT_TRUE(run(byDirection));
    // The first run only measures. Its files are deleted so that the second run writes the same
    // names into an empty folder, where whatever is left over belongs to the failed export.
    uintmax_t smallest = UINTMAX_MAX, largest = 0;
    for (const std::string& f : files()) {
        smallest = std::min(smallest, fs::file_size(out.path() / f));
        largest = std::max(largest, fs::file_size(out.path() / f));
        fs::remove(out.path() / f);
    }
    // With equal sizes the midpoint would equal them all, and a file may grow right up to the
    // limit, so no write would fail.
    ASSERT_LT(smallest, largest);
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit limited = saved;
    // Sizes of 3000 and 5000 bytes would give a limit of 4000. Just the soft limit is lowered; a
    // lowered hard limit could not be raised again without privileges.
    limited.rlim_cur = (smallest + largest) / 2;
    signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    bool exported = true;
    {
        qvtest::StderrCapture log;
        exported = run(byDirection);
    }
    // Limit and signal belong to the whole process, so they are put back before the expectations:
    // test reports and later tests write files too.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(exported);
    EXPECT_EQ(statuses.back(), "Export failed: could not write the file (see log)");
    EXPECT_TRUE(files().empty()) << "neither the files written whole nor temporary ones";
}

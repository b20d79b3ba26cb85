// The dispatcher's image, strip and spritesheet jobs over the demo wolf: their decoded pixels
// are those of the same cells rendered one by one, assembled and written by stb_image_write
// (the writer of before), read back with stb_image; a job stepped one cell at a time writes the
// same bytes as one run to completion and leaves the pose and camera untouched between steps;
// a cancelled job leaves nothing, before or after its files were renamed into place.
#include <gtest/gtest.h>

#include <stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/ExportDispatch.h"
#include "core/ExportPose.h"
#include "core/Settings.h"
#include "core/SpriteExportJob.h"
#include "engine/AnimationPlayer.h"
#include "engine/IRenderable.h"
#include "support/ExportFixtures.h"

namespace fs = std::filesystem;
using kesto::ui::ExportFormat;

namespace {

// Runs export jobs on a loaded model and checks the files they leave in a temporary folder. SetUp
// loads the model, fits the camera to it and points app.exportDir at that folder; begin then
// starts a job from this state, and expected builds a reference picture from the same state.
// Because the job and the reference share one player and one camera, expected turns only a copy of
// the camera and puts the pose back before it returns. The tile test skips the jobs and calls the
// cell renderer directly.
class SpriteJobs : public qvtest::DemoGameTest {
protected:
    // The base fixture goes first, because the model is loaded through its loader. A failed load
    // must stop here: the next statement reads the bounding box of the shown model.
    void SetUp() override {
        qvtest::DemoGameTest::SetUp();
        qvtest::StderrCapture quiet;
        ASSERT_TRUE(loader.loadModel("Creature\\DemoWolf\\DemoWolf.m2"));
        camera.fitToModel(loader.shown().renderable()->boundingBox());
        app.exportDir = out.str();
    }

    // Small enough to render quickly, yet with different numbers of frames and directions, so
    // swapped rows and columns change the picture's size: a batch is 5 x 4 = 20 cells, 120 x 96
    // pixels.
    kesto::ui::ExportSettings settings(ExportFormat format, int supersample) const {
        kesto::ui::ExportSettings s;
        s.format = format;
        s.cellSize = 24;
        s.frames = 5;
        s.gridLayout = true;
        s.directions = 4;
        s.supersample = supersample;
        return s;
    }

    // The cells as the export lays them out, rendered alone through the exporter's cell
    // renderer with the pose and view each cell shows, written by stb_image_write and decoded.
    qvtest::Png expected(const kesto::ui::ExportSettings& s) {
        tavi::AnimationPlayer& player = *loader.shown().player();
        const bool sheet = s.format == ExportFormat::Batch;
        // One cell for a single image, frames x directions (20) for a batch, and one per frame (5)
        // for a strip.
        const int cells = s.format == ExportFormat::Png ? 1 : sheet ? s.frames * s.directions : s.frames;
        const int columns = sheet ? s.frames : s.format == ExportFormat::Png ? 1
                                                                             : tavi::exporters::SpriteExporter::stripColumns(s.frames, true);
        // Rounds up, so a last row that is only partly filled still gets its height: 5 cells in 3
        // columns would need (5 + 2) / 3 = 2 rows.
        const int rows = (cells + columns - 1) / columns, w = columns * s.cellSize, h = rows * s.cellSize;
        // Starts as transparent black, which is what grid places without a cell keep.
        std::vector<uint8_t> image((size_t)w * (size_t)h * 4, 0), cell;
        kesto::app::PoseSnapshot pose(&player, loader.shown().renderer());
        const uint32_t duration = kesto::app::stripDurationMs(player);
        const auto directions = kesto::app::ExportHandler::batchDirections(true, s.directions);
        // A copy, so turning it to the batch directions leaves the fixture's camera as it was for
        // the next job.
        tavi::CameraController sweep = camera;
        for (int i = 0; i < cells; ++i) {
            mg_mat4 vp = camera.viewProjection(1.0f);
            // Each row of a batch is one direction, so the view turns only at a row's first cell
            // (i = 0, 5, 10, 15) and holds for the rest of the row.
            if (sheet && i % s.frames == 0) sweep.setPresetKeepTarget(directions[(size_t)(i / s.frames)]);
            if (sheet) vp = sweep.viewProjection(1.0f);
            const int frame = sheet ? i % s.frames : i;
            // A single image shows the pose the player is in, so it is not posed; the other
            // formats spread their frames over the duration.
            if (s.format != ExportFormat::Png) pose.poseAt(kesto::app::frameTimeMs(frame, s.frames, duration));
            EXPECT_TRUE(handler.spriteExporter.renderCell(s.cellSize, vp,
                                                          kesto::app::ExportHandler::makeDrawCallback(loader.shown()),
                                                          cell, s.supersample));
            for (int r = 0; r < s.cellSize; ++r)
                std::memcpy(&image[(((size_t)(i / columns) * s.cellSize + r) * w + (size_t)(i % columns) * s.cellSize) * 4],
                            &cell[(size_t)r * s.cellSize * 4], (size_t)s.cellSize * 4);
        }
        pose.restore();
        std::vector<uint8_t> png;
        // stb may hand over the file in several pieces, so each is appended. The vector comes in
        // through the context pointer because a lambda with captures could not convert to the C
        // callback.
        const auto append = [](void* context, void* data, int size) {
            static_cast<std::vector<uint8_t>*>(context)->insert(static_cast<std::vector<uint8_t>*>(context)->end(),
                                                                 (uint8_t*)data, (uint8_t*)data + size);
        };
        stbi_write_png_to_func(append, &png, w, h, 4, image.data(), w * 4);
        return qvtest::decodePng(png);
    }

    std::unique_ptr<kesto::app::SpriteExportJob> begin(const kesto::ui::ExportSettings& s) {
        return handler.beginSpriteExport(s, loader.shown(), app, camera.viewProjection(1.0f), &camera);
    }

    qvtest::TempDir out;
    kesto::app::Settings app;
    tavi::CameraController camera;
    kesto::app::ExportHandler handler;
};

std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // directory_iterator promises no order; sorting makes the list repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST_F(SpriteJobs, EveryKindDecodesToTheCellsRenderedAloneAndWrittenByTheOldWriter) {
    qvtest::StderrCapture quiet;
    for (ExportFormat format : {ExportFormat::Png, ExportFormat::Strip, ExportFormat::Batch}) {
        for (int k : {1, 2}) {
            SCOPED_TRACE(std::to_string((int)format) + " at " + std::to_string(k) + "x");
            const kesto::ui::ExportSettings s = settings(format, k);
            std::unique_ptr<kesto::app::SpriteExportJob> job = begin(s);
            ASSERT_TRUE(job);
            ASSERT_TRUE(job->run());
            const qvtest::Png written = qvtest::readPng(job->written().front());
            const qvtest::Png old = expected(s);
            // Without this, two pictures that both came out empty would compare as equal.
            ASSERT_GT(old.width, 0);
            EXPECT_EQ(written.width, old.width);
            EXPECT_EQ(written.height, old.height);
            // Compared as a bool, so a failure prints one line rather than both pixel buffers.
            EXPECT_TRUE(written.px == old.px) << "the pixels differ";
        }
    }
}

TEST_F(SpriteJobs, SteppedACellAtATimeTheFilesAreTheSameAndTheSceneIsUntouchedBetweenSteps) {
    qvtest::StderrCapture quiet;
    tavi::AnimationPlayer& player = *loader.shown().player();
    // The fraction matters: a pose restored from whole milliseconds would come back as 123 and
    // fail the check after each step.
    player.currentTime = 123.5f;
    const kesto::ui::ExportSettings s = settings(ExportFormat::Batch, 2);
    std::unique_ptr<kesto::app::SpriteExportJob> whole = begin(s);
    ASSERT_TRUE(whole->run());
    std::unique_ptr<kesto::app::SpriteExportJob> stepped = begin(s);
    int steps = 0;
    while (!stepped->finished()) {
        ASSERT_TRUE(stepped->step(1));
        ++steps;
        EXPECT_EQ(player.currentTime, 123.5f);
        if (!stepped->finished()) {
            EXPECT_EQ(stepped->cellsDone(), steps);
        }
    }
    // Exactly one step per cell, 20 in all: writing the files belongs to the step that draws the
    // last cell and needs no extra call.
    EXPECT_EQ(steps, s.frames * s.directions);
    ASSERT_EQ(whole->written().size(), 2u);  // the PNG and its description
    ASSERT_EQ(stepped->written().size(), 2u);
    // The second job must choose new names beside the first job's files; with the same name the
    // next check would compare a file with itself.
    EXPECT_NE(whole->written()[0], stepped->written()[0]);
    EXPECT_EQ(qvtest::readFile(whole->written()[0]), qvtest::readFile(stepped->written()[0]));
}

TEST_F(SpriteJobs, ACancelledJobLeavesNothingBeforeOrAfterItsRename) {
    qvtest::StderrCapture quiet;
    std::unique_ptr<kesto::app::SpriteExportJob> halfway = begin(settings(ExportFormat::Batch, 1));
    // Stops inside the second row: 7 of 20 cells are one full direction and two frames of the
    // next.
    ASSERT_TRUE(halfway->step(7));
    halfway->cancel();
    // Cancelling ends the job, so a loop waiting for finished() stops, while result() still tells
    // that it did not succeed.
    EXPECT_TRUE(halfway->finished());
    EXPECT_FALSE(halfway->result());
    EXPECT_TRUE(entries(out.str()).empty());

    std::unique_ptr<kesto::app::SpriteExportJob> done = begin(settings(ExportFormat::Strip, 1));
    ASSERT_TRUE(done->run());
    EXPECT_EQ(entries(out.str()).size(), 2u);
    // The job had already succeeded, yet cancel still removes both files it wrote.
    done->cancel();
    EXPECT_TRUE(entries(out.str()).empty());
}

TEST_F(SpriteJobs, ACellTooLargeForOneFramebufferIsDrawnInTilesThatJoinWithoutASeam) {
    // 40 px at 4x: 160 px in one piece, or 3 x 3 tiles of at most 56 px (14 output pixels).
    const auto draw = kesto::app::ExportHandler::makeDrawCallback(loader.shown());
    const mg_mat4 vp = camera.viewProjection(1.0f);
    std::vector<uint8_t> whole, tiled;
    ASSERT_TRUE(handler.spriteExporter.renderCell(40, vp, draw, whole, 4));
    // Forces the split for the second drawing only. The 40 output pixels are then cut into 14 + 14
    // + 12 each way, so the joins run through the inside of the cell.
    handler.spriteExporter.tileSide = 64;
    ASSERT_TRUE(handler.spriteExporter.renderCell(40, vp, draw, tiled, 4));
    ASSERT_EQ(whole.size(), tiled.size());
    int covered = 0, differing = 0;
    for (size_t i = 0; i < whole.size(); i += 4) {
        covered += whole[i + 3] > 0;
        // Counts channels, not pixels, so one pixel can add up to four. Differences of 1 or 2
        // levels are ignored.
        for (size_t c = 0; c < 4; ++c) differing += std::abs(whole[i + c] - tiled[i + c]) > 2;
    }
    EXPECT_GT(covered, 40);             // the wolf is in the cell
    // Allows one differing channel per 50 covered pixels: with 500 covered, at most 10.
    EXPECT_LE(differing, covered / 50);  // rasterisation may round an edge sample differently
}

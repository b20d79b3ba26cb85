// The dispatcher's jobs cancelled at every point of their work, the demo wolf exported: before
// a unit, between the phases of a 3D export, while its files are written on the worker pool
// (or just after), while an animated export encodes its directions, and once finished. Each
// cancel leaves nothing in the export folder and sends no status line; a 3D job destroyed
// unfinished is cancelled.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/ExportDispatch.h"
#include "core/ExportJob.h"
#include "core/Settings.h"
#include "engine/IRenderable.h"
#include "support/ExportFixtures.h"

namespace fs = std::filesystem;
using kesto::ui::ExportFormat;
using kesto::ui::ExportSettings;

namespace {

// Each test begins jobs through begin() and looks at the disk through entriesBelow(), while
// statuses collects what the handler reports. SetUp loads the wolf once per test and fits the
// camera to its bounding box, so the jobs of one test share model, camera and handler.
class CancelledJobs : public qvtest::DemoGameTest {
protected:
    void SetUp() override {
        qvtest::DemoGameTest::SetUp();
        qvtest::StderrCapture quiet;
        ASSERT_TRUE(loader.loadNpc("Creature\\DemoWolf\\DemoWolf.m2", 0));
        camera.fitToModel(loader.shown().renderable()->boundingBox());
        handler.onStatus = [this](const std::string& text) { statuses.push_back(text); };
    }
    // The folder goes into the shared settings before the job is begun, so each call can aim at
    // another folder. The caller owns the job, and letting go of it early is itself one of the
    // cases tested.
    std::unique_ptr<kesto::app::ExportJob> begin(const ExportSettings& s, const std::string& folder) {
        app.exportDir = folder;
        return handler.beginExport(s, loader.shown(), app, camera.viewProjection(1.0f), &camera);
    }
    // The error_code overloads make a missing folder read as an empty list instead of throwing, so
    // "nothing left" holds whether the folder was never made or is empty. A leftover subfolder
    // does count as an entry.
    static std::vector<std::string> entriesBelow(const std::string& folder) {
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(folder, ec), end; it != end; it.increment(ec))
            names.push_back(fs::relative(it->path(), folder).string());
        return names;
    }

    qvtest::TempDir out;
    kesto::app::Settings app;
    tavi::CameraController camera;
    kesto::app::ExportHandler handler;
    std::vector<std::string> statuses;
};

// Small on purpose: the tests restart a job for each number of steps, so the work grows quickly
// with the number of units.
ExportSettings exportOf(ExportFormat format) {
    ExportSettings s;
    s.format = format;
    s.frames = 3;
    s.cellSize = 24;
    return s;
}

}  // namespace

TEST_F(CancelledJobs, ACancelAnywhereLeavesNothingAndSaysNothing) {
    qvtest::StderrCapture quiet;
    ExportSettings gltf = exportOf(ExportFormat::GltfAnimated), directions = exportOf(ExportFormat::Animated);
    gltf.gltfAllAnimations = true;
    directions.animatedDirections = 4;
    const struct {
        const char* name;
        ExportSettings settings;
    } cases[] = {
        {"sheet", exportOf(ExportFormat::Batch)}, {"webp by direction", directions},
        {"obj", exportOf(ExportFormat::Obj)},     {"gltf", gltf},
        {"imr", exportOf(ExportFormat::ImrFull)}, {"imr animation", exportOf(ExportFormat::ImrAnimOnly)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = out.str() + "/" + c.name;
        // This job is begun only to be asked for its unit count. The temporary is destroyed at the
        // end of the statement, before its folder is removed.
        const int units = begin(c.settings, folder + "/count")->unitsTotal();
        fs::remove_all(folder + "/count");
        ASSERT_GT(units, 1);
        // One step more than there are units: the last starts or collects a write, or finishes.
        for (int steps = 0; steps <= units + 1; ++steps) {
            SCOPED_TRACE(steps);
            // A folder for each step count, so that files left by one cancel cannot be blamed on
            // the next.
            const std::string at = folder + "/" + std::to_string(steps);
            std::unique_ptr<kesto::app::ExportJob> job = begin(c.settings, at);
            for (int i = 0; i < steps && !job->finished(); ++i) ASSERT_TRUE(job->step(1));
            // Lines sent while stepping are dropped, so what is checked below comes from cancel()
            // alone.
            statuses.clear();
            job->cancel();
            // This must hold for a job that had already finished too: its result turns into
            // "cancelled" and its files go.
            EXPECT_TRUE(job->finished());
            EXPECT_EQ(job->result().message(), "cancelled");
            EXPECT_TRUE(entriesBelow(at).empty()) << ::testing::PrintToString(entriesBelow(at));
            EXPECT_TRUE(statuses.empty()) << ::testing::PrintToString(statuses);
        }
        const std::string finished = folder + "/finished";
        std::unique_ptr<kesto::app::ExportJob> job = begin(c.settings, finished);
        ASSERT_TRUE(job->run());
        // Shows that the job does write files, without which the emptiness checks would prove
        // nothing.
        EXPECT_FALSE(entriesBelow(finished).empty());
        job->cancel();
        EXPECT_TRUE(entriesBelow(finished).empty()) << ::testing::PrintToString(entriesBelow(finished));
    }
}

TEST_F(CancelledJobs, A3DJobDestroyedUnfinishedLeavesNothing) {
    qvtest::StderrCapture quiet;
    for (ExportFormat format : {ExportFormat::Obj, ExportFormat::GltfStatic, ExportFormat::ImrFull}) {
        SCOPED_TRACE(int(format));
        const std::string folder = out.str() + "/" + std::to_string(int(format));
        // The three runs share one folder, so each also starts from what the previous one left.
        for (int steps : {0, 1, 2}) {
            std::unique_ptr<kesto::app::ExportJob> job = begin(exportOf(format), folder);
            for (int i = 0; i < steps; ++i) job->step(1);
            // No cancel() here: the destructor alone has to clean up.
            job.reset();
            EXPECT_TRUE(entriesBelow(folder).empty())
                << steps << ": " << ::testing::PrintToString(entriesBelow(folder));
        }
    }
}

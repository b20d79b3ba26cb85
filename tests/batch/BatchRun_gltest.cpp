// quorvane-batch runs over the demo installation, started as a user starts it:
// - the README's example job file (docs/demo.jobs) writes exactly what the viewer writes for the
//   same models and settings — the viewer driven here as its panels drive it (browser pick,
//   animation chosen, camera preset, export button) through the same ModelLoader and
//   ExportHandler; PNGs compared by their pixels (stb_image), every other file byte by byte;
//   the glTF files pass the Khronos validator;
// - bad lines, a missing model or saved character, a saved character whose model is no
//   character, and an export whose write fails half-way (file-size limit) are reported with
//   their line numbers; the rest runs, nothing half-written stays behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <stb_image.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "batch/BatchJobs.h"
#include "batch/BatchRunner.h"
#include "core/ExportPose.h"
#include "core/GameFolder.h"
#include "core/Session.h"
#include "core/Settings.h"
#include "demo/DemoInstallation.h"
#include "engine/AnimationPlayer.h"
#include "engine/CameraController.h"
#include "engine/IRenderable.h"
#include "support/GltfCheck.h"
#include "support/Process.h"
#include "support/TestSupport.h"
#include "ui/ModelBrowser.h"
#include "wow/GameDatabase.h"
#include "wow/MpqChain.h"

namespace fs = std::filesystem;
using kesto::batch::BatchExport;
using kesto::batch::BatchJob;
using kesto::batch::LoadKind;

namespace {

const std::string BATCH = QV_BATCH_PATH;

struct BatchResult {
    int code = -1;
    std::string out, err;
};

BatchResult runBatch(const std::string& scratch, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {BATCH};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string outPath = scratch + "/stdout.txt", errPath = scratch + "/stderr.txt";
    qvtest::Process p(argv, {}, errPath, outPath);
    BatchResult r;
    if (!p.started()) return r;
    r.code = p.wait(240).value_or(-1);
    r.out = qvtest::readFile(outPath);
    r.err = qvtest::readFile(errPath);
    return r;
}

// Relative paths of the files below a folder, sorted.
std::vector<std::string> filesBelow(const std::string& root) {
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) files.push_back(fs::relative(it->path(), root).string());
    std::sort(files.begin(), files.end());
    return files;
}

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

Image decodePng(const std::string& path) {
    Image img;
    int n = 0;
    stbi_uc* data = stbi_load(path.c_str(), &img.width, &img.height, &n, 4);
    if (!data) return img;
    img.rgba.assign(data, data + (size_t)img.width * (size_t)img.height * 4);
    stbi_image_free(data);
    return img;
}

// The viewer as a user drives it: the folder loaded by the loading steps, a model picked in the
// browser, an animation in the animation panel, a camera preset in the camera panel and the
// projection toggled, then the export panel's button.
class Viewer {
public:
    Viewer(const std::string& game, const std::string& exportDir) {
        const kesto::app::GameFolderPlan plan = kesto::app::planGameFolder(game);
        for (const std::string& archive : plan.archives) session.openArchive(archive);
        session.loadTables();
        session.onShownChanged = [this] {  // App::onModelChanged
            if (const tavi::IRenderable* shown = session.shown().renderable())
                kesto::app::frameShownModel(camera, *shown);
        };
        session.scanCatalog();
        browser.catalog = &session.catalog();
        browser.rebuildNpcList();
        browser.rebuildItemList();
        using kesto::core::ModelRequest;
        browser.onLoadModel = [this](const std::string& path) { session.show(ModelRequest::model(path)); };
        browser.onLoadNpc = [this](const std::string& path, uint32_t display) {
            session.show(ModelRequest::npc(path, display));
        };
        browser.onLoadItem = [this](const std::string& path, uint32_t id, uint32_t display) {
            session.show(ModelRequest::item(path, id, display));
        };
        appSettings.exportDir = exportDir;
    }

    // File > Load Character... for a saved character, the browser for the rest.
    bool show(const BatchJob& job, const std::string& jobFolder) {
        camera = tavi::CameraController();
        if (job.kind == LoadKind::Character) session.showCharacter(job.character, job.text);
        if (job.kind == LoadKind::CharacterFile) {
            const auto config = kesto::app::CharacterConfig::load(jobFolder + "/" + job.path);
            if (config) session.showCharacter(*config, job.path);
        }
        if (job.kind == LoadKind::Model) browser.onLoadModel(job.path);
        for (size_t i = 0; job.kind == LoadKind::Npc && i < browser.filteredNpcs.size(); ++i)
            if (browser.filteredNpcs[i]->id == job.id) browser.loadNpcAtIndex((int)i);
        for (size_t i = 0; job.kind == LoadKind::Item && i < browser.filteredItems.size(); ++i)
            if (browser.filteredItems[i]->id == job.id) browser.loadItemAtIndex((int)i);
        return session.shown().renderable() != nullptr;
    }

    void exportAs(const BatchExport& e) {
        tavi::AnimationPlayer* player = session.shown().player();
        int index = 0;
        for (int i = 0; player && i < player->animationCount(); ++i)
            if (player->animationName(i) == e.animation) index = i;
        player->setAnimation(index);
        kesto::app::poseModelAt(*player, session.shown().renderer(), 0);  // paused at 0
        const tavi::CameraController before = camera;
        if (e.camera) camera.setPresetKeepTarget(*e.camera);
        if (e.settings.orthographic && e.settings.format != kesto::ui::ExportFormat::Batch) camera.orthographic = true;
        session.exportShown(e.settings, appSettings, camera.viewProjection(1.0f), &camera);
        camera = before;
    }

private:
    kesto::core::Session session{"Viewer"};
    kesto::ui::ModelBrowser browser;
    kesto::app::Settings appSettings;
    tavi::CameraController camera;
};

class BatchRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        scratch = new qvtest::TempDir();
        ASSERT_TRUE(qvdemo::writeDemoInstallation(scratch->str() + "/demo"));
    }
    static void TearDownTestSuite() {
        delete scratch;
        scratch = nullptr;
    }
    static std::string game() { return scratch->str() + "/demo"; }

    static qvtest::TempDir* scratch;
    qvtest::TempDir work;
};
qvtest::TempDir* BatchRun::scratch = nullptr;

}  // namespace

TEST_F(BatchRun, TheReadmeExampleWritesWhatTheViewerWrites) {
    const char* source = std::getenv("QV_SOURCE_DIR");
    ASSERT_TRUE(source) << "QV_SOURCE_DIR names the source tree (ctest sets it)";
    const std::string jobsPath = std::string(source) + "/docs/demo.jobs";
    const std::string jobsText = qvtest::readFile(jobsPath);
    ASSERT_FALSE(jobsText.empty()) << jobsPath;
    // The README shows this very file, line for line.
    const std::string readme = qvtest::readFile(std::string(source) + "/README.md");
    size_t from = 0;
    for (size_t nl; (nl = jobsText.find('\n', from)) != std::string::npos; from = nl + 1)
        EXPECT_NE(readme.find("    " + jobsText.substr(from, nl - from) + "\n"), std::string::npos)
            << "README lacks the example line: " << jobsText.substr(from, nl - from);

    const kesto::batch::JobFile jobs = kesto::batch::parseJobFile(jobsText);
    ASSERT_TRUE(jobs.errors.empty());
    const std::string batchOut = work.str() + "/batch", viewerOut = work.str() + "/viewer";
    const BatchResult run = runBatch(work.str(), {"--game", game(), "--out", batchOut, jobsPath});

    fs::create_directories(viewerOut);
    {
        Viewer viewer(game(), viewerOut);
        for (const BatchJob& job : jobs.jobs) {
            SCOPED_TRACE(job.text);
            ASSERT_TRUE(viewer.show(job, fs::path(jobsPath).parent_path().string()));
            for (const BatchExport& e : job.exports) viewer.exportAs(e);
        }
    }
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("Finished " + std::to_string(jobs.jobs.size()) + " jobs in "), std::string::npos)
        << run.out;
    for (size_t n = 1; n <= jobs.jobs.size(); ++n)
        EXPECT_NE(run.out.find("[job " + std::to_string(n) + " of " + std::to_string(jobs.jobs.size()) + "] line "),
                  std::string::npos)
            << run.out;

    const std::vector<std::string> fromBatch = filesBelow(batchOut);
    const std::vector<std::string> fromViewer = filesBelow(viewerOut);
    EXPECT_EQ(fromBatch, fromViewer);
    // Every kind is there: image, strip and sheet with their descriptions, OBJ, glTF and IMR.
    for (const char* f : {"DemoWolf.png", "DemoWolf_strip.png", "DemoWolf_strip.json", "DemoWolf_batch.png",
                          "DemoWolf_batch.json", "DemoWolf_batch_1.png", "DemoWolf_batch_1.json", "Demo_Sword_1H.png",
                          "Demo_Sword_1H/Demo_Sword_1H.obj", "Demo_Sword_1H/Demo_Sword_1H.mtl",
                          "DemoWisp/DemoWisp.gltf", "DemoWisp/DemoWisp.bin", "DemoWisp_Stand.imr",
                          "DemoCrystal/DemoCrystal.gltf", "DemoCrystal.imr", "HumanMale.png"})
        EXPECT_TRUE(std::count(fromViewer.begin(), fromViewer.end(), f)) << f;
    for (const std::string& f : fromViewer) {
        SCOPED_TRACE(f);
        if (fs::path(f).extension() == ".gltf") qvtest::gltf::expectValid(batchOut + "/" + f);
        if (fs::path(f).extension() == ".png") {
            const Image a = decodePng(batchOut + "/" + f), b = decodePng(viewerOut + "/" + f);
            ASSERT_GT(a.width, 0);
            EXPECT_EQ(a.width, b.width);
            EXPECT_EQ(a.height, b.height);
            EXPECT_TRUE(a.rgba == b.rgba) << "the pixels differ";
        } else {
            EXPECT_EQ(qvtest::readFile(batchOut + "/" + f), qvtest::readFile(viewerOut + "/" + f));
        }
    }
    const Image sheet = decodePng(batchOut + "/DemoWolf_batch.png");
    EXPECT_EQ(sheet.width, 16 * 64);
    EXPECT_EQ(sheet.height, 8 * 64);
}

TEST_F(BatchRun, BadLinesAndFailedJobsAreReportedAndTheRestRuns) {
    const std::string jobs = work.write("jobs.txt",
                                        "model Creature\\DemoWolf\\DemoWolf.m2 png size=64\n"
                                        "model Creature\\DemoWolf\\DemoWolf.m2 pgn\n"
                                        "model Creature\\Missing\\Missing.m2 png\n"
                                        "# the sheet is far larger than the file-size limit below\n"
                                        "model Creature\\DemoWolf\\DemoWolf.m2 png size=32 "
                                        "sheet dirs=8 frames=16 size=256\n"
                                        "model Creature\\DemoWisp\\DemoWisp.m2 strip frames=2 size=32 anim=Fly\n"
                                        "model Creature\\DemoWisp\\DemoWisp.m2 png size=64\n"
                                        "character missing.chr png\n"
                                        "character saved.chr png\n");
    work.write("saved.chr", "model = Creature\\DemoWisp\\DemoWisp.m2\nrace = 1\n");
    const std::string out = work.str() + "/out";
    // Writes past 200 kB fail in the child (EFBIG instead of the signal); the images of the
    // other jobs and the log stay far below.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = 200 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    BatchResult r;
    {
        std::vector<std::string> argv = {BATCH, "--game", game(), "--out", out, jobs};
        qvtest::Process p(argv, {}, work.str() + "/stderr.txt", work.str() + "/stdout.txt");
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
        signal(SIGXFSZ, SIG_DFL);
        ASSERT_TRUE(p.started());
        r.code = p.wait(240).value_or(-1);
        r.out = qvtest::readFile(work.str() + "/stdout.txt");
        r.err = qvtest::readFile(work.str() + "/stderr.txt");
    }
    EXPECT_EQ(r.code, 1);
    for (const std::string& line : {
             jobs + ":2: unknown word 'pgn' (exports are png, strip, sheet, gltf, obj and imr); line skipped\n",
             jobs + ":3: could not load model Creature\\Missing\\Missing.m2; job skipped\n",
             jobs + ":5: sheet: the export failed (the log above says why)\n",
             jobs + ":6: strip: no animation 'Fly' in Creature\\DemoWisp\\DemoWisp.m2 (it has Stand)\n",
             jobs + ":8: could not read the saved character " + work.str() + "/missing.chr; job skipped\n",
             jobs + ":9: the model Creature\\DemoWisp\\DemoWisp.m2 is not a playable-race character; job skipped\n",
             std::string("[ERROR][SpriteExporter] Failed to write PNG: ") + out + "/DemoWolf_batch.png\n"})
        EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
    EXPECT_NE(r.out.find("[job 3 of 7] line 5, model Creature\\DemoWolf\\DemoWolf.m2: 100% of 129 frames, "),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("[job 2 of 7] line 3, model Creature\\Missing\\Missing.m2:   0% of 1 frame, "),
              std::string::npos);
    EXPECT_NE(r.out.find("Finished 7 jobs in "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2 succeeded, 5 failed, 1 bad line skipped; 3 new files or folders in " + out + "\n"),
              std::string::npos)
        << r.out;
    // The image before the failed sheet stays; of the sheet nothing, not even a temporary file.
    EXPECT_EQ(filesBelow(out), (std::vector<std::string>{"DemoWisp.png", "DemoWolf.png", "DemoWolf_1.png"}));
    EXPECT_EQ(decodePng(out + "/DemoWolf_1.png").width, 32);
}

TEST_F(BatchRun, TheFilesDoNotDependOnTheNumberOfWorkerThreads) {
    const std::string jobs = work.write("jobs.txt",
                                        "model Creature\\DemoWolf\\DemoWolf.m2 sheet dirs=8 frames=6 size=48 anim=Run "
                                        "strip frames=5 size=40 grid supersample=2 png size=72\n");
    std::vector<std::string> files[2];
    const char* const threads[2] = {"1", "3"};
    for (int i = 0; i < 2; ++i) {
        const std::string out = work.str() + "/out" + threads[i];
        const BatchResult r = runBatch(work.str(), {"--game", game(), "--out", out, "--threads", threads[i], jobs});
        ASSERT_EQ(r.code, 0) << r.err;
        for (const std::string& f : filesBelow(out)) files[i].push_back(f + ": " + qvtest::readFile(out + "/" + f));
    }
    EXPECT_EQ(files[0].size(), 5u);  // sheet, strip and their descriptions, the image
    EXPECT_TRUE(files[0] == files[1]);
}

TEST_F(BatchRun, ARunKilledWhileItsWorkersWriteLeavesNoPartialFileUnderAFinalName) {
    std::string lines;
    for (int i = 0; i < 12; ++i) lines += "model Creature\\DemoWolf\\DemoWolf.m2 sheet dirs=8 frames=16 size=256 no-meta\n";
    const std::string jobs = work.write("jobs.txt", lines);
    const std::string out = work.str() + "/out";
    fs::create_directories(out);
    const auto temporary = [&out] {
        std::error_code ec;
        for (fs::directory_iterator it(out, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename().string().find(".qvtmp~") != std::string::npos) return true;
        return false;
    };
    {
        qvtest::Process p({BATCH, "--game", game(), "--out", out, jobs}, {}, work.str() + "/stderr.txt",
                          work.str() + "/stdout.txt");
        ASSERT_TRUE(p.started());
        // Killed once a later sheet is being written, with finished ones beside it.
        ASSERT_TRUE(qvtest::waitUntil(120, [&] { return temporary() && fs::exists(out + "/DemoWolf_batch_1.png"); }));
        p.kill();
    }
    int finals = 0;
    for (const std::string& f : filesBelow(out)) {
        if (f.find(".qvtmp~") != std::string::npos) continue;  // a leftover keeps its temporary name
        SCOPED_TRACE(f);
        ++finals;
        int w = 0, h = 0, n = 0;
        stbi_uc* px = stbi_load((out + "/" + f).c_str(), &w, &h, &n, 4);
        EXPECT_TRUE(px && w == 16 * 256 && h == 8 * 256) << "a final name holds a partial file";
        if (px) stbi_image_free(px);
    }
    EXPECT_GE(finals, 2);
}

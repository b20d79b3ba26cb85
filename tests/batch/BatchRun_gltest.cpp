// quorvane-batch runs over the demo installation, started as a user starts it:
// - the README's example job file (docs/demo.jobs) writes exactly what the viewer writes for the
//   same models and settings — the viewer driven here as its panels drive it (browser pick,
//   animation chosen, camera preset, export button) through the same ModelLoader and
//   ExportHandler; PNGs compared by their pixels (stb_image), every other file byte by byte;
//   the glTF files pass the Khronos validator;
// - bad lines, a missing model or saved character, a saved character whose model is no
//   character, and an export whose write fails half-way (file-size limit) are reported with
//   their line numbers; the rest runs, nothing half-written stays behind;
// - the tool killed at each write call of an export, a write that fails as on a full disk (both
//   made by support/write_faults.c, preloaded), a full tmpfs: final names absent or whole,
//   failed exports leave nothing, the next run clears what a killed one left;
// - a saved character that is a FIFO, NUL bytes and carriage returns in job lines, and escape
//   sequences in names that the tool prints.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "batch/BatchJobs.h"
#include "batch/BatchProcess.h"
#include "batch/BatchRunner.h"
#include "core/ExportPose.h"
#include "core/GameFolder.h"
#include "core/Session.h"
#include "core/Settings.h"
#include "demo/DemoCharacter.h"
#include "demo/DemoInstallation.h"
#include "engine/AnimationPlayer.h"
#include "engine/CameraController.h"
#include "engine/IRenderable.h"
#include "minigl/mg_file.h"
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

using qvtest::batch::BATCH;
using qvtest::batch::BatchResult;
using qvtest::batch::decodePng;
using qvtest::batch::filesBelow;
using qvtest::batch::Image;
using qvtest::batch::runBatch;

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
        ASSERT_TRUE(qvdemo::writeDemoInstallation(scratch->str() + "/demo", &summary));
    }
    static void TearDownTestSuite() {
        delete scratch;
        scratch = nullptr;
    }
    static std::string game() { return scratch->str() + "/demo"; }

    // The demo man in helmet, shoulders, axe, shield and quiver (by their item ids), then
    // `exports`.
    static std::string dressedMan(const std::string& exports) {
        std::string line = "character model=Character\\Human\\Male\\HumanMale.m2";
        const std::pair<qvdemo::DemoItemIndex, const char*> worn[] = {{qvdemo::DEMO_HELMET, "head"},
                                                                      {qvdemo::DEMO_SHOULDERS, "shoulder"},
                                                                      {qvdemo::DEMO_AXE, "hand_right"},
                                                                      {qvdemo::DEMO_SHIELD, "hand_left"},
                                                                      {qvdemo::DEMO_QUIVER, "quiver"}};
        for (const auto& [index, key] : worn) {
            const uint32_t id = summary.characterItemIds.at(index);
            EXPECT_NE(id, 0u) << key << ": the demo item stands for no built-in item";
            line += std::string(" ") + key + "=" + std::to_string(id);
        }
        return line + " " + exports + "\n";
    }

    static qvtest::TempDir* scratch;
    static qvdemo::DemoSummary summary;
    qvtest::TempDir work;
};
qvtest::TempDir* BatchRun::scratch = nullptr;
qvdemo::DemoSummary BatchRun::summary;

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
    // Every kind is there: image, strip and sheet with their descriptions, animated WebP and GIF
    // (one per direction), OBJ, glTF and IMR.
    for (const char* f : {"DemoWolf.png", "DemoWolf_strip.png", "DemoWolf_strip.json", "DemoWolf_batch.png",
                          "DemoWolf_batch.json", "DemoWolf_batch_1.png", "DemoWolf_batch_1.json", "DemoWolf_Walk.webp",
                          "DemoWolf_Run_E.gif", "DemoWolf_Run_S.gif", "DemoWolf_Run_W.gif", "DemoWolf_Run_N.gif",
                          "Demo_Sword_1H.png",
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
             jobs + ":2: unknown word 'pgn' (exports are png, strip, sheet, webp, gif, gltf, obj and imr); line skipped\n",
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

namespace {

// One watched write or writev call of the tool (support/write_faults.c): its number and file.
struct WriteCall {
    long number = 0;
    std::string path;
};

// The batch tool with write_faults preloaded, watching the writes into the files below
// `watched`: `what` ("kill" or "enospc") is done to call `at`; with `calls`, every watched call
// is recorded there.
BatchResult withWriteFaults(const std::string& scratch, const std::vector<std::string>& batchArgs,
                            const std::string& watched, const char* what, long at,
                            std::vector<WriteCall>* calls = nullptr) {
    const std::string log = scratch + "/writes.txt";
    fs::remove(log);
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The sanitizer runtime would refuse a library loaded before it.
    const std::string asanOptions = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
    std::map<std::string, std::optional<std::string>> env = {
        {"LD_PRELOAD", std::string(QV_WRITE_FAULTS_PATH)}, {"QV_WRITE_DIR", watched},
        {"ASAN_OPTIONS", asanOptions}, {"QV_WRITE_LOG", calls ? std::optional<std::string>(log) : std::nullopt}};
    if (what) {
        env["QV_WRITE_DO"] = what;
        env["QV_WRITE_AT"] = std::to_string(at);
    }
    std::vector<std::string> argv = {BATCH};
    argv.insert(argv.end(), batchArgs.begin(), batchArgs.end());
    qvtest::Process p(argv, env, scratch + "/stderr.txt", scratch + "/stdout.txt");
    BatchResult r;
    if (!p.started()) return r;
    r.code = p.wait(240).value_or(-1);
    r.out = qvtest::readFile(scratch + "/stdout.txt");
    r.err = qvtest::readFile(scratch + "/stderr.txt");
    if (calls) {
        std::istringstream lines(qvtest::readFile(log));
        for (WriteCall c; lines >> c.number && std::getline(lines >> std::ws, c.path);) calls->push_back(c);
        EXPECT_FALSE(calls->empty()) << "no write into " << watched << " was seen:\n" << r.err.substr(0, 2000);
    }
    return r;
}

bool isTemporary(const std::string& path) {
    return mg_file_temporary_owner(fs::path(path).filename().c_str(), nullptr, 0, nullptr) != 0;
}

// The file a write call went to, as the final name it was to be renamed to.
std::string finalName(const std::string& path) {
    const size_t mark = path.find(".qvtmp~");
    return mark == std::string::npos ? path : path.substr(0, mark);
}

}  // namespace

// Killed at each write call of its exports (SIGKILL), the tool's worker leaves every file under a
// final name either absent or whole (byte for byte a file of a run that finished); only the file it
// was writing stays, under its temporary name. The runs go one after the other into one
// folder, so each finds the leftover of the one before: it removes that one, and only that:
// a live writer's temporary file and another host's stay.
TEST_F(BatchRun, KilledAtAnyWriteEveryFinalNameIsAbsentOrWholeAndTheNextRunClearsTheRest) {
    const std::string jobs = work.write("jobs.txt", dressedMan("gltf animated obj imr"));
    const std::string root = fs::canonical(work.path()).string();
    const std::string whole = root + "/whole", out = root + "/killed";
    std::vector<WriteCall> calls;
    const BatchResult reference = withWriteFaults(work.str(), {"--game", game(), "--out", whole, jobs}, whole, nullptr, 0, &calls);
    ASSERT_EQ(reference.code, 0) << reference.err;
    ASSERT_GE(calls.size(), 20u) << "images, buffer and document; images, library and OBJ; the IMR";
    for (const WriteCall& c : calls) EXPECT_TRUE(isTemporary(c.path)) << "written in place: " << c.path;
    std::map<std::string, std::set<std::string>> wholeFiles;  // extension -> contents
    std::set<std::string> written;
    for (const WriteCall& c : calls) written.insert(finalName(c.path).substr(whole.size() + 1));
    for (const std::string& f : filesBelow(whole)) {
        wholeFiles[fs::path(f).extension()].insert(qvtest::readFile(whole + "/" + f));
        EXPECT_TRUE(written.count(f)) << f << " was written by no watched call (not through write or writev)";
    }

    fs::create_directories(out);
    mg_file_atomic_t live;  // this test's own write, still going on
    ASSERT_TRUE(mg_file_atomic_begin(&live, (out + "/Live.imr").c_str()));
    const std::string liveName = fs::path(live.temp_path).filename().string();
    const std::string farName = "Far.imr.qvtmp~elsewhere~1~abcdef";
    work.write("killed/" + farName, "x");
    for (const WriteCall& c : calls) {
        SCOPED_TRACE("write " + std::to_string(c.number) + " into " + finalName(c.path).substr(whole.size() + 1));
        const BatchResult killed = withWriteFaults(work.str(), {"--game", game(), "--out", out, jobs}, out, "kill", c.number);
        // The worker process writing is the one killed: its job fails, the run says how.
        ASSERT_EQ(killed.code, 1) << killed.err.substr(0, 2000);
        EXPECT_NE(killed.err.find(jobs + ":1: the worker process running this job ended (signal 9, Killed); job failed\n"),
                  std::string::npos)
            << killed.err.substr(killed.err.size() > 2000 ? killed.err.size() - 2000 : 0);
        if (c.number > 1) {
            EXPECT_NE(killed.out.find("Removed 1 temporary file left in " + out + " by a run that did not finish\n"),
                      std::string::npos)
                << killed.out;
        }
        std::vector<std::string> unfinished;
        for (const std::string& f : filesBelow(out)) {
            if (isTemporary(f)) {
                if (f != liveName && f != farName) unfinished.push_back(f);
                continue;
            }
            if (f == "Live.imr") continue;
            EXPECT_TRUE(wholeFiles[fs::path(f).extension()].count(qvtest::readFile(out + "/" + f))) << f << " is not whole";
        }
        ASSERT_EQ(unfinished.size(), 1u) << ::testing::PrintToString(unfinished);
        EXPECT_EQ(fs::path(finalName(unfinished[0])).filename(), fs::path(finalName(c.path)).filename());
    }
    const BatchResult last = runBatch(work.str(), {"--game", game(), "--out", out, work.write("none.txt", "# no jobs\n")});
    EXPECT_EQ(last.code, 0) << last.err;
    std::vector<std::string> temporaries;
    for (const std::string& f : filesBelow(out))
        if (isTemporary(f)) temporaries.push_back(f);
    EXPECT_EQ(temporaries, (std::vector<std::string>{farName, liveName}));
    mg_file_atomic_abort(&live);
}

// A write that fails as on a full disk (ENOSPC) into the first, a middle or the last file of an
// export fails that export: exit code 1, one line naming it, and nothing of it left in the
// output folder, neither the files written before nor a temporary one.
TEST_F(BatchRun, AWriteThatFailsFailsItsExportAndLeavesNothing) {
    const std::string root = fs::canonical(work.path()).string();
    for (const char* exportWords : {"gltf animated", "obj", "imr"}) {
        SCOPED_TRACE(exportWords);
        const std::string jobs = work.write("jobs.txt", dressedMan(exportWords));
        const std::string whole = root + "/whole-" + std::string(exportWords).substr(0, 3), out = root + "/full";
        std::vector<WriteCall> calls;
        ASSERT_EQ(withWriteFaults(work.str(), {"--game", game(), "--out", whole, jobs}, whole, nullptr, 0, &calls).code, 0);
        std::vector<WriteCall> firstOfEachFile;
        for (const WriteCall& c : calls)
            if (firstOfEachFile.empty() || finalName(firstOfEachFile.back().path) != finalName(c.path))
                firstOfEachFile.push_back(c);
        for (const size_t at : {size_t(0), firstOfEachFile.size() / 2, firstOfEachFile.size() - 1}) {
            const WriteCall& c = firstOfEachFile[at];
            SCOPED_TRACE(finalName(c.path).substr(whole.size() + 1));
            fs::remove_all(out);
            const BatchResult r =
                withWriteFaults(work.str(), {"--game", game(), "--out", out, jobs}, out, "enospc", c.number);
            EXPECT_EQ(r.code, 1) << r.err.substr(0, 2000);
            const std::string word = std::string(exportWords).substr(0, std::string(exportWords).find(' '));
            EXPECT_NE(r.err.find(jobs + ":1: " + word + ": the export failed (the log above says why)\n"), std::string::npos)
                << r.err.substr(r.err.size() > 3000 ? r.err.size() - 3000 : 0);
            EXPECT_EQ(r.err.find("the export failed"), r.err.rfind("the export failed")) << "one failure line";
            EXPECT_TRUE(fs::is_empty(out)) << ::testing::PrintToString(filesBelow(out));
        }
    }
}

// A full file system: a tmpfs of 64 KiB with 4 KiB left. The dressed
// man's glTF fails at its first file, the composed 512 x 512 skin atlas, and his OBJ and IMR
// fail too: exit code 1, one line per export, and nothing in the output folder. Needs a mount
// namespace of its own (unshare -rm); where none can be made, the test says so and stops, and
// the injected failures above stand for it.
TEST_F(BatchRun, AFullFileSystemFailsEveryExportAndLeavesNothing) {
    const std::string jobs = work.write("jobs.txt", dressedMan("gltf animated obj imr"));
    const std::string small = work.str() + "/small", listing = work.str() + "/listing.txt";
    fs::create_directories(small);
    const char* script =
        "dir=$1; listing=$2; shift 2; mount -t tmpfs -o size=64k qvtest \"$dir\" || exit 77; "
        "head -c 61440 /dev/zero > \"$dir/filler\"; \"$@\"; code=$?; find \"$dir\" -mindepth 1 | sort > \"$listing\"; exit $code";
    const BatchResult r = runBatch(work.str(),
                                   {"/usr/bin/unshare", "-rm", "/bin/sh", "-c", script, "sh", small, listing, BATCH,
                                    "--game", game(), "--out", small + "/out", jobs},
                                   false);
    if (r.code == 77) GTEST_SKIP() << "no tmpfs can be mounted here (unshare -rm refused): " << r.err.substr(0, 500);
    EXPECT_EQ(r.code, 1) << r.err.substr(r.err.size() > 3000 ? r.err.size() - 3000 : 0);
    for (const char* word : {"gltf", "obj", "imr"})
        EXPECT_NE(r.err.find(jobs + ":1: " + word + ": the export failed (the log above says why)\n"), std::string::npos)
            << word;
    EXPECT_NE(r.err.find("[ERROR][GltfExporter] Failed to write texture: " + small + "/out/HumanMale/HumanMale_tex0.png\n"),
              std::string::npos)
        << r.err.substr(r.err.size() > 3000 ? r.err.size() - 3000 : 0);
    EXPECT_EQ(qvtest::readFile(listing), small + "/filler\n" + small + "/out\n");
}

// A saved character that is a FIFO is refused at once (an open would wait for a writer), a
// line with a NUL byte is refused with its number, a carriage return inside a line is a blank,
// and an archive path with an escape sequence reaches the progress and error lines escaped:
// nothing the tool prints on its own holds a control character.
TEST_F(BatchRun, AFifoIsRefusedAndJobTextReachesTheTerminalClean) {
    ASSERT_EQ(::mkfifo((work.str() + "/pipe.chr").c_str(), 0644), 0);
    const std::string wolf = "model Creature\\DemoWolf\\DemoWolf.m2";
    const std::string jobs = work.write("jobs.txt", "character pipe.chr png\n" + wolf + "\rpng size=32\n" + wolf +
                                                        std::string(1, '\0') + " png\n" +
                                                        "model \"Creature\\Evil\x1b[2J\x9b\\X.m2\" png\n");
    const std::string out = work.str() + "/out";
    const BatchResult r = runBatch(work.str(), {"--game", game(), "--out", out, jobs}, true, 60);
    EXPECT_EQ(r.code, 1) << r.err.substr(0, 2000);
    for (const std::string& line : {
             jobs + ":3: a NUL byte at column 36; line skipped\n",
             jobs + ":1: could not read the saved character " + work.str() + "/pipe.chr; job skipped\n",
             jobs + ":4: could not load model Creature\\Evil\\x1B[2J\\x9B\\X.m2; job skipped\n"})
        EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err.substr(0, 3000);
    EXPECT_NE(r.out.find("[job 3 of 3] line 4, model Creature\\Evil\\x1B[2J\\x9B\\X.m2:   0% of 1 frame, "),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("1 succeeded, 2 failed, 1 bad line skipped"), std::string::npos) << r.out;
    EXPECT_EQ(filesBelow(out), std::vector<std::string>{"DemoWolf.png"});
    for (const char c : r.out)
        EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F))
            << "byte " << int(static_cast<unsigned char>(c)) << " in\n" << r.out;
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
        // Two workers, so that the sheets are written a pair at a time, one pair after the other
        // (a worker a sheet would write them all at once and end them together).
        qvtest::Process p({BATCH, "--game", game(), "--out", out, "--workers", "2", jobs}, {},
                          work.str() + "/stderr.txt", work.str() + "/stdout.txt");
        ASSERT_TRUE(p.started());
        const auto finished = [&out] {
            return int(fs::exists(out + "/DemoWolf_batch.png")) + int(fs::exists(out + "/DemoWolf_batch_1.png")) +
                   int(fs::exists(out + "/DemoWolf_batch_2.png"));
        };
        // Killed once a later sheet is being written, with finished ones beside it.
        ASSERT_TRUE(qvtest::waitUntil(120, [&] { return temporary() && finished() >= 2; }));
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

// quorvane-batch at scale, over the demo installation, started as a user starts it:
// - rendering through EGL with no display at all draws the pixels of the hidden GLFW window;
// - four worker processes write exactly the files (names, decoded pixels, bytes) of one, a
//   name already in the folder getting the next number in both;
// - the shards 1/3, 2/3 and 3/3 of a job list, run one after the other or at once by GNU
//   parallel into one folder, write exactly the files of the unsharded run, and run again
//   they replace their files instead of adding numbered ones;
// - a worker that crashes on a job (support/write_faults.c, preloaded) fails that job alone,
//   with its line, and a replacement runs the rest;
// - a run killed halfway leaves a manifest whole up to its last line, and --resume runs exactly
//   the jobs it does not list as done, ending with the files of a run that was never killed;
// - a manifest that is not ours, or an option with a bad value, ends the run before it starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "batch/BatchProcess.h"
#include "demo/DemoInstallation.h"
#include "support/Process.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using qvtest::batch::BATCH;
using qvtest::batch::BatchResult;
using qvtest::batch::contentsBelow;
using qvtest::batch::namesOf;
using qvtest::batch::runBatch;

namespace {

const std::string WOLF = "model Creature\\DemoWolf\\DemoWolf.m2 ";
const std::string WISP = "model Creature\\DemoWisp\\DemoWisp.m2 ";

// Jobs whose names collide (the wolf again and again, its NPC in its skin too) over every kind
// of file name: image, strip and sheet with descriptions, animated files by direction, OBJ and
// glTF folders, IMR named after the animation.
const std::string MIXED_JOBS = WOLF + "png size=32\n" + WOLF + "png size=40 sheet dirs=4 frames=2 size=24\n" +
                               "npc 69 png size=32 strip frames=3 size=24\n" + WISP + "png size=32 imr anim-only\n" +
                               WOLF + "gif frames=2 size=24 anim=Walk dirs=4\n" +
                               "model Creature\\DemoCrystal\\DemoCrystal.m2 obj gltf\n" + WOLF +
                               "png size=48 obj\n" + WOLF + "strip frames=2 size=24 no-meta\n";

class BatchScale : public ::testing::Test {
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

    // The tool over `jobs` into `out` with more arguments; the run must succeed.
    std::map<std::string, std::string> runInto(const std::string& out, const std::string& jobs,
                                               const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = {"--game", game(), "--out", out};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back(jobs);
        const BatchResult r = runBatch(work.str(), args);
        EXPECT_EQ(r.code, 0) << r.err.substr(r.err.size() > 3000 ? r.err.size() - 3000 : 0);
        return contentsBelow(out);
    }

    static qvtest::TempDir* scratch;
    qvtest::TempDir work;
};
qvtest::TempDir* BatchScale::scratch = nullptr;

}  // namespace

TEST_F(BatchScale, EglWithoutADisplayDrawsThePixelsOfTheHiddenWindow) {
    const std::string jobs =
        work.write("jobs.txt", WOLF + "png size=64 camera=IsometricSE sheet dirs=8 frames=4 size=32 anim=Run supersample=2\n" +
                                   "npc 15781 strip frames=3 size=48\n");
    std::map<std::string, std::string> files[2];
    const char* const modes[2] = {"egl", "glfw"};
    for (int i = 0; i < 2; ++i) {
        const std::string out = work.str() + "/" + modes[i];
        const std::map<std::string, std::optional<std::string>> env =
            i == 0 ? std::map<std::string, std::optional<std::string>>{{"DISPLAY", std::nullopt},
                                                                       {"WAYLAND_DISPLAY", std::nullopt}}
                   : std::map<std::string, std::optional<std::string>>{};
        const BatchResult r = runBatch(work.str(), {"--game", game(), "--out", out, "--gl", modes[i], jobs}, true, 240, env);
        ASSERT_EQ(r.code, 0) << r.err.substr(r.err.size() > 3000 ? r.err.size() - 3000 : 0);
        EXPECT_NE(r.err.find(i == 0 ? "[INFO ][Batch] Rendering with EGL without a display ("
                                    : "[INFO ][Batch] Rendering with a hidden GLFW window ("),
                  std::string::npos);
        files[i] = contentsBelow(out);
    }
    EXPECT_EQ(files[0].size(), 5u) << namesOf(files[0]);  // image, sheet and strip with descriptions
    EXPECT_TRUE(files[0] == files[1]) << namesOf(files[0]) << "\nvs " << namesOf(files[1]);

    // Forced onto EGL where it is refused (no such driver), the run cannot start: one line.
    const BatchResult refused = runBatch(work.str(), {"--game", game(), "--out", work.str() + "/none", "--gl", "egl", jobs},
                                         true, 60, {{"DISPLAY", std::nullopt}, {"EGL_PLATFORM", std::nullopt},
                                                    {"__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent.json"}});
    EXPECT_EQ(refused.code, 2);
    EXPECT_NE(refused.err.find("quorvane-batch: no OpenGL 3.3 context through EGL: "), std::string::npos) << refused.err;
    size_t ours = 0;
    for (size_t at = 0; (at = refused.err.find("quorvane-batch: ", at)) != std::string::npos; ++at) ++ours;
    EXPECT_EQ(ours, 1u) << refused.err;
}

TEST_F(BatchScale, FourWorkersWriteExactlyTheFilesOfOne) {
    const std::string jobs = work.write("jobs.txt", MIXED_JOBS);
    std::map<std::string, std::string> files[2];
    const char* const workers[2] = {"1", "4"};
    for (int i = 0; i < 2; ++i) {
        const std::string out = work.str() + "/out" + workers[i];
        work.write("out" + std::string(workers[i]) + "/DemoWolf.png", "not an image");  // taken: the wolf gets _1
        files[i] = runInto(out, jobs, {"--workers", workers[i]});
        EXPECT_EQ(qvtest::readFile(out + "/DemoWolf.png"), "not an image") << "a file of the folder was replaced";
    }
    for (const char* f : {"DemoWolf_1.png", "DemoWolf_2.png", "DemoWolf_batch.png", "DemoWolf_batch.json",
                          "DemoWolf_3.png", "DemoWolf_strip.png", "DemoWolf_strip.json", "DemoWisp.png",
                          "DemoWisp_Stand.imr", "DemoWolf_Walk_E.gif", "DemoWolf_Walk_N.gif",
                          "DemoCrystal/DemoCrystal.obj", "DemoCrystal_1/DemoCrystal.gltf", "DemoWolf_4.png",
                          "DemoWolf/DemoWolf.obj", "DemoWolf_strip_1.png"})
        EXPECT_TRUE(files[0].count(f)) << f << " missing from " << namesOf(files[0]);
    EXPECT_TRUE(files[0] == files[1]) << namesOf(files[0]) << "\nvs " << namesOf(files[1]);
}

TEST_F(BatchScale, ShardsTogetherWriteTheFilesOfTheUnshardedRunAlsoAtOnce) {
    const std::string jobs = work.write("jobs.txt", MIXED_JOBS);
    const std::map<std::string, std::string> whole = runInto(work.str() + "/whole", jobs);
    ASSERT_GE(whole.size(), 20u) << namesOf(whole);

    const std::string oneByOne = work.str() + "/one-by-one";
    for (const char* shard : {"2/3", "3/3", "1/3"}) runInto(oneByOne, jobs, {"--shard", shard});
    EXPECT_TRUE(contentsBelow(oneByOne) == whole) << namesOf(contentsBelow(oneByOne)) << "\nvs " << namesOf(whole);

    // Started together by GNU parallel into one folder, as the README's recipe does.
    const std::string together = work.str() + "/together";
    const BatchResult r = runBatch(work.str(),
                                   {"/usr/bin/parallel", "--halt", "now,fail=1", BATCH, "--game", game(), "--out",
                                    together, "--shard", "{}/3", jobs, ":::", "1", "2", "3"},
                                   false);
    ASSERT_EQ(r.code, 0) << r.err.substr(r.err.size() > 3000 ? r.err.size() - 3000 : 0);
    EXPECT_NE(r.out.find("[job 3 of 3] line 7, "), std::string::npos) << r.out;  // shard 1: jobs 1, 4 and 7
    EXPECT_TRUE(contentsBelow(together) == whole) << namesOf(contentsBelow(together)) << "\nvs " << namesOf(whole);

    // Run again into the folder, the shards replace their files: nothing numbered is added.
    for (const char* shard : {"1/3", "2/3", "3/3"}) runInto(together, jobs, {"--shard", shard, "--workers", "2"});
    EXPECT_TRUE(contentsBelow(together) == whole) << namesOf(contentsBelow(together));
}

TEST_F(BatchScale, AWorkerThatCrashesOnAJobFailsThatJobAlone) {
    const std::string jobs = work.write("jobs.txt", WOLF + "png size=32\n" + WISP + "png size=32\n" + WOLF +
                                                        "sheet dirs=4 frames=2 size=24\n" + WOLF + "png size=40\n");
    const std::string out = fs::canonical(work.path()).string() + "/out";
    fs::create_directories(out);
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The one worker crashes at its first write into a file of the wisp's, its second job.
    const BatchResult r = runBatch(work.str(), {"--game", game(), "--out", out, "--workers", "1", jobs}, true, 240,
                                   {{"LD_PRELOAD", std::string(QV_WRITE_FAULTS_PATH)},
                                    {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"},
                                    {"QV_WRITE_DIR", out}, {"QV_WRITE_MATCH", "DemoWisp"}, {"QV_WRITE_DO", "abort"},
                                    {"QV_WRITE_AT", "1"}});
    EXPECT_EQ(r.code, 1) << r.err.substr(r.err.size() > 3000 ? r.err.size() - 3000 : 0);
    EXPECT_NE(r.err.find(jobs + ":2: the worker process running this job ended (signal 6, Aborted); job failed\n"),
              std::string::npos)
        << r.err.substr(r.err.size() > 3000 ? r.err.size() - 3000 : 0);
    EXPECT_NE(r.out.find("[job 2 of 4] line 2, model Creature\\DemoWisp\\DemoWisp.m2:   0% of 1 frame, "),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("3 succeeded, 1 failed"), std::string::npos) << r.out;
    std::vector<std::string> finals;
    for (const std::string& f : qvtest::batch::filesBelow(out))
        if (f.find(".qvtmp~") == std::string::npos) finals.push_back(f);
    EXPECT_EQ(finals, (std::vector<std::string>{"DemoWolf.png", "DemoWolf_1.png", "DemoWolf_batch.json",
                                                "DemoWolf_batch.png"}));
}

namespace {

// The manifest's job records as line number -> status, in file order; every line must be a
// record or a plan.
std::vector<std::pair<int, std::string>> records(const std::string& text) {
    std::vector<std::pair<int, std::string>> list;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_object() && j.contains("plan")) continue;
        EXPECT_TRUE(j.is_object() && j.contains("line") && j.contains("files")) << line;
        if (j.is_object() && j.contains("line")) list.push_back({j["line"].get<int>(), j.value("status", "")});
    }
    return list;
}

}  // namespace

TEST_F(BatchScale, AResumedRunRunsExactlyTheJobsAKilledRunLeft) {
    std::string lines;
    for (int i = 0; i < 16; ++i) lines += WOLF + "sheet dirs=8 frames=8 size=" + std::to_string(96 + 8 * i) + " no-meta\n";
    const std::string jobs = work.write("jobs.txt", lines);
    const std::map<std::string, std::string> whole = runInto(work.str() + "/whole", jobs, {"--workers", "2"});
    ASSERT_EQ(whole.size(), 16u) << namesOf(whole);

    const std::string out = work.str() + "/out", manifest = work.str() + "/run.jsonl";
    {
        qvtest::Process p({BATCH, "--game", game(), "--out", out, "--workers", "2", "--manifest", manifest, jobs}, {},
                          work.str() + "/killed-stderr.txt", work.str() + "/killed-stdout.txt");
        ASSERT_TRUE(p.started());
        ASSERT_TRUE(qvtest::waitUntil(120, [&] { return records(qvtest::readFile(manifest)).size() >= 4; }));
        p.kill();
    }
    const std::vector<std::pair<int, std::string>> before = records(qvtest::readFile(manifest));
    ASSERT_GE(before.size(), 4u);
    ASSERT_LT(before.size(), 16u) << "the run ended before it was killed";
    std::set<int> done;
    for (const auto& [line, status] : before) {
        EXPECT_EQ(status, "done");
        done.insert(line);
    }

    const BatchResult resumed = runBatch(work.str(), {"--game", game(), "--out", out, "--resume", manifest, jobs});
    ASSERT_EQ(resumed.code, 0) << resumed.err.substr(resumed.err.size() > 3000 ? resumed.err.size() - 3000 : 0);
    EXPECT_NE(resumed.out.find(std::to_string(done.size()) + " done in an earlier run"), std::string::npos) << resumed.out;
    const std::vector<std::pair<int, std::string>> after = records(qvtest::readFile(manifest));
    std::multiset<int> rerun;
    for (size_t i = before.size(); i < after.size(); ++i) rerun.insert(after[i].first);
    std::multiset<int> rest;
    for (int line = 1; line <= 16; ++line)
        if (!done.count(line)) rest.insert(line);
    EXPECT_EQ(rerun, rest);
    EXPECT_TRUE(contentsBelow(out) == whole) << namesOf(contentsBelow(out)) << "\nvs " << namesOf(whole);

    // Nothing left to do: every job is skipped.
    const BatchResult again = runBatch(work.str(), {"--game", game(), "--out", out, "--resume", manifest, jobs});
    EXPECT_EQ(again.code, 0);
    EXPECT_NE(again.out.find("0 succeeded, 0 failed, 16 done in an earlier run"), std::string::npos) << again.out;
}

// A manifest cut in its last line is read up to it; one with any other line that is not a
// record of ours is refused before anything runs, with one line.
TEST_F(BatchScale, AManifestThatIsNotOursIsRefusedAndACutLastLineIgnored) {
    const std::string jobs = work.write("jobs.txt", WOLF + "png size=32\n");
    const std::string out = work.str() + "/out", manifest = work.str() + "/m.jsonl";
    runInto(out, jobs, {"--manifest", manifest});
    const std::string whole = qvtest::readFile(manifest);
    ASSERT_EQ(std::count(whole.begin(), whole.end(), '\n'), 2) << "the plan and one record:\n" << whole;
    const std::string record = whole.substr(whole.find('\n') + 1);

    work.write("cut.jsonl", whole + record.substr(0, record.size() / 2));
    const BatchResult cut = runBatch(work.str(), {"--game", game(), "--out", out, "--resume", work.str() + "/cut.jsonl", jobs});
    EXPECT_EQ(cut.code, 0) << cut.err;
    EXPECT_NE(cut.out.find("1 done in an earlier run"), std::string::npos) << cut.out;

    const struct {
        const char* name;
        std::string text;
    } foreign[] = {
        {"list.jsonl", "[1, 2, 3]\n"},
        {"other.jsonl", "{\"line\": 1, \"job\": \"x\", \"status\": \"done\"}\n"},
        {"middle.jsonl", record.substr(0, record.size() / 2) + "\n" + whole},
        {"text.jsonl", "model X.m2 png\n"},
    };
    for (const auto& f : foreign) {
        SCOPED_TRACE(f.name);
        const std::string path = work.write(f.name, f.text);
        const BatchResult r = runBatch(work.str(), {"--game", game(), "--out", out, "--resume", path, jobs});
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err.rfind("quorvane-batch: " + path + " is not a manifest of quorvane-batch: line ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

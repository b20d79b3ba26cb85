// The parts of a run at scale that need no OpenGL:
// - options with a bad value end the run before it starts: one error line, exit code 2;
// - the name plan: names numbered in job order against the folder and each other, one
//   export's files numbered together, an export that will fail keeping its numbers, and the
//   chooser that hands them out refusing a search it did not plan or a name taken since;
// - the manifest: SHA-256 of known texts, records read back as written, every prefix of a
//   manifest read up to its last whole line, anything else refused;
// - job lines for listed entries: every printed line reads back as its job; names the grammar
//   cannot hold left out with one warning each, through the real executable.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch/BatchArguments.h"
#include "batch/BatchJobs.h"
#include "batch/JobLines.h"
#include "batch/Manifest.h"
#include "batch/NamePlan.h"
#include "builders/ListFileArchive.h"
#include "demo/DemoInstallation.h"
#include "support/Process.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace kesto::batch;

namespace {

const std::string BATCH = QV_BATCH_PATH;

// The code stays -1 when the program did not start or did not end within the wait, so a test that
// expects 0 or 2 fails in both cases.
struct ToolRun {
    int code = -1;
    std::string out, err;
};

// Both output streams go to fixed file names in the scratch folder and are read into strings
// before returning, so a test can call this several times with one folder and keep each result.
ToolRun run(const qvtest::TempDir& scratch, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {BATCH};
    argv.insert(argv.end(), args.begin(), args.end());
    qvtest::Process p(argv, {{"DISPLAY", std::nullopt}}, scratch.str() + "/stderr.txt", scratch.str() + "/stdout.txt");
    ToolRun r;
    // Returning here leaves both texts empty and the code at -1, since there is no output to read
    // from a program that never ran.
    if (!p.started()) return r;
    r.code = p.wait(120).value_or(-1);
    r.out = qvtest::readFile(scratch.str() + "/stdout.txt");
    r.err = qvtest::readFile(scratch.str() + "/stderr.txt");
    return r;
}

// Models by job: the path a job shows and its animations, as a game folder would say.
struct FakeFacts : ModelFacts {
    // An npc job is given by its number and not by a path, so the fake answers one fixed model for
    // it; the expected names starting with Npc come from this path.
    std::string shownPath(const BatchJob& job) override { return job.kind == LoadKind::Npc ? "Creature\\Npc\\Npc.m2" : job.path; }
    std::vector<std::string> animationNames(const std::string& path) override {
        // Only paths with Wolf in them have animations. The empty list for the others drives the
        // names that fall back to the word anim, such as Odd_anim.webp.
        if (path.find("Wolf") != std::string::npos) return {"Stand", "Walk", "Run"};
        return {};
    }
};

std::vector<BatchJob> jobsOf(const std::string& text) {
    const JobFile file = parseJobFile(text);
    // The streamed message is evaluated only when the expectation fails, so errors[0] is not
    // touched when the list is empty.
    EXPECT_TRUE(file.errors.empty()) << file.errors[0].message;
    return file.jobs;
}

// The file names every planned search of the jobs gets, in order; "-" for an export with none.
std::vector<std::string> plannedNames(const std::vector<JobNames>& plan) {
    std::vector<std::string> names;
    for (const JobNames& job : plan)
        for (const std::optional<PlannedName>& n : job.exports) {
            // An export without a name still takes a place in the list, so the later names keep
            // lining up with the exports of the job text.
            if (!n) {
                names.push_back("-");
                continue;
            }
            std::string joined;
            // One number can stand for several files, as with a sheet and its .json. They are
            // joined with "+" into one entry, without their folder, so a comparison shows whether
            // they share the number.
            for (const std::string& p : n->search.variant(n->number)) joined += (joined.empty() ? "" : "+") + fs::path(p).filename().string();
            names.push_back(joined);
        }
    return names;
}

}  // namespace

// The game folder named here is never created. An error about the option, and not about the
// folder, therefore shows that the options are checked first.
TEST(BatchScaleOptions, BadValuesEndTheRunBeforeItStarts) {
    qvtest::TempDir scratch;
    const std::string game = scratch.str() + "/game";
    // The job file is a valid one, which leaves the option under test as the mistake to report.
    const std::string jobs = scratch.write("jobs.txt", "model A.m2 png\n");
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--workers", "0"}, "--workers takes a number from 1 to 256"},
        {{"--workers", "-3"}, "--workers takes a number from 1 to 256"},
        {{"--shard", "0/4"}, "--shard takes K/N, two whole numbers with 1 <= K <= N (--shard 2/4)"},
        {{"--shard", "5/4"}, "--shard takes K/N, two whole numbers with 1 <= K <= N (--shard 2/4)"},
        {{"--shard", "a/b"}, "--shard takes K/N, two whole numbers with 1 <= K <= N (--shard 2/4)"},
        {{"--shard", "1/"}, "--shard takes K/N, two whole numbers with 1 <= K <= N (--shard 2/4)"},
        {{"--gl", "vulkan"}, "--gl takes egl or glfw"},
        {{"--manifest", ""}, "--manifest needs a file name"},
        {{"--as-jobs", "png"}, "--as-jobs goes with --list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        std::vector<std::string> args = {"--game", game, "--out", scratch.str() + "/out"};
        // The bad option goes between the good ones and the job file, so the rest of the command
        // line is complete in each case.
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(jobs);
        const ToolRun r = run(scratch, args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, "quorvane-batch: " + c.error + "\n" + BATCH_USAGE);  // one error line, then the usage
        EXPECT_EQ(r.out, "");
    }
    // None of the runs may have made the output folder, which checks that they ended before any
    // export work.
    EXPECT_FALSE(fs::exists(scratch.str() + "/out"));
}

// Traces the numbering through one job list. Wolf.png is taken, so the first png becomes
// Wolf_1.png; the second finds that name planned already and becomes Wolf_2.png.
TEST(NamePlan, NamesAreNumberedInJobOrderAgainstTheFolderAndEachOther) {
    FakeFacts facts;
    const std::string wolf = "model Creature\\Wolf\\Wolf.m2 ";
    // The order of the exports matters, because each name depends on the ones before it. Moving or
    // adding an export here can change the numbers of later entries in the expected list.
    const std::vector<BatchJob> jobs = jobsOf(wolf + "png png size=64\n" + wolf + "sheet sheet no-meta strip\n" +
                                              wolf + "webp anim=walk dirs=4 webp anim=Walk gif anim=Fly\n" + wolf +
                                              "obj gltf imr imr anim-only\n" + "npc 7 png imr anim-only\n" +
                                              "model Creature\\Odd\\Odd.m2 webp\n");
    // The first sheet needs a .png and a .json under one number; the .json exists, so both move to
    // Wolf_batch_1. The second sheet writes no .json, so the plain Wolf_batch.png is free for it.
    // The obj and gltf exports both ask for the bare name Wolf, so the second gets Wolf_1, while
    // Wolf.imr does not collide with either.
    const std::vector<std::string> expected = {
        "Wolf_1.png", "Wolf_2.png",                                            // Wolf.png is in the folder
        "Wolf_batch_1.png+Wolf_batch_1.json", "Wolf_batch.png",               // the .json alone was taken
        "Wolf_strip.png+Wolf_strip.json",
        "Wolf_Walk_E.webp+Wolf_Walk_S.webp+Wolf_Walk_W.webp+Wolf_Walk_N.webp",  // the model's own case
        "Wolf_Walk.webp", "-",                                                 // no animation Fly: no name
        "Wolf", "Wolf_1", "Wolf.imr", "Wolf_Stand.imr",
        "Npc.png", "Npc_anim.imr",                                             // no animations
        "Odd_anim.webp"};
    const std::string dir = "/out";
    // The names already in the folder are handed in as a list of paths, so this test needs no
    // files on disk.
    const std::vector<JobNames> plan = planNames(jobs, facts, dir, {"/out/Wolf.png", "/out/Wolf_batch.json"});
    EXPECT_EQ(plannedNames(plan), expected);
    // From the job list alone (a shard's plan), the first ones get the plain names.
    EXPECT_EQ(plannedNames(planNames(jobs, facts, dir, {}))[0], "Wolf.png");
}

// The chooser is never passed to uniquePath; it takes effect by existing, and the search returns
// to the file system once it is destroyed. The inner blocks limit its lifetime for that reason.
TEST(NamePlan, TheChooserGivesOutThePlannedNamesAndRefusesOthers) {
    qvtest::TempDir folder;
    const std::string dir = folder.str();
    const kesto::app::NameSearch png{kesto::app::NameSearch::Form::File, dir + "/Wolf.png", false, {}, {}};
    {
        PlannedChooser chooser(false);
        chooser.beginExport(PlannedName{png, 2});
        // The folder is still empty, so a search on disk would answer Wolf.png. Getting number 2
        // shows that the answer came from the plan.
        EXPECT_EQ(kesto::app::uniquePath(dir + "/Wolf.png"), dir + "/Wolf_2.png");
        EXPECT_TRUE(chooser.mismatch().empty());

        chooser.beginExport(PlannedName{png, 2});  // another search than the plan's: its own free name
        // The plan holds a search for Wolf.png, so the request for Bear.png gets an ordinary free
        // name and the chooser reports a mismatch instead of handing out Wolf_2.png.
        EXPECT_EQ(kesto::app::uniquePath(dir + "/Bear.png"), dir + "/Bear.png");
        EXPECT_NE(chooser.mismatch(), "");

        folder.write("Wolf_2.png", "another run's");  // taken since the plan: not written over
        chooser.beginExport(PlannedName{png, 2});
        // The planned Wolf_2.png now exists, so the search falls back to the first free name. That
        // is the plain Wolf.png, which was never created.
        EXPECT_EQ(kesto::app::uniquePath(dir + "/Wolf.png"), dir + "/Wolf.png");
        // Comparing the whole text also shows that the mismatch left by the Bear.png request is no
        // longer reported after a new beginExport and search.
        EXPECT_EQ(chooser.mismatch(), "Wolf_2.png appeared in the output folder after the run began");
    }
    {
        PlannedChooser chooser(true);  // a shard's folder: its names are its own
        chooser.beginExport(PlannedName{png, 2});
        // Wolf_2.png is still on disk from the block above. With true the chooser hands it out all
        // the same and reports no mismatch, but notes in its answers that the file was there.
        EXPECT_EQ(kesto::app::uniquePath(dir + "/Wolf.png"), dir + "/Wolf_2.png");
        EXPECT_TRUE(chooser.mismatch().empty());
        ASSERT_EQ(chooser.answers().size(), 1u);
        EXPECT_TRUE(chooser.answers()[0].existed);
    }
    // The request is now for Wolf_2.png itself, which exists. The search appends its number to the
    // whole stem, giving Wolf_2_1.png and not Wolf_3.png.
    EXPECT_EQ(kesto::app::uniquePath(dir + "/Wolf_2.png"), dir + "/Wolf_2_1.png");  // the file system again
}

TEST(Manifest, Sha256OfKnownTexts) {
    qvtest::TempDir scratch;
    // The lengths reach different padding cases. The 56-byte text has no room for the end bit and
    // the 8-byte length in its 64-byte block and needs a second one; a million bytes are exactly
    // 15625 blocks, so the padding forms a block of its own.
    const struct {
        std::string text, digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // A failure prints the length instead of the text, since the last text is a million characters
    // long.
    for (const auto& c : cases) EXPECT_EQ(sha256OfFile(scratch.write("f", c.text)), c.digest) << c.text.size();
    // A file that cannot be found gives an empty string, which is distinct from the digest of an
    // empty file in the first case.
    EXPECT_EQ(sha256OfFile(scratch.str() + "/none"), "");
}

TEST(Manifest, RecordsReadBackAndEveryPrefixReadsUpToItsLastWholeLine) {
    // The records hold what a line format could trip over: quotes, a backslash, a # in the job, a
    // file in a subfolder, a file of 0 bytes, a record without files and an error text with a line
    // break.
    std::vector<ManifestRecord> written = {
        {3, "model \"A B\\C.m2\" png # x", true, {{"A.png", 12, std::string(64, 'a')}, {"d/B.obj", 0, std::string(64, 'f')}}, 1.25, ""},
        {7, "npc 69 sheet", false, {}, 0.5, "jobs.txt:7: sheet: the export failed\nsecond line"},
    };
    // The plan is the first line and the two records follow, so the whole text has three lines.
    std::string text = planLine({{3, written[0].job, {"A.png", "d"}}});
    for (const ManifestRecord& r : written) text += manifestLine(r);
    std::string error;
    const std::optional<ManifestContents> read = parseManifest(text, error);
    ASSERT_TRUE(read) << error;
    ASSERT_EQ(read->records.size(), 2u);
    ASSERT_EQ(read->planned.size(), 1u);
    EXPECT_EQ(read->planned[0].files, (std::vector<std::string>{"A.png", "d"}));
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(read->records[i].line, written[i].line);
        EXPECT_EQ(read->records[i].job, written[i].job);
        EXPECT_EQ(read->records[i].done, written[i].done);
        EXPECT_EQ(read->records[i].files, written[i].files);
        EXPECT_EQ(read->records[i].error, written[i].error);
    }
    // The loop runs from the empty text to the complete one, both included, to stand for a write
    // that stopped at any byte.
    for (size_t n = 0; n <= text.size(); ++n) {
        const std::string prefix = text.substr(0, n);
        const std::optional<ManifestContents> cut = parseManifest(prefix, error);
        ASSERT_TRUE(cut) << n << ": " << error;
        // Counting raw line breaks works only if the one inside the second record's error is
        // written escaped. Otherwise that record would count as two lines.
        const size_t whole = (size_t)std::count(prefix.begin(), prefix.end(), '\n');
        // The first whole line is the plan and not a record. With two whole lines there is one
        // record, and 1 + 1 = 2; with none, both sides are 0.
        EXPECT_EQ(cut->records.size() + (whole > 0 ? 1 : 0), whole) << n;
    }
}

TEST(Manifest, AnythingElseIsRefusedWithItsLine) {
    const std::string good = manifestLine({1, "item 25 png", true, {{"Sword.png", 3, std::string(64, '0')}}, 0, ""});
    // Most cases change one spot of a good line. The shortened line ends in a line break, so it
    // counts as whole and is refused, unlike the unfinished tail that the prefix test accepts. The
    // last case replaces three digits with XYZ, which keeps the digest's length at 64 and leaves
    // only its characters wrong.
    const std::string cases[] = {
        "{}\n",
        "not json\n" + good,
        good + good.substr(0, 20) + "\n",                                            // cut in the middle
        "{\"quorvane_batch_manifest\":2,\"line\":1}\n",                              // another version
        good.substr(0, good.find("Sword.png")) + "../up.png" + good.substr(good.find("Sword.png") + 9),  // outside
        good.substr(0, good.find("\"done\"")) + "\"maybe\"" + good.substr(good.find("\"done\"") + 6),
        good.substr(0, good.find("0000")) + "XYZ" + good.substr(good.find("0000") + 3),               // no digest
    };
    for (const std::string& text : cases) {
        std::string error;
        EXPECT_FALSE(parseManifest(text, error)) << text;
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // message opens with the word line.
        EXPECT_EQ(error.rfind("line ", 0), 0u) << text;
    }
}

TEST(JobLines, PrintedLinesReadBackAsTheirJobsAndUnwritableNamesGetNone) {
    // The animation name has spaces and brackets and so needs its quotes, which checks that the
    // exports text survives the round trip along with the path.
    const std::string exports = "sheet dirs=8 frames=16 size=128 anim=\"Stand (var 1)\"";
    const struct {
        std::string path;
        // Spaces and # can be held in a job line; control characters, double quotes and the empty
        // name cannot. The name png is refused too, as it is also an export word.
        bool written;
    } models[] = {
        {"Creature\\Wolf\\Wolf.m2", true},          {"Creature\\Odd Name\\X.m2", true},
        {"Creature\\Hash#1\\X.m2", true},           {"Creature\\Tab\there.m2", false},
        {"Creature\\Quote\"d\\X.m2", false},        {"Creature\\Esc\x1b[2J\\X.m2", false},
        {"Creature\\New\nline.m2", false},          {"Creature\\Cr\rX.m2", false},
        {"png", false},                             {"", false},
    };
    for (const auto& m : models) {
        SCOPED_TRACE(m.path);
        const std::optional<std::string> line = modelJobLine(m.path, exports);
        // This must stop the test on a difference, because the lines below read the value.
        ASSERT_EQ(line.has_value(), m.written);
        if (!line) continue;
        const JobFile back = parseJobFile(*line);
        ASSERT_EQ(back.jobs.size(), 1u);
        EXPECT_EQ(back.jobs[0].path, m.path);
        ASSERT_EQ(back.jobs[0].exports.size(), 1u);
        EXPECT_EQ(back.jobs[0].exports[0].animation, "Stand (var 1)");
    }
    // An id job shows the name only as a remark after #. A double quote or control character in it
    // still means no line at all, as the next two checks show.
    EXPECT_EQ(idJobLine("npc", 69, "Timber Wolf", "png"), "npc 69 png  # Timber Wolf");
    EXPECT_EQ(idJobLine("item", 25, "Worn \"Short\" Sword", "png"), std::nullopt);
    EXPECT_EQ(idJobLine("npc", 7, "Evil\x07", "png"), std::nullopt);
    std::string error;
    EXPECT_FALSE(parseListedExports("png size=9000", error));
    // The message has to name the setting at fault, so that the user can find it among several
    // words.
    EXPECT_NE(error.find("size="), std::string::npos) << error;
}

TEST(JobLines, TheToolListsEntriesAsJobsThatReadBackAndWarnsOfTheRest) {
    qvtest::TempDir scratch;
    const std::string game = scratch.str() + "/demo";
    ASSERT_TRUE(qvdemo::writeDemoInstallation(game));
    // Both names go into the archive's list file: one with an escape sequence that would retitle a
    // terminal window, one with double quotes. Neither can be held in a job line.
    const std::string evil = "Creature\\Evil\x1b]0;owned\x07\\X.m2", quoted = "Creature\\Say \"Hi\"\\X.m2";
    ASSERT_TRUE(qvtest::writeArchiveWithListFile(game + "/Data/patch-2.MPQ", evil + "\r\n" + quoted + "\r\n",
                                                 {{evil, "x"}, {quoted, "x"}}));
    const std::string exports = "sheet dirs=8 frames=16 size=128";
    ToolRun r = run(scratch, {"--game", game, "--list", "npcs", "Wolf", "--as-jobs", exports});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("npc 69 " + exports + "  # Timber Wolf\n"), std::string::npos) << r.out;
    const JobFile npcs = parseJobFile(r.out);
    EXPECT_TRUE(npcs.errors.empty());
    // Each printed line must have become one job. A line read as blank or as a remark would make
    // the counts differ.
    EXPECT_EQ(npcs.jobs.size(), (size_t)std::count(r.out.begin(), r.out.end(), '\n'));
    for (const BatchJob& job : npcs.jobs) {
        EXPECT_EQ(job.kind, LoadKind::Npc);
        ASSERT_EQ(job.exports.size(), 1u);
        // The words dirs=8 and frames=16 give 8 * 16 = 128 frames, so the settings came back and
        // not just the export's kind.
        EXPECT_EQ(job.exports[0].frameCount(), 8 * 16);
    }

    r = run(scratch, {"--game", game, "--list", "models", "--as-jobs", "png"});
    EXPECT_EQ(r.code, 0) << r.err;
    const JobFile models = parseJobFile(r.out);
    EXPECT_TRUE(models.errors.empty());
    // The two names that cannot be written must not end the listing; the demo's own models are
    // still printed.
    EXPECT_GE(models.jobs.size(), 5u);
    EXPECT_EQ(r.out.find("Evil"), std::string::npos);
    EXPECT_EQ(r.out.find("Say"), std::string::npos);
    size_t warnings = 0;
    // Counts the program's prefix in stderr. Stepping on by one after each hit keeps the search
    // from finding the same place again, and the total of 2 means one warning for each name left
    // out.
    for (size_t at = 0; (at = r.err.find("quorvane-batch: ", at)) != std::string::npos; ++at) ++warnings;
    EXPECT_EQ(warnings, 2u) << r.err;
    // The warning shows the control characters as the visible text \x1B and \x07, so the raw bytes
    // do not reach the terminal this way either.
    EXPECT_NE(r.err.find("quorvane-batch: left out a model: a job line cannot hold its name (a control character or a "
                         "double quote): Creature\\Evil\\x1B]0;owned\\x07\\X.m2\n"),
              std::string::npos)
        << r.err;

    r = run(scratch, {"--game", game, "--list", "items", "--as-jobs", "pgn"});
    EXPECT_EQ(r.code, 2);
    // The whole of stderr is compared, so a misspelt export word gives this one line and no usage
    // text after it.
    EXPECT_EQ(r.err, "quorvane-batch: --as-jobs: unknown word 'pgn' (exports are png, strip, sheet, webp, gif, gltf, obj "
                     "and imr)\n");
}

// quorvane-batch started as a user starts it, for what needs no OpenGL: the refusals before
// a run (each one error line and exit code 2; a job file that is no regular file among them),
// the lists a job file is written from (control characters in names escaped), and a game
// folder whose listing needs more memory than there is.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "builders/ListFileArchive.h"
#include "demo/DemoInstallation.h"
#include "support/Process.h"
#include "support/TestSupport.h"

namespace {

const std::string BATCH = QV_BATCH_PATH;

struct BatchResult {
    int code = -1;
    std::string out, err;
};

// args follow the program's path, or with `withProgram` false are the whole command line. A run
// still going after `seconds` is killed and reports code -1.
BatchResult runBatch(const qvtest::TempDir& scratch, const std::vector<std::string>& args, bool withProgram = true,
                     double seconds = 120) {
    std::vector<std::string> argv;
    if (withProgram) argv.push_back(BATCH);
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string outPath = scratch.str() + "/stdout.txt", errPath = scratch.str() + "/stderr.txt";
    qvtest::Process p(argv, {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}}, errPath, outPath);
    BatchResult r;
    if (!p.started()) return r;
    r.code = p.wait(seconds).value_or(-1);
    r.out = qvtest::readFile(outPath);
    r.err = qvtest::readFile(errPath);
    return r;
}

size_t lineCount(const std::string& s) { return (size_t)std::count(s.begin(), s.end(), '\n'); }

#if defined(__SANITIZE_ADDRESS__)
constexpr bool ADDRESS_SANITIZER = true;  // its shadow memory needs terabytes of address space
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool ADDRESS_SANITIZER = true;
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif

}  // namespace

TEST(BatchTool, RunsThatCannotStartEndWithOneErrorLineAndCodeTwo) {
    qvtest::TempDir scratch;
    const std::string game = scratch.str() + "/game";
    scratch.write("game/Data/readme.txt", "no archives here");
    scratch.write("jobs.txt", "model A.m2 png\n");
    const std::string jobs = scratch.str() + "/jobs.txt";
    const std::string missing = scratch.str() + "/no such folder";
    const struct {
        std::vector<std::string> args;
        std::string error;  // the whole of stderr
    } cases[] = {
        {{"--game", missing, "--out", scratch.str() + "/out", jobs},
         "quorvane-batch: game folder not found: " + missing + "\n"},
        {{"--game", game, "--out", scratch.str() + "/out", jobs},
         "quorvane-batch: no game archives (dbc.MPQ, model.MPQ, ...) in " + game + "/Data\n"},
        {{"--game", missing, "--list", "npcs"}, "quorvane-batch: game folder not found: " + missing + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const BatchResult r = runBatch(scratch, c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, c.error);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(scratch.str() + "/out"));  // nothing was started

    // Usage mistakes name the mistake and show the usage.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"--game", game}, {"--game", game, "--out"}, {"--game", game, "--list", "spells"},
             {"--game", game, "--out", "x", "a.txt", "b.txt"}, {"--frobnicate"},
             {"--game", game, "--out", "x", "--threads", "0", "a.txt"},
             {"--game", game, "--out", "x", "--threads", "4x", "a.txt"}, {"--game", game, "--threads"}}) {
        const BatchResult r = runBatch(scratch, args);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_EQ(r.err.rfind("quorvane-batch: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("usage: quorvane-batch --game <folder> --out <folder> <job file>"), std::string::npos);
    }
}

TEST(BatchTool, ListsWhatTheDemoInstallationCanExport) {
    qvtest::TempDir scratch;
    qvdemo::DemoSummary summary;
    ASSERT_TRUE(qvdemo::writeDemoInstallation(scratch.str() + "/demo", &summary));
    const std::string game = scratch.str() + "/demo";

    BatchResult r = runBatch(scratch, {"--game", game, "--list", "models", "demowolf"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Creature\\DemoWolf\\DemoWolf.m2\n");

    r = runBatch(scratch, {"--game", game, "--list", "models"});
    EXPECT_EQ(lineCount(r.out), summary.modelPaths.size());

    r = runBatch(scratch, {"--game", game, "--list", "npcs", "WOLF"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("69\tTimber Wolf\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1922\tGray Forest Wolf\n"), std::string::npos);
    EXPECT_EQ(r.out.find("Wisp"), std::string::npos);

    r = runBatch(scratch, {"--game", game, "--list", "items"});
    EXPECT_EQ(r.code, 0);
    for (uint32_t id : summary.itemIds)
        EXPECT_NE(("\n" + r.out).find("\n" + std::to_string(id) + "\t"), std::string::npos) << id;
    EXPECT_NE(r.out.find("25\tWorn Shortsword\n"), std::string::npos);
    EXPECT_LT(lineCount(r.out), 100u);  // not the whole built-in list: only items with a display row

    // A job file that cannot be read is a run that cannot start, at once: opening a FIFO no
    // one writes to would wait for good.
    const std::string fifo = scratch.str() + "/pipe.jobs";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const struct {
        std::string path, line;
    } unreadable[] = {
        {scratch.str() + "/none.jobs", "job file does not exist"},
        {scratch.str(), "job file is not a regular file"},
        {fifo, "job file is not a regular file"},
    };
    for (const auto& u : unreadable) {
        SCOPED_TRACE(u.path);
        r = runBatch(scratch, {"--game", game, "--out", scratch.str() + "/out", u.path}, true, 20);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, "quorvane-batch: " + u.line + ": " + u.path + "\n");
    }
}

// Archive names reach the terminal with their control characters escaped (an escape sequence
// could clear the screen or retitle the window); backslashes, the archives' separators, stay.
TEST(BatchTool, ListedNamesPrintControlCharactersEscaped) {
    qvtest::TempDir scratch;
    const std::string game = scratch.str() + "/demo";
    ASSERT_TRUE(qvdemo::writeDemoInstallation(game));
    const std::string evil = "Creature\\Evil\x1b]0;owned\x07\x9b\xc2\x9b\\X.m2";
    ASSERT_TRUE(qvtest::writeArchiveWithListFile(game + "/Data/patch-2.MPQ", evil + "\r\n", {{evil, "x"}}));
    const BatchResult r = runBatch(scratch, {"--game", game, "--list", "models", "evil"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Creature\\Evil\\x1B]0;owned\\x07\\x9B\\xC2\\x9B\\X.m2\n");
}

// A list file of 256 MiB of blank lines with 160 MiB to read it in: the listing ends in one
// error line and exit code 2 instead of an uncaught std::bad_alloc (exit 134); with enough
// memory the same folder lists its models.
TEST(BatchTool, AFolderThatNeedsMoreMemoryThanThereIsIsOneErrorLine) {
    if (ADDRESS_SANITIZER) {
        std::printf("skipped under AddressSanitizer: an allocation that fails aborts instead of throwing\n");
        return;
    }
    qvtest::TempDir scratch;
    const std::string game = scratch.str() + "/demo";
    ASSERT_TRUE(qvdemo::writeDemoInstallation(game));
    ASSERT_TRUE(qvtest::writeArchiveWithListFile(game + "/Data/patch-2.MPQ", std::string(size_t(256) << 20, '\n')));
    for (const char* limitKiB : {"163840", "unlimited"}) {
        SCOPED_TRACE(limitKiB);
        const std::string shell = std::string("ulimit -d ") + limitKiB + "; exec \"$0\" \"$@\"";
        const BatchResult r =
            runBatch(scratch, {"/bin/sh", "-c", shell, BATCH, "--game", game, "--list", "models", "DemoWolf"}, false);
        if (std::string(limitKiB) == "unlimited") {
            EXPECT_EQ(r.code, 0) << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
            EXPECT_EQ(r.out, "Creature\\DemoWolf\\DemoWolf.m2\n");
        } else {
            EXPECT_EQ(r.code, 2);
            EXPECT_NE(r.err.find("quorvane-batch: out of memory while listing the game folder's models\n"),
                      std::string::npos)
                << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
            EXPECT_EQ(r.out, "");
        }
    }
}

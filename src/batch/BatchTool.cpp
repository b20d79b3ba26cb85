#include "batch/BatchTool.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/GameFolder.h"
#include "batch/BatchJobs.h"
#include "batch/BatchRunner.h"
#include "minigl/mg_window.h"
#include "util/RegularFile.h"

namespace kesto::batch {

namespace {

namespace fs = std::filesystem;

constexpr int EXIT_JOB_FAILED = 1;
constexpr int EXIT_CANNOT_START = 2;
constexpr int MAX_THREADS = 256;

const char* const USAGE =
    "usage: quorvane-batch --game <folder> --out <folder> <job file> [--threads N]\n"
    "       quorvane-batch --game <folder> --list models|npcs|items [filter]\n";

struct Arguments {
    std::string game, out, jobFile, list, filter;
    int threads = 0;  // encoding and writing threads; 0: one per available core
    bool listing = false, help = false;
};

std::optional<Arguments> parseArguments(const std::vector<std::string>& args, std::string& error) {
    Arguments a;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            into = args[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            a.help = true;
        } else if (arg == "--game") {
            if (!value(a.game)) return std::nullopt;
        } else if (arg == "--out") {
            if (!value(a.out)) return std::nullopt;
        } else if (arg == "--threads") {
            std::string n;
            if (!value(n)) return std::nullopt;
            char* end = nullptr;
            const long count = std::strtol(n.c_str(), &end, 10);
            if (n.empty() || *end != '\0' || count < 1 || count > MAX_THREADS) {
                error = "--threads takes a number from 1 to " + std::to_string(MAX_THREADS);
                return std::nullopt;
            }
            a.threads = (int)count;
        } else if (arg == "--list") {
            if (!value(a.list)) return std::nullopt;
            a.listing = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg;
            return std::nullopt;
        } else {
            positional.push_back(arg);
        }
    }
    if (a.help) return a;
    if (a.game.empty()) {
        error = "--game <folder> is required";
        return std::nullopt;
    }
    if (a.listing) {
        if (a.list != "models" && a.list != "npcs" && a.list != "items") {
            error = "--list takes models, npcs or items";
            return std::nullopt;
        }
        if (!a.out.empty() || positional.size() > 1) {
            error = "--list takes one filter and no --out or job file";
            return std::nullopt;
        }
        if (!positional.empty()) a.filter = positional[0];
        return a;
    }
    if (a.out.empty() || positional.size() != 1) {
        error = a.out.empty() ? "--out <folder> is required" : "one job file is required";
        return std::nullopt;
    }
    a.jobFile = positional[0];
    return a;
}

// The whole file, refused above MAX_JOB_FILE_BYTES and when it is no regular file (a FIFO
// would block the open until something writes to it).
std::optional<std::string> readJobFile(const std::string& path, std::string& error) {
    std::string text;
    const tavi::util::Outcome read = tavi::util::readRegularFile(path, MAX_JOB_FILE_BYTES, text);
    if (!read) {
        error = "job file " + read.message() + ": " + path;
        return std::nullopt;
    }
    return text;
}

// The window only carries the context: never shown, the size is the smallest that drivers take.
// A software rasterizer draws on the calling thread alone: its own threads would wake for every
// cell, and the export pool keeps the other cores busy deflating (20 sheets of 128-pixel cells
// on 4 cores: 0.9 s instead of 1.4 s; bench_batch).
bool openHiddenWindow() {
    mg_window_config_t config = {};
    config.raster_threads = 1;
    config.title = "quorvane-batch";
    config.width = 64;
    config.height = 64;
    config.hidden = 1;
    return mg_window_init(&config) != 0;
}

}  // namespace

int runBatchTool(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    std::string error;
    std::optional<Arguments> a = parseArguments(args, error);
    if (!a) {
        std::fprintf(err, "quorvane-batch: %s\n%s", error.c_str(), USAGE);
        return EXIT_CANNOT_START;
    }
    if (a->help) {
        std::fputs(USAGE, out);
        return 0;
    }
    std::error_code ec;
    if (!fs::is_directory(a->game, ec)) {
        std::fprintf(err, "quorvane-batch: game folder not found: %s\n", a->game.c_str());
        return EXIT_CANNOT_START;
    }
    const kesto::app::GameFolderPlan plan = kesto::app::planGameFolder(a->game);
    if (plan.archives.empty()) {
        std::fprintf(err, "quorvane-batch: no game archives (dbc.MPQ, model.MPQ, ...) in %s\n", plan.dataDir.c_str());
        return EXIT_CANNOT_START;
    }

    if (a->listing) {
        BatchRunner runner(out, err);
        if (!runner.openGame(plan)) return EXIT_CANNOT_START;
        return runner.list(a->list, a->filter) ? 0 : EXIT_CANNOT_START;
    }

    std::optional<std::string> text = readJobFile(a->jobFile, error);
    if (!text) {
        std::fprintf(err, "quorvane-batch: %s\n", error.c_str());
        return EXIT_CANNOT_START;
    }
    const JobFile jobs = parseJobFile(*text);
    fs::create_directories(a->out, ec);
    if (!fs::is_directory(a->out, ec)) {
        std::fprintf(err, "quorvane-batch: cannot create the output folder: %s\n", a->out.c_str());
        return EXIT_CANNOT_START;
    }
    if (!openHiddenWindow()) {
        std::fprintf(err, "quorvane-batch: no OpenGL 3.3 context (set DISPLAY; on a server run under Xvfb)\n");
        return EXIT_CANNOT_START;
    }
    int code = EXIT_CANNOT_START;
    {
        BatchRunner runner(out, err);  // destroyed before the window: its GPU objects need the context
        runner.setWorkerThreads(a->threads);
        if (runner.openGame(plan)) code = runner.run(jobs, a->jobFile, a->out).allGood() ? 0 : EXIT_JOB_FAILED;
    }
    mg_window_shutdown();
    return code;
}

}  // namespace kesto::batch

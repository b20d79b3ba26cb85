/*
 * Turns the command line into one of four actions: printing the usage, serving as a worker
 * process, listing what a game folder holds, or running a job file. A listing opens the game in
 * this process through a BatchRunner, while a job file is only read and checked here and then
 * handed to worker processes. Whatever stops the tool before that hand-over gives one error exit
 * code, and a run's own result is passed back unchanged.
 */
#include "batch/BatchTool.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "batch/BatchArguments.h"
#include "batch/BatchJobs.h"
#include "batch/BatchRunner.h"
#include "batch/BatchWorker.h"
#include "batch/JobLines.h"
#include "batch/Manifest.h"
#include "batch/TerminalText.h"
#include "batch/WorkerRun.h"
#include "core/GameFolder.h"
#include "util/RegularFile.h"

namespace kesto::batch {

namespace {

namespace fs = std::filesystem;

constexpr int EXIT_CANNOT_START = 2;

// The whole file, refused above `limit` and when it is no regular file (a FIFO would block
// the open until something writes to it).
std::optional<std::string> readWhole(const std::string& path, size_t limit, const char* what, std::FILE* err) {
    std::string text;
    const tavi::util::Outcome read = tavi::util::readRegularFile(path, limit, text);
    if (!read) {
        std::fprintf(err, "quorvane-batch: %s %s: %s\n", what, read.message().c_str(), path.c_str());
        return std::nullopt;
    }
    return text;
}

// The export list is checked before the game is opened, so a mistake in it is reported without
// waiting for archives and tables to load.
int listEntries(const BatchArguments& a, const kesto::app::GameFolderPlan& plan, std::FILE* out, std::FILE* err) {
    std::optional<std::string> exports;
    // Tests the flag, not the text, so an empty list is still parsed instead of passing for a
    // plain listing.
    if (a.asJobsGiven) {
        std::string error;
        if (!parseListedExports(a.asJobs, error)) {
            std::fprintf(err, "quorvane-batch: --as-jobs: %s\n", terminalText(error).c_str());
            return EXIT_CANNOT_START;
        }
        exports = a.asJobs;
    }
    BatchRunner runner(out, err);
    if (!runner.openGame(plan)) return EXIT_CANNOT_START;
    return runner.list(a.list, a.filter, exports) ? 0 : EXIT_CANNOT_START;
}

// What --resume's manifest says; nullopt (with its error line) when it is not one.
std::optional<ManifestContents> readResume(const std::string& path, std::FILE* err) {
    const std::optional<std::string> text = readWhole(path, MAX_MANIFEST_BYTES, "manifest", err);
    if (!text) return std::nullopt;
    std::string error;
    std::optional<ManifestContents> records = parseManifest(*text, error);
    if (!records) std::fprintf(err, "quorvane-batch: %s is not a manifest of quorvane-batch: %s\n", path.c_str(), error.c_str());
    return records;
}

int runJobs(const BatchArguments& a, std::FILE* out, std::FILE* err) {
    const std::optional<std::string> text = readWhole(a.jobFile, MAX_JOB_FILE_BYTES, "job file", err);
    if (!text) return EXIT_CANNOT_START;
    // Lines that break the grammar do not stop the tool here; they stay in the JobFile for the run
    // to report.
    const JobFile jobs = parseJobFile(*text);
    ManifestContents earlier;
    if (!a.resume.empty()) {
        std::optional<ManifestContents> records = readResume(a.resume, err);
        if (!records) return EXIT_CANNOT_START;
        // The earlier records must be in memory before the manifest is opened for writing below,
        // because both can be the same file.
        earlier = std::move(*records);
    }
    std::error_code ec;
    fs::create_directories(a.out, ec);
    // This test decides, not the result of create_directories, which is also false when the folder
    // already exists.
    if (!fs::is_directory(a.out, ec)) {
        std::fprintf(err, "quorvane-batch: cannot create the output folder: %s\n", a.out.c_str());
        return EXIT_CANNOT_START;
    }
    // Without --manifest, a resumed run goes on writing the manifest it resumed from.
    ManifestWriter manifest;
    // With --resume a and --manifest b, the records come from a and new ones go to b; with
    // neither, the path is empty and the run gets a null manifest.
    const std::string manifestPath = !a.manifest.empty() ? a.manifest : a.resume;
    if (!manifestPath.empty()) {
        if (const tavi::util::Outcome opened = manifest.open(manifestPath); !opened) {
            std::fprintf(err, "quorvane-batch: %s\n", opened.message().c_str());
            return EXIT_CANNOT_START;
        }
    }
    return runOnWorkerProcesses(a, jobs, earlier, manifest.isOpen() ? &manifest : nullptr, out, err);
}

}  // namespace

int runBatchTool(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    std::string error;
    std::optional<BatchArguments> a = parseBatchArguments(args, error);
    if (!a) {
        std::fprintf(err, "quorvane-batch: %s\n%s", error.c_str(), BATCH_USAGE);
        return EXIT_CANNOT_START;
    }
    if (a->help) {
        std::fputs(BATCH_USAGE, out);
        return 0;
    }
    // Comes before the folder checks, so a worker process neither repeats them nor plans the
    // archives here.
    if (a->worker) return runWorker(*a);
    std::error_code ec;
    if (!fs::is_directory(a->game, ec)) {
        std::fprintf(err, "quorvane-batch: game folder not found: %s\n", a->game.c_str());
        return EXIT_CANNOT_START;
    }
    const kesto::app::GameFolderPlan plan = kesto::app::planGameFolder(a->game);
    // Refused before the job file is read, so a wrong game folder never leaves a new output folder
    // behind.
    if (plan.archives.empty()) {
        std::fprintf(err, "quorvane-batch: no game archives (dbc.MPQ, model.MPQ, ...) in %s\n", plan.dataDir.c_str());
        return EXIT_CANNOT_START;
    }
    if (a->listing) return listEntries(*a, plan, out, err);
    return runJobs(*a, out, err);
}

}  // namespace kesto::batch

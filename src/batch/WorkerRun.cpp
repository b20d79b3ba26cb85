#include "batch/WorkerRun.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <system_error>

#include "batch/BatchRunner.h"
#include "batch/TerminalText.h"
#include "batch/WorkerFarm.h"
#include "core/ExportFolder.h"
#include "core/GameFolder.h"
#include "util/Logger.h"
#include "util/WorkerPool.h"

namespace kesto::batch {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int EXIT_CANNOT_START = 2;

struct RunJob {
    const BatchJob* job = nullptr;
    bool doneEarlier = false;  // listed as done by --resume's manifest, its files still there
    JobNames names;
    std::optional<WorkerResult> result;
};

// The jobs of this run: its shard's, in file order, each marked when a manifest has it done.
std::vector<RunJob> selectJobs(const BatchArguments& a, const JobFile& file, const ManifestContents& earlier) {
    std::map<std::pair<int, std::string>, const ManifestRecord*> last;
    for (const ManifestRecord& r : earlier.records) last[{r.line, r.job}] = &r;
    std::vector<RunJob> jobs;
    for (size_t i = 0; i < file.jobs.size(); ++i) {
        if (a.sharded() && (int)(i % (size_t)a.shardCount) != a.shardIndex - 1) continue;
        RunJob j;
        j.job = &file.jobs[i];
        const auto found = last.find({j.job->line, j.job->text});
        j.doneEarlier = found != last.end() && found->second->done && filesStillThere(*found->second, a.out);
        jobs.push_back(std::move(j));
    }
    return jobs;
}

// Names for the jobs to run. Sharded: planned over the whole job list from an empty folder;
// else over the jobs to run, against what the folder holds now (the files of jobs done
// earlier among them, so those keep their names and the rest get theirs).
bool planJobNames(const BatchArguments& a, const JobFile& file, std::vector<RunJob>& jobs, std::FILE* err) {
    std::FILE* quiet = std::fopen("/dev/null", "w");
    BatchRunner planner(quiet, err);
    planner.setJobFolders(a.jobFile, a.out);
    const bool opened = planner.openGame(kesto::app::planGameFolder(a.game));
    if (opened) {
        const std::string dir = kesto::app::absoluteExportPath(a.out);
        if (a.sharded()) {
            const std::vector<JobNames> all = planNames(file.jobs, planner, dir, {});
            for (RunJob& j : jobs) j.names = all[(size_t)(j.job - file.jobs.data())];
        } else {
            std::vector<BatchJob> toRun;
            for (const RunJob& j : jobs)
                if (!j.doneEarlier) toRun.push_back(*j.job);
            std::vector<JobNames> planned = planNames(toRun, planner, dir, pathsIn(dir));
            size_t k = 0;
            for (RunJob& j : jobs)
                if (!j.doneEarlier) j.names = std::move(planned[k++]);
        }
    }
    if (quiet) std::fclose(quiet);
    return opened;
}

// What an earlier run planned for a job it did not finish and is there now was written by it
// (the names were free when it planned them) after its last record: removed, so that the job
// gets the same names again. Returns how many.
size_t removeUnrecordedFiles(const BatchArguments& a, const std::vector<RunJob>& jobs, const ManifestContents& earlier) {
    std::map<std::pair<int, std::string>, const ManifestPlanEntry*> planned;
    for (const ManifestPlanEntry& e : earlier.planned) planned[{e.line, e.job}] = &e;
    size_t removed = 0;
    for (const RunJob& j : jobs) {
        const auto found = planned.find({j.job->line, j.job->text});
        if (j.doneEarlier || found == planned.end()) continue;
        for (const std::string& f : found->second->files) {
            std::error_code ec;
            if (fs::exists(fs::symlink_status(fs::path(a.out) / f, ec)) && fs::remove_all(fs::path(a.out) / f, ec) > 0)
                ++removed;
        }
    }
    return removed;
}

// The plan line of the jobs to run: every path their names give, relative to the output folder.
std::string planRecord(const BatchArguments& a, const std::vector<RunJob>& jobs) {
    const fs::path dir = kesto::app::absoluteExportPath(a.out);
    std::vector<ManifestPlanEntry> planned;
    for (const RunJob& j : jobs) {
        if (j.doneEarlier) continue;
        ManifestPlanEntry e{j.job->line, j.job->text, {}};
        for (const std::optional<PlannedName>& n : j.names.exports) {
            if (!n) continue;
            for (const std::string& path : n->search.variant(n->number))
                e.files.push_back(fs::path(path).lexically_relative(dir).generic_string());
        }
        planned.push_back(std::move(e));
    }
    return planLine(planned);
}

std::vector<std::string> workerCommand(const BatchArguments& a, int threads) {
    std::vector<std::string> argv = {ownExecutable(), "--worker", "--game", a.game, "--out", a.out,
                                     "--threads", std::to_string(threads)};
    if (a.gl != GlChoice::Auto) argv.insert(argv.end(), {"--gl", a.gl == GlChoice::Egl ? "egl" : "glfw"});
    if (a.sharded()) argv.push_back("--replace");
    argv.push_back(a.jobFile);
    return argv;
}

class Printer {
public:
    Printer(std::vector<RunJob>& jobs, ManifestWriter* manifest, std::FILE* out, std::FILE* err)
        : jobs(jobs), manifest(manifest), out(out), err(err) {}

    // The job's worker ended before it answered (or none was left to run it).
    void lost(size_t k, const std::string& why, const std::string& jobFile) {
        WorkerResult result;
        result.report.ok = false;
        result.report.errors.push_back(jobFile + ":" + std::to_string(jobs[k].job->line) + ": " + why + "; job failed");
        finished(k, std::move(result));
    }

    void finished(size_t k, WorkerResult result) {
        RunJob& j = jobs[k];
        if (manifest) {
            ManifestRecord r{j.job->line, j.job->text, result.report.ok, result.files, result.report.seconds, {}};
            for (const std::string& e : result.report.errors) r.error += (r.error.empty() ? "" : "\n") + e;
            if (const tavi::util::Outcome written = manifest->append(r); !written)
                std::fprintf(err, "quorvane-batch: %s\n", written.message().c_str());
        }
        j.result = std::move(result);
        printReady();
    }

    // Lines of the jobs whose turn it is, in job order.
    void printReady() {
        for (; printed < jobs.size(); ++printed) {
            const RunJob& j = jobs[printed];
            const int n = (int)printed + 1, count = (int)jobs.size();
            if (j.doneEarlier) {
                std::fprintf(out, "[job %d of %d] line %d, %s: done in an earlier run, skipped\n", n, count, j.job->line,
                             terminalText(j.job->text).c_str());
                continue;
            }
            if (!j.result) break;
            for (const std::string& e : j.result->report.errors) std::fprintf(err, "%s\n", e.c_str());
            std::fflush(err);
            const JobReport& r = j.result->report;
            std::fprintf(out, "%s\n",
                         progressLine(n, count, *j.job, r.doneFrames, jobFrames(*j.job), r.seconds, true, !r.ok).c_str());
        }
        std::fflush(out);
    }

private:
    std::vector<RunJob>& jobs;
    ManifestWriter* manifest;
    std::FILE* out;
    std::FILE* err;
    size_t printed = 0;
};

// The farm's events: results to the printer, lost workers as failed jobs, one info line.
FarmEvents farmEvents(const BatchArguments& a, const std::vector<size_t>& positions, Printer& printer,
                      std::vector<std::pair<double, double>>& startups) {
    FarmEvents events;
    events.onReady = [&startups](const std::string& gl, double seconds, double game) {
        if (startups.empty()) tavi::util::Logger{"Batch", 1}.info("Rendering with %s", gl.c_str());
        startups.push_back({seconds, game});
    };
    events.onDone = [&printer, &positions](size_t i, const WorkerResult& r) { printer.finished(positions[i], r); };
    events.onLost = [&a, &printer, &positions](size_t i, const std::string& why) {
        printer.lost(positions[i], "the worker process running this job ended (" + why + ")", a.jobFile);
    };
    return events;
}

void logStartups(const std::vector<std::pair<double, double>>& startups) {
    if (startups.empty()) return;
    double ready = 0, game = 0;
    for (const auto& [seconds, opening] : startups) {
        ready += seconds;
        game += opening;
    }
    const double n = (double)startups.size();
    tavi::util::Logger{"Batch", 1}.info(
        "%zu worker process%s, ready after %.3f s on average (%.3f s of it opening the game folder)", startups.size(),
        startups.size() == 1 ? "" : "es", ready / n, game / n);
}

// The closing line; true when every job of the run succeeded and no line was skipped.
bool printRunSummary(const BatchArguments& a, const JobFile& file, const std::vector<RunJob>& jobs,
                     Clock::time_point start, std::FILE* out) {
    BatchSummary summary;
    summary.jobs = (int)jobs.size();
    summary.skippedLines = (int)file.errors.size();
    int doneEarlier = 0;
    for (const RunJob& j : jobs) {
        if (j.doneEarlier) ++doneEarlier;
        else if (j.result && j.result->report.ok) ++summary.succeeded;
        else ++summary.failed;
        if (j.result) summary.written.insert(summary.written.end(), j.result->report.written.begin(),
                                             j.result->report.written.end());
    }
    summary.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    printSummary(out, summary, a.out, doneEarlier);
    return summary.allGood();
}

}  // namespace

int runOnWorkerProcesses(const BatchArguments& a, const JobFile& file, const ManifestContents& earlier,
                         ManifestWriter* manifest, std::FILE* out, std::FILE* err) {
    const Clock::time_point start = Clock::now();
    beginRun(file, a.jobFile, a.out, out, err);
    std::vector<RunJob> jobs = selectJobs(a, file, earlier);
    const size_t toRun = (size_t)std::count_if(jobs.begin(), jobs.end(), [](const RunJob& j) { return !j.doneEarlier; });
    const int cores = tavi::util::WorkerPool::availableCores();
    const int workers = std::max(1, std::min(a.workers > 0 ? a.workers : cores, (int)toRun));
    const int threads = a.threads > 0 ? a.threads : std::max(1, cores / workers);
    Printer printer(jobs, manifest, out, err);
    std::vector<std::pair<double, double>> startups;  // each worker's start-up, and its game folder's part
    std::vector<size_t> positions;                     // of each farm job in `jobs`
    const FarmEvents events = farmEvents(a, positions, printer, startups);
    // The workers make their GL contexts and open the game folder while the names are planned.
    WorkerFarm farm(workerCommand(a, threads), events);
    if (toRun > 0) farm.start(workers);

    if (!a.sharded()) {
        if (const size_t removed = removeUnrecordedFiles(a, jobs, earlier); removed > 0) {
            std::fprintf(out, "Removed %zu file%s or folder%s that jobs of the earlier run left without a record\n",
                         removed, removed == 1 ? "" : "s", removed == 1 ? "" : "s");
            std::fflush(out);
        }
    }
    if (!planJobNames(a, file, jobs, err)) return EXIT_CANNOT_START;
    if (manifest && !a.sharded()) {
        if (const tavi::util::Outcome written = manifest->appendLine(planRecord(a, jobs)); !written)
            std::fprintf(err, "quorvane-batch: %s\n", written.message().c_str());
    }
    std::vector<FarmJob> work;
    for (size_t k = 0; k < jobs.size(); ++k) {
        if (jobs[k].doneEarlier) continue;
        work.push_back({jobs[k].job, &jobs[k].names});
        positions.push_back(k);
    }
    printer.printReady();
    const std::string failure = farm.run(work);
    if (!failure.empty() && startups.empty()) {
        std::fprintf(err, "quorvane-batch: %s\n", terminalText(failure).c_str());
        return EXIT_CANNOT_START;
    }
    for (size_t k = 0; k < jobs.size(); ++k)
        if (!jobs[k].doneEarlier && !jobs[k].result) printer.lost(k, "not run: " + failure, a.jobFile);
    logStartups(startups);
    return printRunSummary(a, file, jobs, start, out) ? 0 : 1;
}

}  // namespace kesto::batch

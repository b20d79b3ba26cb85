// BatchRunner: runs the jobs of a job file against one game folder, whose archives and tables
// it opens once, exactly as the viewer's loading steps do (core/GameFolder.h). Each job loads
// its model through the viewer's ModelLoader (NPCs and items resolved by the viewer's model
// browser, saved characters shown as File > Load Character... shows them), is framed as the
// viewer frames every newly shown model, and hands every export to
// the viewer's ExportHandler with the settings of the line, so the files and their names are
// the viewer's. run() takes a whole job file in this process (the benchmarks do): one progress
// line per job (rewritten in place while it counts up when a terminal shows it and the log
// goes elsewhere), the errors with the job file's line numbers, and a summary at the end.
//
// An export that fails leaves nothing new in the output folder: whatever it created there is
// removed (every writer writes to a temporary name and renames); the temporary files of other
// runs writing into the same folder are never touched, and those that a killed run left (its
// process gone, on this host) are removed when a run starts. Text from the job file and the
// archives is printed with its control characters escaped. A game folder or
// a model that asks for more memory than there is ends the opening, the listing or that one
// job with an error line, never the program.
//
// Output names come from a NamePlan made before the first job (planNames, with the runner as
// the ModelFacts: it knows which model a job shows and its animations without drawing it). The
// tool's worker processes run one planned job at a time (runPlanned) and their parent prints
// (WorkerRun.h).
//
// Owns the session; GPU objects are made while jobs run, so the GL context must be current for
// run(), runPlanned() and the destructor (opening, listing and planning need none). Main thread.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "batch/BatchJobs.h"
#include "batch/NamePlan.h"
#include "core/GameFolder.h"
#include "core/Session.h"
#include "core/Settings.h"
#include "engine/CameraController.h"
#include "util/Logger.h"
#include "util/Outcome.h"

namespace kesto::batch {

struct BatchSummary {
    int jobs = 0;
    int succeeded = 0;
    int failed = 0;
    int skippedLines = 0;  // lines of the job file that broke the grammar
    std::vector<std::string> written;  // what the run added to the output folder, in order
    double seconds = 0;

    bool allGood() const { return failed == 0 && skippedLines == 0; }
};

// What one job did, for its progress line, its error lines and the summary.
struct JobReport {
    bool ok = true;
    std::vector<std::string> errors;   // "<job file>:<line>: ..." lines, without the newline
    std::vector<std::string> written;  // what it added to the output folder (absolute paths)
    int doneFrames = 0, totalFrames = 0;
    double seconds = 0;
};

// The progress line of job `index` of `count` (from 1): its frames so far, the time it took,
// and when `final` whether it failed. No newline.
std::string progressLine(int index, int count, const BatchJob& job, int doneFrames, int totalFrames, double seconds,
                         bool final, bool failed);
// Frames a job renders in all.
int jobFrames(const BatchJob& job);
// The opening of a run: the job file's bad lines on `err`, and on `out` how many temporary
// files that runs killed while writing left in `outDir` (removed here; a run still writing
// keeps its own).
void beginRun(const JobFile& file, const std::string& jobFile, const std::string& outDir, std::FILE* out,
              std::FILE* err);
// The closing line of a run; `doneEarlier` counts the jobs a resumed run skipped.
void printSummary(std::FILE* out, const BatchSummary& summary, const std::string& outDir, int doneEarlier);

class BatchRunner : public ModelFacts {
public:
    // `out` gets the progress lines and the summary, `err` the error lines; neither is owned.
    BatchRunner(std::FILE* out, std::FILE* err);
    ~BatchRunner();
    BatchRunner(const BatchRunner&) = delete;
    BatchRunner& operator=(const BatchRunner&) = delete;

    // Opens the planned archives in order, loads the tables and makes the model loader. Once per
    // runner; false when no archive opened.
    bool openGame(const kesto::app::GameFolderPlan& plan);

    // "models" (archive paths), "npcs" or "items" (id, tab, name) whose text contains `filter`
    // (ignoring case), one per line on `out`, as the model browser lists them (items only with
    // their display row, without which they show nothing). False for another word. With
    // `asJobs`, each entry is a job line with those exports appended (JobLines.h); an entry that
    // cannot be one is left out with a warning on `err`.
    bool list(const std::string& what, const std::string& filter, const std::optional<std::string>& asJobs = {});

    // Every job in order into `outDir` (which must exist), names planned against what it holds.
    // `jobFile` names the file in messages and is the folder that ".chr" paths are relative to.
    BatchSummary run(const JobFile& jobs, const std::string& jobFile, const std::string& outDir);

    // Where the jobs' files go and where their ".chr" files are; before planning or running.
    void setJobFolders(const std::string& jobFile, const std::string& outDir);
    // One job with its planned names (replace: a sharded run's, see PlannedChooser).
    JobReport runPlanned(const BatchJob& job, const JobNames& names, bool replace);

    // ModelFacts, from the session's tables and archives; no GL context needed.
    std::string shownPath(const BatchJob& job) override;
    std::vector<std::string> animationNames(const std::string& modelPath) override;

    // Threads that encode and write the exports' images (0: one per available core).
    void setWorkerThreads(int threads) { session.exports().setWorkerThreads(threads); }

    int archiveOpens() const { return archiveOpenCount; }
    int tableLoads() const { return tableLoadCount; }

private:
    struct JobProgress;

    using Outcome = tavi::util::Outcome;

    bool listEntries(const std::string& what, const std::string& filter, const std::optional<std::string>& asJobs);
    // One listed entry: its plain line (terminal-safe), or as a job (`job` empty: left out, with
    // a warning).
    void printEntry(const std::optional<std::string>& asJobs, const std::string& plain,
                    const std::optional<std::string>& job, const std::string& what);
    void runJob(const BatchJob& job, const JobNames& names, PlannedChooser& chooser, JobProgress& progress,
                JobReport& report);
    // Shows the job's model; the failure says why in the job's own words.
    Outcome load(const BatchJob& job);
    const kesto::wow::NpcEntry* findNpc(uint32_t id);
    const kesto::wow::ItemEntry* findItem(uint32_t id);
    std::string characterFilePath(const BatchJob& job) const;
    Outcome loadNpc(uint32_t id);
    Outcome loadItem(uint32_t id);
    // `source` names the configuration in warnings (the .chr path or the job's line).
    Outcome loadCharacter(const kesto::app::CharacterConfig& config, const std::string& source);
    Outcome runExport(const BatchExport& e, const std::optional<PlannedName>& name, PlannedChooser& chooser,
                      JobProgress& progress, JobReport& report);
    void ensureCatalog();
    void printProgress(JobProgress& progress, bool final);

    std::FILE* out;
    std::FILE* err;
    bool terminal = false;  // `out` a terminal, `err` not: progress lines are rewritten in place
    kesto::core::Session session{"Batch"};
    kesto::app::Settings appSettings;  // exportDir: the output folder
    std::string jobFilePath;
    std::map<std::string, std::vector<std::string>> animationsByModel;
    // The catalogue's NPC and item lists by id (the first entry of an id), made when first
    // asked: the planner and every job look one up.
    std::unordered_map<uint32_t, const kesto::wow::NpcEntry*> npcsById;
    std::unordered_map<uint32_t, const kesto::wow::ItemEntry*> itemsById;
    tavi::CameraController camera;
    bool catalogScanned = false;
    bool opened = false;
    int archiveOpenCount = 0;
    int tableLoadCount = 0;
};

}  // namespace kesto::batch

/*
 * Shows the model of each job in one shared session, exports it and reports progress, errors and a
 * summary. openGame has to succeed before anything is listed or run. A run plans the names of all
 * jobs first and then takes the jobs in turn; a single job with names planned by the caller takes
 * the same path through loading and exporting. A failure is written into the job's report and the
 * next job still runs. The session and the camera are shared by all jobs, so each job resets the
 * view, each export puts it back, and the model is unloaded at the end.
 */
#include "batch/BatchRunner.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <new>
#include <system_error>

#include "batch/JobLines.h"
#include "batch/TerminalText.h"
#include "core/CharacterConfig.h"
#include "core/ExportFolder.h"
#include "core/ExportPose.h"
#include "core/ModelLoader.h"
#include "engine/M2Model.h"
#include "engine/AnimationPlayer.h"
#include "engine/IRenderable.h"
#include "minigl/mg_file.h"
#include "util/AtomicFile.h"
#include "wow/GameDatabase.h"

namespace kesto::batch {

namespace fs = std::filesystem;
using kesto::core::ModelRequest;
using kesto::ui::ExportFormat;
using tavi::util::Outcome;
using Clock = std::chrono::steady_clock;

namespace {

// What a job loads, for its progress line.
std::string loadDescription(const BatchJob& job) {
    switch (job.kind) {
        case LoadKind::Model: return "model " + job.path;
        case LoadKind::Npc: return "npc " + std::to_string(job.id);
        case LoadKind::Item: return "item " + std::to_string(job.id);
        case LoadKind::CharacterFile: return "character " + job.path;
        case LoadKind::Character: return "character " + job.character.model;
    }
    return {};
}

// Taken from a steady clock, so a change of the system time does not disturb the seconds shown.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

// The line shows doneFrames plus currentFrames. When an export ends, runJob moves its cells from
// the second to the first, so they are not counted twice.
struct BatchRunner::JobProgress {
    int index = 0, count = 0;  // job n of count, n from 1
    const BatchJob* job = nullptr;
    int totalFrames = 1;
    int doneFrames = 0;     // frames of the exports finished so far
    int currentFrames = 0;  // frames of the running export
    bool failed = false;
    Clock::time_point start = Clock::now();
    Clock::time_point lastPrint = {};
};

BatchRunner::BatchRunner(std::FILE* outStream, std::FILE* errStream) : out(outStream), err(errStream) {
    // Log lines on the same terminal would break a line that is rewritten in place.
    terminal = out && ::isatty(::fileno(out)) && !(err && ::isatty(::fileno(err)));
}

// Releasing objects on the GPU needs the context they live in, so a runner has to be destroyed
// before closeBatchGl is called.
BatchRunner::~BatchRunner() { session.releaseGpuObjects(); }

// Works once per runner: the flag is set before anything is tried, so a second call returns false
// even when the first one failed.
bool BatchRunner::openGame(const kesto::app::GameFolderPlan& plan) {
    if (opened) return false;
    opened = true;
    try {
        int openedArchives = 0;
        for (const std::string& path : plan.archives) {
            ++archiveOpenCount;
            // An archive that does not open is passed over; the folder is given up only when none
            // of them opens.
            if (session.openArchive(path)) ++openedArchives;
        }
        if (openedArchives == 0) {
            std::fprintf(err, "quorvane-batch: no game archive could be opened in %s\n", plan.dataDir.c_str());
            return false;
        }
        ++tableLoadCount;
        session.loadTables();
        // As in the viewer, every change of the shown model frames it anew (the armour preview
        // reports the default character twice: loaded, then dressed).
        session.onShownChanged = [this] {
            if (const tavi::IRenderable* shown = session.shown().renderable())
                kesto::app::frameShownModel(camera, *shown);
        };
        return true;
    } catch (const std::bad_alloc&) {
        std::fprintf(err, "quorvane-batch: out of memory while loading the game folder %s\n", plan.dataDir.c_str());
        return false;
    }
}

// The flag is set before the scan, so a scan that throws is not repeated by itself; runJob clears
// the flag when memory ran out.
void BatchRunner::ensureCatalog() {
    if (catalogScanned) return;
    catalogScanned = true;
    session.scanCatalog();
}

// Turns a lack of memory into a message and false. Entries printed before that stay printed.
bool BatchRunner::list(const std::string& what, const std::string& filter, const std::optional<std::string>& asJobs) {
    try {
        return listEntries(what, filter, asJobs);
    } catch (const std::bad_alloc&) {
        std::fprintf(err, "quorvane-batch: out of memory while listing the game folder's %s\n", what.c_str());
        return false;
    }
}

// `job` matters only when job lines are asked for. An entry that cannot be written as a job goes
// to the error stream, so the output holds nothing but lines that can be used as a job file.
void BatchRunner::printEntry(const std::optional<std::string>& asJobs, const std::string& plain,
                             const std::optional<std::string>& job, const std::string& what) {
    if (!asJobs) {
        std::fprintf(out, "%s\n", plain.c_str());
    } else if (job) {
        std::fprintf(out, "%s\n", job->c_str());
    } else {
        std::fprintf(err, "quorvane-batch: left out %s: a job line cannot hold its name (a control character or a "
                          "double quote): %s\n", what.c_str(), plain.c_str());
    }
}

// Returns false without a message when `what` is none of the three lists.
bool BatchRunner::listEntries(const std::string& what, const std::string& filter,
                              const std::optional<std::string>& asJobs) {
    kesto::core::Catalog& catalog = session.catalog();
    // Empty both when no job lines are asked for and when the exports given are empty, so the
    // loops below ask `asJobs` itself which form to print.
    const std::string exports = asJobs.value_or(std::string());
    if (what == "models") {
        // Of the three lists only this one needs the scan first.
        ensureCatalog();
        for (std::string_view path : catalog.models)  // in path order, as the viewer lists them
            if (kesto::core::containsCI(path, filter))
                printEntry(asJobs, terminalText(path), asJobs ? modelJobLine(std::string(path), exports) : std::nullopt,
                           "a model");
        return true;
    }
    if (what == "npcs") {
        for (const kesto::wow::NpcEntry* npc : catalog.npcs(filter))
            printEntry(asJobs, std::to_string(npc->id) + "\t" + terminalText(npc->name),
                       asJobs ? idJobLine("npc", npc->id, npc->name, exports) : std::nullopt,
                       "npc " + std::to_string(npc->id));
        return true;
    }
    if (what == "items") {
        for (const kesto::wow::ItemEntry* item : catalog.items(filter, {}))  // without a display row: nothing to show
            if (session.database().findItemDisplayInfoById(item->displayId))
                printEntry(asJobs, std::to_string(item->id) + "\t" + terminalText(item->name),
                           asJobs ? idJobLine("item", item->id, item->name, exports) : std::nullopt,
                           "item " + std::to_string(item->id));
        return true;
    }
    return false;
}

// For example, a line with a strip of 16 frames and a png counts 17.
int jobFrames(const BatchJob& job) {
    int frames = 0;
    for (const BatchExport& e : job.exports) frames += e.frameCount();
    return frames;
}

std::string progressLine(int index, int count, const BatchJob& job, int doneFrames, int totalFrames, double seconds,
                         bool final, bool failed) {
    // A job that succeeded ends at 100% even when its exports reported fewer cells than planned,
    // while a failed one shows how far it came. The minimum keeps a surplus of reported cells from
    // passing 100%.
    const int done = final && !failed ? totalFrames : std::min(totalFrames, doneFrames);
    // Multiplied in 64 bits, since a large job times 100 could overflow an int. The result is cut,
    // not rounded: 5 of 16 frames show as 31%. A total of zero shows 100% instead of dividing by
    // it.
    const int percent = totalFrames > 0 ? (int)((int64_t)done * 100 / totalFrames) : 100;
    // The two buffers take only fixed text and numbers. The path, which can be of any length, is
    // joined in between as a string and is not cut.
    char line[512];
    std::snprintf(line, sizeof line, "[job %d of %d] line %d, ", index, count, job.line);
    char tail[160];
    std::snprintf(tail, sizeof tail, ": %3d%% of %d frame%s, %.1f s%s", percent, totalFrames,
                  totalFrames == 1 ? "" : "s", seconds, final ? (failed ? ", failed" : ", done") : "");
    return line + terminalText(loadDescription(job)) + tail;
}

void BatchRunner::setJobFolders(const std::string& jobFile, const std::string& outDir) {
    jobFilePath = jobFile;
    appSettings.exportDir = outDir;
}

BatchSummary BatchRunner::run(const JobFile& file, const std::string& jobFile, const std::string& outDir) {
    const Clock::time_point start = Clock::now();
    BatchSummary summary;
    summary.skippedLines = (int)file.errors.size();
    // Comes before the folder is read for the plan, so that temporary files removed here no longer
    // take part in it.
    beginRun(file, jobFile, outDir, out, err);
    // planNames is given this runner, and shownPath needs the job file's path to find a relative
    // .chr file, so the folders are set first.
    setJobFolders(jobFile, outDir);
    const std::string dir = kesto::app::absoluteExportPath(outDir);
    // The plan is made for all jobs before the first export writes anything. Its entries stand in
    // the order of the jobs: names[i] belongs to file.jobs[i].
    const std::vector<JobNames> names = planNames(file.jobs, *this, dir, pathsIn(dir));

    summary.jobs = (int)file.jobs.size();
    PlannedChooser chooser(false);
    for (size_t i = 0; i < file.jobs.size(); ++i) {
        JobProgress progress;
        progress.index = (int)i + 1;
        progress.count = summary.jobs;
        progress.job = &file.jobs[i];
        progress.totalFrames = jobFrames(file.jobs[i]);
        JobReport report;
        runJob(file.jobs[i], names[i], chooser, progress, report);
        // The errors are printed and flushed before the closing line of the job, so that on a
        // shared terminal they stand next to the job they belong to.
        for (const std::string& line : report.errors) std::fprintf(err, "%s\n", line.c_str());
        std::fflush(err);
        printProgress(progress, true);
        (report.ok ? summary.succeeded : summary.failed) += 1;
        // Also done for a failed job, since its other exports may have written their files.
        summary.written.insert(summary.written.end(), report.written.begin(), report.written.end());
    }
    summary.seconds = secondsSince(start);
    printSummary(out, summary, outDir, 0);
    return summary;
}

void beginRun(const JobFile& file, const std::string& jobFile, const std::string& outDir, std::FILE* out,
              std::FILE* err) {
    // Bad lines are reported before the first job starts. Their messages quote words of the job
    // file, which is why they go through terminalText.
    for (const JobFileError& e : file.errors)
        std::fprintf(err, "%s:%d: %s; line skipped\n", jobFile.c_str(), e.line, terminalText(e.message).c_str());
    std::fflush(err);
    if (const size_t removed = tavi::util::removeAbandonedTemporaryFiles(outDir); removed > 0) {
        std::fprintf(out, "Removed %zu temporary file%s left in %s by a run that did not finish\n", removed,
                     removed == 1 ? "" : "s", outDir.c_str());
        std::fflush(out);
    }
}

void printSummary(std::FILE* out, const BatchSummary& summary, const std::string& outDir, int doneEarlier) {
    // run() passes 0, which leaves this part out of the sentence.
    const std::string earlier = doneEarlier > 0 ? ", " + std::to_string(doneEarlier) + " done in an earlier run" : "";
    std::fprintf(out,
                 "Finished %d job%s in %.1f s: %d succeeded, %d failed%s, %d bad line%s skipped; %zu new file%s or "
                 "folder%s in %s\n",
                 summary.jobs, summary.jobs == 1 ? "" : "s", summary.seconds, summary.succeeded, summary.failed,
                 earlier.c_str(), summary.skippedLines, summary.skippedLines == 1 ? "" : "s", summary.written.size(),
                 summary.written.size() == 1 ? "" : "s", summary.written.size() == 1 ? "" : "s", outDir.c_str());
    std::fflush(out);
}

// Prints no errors itself: they stay in the report for the caller. The job counts as number 1 of 1
// in its progress, whatever its place in the job file.
JobReport BatchRunner::runPlanned(const BatchJob& job, const JobNames& names, bool replace) {
    JobProgress progress;
    progress.index = progress.count = 1;
    progress.job = &job;
    progress.totalFrames = jobFrames(job);
    JobReport report;
    PlannedChooser chooser(replace);
    runJob(job, names, chooser, progress, report);
    return report;
}

void BatchRunner::runJob(const BatchJob& job, const JobNames& names, PlannedChooser& chooser, JobProgress& progress,
                         JobReport& report) {
    // Marks the job as failed but does not end it: after a failed export the next one still runs,
    // so one report can hold several errors.
    const auto fail = [&](const std::string& why) {
        progress.failed = true;
        report.errors.push_back(jobFilePath + ":" + std::to_string(job.line) + ": " + terminalText(why));
    };
    printProgress(progress, false);
    // A model or folder that asks for more memory than there is ends this job, not the run.
    try {
        // Without a model there is nothing to export, so the exports are left out and the count of
        // done frames stays 0.
        if (Outcome loaded = load(job); !loaded) {
            fail(loaded.message() + "; job skipped");
        } else {
            for (size_t i = 0; i < job.exports.size(); ++i) {
                const BatchExport& e = job.exports[i];
                progress.currentFrames = 0;
                // Stands in when the plan has fewer names than the job has exports, instead of
                // reading past its end.
                const std::optional<PlannedName> none;
                const Outcome exported =
                    runExport(e, i < names.exports.size() ? names.exports[i] : none, chooser, progress, report);
                if (!exported) fail(e.word + ": " + exported.message());
                // A successful export adds its full count, whatever its last progress call said; a
                // failed one adds only the cells it reported. A sheet of 128 cells that fails
                // after 40 adds 40.
                progress.doneFrames += exported ? e.frameCount() : progress.currentFrames;
                progress.currentFrames = 0;
            }
        }
    } catch (const std::bad_alloc&) {
        fail("out of memory; job skipped");
        catalogScanned = false;  // a scan cut short is made again by the next job that needs it
    }
    // An exception skips the reset in runExport, and the callback would then keep a reference to
    // `progress`, which dies with this job.
    session.exports().onProgress = nullptr;
    // Also done after a failure, so the next job does not start with this one's model.
    session.loader().unloadModel();
    report.ok = !progress.failed;
    // A job without failure reports its whole total, so that the count always ends at the planned
    // number.
    report.doneFrames = progress.failed ? progress.doneFrames : progress.totalFrames;
    report.totalFrames = progress.totalFrames;
    report.seconds = secondsSince(progress.start);
}

namespace {

// The entry of `id` in `byId`, which is made from `list` when empty; built aside, so that a
// list cut short by a lack of memory is not kept.
template <typename Entry, typename List>
const Entry* findById(std::unordered_map<uint32_t, const Entry*>& byId, uint32_t id, const List& list) {
    // The map is made at the first lookup and kept. When the list itself is empty the map stays
    // empty, and the next lookup asks for the list again.
    if (byId.empty()) {
        std::unordered_map<uint32_t, const Entry*> made;
        // emplace keeps the first entry when an id occurs twice. The pointers lead to the entries
        // of the list, so the map is good only as long as those stay in place.
        for (const Entry* entry : list()) made.emplace(entry->id, entry);
        byId = std::move(made);
    }
    const auto found = byId.find(id);
    return found == byId.end() ? nullptr : found->second;
}

}  // namespace

const kesto::wow::NpcEntry* BatchRunner::findNpc(uint32_t id) {
    ensureCatalog();
    return findById(npcsById, id, [this] { return session.catalog().npcs({}); });
}

// Also finds items without a display row, which the printed list leaves out; whether such an item
// can be shown turns out when it is loaded.
const kesto::wow::ItemEntry* BatchRunner::findItem(uint32_t id) {
    ensureCatalog();
    return findById(itemsById, id, [this] { return session.catalog().items({}, {}); });
}

std::string BatchRunner::characterFilePath(const BatchJob& job) const {
    fs::path chr(job.path);
    // With the job file runs/a.txt, chars/hero.chr becomes runs/chars/hero.chr. A job file given
    // without a folder has an empty parent path, and the .chr path then stays relative to the
    // working directory.
    if (chr.is_relative()) chr = fs::path(jobFilePath).parent_path() / chr;
    return chr.string();
}

// Tells which model a job will show without loading it, so it has to follow the same choices as
// load(). An empty string means that there is none to name; that is no error here, as the job
// reports its own failure when it runs.
std::string BatchRunner::shownPath(const BatchJob& job) {
    switch (job.kind) {
        case LoadKind::Model: return job.path;
        case LoadKind::Npc: {
            const kesto::wow::NpcEntry* npc = findNpc(job.id);
            const std::optional<ModelRequest> request = npc ? session.catalog().npcRequest(*npc) : std::nullopt;
            return request ? request->path : std::string();
        }
        case LoadKind::Item: {
            const kesto::wow::ItemEntry* item = findItem(job.id);
            if (!item) return {};
            const std::string path = session.catalog().itemRequest(*item).path;
            // A request without a path is the armour preview, which shows the default character.
            return path.empty() ? std::string(kesto::app::DEFAULT_CHARACTER_MODEL) : path;
        }
        case LoadKind::CharacterFile: {
            // The file is read here for its model path and once more by load() when the job runs.
            const std::optional<kesto::app::CharacterConfig> config =
                kesto::app::CharacterConfig::load(characterFilePath(job));
            return config ? config->model : std::string();
        }
        case LoadKind::Character: return job.character.model;
    }
    return {};
}

// Reads the names from the model file itself, without showing the model in the session. The result
// is kept per path, also when it is empty because the file could not be read or parsed, so a bad
// model is tried only once.
std::vector<std::string> BatchRunner::animationNames(const std::string& modelPath) {
    if (const auto known = animationsByModel.find(modelPath); known != animationsByModel.end()) return known->second;
    std::vector<std::string> names;
    if (std::optional<std::vector<uint8_t>> bytes = session.chain().readFile(modelPath)) {
        if (std::optional<tavi::M2Model> model = tavi::parseM2(std::move(*bytes))) {
            // The player points at `model`, which lives only in this block; the names are copied
            // out before both end.
            tavi::AnimationPlayer player(&*model);
            const kesto::wow::GameDatabase* db = &session.database();
            // Set before the loop asks for names, as the player gets them from the game's tables
            // through this function.
            player.nameResolver = [db](uint16_t id) { return std::string(db->animNameById(id)); };
            for (int i = 0; i < player.animationCount(); ++i) names.push_back(player.animationName(i));
        }
    }
    animationsByModel.emplace(modelPath, names);
    return names;
}

// Fails at three points with a message each: the id is not in the list, the entry has no model in
// the tables, or the model does not load.
Outcome BatchRunner::loadNpc(uint32_t id) {
    const std::string npc = "npc " + std::to_string(id);
    const kesto::wow::NpcEntry* entry = findNpc(id);
    if (!entry) return Outcome::failure(npc + " is not in the NPC list (see --list npcs)");
    const std::optional<ModelRequest> request = session.catalog().npcRequest(*entry);
    if (!request) return Outcome::failure(npc + " has no model in the client tables");
    if (!session.show(*request)) return Outcome::failure("could not load the model of " + npc);
    return Outcome::ok();
}

Outcome BatchRunner::loadItem(uint32_t id) {
    const kesto::wow::ItemEntry* entry = findItem(id);
    if (!entry) return Outcome::failure("item " + std::to_string(id) + " is not in the item list (see --list items)");
    if (!session.show(session.catalog().itemRequest(*entry)))
        return Outcome::failure("could not load item " + std::to_string(id));
    return Outcome::ok();
}

Outcome BatchRunner::load(const BatchJob& job) {
    // Has to come before the model is shown: showing it calls onShownChanged, which frames the
    // camera, and a reset afterwards would undo that.
    camera = tavi::CameraController();
    // Starts as a success, so the Model case only has to set the failure.
    Outcome loaded;
    switch (job.kind) {
        case LoadKind::Model:
            if (!session.show(ModelRequest::model(job.path))) loaded = Outcome::failure("could not load model " + job.path);
            break;
        case LoadKind::Npc: loaded = loadNpc(job.id); break;
        case LoadKind::Item: loaded = loadItem(job.id); break;
        case LoadKind::CharacterFile: {
            const std::string chr = characterFilePath(job);
            std::optional<kesto::app::CharacterConfig> config = kesto::app::CharacterConfig::load(chr);
            if (!config) return Outcome::failure("could not read the saved character " + chr);
            loaded = loadCharacter(*config, chr);
            break;
        }
        case LoadKind::Character:
            // An inline character has no file of its own, so the job file and line number are
            // given as its source.
            loaded = loadCharacter(job.character, jobFilePath + ":" + std::to_string(job.line));
            break;
    }
    if (!loaded) return loaded;
    // The calls above can succeed and still leave nothing on show, and an export needs a model.
    if (session.shown().empty()) return Outcome::failure("nothing to show after loading");
    return Outcome::ok();
}

Outcome BatchRunner::loadCharacter(const kesto::app::CharacterConfig& config, const std::string& source) {
    switch (session.showCharacter(config, source)) {
        case kesto::app::CharacterApplyResult::Applied: return Outcome::ok();
        case kesto::app::CharacterApplyResult::ModelFailed: return Outcome::failure("could not load model " + config.model);
        case kesto::app::CharacterApplyResult::NotACharacter:
            return Outcome::failure("the model " + config.model + " is not a playable-race character");
    }
    // Reached only for a result that none of the cases names.
    return Outcome::failure("could not load model " + config.model);
}

// The animation the line names, or the first, as the plan picks it (exportAnimationIndex); -1
// with the failure when the model has no animation of that name.
static int findAnimation(const tavi::AnimationPlayer* player, const std::string& wanted, const std::string& model,
                         std::string& failure) {
    // Index 0 is given even when the model has no animation, so that a still model can be
    // exported; runExport checks the count before it sets one.
    if (wanted.empty()) return 0;
    std::vector<std::string> names;
    // Without a player the list stays empty, and the message then says that the model has none.
    for (int i = 0; player && i < player->animationCount(); ++i) names.push_back(player->animationName(i));
    if (const std::optional<size_t> found = exportAnimationIndex(names, wanted)) return int(*found);
    std::string list;
    for (size_t i = 0; i < names.size(); ++i) list += (i ? ", " : "") + names[i];
    failure = "no animation '" + wanted + "' in " + model + (list.empty() ? " (it has none)" : " (it has " + list + ")");
    return -1;
}

// Exports the shown model once. Either the files are kept and added to the report, or the export
// fails and what it newly made is removed; the view is put back in both cases.
Outcome BatchRunner::runExport(const BatchExport& e, const std::optional<PlannedName>& name,
                               PlannedChooser& chooser, JobProgress& progress, JobReport& report) {
    // Called before the export starts, so that the answers read at the end are those of this
    // export.
    chooser.beginExport(name);
    kesto::core::ShownModel& shown = session.shown();
    tavi::AnimationPlayer* player = shown.player();
    std::string failure;
    const int animation = findAnimation(player, e.animation, shown.path(), failure);
    if (animation < 0) return Outcome::failure(failure);
    // Each export starts from the pose a freshly loaded model shows: its animation at time 0.
    if (player) {
        // The index can be 0 for a model without animations, hence the check.
        if (player->animationCount() > 0) player->setAnimation(animation);
        kesto::app::poseModelAt(*player, shown.renderer(), 0);
    }

    // A camera= or ortho of this export must not carry over to the next one, so the framed view is
    // kept here and restored below.
    const tavi::CameraController framed = camera;
    if (e.camera) camera.setPresetKeepTarget(*e.camera);
    // The flag also reaches the export inside `e.settings`; for a sheet that is the only way, and
    // the camera is left as it is.
    if (e.settings.orthographic && e.settings.format != ExportFormat::Batch) camera.orthographic = true;

    session.exports().onProgress = [this, &progress](int done, int) {
        progress.currentFrames = done;
        printProgress(progress, false);
    };
    // A failed export sends a status line as well: the result says whether it wrote its files.
    const Outcome exported = session.exportShown(e.settings, appSettings, camera.viewProjection(1.0f), &camera);
    // The callback refers to `progress`, so it is removed as soon as the export returns.
    session.exports().onProgress = nullptr;
    camera = framed;

    // The export's files are the names it was given; what another run or worker writes beside
    // them is never counted or touched.
    const std::string mismatch = chooser.mismatch();
    // An export that wrote its files but under other names than planned counts as failed too.
    if (!exported || !mismatch.empty()) {
        std::error_code ec;
        // Only paths that did not exist before the export are removed, so a replaced file or a
        // folder that was already there stays. An error while removing is ignored, since the
        // export is reported as failed anyway.
        for (const PlannedChooser::Answer& a : chooser.answers())
            if (!a.existed) fs::remove_all(a.path, ec);
        if (!exported) return Outcome::failure("the export failed (the log above says why)");
        return Outcome::failure(mismatch + "; nothing kept");
    }
    for (const PlannedChooser::Answer& a : chooser.answers()) {
        std::error_code ec;
        // A path that was asked for but not written is left out. symlink_status looks at the link
        // itself, so a link counts even when its target is missing.
        if (fs::exists(fs::symlink_status(a.path, ec))) report.written.push_back(a.path);
    }
    return Outcome::ok();
}

// The closing line of a job is printed in any case; lines in between appear only on a terminal.
void BatchRunner::printProgress(JobProgress& p, bool final) {
    if (!final && !terminal) return;
    const Clock::time_point now = Clock::now();
    // At most ten lines a second while a job runs, as an export may report each of its cells. The
    // closing line is exempt.
    if (!final && now - p.lastPrint < std::chrono::milliseconds(100)) return;
    p.lastPrint = now;
    const std::string line = progressLine(p.index, p.count, *p.job, p.doneFrames + p.currentFrames, p.totalFrames,
                                          secondsSince(p.start), final, p.failed);
    // On a terminal the codes go back to the start of the line and erase it, so a shorter line
    // leaves no rest of a longer one. Only the closing line ends in a newline, and the next job
    // then starts below it.
    std::fprintf(out, "%s%s%s", terminal ? "\r\x1b[K" : "", line.c_str(), final ? "\n" : "");
    std::fflush(out);
}

}  // namespace kesto::batch

#include "batch/BatchRunner.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <new>
#include <set>
#include <system_error>

#include "batch/TerminalText.h"
#include "core/CharacterConfig.h"
#include "core/ExportPose.h"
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

// Names directly inside a folder; exports add files or folders there and nothing deeper.
std::set<std::string> entriesOf(const std::string& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        names.insert(it->path().filename().string());
    return names;
}

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
           });
}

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

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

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

BatchRunner::~BatchRunner() { session.releaseGpuObjects(); }

bool BatchRunner::openGame(const kesto::app::GameFolderPlan& plan) {
    if (opened) return false;
    opened = true;
    try {
        int openedArchives = 0;
        for (const std::string& path : plan.archives) {
            ++archiveOpenCount;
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

void BatchRunner::ensureCatalog() {
    if (catalogScanned) return;
    catalogScanned = true;
    session.scanCatalog();
}

bool BatchRunner::list(const std::string& what, const std::string& filter) {
    try {
        return listEntries(what, filter);
    } catch (const std::bad_alloc&) {
        std::fprintf(err, "quorvane-batch: out of memory while listing the game folder's %s\n", what.c_str());
        return false;
    }
}

bool BatchRunner::listEntries(const std::string& what, const std::string& filter) {
    kesto::core::Catalog& catalog = session.catalog();
    if (what == "models") {
        ensureCatalog();
        for (std::string_view path : catalog.models)  // in path order, as the viewer lists them
            if (kesto::core::containsCI(path, filter)) std::fprintf(out, "%s\n", terminalText(path).c_str());
        return true;
    }
    if (what == "npcs") {
        for (const kesto::wow::NpcEntry* npc : catalog.npcs(filter))
            std::fprintf(out, "%u\t%s\n", npc->id, terminalText(npc->name).c_str());
        return true;
    }
    if (what == "items") {
        for (const kesto::wow::ItemEntry* item : catalog.items(filter, {}))  // without a display row: nothing to show
            if (session.database().findItemDisplayInfoById(item->displayId))
                std::fprintf(out, "%u\t%s\n", item->id, terminalText(item->name).c_str());
        return true;
    }
    return false;
}

BatchSummary BatchRunner::run(const JobFile& file, const std::string& jobFile, const std::string& outDir) {
    const Clock::time_point start = Clock::now();
    BatchSummary summary;
    summary.skippedLines = (int)file.errors.size();
    for (const JobFileError& e : file.errors)
        std::fprintf(err, "%s:%d: %s; line skipped\n", jobFile.c_str(), e.line, terminalText(e.message).c_str());
    std::fflush(err);
    appSettings.exportDir = outDir;
    // What a run that was killed while writing left behind; a run still writing keeps its own.
    if (const size_t removed = tavi::util::removeAbandonedTemporaryFiles(outDir); removed > 0) {
        std::fprintf(out, "Removed %zu temporary file%s left in %s by a run that did not finish\n", removed,
                     removed == 1 ? "" : "s", outDir.c_str());
        std::fflush(out);
    }
    outEntries = entriesOf(outDir);

    summary.jobs = (int)file.jobs.size();
    for (size_t i = 0; i < file.jobs.size(); ++i) {
        JobProgress progress;
        progress.index = (int)i + 1;
        progress.count = summary.jobs;
        progress.job = &file.jobs[i];
        progress.totalFrames = 0;
        for (const BatchExport& e : file.jobs[i].exports) progress.totalFrames += e.frameCount();
        if (runJob(file.jobs[i], jobFile, progress, summary))
            ++summary.succeeded;
        else
            ++summary.failed;
    }
    summary.seconds = secondsSince(start);
    std::fprintf(out,
                 "Finished %d job%s in %.1f s: %d succeeded, %d failed, %d bad line%s skipped; %zu new file%s or "
                 "folder%s in %s\n",
                 summary.jobs, summary.jobs == 1 ? "" : "s", summary.seconds, summary.succeeded, summary.failed,
                 summary.skippedLines, summary.skippedLines == 1 ? "" : "s", summary.written.size(),
                 summary.written.size() == 1 ? "" : "s", summary.written.size() == 1 ? "" : "s", outDir.c_str());
    std::fflush(out);
    return summary;
}

bool BatchRunner::runJob(const BatchJob& job, const std::string& jobFile, JobProgress& progress,
                         BatchSummary& summary) {
    const auto fail = [&](const std::string& why) {
        progress.failed = true;
        std::fprintf(err, "%s:%d: %s\n", jobFile.c_str(), job.line, terminalText(why).c_str());
        std::fflush(err);
    };
    printProgress(progress, false);
    // A model or folder that asks for more memory than there is ends this job, not the run.
    try {
        if (Outcome loaded = load(job, jobFile); !loaded) {
            fail(loaded.message() + "; job skipped");
        } else {
            for (const BatchExport& e : job.exports) {
                progress.currentFrames = 0;
                const Outcome exported = runExport(e, progress, summary);
                if (!exported) fail(e.word + ": " + exported.message());
                progress.doneFrames += exported ? e.frameCount() : progress.currentFrames;
                progress.currentFrames = 0;
            }
        }
    } catch (const std::bad_alloc&) {
        fail("out of memory; job skipped");
        catalogScanned = false;  // a scan cut short is made again by the next job that needs it
    }
    session.exports().onProgress = nullptr;
    session.loader().unloadModel();
    printProgress(progress, true);
    return !progress.failed;
}

Outcome BatchRunner::loadNpc(uint32_t id) {
    ensureCatalog();
    const std::string npc = "npc " + std::to_string(id);
    for (const kesto::wow::NpcEntry* entry : session.catalog().npcs({})) {
        if (entry->id != id) continue;
        const std::optional<ModelRequest> request = session.catalog().npcRequest(*entry);
        if (!request) return Outcome::failure(npc + " has no model in the client tables");
        if (!session.show(*request)) return Outcome::failure("could not load the model of " + npc);
        return Outcome::ok();
    }
    return Outcome::failure(npc + " is not in the NPC list (see --list npcs)");
}

Outcome BatchRunner::loadItem(uint32_t id) {
    ensureCatalog();
    for (const kesto::wow::ItemEntry* entry : session.catalog().items({}, {})) {
        if (entry->id != id) continue;
        if (!session.show(session.catalog().itemRequest(*entry)))
            return Outcome::failure("could not load item " + std::to_string(id));
        return Outcome::ok();
    }
    return Outcome::failure("item " + std::to_string(id) + " is not in the item list (see --list items)");
}

Outcome BatchRunner::load(const BatchJob& job, const std::string& jobFile) {
    camera = tavi::CameraController();
    Outcome loaded;
    switch (job.kind) {
        case LoadKind::Model:
            if (!session.show(ModelRequest::model(job.path))) loaded = Outcome::failure("could not load model " + job.path);
            break;
        case LoadKind::Npc: loaded = loadNpc(job.id); break;
        case LoadKind::Item: loaded = loadItem(job.id); break;
        case LoadKind::CharacterFile: {
            fs::path chr(job.path);
            if (chr.is_relative()) chr = fs::path(jobFile).parent_path() / chr;
            std::optional<kesto::app::CharacterConfig> config = kesto::app::CharacterConfig::load(chr.string());
            if (!config) return Outcome::failure("could not read the saved character " + chr.string());
            loaded = loadCharacter(*config, chr.string());
            break;
        }
        case LoadKind::Character:
            loaded = loadCharacter(job.character, jobFile + ":" + std::to_string(job.line));
            break;
    }
    if (!loaded) return loaded;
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
    return Outcome::failure("could not load model " + config.model);
}

// The animation the line names (ignoring case), or the first; -1 with the failure when the
// model has no animation of that name.
static int findAnimation(const tavi::AnimationPlayer* player, const std::string& wanted, const std::string& model,
                         std::string& failure) {
    if (wanted.empty()) return 0;
    std::string names;
    int found = -1;
    for (int i = 0; player && i < player->animationCount(); ++i) {
        const std::string name = player->animationName(i);
        if (found < 0 && sameIgnoringCase(name, wanted)) found = i;
        names += (i ? ", " : "") + name;
    }
    if (found < 0)
        failure = "no animation '" + wanted + "' in " + model + (names.empty() ? " (it has none)" : " (it has " + names + ")");
    return found;
}

Outcome BatchRunner::runExport(const BatchExport& e, JobProgress& progress, BatchSummary& summary) {
    kesto::core::ShownModel& shown = session.shown();
    tavi::AnimationPlayer* player = shown.player();
    std::string failure;
    const int animation = findAnimation(player, e.animation, shown.path(), failure);
    if (animation < 0) return Outcome::failure(failure);
    // Each export starts from the pose a freshly loaded model shows: its animation at time 0.
    if (player) {
        if (player->animationCount() > 0) player->setAnimation(animation);
        kesto::app::poseModelAt(*player, shown.renderer(), 0);
    }

    const tavi::CameraController framed = camera;
    if (e.camera) camera.setPresetKeepTarget(*e.camera);
    if (e.settings.orthographic && e.settings.format != ExportFormat::Batch) camera.orthographic = true;

    session.exports().onProgress = [this, &progress](int done, int) {
        progress.currentFrames = done;
        printProgress(progress, false);
    };
    // A failed export sends a status line as well: the result says whether it wrote its files.
    const Outcome exported = session.exportShown(e.settings, appSettings, camera.viewProjection(1.0f), &camera);
    session.exports().onProgress = nullptr;
    camera = framed;

    // Another run's temporary file is its own to rename or remove: not counted, never touched.
    std::vector<std::string> added;
    for (const std::string& name : entriesOf(appSettings.exportDir))
        if (!mg_file_temporary_owner(name.c_str(), nullptr, 0, nullptr) && outEntries.insert(name).second)
            added.push_back(name);
    if (!exported) {
        std::error_code ec;
        for (const std::string& name : added) {
            fs::remove_all(fs::path(appSettings.exportDir) / name, ec);
            outEntries.erase(name);
        }
        return Outcome::failure("the export failed (the log above says why)");
    }
    for (const std::string& name : added) summary.written.push_back((fs::path(appSettings.exportDir) / name).string());
    return Outcome::ok();
}

void BatchRunner::printProgress(JobProgress& p, bool final) {
    if (!final && !terminal) return;
    const Clock::time_point now = Clock::now();
    if (!final && now - p.lastPrint < std::chrono::milliseconds(100)) return;
    p.lastPrint = now;
    const int done = final && !p.failed ? p.totalFrames : std::min(p.totalFrames, p.doneFrames + p.currentFrames);
    const int percent = p.totalFrames > 0 ? (int)((int64_t)done * 100 / p.totalFrames) : 100;
    std::fprintf(out, "%s[job %d of %d] line %d, %s: %3d%% of %d frame%s, %.1f s%s%s", terminal ? "\r\x1b[K" : "",
                 p.index, p.count, p.job->line, terminalText(loadDescription(*p.job)).c_str(), percent, p.totalFrames,
                 p.totalFrames == 1 ? "" : "s", secondsSince(p.start), final ? (p.failed ? ", failed" : ", done") : "",
                 final ? "\n" : "");
    std::fflush(out);
}

}  // namespace kesto::batch

/*
 * Turns rendered cells into animated image files, a few cells per call of step, while a worker
 * thread does the encoding. Cells collect in the clip; a full clip moves to the worker, and the
 * encoded file comes back through a small state block guarded by a mutex. Since a second encoding
 * starts only after the first has been collected, the files arrive in view order and match the
 * paths by index. The files are written once the last one is in.
 */
#include "core/AnimatedExportJob.h"

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "core/ExportDispatch.h"
#include "core/ExportNaming.h"
#include "core/ExportPose.h"
#include "core/GlStateGuard.h"
#include "util/AtomicFile.h"

namespace kesto::app {

namespace fs = std::filesystem;
using tavi::exporters::AnimatedFormat;
using tavi::exporters::AnimationFile;
using tavi::util::Outcome;

namespace {

// "<stem><ext>" for one untagged view, "<stem>_<tag><ext>" for each direction; when any is
// taken, the first "<stem>_N..." at which all are free, so that one export's files share a name.
std::vector<std::string> freePaths(const std::string& stem, const std::string& extension,
                                   const std::vector<AnimatedExportJob::View>& views) {
    NameSearch search{NameSearch::Form::Group, stem, false, {}, extension};
    for (const AnimatedExportJob::View& v : views) search.tags.push_back(v.tag);
    return chooseFree(search);
}

// Every file under a temporary name first, then all renamed into place; on any failure none
// stays under its name.
bool writeAllOrNone(const std::vector<std::string>& paths, const std::vector<AnimationFile>& files) {
    std::vector<std::unique_ptr<tavi::util::AtomicFile>> pending;
    for (size_t i = 0; i < paths.size(); ++i) {
        pending.push_back(std::make_unique<tavi::util::AtomicFile>());
        if (!pending.back()->open(paths[i]) || !pending.back()->write(files[i].bytes.data(), files[i].bytes.size()))
            return false;
    }
    // Commits run in order: if the third of three fails, the first two already have their final
    // names and are removed again.
    for (size_t i = 0; i < pending.size(); ++i) {
        if (pending[i]->commit()) continue;
        std::error_code ec;
        for (size_t j = 0; j < i; ++j) fs::remove(paths[j], ec);
        return false;
    }
    return true;
}

// Said in the status line when the file plays longer than the clip.
std::string lengthenedNote(const AnimationFile& file, AnimatedFormat format) {
    // A GIF counts time in units of 10 ms, so a difference of up to 5 ms is taken as rounding. A
    // 1000 ms clip of 60 frames held at 20 ms each plays for 1200 ms and gets the note.
    if (file.playedMs <= file.clipMs + (format == AnimatedFormat::Gif ? 5u : 0u)) return {};
    char note[160];
    std::snprintf(note, sizeof note, " (frames held at the shortest %s plays, %s: one pass takes %.2f s, not %.2f s)",
                  tavi::exporters::animatedFormatName(format), format == AnimatedFormat::Gif ? "0.02 s" : "1 ms",
                  file.playedMs / 1000.0, file.clipMs / 1000.0);
    return note;
}

}  // namespace

// The mutex guards done and file. The job and the task each hold a shared pointer to this block,
// so whichever lets go last frees it.
struct AnimatedExportJob::Encoding {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    AnimationFile file;
};

AnimatedExportJob::AnimatedExportJob(ExportHandler& h, Plan p) : ExportJob(h), plan(std::move(p)) {
    // Chosen once: a program that plans its names ahead (the batch tool's workers) answers each
    // export's search once.
    paths = freePaths(plan.stem, tavi::exporters::animatedExtension(plan.options.format), plan.views);
    targetPath = paths.front();
}

std::string AnimatedExportJob::activity() const {
    if (next < unitsTotal()) return "Rendering cells";
    return std::string("Encoding the ") + tavi::exporters::animatedFormatName(plan.options.format);
}

// True also means that there is nothing to collect or that the worker is still busy; callers tell
// these apart by looking at the encoding pointer.
bool AnimatedExportJob::collectEncoded() {
    if (!encoding) return true;
    {
        std::lock_guard<std::mutex> lock(encoding->mutex);
        if (!encoding->done) return true;
        files.push_back(std::move(encoding->file));
    }
    // Runs after the lock's scope has ended, because this may destroy the mutex.
    encoding.reset();
    return !files.back().bytes.empty();
}

void AnimatedExportJob::encodeView() {
    encoding = std::make_shared<Encoding>();
    auto frames = std::make_shared<tavi::exporters::AnimationFrames>(std::move(clip));
    // A moved-from clip has no guaranteed content, and step decides what to do next by whether
    // clip.rgba is empty.
    clip = {};
    // The task captures no pointer to the job, only shared state and a copy of the options, so it
    // can finish after a cancel.
    handler.workerPool()->submit([state = encoding, frames, options = plan.options] {
        AnimationFile file = tavi::exporters::encodeAnimation(*frames, options);
        std::lock_guard<std::mutex> lock(state->mutex);
        state->file = std::move(file);
        state->done = true;
        state->changed.notify_all();
    });
}

void AnimatedExportJob::awaitWorkers() {
    if (!encoding) return;
    std::unique_lock<std::mutex> lock(encoding->mutex);
    // Testing done under the lock covers a worker that finished before this wait began. The file
    // itself is left for the next collectEncoded.
    encoding->changed.wait(lock, [this] { return encoding->done; });
}

Outcome AnimatedExportJob::step(int cells) {
    if (finished()) return result();
    if (!collectEncoded()) return fail("could not encode the animation");  // logged by the encoder
    const int total = unitsTotal();
    // A position on a view boundary is ambiguous: the clip is empty when the next view has yet to
    // start, and full when the last one still waits for the worker.
    const bool viewWaiting = !clip.rgba.empty() && next % plan.frames == 0;  // drawn, not yet encoding
    if (viewWaiting && !encoding) encodeView();
    // Must start out as a success, since the loop below runs only while it is one.
    Outcome rendered;
    // True at the start of a view with an empty clip, or inside a view with a begun one. A full
    // clip that is still waiting fails the test, so its frames are not overwritten.
    if (next < total && clip.rgba.empty() == (next % plan.frames == 0)) {
        GlStateGuard glState;
        PoseSnapshot pose(plan.player, plan.renderer);
        for (int n = 0; n < cells && next < total && rendered; ++n) {
            const int frame = next % plan.frames;
            if (frame == 0) {
                clip.width = clip.height = plan.cellSize;
                clip.durationsMs = tavi::exporters::frameDurationsMs(plan.frames, plan.durationMs);
                clip.rgba.resize((size_t)plan.frames);
            }
            pose.poseAt(frameTimeMs(frame, plan.frames, plan.durationMs));
            // Cells run view by view: with 8 frames per view, cell 11 is frame 3 of view 1.
            const mg_mat4& viewProjection = plan.views[(size_t)(next / plan.frames)].viewProjection;
            rendered = handler.spriteExporter.renderCell(plan.cellSize, viewProjection, plan.draw,
                                                         clip.rgba[(size_t)frame], plan.supersample);
            if (!rendered) break;
            handler.progress(++next, total);
            if (next % plan.frames != 0) continue;
            // The full clip stays where it is, and a later step hands it over through viewWaiting.
            if (encoding) break;  // this view waits for the one before it
            encodeView();
        }
        pose.restore();
    }
    if (!rendered) return fail(rendered.message());  // logged where it failed
    if (!collectEncoded()) return fail("could not encode the animation");
    // All three tests are needed: after the last cell is drawn, its view may still be waiting in
    // the clip or running on the worker.
    if (next == total && clip.rgba.empty() && !encoding) return writeFiles();
    return Outcome::ok();
}

// Does not wait for a running encoding. The written list is filled only after a successful write,
// so before that no file is removed.
void AnimatedExportJob::cancel() {
    std::error_code ec;
    for (const std::string& path : written) fs::remove(path, ec);
    written.clear();
    clip = {};
    files.clear();
    stopCancelled();
}

Outcome AnimatedExportJob::writeFiles() {
    const AnimatedFormat format = plan.options.format;
    if (!writeAllOrNone(paths, files)) {
        handler.log.error("Failed to write animated %s: %s", tavi::exporters::animatedFormatName(format),
                          paths[0].c_str());
        return fail("could not write the file");
    }
    written = paths;
    const std::string name = tavi::exporters::animatedFormatName(format);
    handler.log.info("Animated %s exported: %s (%dx%d, %d frames, %zu file%s)", name.c_str(), paths[0].c_str(),
                     plan.cellSize, plan.cellSize, plan.frames, paths.size(), paths.size() == 1 ? "" : "s");
    const std::string more =
        paths.size() > 1 ? " and " + std::to_string(paths.size() - 1) + " more, one per direction" : std::string();
    return succeed("Exported " + name, paths[0], more + lengthenedNote(files[0], format));
}

}  // namespace kesto::app

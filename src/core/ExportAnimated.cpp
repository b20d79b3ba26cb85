// The animated export of the dispatcher: the cells a strip of the same settings holds (same
// frame times, camera, supersampling, straight alpha), from the current view or from each
// direction of a spritesheet, each view encoded into one animated WebP or GIF that lasts the
// strip's durations. All the files of one export are written under temporary names and
// renamed together, so that a failure leaves none of them.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "core/ExportDispatch.h"
#include "core/ExportNaming.h"
#include "core/ExportPose.h"
#include "core/ShownModel.h"
#include "engine/AnimationPlayer.h"
#include "exporters/AnimatedImage.h"
#include "util/AtomicFile.h"

namespace kesto::app {

namespace fs = std::filesystem;
using kesto::ui::AnimatedType;
using kesto::ui::ExportSettings;
using tavi::exporters::AnimatedFormat;
using tavi::exporters::AnimationFile;
using tavi::exporters::AnimationFrames;
using tavi::util::Outcome;

namespace {

struct AnimatedView {
    std::string tag;  // direction of a sheet row; empty for the current view
    mg_mat4 viewProjection;
};

// "<stem><ext>" for one untagged view, "<stem>_<tag><ext>" for each direction; when any is
// taken, the first "<stem>_N..." at which all are free, so that one export's files share a name.
std::vector<std::string> freePaths(const std::string& stem, const std::string& extension,
                                   const std::vector<AnimatedView>& views) {
    NameSearch search{NameSearch::Form::Group, stem, false, {}, extension};
    for (const AnimatedView& v : views) search.tags.push_back(v.tag);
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
    for (size_t i = 0; i < pending.size(); ++i) {
        if (pending[i]->commit()) continue;
        std::error_code ec;
        for (size_t j = 0; j < i; ++j) fs::remove(paths[j], ec);
        return false;
    }
    return true;
}

// The current view, or each direction of a sheet with the sheet's camera style and projection;
// the camera is left as it was. None when directions are asked for without a camera.
std::vector<AnimatedView> animatedViews(const ExportSettings& settings, const mg_mat4& current,
                                        tavi::CameraController* camera) {
    if (settings.animatedDirections <= 1) return {{std::string(), current}};
    std::vector<AnimatedView> views;
    if (!camera) return views;
    const tavi::CameraController saved = *camera;
    for (tavi::CameraPresetType preset :
         ExportHandler::batchDirections(settings.isometric, settings.animatedDirections)) {
        camera->setPresetKeepTarget(preset);
        if (settings.orthographic) camera->orthographic = true;
        views.push_back({directionTag(preset), camera->viewProjection(1.0f)});
    }
    *camera = saved;
    return views;
}

// "_<animation>" as the file names carry it; "_anim" for a model without animation names.
std::string animationSuffix(const tavi::AnimationPlayer& player) {
    const std::string name = player.animIndex >= 0 ? player.animationName(player.animIndex) : std::string();
    return name.empty() ? std::string("_anim") : "_" + safeNamePart(name);
}

// Said in the status line when the file plays longer than the clip.
std::string lengthenedNote(const AnimationFile& file, AnimatedFormat format) {
    if (file.playedMs <= file.clipMs + (format == AnimatedFormat::Gif ? 5u : 0u)) return {};
    char note[160];
    std::snprintf(note, sizeof note, " (frames held at the shortest %s plays, %s: one pass takes %.2f s, not %.2f s)",
                  tavi::exporters::animatedFormatName(format), format == AnimatedFormat::Gif ? "0.02 s" : "1 ms",
                  file.playedMs / 1000.0, file.clipMs / 1000.0);
    return note;
}

}  // namespace

Outcome ExportHandler::exportAnimated(const ExportSettings& settings, const ShownModel& shown, const std::string& dir,
                                      const std::string& base, const mg_mat4& viewProjection,
                                      tavi::CameraController* camera) {
    tavi::AnimationPlayer* player = shown.player();
    if (!player) {
        log.error("No animation player for animated export");
        return failed("no animation player");
    }
    const std::vector<AnimatedView> views = animatedViews(settings, viewProjection, camera);
    if (views.empty()) {
        log.error("No camera available for animated export by direction");
        return failed("no camera");
    }
    const int frames = settings.frames, cell = settings.cellSize;
    // Every frame is held at once: the pixel limit counts them all, as a strip of them.
    if (const Outcome fits = spriteExporter.checkImageSize(cell, (int64_t)cell * frames); !fits)
        return failed(fits.message());

    const AnimatedFormat format =
        settings.animatedType == AnimatedType::Gif ? AnimatedFormat::Gif : AnimatedFormat::WebP;
    tavi::exporters::AnimationOptions options;
    options.format = format;
    options.loopCount = settings.loopCount;
    options.dither = settings.gifDither ? tavi::exporters::Dither::Ordered : tavi::exporters::Dither::None;
    const uint32_t duration = stripDurationMs(*player);
    const tavi::exporters::DrawCallback draw = makeDrawCallback(shown);
    const int total = (int)views.size() * frames;

    std::vector<AnimationFile> files;
    PoseSnapshot pose(player, shown.renderer());
    Outcome rendered;
    for (size_t v = 0; v < views.size() && rendered; ++v) {
        AnimationFrames clip;
        clip.width = clip.height = cell;
        clip.durationsMs = tavi::exporters::frameDurationsMs(frames, duration);
        clip.rgba.resize((size_t)frames);
        for (int i = 0; i < frames && rendered; ++i) {
            pose.poseAt(frameTimeMs(i, frames, duration));
            rendered = spriteExporter.renderCell(cell, views[v].viewProjection, draw, clip.rgba[(size_t)i],
                                                 settings.supersample);
            if (rendered) progress((int)v * frames + i + 1, total);
        }
        if (rendered) files.push_back(tavi::exporters::encodeAnimation(clip, options));
        if (rendered && files.back().bytes.empty()) rendered = Outcome::failure("could not encode the animation");
    }
    pose.restore();
    if (!rendered) return failed(rendered.message());  // logged where it failed

    const std::vector<std::string> paths =
        freePaths(dir + "/" + base + animationSuffix(*player), tavi::exporters::animatedExtension(format), views);
    if (!writeAllOrNone(paths, files)) {
        log.error("Failed to write animated %s: %s", tavi::exporters::animatedFormatName(format), paths[0].c_str());
        return failed("could not write the file");
    }
    const std::string name = tavi::exporters::animatedFormatName(format);
    log.info("Animated %s exported: %s (%dx%d, %d frames, %zu file%s)", name.c_str(), paths[0].c_str(), cell, cell,
             frames, paths.size(), paths.size() == 1 ? "" : "s");
    const std::string more =
        paths.size() > 1 ? " and " + std::to_string(paths.size() - 1) + " more, one per direction" : std::string();
    return done("Exported " + name, paths[0], more + lengthenedNote(files[0], format));
}

}  // namespace kesto::app

// The 3D exports of the dispatcher, each planned as a ModelExportJob: its phases read the shown
// model into the exporter's value (an OBJ's texts and textures, a glTF document a phase at a
// time, an IMR model), its write puts that value on disk. What the phases take from the scene
// (attachments, a character's skin atlas, the scale) is gathered when the job is planned.
#include <cmath>
#include <filesystem>
#include <memory>
#include <system_error>

#include "core/ExportDispatch.h"
#include "core/ExportNaming.h"
#include "core/ModelExportJob.h"
#include "core/ShownModel.h"
#include "engine/AnimationPlayer.h"
#include "engine/M2Model.h"
#include "engine/ModelRenderer.h"
#include "exporters/GltfExporter.h"
#include "imr/ImrModel.h"

namespace kesto::app {

namespace fs = std::filesystem;
using kesto::ui::ExportFormat;
using kesto::ui::ExportSettings;
using tavi::util::Outcome;

namespace {

// The panel's Scale as the exporters take it: 1 for a value that is no positive size.
float exportScale(const ExportSettings& settings) {
    // Infinity would pass the s > 0 test, so isfinite has to catch it; NaN fails both. A scale of
    // 0.5 is kept, while 0, -2, NaN and infinity each give 1.
    const float s = settings.scale;
    return std::isfinite(s) && s > 0.0f ? s : 1.0f;
}

// A fresh folder for the export's files, made now; what discards the export removes it again,
// with the files in it once they were written.
std::string freshFolder(const std::string& dir, const std::string& base) {
    // Only the folder name is made unique. The files inside keep the plain base, so the main file
    // is named the same whatever name the folder got.
    const std::string folder = uniqueDir(dir + "/" + base);
    std::error_code ec;
    fs::create_directories(folder, ec);  // a failure shows up as the exporter's failed write
    return folder;
}

// Builds the clean-up a plan carries, called with whether the files were written. The path is
// captured by value because the callback outlives the planning call. Errors end in a local
// error_code, so a folder that cannot be removed simply stays and nobody is told.
std::function<void(bool)> discardFolder(const std::string& folder) {
    return [folder](bool written) {
        std::error_code ec;
        // Only the written case deletes contents. Otherwise the folder goes only when it is empty,
        // so anything found in it is left alone.
        if (written)
            fs::remove_all(folder, ec);
        else if (fs::is_directory(folder, ec) && fs::is_empty(folder, ec))
            fs::remove(folder, ec);
    };
}

// The counterpart for exports that are a single file. With written false it touches nothing, so a
// file that turned up at the path in the meantime is not deleted.
std::function<void(bool)> discardFile(const std::string& path) {
    return [path](bool written) {
        std::error_code ec;
        if (written) fs::remove(path, ec);
    };
}

}  // namespace

std::unique_ptr<ExportJob> ExportHandler::planObj(const ExportSettings& settings, const ShownModel& shown,
                                                  const std::string& dir, const std::string& base) {
    const tavi::ModelRenderer* renderer = shown.renderer();
    if (!renderer || !renderer->isLoaded()) {
        log.error("No renderer for OBJ export");
        return refusedJob("no model shown");
    }
    // Made only after the renderer check, so a refused export leaves no empty folder behind.
    const std::string folder = freshFolder(dir, base);
    // Filled by the phase and read by the write. Both closures hold the shared_ptr, so the value
    // outlives this function and is freed with the last of them.
    auto files = std::make_shared<tavi::exporters::ObjFiles>();
    ModelExportJob::Plan plan;
    plan.path = folder + "/" + base + ".obj";
    plan.successWhat = "Exported OBJ";
    // A character's body material is written from the CPU copy of the skin it shows.
    plan.phases.push_back({"Reading meshes and textures",
                           [files, folder, base, renderer, attachments = objAttachments(shown),
                            atlas = characterAtlas(shown), scale = exportScale(settings)] {
                               // The attachments, atlas and scale in the capture list were
                               // evaluated during planning, but the renderer is a borrowed pointer
                               // that is read only now, so it must still be alive when this phase
                               // runs. The atlas argument points into the closure's own optional,
                               // or is null when there is no atlas.
                               return tavi::exporters::ObjExporter().prepare(
                                   folder, base, *renderer, attachments, atlas ? &*atlas : nullptr, scale, *files);
                           }});
    plan.write = [files] { return tavi::exporters::ObjExporter().write(*files); };
    plan.discard = discardFolder(folder);
    return std::make_unique<ModelExportJob>(*this, std::move(plan));
}

std::unique_ptr<ExportJob> ExportHandler::planGltf(const ExportSettings& settings, const ShownModel& shown,
                                                   const std::string& dir, const std::string& base) {
    const tavi::M2Model* model = shown.model();
    const tavi::ModelRenderer* renderer = shown.renderer();
    if (!model || !renderer) {
        log.error("No M2 model for glTF export");
        return refusedJob("no model shown");
    }
    using tavi::exporters::GltfMode;
    // Any format other than the two named here falls through to Static.
    const GltfMode mode = settings.format == ExportFormat::GltfAnimated   ? GltfMode::Animated
                          : settings.format == ExportFormat::GltfAnimOnly ? GltfMode::AnimationOnly
                                                                          : GltfMode::Static;
    tavi::exporters::GltfExportOptions options;
    options.allAnimations = settings.gltfAllAnimations;
    options.attachments = gltfAttachments(shown);
    options.scale = exportScale(settings);
    // A character's body skin (replaceable texture 1) is written from the CPU copy it shows.
    if (std::optional<tavi::exporters::CpuTextureImage> atlas = characterAtlas(shown))
        options.replaceableImages[1] = {atlas->width, atlas->height, std::move(atlas->rgba)};
    const std::string folder = freshFolder(dir, base);
    auto build = std::make_shared<tavi::exporters::GltfBuild>();
    // begin has to run before phases() and phaseName() are asked below. Its failure becomes a
    // refused job that carries begin's own message.
    if (const Outcome begun = build->begin(folder, base, *model, *renderer, shown.player(), mode, options); !begun) {
        // No ModelExportJob exists yet to call the discard, so it is called by hand. Passing false
        // removes the fresh folder only if it is still empty.
        discardFolder(folder)(false);
        return refusedJob(begun.message());
    }
    ModelExportJob::Plan plan;
    plan.path = folder + "/" + base + ".gltf";
    plan.successWhat = "Exported glTF";
    // One plan entry for each build phase. The closures do not capture i: each call advances the
    // same shared build, so an entry does the work its name announces only if the entries run once
    // each and in this order.
    for (int i = 0; i < build->phases(); ++i)
        plan.phases.push_back({build->phaseName(i), [build] {
                                   // The phase reports ok in every case, so a failed glTF export
                                   // has to show up in begin or in write.
                                   build->step();
                                   return Outcome::ok();
                               }});
    plan.write = [build] { return build->write(); };
    plan.discard = discardFolder(folder);
    return std::make_unique<ModelExportJob>(*this, std::move(plan));
}

std::unique_ptr<ExportJob> ExportHandler::planImr(const ShownModel& shown, const std::string& dir,
                                                  const std::string& base, bool staticPose) {
    const tavi::M2Model* model = shown.model();
    const tavi::ModelRenderer* renderer = shown.renderer();
    if (!model || !renderer || !renderer->isLoaded()) {
        log.error("No model/renderer for IMR export");
        return refusedJob("no model shown");
    }
    // IMR is one file placed directly in dir, so here the file name itself is made unique and
    // discardFile is the matching clean-up.
    const std::string path = uniquePath(dir + "/" + base + ".imr");
    auto value = std::make_shared<imrcpp::Model>();
    ModelExportJob::Plan plan;
    plan.path = path;
    plan.successWhat = "Exported IMR";
    // A character's body material embeds the CPU copy of the skin it shows.
    plan.phases.push_back({"Reading meshes, textures and the animation",
                           [value, model, renderer, player = staticPose ? nullptr : shown.player(),
                            attachments = imrAttachments(shown), atlas = characterAtlas(shown)] {
                               // With staticPose the player is null even if the model has one.
                               // Model, renderer and player are borrowed and must live until this
                               // phase has run.
                               return tavi::exporters::ImrExporter().buildImr(*model, *renderer, player, attachments,
                                                                              atlas ? &*atlas : nullptr, *value);
                           }});
    // The last argument is false for the full model and true in the animation-only export below.
    plan.write = [value, path] { return tavi::exporters::ImrExporter().save(path, *value, false); };
    plan.discard = discardFile(path);
    return std::make_unique<ModelExportJob>(*this, std::move(plan));
}

// Needs only the model: no renderer is asked for, and a null player is accepted here and handed on
// to buildAnimOnly as null.
std::unique_ptr<ExportJob> ExportHandler::planImrAnimOnly(const ShownModel& shown, const std::string& dir,
                                                          const std::string& base) {
    const tavi::M2Model* model = shown.model();
    if (!model) {
        log.error("No model for IMR animation-only export");
        return refusedJob("no model shown");
    }
    const tavi::AnimationPlayer* player = shown.player();
    // The name is looked up only for a player with an index of 0 or above; otherwise the suffix is
    // empty and the file is named by base alone.
    const std::string suffix =
        player && player->animIndex >= 0 ? animationNameSuffix(player->animationName(player->animIndex)) : std::string();
    // The suffix is added before uniquePath, so the free name is sought for the whole of it: base
    // "wolf" with suffix "_Walk" starts from dir/wolf_Walk.imr.
    const std::string path = uniquePath(dir + "/" + base + suffix + ".imr");
    auto value = std::make_shared<imrcpp::Model>();
    ModelExportJob::Plan plan;
    plan.path = path;
    plan.successWhat = "Exported IMR (anim only)";
    // The file name was fixed above, but the player is read only when this phase runs. If its
    // animation changed in between, the name might no longer match the content.
    plan.phases.push_back({"Sampling the animation", [value, model, player] {
                               return tavi::exporters::ImrExporter().buildAnimOnly(*model, player, *value);
                           }});
    plan.write = [value, path] { return tavi::exporters::ImrExporter().save(path, *value, true); };
    plan.discard = discardFile(path);
    return std::make_unique<ModelExportJob>(*this, std::move(plan));
}

// The four export calls plan a job and run it at once; the temporary job lives until run() has
// returned its outcome by value. A refused job is already finished, so run() takes no step and
// returns the stored failure.
Outcome ExportHandler::exportObj(const ExportSettings& settings, const ShownModel& shown, const std::string& dir,
                                 const std::string& base) {
    return planObj(settings, shown, dir, base)->run();
}

Outcome ExportHandler::exportGltf(const ExportSettings& settings, const ShownModel& shown, const std::string& dir,
                                  const std::string& base) {
    return planGltf(settings, shown, dir, base)->run();
}

Outcome ExportHandler::exportImr(const ShownModel& shown, const std::string& dir, const std::string& base,
                                 bool staticPose) {
    return planImr(shown, dir, base, staticPose)->run();
}

Outcome ExportHandler::exportImrAnimOnly(const ShownModel& shown, const std::string& dir, const std::string& base) {
    return planImrAnimOnly(shown, dir, base)->run();
}

}  // namespace kesto::app

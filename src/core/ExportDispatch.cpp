#include "core/ExportDispatch.h"

#include <glad/gl.h>

#include <cmath>
#include <filesystem>
#include <system_error>

#include "character/CharacterModel.h"
#include "core/ExportFolder.h"
#include "core/ExportNaming.h"
#include "core/GlStateGuard.h"
#include "core/Settings.h"
#include "core/SpriteExportJob.h"
#include "core/ShownModel.h"
#include "engine/AnimationPlayer.h"
#include "engine/M2Model.h"
#include "engine/ModelRenderer.h"
#include "exporters/GltfExporter.h"

namespace kesto::app {

namespace fs = std::filesystem;
using kesto::ui::ExportFormat;
using kesto::ui::ExportSettings;
using tavi::CameraPresetType;
using tavi::util::Outcome;

namespace {

// The shown character's attachments that can be exported, in order, or none.
std::vector<const kesto::character::Attachment*> exportableAttachments(const kesto::core::ShownModel& shown) {
    std::vector<const kesto::character::Attachment*> taken;
    const kesto::character::CharacterModel* c = shown.character();
    if (!c) return taken;
    for (const auto& a : c->getAttachments().getAttachments())
        if (a && a->loaded && a->renderer && a->renderer->isLoaded()) taken.push_back(a.get());
    return taken;
}

// The panel's Scale as the exporters take it: 1 for a value that is no positive size.
float exportScale(const ExportSettings& settings) {
    const float s = settings.scale;
    return std::isfinite(s) && s > 0.0f ? s : 1.0f;
}

// A fresh export folder that a failed export left empty goes too: nothing of it stays.
void removeIfEmpty(const std::string& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec) && fs::is_empty(folder, ec)) fs::remove(folder, ec);
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] What the exports take from the shown model
//-----------------------------------------------------------------------------

tavi::exporters::DrawCallback ExportHandler::makeDrawCallback(const ShownModel& shown) {
    return [&shown](const mg_mat4& viewProjection) {
        glEnable(GL_DEPTH_TEST);
        if (tavi::IRenderable* renderable = shown.renderable()) renderable->draw(viewProjection);
    };
}

std::vector<CameraPresetType> ExportHandler::batchDirections(bool isometric, int directions) {
    using P = CameraPresetType;
    if (isometric) {
        if (directions == 8)
            return {P::IsometricE, P::IsometricSE, P::IsometricS, P::IsometricSW,
                    P::IsometricW, P::IsometricNW, P::IsometricN, P::IsometricNE};
        return {P::IsometricE, P::IsometricS, P::IsometricW, P::IsometricN};
    }
    if (directions == 8)
        return {P::Right, P::FrontRight, P::Front, P::FrontLeft, P::Left, P::BackLeft, P::Back, P::BackRight};
    return {P::Right, P::Front, P::Left, P::Back};
}

std::vector<tavi::exporters::AttachmentExportInfo> ExportHandler::objAttachments(const ShownModel& shown) {
    std::vector<tavi::exporters::AttachmentExportInfo> records;
    const std::vector<const kesto::character::Attachment*> taken = exportableAttachments(shown);
    for (size_t k = 0; k < taken.size(); ++k)
        records.push_back({taken[k]->renderer.get(), kesto::character::attachmentTransform(*taken[k], shown.boneStates()),
                           attachmentName(int(k), taken[k]->modelPath)});
    return records;
}

std::vector<tavi::exporters::GltfAttachment> ExportHandler::gltfAttachments(const ShownModel& shown) {
    std::vector<tavi::exporters::GltfAttachment> records;
    const std::vector<const kesto::character::Attachment*> taken = exportableAttachments(shown);
    for (size_t k = 0; k < taken.size(); ++k)
        records.push_back(
            {taken[k]->renderer.get(), taken[k]->bone, taken[k]->offset, attachmentName(int(k), taken[k]->modelPath)});
    return records;
}

std::vector<tavi::exporters::ImrAttachmentInfo> ExportHandler::imrAttachments(const ShownModel& shown) {
    std::vector<tavi::exporters::ImrAttachmentInfo> records;
    const std::vector<const kesto::character::Attachment*> taken = exportableAttachments(shown);
    for (size_t k = 0; k < taken.size(); ++k)
        records.push_back(
            {taken[k]->renderer.get(), taken[k]->bone, taken[k]->offset, attachmentName(int(k), taken[k]->modelPath)});
    return records;
}

std::optional<tavi::exporters::CpuTextureImage> ExportHandler::characterAtlas(const ShownModel& shown) {
    const kesto::character::CharacterModel* c = shown.character();
    if (!c || !c->getSkinTexture()) return std::nullopt;
    const kesto::character::CharacterModel::SkinImage skin = c->skinImage();
    if (!skin.rgba) return std::nullopt;
    return tavi::exporters::CpuTextureImage{c->getSkinTexture()->texture.id, skin.width, skin.height,
                                            {skin.rgba, skin.rgba + size_t(skin.width) * size_t(skin.height) * 4}};
}

//-----------------------------------------------------------------------------
// [SECTION] Dispatch and status lines
//-----------------------------------------------------------------------------

void ExportHandler::status(const std::string& text) {
    if (onStatus) onStatus(text);
}

Outcome ExportHandler::done(const std::string& what, const std::string& path, const std::string& more) {
    writtenPath = path;
    status(what + ": " + path + more);
    return Outcome::ok();
}

Outcome ExportHandler::failed(const std::string& why) {
    status(why.empty() ? std::string("Export failed (see log)") : "Export failed: " + why + " (see log)");
    return Outcome::failure(why);
}

void ExportHandler::progress(int done, int total) {
    if (onProgress) onProgress(done, total);
}

bool ExportHandler::writeMetadata(const std::string& pngPath, const tavi::exporters::SheetMetadata& meta) {
    const std::string path = tavi::exporters::sheetMetadataPath(pngPath);
    if (tavi::exporters::writeSheetMetadata(path, meta)) return true;
    log.error("Failed to write sheet metadata: %s", path.c_str());
    return false;
}

Outcome ExportHandler::handleExport(const ExportSettings& settings, ShownModel& shown, const Settings& appSettings,
                                    const mg_mat4& viewProjection, tavi::CameraController* camera) {
    if (shown.empty()) {
        log.error("No model loaded for export");
        return failed("no model loaded");
    }
    writtenPath.clear();
    // Absolute, so that the status line tells where the files are wherever the viewer started.
    const std::string dir = absoluteExportPath(resolveOutputDir(shown.path(), appSettings));
    const std::string base = resolveBaseName(shown.path());
    std::error_code ec;
    fs::create_directories(dir, ec);  // a failure shows up as the exporter's failed write

    if (std::unique_ptr<SpriteExportJob> job = beginSpriteExport(settings, shown, appSettings, viewProjection, camera))
        return job->run();
    GlStateGuard glState;  // the offscreen exporters leave their own viewport behind
    switch (settings.format) {
        case ExportFormat::Animated: return exportAnimated(settings, shown, dir, base, viewProjection, camera);
        case ExportFormat::Obj: return exportObj(settings, shown, dir, base);
        case ExportFormat::GltfStatic:
        case ExportFormat::GltfAnimated:
        case ExportFormat::GltfAnimOnly: return exportGltf(settings, shown, dir, base);
        case ExportFormat::ImrFull: return exportImr(shown, dir, base, false);
        case ExportFormat::ImrStatic: return exportImr(shown, dir, base, true);
        case ExportFormat::ImrAnimOnly: return exportImrAnimOnly(shown, dir, base);
        default:
            log.info("Export format not yet implemented");
            return failed("format not available");
    }
}

//-----------------------------------------------------------------------------
// [SECTION] 3D exports
//-----------------------------------------------------------------------------

Outcome ExportHandler::exportObj(const ExportSettings& settings, const ShownModel& shown, const std::string& dir,
                                 const std::string& base) {
    const tavi::ModelRenderer* renderer = shown.renderer();
    if (!renderer || !renderer->isLoaded()) {
        log.error("No renderer for OBJ export");
        return failed("no model shown");
    }
    const std::vector<tavi::exporters::AttachmentExportInfo> attachments = objAttachments(shown);
    const std::string outputDir = uniqueDir(dir + "/" + base);
    std::error_code ec;
    fs::create_directories(outputDir, ec);  // a failure shows up as the exporter's failed write
    // A character's body material is written from the CPU copy of the skin it shows.
    const std::optional<tavi::exporters::CpuTextureImage> atlas = characterAtlas(shown);
    const Outcome written = tavi::exporters::ObjExporter().exportObj(outputDir, base, *renderer, attachments,
                                                                     atlas ? &*atlas : nullptr, exportScale(settings));
    if (!written) {
        removeIfEmpty(outputDir);
        return failed(written.message());
    }
    return done("Exported OBJ", outputDir + "/" + base + ".obj");
}

Outcome ExportHandler::exportGltf(const ExportSettings& settings, const ShownModel& shown, const std::string& dir,
                                  const std::string& base) {
    const tavi::M2Model* model = shown.model();
    const tavi::ModelRenderer* renderer = shown.renderer();
    if (!model || !renderer) {
        log.error("No M2 model for glTF export");
        return failed("no model shown");
    }
    using tavi::exporters::GltfMode;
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
    const std::string outputDir = uniqueDir(dir + "/" + base);
    std::error_code ec;
    fs::create_directories(outputDir, ec);  // a failure shows up as the exporter's failed write
    const Outcome written =
        tavi::exporters::GltfExporter().exportGltf(outputDir, base, *model, *renderer, shown.player(), mode, options);
    if (!written) {
        removeIfEmpty(outputDir);
        return failed(written.message());
    }
    return done("Exported glTF", outputDir + "/" + base + ".gltf");
}

Outcome ExportHandler::exportImr(const ShownModel& shown, const std::string& dir, const std::string& base,
                                 bool staticPose) {
    const tavi::M2Model* model = shown.model();
    const tavi::ModelRenderer* renderer = shown.renderer();
    if (!model || !renderer || !renderer->isLoaded()) {
        log.error("No model/renderer for IMR export");
        return failed("no model shown");
    }
    const std::vector<tavi::exporters::ImrAttachmentInfo> attachments = imrAttachments(shown);
    const std::string path = uniquePath(dir + "/" + base + ".imr");
    // A character's body material embeds the CPU copy of the skin it shows.
    const std::optional<tavi::exporters::CpuTextureImage> atlas = characterAtlas(shown);
    const Outcome written = tavi::exporters::ImrExporter().exportImr(
        path, *model, *renderer, staticPose ? nullptr : shown.player(), attachments, atlas ? &*atlas : nullptr);
    if (!written) return failed(written.message());
    return done("Exported IMR", path);
}

Outcome ExportHandler::exportImrAnimOnly(const ShownModel& shown, const std::string& dir, const std::string& base) {
    const tavi::M2Model* model = shown.model();
    if (!model) {
        log.error("No model for IMR animation-only export");
        return failed("no model shown");
    }
    const tavi::AnimationPlayer* player = shown.player();
    std::string suffix;
    if (player && player->animIndex >= 0) {
        const std::string name = player->animationName(player->animIndex);
        // The name comes from the client tables: made safe to stay one file name.
        suffix = name.empty() ? std::string("_anim") : "_" + safeNamePart(name);
    }
    const std::string path = uniquePath(dir + "/" + base + suffix + ".imr");
    const Outcome written = tavi::exporters::ImrExporter().exportAnimOnly(path, *model, player);
    if (!written) return failed(written.message());
    return done("Exported IMR (anim only)", path);
}

}  // namespace kesto::app

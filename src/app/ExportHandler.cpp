/*
 * Turns one request from the export panel into files on disk. handleExport picks the output folder
 * and base name, guards the GL state and hands over to the method for the chosen format, which
 * collects the renderer, player, attachments and skin atlas from the loader, finds an unused name
 * and calls the exporter. The strip and batch exports move the live player and renderer, and the
 * batch also the live camera, so they take a copy first and put it back before they return.
 * Results go out through onStatus and onProgress, and failures end in failed(), which yields the
 * false the caller returns.
 */
#include "app/ExportHandler.h"

#include <glad/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/ModelLoader.h"
#include "app/Settings.h"
#include "character/CharacterModel.h"
#include "engine/AnimationPlayer.h"
#include "engine/M2Model.h"
#include "engine/ModelRenderer.h"
#include "exporters/Utf8Text.h"

namespace kesto::app {

namespace fs = std::filesystem;
using kesto::ui::ExportFormat;
using kesto::ui::ExportSettings;
using tavi::CameraPresetType;

namespace {

constexpr uint32_t DEFAULT_DURATION_MS = 1000;  // strips of an animation without length
// Given when the image itself is already written: the export then counts as failed, yet its PNG
// stays on disk.
constexpr const char* METADATA_FAILURE = "could not write the frame description";

bool existsAt(const std::string& path) {
    // The error_code overload keeps a failed lookup from throwing in the middle of an export.
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));  // a dangling link is taken too
}

// The GL state an export changes besides what the exporters restore themselves.
class GlStateGuard {
public:
    // Needs the viewer's GL context to be current, here and in the destructor. The values are read
    // back from GL, so the guard must stand before the first call that changes them.
    GlStateGuard() {
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
        depthTest = glIsEnabled(GL_DEPTH_TEST);
    }
    // Runs on each way out of the scope that holds the guard, so a failed export gives the viewer
    // its viewport, clear colour and depth test back just as a successful one does.
    ~GlStateGuard() {
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
        if (depthTest)
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
    }
    // A copy would restore the same state a second time, possibly over changes made in between.
    GlStateGuard(const GlStateGuard&) = delete;
    GlStateGuard& operator=(const GlStateGuard&) = delete;

private:
    GLint viewport[4] = {};
    GLfloat clearColor[4] = {};
    GLboolean depthTest = GL_FALSE;
};

// The pose a 2D export moves through its frames, put back exactly as it was: the player's times
// (animation and global clock) and bones as they stood (even stale or never computed ones) and
// the renderer's skinned vertices and animation state. Re-evaluating at the old time would not
// restore a fractional time, nor vertices skinned from bones that the player no longer holds.
class PoseSnapshot {
public:
    // Either pointer may be null, and its half is then neither saved nor restored. Both are
    // borrowed and must outlive the snapshot. The vertices of all geosets are copied, so that the
    // restore needs no new skinning.
    PoseSnapshot(tavi::AnimationPlayer* player, tavi::ModelRenderer* renderer) : player(player), renderer(renderer) {
        if (player) {
            currentTime = player->currentTime;
            currentTimeMs = player->currentTimeMs;
            globalTime = player->globalTime;
            globalTimeMs = player->globalTimeMs;
            dirty = player->dirty;
            boneStates = player->boneStates;
        }
        if (renderer) {
            animIndex = renderer->animIndex;
            animTimeMs = renderer->animTimeMs;
            rendererGlobalTimeMs = renderer->globalTimeMs;
            vertices.reserve(renderer->geosets.size());
            for (const tavi::GeosetMesh& g : renderer->geosets) vertices.push_back(g.vertices);
        }
    }
    PoseSnapshot(const PoseSnapshot&) = delete;
    PoseSnapshot& operator=(const PoseSnapshot&) = delete;

    // The frame at `ms`. The global clock runs with the frame time (as the 3D exporters sample
    // it), so that tracks on global sequences move across the frames instead of standing where
    // the viewer's clock was.
    void poseAt(uint32_t ms) const {
        // The global clock is set first because poseModelAt evaluates the bones and then passes
        // player->globalTimeMs on to the renderer; set afterwards, both would still use the
        // previous frame's clock. Unlike the constructor and restore, this needs a player.
        player->globalTime = float(ms);
        player->globalTimeMs = ms;
        poseModelAt(*player, renderer, ms);
    }

    // Must be called by hand, since there is no destructor to do it; both users call it right
    // after their last frame, before they look at whether rendering succeeded. The fields are
    // written directly instead of through setCurrentTimeMs, which takes whole milliseconds only.
    void restore() {
        if (player) {
            player->currentTime = currentTime;
            player->currentTimeMs = currentTimeMs;
            player->globalTime = globalTime;
            player->globalTimeMs = globalTimeMs;
            player->dirty = dirty;
            player->boneStates = boneStates;
        }
        if (renderer) {
            renderer->setAnimState(animIndex, animTimeMs, rendererGlobalTimeMs);
            // Bounded by both counts, so a geoset list that changed in size since the snapshot is
            // not indexed past its end.
            for (size_t i = 0; i < vertices.size() && i < renderer->geosets.size(); ++i) {
                tavi::GeosetMesh& g = renderer->geosets[i];
                g.vertices = vertices[i];
                // The CPU copy is put back in any case; the mesh buffer is refreshed only where
                // one was uploaded, otherwise the screen would keep showing the last exported
                // frame.
                if (g.uploaded)
                    mg_mesh_update_vertices(&g.mesh, g.vertices.data(), (int)g.vertices.size(),
                                            (int)sizeof(tavi::GpuVertex));
            }
        }
    }

private:
    tavi::AnimationPlayer* player;
    tavi::ModelRenderer* renderer;
    float currentTime = 0.0f;
    uint32_t currentTimeMs = 0;
    float globalTime = 0.0f;
    uint32_t globalTimeMs = 0;
    bool dirty = true;
    std::vector<tavi::BoneState> boneStates;
    int animIndex = 0;
    uint32_t animTimeMs = 0;
    uint32_t rendererGlobalTimeMs = 0;
    std::vector<std::vector<tavi::GpuVertex>> vertices;
};

// Frame i of n spread evenly over the animation: i * duration / n in whole ms, 0 below 2 frames.
uint32_t frameTimeMs(int frame, int frames, uint32_t durationMs) {
    if (frames < 2) return 0;
    // The product is taken in 64 bits, because frame times duration can pass 32 bits for long
    // animations. With 8 frames over 1000 ms, frame 3 falls at 375 and frame 7 at 875: the end
    // itself is never sampled, so a looping animation does not show its first pose twice.
    return (uint32_t)((uint64_t)frame * durationMs / (uint64_t)frames);
}

// The path when `free` accepts it, else the first accepted parent/stem_N.ext (N = 1, 2, ...).
template <typename Free>
std::string firstFreeVariant(const std::string& path, Free free) {
    if (free(path)) return path;
    const fs::path p(path);
    const std::string parent = p.parent_path().string();
    // "out/wolf.png" gives "out/wolf_1.png", then "out/wolf_2.png". A path without a parent gets
    // no slash, which would otherwise turn a relative name into one at the file system's root.
    const std::string prefix = (parent.empty() ? std::string() : parent + "/") + p.stem().string() + "_";
    const std::string extension = p.extension().string();
    for (unsigned long long n = 1;; ++n) {
        std::string candidate = prefix + std::to_string(n) + extension;
        if (free(candidate)) return candidate;
    }
}

// The frame times and the durations in the sheet's description both come from this one value, so
// they agree. An animation of length 0 exported with 8 frames is sampled each 125 ms.
uint32_t stripDurationMs(const tavi::AnimationPlayer& player) {
    const uint32_t d = player.animationDurationMs();
    return d == 0 ? DEFAULT_DURATION_MS : d;
}

}  // namespace

// The order matters: the time selects the pose, the bones are computed from it, and the vertices
// are skinned from those bones. The renderer gets the animation index and both clocks as the
// player holds them after the step. Without a renderer only the player moves. The global clock is
// left alone; a caller that wants it to follow sets it beforehand, as PoseSnapshot::poseAt does.
void poseModelAt(tavi::AnimationPlayer& player, tavi::ModelRenderer* renderer, uint32_t ms) {
    player.setCurrentTimeMs(ms);
    player.recalculateBones();
    if (renderer) {
        renderer->updateSkinning(player.boneStates);
        renderer->setAnimState(player.animIndex, player.currentTimeMs, player.globalTimeMs);
    }
}

namespace {

// `text` cut to at most `limit` bytes, before a UTF-8 sequence that would not fit whole (such a
// sequence is at most 4 bytes long, so at most 3 bytes more go).
std::string cutBeforeCharacter(std::string text, size_t limit) {
    if (text.size() <= limit) return text;
    // text[end] is the first byte to be dropped. If it continues a sequence, the cut would split a
    // character, so the end moves back to that character's lead byte. With a limit of 10 and a
    // three-byte character at bytes 8 to 10, it goes from 10 over 9 to 8, and 8 bytes remain.
    size_t end = limit;
    while (end + 3 > limit && end > 0 && ((unsigned char)text[end] & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

}  // namespace

// Makes text usable as part of one file name: "a/b:c" becomes "a_b_c". Multi-byte UTF-8 sequences
// pass unchanged, and each replaced byte becomes one underscore, so only the final cut shortens
// the text. Empty text and names made of dots come through as they are; safeFileStem deals with
// those.
std::string safeNamePart(std::string text) {
    for (size_t i = 0; i < text.size();) {
        const size_t length = tavi::exporters::utf8SequenceLength(text.data() + i, text.size() - i);
        if (length > 1) {
            i += length;
            continue;
        }
        char& c = text[i++];
        const unsigned char u = (unsigned char)c;
        // A length of 0 marks a byte that starts no usable sequence; it alone is replaced and the
        // scan resumes at the next byte. The control character test must come before strchr, which
        // would also find a zero byte, as the end of its list.
        if (length == 0 || u < 0x20 || u == 0x7F || std::strchr("/\\:*?\"<>|", c)) c = '_';
    }
    return cutBeforeCharacter(std::move(text), MAX_NAME_PART_BYTES);
}

// "World\\Wolf\\Wolf.m2" gives "Wolf". Archive paths use backslashes, which std::filesystem takes
// for ordinary characters on Linux, so without the conversion the whole path would count as the
// stem.
std::string safeFileStem(const std::string& modelPath) {
    std::string path = modelPath;
    for (char& c : path)
        if (c == '\\') c = '/';
    std::string stem = safeNamePart(fs::path(path).stem().string());
    // Joined to a folder, such a name would mean that folder or its parent instead of a new entry.
    if (stem.find_first_not_of('.') == std::string::npos) return "model";  // "", ".", ".." ...
    return stem;
}

// A loaded character goes before a plain model, and its three objects are taken together so that
// they belong to each other. The pointers are borrowed from the loader and any of them may be
// null; the callers test those they need.
ExportHandler::ActiveObjects ExportHandler::activeObjects(ModelLoader& loader) {
    if (kesto::character::CharacterModel* c = loader.character.get(); c && c->isLoaded())
        return {c->getModel(), c->getRenderer(), c->getPlayer()};
    return {loader.model.get(), loader.renderer.get(), loader.animPlayer.get()};
}

// A configured folder is used as it stands, with no subfolder per model. Without one the result is
// relative to the working directory, such as "exports/Wolf".
std::string ExportHandler::resolveOutputDir(const std::string& modelPath, const Settings& appSettings) {
    if (!appSettings.exportDir.empty()) return appSettings.exportDir;
    return "exports/" + (modelPath.empty() ? std::string("unknown") : safeFileStem(modelPath));
}

// Never empty, so the callers can append a suffix and extension directly. The fallback differs
// from that of the folder: with no model path the files are named "model" and lie in
// "exports/unknown".
std::string ExportHandler::resolveBaseName(const std::string& modelPath) {
    return modelPath.empty() ? std::string("model") : safeFileStem(modelPath);
}

// Only looks at the disk and reserves nothing: a second call before the file is written gives the
// same name.
std::string ExportHandler::uniquePath(const std::string& path) {
    return firstFreeVariant(path, [](const std::string& candidate) { return !existsAt(candidate); });
}

// The number goes after the whole name because a folder has no extension: "out/v1.2" becomes
// "out/v1.2_1", where uniquePath would make "out/v1_1.2".
std::string ExportHandler::uniqueDir(const std::string& path) {
    if (!existsAt(path)) return path;
    for (unsigned long long n = 1;; ++n) {
        std::string candidate = path + "_" + std::to_string(n);
        if (!existsAt(candidate)) return candidate;
    }
}

// The callback holds the loader by reference and must not outlive it. It asks for the renderable
// at each call, and draws nothing when there is none. The depth test it turns on is put back by
// the GlStateGuard in handleExport.
tavi::exporters::DrawCallback ExportHandler::makeDrawCallback(ModelLoader& loader) {
    return [&loader](const mg_mat4& viewProjection) {
        glEnable(GL_DEPTH_TEST);
        if (tavi::IRenderable* renderable = loader.activeRenderable()) renderable->draw(viewProjection);
    };
}

// The order of the list is the order of the batch sheet's rows, from the top, and also that of the
// direction tags in its description. Any count other than 8 gives four directions.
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

std::string ExportHandler::directionTag(CameraPresetType preset) {
    static const char* const COMPASS[8] = {"E", "SE", "S", "SW", "W", "NW", "N", "NE"};
    const float azimuth = tavi::CameraController::getPreset(preset).azimuth;
    // Rounds to the nearest eighth of a turn, then wraps into 0 to 7. The remainder of a negative
    // number is negative in C++, hence the added 8 and the second remainder: -90 degrees gives -2,
    // then 6, "N"; 360 gives 8, then 0, "E".
    const int octant = ((int)std::lround(azimuth / 45.0f) % 8 + 8) % 8;
    return COMPASS[octant];
}

// The image and its description must share one number, so a candidate counts as free only when
// both names are. If the PNG's name is free but an older description still has its name, the pair
// moves on to "_1" and the old file is kept.
std::string ExportHandler::uniqueSheetPath(const std::string& pngPath, bool withMetadata) {
    if (!withMetadata) return uniquePath(pngPath);
    return firstFreeVariant(pngPath, [](const std::string& candidate) {
        return !existsAt(candidate) && !existsAt(tavi::exporters::sheetMetadataPath(candidate));
    });
}

// The index stands before the stem, so two attachments with the same model still get different
// names, such as "attach_0_sword" and "attach_1_sword", even if the buffer cuts a long stem.
std::string ExportHandler::attachmentName(int k, const std::string& modelPath) {
    const std::string stem = modelPath.empty() ? std::string("unknown") : safeFileStem(modelPath);
    char name[128];
    std::snprintf(name, sizeof name, "attach_%d_%s", k, stem.c_str());
    return name;
}

mg_mat4 ExportHandler::attachmentTransform(const std::vector<tavi::BoneState>& bones, uint16_t bone, mg_vec3 offset) {
    // A bone index beyond the skeleton, or a bone not yet computed, counts as the identity, which
    // leaves the offset alone as the transform.
    const bool posed = bone < bones.size() && bones[bone].calculated;
    const mg_mat4 boneMatrix = posed ? bones[bone].matrix : mg_mat4_identity();
    return mg_mat4_mul(boneMatrix, mg_mat4_translate(offset));
}

// Character branch: when the loader holds a loaded character, walk its attachments in order,
// take those that are loaded and whose renderer reports loaded, and number them k = 0, 1, ...:
// {renderer, attachmentTransform(character's current bone states, bone, offset),
// attachmentName(k, modelPath)} for OBJ; {renderer, bone, offset, attachmentName(k, modelPath)}
// for IMR. A plain model has none.
namespace {

// The shown character's attachments that can be exported, in order, or none.
std::vector<const kesto::character::Attachment*> exportableAttachments(ModelLoader& loader) {
    // Shared by the OBJ and IMR records, so an attachment gets the same index in both formats. The
    // pointers are borrowed from the character and serve only while its attachments stay
    // unchanged.
    std::vector<const kesto::character::Attachment*> taken;
    const kesto::character::CharacterModel* c = loader.character.get();
    if (!c || !c->isLoaded()) return taken;
    for (const auto& a : c->getAttachments().getAttachments())
        if (a && a->loaded && a->renderer && a->renderer->isLoaded()) taken.push_back(a.get());
    return taken;
}

}  // namespace

std::vector<tavi::exporters::AttachmentExportInfo> ExportHandler::objAttachments(ModelLoader& loader) {
    std::vector<tavi::exporters::AttachmentExportInfo> records;
    const std::vector<const kesto::character::Attachment*> taken = exportableAttachments(loader);
    // Also guards the next line: the list is empty whenever the loader has no character, so past
    // this point loader.character is not null.
    if (taken.empty()) return records;
    const std::vector<tavi::BoneState>& bones = loader.character->boneStates();
    for (size_t k = 0; k < taken.size(); ++k)
        records.push_back({taken[k]->renderer.get(), attachmentTransform(bones, taken[k]->bone, taken[k]->offset),
                           attachmentName(int(k), taken[k]->modelPath)});
    return records;
}

// Unlike the OBJ records, which hold a finished matrix for the current pose, these pass the bone
// and the offset on separately, so no bone states are read here.
std::vector<tavi::exporters::ImrAttachmentInfo> ExportHandler::imrAttachments(ModelLoader& loader) {
    std::vector<tavi::exporters::ImrAttachmentInfo> records;
    const std::vector<const kesto::character::Attachment*> taken = exportableAttachments(loader);
    for (size_t k = 0; k < taken.size(); ++k)
        records.push_back(
            {taken[k]->renderer.get(), taken[k]->bone, taken[k]->offset, attachmentName(int(k), taken[k]->modelPath)});
    return records;
}

std::optional<tavi::exporters::CpuTextureImage> ExportHandler::characterAtlas(ModelLoader& loader) {
    const kesto::character::CharacterModel* c = loader.character.get();
    if (!c || !c->isLoaded() || !c->getSkinTexture()) return std::nullopt;
    const std::vector<uint8_t>& pixels = c->getCompositor().atlasPixels();
    const int size = kesto::character::TextureCompositor::ATLAS_SIZE;
    // The exporters are told the fixed atlas size, so the buffer must hold exactly that many
    // pixels of four bytes. Anything else, an empty buffer included, means no atlas, and the
    // export goes on without this copy.
    if (pixels.size() != size_t(size) * size_t(size) * 4) return std::nullopt;
    // The texture id goes along with the pixels, so that the image can be matched to the material
    // that uses that texture.
    return tavi::exporters::CpuTextureImage{c->getSkinTexture()->texture.id, size, size, pixels};
}

void ExportHandler::status(const std::string& text) {
    if (onStatus) onStatus(text);
}

// Always returns false, so that callers can report and leave in one statement. The message sends
// the user to the log, but nothing is logged here: the cause must have been logged before the
// call.
bool ExportHandler::failed(const std::string& why) {
    status(why.empty() ? std::string("Export failed (see log)") : "Export failed: " + why + " (see log)");
    return false;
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

// Runs the whole export before it returns, true only if all files were written. The camera may be
// null except for the batch format, which turns it. Since the model is tested first, a refused
// request does not create a folder.
bool ExportHandler::handleExport(const ExportSettings& settings, ModelLoader& loader, const Settings& appSettings,
                                 const mg_mat4& viewProjection, tavi::CameraController* camera) {
    if (!loader.hasModel()) {
        log.error("No model loaded for export");
        return failed("no model loaded");
    }
    const std::string dir = resolveOutputDir(loader.currentPath, appSettings);
    const std::string base = resolveBaseName(loader.currentPath);
    std::error_code ec;
    fs::create_directories(dir, ec);  // a failure shows up as the exporter's failed write

    GlStateGuard glState;  // the offscreen exporters leave their own viewport behind
    // The three glTF formats share one method, which reads settings.format again to choose its
    // mode; the two full IMR formats differ only in the last argument.
    switch (settings.format) {
        case ExportFormat::Png: return exportPng(settings, loader, dir, base, viewProjection);
        case ExportFormat::Strip: return exportSpriteStrip(settings, loader, dir, base, viewProjection);
        case ExportFormat::Batch:
            if (camera) return exportBatch(settings, loader, dir, base, *camera);
            log.error("No camera available for batch export");
            return failed("no camera");
        case ExportFormat::Obj: return exportObj(loader, dir, base);
        case ExportFormat::GltfStatic:
        case ExportFormat::GltfAnimated:
        case ExportFormat::GltfAnimOnly: return exportGltf(settings, loader, dir, base);
        case ExportFormat::ImrFull: return exportImr(loader, dir, base, false);
        case ExportFormat::ImrStatic: return exportImr(loader, dir, base, true);
        case ExportFormat::ImrAnimOnly: return exportImrAnimOnly(loader, dir, base);
        default:
            log.info("Export format not yet implemented");
            return failed("format not available");
    }
}

// Draws the model as it stands, from the view passed in. Neither pose nor camera is moved, so no
// snapshot is needed.
bool ExportHandler::exportPng(const ExportSettings& settings, ModelLoader& loader, const std::string& dir,
                              const std::string& base, const mg_mat4& viewProjection) {
    const std::string path = uniquePath(dir + "/" + base + ".png");
    const tavi::util::Outcome done = spriteExporter.exportPng(path, settings.cellSize, viewProjection,
                                                              makeDrawCallback(loader), settings.supersample);
    if (!done) return failed(done.message());
    status("Exported: " + path);
    return true;
}

bool ExportHandler::exportSpriteStrip(const ExportSettings& settings, ModelLoader& loader, const std::string& dir,
                                      const std::string& base, const mg_mat4& viewProjection) {
    tavi::AnimationPlayer* player = loader.activeAnimPlayer();
    if (!player) {
        log.error("No animation player for strip export");
        return failed("no animation player");
    }
    // Must be taken before the exporter runs, since the first onFrame call already changes the
    // player and the renderer.
    PoseSnapshot pose(player, activeObjects(loader).renderer);
    const uint32_t duration = stripDurationMs(*player);
    const int frames = settings.frames;
    const bool withMetadata = settings.writeSheetMetadata;
    const std::string path = uniqueSheetPath(dir + "/" + base + "_strip.png", withMetadata);
    // Called by the sprite exporter with the frame's index, to pose the model for that cell. The
    // progress reported here is the number of frames before this one; the full count follows only
    // after the file is written.
    const auto onFrame = [this, &pose, frames, duration](int i) {
        progress(i, frames);
        pose.poseAt(frameTimeMs(i, frames, duration));
    };
    const tavi::util::Outcome done = spriteExporter.exportStrip(path, settings.cellSize, frames, settings.gridLayout,
                                                                viewProjection, onFrame, makeDrawCallback(loader),
                                                                settings.supersample);
    const std::string animation = player->animationName(player->animIndex);
    pose.restore();
    if (!done) return failed(done.message());
    progress(frames, frames);
    if (withMetadata) {
        // The columns come from the exporter's own rule, so the description matches the image.
        // Rows are rounded up to take in a part-filled last one: 10 frames in 4 columns need (10 +
        // 3) / 4 = 3 rows.
        const int columns = tavi::exporters::SpriteExporter::stripColumns(frames, settings.gridLayout);
        const int rows = (frames + columns - 1) / columns;
        if (!writeMetadata(path, tavi::exporters::gridSheetMetadata(
                                     fs::path(path).filename().string(), settings.cellSize, columns, rows, {animation},
                                     frames, tavi::exporters::frameDurationsMs(frames, duration))))
            return failed(METADATA_FAILURE);
    }
    status("Exported: " + path);
    return true;
}

// Makes one sheet with a row for each direction and a column for each frame. The live camera and
// model are moved through all cells, then put back, and only after that is the sheet written.
bool ExportHandler::exportBatch(const ExportSettings& settings, ModelLoader& loader, const std::string& dir,
                                const std::string& base, tavi::CameraController& camera) {
    tavi::AnimationPlayer* player = loader.activeAnimPlayer();
    if (!player) {
        log.error("No animation player for batch export");
        return failed("no animation player");
    }
    const std::vector<CameraPresetType> directions = batchDirections(settings.isometric, settings.directions);
    const int rows = (int)directions.size();
    const int frames = settings.frames;
    const int cell = settings.cellSize;
    // Refused before anything is allocated or moved: the panel's largest sheet is 17 GB.
    if (const tavi::util::Outcome fits = spriteExporter.checkImageSize((int64_t)frames * cell, (int64_t)rows * cell);
        !fits)
        return failed(fits.message());
    const int width = frames * cell, height = rows * cell;

    std::vector<uint8_t> sheet((size_t)width * (size_t)height * 4, 0);
    std::vector<uint8_t> scratch((size_t)cell * (size_t)cell * 4);
    // A copy of the whole camera, because the presets below act on the viewer's own one.
    const tavi::CameraController savedCamera = camera;
    PoseSnapshot pose(player, activeObjects(loader).renderer);
    const uint32_t duration = stripDurationMs(*player);
    const tavi::exporters::DrawCallback draw = makeDrawCallback(loader);

    // Starts out as a success, which the loop conditions rely on. The first cell that fails ends
    // all the loops and keeps its reason for the status line.
    tavi::util::Outcome rendered;
    const size_t cellStride = (size_t)cell * 4, sheetStride = (size_t)width * 4;
    for (int d = 0; d < rows && rendered; ++d) {
        camera.setPresetKeepTarget(directions[(size_t)d]);
        // Only ever switches to orthographic; when the setting is off, the preset's own projection
        // stays. It must follow the preset and come before the matrix is taken.
        if (settings.orthographic) camera.orthographic = true;
        const mg_mat4 viewProjection = camera.viewProjection(1.0f);
        for (int j = 0; j < frames && rendered; ++j) {
            pose.poseAt(frameTimeMs(j, frames, duration));
            rendered = spriteExporter.renderCell(cell, viewProjection, draw, scratch, settings.supersample);
            // x0 counts bytes and y0 counts pixel rows. With 64-pixel cells and 8 frames,
            // direction 1 and frame 2 give x0 = 512 and y0 = 64; at 2048 bytes a row the cell
            // starts at byte 64 * 2048 + 512 = 131584.
            const size_t x0 = (size_t)j * cellStride, y0 = (size_t)d * (size_t)cell;
            for (int r = 0; r < cell && rendered; ++r)
                std::memcpy(sheet.data() + (y0 + (size_t)r) * sheetStride + x0, scratch.data() + (size_t)r * cellStride,
                            cellStride);
            // Counts cells across all rows: with 4 directions of 8 frames, direction 1 and frame 2
            // report 11 of 32.
            if (rendered) progress(d * frames + j + 1, rows * frames);
        }
    }
    // Done before the result is tested, so a failed cell too leaves the viewer's camera and pose
    // as they were.
    camera = savedCamera;
    pose.restore();
    if (!rendered) return failed(rendered.message());  // the sprite exporter logged why

    const bool withMetadata = settings.writeSheetMetadata;
    const std::string path = uniqueSheetPath(dir + "/" + base + "_batch.png", withMetadata);
    if (const tavi::util::Outcome written = spriteExporter.writePng(path, width, height, sheet); !written)
        return failed(written.message());
    if (withMetadata) {
        // One tag for each row, in row order, all with the same frame durations, since each
        // direction shows the same animation.
        std::vector<std::string> tags;
        for (CameraPresetType preset : directions) tags.push_back(directionTag(preset));
        const std::vector<uint32_t> durations = tavi::exporters::frameDurationsMs(frames, duration);
        if (!writeMetadata(path, tavi::exporters::gridSheetMetadata(fs::path(path).filename().string(), cell, frames,
                                                                    rows, tags, frames, durations)))
            return failed(METADATA_FAILURE);
    }
    status("Exported batch: " + path);
    return true;
}

bool ExportHandler::exportObj(ModelLoader& loader, const std::string& dir, const std::string& base) {
    const tavi::ModelRenderer* renderer = activeObjects(loader).renderer;
    if (!renderer || !renderer->isLoaded()) {
        log.error("No renderer for OBJ export");
        return failed("no model shown");
    }
    const std::vector<tavi::exporters::AttachmentExportInfo> attachments = objAttachments(loader);
    // The number goes on the folder while the files inside keep the plain name: a second export
    // gives "Wolf_1/Wolf.obj".
    const std::string outputDir = uniqueDir(dir + "/" + base);
    std::error_code ec;
    fs::create_directories(outputDir, ec);  // a failure shows up as the exporter's failed write
    // A character's body material is written from the compositor's own copy of the skin atlas.
    const std::optional<tavi::exporters::CpuTextureImage> atlas = characterAtlas(loader);
    const tavi::util::Outcome done =
        tavi::exporters::ObjExporter().exportObj(outputDir, base, *renderer, attachments, atlas ? &*atlas : nullptr);
    if (!done) return failed(done.message());
    status("Exported OBJ: " + outputDir + "/" + base + ".obj");
    return true;
}

bool ExportHandler::exportGltf(const ExportSettings& settings, ModelLoader& loader, const std::string& dir,
                               const std::string& base) {
    const ActiveObjects active = activeObjects(loader);
    // The player is not required here; it is passed on as it is, possibly null.
    if (!active.model || !active.renderer) {
        log.error("No M2 model for glTF export");
        return failed("no model shown");
    }
    using tavi::exporters::GltfMode;
    // Any format other than the two animated ones ends up as static, so a new glTF format needs
    // its own branch here as well as a case in handleExport.
    const GltfMode mode = settings.format == ExportFormat::GltfAnimated   ? GltfMode::Animated
                          : settings.format == ExportFormat::GltfAnimOnly ? GltfMode::AnimationOnly
                                                                          : GltfMode::Static;
    tavi::exporters::GltfExportOptions options;
    options.allAnimations = settings.gltfAllAnimations;
    // A character's body skin (replaceable texture 1) is written from the compositor's own copy.
    if (std::optional<tavi::exporters::CpuTextureImage> atlas = characterAtlas(loader))
        options.replaceableImages[1] = {atlas->width, atlas->height, std::move(atlas->rgba)};
    const std::string outputDir = uniqueDir(dir + "/" + base);
    std::error_code ec;
    fs::create_directories(outputDir, ec);  // a failure shows up as the exporter's failed write
    const tavi::util::Outcome done = tavi::exporters::GltfExporter().exportGltf(
        outputDir, base, *active.model, *active.renderer, active.player, mode, options);
    if (!done) return failed(done.message());
    status("Exported glTF: " + outputDir + "/" + base + ".gltf");
    return true;
}

// A static export differs only in passing no player to the exporter. The result is a single file,
// so the number for a taken name goes on the file and no folder is made.
bool ExportHandler::exportImr(ModelLoader& loader, const std::string& dir, const std::string& base, bool staticPose) {
    const ActiveObjects active = activeObjects(loader);
    if (!active.model || !active.renderer || !active.renderer->isLoaded()) {
        log.error("No model/renderer for IMR export");
        return failed("no model shown");
    }
    const std::vector<tavi::exporters::ImrAttachmentInfo> attachments = imrAttachments(loader);
    const std::string path = uniquePath(dir + "/" + base + ".imr");
    // A character's body material embeds the compositor's own copy of the skin atlas.
    const std::optional<tavi::exporters::CpuTextureImage> atlas = characterAtlas(loader);
    const tavi::util::Outcome done =
        tavi::exporters::ImrExporter().exportImr(path, *active.model, *active.renderer,
                                                 staticPose ? nullptr : active.player, attachments,
                                                 atlas ? &*atlas : nullptr);
    if (!done) return failed(done.message());
    status("Exported IMR: " + path);
    return true;
}

bool ExportHandler::exportImrAnimOnly(ModelLoader& loader, const std::string& dir, const std::string& base) {
    const ActiveObjects active = activeObjects(loader);
    // No renderer is asked for, because only the model and the player are handed to the exporter.
    if (!active.model) {
        log.error("No model for IMR animation-only export");
        return failed("no model shown");
    }
    std::string suffix;
    // With "Walk" selected the file is "Wolf_Walk.imr", and with a nameless animation
    // "Wolf_anim.imr". Without a player or a selected animation the suffix stays empty, which
    // gives "Wolf.imr", the name a full IMR export would take, so uniquePath numbers whichever
    // comes second.
    if (active.player && active.player->animIndex >= 0) {
        const std::string name = active.player->animationName(active.player->animIndex);
        // The name comes from the client tables: made safe to stay one file name.
        suffix = name.empty() ? std::string("_anim") : "_" + safeNamePart(name);
    }
    const std::string path = uniquePath(dir + "/" + base + suffix + ".imr");
    const tavi::util::Outcome done = tavi::exporters::ImrExporter().exportAnimOnly(path, *active.model, active.player);
    if (!done) return failed(done.message());
    status("Exported IMR (anim only): " + path);
    return true;
}

}  // namespace kesto::app

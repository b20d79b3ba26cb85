/*
 * Fills an in-memory IMR model from a loaded model and its renderer, then saves it. In buildImr
 * the clip length is settled by planClip, then one ModelBuild takes the host and the loaded
 * attachments in two steps: assignMaterials yields a material index per geoset, and appendGeosets
 * writes the geometry that refers to those indices. Skeleton, bounds and sampled clip follow.
 * buildAnimOnly shares the planning, skeleton and sampling but has no geometry. save needs nothing
 * but the finished value, so it can run apart from the build.
 */
#include "exporters/ImrExporter.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "engine/BoneCalculator.h"
#include "exporters/AnimationSampling.h"
#include "exporters/MatrixDecompose.h"
#include "exporters/PngEncode.h"
#include "exporters/TextureReadback.h"
#include "imr/ImrFile.h"
#include "minigl/mg_file.h"

namespace tavi::exporters {

using tavi::util::Outcome;

namespace {

constexpr float SAMPLE_FPS = 30.0f;

// Used both for the exported bone pivots and for the pivots that sampling works about, so the two
// agree; a pivot of (1, 2, 3) becomes (1, 3, -2).
mg_vec3 pivotToWorld(mg_vec3 p) { return {p.x, p.z, -p.y}; }

// Keyframes of one clip: frameCount + 1 samples of every bone (see sampleAnimation).
uint32_t clipFrameCount(uint32_t durationMs) {
    // Truncates to whole frames: 1000 ms gives 30, while 20 ms gives 0.6, cut to 0 and raised to
    // 1. The floor of 1 matters because sampleAnimation divides by this number.
    return std::max(1u, uint32_t(float(durationMs) / 1000.0f * SAMPLE_FPS));
}

void copy3(const std::vector<float>& from, size_t vertex, float* to) {
    // Tests the last of the three floats, so a short list is not read past its end: with 6 floats
    // vertex 1 passes (5 < 6) and vertex 2 does not (8). The target then keeps the value it had.
    if (vertex * 3 + 2 < from.size()) std::copy_n(&from[vertex * 3], 3, to);
}

// A rigid attachment's binding: every vertex moved by `offset`, fully weighted to `bone`.
struct RigidPart {
    uint8_t bone;
    mg_vec3 offset;
};

// The model being filled, and the texture-id map shared by the host and every attachment so
// that one GPU texture becomes one material.
class ModelBuild {
public:
    explicit ModelBuild(const CpuTextureImage* cpuTexture) : cpuTexture(cpuTexture) {}

    // Its materials must only grow during the build, since indices already handed out are
    // positions in that list.
    imrcpp::Model model;

    // Material index per geoset (none: no entry); only the first texture unit of a geoset
    // counts. `nameFor(g)` names a new material.
    template <typename NameFor>
    std::vector<std::optional<int32_t>> assignMaterials(const ModelRenderer& r, NameFor nameFor) {
        std::vector<std::optional<int32_t>> byGeoset(r.geosets.size());
        for (const M2TexUnit& unit : r.texUnits) {
            const size_t g = unit.submeshIndex;
            // The first unit that gets through these checks claims the geoset, even with a texture
            // that did not resolve: that stores -1, which still counts as an entry, and later
            // units are passed over.
            if (g >= r.geosets.size() || byGeoset[g]) continue;
            if (!r.geosets[g].visible || r.geosets[g].vertexCount <= 0) continue;
            mg_texture_t texture = {};
            if (unit.textureIndex < r.textureLookup.size() && r.textureLookup[unit.textureIndex] >= 0)
                texture = r.resolveTexture(uint32_t(r.textureLookup[unit.textureIndex]));
            // The name is used only if the texture is new to this build: when geoset 0 comes first
            // and geoset 3 shares its texture, the one material keeps the name made for geoset 0.
            byGeoset[g] = materialFor(texture, nameFor(g));
        }
        return byGeoset;
    }

    void appendGeosets(const ModelRenderer& r, const std::vector<std::optional<int32_t>>& materials,
                       const std::optional<RigidPart>& rigid) {
        for (size_t gi = 0; gi < r.geosets.size(); ++gi) {
            const GeosetMesh& g = r.geosets[gi];
            if (!g.visible || g.vertexCount <= 0) continue;
            // Start and base must be read before this geoset appends anything: they mark where its
            // vertices and indices begin in the shared lists.
            const uint32_t base = uint32_t(model.vertices.size());
            const uint32_t start = uint32_t(model.indices.size());
            const size_t count = size_t(g.vertexCount);
            for (size_t j = 0; j < count; ++j) {
                imrcpp::Vertex v;
                copy3(g.basePositions, j, v.position);
                copy3(g.baseNormals, j, v.normal);
                if (j < g.vertices.size()) {
                    v.uv[0] = g.vertices[j].texCoord[0];
                    v.uv[1] = 1.0f - g.vertices[j].texCoord[1];
                }
                // A rigid part ignores the geoset's own skin, whose bone numbers belong to the
                // attachment's skeleton and not to the host's.
                if (rigid) {
                    v.position[0] += rigid->offset.x;
                    v.position[1] += rigid->offset.y;
                    v.position[2] += rigid->offset.z;
                    v.boneIndices[0] = rigid->bone;
                    v.boneWeights[0] = 255;
                } else if (j < g.skins.size()) {
                    std::copy_n(g.skins[j].boneIndices, 4, v.boneIndices);
                    std::copy_n(g.skins[j].boneWeights, 4, v.boneWeights);
                } else {
                    v.boneWeights[0] = 255;
                }
                model.vertices.push_back(v);
            }
            const size_t indexCount = std::min(size_t(std::max(g.indexCount, 0)), g.indices.size());
            // Geoset indices count from the geoset's own first vertex; with base 100, index 5 is
            // stored as 105.
            for (size_t k = 0; k < indexCount; ++k) model.indices.push_back(base + g.indices[k]);

            imrcpp::Submesh s;
            s.indexStart = start;
            s.indexCount = uint32_t(indexCount);
            s.vertexStart = base;
            s.vertexCount = uint32_t(count);
            // Looked up by geoset number, not submesh number: hidden geosets get no submesh, so
            // the two can drift apart. No entry and an unresolved texture both end as -1.
            s.materialIndex = gi < materials.size() && materials[gi] ? *materials[gi] : -1;
            model.submeshes.push_back(s);
        }
    }

private:
    int32_t materialFor(const mg_texture_t& texture, const std::string& name) {
        if (texture.id == 0) return -1;
        auto it = materialByTexture.find(texture.id);
        if (it != materialByTexture.end()) return it->second;
        // The size before the push is the new material's position, so the map entry and the
        // push_back below have to stay paired.
        const int32_t index = int32_t(model.materials.size());
        materialByTexture.emplace(texture.id, index);
        imrcpp::Material m;
        m.name = name.empty() ? "material_" + std::to_string(index) : name;
        std::fill_n(m.color, 4, 1.0f);
        // The CPU pixels replace the read-back only for the matching texture and only when
        // complete; otherwise the GPU is read. A read-back without pixels leaves the material in
        // place with empty texture data.
        if (cpuTexture && cpuTexture->textureId == texture.id && cpuTexture->complete())
            m.textureData = encodePng(cpuTexture->width, cpuTexture->height, cpuTexture->rgba.data());
        else
            m.textureData = ImrExporter::readTexturePng(texture);
        model.materials.push_back(std::move(m));
        return index;
    }

    const CpuTextureImage* cpuTexture;
    std::unordered_map<uint32_t, int32_t> materialByTexture;
};

// The file written whole under its name or not at all: a killed export leaves no IMR that
// loads without its later sections.
bool saveWhole(const std::string& path, const imrcpp::Model& model) {
    const std::vector<uint8_t> bytes = imrcpp::saveImrToMemory(model);
    return mg_file_write_atomic(path.c_str(), bytes.data(), bytes.size()) != 0;
}

std::vector<imrcpp::Bone> bonesOf(const M2Model& model) {
    // One exported bone per model bone, in the same order, so that parent numbers, the skin
    // indices on vertices and the boneIndex of tracks carry over unchanged.
    std::vector<imrcpp::Bone> bones(model.bones.size());
    for (size_t i = 0; i < bones.size(); ++i) {
        bones[i].parent = model.bones[i].parent;
        const mg_vec3 p = pivotToWorld(model.bones[i].pivot);
        bones[i].pivot[0] = p.x;
        bones[i].pivot[1] = p.y;
        bones[i].pivot[2] = p.z;
        const bool named = i < model.boneNames.size() && !model.boneNames[i].empty();
        bones[i].name = named ? model.boneNames[i] : "bone_" + std::to_string(i);
    }
    return bones;
}

// Animation `a` of `durationMs` (> 0) at 30 samples per second, both ends included. Each
// keyframe is the bone's transform relative to its parent, taken about its own pivot.
imrcpp::AnimationClip sampleAnimation(const M2Model& model, const AnimationPlayer& player, int a,
                                      uint32_t durationMs) {
    imrcpp::AnimationClip clip;
    clip.name = player.animationName(a);
    if (clip.name.empty()) clip.name = "anim_" + std::to_string(a);
    clip.duration = float(durationMs) / 1000.0f;
    clip.fps = SAMPLE_FPS;

    const size_t boneCount = model.bones.size();
    clip.tracks.resize(boneCount);
    std::vector<mg_vec3> pivots(boneCount);
    for (size_t i = 0; i < boneCount; ++i) {
        clip.tracks[i].boneIndex = uint32_t(i);
        pivots[i] = pivotToWorld(model.bones[i].pivot);
    }

    const uint32_t frameCount = clipFrameCount(durationMs);
    // Runs to frameCount inclusive, so the last step lands exactly on durationMs. For 1000 ms the
    // times are 0, 33, 66 and so on up to 1000, which makes 31 samples.
    for (uint32_t j = 0; j <= frameCount; ++j) {
        // In 64 bits: j x duration passes 2^32 for animations longer than about six minutes.
        const uint32_t t = uint32_t(uint64_t(j) * durationMs / frameCount);
        // Global-sequence tracks sample on the clip's own clock, so the exported loop is self-contained.
        const std::vector<BoneState> states = BoneCalculator::calculate(model, a, t, t);
        for (size_t k = 0; k < std::min(boneCount, states.size()); ++k) {
            if (!states[k].calculated) continue;
            // The evaluated matrix includes the parent's motion; multiplying by the parent's
            // inverse takes it out. A root, or a bone whose parent was not evaluated, keeps its
            // matrix as it is.
            mg_mat4 local = states[k].matrix;
            const int parent = model.bones[k].parent;
            if (parent >= 0 && size_t(parent) < states.size() && states[size_t(parent)].calculated)
                local = mg_mat4_mul(mg_mat4_inverse(states[size_t(parent)].matrix), local);
            const mg_vec3 p = pivots[k];
            // Re-expresses the local matrix with the pivot as origin. For a bone that merely turns
            // about its pivot, local maps p to p, so the translation left is p - p = 0 and the key
            // holds the rotation alone.
            const mg_mat4 aboutPivot =
                mg_mat4_mul(mg_mat4_translate({-p.x, -p.y, -p.z}), mg_mat4_mul(local, mg_mat4_translate(p)));
            const DecomposedTransform d = decomposeMatrix(aboutPivot);
            clip.tracks[k].keyframes.push_back({float(t) / 1000.0f,
                                                {d.translation.x, d.translation.y, d.translation.z},
                                                {d.rotation.x, d.rotation.y, d.rotation.z, d.rotation.w},
                                                {d.scale.x, d.scale.y, d.scale.z}});
        }
    }
    // Bones that were not evaluated at any sampled time have empty tracks. Dropping them must wait
    // until sampling ends, since the loop addresses tracks by bone number; afterwards boneIndex
    // identifies them.
    std::erase_if(clip.tracks, [](const imrcpp::BoneTrack& t) { return t.keyframes.empty(); });
    return clip;
}

}  // namespace

std::vector<uint8_t> ImrExporter::readTexturePng(const mg_texture_t& texture) {
    const std::vector<uint8_t> pixels = readTextureRgba(texture);
    if (pixels.empty()) return {};
    return encodePng(texture.width, texture.height, pixels.data());
}

Outcome ImrExporter::planClip(const M2Model& model, const AnimationPlayer& player, uint32_t& clipMs) const {
    clipMs = sampledDurationMs(player, player.animIndex, &log);
    // Counts the keys sampleAnimation may push, one per bone and sample time: 10000 ms and 100
    // bones give 301 x 100 = 30100. Both go through clipFrameCount, and must keep doing so for the
    // check to match the work. A length of 0 passes as a success without a clip.
    if (clipMs != 0 && !withinSamplingBudget(uint64_t(clipFrameCount(clipMs) + 1) * model.bones.size(), log))
        return Outcome::failure("too much animation data");
    return Outcome::ok();
}

Outcome ImrExporter::exportImr(const std::string& path, const M2Model& model, const ModelRenderer& renderer,
                               const AnimationPlayer* player, const std::vector<ImrAttachmentInfo>& attachments,
                               const CpuTextureImage* cpuTexture) {
    imrcpp::Model out;
    if (Outcome built = buildImr(model, renderer, player, attachments, cpuTexture, out); !built) return built;
    return save(path, out, false);
}

Outcome ImrExporter::exportAnimOnly(const std::string& path, const M2Model& model, const AnimationPlayer* player) {
    imrcpp::Model out;
    if (Outcome built = buildAnimOnly(model, player, out); !built) return built;
    return save(path, out, true);
}

Outcome ImrExporter::buildImr(const M2Model& model, const ModelRenderer& renderer, const AnimationPlayer* player,
                              const std::vector<ImrAttachmentInfo>& attachments, const CpuTextureImage* cpuTexture,
                              imrcpp::Model& out) const {
    // The clip is decided first: one too large to sample refuses the export before any work.
    uint32_t clipMs = 0;
    // clipMs stays 0 without a player, a current animation or bones, and the model then gets no
    // clip.
    if (player && player->animIndex >= 0 && !model.bones.empty()) {
        Outcome planned = planClip(model, *player, clipMs);
        if (!planned) return planned;
    }

    ModelBuild build(cpuTexture);
    build.model.name = model.name;
    const auto hostMaterials =
        build.assignMaterials(renderer, [](size_t g) { return "tex_" + std::to_string(g); });
    build.appendGeosets(renderer, hostMaterials, std::nullopt);

    for (const ImrAttachmentInfo& a : attachments) {
        if (!a.renderer || !a.renderer->isLoaded()) continue;
        const auto materials = build.assignMaterials(*a.renderer, [&a](size_t) { return a.name; });
        build.appendGeosets(*a.renderer, materials, RigidPart{uint8_t(std::min<uint16_t>(a.bone, 255)), a.offset});
    }

    build.model.bones = bonesOf(model);
    const tavi::util::BoundingBox box = renderer.boundingBox();
    build.model.bounds = {{box.min.x, box.min.y, box.min.z}, {box.max.x, box.max.y, box.max.z}};

    if (clipMs != 0) build.model.clips.push_back(sampleAnimation(model, *player, player->animIndex, clipMs));
    // The caller's model changes only here, so a refusal leaves it as it was.
    out = std::move(build.model);
    return Outcome::ok();
}

Outcome ImrExporter::buildAnimOnly(const M2Model& model, const AnimationPlayer* player, imrcpp::Model& out) const {
    if (model.bones.empty()) {
        log.error("No bones in model for animation-only export");
        return Outcome::failure("the model has no bones");
    }
    // Unlike buildImr, this writes into the caller's model straight away: after a refused clip it
    // already holds the name and the bones, so the Outcome has to be checked before using it.
    out = imrcpp::Model();
    out.name = model.name;
    out.bones = bonesOf(model);

    if (player && player->animIndex >= 0) {
        uint32_t clipMs = 0;
        Outcome planned = planClip(model, *player, clipMs);
        if (!planned) return planned;
        if (clipMs != 0) out.clips.push_back(sampleAnimation(model, *player, player->animIndex, clipMs));
    } else {
        log.warn("No animation playing -- exporting skeleton only with no clips");
    }
    return Outcome::ok();
}

Outcome ImrExporter::save(const std::string& path, const imrcpp::Model& out, bool animOnly) const {
    if (!saveWhole(path, out)) {
        log.error(animOnly ? "Failed to save IMR (anim only): %s" : "Failed to save IMR: %s", path.c_str());
        return Outcome::failure("could not write the file");
    }
    if (animOnly)
        log.info("Exported IMR (anim only): %s (%zu bones, %zu clips)", path.c_str(), out.bones.size(),
                 out.clips.size());
    else
        log.info("Exported IMR: %s (%zu verts, %zu submeshes, %zu bones, %zu materials)", path.c_str(),
                 out.vertices.size(), out.submeshes.size(), out.bones.size(), out.materials.size());
    return Outcome::ok();
}

}  // namespace tavi::exporters

#include "exporters/GltfExporter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "engine/BoneCalculator.h"
#include "exporters/AnimationSampling.h"
#include "exporters/TextureReadback.h"

namespace tavi::exporters {

using tavi::util::Outcome;

namespace {

constexpr uint64_t SAMPLES_PER_SECOND = 30;
constexpr uint16_t BLEND_ALPHA_KEY = 1;  // the viewport's alpha test at 0.7
constexpr float ALPHA_CUTOFF = 0.7f;

mg_vec3 pivotToWorld(mg_vec3 p) { return {p.x, p.z, -p.y}; }

GltfAccessor accessor(int componentType, size_t count, const char* type) {
    GltfAccessor a;
    a.componentType = componentType;
    a.count = int(count);
    a.type = type;
    return a;
}

// --- images and materials -----------------------------------------------------------------------

// A texture unit's texture: the caller's image for a replaceable type it supplies, else the GPU
// texture. The key tells textures apart (GPU ids below 2^32, supplied images above).
struct UnitTexture {
    uint64_t key = 0;
    const RgbaImage* image = nullptr;
    mg_texture_t gpu = {};
};

std::optional<UnitTexture> unitTexture(const ModelRenderer& r, const M2TexUnit& unit,
                                       const GltfExportOptions& options) {
    if (unit.textureIndex >= r.textureLookup.size() || r.textureLookup[unit.textureIndex] < 0) return std::nullopt;
    const uint32_t index = uint32_t(r.textureLookup[unit.textureIndex]);
    const uint32_t type = index < r.textureInfos.size() ? r.textureInfos[index].type : 0;
    if (type != 0) {
        auto it = options.replaceableImages.find(type);
        if (it != options.replaceableImages.end()) return UnitTexture{(uint64_t(1) << 32) | type, &it->second, {}};
    }
    const mg_texture_t gpu = r.resolveTexture(index);
    if (gpu.id == 0) return std::nullopt;
    return UnitTexture{gpu.id, nullptr, gpu};
}

// Textures become images as the meshes of the document meet them: one image per distinct
// texture, named after the first renderer using it (its prefix) and a counter shared by all.
struct ImageTable {
    std::unordered_map<uint64_t, int> textureByKey;  // texture key -> document texture
    int counter = 0;
};

// One image (and texture) per distinct texture, in texture-unit order; hidden geosets' units
// count too. A texture that cannot be read back is a warning and gets no image; its number is
// spent, and a later unit with the same texture tries again under the next one.
void addImages(GltfDocument& doc, const ModelRenderer& r, const std::string& dir, const std::string& prefix,
               const GltfExportOptions& options, ImageTable& table, const tavi::util::Logger& log) {
    for (const M2TexUnit& unit : r.texUnits) {
        const std::optional<UnitTexture> tex = unitTexture(r, unit, options);
        if (!tex || table.textureByKey.count(tex->key)) continue;
        GltfImage image;
        image.fileName = prefix + "_tex" + std::to_string(table.counter++) + ".png";
        image.pixels = tex->image ? *tex->image : readTextureImage(tex->gpu);
        if (!image.pixels.complete()) {
            log.warn("Failed to write texture: %s", (dir + "/" + image.fileName).c_str());
            continue;
        }
        table.textureByKey[tex->key] = int(doc.textures.size());
        doc.textures.push_back({int(doc.images.size())});
        doc.images.push_back(std::move(image));
    }
}

// One material per visible geoset, named `prefix` + the geoset id: the texture of the first
// texture unit naming the geoset whose texture has an image, with that unit's blend mode as
// alpha mode (alpha-keyed: masked at the viewport's cut-off; blended modes: blended).
GltfMaterial geosetMaterial(const ModelRenderer& r, size_t geoset, const std::string& prefix,
                            const GltfExportOptions& options, const std::unordered_map<uint64_t, int>& textureByKey) {
    GltfMaterial m;
    m.name = prefix + std::to_string(r.geosets[geoset].id);
    for (const M2TexUnit& unit : r.texUnits) {
        if (unit.submeshIndex != geoset) continue;
        const std::optional<UnitTexture> tex = unitTexture(r, unit, options);
        const auto found = tex ? textureByKey.find(tex->key) : textureByKey.end();
        if (found == textureByKey.end()) continue;
        m.baseColorTexture = found->second;
        const uint16_t blend =
            unit.renderFlagsIndex < r.renderFlags.size() ? r.renderFlags[unit.renderFlagsIndex].blendMode : 0;
        if (blend == BLEND_ALPHA_KEY) {
            m.alphaMode = GltfAlphaMode::Mask;
            m.alphaCutoff = ALPHA_CUTOFF;
        } else if (blend > BLEND_ALPHA_KEY) {
            m.alphaMode = GltfAlphaMode::Blend;
        }
        break;
    }
    return m;
}

// --- mesh ---------------------------------------------------------------------------------------

template <size_t N>
void copyOrZero(const std::vector<float>& from, size_t vertex, float* to) {
    if ((vertex + 1) * N <= from.size())
        std::copy_n(&from[vertex * N], N, to);
    else
        std::fill_n(to, N, 0.0f);
}

// A skin's weights add up to 1 over distinct joints the skeleton has: an influence of a bone
// beyond it, or of weight 0, is left out (joint 0, weight 0), a bone named twice is one joint
// with both weights (the same blend), and the rest is renormalised; a vertex left with no
// weight at all hangs on joint 0.
void skinWeights(const GeosetMesh& g, size_t count, size_t boneCount, std::vector<uint8_t>& joints,
                 std::vector<float>& weights) {
    joints.assign(count * 4, 0);
    weights.assign(count * 4, 0.0f);
    for (size_t v = 0; v < count; ++v) {
        uint8_t* j = &joints[v * 4];
        float* w = &weights[v * 4];
        float sum = 0;
        for (int k = 0; v < g.skins.size() && k < 4; ++k) {
            const uint8_t bone = g.skins[v].boneIndices[k];
            const float weight = float(g.skins[v].boneWeights[k]) / 255.0f;
            if (bone >= boneCount || weight == 0.0f) continue;
            int same = 0;
            while (same < k && !(w[same] > 0.0f && j[same] == bone)) ++same;
            j[same] = bone;
            w[same] += weight;
            sum += weight;
        }
        if (sum > 0) {
            for (int k = 0; k < 4; ++k) w[k] /= sum;
        } else {
            std::fill_n(j, 4, 0);
            w[0] = 1.0f;
        }
    }
}

// How a mesh goes into the document: its positions multiplied by `scale`; a skinned mesh
// stores joints and weights (named only when there is a skeleton), a rigid one none.
struct MeshForm {
    float scale = 1.0f;
    bool skinned = true;
    size_t boneCount = 0;
};

// The geoset's bind-pose vertices and whole triangles.
GltfPrimitive addPrimitive(GltfDocument& doc, const GeosetMesh& g, const MeshForm& form, int material) {
    const size_t count = size_t(g.vertexCount);
    GltfPrimitive p;

    std::vector<float> positions(count * 3);
    GltfAccessor pa = accessor(GLTF_FLOAT, count, "VEC3");
    pa.min.assign(3, 1e30f);
    pa.max.assign(3, -1e30f);
    for (size_t v = 0; v < count; ++v) {
        copyOrZero<3>(g.basePositions, v, &positions[v * 3]);
        for (size_t c = 0; c < 3; ++c) {
            positions[v * 3 + c] *= form.scale;
            pa.min[c] = std::min(pa.min[c], positions[v * 3 + c]);
            pa.max[c] = std::max(pa.max[c], positions[v * 3 + c]);
        }
    }
    p.position = doc.addAccessor(positions, GLTF_ARRAY_BUFFER, std::move(pa));

    std::vector<float> normals(count * 3);
    for (size_t v = 0; v < count; ++v) copyOrZero<3>(g.baseNormals, v, &normals[v * 3]);
    p.normal = doc.addAccessor(normals, GLTF_ARRAY_BUFFER, accessor(GLTF_FLOAT, count, "VEC3"));

    std::vector<float> uvs(count * 2, 0.0f);
    for (size_t v = 0; v < count && v < g.vertices.size(); ++v) std::copy_n(g.vertices[v].texCoord, 2, &uvs[v * 2]);
    p.texCoord = doc.addAccessor(uvs, GLTF_ARRAY_BUFFER, accessor(GLTF_FLOAT, count, "VEC2"));

    if (form.skinned) {
        std::vector<uint8_t> joints;
        std::vector<float> weights;
        skinWeights(g, count, form.boneCount, joints, weights);
        const int jointAccessor =
            doc.addAccessor(joints, GLTF_ARRAY_BUFFER, accessor(GLTF_UNSIGNED_BYTE, count, "VEC4"));
        const int weightAccessor = doc.addAccessor(weights, GLTF_ARRAY_BUFFER, accessor(GLTF_FLOAT, count, "VEC4"));
        if (form.boneCount > 0) {
            p.joints = jointAccessor;
            p.weights = weightAccessor;
        }
    }

    // Whole triangles only: a triangle list's index count is a multiple of 3.
    size_t indexCount = std::min(size_t(std::max(g.indexCount, 0)), g.indices.size());
    indexCount -= indexCount % 3;
    p.indices = doc.addAccessor(g.indices.data(), indexCount * sizeof(uint32_t), GLTF_ELEMENT_ARRAY_BUFFER,
                                accessor(GLTF_UNSIGNED_INT, indexCount, "SCALAR"));
    p.material = material;
    return p;
}

// One primitive and one material per visible geoset with vertices, in geoset order, named
// after `name`; the mesh itself only when there is a primitive. Returns its index, or -1.
int addMesh(GltfDocument& doc, const ModelRenderer& r, const std::string& name, const std::string& materialPrefix,
            const MeshForm& form, const GltfExportOptions& options, const ImageTable& images) {
    GltfMesh mesh;
    mesh.name = name;
    for (size_t g = 0; g < r.geosets.size(); ++g) {
        if (!r.geosets[g].visible || r.geosets[g].vertexCount <= 0) continue;
        mesh.primitives.push_back(addPrimitive(doc, r.geosets[g], form, int(doc.materials.size())));
        doc.materials.push_back(geosetMaterial(r, g, materialPrefix, options, images.textureByKey));
    }
    if (mesh.primitives.empty()) return -1;
    doc.meshes.push_back(std::move(mesh));
    return int(doc.meshes.size() - 1);
}

// An attached item in the document: its mesh, hung from `bone` (a node of the skeleton, or
// the scene's root for a bone the model does not have) at `offset` from that bone's matrix.
struct PlacedAttachment {
    int mesh;
    uint16_t bone;
    mg_vec3 offset;  // world axes, unscaled
    std::string name;
};

struct Meshes {
    int body = -1;  // -1: no visible geoset
    std::vector<PlacedAttachment> attachments;
};

// The body's images and skinned mesh, then each attachment's images and its rigid mesh in
// bind pose, in list order.
Meshes addMeshes(GltfDocument& doc, const ModelRenderer& r, const std::string& dir, const std::string& stem,
                 size_t boneCount, const GltfExportOptions& options, const tavi::util::Logger& log) {
    Meshes meshes;
    ImageTable images;
    addImages(doc, r, dir, stem, options, images, log);
    meshes.body = addMesh(doc, r, stem, "mat_gs", {options.scale, true, boneCount}, options, images);
    // Replaceable images are the body's own (its skin atlas): an item keeps its textures.
    GltfExportOptions itemOptions;
    for (const GltfAttachment& a : options.attachments) {
        if (!a.renderer || !a.renderer->isLoaded()) continue;
        addImages(doc, *a.renderer, dir, stem + "_" + a.name, itemOptions, images, log);
        const int mesh = addMesh(doc, *a.renderer, a.name, a.name + "_mat_gs", {options.scale, false, 0}, itemOptions,
                                 images);
        if (mesh >= 0) meshes.attachments.push_back({mesh, a.bone, a.offset, a.name});
    }
    return meshes;
}

// --- skeleton -----------------------------------------------------------------------------------

// Each bone's parent as the bone evaluator uses it: a parent index outside the bones, or the
// link that closes a cycle (found walking up from the bones in order), makes the bone a root.
std::vector<int> effectiveParents(const M2Model& model) {
    const size_t n = model.bones.size();
    std::vector<int> parents(n, -1);
    std::vector<char> decided(n, 0), onChain(n, 0);
    std::vector<size_t> chain;
    for (size_t start = 0; start < n; ++start) {
        if (decided[start]) continue;
        chain.assign(1, start);
        onChain[start] = 1;
        bool topClosesCycle = false;
        for (size_t bone = start;;) {
            const int parent = model.bones[bone].parent;
            if (parent < 0 || size_t(parent) >= n || decided[size_t(parent)]) break;
            if (onChain[size_t(parent)]) {
                topClosesCycle = true;
                break;
            }
            chain.push_back(size_t(parent));
            onChain[size_t(parent)] = 1;
            bone = size_t(parent);
        }
        for (size_t i = 0; i < chain.size(); ++i) {
            const size_t b = chain[i];
            const int parent = model.bones[b].parent;
            const bool inRange = parent >= 0 && size_t(parent) < n;
            parents[b] = inRange && !(topClosesCycle && i + 1 == chain.size()) ? parent : -1;
            decided[b] = 1;
            onChain[b] = 0;
        }
    }
    return parents;
}

struct Skeleton {
    std::vector<int> parents;     // effective
    std::vector<mg_vec3> pivots;  // world axes
};

Skeleton skeletonOf(const M2Model& model) {
    Skeleton skeleton;
    skeleton.parents = effectiveParents(model);
    for (const M2Bone& bone : model.bones) skeleton.pivots.push_back(pivotToWorld(bone.pivot));
    return skeleton;
}

// One skin over every bone, bound at its pivot.
void addSkin(GltfDocument& doc, const Skeleton& skeleton, const std::string& stem, float scale) {
    const size_t n = skeleton.pivots.size();
    std::vector<float> matrices(n * 16);
    for (size_t i = 0; i < n; ++i) {
        const mg_vec3 p = mg_vec3_scale(skeleton.pivots[i], scale);
        const mg_mat4 inverseBind = mg_mat4_translate({-p.x, -p.y, -p.z});
        std::memcpy(&matrices[i * 16], inverseBind.m, sizeof inverseBind.m);
    }
    GltfSkin skin;
    skin.name = stem + "_skeleton";
    skin.inverseBindMatrices = doc.addAccessor(matrices, GLTF_TARGET_NONE, accessor(GLTF_FLOAT, n, "MAT4"));
    for (size_t i = 0; i < n; ++i) skin.joints.push_back(int(i));
    doc.skins.push_back(std::move(skin));
}

std::optional<std::array<float, 3>> translationOf(mg_vec3 t) {
    if (std::fabs(t.x) > 1e-6f || std::fabs(t.y) > 1e-6f || std::fabs(t.z) > 1e-6f)
        return std::array<float, 3>{t.x, t.y, t.z};
    return std::nullopt;
}

// Bone i is node i, its translation the pivot's offset from the parent's; returns the roots.
std::vector<int> addBoneNodes(GltfDocument& doc, const Skeleton& skeleton, float scale) {
    const size_t n = skeleton.pivots.size();
    doc.nodes.resize(n);
    std::vector<int> roots;
    for (size_t i = 0; i < n; ++i) {
        GltfNode& node = doc.nodes[i];
        node.name = "bone_" + std::to_string(i);
        mg_vec3 t = skeleton.pivots[i];
        const int parent = skeleton.parents[i];
        if (parent >= 0) {
            doc.nodes[size_t(parent)].children.push_back(int(i));
            t = mg_vec3_sub(t, skeleton.pivots[size_t(parent)]);
        } else {
            roots.push_back(int(i));
        }
        node.translation = translationOf(mg_vec3_scale(t, scale));
    }
    return roots;
}

// Nodes: bones first, then the body's mesh node, then one node per attachment, a child of the
// bone it hangs from (the viewer draws it with that bone's matrix times the offset, and the
// bone node's matrix is that bone's times its pivot), and when several bones are roots one
// more node holds them all: a skin's joints need a common root.
void addNodes(GltfDocument& doc, const Skeleton& skeleton, const std::string& stem, const Meshes& meshes,
              float scale) {
    const size_t n = skeleton.pivots.size();
    const std::vector<int> roots = addBoneNodes(doc, skeleton, scale);
    std::vector<int> sceneAfterBones;
    if (meshes.body >= 0) {
        GltfNode node;
        node.name = stem;
        node.mesh = meshes.body;
        if (n > 0) node.skin = 0;
        sceneAfterBones.push_back(int(doc.nodes.size()));
        doc.nodes.push_back(std::move(node));
    }
    for (const PlacedAttachment& a : meshes.attachments) {
        GltfNode node;
        node.name = a.name;
        node.mesh = a.mesh;
        const int self = int(doc.nodes.size());
        mg_vec3 t = a.offset;
        if (a.bone < n) {
            t = mg_vec3_sub(t, skeleton.pivots[a.bone]);
            doc.nodes[a.bone].children.push_back(self);
        } else {
            sceneAfterBones.push_back(self);  // the viewer places it by the identity then
        }
        node.translation = translationOf(mg_vec3_scale(t, scale));
        doc.nodes.push_back(std::move(node));
    }
    if (roots.size() > 1) {
        GltfNode root;
        root.name = stem + "_root";
        root.children = roots;
        doc.sceneNodes = {int(doc.nodes.size())};
        doc.nodes.push_back(std::move(root));
    } else {
        doc.sceneNodes = roots;
    }
    doc.sceneNodes.insert(doc.sceneNodes.end(), sceneAfterBones.begin(), sceneAfterBones.end());
}

// --- animation ----------------------------------------------------------------------------------

struct PlannedAnimation {
    int index;
    std::vector<uint32_t> sampleMs;  // clipSampleTimes
};

// Samples of the grid of an animation of `durationMs` (0 counts as 1): about 30 per second,
// at least 2.
uint32_t gridSampleCount(uint32_t durationMs) {
    const uint64_t d = std::max<uint32_t>(durationMs, 1);
    return d * SAMPLES_PER_SECOND > 1999 ? uint32_t(d * SAMPLES_PER_SECOND / 1000) : 2;
}

// Per bone and sample (bone-major, so that each bone's values are one block): translation,
// rotation and scale relative to the parent node, translations multiplied by `scale`.
struct SampledTracks {
    std::vector<float> translations, rotations, scales;
};

SampledTracks sampleTracks(const M2Model& model, const Skeleton& skeleton, int index,
                           const std::vector<uint32_t>& sampleMs, float scale) {
    const size_t n = model.bones.size();
    const size_t m = sampleMs.size();
    SampledTracks tracks{std::vector<float>(n * m * 3), std::vector<float>(n * m * 4), std::vector<float>(n * m * 3)};
    std::vector<mg_mat4> world(n), inverseWorld(n);
    for (size_t i = 0; i < m; ++i) {
        // Global-sequence tracks sample on the clip's own clock, as in the IMR clip.
        const std::vector<BoneState> states = BoneCalculator::calculate(model, index, sampleMs[i], sampleMs[i]);
        for (size_t k = 0; k < n; ++k) {
            const mg_mat4 animated = k < states.size() ? states[k].matrix : mg_mat4_identity();
            world[k] = mg_mat4_mul(animated, mg_mat4_translate(skeleton.pivots[k]));
            inverseWorld[k] = mg_mat4_inverse(world[k]);
        }
        for (size_t k = 0; k < n; ++k) {
            const int parent = skeleton.parents[k];
            const mg_mat4 local = parent >= 0 ? mg_mat4_mul(inverseWorld[size_t(parent)], world[k]) : world[k];
            const DecomposedTransform t = decomposeMatrix(local);
            const size_t at = k * m + i;
            const mg_vec3 translation = mg_vec3_scale(t.translation, scale);
            std::memcpy(&tracks.translations[at * 3], &translation, sizeof(float) * 3);
            const float q[4] = {t.rotation.x, t.rotation.y, t.rotation.z, t.rotation.w};
            std::memcpy(&tracks.rotations[at * 4], q, sizeof q);
            std::memcpy(&tracks.scales[at * 3], &t.scale, sizeof(float) * 3);
        }
    }
    return tracks;
}

// The planned animation sampled at its moments, each stored at the very millisecond it was
// evaluated at: the times, then per bone its translations, rotations and scales.
GltfAnimation addAnimation(GltfDocument& doc, const M2Model& model, const Skeleton& skeleton,
                           const PlannedAnimation& planned, std::string name, float scale) {
    const size_t m = planned.sampleMs.size();
    const size_t n = model.bones.size();
    std::vector<float> times(m);
    for (size_t i = 0; i < m; ++i) times[i] = float(double(planned.sampleMs[i]) / 1000.0);
    const SampledTracks tracks = sampleTracks(model, skeleton, planned.index, planned.sampleMs, scale);

    GltfAnimation anim;
    anim.name = std::move(name);
    GltfAccessor input = accessor(GLTF_FLOAT, m, "SCALAR");
    input.min = {times.front()};
    input.max = {times.back()};
    const int timeAccessor = doc.addAccessor(times, GLTF_TARGET_NONE, std::move(input));
    struct Path {
        const char* name;
        const std::vector<float>* values;
        size_t components;
        const char* type;
    } const paths[] = {{"translation", &tracks.translations, 3, "VEC3"},
                       {"rotation", &tracks.rotations, 4, "VEC4"},
                       {"scale", &tracks.scales, 3, "VEC3"}};
    for (size_t k = 0; k < n; ++k) {
        for (const Path& p : paths) {
            const float* first = p.values->data() + k * m * p.components;
            const int output = doc.addAccessor(first, m * p.components * sizeof(float), GLTF_TARGET_NONE,
                                               accessor(GLTF_FLOAT, m, p.type));
            anim.samplers.push_back({timeAccessor, output});
            anim.channels.push_back({int(anim.samplers.size() - 1), int(k), p.name});
        }
    }
    return anim;
}

// The animations to sample: the player's current one or, with allAnimations, every one. False
// (with the error line naming all their bone samples) when those exceed the sampling budget;
// past the budget the moments are only counted, not kept.
bool planAnimations(const M2Model& model, const AnimationPlayer& player, bool all, std::vector<PlannedAnimation>& out,
                    const tavi::util::Logger& log) {
    const size_t n = model.bones.size();
    uint64_t boneSamples = 0;
    const auto plan = [&](int index) {
        const uint32_t durationMs = sampledDurationMs(player, index, &log);
        std::vector<uint32_t> times = clipSampleTimes(model, index, durationMs, gridSampleCount(durationMs));
        boneSamples += uint64_t(times.size()) * n;
        if (boneSamples <= MAX_SAMPLED_BONE_FRAMES) out.push_back({index, std::move(times)});
    };
    if (all) {
        for (int i = 0; i < player.animationCount(); ++i) plan(i);
    } else {
        plan(player.animIndex);
    }
    return withinSamplingBudget(boneSamples, log);
}

// The animation's name in the document and in the progress display; "animation" when it has none.
std::string animationName(const AnimationPlayer& player, int index) {
    std::string name = player.animationName(index);
    return name.empty() ? "animation" : name;
}

}  // namespace

// --- the document, a phase at a time ------------------------------------------------------------

// The document under construction, phase by phase: meshes (with their images and materials) and
// skin, each animation, the nodes. The accessors go into the buffer in that order, so the phases
// must run in it.
struct GltfBuild::State {
    std::string dir, stem;
    const M2Model* model = nullptr;
    const ModelRenderer* renderer = nullptr;
    const AnimationPlayer* player = nullptr;
    GltfMode mode = GltfMode::Static;
    GltfExportOptions options;
    std::vector<PlannedAnimation> planned;
    Skeleton skeleton;
    Meshes meshes;
    GltfDocument doc;
};

GltfBuild::GltfBuild() = default;
GltfBuild::~GltfBuild() = default;

Outcome GltfBuild::begin(const std::string& outputDir, const std::string& stem, const M2Model& model,
                         const ModelRenderer& renderer, const AnimationPlayer* player, GltfMode mode,
                         const GltfExportOptions& options) {
    state.reset();
    done = 0;
    const bool withMesh = mode != GltfMode::AnimationOnly;
    if (withMesh && !renderer.isLoaded()) {
        log.error("No model loaded for glTF export");
        return Outcome::failure("no model loaded");
    }
    const size_t n = model.bones.size();
    if (!withMesh && n == 0) {  // the file would hold nothing
        log.error("No bones in model for animation-only export");
        return Outcome::failure("the model has no bones");
    }
    auto s = std::make_unique<State>();
    // Decided before anything is read back or written: too many bone samples in all refuse the
    // export.
    if (n > 0 && mode != GltfMode::Static && player &&
        !planAnimations(model, *player, options.allAnimations, s->planned, log))
        return Outcome::failure("too much animation data");
    s->dir = outputDir;
    s->stem = stem;
    s->model = &model;
    s->renderer = &renderer;
    s->player = player;
    s->mode = mode;
    s->options = options;
    state = std::move(s);
    return Outcome::ok();
}

int GltfBuild::phases() const { return state ? int(state->planned.size()) + 2 : 0; }

std::string GltfBuild::phaseName(int index) const {
    if (!state || index < 0 || index >= phases()) return {};
    if (index == 0)
        return state->mode == GltfMode::AnimationOnly ? "Reading the skeleton" : "Reading meshes and textures";
    if (index == phases() - 1) return "Linking the nodes";
    return "Sampling animation " + animationName(*state->player, state->planned[size_t(index - 1)].index);
}

void GltfBuild::step() {
    if (!state || complete()) return;
    State& s = *state;
    const size_t n = s.model->bones.size();
    if (done == 0) {
        s.doc.sceneName = s.stem;
        s.doc.bufferFileName = s.stem + ".bin";
        s.skeleton = skeletonOf(*s.model);
        if (s.mode != GltfMode::AnimationOnly)
            s.meshes = addMeshes(s.doc, *s.renderer, s.dir, s.stem, n, s.options, log);
        if (n > 0) addSkin(s.doc, s.skeleton, s.stem, s.options.scale);
    } else if (done < phases() - 1) {
        const PlannedAnimation& a = s.planned[size_t(done - 1)];
        s.doc.animations.push_back(
            addAnimation(s.doc, *s.model, s.skeleton, a, animationName(*s.player, a.index), s.options.scale));
    } else {
        addNodes(s.doc, s.skeleton, s.stem, s.meshes, s.options.scale);
    }
    ++done;
}

Outcome GltfBuild::write() const {
    if (!state || !complete()) return Outcome::failure("could not write the files");
    const GltfDocument& doc = state->doc;
    size_t primitives = 0;
    for (const GltfMesh& mesh : doc.meshes) primitives += mesh.primitives.size();
    std::error_code ignored;
    std::filesystem::create_directories(state->dir, ignored);
    Outcome written = writeGltfFiles(state->dir, state->stem + ".gltf", doc, log);
    if (!written) return written;
    log.info("glTF exported: %s (mode=%d, %zu bones, %zu meshes, %zu primitives)",
             (state->dir + "/" + state->stem + ".gltf").c_str(), int(state->mode), state->skeleton.pivots.size(),
             doc.meshes.size(), primitives);
    return Outcome::ok();
}

// --- exportGltf ---------------------------------------------------------------------------------

Outcome GltfExporter::exportGltf(const std::string& outputDir, const std::string& stem, const M2Model& model,
                                 const ModelRenderer& renderer, const AnimationPlayer* player, GltfMode mode,
                                 const GltfExportOptions& options) {
    GltfBuild build;
    if (Outcome begun = build.begin(outputDir, stem, model, renderer, player, mode, options); !begun) return begun;
    while (!build.complete()) build.step();
    return build.write();
}

}  // namespace tavi::exporters

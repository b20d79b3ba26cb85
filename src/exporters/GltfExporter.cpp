#include "exporters/GltfExporter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unordered_map>

#include "engine/BoneCalculator.h"
#include "exporters/AnimationSampling.h"
#include "exporters/SpriteExporter.h"
#include "exporters/TextureReadback.h"
#include "exporters/Utf8Text.h"

namespace tavi::exporters {
namespace {

constexpr int COMPONENT_UNSIGNED_BYTE = 5121;
constexpr int COMPONENT_UNSIGNED_INT = 5125;
constexpr int COMPONENT_FLOAT = 5126;
constexpr int TARGET_NONE = 0;
constexpr int TARGET_VERTICES = 34962;
constexpr int TARGET_INDICES = 34963;
constexpr uint64_t SAMPLES_PER_SECOND = 30;
constexpr uint16_t BLEND_OPAQUE = 0;
constexpr uint16_t BLEND_ALPHA_KEY = 1;  // the viewport's alpha test at 0.7
constexpr float ALPHA_CUTOFF = 0.7f;

mg_vec3 pivotToWorld(mg_vec3 p) { return {p.x, p.z, -p.y}; }

// --- binary buffer, views and accessors -------------------------------------------------------

struct BinBuffer {
    std::vector<uint8_t> bytes;

    size_t append(const void* data, size_t length) {
        const size_t offset = bytes.size();
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + length);
        return offset;
    }
    void alignTo(size_t n) { bytes.resize((bytes.size() + n - 1) / n * n, 0); }
};

struct BufferViewInfo {
    uint64_t byteOffset = 0;
    uint64_t byteLength = 0;
    int32_t byteStride = 0;
    int32_t target = TARGET_NONE;
};

struct AccessorInfo {
    int32_t bufferView = 0;
    int32_t componentType = COMPONENT_FLOAT;
    int32_t count = 0;
    const char* type = "SCALAR";
    bool hasMinMax = false;
    float min[3] = {0, 0, 0};
    float max[3] = {0, 0, 0};
};

// Every accessor gets a buffer view of its own, created just before it, at a 4-byte boundary.
struct BufferLayout {
    BinBuffer bin;
    std::vector<BufferViewInfo> views;
    std::vector<AccessorInfo> accessors;

    int add(const void* data, size_t length, int target, AccessorInfo accessor) {
        bin.alignTo(4);
        const size_t offset = bin.append(data, length);
        views.push_back({offset, length, 0, target});
        accessor.bufferView = int32_t(views.size() - 1);
        accessors.push_back(accessor);
        return int(accessors.size() - 1);
    }
    template <typename T>
    int add(const std::vector<T>& values, int target, AccessorInfo accessor) {
        return add(values.data(), values.size() * sizeof(T), target, accessor);
    }
};

AccessorInfo accessor(int componentType, size_t count, const char* type) {
    AccessorInfo a;
    a.componentType = componentType;
    a.count = int32_t(count);
    a.type = type;
    return a;
}

// --- mesh ---------------------------------------------------------------------------------------

struct PrimitiveInfo {
    int position, normal, texCoord, joints, weights, indices, material;
};

struct VisibleGeoset {
    size_t index;
    const GeosetMesh* mesh;
};

struct TexInfo {
    std::string fileName;
    int imageIndex = -1;
};

// What a geoset's base colour comes from: its image and the blend mode of the texture unit that
// chose it.
struct GeosetImage {
    int imageIndex = -1;
    uint16_t blendMode = BLEND_OPAQUE;
};

// A texture unit's texture: the caller's image for a replaceable type it supplies, else the GPU
// texture. The key tells textures apart (GPU ids below 2^32, supplied images above).
struct UnitTexture {
    uint64_t key = 0;
    const RgbaImage* image = nullptr;
    mg_texture_t gpu = {};
};

std::optional<UnitTexture> unitTexture(const ModelRenderer& r, const M2TexUnit& unit, const GltfExportOptions& options) {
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

bool writeImagePng(const std::string& path, const RgbaImage& image) {
    if (image.width <= 0 || image.height <= 0) return false;
    if (image.pixels.size() / 4 / size_t(image.width) < size_t(image.height)) return false;
    return encodePngFile(path, image.width, image.height, image.pixels.data());
}

// The whole file in one write, closed and checked: a full disk shows up at the flush. A partly
// written regular file is removed.
bool writeWholeFile(const std::string& path, const void* data, size_t size, std::ios::openmode mode) {
    std::ofstream f(path, mode | std::ios::out | std::ios::trunc);
    if (!f) return false;
    f.write(static_cast<const char*>(data), std::streamsize(size));
    f.close();
    if (!f.fail()) return true;
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) std::filesystem::remove(path, ec);
    return false;
}

// A file name as a URI reference relative to the document: every byte outside the unreserved
// characters of RFC 3986 (letters, digits, "-", ".", "_", "~") percent-encoded, so that "%",
// "#", "?", spaces and non-ASCII bytes name the file itself.
std::string uriOf(const std::string& fileName) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string uri;
    for (const char ch : fileName) {
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            uri += ch;
        } else {
            uri += '%';
            uri += HEX[c >> 4];
            uri += HEX[c & 15];
        }
    }
    return uri;
}

template <size_t N>
void copyOrZero(const std::vector<float>& from, size_t vertex, float* to) {
    if ((vertex + 1) * N <= from.size())
        std::copy_n(&from[vertex * N], N, to);
    else
        std::fill_n(to, N, 0.0f);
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

// --- animation ----------------------------------------------------------------------------------

struct AnimSampler {
    int input, output;
};
struct AnimChannel {
    int sampler;
    int node;
    const char* path;
};
struct AnimationInfo {
    std::string name;
    std::vector<AnimSampler> samplers;
    std::vector<AnimChannel> channels;
};

struct Skeleton {
    std::vector<int> parents;  // effective
    std::vector<mg_vec3> pivots;  // world axes
};

// Samples of an animation of `durationMs` (0 counts as 1): about 30 per second, at least 2.
uint32_t sampleCount(uint32_t durationMs) {
    const uint64_t d = std::max<uint32_t>(durationMs, 1);
    return d * SAMPLES_PER_SECOND > 1999 ? uint32_t(d * SAMPLES_PER_SECOND / 1000) : 2;
}

// Animation `index` of `durationMs` (0 counts as 1) sampled at about 30 fps over both ends: the
// times, then per bone its translations, rotations and scales relative to its parent node.
AnimationInfo sampleAnimation(BufferLayout& out, const M2Model& model, const Skeleton& skeleton, int index,
                              uint32_t durationMs, std::string name) {
    const uint64_t d = std::max<uint32_t>(durationMs, 1);
    const uint32_t m = sampleCount(durationMs);
    const size_t n = model.bones.size();

    std::vector<float> times(m);
    std::vector<uint32_t> sampleMs(m);
    for (uint32_t i = 0; i < m; ++i) {
        // In double: i x d is exact and the last sample lands on d itself.
        const double t = double(i) * double(d) / double(m - 1);
        times[i] = float(t / 1000.0);
        sampleMs[i] = std::min<uint32_t>(uint32_t(t), uint32_t(d));
    }

    // [bone][sample], so that each bone's values are one block.
    std::vector<float> translations(n * m * 3), rotations(n * m * 4), scales(n * m * 3);
    std::vector<mg_mat4> world(n), inverseWorld(n);
    for (uint32_t i = 0; i < m; ++i) {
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
            std::memcpy(&translations[at * 3], &t.translation, sizeof(float) * 3);
            const float q[4] = {t.rotation.x, t.rotation.y, t.rotation.z, t.rotation.w};
            std::memcpy(&rotations[at * 4], q, sizeof q);
            std::memcpy(&scales[at * 3], &t.scale, sizeof(float) * 3);
        }
    }

    AnimationInfo anim;
    anim.name = std::move(name);
    AccessorInfo input = accessor(COMPONENT_FLOAT, m, "SCALAR");
    input.hasMinMax = true;
    input.min[0] = times.front();
    input.max[0] = times.back();
    const int timeAccessor = out.add(times, TARGET_NONE, input);
    struct Path {
        const char* name;
        const std::vector<float>* values;
        size_t components;
        const char* type;
    } const paths[] = {{"translation", &translations, 3, "VEC3"},
                       {"rotation", &rotations, 4, "VEC4"},
                       {"scale", &scales, 3, "VEC3"}};
    for (size_t k = 0; k < n; ++k) {
        for (const Path& p : paths) {
            const float* first = p.values->data() + k * m * p.components;
            const int output = out.add(first, m * p.components * sizeof(float), TARGET_NONE,
                                       accessor(COMPONENT_FLOAT, m, p.type));
            anim.samplers.push_back({timeAccessor, output});
            anim.channels.push_back({int(anim.samplers.size() - 1), int(k), p.name});
        }
    }
    return anim;
}

// --- the document -------------------------------------------------------------------------------

// Two spaces per level, one member or element per line, "," ending every line but the last of
// its container. Values are pre-formatted text.
class JsonWriter {
public:
    std::string text;

    void beginObject(const char* key = nullptr) { open(key, '{'); }
    void beginArray(const char* key) { open(key, '['); }
    void end() {
        const char close = closers.back();
        closers.pop_back();
        firsts.pop_back();
        text += '\n';
        indent();
        text += close;
        if (closers.empty()) text += '\n';
    }
    void member(const char* key, const std::string& value) {
        item();
        appendKey(key);
        text += value;
    }
    void element(const std::string& value) {
        item();
        text += value;
    }

private:
    std::vector<char> closers;
    std::vector<bool> firsts;

    void open(const char* key, char bracket) {
        if (!closers.empty()) item();
        if (key) appendKey(key);
        text += bracket;
        closers.push_back(bracket == '{' ? '}' : ']');
        firsts.push_back(true);
    }
    void item() {
        text += firsts.back() ? "\n" : ",\n";
        firsts.back() = false;
        indent();
    }
    void indent() { text.append(closers.size() * 2, ' '); }
    void appendKey(const char* key) {
        text += '"';
        text += key;
        text += "\": ";
    }
};

std::string num(int64_t v) { return std::to_string(v); }

std::string numberList(const std::vector<int>& values) {
    std::string s = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) s += ", ";
        s += std::to_string(values[i]);
    }
    return s + "]";
}

// Accessor bounds must read back as the very floats in the buffer, or validators and loaders
// that check them against the data reject the file; fmtFloat's six decimals are kept where
// they do, the shortest exact form is used where they do not.
std::string fmtBound(float v) {
    std::string s = GltfExporter::fmtFloat(v);
    if (!std::isfinite(v) || std::strtof(s.c_str(), nullptr) == v) return s;
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string floatList(const float* values, size_t count, std::string (*format)(float)) {
    std::string s = "[";
    for (size_t i = 0; i < count; ++i) {
        if (i) s += ", ";
        s += format(values[i]);
    }
    return s + "]";
}

std::string fmt(float v) { return GltfExporter::fmtFloat(v); }

}  // namespace

// --- public helpers -----------------------------------------------------------------------------

std::string GltfExporter::fmtFloat(float value) {
    if (value == 0.0f || !std::isfinite(value)) value = 0.0f;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", double(value));
    std::string s = buf;
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s += '0';
    }
    return s;
}

std::string GltfExporter::jsonStr(const std::string& text) {
    std::string s;
    s.reserve(text.size() + 2);
    s += '"';
    for (size_t i = 0; i < text.size();) {
        const size_t length = utf8SequenceLength(text.data() + i, text.size() - i);
        if (length == 0) {  // JSON text is UTF-8: a byte that starts no character becomes U+FFFD
            s += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        if (length > 1) {
            s.append(text, i, length);
            i += length;
            continue;
        }
        const char ch = text[i++];
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': s += "\\\""; break;
        case '\\': s += "\\\\"; break;
        case '\b': s += "\\b"; break;
        case '\f': s += "\\f"; break;
        case '\n': s += "\\n"; break;
        case '\r': s += "\\r"; break;
        case '\t': s += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
                s += buf;
            } else {
                s += ch;
            }
        }
    }
    s += '"';
    return s;
}

// --- exportGltf ---------------------------------------------------------------------------------

tavi::util::Outcome GltfExporter::exportGltf(const std::string& outputDir, const std::string& stem, const M2Model& model,
                                             const ModelRenderer& renderer, const AnimationPlayer* player,
                                             GltfMode mode, const GltfExportOptions& options) {
    using tavi::util::Outcome;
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

    // The animations to sample, decided before anything is written: too many bone samples in
    // all refuse the export.
    struct PlannedAnimation {
        int index;
        uint32_t durationMs;
    };
    std::vector<PlannedAnimation> planned;
    if (n > 0 && mode != GltfMode::Static && player) {
        if (options.allAnimations) {
            for (int i = 0; i < player->animationCount(); ++i) planned.push_back({i, sampledDurationMs(*player, i, &log)});
        } else {
            planned.push_back({player->animIndex, sampledDurationMs(*player, player->animIndex, &log)});
        }
        uint64_t boneSamples = 0;
        for (const PlannedAnimation& a : planned) boneSamples += uint64_t(sampleCount(a.durationMs)) * n;
        if (!withinSamplingBudget(boneSamples, log)) return Outcome::failure("too much animation data");
    }

    std::error_code ignored;
    std::filesystem::create_directories(outputDir, ignored);

    Skeleton skeleton;
    skeleton.parents = effectiveParents(model);
    skeleton.pivots.resize(n);
    for (size_t i = 0; i < n; ++i) skeleton.pivots[i] = pivotToWorld(model.bones[i].pivot);

    BufferLayout out;
    std::vector<VisibleGeoset> geosets;
    std::vector<PrimitiveInfo> primitives;
    std::vector<std::string> images;
    std::vector<GeosetImage> geosetImages(renderer.geosets.size());

    if (withMesh) {
        for (size_t g = 0; g < renderer.geosets.size(); ++g)
            if (renderer.geosets[g].visible && renderer.geosets[g].vertexCount > 0)
                geosets.push_back({g, &renderer.geosets[g]});

        // One PNG per distinct texture, in texture-unit order; hidden geosets' units count too.
        std::unordered_map<uint64_t, TexInfo> textures;
        int counter = 0;
        for (const M2TexUnit& unit : renderer.texUnits) {
            const std::optional<UnitTexture> tex = unitTexture(renderer, unit, options);
            if (!tex || textures.count(tex->key)) continue;
            const std::string name = stem + "_tex" + std::to_string(counter++) + ".png";
            const std::string path = outputDir + "/" + name;
            const bool written = tex->image ? writeImagePng(path, *tex->image) : saveTexturePng(path, tex->gpu);
            if (!written) {
                log.warn("Failed to write texture: %s", path.c_str());
                continue;
            }
            textures[tex->key] = {name, int(images.size())};
            images.push_back(name);
        }
        std::vector<char> chosen(renderer.geosets.size(), 0);
        for (const M2TexUnit& unit : renderer.texUnits) {
            const size_t g = unit.submeshIndex;
            if (g >= chosen.size() || chosen[g]) continue;
            const std::optional<UnitTexture> tex = unitTexture(renderer, unit, options);
            if (!tex) continue;
            auto it = textures.find(tex->key);
            if (it == textures.end()) continue;
            chosen[g] = 1;
            const uint16_t blend =
                unit.renderFlagsIndex < renderer.renderFlags.size() ? renderer.renderFlags[unit.renderFlagsIndex].blendMode : 0;
            geosetImages[g] = {it->second.imageIndex, blend};
        }

        for (const VisibleGeoset& vg : geosets) {
            const GeosetMesh& g = *vg.mesh;
            const size_t count = size_t(g.vertexCount);
            PrimitiveInfo p{};

            std::vector<float> positions(count * 3);
            AccessorInfo pa = accessor(COMPONENT_FLOAT, count, "VEC3");
            pa.hasMinMax = true;
            std::fill_n(pa.min, 3, 1e30f);
            std::fill_n(pa.max, 3, -1e30f);
            for (size_t v = 0; v < count; ++v) {
                copyOrZero<3>(g.basePositions, v, &positions[v * 3]);
                for (int c = 0; c < 3; ++c) {
                    pa.min[c] = std::min(pa.min[c], positions[v * 3 + c]);
                    pa.max[c] = std::max(pa.max[c], positions[v * 3 + c]);
                }
            }
            p.position = out.add(positions, TARGET_VERTICES, pa);

            std::vector<float> normals(count * 3);
            for (size_t v = 0; v < count; ++v) copyOrZero<3>(g.baseNormals, v, &normals[v * 3]);
            p.normal = out.add(normals, TARGET_VERTICES, accessor(COMPONENT_FLOAT, count, "VEC3"));

            std::vector<float> uvs(count * 2, 0.0f);
            for (size_t v = 0; v < count && v < g.vertices.size(); ++v) std::copy_n(g.vertices[v].texCoord, 2, &uvs[v * 2]);
            p.texCoord = out.add(uvs, TARGET_VERTICES, accessor(COMPONENT_FLOAT, count, "VEC2"));

            // A skin's weights add up to 1 over distinct joints the skeleton has: an influence
            // of a bone beyond it, or of weight 0, is left out (joint 0, weight 0), a bone named
            // twice is one joint with both weights (the same blend), and the rest is
            // renormalised; a vertex left with no weight at all hangs on joint 0.
            std::vector<uint8_t> joints(count * 4, 0);
            std::vector<float> weights(count * 4, 0.0f);
            for (size_t v = 0; v < count; ++v) {
                uint8_t* j = &joints[v * 4];
                float* w = &weights[v * 4];
                float sum = 0;
                for (int k = 0; v < g.skins.size() && k < 4; ++k) {
                    const uint8_t bone = g.skins[v].boneIndices[k];
                    const float weight = float(g.skins[v].boneWeights[k]) / 255.0f;
                    if (bone >= n || weight == 0.0f) continue;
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
            p.joints = out.add(joints, TARGET_VERTICES, accessor(COMPONENT_UNSIGNED_BYTE, count, "VEC4"));
            p.weights = out.add(weights, TARGET_VERTICES, accessor(COMPONENT_FLOAT, count, "VEC4"));

            // Whole triangles only: a triangle list's index count is a multiple of 3.
            size_t indexCount = std::min(size_t(std::max(g.indexCount, 0)), g.indices.size());
            indexCount -= indexCount % 3;
            p.indices = out.add(g.indices.data(), indexCount * sizeof(uint32_t), TARGET_INDICES,
                                accessor(COMPONENT_UNSIGNED_INT, indexCount, "SCALAR"));
            p.material = int(primitives.size());
            primitives.push_back(p);
        }
    }

    int inverseBindAccessor = -1;
    if (n > 0) {
        std::vector<float> matrices(n * 16);
        for (size_t i = 0; i < n; ++i) {
            const mg_vec3 p = skeleton.pivots[i];
            const mg_mat4 inverseBind = mg_mat4_translate({-p.x, -p.y, -p.z});
            std::memcpy(&matrices[i * 16], inverseBind.m, sizeof inverseBind.m);
        }
        inverseBindAccessor = out.add(matrices, TARGET_NONE, accessor(COMPONENT_FLOAT, n, "MAT4"));
    }

    std::vector<AnimationInfo> animations;
    for (const PlannedAnimation& a : planned) {
        std::string name = player->animationName(a.index);
        if (name.empty()) name = "animation";
        animations.push_back(sampleAnimation(out, model, skeleton, a.index, a.durationMs, std::move(name)));
    }

    const std::string binPath = outputDir + "/" + stem + ".bin";
    if (!writeWholeFile(binPath, out.bin.bytes.data(), out.bin.bytes.size(), std::ios::binary)) {
        log.error("Failed to write binary buffer: %s", binPath.c_str());
        return Outcome::failure("could not write the files");
    }

    // Nodes: bone i is node i, the mesh node follows, and when several bones are roots one more
    // node holds them all: a skin's joints need a common root.
    const bool meshNode = withMesh && !primitives.empty();
    std::vector<std::vector<int>> children(n);
    std::vector<int> roots;
    for (size_t i = 0; i < n; ++i) {
        if (skeleton.parents[i] >= 0)
            children[size_t(skeleton.parents[i])].push_back(int(i));
        else
            roots.push_back(int(i));
    }
    const bool commonRoot = roots.size() > 1;
    const int meshNodeIndex = int(n);
    const int commonRootIndex = int(n) + (meshNode ? 1 : 0);
    std::vector<int> sceneNodes = commonRoot ? std::vector<int>{commonRootIndex} : roots;
    if (meshNode) sceneNodes.push_back(meshNodeIndex);

    JsonWriter doc;
    doc.beginObject();
    doc.beginObject("asset");
    doc.member("version", "\"2.0\"");
    doc.member("generator", "\"Quorvane\"");
    doc.end();
    doc.member("scene", "0");
    doc.beginArray("scenes");
    doc.beginObject();
    doc.member("name", jsonStr(stem));
    if (!sceneNodes.empty()) doc.member("nodes", numberList(sceneNodes));
    doc.end();
    doc.end();

    if (n > 0 || meshNode) {
        doc.beginArray("nodes");
        for (size_t i = 0; i < n; ++i) {
            doc.beginObject();
            doc.member("name", jsonStr("bone_" + std::to_string(i)));
            if (!children[i].empty()) doc.member("children", numberList(children[i]));
            mg_vec3 t = skeleton.pivots[i];
            if (skeleton.parents[i] >= 0) {
                const mg_vec3 pp = skeleton.pivots[size_t(skeleton.parents[i])];
                t = {t.x - pp.x, t.y - pp.y, t.z - pp.z};
            }
            if (std::fabs(t.x) > 1e-6f || std::fabs(t.y) > 1e-6f || std::fabs(t.z) > 1e-6f) {
                const float v[3] = {t.x, t.y, t.z};
                doc.member("translation", floatList(v, 3, fmt));
            }
            doc.end();
        }
        if (meshNode) {
            doc.beginObject();
            doc.member("name", jsonStr(stem));
            doc.member("mesh", "0");
            if (n > 0) doc.member("skin", "0");
            doc.end();
        }
        if (commonRoot) {
            doc.beginObject();
            doc.member("name", jsonStr(stem + "_root"));
            doc.member("children", numberList(roots));
            doc.end();
        }
        doc.end();
    }

    if (meshNode) {
        doc.beginArray("meshes");
        doc.beginObject();
        doc.member("name", jsonStr(stem));
        doc.beginArray("primitives");
        for (const PrimitiveInfo& p : primitives) {
            doc.beginObject();
            doc.beginObject("attributes");
            doc.member("POSITION", num(p.position));
            doc.member("NORMAL", num(p.normal));
            doc.member("TEXCOORD_0", num(p.texCoord));
            if (n > 0) {
                doc.member("JOINTS_0", num(p.joints));
                doc.member("WEIGHTS_0", num(p.weights));
            }
            doc.end();
            doc.member("indices", num(p.indices));
            doc.member("material", num(p.material));
            doc.end();
        }
        doc.end();
        doc.end();
        doc.end();
    }

    if (n > 0) {
        doc.beginArray("skins");
        doc.beginObject();
        doc.member("name", jsonStr(stem + "_skeleton"));
        doc.member("inverseBindMatrices", num(inverseBindAccessor));
        std::vector<int> joints(n);
        for (size_t i = 0; i < n; ++i) joints[i] = int(i);
        doc.member("joints", numberList(joints));
        doc.end();
        doc.end();
    }

    if (!animations.empty()) {
        doc.beginArray("animations");
        for (const AnimationInfo& a : animations) {
            doc.beginObject();
            doc.member("name", jsonStr(a.name));
            doc.beginArray("samplers");
            for (const AnimSampler& s : a.samplers)
                doc.element("{\"input\": " + num(s.input) + ", \"output\": " + num(s.output) +
                            ", \"interpolation\": \"LINEAR\"}");
            doc.end();
            doc.beginArray("channels");
            for (const AnimChannel& c : a.channels)
                doc.element("{\"sampler\": " + num(c.sampler) + ", \"target\": {\"node\": " + num(c.node) +
                            ", \"path\": \"" + c.path + "\"}}");
            doc.end();
            doc.end();
        }
        doc.end();
    }

    if (meshNode) {
        doc.beginArray("materials");
        for (const VisibleGeoset& vg : geosets) {
            const GeosetImage& image = geosetImages[vg.index];
            doc.beginObject();
            doc.member("name", jsonStr("mat_gs" + std::to_string(vg.mesh->id)));
            doc.beginObject("pbrMetallicRoughness");
            doc.member("metallicFactor", fmtFloat(0.0f));
            doc.member("roughnessFactor", fmtFloat(1.0f));
            if (image.imageIndex >= 0) doc.member("baseColorTexture", "{\"index\": " + num(image.imageIndex) + "}");
            doc.end();
            if (image.imageIndex >= 0 && image.blendMode == BLEND_ALPHA_KEY) {
                doc.member("alphaMode", "\"MASK\"");
                doc.member("alphaCutoff", fmtFloat(ALPHA_CUTOFF));
            } else if (image.imageIndex >= 0 && image.blendMode > BLEND_ALPHA_KEY) {
                doc.member("alphaMode", "\"BLEND\"");
            }
            doc.member("doubleSided", "true");
            doc.end();
        }
        doc.end();
    }

    if (!images.empty()) {
        doc.beginArray("textures");
        for (size_t i = 0; i < images.size(); ++i) doc.element("{\"source\": " + num(int64_t(i)) + "}");
        doc.end();
        doc.beginArray("images");
        for (const std::string& name : images)
            doc.element("{\"uri\": " + jsonStr(uriOf(name)) + ", \"mimeType\": \"image/png\"}");
        doc.end();
    }

    if (!out.accessors.empty()) {
        doc.beginArray("accessors");
        for (const AccessorInfo& a : out.accessors) {
            std::string s = "{\"bufferView\": " + num(a.bufferView) + ", \"componentType\": " + num(a.componentType) +
                            ", \"count\": " + num(a.count) + ", \"type\": " + jsonStr(a.type);
            if (a.hasMinMax) {
                const size_t components = std::strcmp(a.type, "VEC3") == 0 ? 3 : 1;
                s += ", \"min\": " + floatList(a.min, components, fmtBound);
                s += ", \"max\": " + floatList(a.max, components, fmtBound);
            }
            doc.element(s + "}");
        }
        doc.end();
        doc.beginArray("bufferViews");
        for (const BufferViewInfo& v : out.views) {
            std::string s = "{\"buffer\": 0, \"byteOffset\": " + num(int64_t(v.byteOffset)) +
                            ", \"byteLength\": " + num(int64_t(v.byteLength));
            if (v.byteStride > 0) s += ", \"byteStride\": " + num(v.byteStride);
            if (v.target > 0) s += ", \"target\": " + num(v.target);
            doc.element(s + "}");
        }
        doc.end();
    }

    // glTF has no empty buffers: a file without accessors (no bones, no mesh) names none.
    if (!out.bin.bytes.empty()) {
        doc.beginArray("buffers");
        doc.beginObject();
        doc.member("uri", jsonStr(uriOf(stem + ".bin")));
        doc.member("byteLength", num(int64_t(out.bin.bytes.size())));
        doc.end();
        doc.end();
    }
    doc.end();

    const std::string gltfPath = outputDir + "/" + stem + ".gltf";
    if (!writeWholeFile(gltfPath, doc.text.data(), doc.text.size(), std::ios::openmode{})) {
        log.error("Failed to write glTF: %s", gltfPath.c_str());
        return Outcome::failure("could not write the files");
    }
    log.info("glTF exported: %s (mode=%d, %zu bones, %zu primitives)", gltfPath.c_str(), int(mode), n,
             primitives.size());
    return Outcome::ok();
}

}  // namespace tavi::exporters

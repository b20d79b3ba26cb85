// GltfDocument: a glTF 2.0 asset as a plain value, and the step that writes it: the JSON
// document, its one binary buffer and its PNG images as separate files in one folder. The glTF
// exporter fills a document from the model on screen and hands it to writeGltfFiles; the writer
// knows nothing of models, renderers or the GPU.
//
// Indices between the parts (a node's mesh, a primitive's accessors, a texture's image) are
// glTF's own, into the vectors of the same document. Numbers are written with fmtFloat's six
// decimals, accessor bounds in a form that reads back as the very float. File names are plain
// names in the document's folder; the document refers to them by percent-encoded URIs.
//
// Plain values, no GL; writeGltfFiles may run on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exporters/TextureReadback.h"
#include "util/Logger.h"
#include "util/Outcome.h"

namespace tavi::exporters {

constexpr int GLTF_UNSIGNED_BYTE = 5121;
constexpr int GLTF_UNSIGNED_INT = 5125;
constexpr int GLTF_FLOAT = 5126;
constexpr int GLTF_TARGET_NONE = 0;  // not written
constexpr int GLTF_ARRAY_BUFFER = 34962;
constexpr int GLTF_ELEMENT_ARRAY_BUFFER = 34963;

struct GltfNode {
    std::string name;
    std::vector<int> children;
    std::optional<std::array<float, 3>> translation;  // relative to the parent node
    int mesh = -1;  // -1: none
    int skin = -1;
};

struct GltfPrimitive {
    int position = -1, normal = -1, texCoord = -1;  // accessors
    int joints = -1, weights = -1;                  // -1: unskinned
    int indices = -1;
    int material = -1;
};

struct GltfMesh {
    std::string name;
    std::vector<GltfPrimitive> primitives;
};

struct GltfSkin {
    std::string name;
    int inverseBindMatrices = -1;  // accessor
    std::vector<int> joints;       // nodes
};

// Every sampler interpolates linearly.
struct GltfSampler {
    int input = -1, output = -1;  // accessors: times in seconds, values
};
struct GltfChannel {
    int sampler = -1;
    int node = -1;
    std::string path;  // "translation", "rotation" or "scale"
};
struct GltfAnimation {
    std::string name;
    std::vector<GltfSampler> samplers;
    std::vector<GltfChannel> channels;
};

enum class GltfAlphaMode { Opaque, Mask, Blend };

struct GltfMaterial {
    std::string name;
    float metallic = 0.0f;
    float roughness = 1.0f;
    int baseColorTexture = -1;  // -1: untextured
    GltfAlphaMode alphaMode = GltfAlphaMode::Opaque;
    float alphaCutoff = 0.5f;  // Mask only
    bool doubleSided = true;
};

struct GltfTexture {
    int source = -1;  // image
};

// A PNG file of the document, rows of the pixels in file order (top first).
struct GltfImage {
    std::string fileName;
    RgbaImage pixels;
};

struct GltfAccessor {
    int bufferView = -1;
    int componentType = GLTF_FLOAT;
    int count = 0;
    std::string type = "SCALAR";  // "SCALAR", "VEC2" ... "MAT4"
    std::vector<float> min, max;  // empty: not written
};

struct GltfBufferView {
    uint64_t byteOffset = 0;
    uint64_t byteLength = 0;
    int byteStride = 0;  // 0: not written
    int target = GLTF_TARGET_NONE;
};

struct GltfDocument {
    std::string sceneName;
    std::vector<int> sceneNodes;
    std::vector<GltfNode> nodes;
    std::vector<GltfMesh> meshes;
    std::vector<GltfSkin> skins;
    std::vector<GltfAnimation> animations;
    std::vector<GltfMaterial> materials;
    std::vector<GltfTexture> textures;
    std::vector<GltfImage> images;
    std::vector<GltfAccessor> accessors;
    std::vector<GltfBufferView> bufferViews;
    // The one buffer, when it holds anything (glTF has no empty buffers).
    std::string bufferFileName;
    std::vector<uint8_t> buffer;

    // Appends `length` bytes at the next 4-byte boundary of the buffer, as a buffer view of its
    // own read by a new accessor (whose bufferView is set); returns the accessor's index.
    int addAccessor(const void* data, size_t length, int target, GltfAccessor accessor);
    template <typename T>
    int addAccessor(const std::vector<T>& values, int target, GltfAccessor accessor) {
        return addAccessor(values.data(), values.size() * sizeof(T), target, std::move(accessor));
    }
};

// The JSON text: two spaces per level, one member or element per line ("," ending each but the
// last), the small objects of the long arrays on one line each; "\n" at the end.
std::string gltfJson(const GltfDocument& document);

// Writes the images, then the buffer (dir/bufferFileName, only when it holds anything), then
// dir/gltfFileName, each whole under its final name (ExportFiles). Any of them not reaching
// the disk whole fails the whole write ("could not write the files", with an error line
// naming the file), and the files written before it are removed: a document is on disk only
// with everything it names.
tavi::util::Outcome writeGltfFiles(const std::string& dir, const std::string& gltfFileName,
                                   const GltfDocument& document, const tavi::util::Logger& log);

// "%.6f" without trailing zeros but one digit after the point ("1.0", "0.25"); negative zero
// prints as 0.0 and, since JSON has no such numbers, so do NaN and infinities.
std::string gltfNumber(float value);
// The text as a JSON string literal: '"' and '\' escaped with a backslash, bytes below 0x20 as
// \b \f \n \r \t or \u00XX, well-formed UTF-8 copied, and every byte that starts no UTF-8
// character (names from the archives may be in a legacy code page) as U+FFFD.
std::string gltfString(const std::string& text);

}  // namespace tavi::exporters

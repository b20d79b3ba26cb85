// ImrModel: the in-memory model of an IMR file: one skinned, textured, animated mesh with its
// materials (PNG images embedded as bytes), bone hierarchy and sampled animation clips.
// Plain value types (copyable, movable, comparable), owning everything they hold; no game
// formats and nothing else of this program are known here. Any thread, one model each.
//
// Axes and units are whatever the writer chose; this library stores them as given. Clip and
// keyframe times are seconds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imrcpp {

// 40 bytes, stored in files exactly as in memory (little-endian hosts only).
struct Vertex {
    float position[3] = {0, 0, 0};
    float normal[3] = {0, 0, 0};
    float uv[2] = {0, 0};
    uint8_t boneIndices[4] = {0, 0, 0, 0};  // into Model::bones
    uint8_t boneWeights[4] = {0, 0, 0, 0};  // 255 = 1.0

    bool operator==(const Vertex&) const = default;
};
static_assert(sizeof(Vertex) == 40, "Vertex must match its 40-byte file record");

struct Submesh {
    uint32_t indexStart = 0;  // first element in Model::indices
    uint32_t indexCount = 0;
    uint32_t vertexStart = 0;
    uint32_t vertexCount = 0;
    int32_t materialIndex = -1;  // into Model::materials, -1 = none

    bool operator==(const Submesh&) const = default;
};

struct Material {
    std::string name;
    float color[4] = {0.8f, 0.8f, 0.8f, 1.0f};  // RGBA
    bool flag = false;
    std::vector<uint8_t> textureData;  // a complete PNG file; empty = untextured
    std::string extraName;

    bool operator==(const Material&) const = default;
};

struct Bone {
    int16_t parent = -1;  // into Model::bones, -1 = root
    float pivot[3] = {0, 0, 0};
    std::string name;

    bool operator==(const Bone&) const = default;
};

// 44 bytes: eleven floats in file order.
struct Keyframe {
    float time = 0;  // seconds from the clip's start
    float translation[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 0, 1};  // quaternion x, y, z, w
    float scale[3] = {1, 1, 1};

    bool operator==(const Keyframe&) const = default;
};
static_assert(sizeof(Keyframe) == 44, "Keyframe must match its 44-byte file record");

struct BoneTrack {
    uint32_t boneIndex = 0;  // into Model::bones
    std::vector<Keyframe> keyframes;  // increasing time

    bool operator==(const BoneTrack&) const = default;
};

struct AnimationClip {
    std::string name = "Clip";  // "Clip" with no tracks is the placeholder the writer leaves out
    float duration = 1.0f;      // seconds
    float fps = 30.0f;          // samples per second
    std::vector<BoneTrack> tracks;

    bool operator==(const AnimationClip&) const = default;
};

struct Bounds {
    float min[3] = {0, 0, 0};
    float max[3] = {0, 0, 0};

    bool operator==(const Bounds&) const = default;
};

struct Model {
    std::string name;
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;  // triangle list indexing `vertices` directly
    std::vector<Submesh> submeshes;
    std::vector<Bone> bones;
    std::vector<Material> materials;
    std::vector<AnimationClip> clips;
    Bounds bounds;

    bool operator==(const Model&) const = default;
};

}  // namespace imrcpp

// M2Builder: writes a small, valid M2 model file (magic "MD20", version 256, Z-up, times in
// ms) for tests, fuzz seeds, benchmarks and tools. Written from the public description of the
// format, not from our parser. Values only; test thread.
//
//   auto bytes = M2Builder()
//       .name("Cube").sequence(0, 0, 1000)                 // Stand, 0..1000 ms
//       .bone(-1, {0, 0, 0})
//           .rotation(0, {{0, {0, 0, 0, 1}}, {1000, {0, 0, 1, 0}}})
//       .submesh(0)                                        // geoset 0
//           .vertex({0, 0, 0}).vertex({1, 0, 0}).vertex({0, 1, 0}).triangle(0, 1, 2)
//       .texture(0, "Creature\\Cube\\Cube.blp").texUnit(0, 0)
//       .build();
//
// Layout choices: the view's vertex list is the identity (view vertex i = model vertex i);
// the texture, bone and transparency lookups are identities; the animation lookup maps each
// sequence id to its first sequence; the attachment lookup maps each point id to its
// attachment. Bone tracks get one key range per sequence (a sequence without keys gets an
// empty range, so the track yields its default value there); keys are given in ms inside
// their sequence and written on the shared timeline (sequence start + time). Colour and
// transparency tracks given without a sequence have no ranges: every animation reads all
// their keys, whose times are written as given (shared-timeline ms). When texture units
// exist, one render flag (0, 0) and one opaque transparency track are added if none were.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "minigl/mg_math.h"

namespace qvtest {

enum class M2Interp : uint16_t { None = 0, Linear = 1, Hermite = 2, Bezier = 3 };

// One key. The tangents are written only for hermite and bezier tracks, which store every
// value as the triple (value, tangent1, tangent2).
struct Vec3Key {
    uint32_t timeMs;
    mg_vec3 value;
    mg_vec3 tangent1{};
    mg_vec3 tangent2{};
};
struct QuatKey {
    uint32_t timeMs;
    mg_quat value;  // x, y, z, w
    mg_quat tangent1{};
    mg_quat tangent2{};
};
struct ShortKey {
    uint32_t timeMs;
    int16_t value;  // 0x7FFF = 1.0
    int16_t tangent1 = 0;
    int16_t tangent2 = 0;
};

// Keys on a global sequence (by index into the global sequences) instead of per animation.
struct GlobalSeq {
    int index;
};

class M2Builder {
public:
    M2Builder& name(std::string modelName);
    M2Builder& globalFlags(uint32_t flags);
    M2Builder& globalSequence(uint32_t durationMs);
    M2Builder& sequence(uint16_t id, uint32_t startMs, uint32_t endMs, uint16_t subId = 0);
    // Replaces the animation lookup that would be built from the sequence ids.
    M2Builder& sequenceLookup(std::vector<int16_t> lookup);

    // Adds a bone; the track calls that follow animate it (a track call before any bone adds
    // a root bone at the origin). `pivot` in file (Z-up) axes. Keys are for the sequence with
    // this index, in ms inside it.
    M2Builder& bone(int16_t parent, mg_vec3 pivot, int32_t keyBoneId = -1);
    M2Builder& translation(int sequence, std::vector<Vec3Key> keys, M2Interp interp = M2Interp::Linear);
    M2Builder& rotation(int sequence, std::vector<QuatKey> keys, M2Interp interp = M2Interp::Linear);
    M2Builder& scale(int sequence, std::vector<Vec3Key> keys, M2Interp interp = M2Interp::Linear);
    M2Builder& translation(GlobalSeq seq, std::vector<Vec3Key> keys, M2Interp interp = M2Interp::Linear);
    M2Builder& rotation(GlobalSeq seq, std::vector<QuatKey> keys, M2Interp interp = M2Interp::Linear);
    M2Builder& scale(GlobalSeq seq, std::vector<Vec3Key> keys, M2Interp interp = M2Interp::Linear);
    // The current bone's three tracks name the very key arrays of bone `boneIndex` (an earlier
    // bone): one set of ranges, times and values in the file, read by both bones.
    M2Builder& sameTracksAs(int boneIndex);

    // Opens a submesh of view 0 with this geoset id; the vertices and triangles that follow
    // belong to it. A vertex or triangle before any submesh opens submesh 0.
    M2Builder& submesh(uint16_t geosetId);
    M2Builder& vertex(mg_vec3 position, mg_vec3 normal = {0, 0, 1}, mg_vec2 uv = {0, 0},
                      std::array<uint8_t, 4> bones = {0, 0, 0, 0}, std::array<uint8_t, 4> weights = {255, 0, 0, 0});
    // Vertex numbers counted from the current submesh's first vertex.
    M2Builder& triangle(uint16_t a, uint16_t b, uint16_t c);
    // Adds `copies` submeshes naming the same vertices and triangles as the current one.
    M2Builder& repeatSubmesh(uint32_t copies);
    M2Builder& texUnit(uint16_t submeshIndex, uint16_t textureIndex, uint16_t renderFlagsIndex = 0,
                       int16_t colorIndex = -1, uint16_t transparencyIndex = 0);

    // Type 0 keeps the file name in the model; other types are replaceable textures.
    M2Builder& texture(uint32_t type, std::string filename = "", uint32_t flags = 0);
    M2Builder& renderFlags(uint16_t flags, uint16_t blendMode);
    // Colour and transparency tracks: keys for every animation; on a global sequence; or for
    // the animation with index `sequence` only (one key range per animation, the others empty,
    // so they yield the default value there; keys in ms inside that animation).
    M2Builder& color(std::vector<Vec3Key> rgb, std::vector<ShortKey> alpha);
    M2Builder& color(GlobalSeq seq, std::vector<Vec3Key> rgb, std::vector<ShortKey> alpha);
    M2Builder& color(int sequence, std::vector<Vec3Key> rgb, std::vector<ShortKey> alpha);
    M2Builder& transparency(std::vector<ShortKey> alpha);
    M2Builder& transparency(GlobalSeq seq, std::vector<ShortKey> alpha);
    M2Builder& transparency(int sequence, std::vector<ShortKey> alpha);
    M2Builder& attachment(uint32_t id, uint16_t bone, mg_vec3 position);
    // An event record (44 bytes in these file versions): four-character id such as "$CSD",
    // a data value, the bone and position it fires at, and an empty key track.
    M2Builder& event(const std::string& id, uint32_t data, uint16_t bone, mg_vec3 position);

    std::vector<uint8_t> build() const;

    // How keys are held until build(); public only for the writer helpers in the .cpp.
    struct RawKey {
        uint32_t timeMs;
        std::vector<uint8_t> value;
        std::vector<uint8_t> tangent1;
        std::vector<uint8_t> tangent2;
    };
    struct Track {
        uint16_t interp = 0;
        int16_t globalSequence = -1;
        std::vector<std::vector<RawKey>> perSequence;  // [sequence index] -> keys
        std::vector<RawKey> wholeTrack;                // global-sequence or colour keys
    };

private:
    struct Sequence {
        uint16_t id, subId;
        uint32_t start, end;
    };
    struct Bone {
        int16_t parent;
        mg_vec3 pivot;
        int32_t keyBoneId;
        Track translation, rotation, scale;
        int sharesTracksOf = -1;  // bone whose key arrays this bone's tracks name
    };
    struct Vertex {
        mg_vec3 position, normal;
        mg_vec2 uv;
        std::array<uint8_t, 4> bones, weights;
    };
    struct Submesh {
        uint16_t geosetId;
        uint32_t vertexStart, vertexCount = 0;
        uint32_t indexStart, indexCount = 0;
    };
    struct TexUnit {
        uint16_t submeshIndex, textureIndex, renderFlagsIndex;
        int16_t colorIndex;
        uint16_t transparencyIndex;
    };
    struct Texture {
        uint32_t type, flags;
        std::string filename;
    };
    struct Attachment {
        uint32_t id;
        uint16_t bone;
        mg_vec3 position;
    };
    struct Event {
        std::string id;
        uint32_t data;
        uint16_t bone;
        mg_vec3 position;
    };

    Bone& currentBone();
    Submesh& currentSubmesh();

    std::string modelName;
    uint32_t flags = 0;
    std::vector<uint32_t> globalSequences;
    std::vector<Sequence> sequences;
    std::vector<int16_t> lookupOverride;
    bool hasLookupOverride = false;
    std::vector<Bone> bones;
    std::vector<Vertex> vertices;
    std::vector<uint16_t> triangles;  // view-vertex numbers
    std::vector<Submesh> submeshes;
    std::vector<TexUnit> texUnits;
    std::vector<Texture> textures;
    std::vector<std::array<uint16_t, 2>> renderFlagList;
    std::vector<std::pair<Track, Track>> colors;
    std::vector<Track> transparencies;
    std::vector<Attachment> attachments;
    std::vector<Event> events;
};

}  // namespace qvtest

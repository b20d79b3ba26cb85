// M2Model: an in-memory model of the client's M2 files (file versions 256 and 257), the
// record types laid out exactly as in the file, and the parser `parseM2`.
// The model owns everything, including the raw file bytes (`data`): animated tracks are not
// expanded, their keys are read out of `data` on every evaluation (AnimBlockEvaluator.h).
// Plain values, movable; build and use a model on one thread at a time.
//
// File space is Z-up; positions, normals and pivots here are as stored. Times are unsigned
// milliseconds. All file values are little-endian; the records are copied byte for byte, so
// this code assumes a little-endian host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "minigl/mg_math.h"

namespace tavi {

// --- file building blocks -------------------------------------------------------------------

struct M2Array {
    uint32_t count;
    uint32_t offset;  // bytes from the start of the file
};

struct M2Box {
    mg_vec3 min;
    mg_vec3 max;
};

// One animated track. `ranges` holds one (first key, last key) pair of u32 per animation;
// `timestamps` are u32 ms on the model's shared timeline; `values` depend on the track. For
// hermite and bezier tracks every value is a triple (value, first tangent, second tangent)
// and `values.count` counts triples.
struct M2AnimBlock {
    uint16_t interpolationType;  // 0 none, 1 linear, 2 hermite, 3 bezier
    int16_t globalSequence;      // -1 = none
    M2Array ranges;
    M2Array timestamps;
    M2Array values;
};

enum M2Interpolation : uint16_t {
    M2_INTERP_NONE = 0,
    M2_INTERP_LINEAR = 1,
    M2_INTERP_HERMITE = 2,
    M2_INTERP_BEZIER = 3,
};

// --- records (file layout) ------------------------------------------------------------------

struct M2Sequence {
    uint16_t id;     // animation id, named by the AnimationData table
    uint16_t subId;  // variation index
    uint32_t start;  // ms on the model's shared timeline
    uint32_t end;
    float moveSpeed;
    uint32_t flags;
    int16_t frequency;
    uint16_t padding;
    uint32_t replayMin;
    uint32_t replayMax;
    uint32_t blendTime;
    mg_vec3 boundsMin;
    mg_vec3 boundsMax;
    float boundsRadius;
    int16_t nextAnimation;
    uint16_t aliasNext;
};

struct M2Bone {
    int32_t keyBoneId;  // -1 when not a key bone
    uint32_t flags;
    int16_t parent;  // -1 = root
    uint16_t submeshId;
    M2AnimBlock translation;  // mg_vec3
    M2AnimBlock rotation;     // mg_quat (x, y, z, w), stored uncompressed
    M2AnimBlock scale;        // mg_vec3
    mg_vec3 pivot;
};

struct M2Vertex {
    mg_vec3 position;
    uint8_t boneWeights[4];  // weight = byte / 255
    uint8_t boneIndices[4];  // indices into `bones` (not through `boneLookup`)
    mg_vec3 normal;
    mg_vec2 texCoords[2];
};

struct M2Submesh {
    uint16_t id;  // geoset id: the mesh-part number that character logic switches
    uint16_t level;
    uint16_t vertexStart;
    uint16_t vertexCount;
    uint16_t indexStart;  // first entry in the view's `triangles`
    uint16_t indexCount;
    uint16_t boneCount;
    uint16_t boneComboIndex;
    uint16_t boneInfluences;
    uint16_t rootBone;
    mg_vec3 center;
};

struct M2TexUnit {
    uint16_t flags;
    uint16_t shaderId;
    uint16_t submeshIndex;
    uint16_t geosetIndex;
    int16_t colorIndex;  // -1 none
    uint16_t renderFlagsIndex;
    uint16_t texUnitNumber;
    uint16_t textureCount;
    uint16_t textureIndex;       // into `textureLookup`
    uint16_t texCoordIndex;
    uint16_t transparencyIndex;  // into `transparencyLookup`
    uint16_t uvAnimIndex;        // into `uvAnimLookup`
};

struct M2RenderFlags {
    uint16_t flags;
    uint16_t blendMode;
};

struct M2Color {
    M2AnimBlock color;  // mg_vec3, RGB 0..1
    M2AnimBlock alpha;  // i16, 0x7FFF = 1.0
};

struct M2Attachment {
    uint32_t id;  // attachment point number
    uint16_t bone;
    uint16_t reserved;
    mg_vec3 position;
    M2AnimBlock animateAttached;
};

// Records that nothing in the program interprets, kept as raw bytes of their file size. An
// event in these file versions is a 24-byte head (id, data, bone, position) and a 20-byte key
// track without values (interpolation, global sequence, ranges, times).
template <size_t N>
struct M2RawRecord {
    uint8_t bytes[N];
};
using M2Event = M2RawRecord<44>;
using M2Light = M2RawRecord<212>;
using M2Camera = M2RawRecord<124>;
using M2RibbonEmitter = M2RawRecord<220>;
using M2ParticleEmitter = M2RawRecord<504>;

static_assert(sizeof(M2Array) == 8);
static_assert(sizeof(M2Box) == 24);
static_assert(sizeof(M2AnimBlock) == 28);
static_assert(sizeof(M2Sequence) == 68);
static_assert(sizeof(M2Bone) == 108);
static_assert(sizeof(M2Vertex) == 48);
static_assert(sizeof(M2Submesh) == 32);
static_assert(sizeof(M2TexUnit) == 24);
static_assert(sizeof(M2RenderFlags) == 4);
static_assert(sizeof(M2Color) == 56);
static_assert(sizeof(M2Attachment) == 48);

// --- the model ------------------------------------------------------------------------------

struct M2Model {
    // Texture record: in the file u32 type, u32 flags, M2Array name (16 bytes).
    struct TextureInfo {
        uint32_t type;  // 0 = file name in the model; other values are filled in by the caller
        uint32_t flags;
        std::string filename;  // read only for type 0
    };

    // One level-of-detail view; the program uses view 0 only.
    struct View {
        std::vector<uint16_t> indices;    // view vertex -> model vertex
        std::vector<uint16_t> triangles;  // three view-vertex numbers per triangle
        std::vector<M2Submesh> submeshes;
        std::vector<M2TexUnit> texUnits;
        uint32_t boneCountMax = 0;
    };

    struct UVAnimation {
        M2AnimBlock translation;  // mg_vec3
        M2AnimBlock rotation;     // mg_quat
        M2AnimBlock scaling;      // mg_vec3
    };

    std::vector<uint8_t> data;  // the whole file; tracks read their keys from here
    uint32_t version = 0;
    std::string name;
    uint32_t globalFlags = 0;
    std::vector<uint32_t> globalSequences;  // durations in ms
    std::vector<M2Sequence> sequences;      // an animation index is an index into this
    std::vector<int16_t> sequenceLookup;    // animation id -> animation index, -1 = none
    std::vector<M2Bone> bones;
    std::vector<std::string> boneNames;  // not filled by the parser
    std::vector<int16_t> keyBoneLookup;  // key-bone number -> bone index
    std::vector<M2Vertex> vertices;
    std::vector<View> views;
    std::vector<TextureInfo> textures;
    std::vector<M2RenderFlags> renderFlags;
    std::vector<int16_t> textureLookup;
    std::vector<int16_t> boneLookup;
    std::vector<int16_t> transparencyLookup;
    std::vector<int16_t> uvAnimLookup;
    std::vector<M2Color> colors;
    std::vector<M2AnimBlock> transparency;  // i16 values, 0x7FFF = 1.0
    std::vector<UVAnimation> uvAnimations;
    std::vector<M2Attachment> attachments;
    std::vector<int16_t> attachmentLookup;  // attachment point number -> attachment index
    M2Box boundingBox = {};
    float boundingRadius = 0.0f;
    M2Box collisionBox = {};
    float collisionRadius = 0.0f;
    std::vector<M2ParticleEmitter> particleEmitters;
    std::vector<M2RibbonEmitter> ribbonEmitters;
    std::vector<M2Event> events;
    std::vector<M2Light> lights;
    std::vector<M2Camera> cameras;
    std::vector<int16_t> cameraLookup;
};

// Parses a whole M2 file; the bytes are moved into the model's `data`. Only a truncated or
// foreign header rejects the file (empty result, one error line on the "M2Model" log); an
// array that does not fit the file leaves its member empty. Animated tracks whose key times
// run backwards inside an animation are damaged: the model is still returned, with one
// warning that counts them (the evaluator reads them boundedly, AnimBlockEvaluator.h).
std::optional<M2Model> parseM2(std::vector<uint8_t> bytes);

// Folder part of an in-archive path: everything up to and including the last '\\' or '/',
// or "" when there is none ("Creature\\Wolf\\Wolf.m2" -> "Creature\\Wolf\\").
std::string m2BasePath(const std::string& path);

}  // namespace tavi

/*
 * Collects a model description through chained calls and lays it out as a binary M2 image in
 * build(). The calls only append to or edit lists, and many of them act on the most recently added
 * bone or submesh, so their order matters. build() walks the lists once in a fixed order, writing
 * into a FileImage that grows at its end while header and record fields are filled in by offset.
 * Sequence start times are gathered before any track is written, because writeTrack needs them to
 * place keys on the shared timeline. Lookup tables are derived from the lists during the same
 * walk.
 */
#include "builders/M2Builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qvtest {
namespace {

// Header byte offsets of the fields this builder writes (file version 256).
constexpr size_t HEADER_BYTES = 324;
// Most of these locate an 8-byte (count, offset) pair, so H_GLOBAL_SEQUENCES at 20 is followed by
// H_ANIMATIONS at 28. The flags are one 32-bit value, the bounding box six floats (180 to 203) and
// the radius one float.
constexpr size_t H_NAME = 8, H_GLOBAL_FLAGS = 16, H_GLOBAL_SEQUENCES = 20, H_ANIMATIONS = 28,
                 H_ANIMATION_LOOKUP = 36, H_BONES = 52, H_KEY_BONE_LOOKUP = 60, H_VERTICES = 68, H_VIEWS = 76,
                 H_COLORS = 84, H_TEXTURES = 92, H_TRANSPARENCY = 100, H_RENDER_FLAGS = 132, H_BONE_LOOKUP = 140,
                 H_TEXTURE_LOOKUP = 148, H_TRANSPARENCY_LOOKUP = 164, H_BOUNDING_BOX = 180,
                 H_BOUNDING_RADIUS = 204, H_ATTACHMENTS = 260, H_ATTACHMENT_LOOKUP = 268, H_EVENTS = 276;

// Record sizes and the offsets of animated tracks inside them.
constexpr size_t SEQUENCE_BYTES = 68, BONE_BYTES = 108, VERTEX_BYTES = 48, VIEW_BYTES = 44, SUBMESH_BYTES = 32,
                 TEXUNIT_BYTES = 24, COLOR_BYTES = 56, TEXTURE_BYTES = 16, TRACK_BYTES = 28, ATTACHMENT_BYTES = 48;
// An event is a 24-byte head (id, data, bone, position) and a key track without values:
// interpolation, global sequence, ranges and times (20 bytes).
constexpr size_t EVENT_BYTES = 44;

// Little-endian file image; blocks start on 16-byte boundaries like the client's files.
class FileImage {
public:
    // The header starts as zeros, so a pair that is never written reads as an empty array.
    explicit FileImage(size_t headerBytes) : bytes(headerBytes, 0) {}

    // Pads to a 16-byte boundary, then appends n zero bytes: after the 324-byte header the first
    // block starts at 336. Returns an offset, not a pointer, because a later resize can move the
    // buffer.
    size_t reserve(size_t n) {
        bytes.resize((bytes.size() + 15) & ~size_t(15), 0);
        size_t at = bytes.size();
        bytes.resize(at + n, 0);
        return at;
    }
    template <typename T>
    void put(size_t at, T v) {
        // Writes exactly sizeof(T) bytes, so the argument's type sets the field width; callers
        // passing literals name the type for that reason. The target range must already be
        // reserved.
        std::memcpy(bytes.data() + at, &v, sizeof v);
    }
    void putBytes(size_t at, const void* p, size_t n) {
        // With n = 0 the pointer is not touched, so an empty vector's data() may be passed
        // together with the offset 0 that array() returns.
        if (n) std::memcpy(bytes.data() + at, p, n);
    }
    void putVec3(size_t at, mg_vec3 v) {
        put(at, v.x);
        put(at + 4, v.y);
        put(at + 8, v.z);
    }
    void putArray(size_t at, uint32_t count, uint32_t offset) {
        put(at, count);
        put(at + 4, offset);
    }
    // Appends a block and points the (count, offset) pair at `arrayAt` to it.
    size_t array(size_t arrayAt, uint32_t count, size_t recordBytes) {
        // An empty list gets no block and its pair stays zero. The returned 0 is the start of the
        // header, so callers must write nothing through it.
        if (count == 0) return 0;
        size_t at = reserve(count * recordBytes);
        putArray(arrayAt, count, uint32_t(at));
        return at;
    }
    size_t shorts(size_t arrayAt, const std::vector<int16_t>& v) {
        size_t at = array(arrayAt, uint32_t(v.size()), 2);
        for (size_t i = 0; i < v.size(); ++i) put(at + 2 * i, v[i]);
        return at;
    }

    std::vector<uint8_t> bytes;
};

template <typename T>
std::vector<uint8_t> raw(const T& v) {
    // Copies the object's bytes as they lie in memory, so T must be trivially copyable and laid
    // out like the file's value.
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

template <typename Key>
std::vector<M2Builder::RawKey> rawKeys(const std::vector<Key>& keys) {
    std::vector<M2Builder::RawKey> out;
    // Tangents are kept for every key; whether they reach the file is decided later by the track's
    // interpolation.
    for (const Key& k : keys) out.push_back({k.timeMs, raw(k.value), raw(k.tangent1), raw(k.tangent2)});
    return out;
}

// These two modes store value and both tangents for each key, so a 12-byte vector key takes 36
// bytes.
bool isSpline(uint16_t interp) { return interp == 2 || interp == 3; }

void appendValue(std::vector<uint8_t>& values, const M2Builder::RawKey& k, bool spline) {
    values.insert(values.end(), k.value.begin(), k.value.end());
    if (!spline) return;
    values.insert(values.end(), k.tangent1.begin(), k.tangent1.end());
    values.insert(values.end(), k.tangent2.begin(), k.tangent2.end());
}

// Writes one 28-byte track header at `at` and its ranges, key times and values after it.
void writeTrack(FileImage& f, size_t at, const M2Builder::Track& t, const std::vector<uint32_t>& sequenceStarts) {
    f.put(at, t.interp);
    f.put(at + 2, t.globalSequence);
    bool spline = isSpline(t.interp);
    std::vector<uint32_t> ranges, times;
    std::vector<uint8_t> values;
    uint32_t keyCount = 0;
    // Per-sequence keys take precedence: when perSequence has entries, wholeTrack is not written.
    if (!t.perSequence.empty()) {
        // One range for each sequence of the model, even where the track has fewer entries, so
        // that range s belongs to sequence s.
        size_t rangeCount = std::max(t.perSequence.size(), sequenceStarts.size());
        for (size_t s = 0; s < rangeCount; ++s) {
            const std::vector<M2Builder::RawKey>* keys = s < t.perSequence.size() ? &t.perSequence[s] : nullptr;
            if (!keys || keys->empty()) {
                ranges.push_back(1);  // first after last: no keys for this sequence
                ranges.push_back(0);
                continue;
            }
            uint32_t start = s < sequenceStarts.size() ? sequenceStarts[s] : 0;
            // Ranges are inclusive key indexes: sequences with 3 and 2 keys give (0, 2) and (3,
            // 4).
            ranges.push_back(keyCount);
            for (const M2Builder::RawKey& k : *keys) {
                // Key times are given relative to their sequence but stored on the shared
                // timeline: start 1000 and key time 200 give 1200.
                times.push_back(start + k.timeMs);
                appendValue(values, k, spline);
                ++keyCount;
            }
            ranges.push_back(keyCount - 1);
        }
    } else {
        // Whole-track keys keep their times unshifted and produce no ranges.
        for (const M2Builder::RawKey& k : t.wholeTrack) {
            times.push_back(k.timeMs);
            appendValue(values, k, spline);
            ++keyCount;
        }
    }
    // Without keys the header keeps its interpolation and global sequence, but all three arrays
    // stay empty, even if ranges were collected.
    if (keyCount == 0) return;
    size_t r = f.array(at + 4, uint32_t(ranges.size() / 2), 8);
    f.putBytes(r, ranges.data(), ranges.size() * 4);
    size_t ts = f.array(at + 12, keyCount, 4);
    f.putBytes(ts, times.data(), times.size() * 4);
    // The record size is the bytes per key, tangents included: two linear vector keys give 24 / 2
    // = 12. This relies on all keys of a track having the same size.
    size_t v = f.array(at + 20, keyCount, values.size() / keyCount);
    f.putBytes(v, values.data(), values.size());
}

M2Builder::Track keysTrack(std::vector<M2Builder::RawKey> keys, M2Interp interp) {
    M2Builder::Track t;
    t.interp = uint16_t(interp);
    t.wholeTrack = std::move(keys);
    return t;
}

// The number is an index in the order of sequence() calls, not an animation id. A negative one
// changes nothing, and a second call for the same sequence replaces its keys.
void addSequenceKeys(M2Builder::Track& t, int sequence, std::vector<M2Builder::RawKey> keys, M2Interp interp) {
    if (sequence < 0) return;
    // Interpolation belongs to the whole track, so the last call decides it for the keys of every
    // sequence.
    t.interp = uint16_t(interp);
    // Skipped sequences become empty entries: index 2 on a fresh track leaves 0 and 1 empty, and
    // writeTrack gives them the range (1, 0).
    if (t.perSequence.size() <= size_t(sequence)) t.perSequence.resize(size_t(sequence) + 1);
    t.perSequence[size_t(sequence)] = std::move(keys);
}

}  // namespace

M2Builder& M2Builder::name(std::string n) {
    modelName = std::move(n);
    return *this;
}
M2Builder& M2Builder::globalFlags(uint32_t f) {
    flags = f;
    return *this;
}
M2Builder& M2Builder::globalSequence(uint32_t durationMs) {
    globalSequences.push_back(durationMs);
    return *this;
}
M2Builder& M2Builder::sequence(uint16_t id, uint32_t startMs, uint32_t endMs, uint16_t subId) {
    sequences.push_back({id, subId, startMs, endMs});
    return *this;
}
M2Builder& M2Builder::sequenceLookup(std::vector<int16_t> lookup) {
    lookupOverride = std::move(lookup);
    // A separate flag lets an empty override count as well; build() then writes no lookup instead
    // of deriving one.
    hasLookupOverride = true;
    return *this;
}

M2Builder& M2Builder::bone(int16_t parent, mg_vec3 pivot, int32_t keyBoneId) {
    bones.push_back({parent, pivot, keyBoneId, {}, {}, {}});
    return *this;
}
M2Builder::Bone& M2Builder::currentBone() {
    // Track calls before any bone() create a root bone at the origin. The returned reference holds
    // only until the next bone is added.
    if (bones.empty()) bone(-1, {0, 0, 0});
    return bones.back();
}
M2Builder& M2Builder::translation(int seq, std::vector<Vec3Key> keys, M2Interp interp) {
    addSequenceKeys(currentBone().translation, seq, rawKeys(keys), interp);
    return *this;
}
M2Builder& M2Builder::rotation(int seq, std::vector<QuatKey> keys, M2Interp interp) {
    addSequenceKeys(currentBone().rotation, seq, rawKeys(keys), interp);
    return *this;
}
M2Builder& M2Builder::scale(int seq, std::vector<Vec3Key> keys, M2Interp interp) {
    addSequenceKeys(currentBone().scale, seq, rawKeys(keys), interp);
    return *this;
}
M2Builder& M2Builder::translation(GlobalSeq seq, std::vector<Vec3Key> keys, M2Interp interp) {
    // Assigns a new track, which drops per-sequence keys set earlier on this bone; the global
    // sequence must therefore be set afterwards.
    currentBone().translation = keysTrack(rawKeys(keys), interp);
    currentBone().translation.globalSequence = int16_t(seq.index);
    return *this;
}
M2Builder& M2Builder::rotation(GlobalSeq seq, std::vector<QuatKey> keys, M2Interp interp) {
    currentBone().rotation = keysTrack(rawKeys(keys), interp);
    currentBone().rotation.globalSequence = int16_t(seq.index);
    return *this;
}
M2Builder& M2Builder::scale(GlobalSeq seq, std::vector<Vec3Key> keys, M2Interp interp) {
    currentBone().scale = keysTrack(rawKeys(keys), interp);
    currentBone().scale.globalSequence = int16_t(seq.index);
    return *this;
}

M2Builder& M2Builder::sameTracksAs(int boneIndex) {
    // Takes effect in build() only if the index is lower than this bone's own; otherwise the
    // bone's own tracks are written.
    currentBone().sharesTracksOf = boneIndex;
    return *this;
}

M2Builder& M2Builder::submesh(uint16_t geosetId) {
    // Records where the shared lists stand now: after 4 vertices and 6 indices the new submesh
    // starts at 4 and 6. Each submesh thus covers one contiguous run.
    submeshes.push_back({geosetId, uint32_t(vertices.size()), 0, uint32_t(triangles.size()), 0});
    return *this;
}
M2Builder::Submesh& M2Builder::currentSubmesh() {
    if (submeshes.empty()) submesh(0);
    return submeshes.back();
}
M2Builder& M2Builder::vertex(mg_vec3 position, mg_vec3 normal, mg_vec2 uv, std::array<uint8_t, 4> boneIndices,
                             std::array<uint8_t, 4> weights) {
    // Must come before the push: if this call creates the first submesh, its vertexStart is taken
    // from the list's current size.
    currentSubmesh().vertexCount++;
    vertices.push_back({position, normal, uv, boneIndices, weights});
    return *this;
}
M2Builder& M2Builder::triangle(uint16_t a, uint16_t b, uint16_t c) {
    Submesh& s = currentSubmesh();
    // Corners are relative to the current submesh: with vertexStart 4, (0, 1, 2) is stored as 4,
    // 5, 6.
    for (uint16_t i : {a, b, c}) triangles.push_back(uint16_t(s.vertexStart + i));
    s.indexCount += 3;
    return *this;
}
M2Builder& M2Builder::repeatSubmesh(uint32_t copies) {
    // Taken by value because the insert can reallocate the list. The copies refer to the same
    // vertices and indices, and later vertex() or triangle() calls extend only the last copy.
    Submesh s = currentSubmesh();
    submeshes.insert(submeshes.end(), copies, s);
    return *this;
}
M2Builder& M2Builder::texUnit(uint16_t submeshIndex, uint16_t textureIndex, uint16_t renderFlagsIndex,
                              int16_t colorIndex, uint16_t transparencyIndex) {
    texUnits.push_back({submeshIndex, textureIndex, renderFlagsIndex, colorIndex, transparencyIndex});
    return *this;
}

M2Builder& M2Builder::texture(uint32_t type, std::string filename, uint32_t textureFlags) {
    textures.push_back({type, textureFlags, std::move(filename)});
    return *this;
}
M2Builder& M2Builder::renderFlags(uint16_t renderFlags, uint16_t blendMode) {
    renderFlagList.push_back({renderFlags, blendMode});
    return *this;
}
M2Builder& M2Builder::color(std::vector<Vec3Key> rgb, std::vector<ShortKey> alpha) {
    colors.emplace_back(keysTrack(rawKeys(rgb), M2Interp::Linear), keysTrack(rawKeys(alpha), M2Interp::Linear));
    return *this;
}
M2Builder& M2Builder::color(GlobalSeq seq, std::vector<Vec3Key> rgb, std::vector<ShortKey> alpha) {
    // Reuses the plain overload, then ties both the color and the alpha track to the global
    // sequence.
    color(std::move(rgb), std::move(alpha));
    colors.back().first.globalSequence = int16_t(seq.index);
    colors.back().second.globalSequence = int16_t(seq.index);
    return *this;
}
M2Builder& M2Builder::color(int sequence, std::vector<Vec3Key> rgb, std::vector<ShortKey> alpha) {
    std::pair<Track, Track> c;
    addSequenceKeys(c.first, sequence, rawKeys(rgb), M2Interp::Linear);
    addSequenceKeys(c.second, sequence, rawKeys(alpha), M2Interp::Linear);
    // The entry is added even if a negative sequence left both tracks empty, so the indexes of
    // later colors do not shift.
    colors.push_back(std::move(c));
    return *this;
}
M2Builder& M2Builder::transparency(std::vector<ShortKey> alpha) {
    transparencies.push_back(keysTrack(rawKeys(alpha), M2Interp::Linear));
    return *this;
}
M2Builder& M2Builder::transparency(GlobalSeq seq, std::vector<ShortKey> alpha) {
    transparency(std::move(alpha));
    transparencies.back().globalSequence = int16_t(seq.index);
    return *this;
}
M2Builder& M2Builder::transparency(int sequence, std::vector<ShortKey> alpha) {
    Track t;
    addSequenceKeys(t, sequence, rawKeys(alpha), M2Interp::Linear);
    transparencies.push_back(std::move(t));
    return *this;
}
M2Builder& M2Builder::attachment(uint32_t id, uint16_t boneIndex, mg_vec3 position) {
    attachments.push_back({id, boneIndex, position});
    return *this;
}
M2Builder& M2Builder::event(const std::string& id, uint32_t data, uint16_t boneIndex, mg_vec3 position) {
    events.push_back({id, data, boneIndex, position});
    return *this;
}

// Leaves the builder unchanged, so it can be extended and built again; defaults are put into local
// copies.
std::vector<uint8_t> M2Builder::build() const {
    FileImage f(HEADER_BYTES);
    std::memcpy(f.bytes.data(), "MD20", 4);
    f.put<uint32_t>(4, 256);
    f.put(H_GLOBAL_FLAGS, flags);

    if (!modelName.empty()) {  // stored with its terminating zero, counted in the length
        // The extra byte is the terminator, already zero from reserve(): "Bear" has count 5.
        size_t at = f.array(H_NAME, uint32_t(modelName.size() + 1), 1);
        f.putBytes(at, modelName.data(), modelName.size());
    }

    mg_vec3 lo = {0, 0, 0}, hi = {0, 0, 0};
    float radius = 0.0f;
    for (size_t i = 0; i < vertices.size(); ++i) {
        // The first vertex replaces the zero start values, so the box does not take in the origin
        // by accident. The radius is measured from the origin: a single vertex at (3, 4, 0) gives
        // 5.
        lo = i ? mg_vec3_min(lo, vertices[i].position) : vertices[i].position;
        hi = i ? mg_vec3_max(hi, vertices[i].position) : vertices[i].position;
        radius = std::max(radius, mg_vec3_length(vertices[i].position));
    }
    f.putVec3(H_BOUNDING_BOX, lo);
    f.putVec3(H_BOUNDING_BOX + 12, hi);
    f.put(H_BOUNDING_RADIUS, radius);

    size_t at = f.array(H_GLOBAL_SEQUENCES, uint32_t(globalSequences.size()), 4);
    for (size_t i = 0; i < globalSequences.size(); ++i) f.put(at + 4 * i, globalSequences[i]);

    std::vector<uint32_t> starts;
    at = f.array(H_ANIMATIONS, uint32_t(sequences.size()), SEQUENCE_BYTES);
    for (size_t i = 0; i < sequences.size(); ++i) {
        const Sequence& s = sequences[i];
        size_t r = at + i * SEQUENCE_BYTES;
        f.put(r + 0, s.id);
        f.put(r + 2, s.subId);
        f.put(r + 4, s.start);
        f.put(r + 8, s.end);
        f.put<uint32_t>(r + 16, 0x20);     // flags: animation stored in this file
        f.put<int16_t>(r + 20, 0x7FFF);    // frequency
        f.put<uint32_t>(r + 32, 150);      // blend time, ms
        f.putVec3(r + 36, lo);
        f.putVec3(r + 48, hi);
        f.put(r + 60, radius);
        f.put<int16_t>(r + 64, -1);        // next animation
        f.put<uint16_t>(r + 66, uint16_t(i));  // alias: itself
        // Kept for writeTrack, so this loop has to run before the bone, color and transparency
        // tracks are written.
        starts.push_back(s.start);
    }

    std::vector<int16_t> lookup = lookupOverride;
    if (!hasLookupOverride) {
        for (size_t i = 0; i < sequences.size(); ++i) {
            uint16_t id = sequences[i].id;
            if (lookup.size() <= id) lookup.resize(size_t(id) + 1, -1);
            // The table maps animation id to sequence index, and the first sequence with an id
            // wins. Ids 0 and 4 give {0, -1, -1, -1, 1}.
            if (lookup[id] < 0) lookup[id] = int16_t(i);
        }
    }
    f.shorts(H_ANIMATION_LOOKUP, lookup);

    at = f.array(H_BONES, uint32_t(bones.size()), BONE_BYTES);
    std::vector<int16_t> keyBones, boneLookup;
    for (size_t i = 0; i < bones.size(); ++i) {
        const Bone& b = bones[i];
        size_t r = at + i * BONE_BYTES;
        f.put(r + 0, b.keyBoneId);
        f.put(r + 8, b.parent);
        // Provisional values: the second loop overwrites all three track headers, through
        // writeTrack or by copying another bone's.
        for (size_t t : {size_t(12), size_t(40), size_t(68)}) f.put<int16_t>(r + t + 2, -1);
        f.putVec3(r + 96, b.pivot);
        if (b.keyBoneId >= 0) {
            if (keyBones.size() <= size_t(b.keyBoneId)) keyBones.resize(size_t(b.keyBoneId) + 1, -1);
            // Unlike the animation lookup, the last bone with a given key bone id wins.
            keyBones[size_t(b.keyBoneId)] = int16_t(i);
        }
        boneLookup.push_back(int16_t(i));
    }
    for (size_t i = 0; i < bones.size(); ++i) {  // track data after all bone records
        size_t r = at + i * BONE_BYTES;
        int shared = bones[i].sharesTracksOf;
        // Only an earlier bone qualifies, because its headers must already be final. The copied
        // offsets make both bones point at the same key data, and putBytes does not resize, so the
        // source pointer stays valid.
        if (shared >= 0 && size_t(shared) < i) {  // the three track headers, byte for byte
            f.putBytes(r + 12, f.bytes.data() + at + size_t(shared) * BONE_BYTES + 12, 3 * TRACK_BYTES);
            continue;
        }
        writeTrack(f, r + 12, bones[i].translation, starts);
        writeTrack(f, r + 40, bones[i].rotation, starts);
        writeTrack(f, r + 68, bones[i].scale, starts);
    }
    f.shorts(H_KEY_BONE_LOOKUP, keyBones);

    at = f.array(H_VERTICES, uint32_t(vertices.size()), VERTEX_BYTES);
    for (size_t i = 0; i < vertices.size(); ++i) {
        const Vertex& v = vertices[i];
        size_t r = at + i * VERTEX_BYTES;
        f.putVec3(r, v.position);
        // Weights come before bone indexes in the record, the reverse of the order of vertex()'s
        // parameters.
        f.putBytes(r + 12, v.weights.data(), 4);
        f.putBytes(r + 16, v.bones.data(), 4);
        f.putVec3(r + 20, v.normal);
        f.put(r + 32, v.uv.x);
        f.put(r + 36, v.uv.y);
    }

    if (!vertices.empty() || !submeshes.empty() || !texUnits.empty()) {
        size_t view = f.array(H_VIEWS, 1, VIEW_BYTES);
        size_t idx = f.array(view + 0, uint32_t(vertices.size()), 2);
        // An identity list, so triangle corners, which index this list, equal positions in the
        // global vertex array.
        for (size_t i = 0; i < vertices.size(); ++i) f.put(idx + 2 * i, uint16_t(i));
        size_t tri = f.array(view + 8, uint32_t(triangles.size()), 2);
        f.putBytes(tri, triangles.data(), triangles.size() * 2);
        size_t sm = f.array(view + 24, uint32_t(submeshes.size()), SUBMESH_BYTES);
        for (size_t i = 0; i < submeshes.size(); ++i) {
            const Submesh& s = submeshes[i];
            size_t r = sm + i * SUBMESH_BYTES;
            mg_vec3 center = {0, 0, 0};
            // The center is the mean of the vertices, not the middle of their box: x values 0, 0
            // and 3 give 1. An empty submesh keeps zero and skips the division.
            for (uint32_t v = 0; v < s.vertexCount; ++v)
                center = mg_vec3_add(center, vertices[s.vertexStart + v].position);
            if (s.vertexCount) center = mg_vec3_scale(center, 1.0f / float(s.vertexCount));
            f.put(r + 0, s.geosetId);
            f.put(r + 4, uint16_t(s.vertexStart));
            f.put(r + 6, uint16_t(s.vertexCount));
            f.put(r + 8, uint16_t(s.indexStart));
            f.put(r + 10, uint16_t(s.indexCount));
            f.put(r + 12, uint16_t(bones.size()));
            f.put<uint16_t>(r + 16, 4);  // bone influences
            f.putVec3(r + 20, center);
        }
        size_t tu = f.array(view + 32, uint32_t(texUnits.size()), TEXUNIT_BYTES);
        for (size_t i = 0; i < texUnits.size(); ++i) {
            const TexUnit& u = texUnits[i];
            size_t r = tu + i * TEXUNIT_BYTES;
            f.put<uint16_t>(r + 0, 0x10);  // flags
            f.put(r + 4, u.submeshIndex);
            f.put(r + 6, u.submeshIndex);
            f.put(r + 8, u.colorIndex);
            f.put(r + 10, u.renderFlagsIndex);
            f.put<uint16_t>(r + 14, 1);  // texture count
            f.put(r + 16, u.textureIndex);
            f.put(r + 20, u.transparencyIndex);
        }
        f.put(view + 40, uint32_t(bones.size()));
    }

    at = f.array(H_COLORS, uint32_t(colors.size()), COLOR_BYTES);
    for (size_t i = 0; i < colors.size(); ++i) {
        f.put<int16_t>(at + i * COLOR_BYTES + 2, -1);
        f.put<int16_t>(at + i * COLOR_BYTES + TRACK_BYTES + 2, -1);
    }
    for (size_t i = 0; i < colors.size(); ++i) {
        // A color record is two track headers back to back, color at 0 and alpha at 28.
        writeTrack(f, at + i * COLOR_BYTES, colors[i].first, starts);
        writeTrack(f, at + i * COLOR_BYTES + TRACK_BYTES, colors[i].second, starts);
    }

    at = f.array(H_TEXTURES, uint32_t(textures.size()), TEXTURE_BYTES);
    std::vector<int16_t> textureLookup;
    for (size_t i = 0; i < textures.size(); ++i) {
        size_t r = at + i * TEXTURE_BYTES;
        f.put(r + 0, textures[i].type);
        f.put(r + 4, textures[i].flags);
        // An identity lookup, so a texture unit's textureIndex is simply the order of the
        // texture() calls.
        textureLookup.push_back(int16_t(i));
    }
    for (size_t i = 0; i < textures.size(); ++i) {
        const std::string& n = textures[i].filename;
        if (n.empty()) continue;
        // The name's pair lies inside the texture record, at byte 8; textures without a filename
        // keep it zero.
        size_t s = f.array(at + i * TEXTURE_BYTES + 8, uint32_t(n.size() + 1), 1);
        f.putBytes(s, n.data(), n.size());
    }

    std::vector<Track> alphas = transparencies;
    std::vector<std::array<uint16_t, 2>> flagList = renderFlagList;
    // Texture units refer to transparency and render flags by index, so if either list is empty
    // one default entry is added for index 0 to resolve to.
    if (!texUnits.empty()) {
        if (alphas.empty()) alphas.push_back(keysTrack(rawKeys(std::vector<ShortKey>{{0, 0x7FFF}}), M2Interp::None));
        if (flagList.empty()) flagList.push_back({0, 0});
    }
    at = f.array(H_TRANSPARENCY, uint32_t(alphas.size()), TRACK_BYTES);
    std::vector<int16_t> alphaLookup;
    for (size_t i = 0; i < alphas.size(); ++i) {
        f.put<int16_t>(at + i * TRACK_BYTES + 2, -1);
        alphaLookup.push_back(int16_t(i));
    }
    for (size_t i = 0; i < alphas.size(); ++i) writeTrack(f, at + i * TRACK_BYTES, alphas[i], starts);

    at = f.array(H_RENDER_FLAGS, uint32_t(flagList.size()), 4);
    for (size_t i = 0; i < flagList.size(); ++i) {
        f.put(at + 4 * i, flagList[i][0]);
        f.put(at + 4 * i + 2, flagList[i][1]);
    }
    f.shorts(H_BONE_LOOKUP, boneLookup);
    f.shorts(H_TEXTURE_LOOKUP, textureLookup);
    f.shorts(H_TRANSPARENCY_LOOKUP, alphaLookup);

    at = f.array(H_ATTACHMENTS, uint32_t(attachments.size()), ATTACHMENT_BYTES);
    std::vector<int16_t> attachmentLookup;
    for (size_t i = 0; i < attachments.size(); ++i) {
        const Attachment& a = attachments[i];
        size_t r = at + i * ATTACHMENT_BYTES;
        f.put(r + 0, a.id);
        f.put(r + 4, a.bone);
        f.putVec3(r + 8, a.position);
        f.put<int16_t>(r + 20 + 2, -1);
        if (attachmentLookup.size() <= a.id) attachmentLookup.resize(size_t(a.id) + 1, -1);
        // Maps attachment id to record index, the last duplicate winning. Ids 1 and 5 give {-1, 0,
        // -1, -1, -1, 1}, so the table's size follows the largest id.
        attachmentLookup[a.id] = int16_t(i);
    }
    f.shorts(H_ATTACHMENT_LOOKUP, attachmentLookup);

    at = f.array(H_EVENTS, uint32_t(events.size()), EVENT_BYTES);
    for (size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        size_t r = at + i * EVENT_BYTES;
        // The id field is four bytes: longer strings are cut and shorter ones padded with the
        // zeros already there.
        f.putBytes(r + 0, e.id.data(), std::min<size_t>(e.id.size(), 4));
        f.put(r + 4, e.data);
        f.put(r + 8, e.bone);
        f.putVec3(r + 12, e.position);
        f.put<int16_t>(r + 24 + 2, -1);  // the track: no global sequence, no keys
    }
    return f.bytes;
}

}  // namespace qvtest

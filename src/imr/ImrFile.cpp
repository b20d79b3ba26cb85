/*
 * Converts a model to and from a byte image made of a header and tagged sections. When writing,
 * each section is first built in a buffer of its own, so that its length is known before it is
 * appended. When reading, the loader steps from section to section by those lengths and gives each
 * one a reader limited to its payload, so a damaged section cannot shift the ones after it. All
 * sections fill the same model in file order, which matters for textures: they are attached to
 * materials that must already have been read.
 */
#include "imr/ImrFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace imrcpp {
namespace {

// The fewest payload bytes one entry can take: its scalars plus an empty length word for
// every string or nested list.
constexpr size_t MIN_SUBMESH_BYTES = 5 * 4;
// Name length 4, colour 16, flag 4 and extra name length 4 make 28. A minimum must not exceed the
// smallest real entry, because boundedCount would then cut valid entries from an intact section.
constexpr size_t MIN_MATERIAL_BYTES = 4 + 4 * 4 + 4 + 4;
constexpr size_t MIN_TEXTURE_ENTRY_BYTES = 4 + 4;
constexpr size_t MIN_BONE_BYTES = 2 + 3 * 4 + 4;
constexpr size_t MIN_CLIP_BYTES = 4 + 4 + 4 + 4;
constexpr size_t MIN_TRACK_BYTES = 4 + 4;
constexpr size_t KEYFRAME_BYTES = sizeof(Keyframe);

// Tags have no terminator, so exactly four bytes are compared and string functions would run past
// them.
bool sameTag(const char* a, const char* b) { return std::memcmp(a, b, 4) == 0; }

// The length counts the payload alone, without the 8 bytes of tag and length; the loader advances
// by the same rule.
void writeSection(ByteWriter& out, const char* tag, const ByteWriter& payload) {
    out.writeBytes(tag, 4);
    out.writeU32(static_cast<uint32_t>(payload.bytes.size()));
    out.writeBytes(payload.bytes.data(), payload.bytes.size());
}

// Duration and fps are not looked at. A model holding just this clip comes back from a file with
// no clips, so it does not compare equal to the one saved.
bool isPlaceholderClip(const std::vector<AnimationClip>& clips) {
    return clips.size() == 1 && clips[0].name == "Clip" && clips[0].tracks.empty();
}

void readFloats(ByteReader& r, float* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = r.readF32();
}

// Whole keyframes are copied in one block, which works because the struct has the layout of the
// file record. boundedCount rounds up, so one partial keyframe may follow: with 10 declared and
// 100 bytes left, (100 + 43) / 44 gives 3 entries. Two take 88 bytes, and the last 12 supply the
// third one's time and two translation values. Its other fields become 0, rotation and scale
// included, not the struct's defaults.
void readKeyframes(ByteReader& r, std::vector<Keyframe>& keys) {
    keys.resize(r.boundedCount(r.readU32(), KEYFRAME_BYTES));
    if (keys.empty()) return;
    const size_t whole = std::min(keys.size(), r.remaining() / KEYFRAME_BYTES);
    std::memcpy(keys.data(), r.data + r.position, whole * KEYFRAME_BYTES);
    r.position += whole * KEYFRAME_BYTES;
    for (size_t i = whole; i < keys.size(); ++i) {  // at most one, cut short
        Keyframe& k = keys[i];
        k.time = r.readF32();
        readFloats(r, k.translation, 3);
        readFloats(r, k.rotation, 4);
        readFloats(r, k.scale, 3);
    }
}

}  // namespace

void writeModelSections(ByteWriter& w, const Model& m) {
    {
        ByteWriter p;
        p.writeString(m.name);
        writeSection(w, imr::TAG_META, p);
    }
    {
        ByteWriter p;
        // The 4 is the count word; reserving the exact size avoids regrowing the buffer while
        // large meshes are copied.
        p.reserve(4 + m.vertices.size() * sizeof(Vertex));
        p.writeU32(static_cast<uint32_t>(m.vertices.size()));
        p.writeBytes(m.vertices.data(), m.vertices.size() * sizeof(Vertex));
        writeSection(w, imr::TAG_VERT, p);
    }
    {
        ByteWriter p;
        p.reserve(4 + m.indices.size() * 4);
        p.writeU32(static_cast<uint32_t>(m.indices.size()));
        p.writeBytes(m.indices.data(), m.indices.size() * 4);
        writeSection(w, imr::TAG_INDX, p);
    }
    {
        ByteWriter p;
        p.writeU32(static_cast<uint32_t>(m.submeshes.size()));
        for (const Submesh& s : m.submeshes) {
            p.writeU32(s.indexStart);
            p.writeU32(s.indexCount);
            p.writeU32(s.vertexStart);
            p.writeU32(s.vertexCount);
            p.writeI32(s.materialIndex);
        }
        writeSection(w, imr::TAG_SUBM, p);
    }
    {
        ByteWriter p;
        p.writeU32(static_cast<uint32_t>(m.materials.size()));
        for (const Material& mat : m.materials) {
            p.writeString(mat.name);
            for (float c : mat.color) p.writeF32(c);
            p.writeU32(mat.flag ? 1 : 0);
            p.writeString(mat.extraName);
        }
        writeSection(w, imr::TAG_MATL, p);
    }
    uint32_t textured = 0;
    for (const Material& mat : m.materials) textured += mat.textureData.empty() ? 0 : 1;
    // Each entry carries its material's index because untextured materials are skipped: images on
    // materials 0 and 2 give a count of 2 and the indices 0 and 2. The section has to follow MATL,
    // since the reader drops an image whose material does not exist yet.
    if (textured > 0) {
        ByteWriter p;
        p.writeU32(textured);
        for (size_t i = 0; i < m.materials.size(); ++i) {
            const std::vector<uint8_t>& png = m.materials[i].textureData;
            if (png.empty()) continue;
            p.writeU32(static_cast<uint32_t>(i));
            p.writeU32(static_cast<uint32_t>(png.size()));
            p.writeBytes(png.data(), png.size());
        }
        writeSection(w, imr::TAG_TXIM, p);
    }
    {
        ByteWriter p;
        for (float v : m.bounds.min) p.writeF32(v);
        for (float v : m.bounds.max) p.writeF32(v);
        writeSection(w, imr::TAG_BBOX, p);
    }
    if (!m.bones.empty()) {
        ByteWriter p;
        p.writeU32(static_cast<uint32_t>(m.bones.size()));
        for (const Bone& b : m.bones) {
            // The parent takes two bytes with no padding after it, so the pivot starts at offset 2
            // of the record. Writer and reader therefore both go field by field.
            p.writeI16(b.parent);
            for (float v : b.pivot) p.writeF32(v);
            p.writeString(b.name);
        }
        writeSection(w, imr::TAG_BONE, p);
    }
    if (!m.clips.empty() && !isPlaceholderClip(m.clips)) {
        ByteWriter p;
        p.writeU32(static_cast<uint32_t>(m.clips.size()));
        for (const AnimationClip& c : m.clips) {
            p.writeString(c.name);
            p.writeF32(c.duration);
            p.writeF32(c.fps);
            p.writeU32(static_cast<uint32_t>(c.tracks.size()));
            for (const BoneTrack& t : c.tracks) {
                p.writeU32(t.boneIndex);
                p.writeU32(static_cast<uint32_t>(t.keyframes.size()));
                p.writeBytes(t.keyframes.data(), t.keyframes.size() * KEYFRAME_BYTES);
            }
        }
        writeSection(w, imr::TAG_CLIP, p);
    }
}

std::vector<uint8_t> saveImrToMemory(const Model& model) {
    ByteWriter w;
    w.writeBytes(imr::IMR_MAGIC, 4);
    w.writeU32(imr::IMR_VERSION);
    // The flags word, which the loader does not look at.
    w.writeU32(0);
    writeModelSections(w, model);
    // The buffer is a member of a local, not a local itself, so without the move it would be
    // copied.
    return std::move(w.bytes);
}

bool saveImr(const std::string& path, const Model& model) {
    const std::vector<uint8_t> bytes = saveImrToMemory(model);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "[imrcpp] Could not open file for writing: %s\n", path.c_str());
        return false;
    }
    // A full disk shows up in the write or only when the buffered rest is flushed at close.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing is done even after a failed write, so the handle is released on both paths.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        std::fprintf(stderr, "[imrcpp] Could not write file: %s\n", path.c_str());
        return false;
    }
    return true;
}

std::optional<Model> loadImr(const std::string& path) {
    std::error_code ec;
    std::ifstream in;
    // A directory opens like a file on Linux and reports a meaningless end position.
    if (!std::filesystem::is_directory(path, ec)) in.open(path, std::ios::binary | std::ios::ate);
    // The file was opened at its end, so the position is its size. A file that did not open and a
    // failed position query both give -1.
    const std::streamoff end = in.is_open() ? std::streamoff(in.tellg()) : -1;
    if (end < 0) {
        std::fprintf(stderr, "[imrcpp] Could not open IMR file: %s\n", path.c_str());
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(end));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), end);
    // Keeps only the bytes that really arrived, in case the read came up short of the measured
    // size.
    bytes.resize(static_cast<size_t>(in.gcount()));
    return loadImrFromMemory(bytes.data(), bytes.size());
}

std::optional<Model> loadImrFromMemory(const uint8_t* data, size_t size) {
    // Null data then fails the size check below and is never dereferenced.
    if (!data) size = 0;
    if (size < imr::HEADER_SIZE) {
        std::fprintf(stderr, "[imrcpp] IMR data too small (%zu bytes)\n", size);
        return std::nullopt;
    }
    if (std::memcmp(data, imr::IMR_MAGIC, 4) != 0) {
        std::fprintf(stderr, "[imrcpp] Invalid IMR magic\n");
        return std::nullopt;
    }
    uint32_t version = 0;
    std::memcpy(&version, data + 4, 4);
    if (version != imr::IMR_VERSION) {
        std::fprintf(stderr, "[imrcpp] Unsupported IMR version %u (expected %u)\n", version, imr::IMR_VERSION);
        return std::nullopt;
    }

    Model model;
    size_t pos = imr::HEADER_SIZE;
    // The position never passes the size, so the unsigned subtraction cannot wrap. With 50 bytes
    // and the position at 12, the payload starts at 20 and a length of 30 is accepted, while 31
    // ends the loop.
    while (size - pos >= imr::SECTION_HEADER_SIZE) {
        const char* tag = reinterpret_cast<const char*>(data + pos);
        uint32_t length = 0;
        // Payloads can have any length, so a section may start at an unaligned offset; the word is
        // copied out instead of read through a pointer.
        std::memcpy(&length, data + pos + 4, 4);
        const size_t payload = pos + imr::SECTION_HEADER_SIZE;
        if (length > size - payload) break;
        ByteReader reader(data + payload, length);
        // The result is ignored on purpose: an unknown section is stepped over by its length.
        readModelSection(tag, reader, model);
        pos = payload + length;
    }
    return model;
}

// True says only that the tag was known. A payload cut short still gives true, with whatever did
// not fit left at 0 or empty.
bool readModelSection(const char* tag, ByteReader& r, Model& m) {
    if (sameTag(tag, imr::TAG_META)) {
        m.name = r.readString();
    } else if (sameTag(tag, imr::TAG_VERT)) {
        // All or nothing: a count of 3 needs 120 bytes after it, and with 119 the list comes out
        // empty.
        m.vertices = r.readArray<Vertex>(r.readU32());
    } else if (sameTag(tag, imr::TAG_INDX)) {
        m.indices = r.readArray<uint32_t>(r.readU32());
    } else if (sameTag(tag, imr::TAG_SUBM)) {
        // With 1000 declared and 50 bytes left, (50 + 19) / 20 allows 3 entries: two whole ones
        // and a third with its missing fields at 0.
        m.submeshes.resize(r.boundedCount(r.readU32(), MIN_SUBMESH_BYTES));
        for (Submesh& s : m.submeshes) {
            s.indexStart = r.readU32();
            s.indexCount = r.readU32();
            s.vertexStart = r.readU32();
            s.vertexCount = r.readU32();
            s.materialIndex = r.readI32();
        }
    } else if (sameTag(tag, imr::TAG_MATL)) {
        m.materials.resize(r.boundedCount(r.readU32(), MIN_MATERIAL_BYTES));
        for (Material& mat : m.materials) {
            mat.name = r.readString();
            readFloats(r, mat.color, 4);
            mat.flag = r.readBool();
            mat.extraName = r.readString();
        }
    } else if (sameTag(tag, imr::TAG_TXIM)) {
        const uint32_t n = r.boundedCount(r.readU32(), MIN_TEXTURE_ENTRY_BYTES);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t material = r.readU32();
            std::vector<uint8_t> png = r.readBytes(r.readU32());
            // The image bytes have been consumed either way, so an index out of range loses only
            // this image and the next entry is still found.
            if (material < m.materials.size()) m.materials[material].textureData = std::move(png);
        }
    } else if (sameTag(tag, imr::TAG_BBOX)) {
        m.bounds = {};
        // Six floats or none, so that a real minimum is never paired with a zero maximum.
        if (r.remaining() >= 6 * 4) {
            readFloats(r, m.bounds.min, 3);
            readFloats(r, m.bounds.max, 3);
        }
    } else if (sameTag(tag, imr::TAG_BONE)) {
        m.bones.resize(r.boundedCount(r.readU32(), MIN_BONE_BYTES));
        for (Bone& b : m.bones) {
            b.parent = r.readI16();
            readFloats(r, b.pivot, 3);
            b.name = r.readString();
        }
    } else if (sameTag(tag, imr::TAG_CLIP)) {
        m.clips.resize(r.boundedCount(r.readU32(), MIN_CLIP_BYTES));
        // Clips and tracks carry no byte length of their own; each starts where the one before
        // ended. The fields must be read in exactly the order they are written, or everything
        // later in the section shifts.
        for (AnimationClip& c : m.clips) {
            c.name = r.readString();
            c.duration = r.readF32();
            c.fps = r.readF32();
            c.tracks.resize(r.boundedCount(r.readU32(), MIN_TRACK_BYTES));
            for (BoneTrack& t : c.tracks) {
                t.boneIndex = r.readU32();
                readKeyframes(r, t.keyframes);
            }
        }
    } else {
        return false;
    }
    return true;
}

}  // namespace imrcpp

#include "engine/M2Model.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "util/Logger.h"

namespace tavi {
namespace {

const util::Logger s_log{"M2Model", 0};

constexpr size_t MIN_FILE_SIZE = 12;  // magic, version and the first half of the name array
constexpr size_t HEADER_SIZE = 324;   // every header field the parser reads
constexpr size_t VIEW_RECORD_SIZE = 44;
constexpr size_t TEXTURE_RECORD_SIZE = 16;
constexpr size_t UV_ANIMATION_RECORD_SIZE = 84;

// Views and texture names are arrays inside arrays: a hostile file can point thousands of
// view records at the same large block. In a real file they are disjoint parts of the file
// (at most four views), so their copies together may take this many times the file size;
// past that budget the remaining nested arrays stay empty.
constexpr uint64_t NESTED_COPY_FACTOR = 4;

// Reads fixed-size fields in order; a read that does not fit leaves the cursor failed.
class ByteCursor {
public:
    ByteCursor(const uint8_t* data, size_t size) : begin(data), size(size) {}

    template <typename T>
    bool read(T& out) {
        if (failed || size - pos < sizeof(T)) {
            failed = true;
            return false;
        }
        std::memcpy(&out, begin + pos, sizeof(T));
        pos += sizeof(T);
        return true;
    }
    bool ok() const { return !failed; }

private:
    const uint8_t* begin;
    size_t size;
    size_t pos = 0;
    bool failed = false;
};

// The array rule: empty count, an offset at or past the end, or an end past the end of the
// file means the array is unusable. The end is computed in 64 bits.
bool arrayFits(const M2Array& a, size_t recordSize, size_t fileSize) {
    if (a.count == 0 || a.offset >= fileSize) return false;
    uint64_t end = uint64_t(a.offset) + uint64_t(a.count) * uint64_t(recordSize);
    return end <= fileSize;
}

// Nothing is allocated before the array is known to fit the file.
template <typename T>
std::vector<T> readArray(const std::vector<uint8_t>& file, const M2Array& a) {
    std::vector<T> out;
    if (!arrayFits(a, sizeof(T), file.size())) return out;
    out.resize(a.count);
    std::memcpy(out.data(), file.data() + a.offset, size_t(a.count) * sizeof(T));
    return out;
}

// The string rule: up to the first zero byte, at most `count` characters, never past the end.
std::string readString(const std::vector<uint8_t>& file, const M2Array& a) {
    if (a.count == 0 || a.offset >= file.size()) return {};
    size_t limit = std::min<uint64_t>(a.count, file.size() - a.offset);
    const char* p = reinterpret_cast<const char*>(file.data() + a.offset);
    const void* zero = std::memchr(p, 0, limit);
    size_t len = zero ? size_t(static_cast<const char*>(zero) - p) : limit;
    return std::string(p, len);
}

struct Header {
    char magic[4];
    uint32_t version;
    M2Array name;
    uint32_t globalFlags;
    M2Array globalSequences, sequences, sequenceLookup, playableLookup;
    M2Array bones, keyBoneLookup, vertices, views, colors, textures, transparency;
    M2Array flipbooks, uvAnimations, replaceableLookup, renderFlags, boneLookup;
    M2Array textureLookup, texUnitLookup, transparencyLookup, uvAnimLookup;
    M2Box boundingBox;
    float boundingRadius;
    M2Box collisionBox;
    float collisionRadius;
    M2Array collisionTriangles, collisionVertices, collisionNormals;
    M2Array attachments, attachmentLookup, events, lights, cameras, cameraLookup;
    M2Array ribbonEmitters, particleEmitters;
};

bool readHeader(const std::vector<uint8_t>& file, Header& h) {
    ByteCursor c(file.data(), file.size());
    c.read(h.magic);
    c.read(h.version);
    c.read(h.name);
    c.read(h.globalFlags);
    for (M2Array* a : {&h.globalSequences, &h.sequences, &h.sequenceLookup, &h.playableLookup, &h.bones,
                       &h.keyBoneLookup, &h.vertices, &h.views, &h.colors, &h.textures, &h.transparency,
                       &h.flipbooks, &h.uvAnimations, &h.replaceableLookup, &h.renderFlags, &h.boneLookup,
                       &h.textureLookup, &h.texUnitLookup, &h.transparencyLookup, &h.uvAnimLookup})
        c.read(*a);
    c.read(h.boundingBox);
    c.read(h.boundingRadius);
    c.read(h.collisionBox);
    c.read(h.collisionRadius);
    for (M2Array* a : {&h.collisionTriangles, &h.collisionVertices, &h.collisionNormals, &h.attachments,
                       &h.attachmentLookup, &h.events, &h.lights, &h.cameras, &h.cameraLookup,
                       &h.ribbonEmitters, &h.particleEmitters})
        c.read(*a);
    return c.ok();
}

// Control bytes would garble the log line; they are shown as '?'.
char printable(uint8_t b) { return (b >= 0x20 && b < 0x7F) ? char(b) : '?'; }

struct M2ViewRecord {
    M2Array indices, triangles, boneProperties, submeshes, texUnits;
    uint32_t boneCountMax;
};
static_assert(sizeof(M2ViewRecord) == VIEW_RECORD_SIZE);

struct M2TextureRecord {
    uint32_t type;
    uint32_t flags;
    M2Array name;
};
static_assert(sizeof(M2TextureRecord) == TEXTURE_RECORD_SIZE);
static_assert(sizeof(M2Model::UVAnimation) == UV_ANIMATION_RECORD_SIZE);

// Bytes an array would copy if it fits, 0 otherwise.
uint64_t arrayBytes(const M2Array& a, size_t recordSize, size_t fileSize) {
    return arrayFits(a, recordSize, fileSize) ? uint64_t(a.count) * recordSize : 0;
}

void readViews(const std::vector<uint8_t>& file, const M2Array& a, uint64_t& budget,
               std::vector<M2Model::View>& out) {
    std::vector<M2ViewRecord> records = readArray<M2ViewRecord>(file, a);
    out.reserve(records.size());
    bool overBudget = false;
    for (const M2ViewRecord& r : records) {
        M2Model::View v;
        v.boneCountMax = r.boneCountMax;
        uint64_t need = arrayBytes(r.indices, 2, file.size()) + arrayBytes(r.triangles, 2, file.size()) +
                        arrayBytes(r.submeshes, sizeof(M2Submesh), file.size()) +
                        arrayBytes(r.texUnits, sizeof(M2TexUnit), file.size());
        if (need <= budget) {
            budget -= need;
            v.indices = readArray<uint16_t>(file, r.indices);
            v.triangles = readArray<uint16_t>(file, r.triangles);
            v.submeshes = readArray<M2Submesh>(file, r.submeshes);
            v.texUnits = readArray<M2TexUnit>(file, r.texUnits);
        } else {
            overBudget = true;
        }
        out.push_back(std::move(v));
    }
    if (overBudget) s_log.warn("Views reuse more data than the file holds; later views left empty");
}

void readTextures(const std::vector<uint8_t>& file, const M2Array& a, uint64_t& budget,
                  std::vector<M2Model::TextureInfo>& out) {
    std::vector<M2TextureRecord> records = readArray<M2TextureRecord>(file, a);
    out.reserve(records.size());
    for (const M2TextureRecord& r : records) {
        M2Model::TextureInfo t{r.type, r.flags, {}};
        if (r.type == 0) {
            uint64_t need = (r.name.count == 0 || r.name.offset >= file.size())
                                ? 0
                                : std::min<uint64_t>(r.name.count, file.size() - r.name.offset);
            if (need <= budget) {
                budget -= need;
                t.filename = readString(file, r.name);
            }
        }
        out.push_back(std::move(t));
    }
}

// Finds the animated tracks whose key times run backwards where the evaluator reads them:
// inside the key range of some animation, or anywhere for a track on a global sequence or
// without usable ranges. Each distinct key-time array is scanned once for its descents
// (positions i with time[i] > time[i + 1]); a range is then checked by one search among
// them. The reads are bounded by the file size, however many tracks share or overlap arrays;
// tracks past that budget go unchecked.
class KeyOrderCheck {
public:
    KeyOrderCheck(const std::vector<uint8_t>& file, const std::vector<uint32_t>& globalSequences)
        : file(file), globalSequences(globalSequences), budget(file.size()) {}

    void check(const M2AnimBlock& b) {
        if (!arrayFits(b.timestamps, 4, file.size())) return;  // never read: the default value
        const std::vector<uint32_t>* found = descentsOf(b.timestamps);
        if (!found) return;
        const std::vector<uint32_t>& descents = *found;
        if (descents.empty()) return;
        const bool wholeTrack = (b.globalSequence >= 0 && size_t(b.globalSequence) < globalSequences.size()) ||
                                !arrayFits(b.ranges, 8, file.size());
        if (wholeTrack) {
            ++unordered;
            return;
        }
        if (!spend(b.ranges.count)) return;
        const uint8_t* ranges = file.data() + b.ranges.offset;
        for (uint32_t r = 0; r < b.ranges.count; ++r) {
            uint32_t first, last;
            std::memcpy(&first, ranges + 8 * uint64_t(r), 4);
            std::memcpy(&last, ranges + 8 * uint64_t(r) + 4, 4);
            const uint64_t lastKey = std::min<uint64_t>(last, uint64_t(b.timestamps.count) - 1);
            if (first >= lastKey) continue;  // at most one key
            auto d = std::lower_bound(descents.begin(), descents.end(), first);
            if (d != descents.end() && *d < lastKey) {
                ++unordered;
                return;
            }
        }
    }

    size_t unordered = 0;  // damaged tracks found
    bool incomplete = false;

private:
    bool spend(uint64_t reads) {
        if (reads > budget) {
            incomplete = true;
            return false;
        }
        budget -= reads;
        return true;
    }

    const std::vector<uint32_t>* descentsOf(const M2Array& times) {
        const uint64_t key = (uint64_t(times.offset) << 32) | times.count;
        auto it = memo.find(key);
        if (it != memo.end()) return &it->second;
        if (!spend(times.count)) return nullptr;
        std::vector<uint32_t> descents;
        const uint8_t* p = file.data() + times.offset;
        uint32_t previous;
        std::memcpy(&previous, p, 4);
        for (uint32_t i = 1; i < times.count; ++i) {
            uint32_t t;
            std::memcpy(&t, p + 4 * uint64_t(i), 4);
            if (t < previous) descents.push_back(i - 1);
            previous = t;
        }
        return &memo.emplace(key, std::move(descents)).first->second;
    }

    const std::vector<uint8_t>& file;
    const std::vector<uint32_t>& globalSequences;
    uint64_t budget;
    std::unordered_map<uint64_t, std::vector<uint32_t>> memo;  // (offset, count) -> descents
};

void checkKeyOrder(const std::vector<uint8_t>& file, const M2Model& m) {
    KeyOrderCheck c(file, m.globalSequences);
    for (const M2Bone& b : m.bones) {
        c.check(b.translation);
        c.check(b.rotation);
        c.check(b.scale);
    }
    for (const M2Color& col : m.colors) {
        c.check(col.color);
        c.check(col.alpha);
    }
    for (const M2AnimBlock& t : m.transparency) c.check(t);
    for (const M2Model::UVAnimation& uv : m.uvAnimations) {
        c.check(uv.translation);
        c.check(uv.rotation);
        c.check(uv.scaling);
    }
    for (const M2Attachment& a : m.attachments) c.check(a.animateAttached);
    if (c.unordered > 0)
        s_log.warn("%zu animated tracks have key times out of order; each is read between the two neighbouring keys "
                   "around the time",
                   c.unordered);
    if (c.incomplete) s_log.debug("Key order left unchecked for tracks past the check's budget");
}

}  // namespace

std::optional<M2Model> parseM2(std::vector<uint8_t> bytes) {
    if (bytes.size() < MIN_FILE_SIZE) {
        s_log.error("File too small for M2 header (%zu bytes)", bytes.size());
        return std::nullopt;
    }
    if (std::memcmp(bytes.data(), "MD20", 4) != 0) {
        s_log.error("Invalid M2 magic: %c%c%c%c", printable(bytes[0]), printable(bytes[1]), printable(bytes[2]),
                    printable(bytes[3]));
        return std::nullopt;
    }
    uint32_t version;
    std::memcpy(&version, bytes.data() + 4, 4);
    if (version != 256 && version != 257) {
        s_log.error("Unsupported M2 version %u (expected 256-257 for Vanilla)", version);
        return std::nullopt;
    }
    Header h;
    if (!readHeader(bytes, h)) {
        s_log.error("Failed to parse M2 header");
        return std::nullopt;
    }
    static_assert(sizeof(Header) == HEADER_SIZE);

    M2Model m;
    m.version = h.version;
    m.name = readString(bytes, h.name);
    s_log.info("Parsing M2: %s (version %u)", m.name.c_str(), m.version);
    m.globalFlags = h.globalFlags;
    m.boundingBox = h.boundingBox;
    m.boundingRadius = h.boundingRadius;
    m.collisionBox = h.collisionBox;
    m.collisionRadius = h.collisionRadius;

    const std::vector<uint8_t>& f = bytes;
    uint64_t nestedBudget = uint64_t(f.size()) * NESTED_COPY_FACTOR;
    m.globalSequences = readArray<uint32_t>(f, h.globalSequences);
    m.sequences = readArray<M2Sequence>(f, h.sequences);
    m.sequenceLookup = readArray<int16_t>(f, h.sequenceLookup);
    m.bones = readArray<M2Bone>(f, h.bones);
    m.keyBoneLookup = readArray<int16_t>(f, h.keyBoneLookup);
    m.vertices = readArray<M2Vertex>(f, h.vertices);
    readViews(f, h.views, nestedBudget, m.views);
    readTextures(f, h.textures, nestedBudget, m.textures);
    m.renderFlags = readArray<M2RenderFlags>(f, h.renderFlags);
    m.textureLookup = readArray<int16_t>(f, h.textureLookup);
    m.boneLookup = readArray<int16_t>(f, h.boneLookup);
    m.transparencyLookup = readArray<int16_t>(f, h.transparencyLookup);
    m.uvAnimLookup = readArray<int16_t>(f, h.uvAnimLookup);
    m.colors = readArray<M2Color>(f, h.colors);
    m.transparency = readArray<M2AnimBlock>(f, h.transparency);
    m.uvAnimations = readArray<M2Model::UVAnimation>(f, h.uvAnimations);
    m.attachments = readArray<M2Attachment>(f, h.attachments);
    m.attachmentLookup = readArray<int16_t>(f, h.attachmentLookup);
    m.particleEmitters = readArray<M2ParticleEmitter>(f, h.particleEmitters);
    m.ribbonEmitters = readArray<M2RibbonEmitter>(f, h.ribbonEmitters);
    m.events = readArray<M2Event>(f, h.events);
    m.lights = readArray<M2Light>(f, h.lights);
    m.cameras = readArray<M2Camera>(f, h.cameras);
    m.cameraLookup = readArray<int16_t>(f, h.cameraLookup);
    checkKeyOrder(f, m);

    m.data = std::move(bytes);
    s_log.info("M2 loaded: %zu verts, %zu bones, %zu anims, %zu views, %zu textures", m.vertices.size(),
               m.bones.size(), m.sequences.size(), m.views.size(), m.textures.size());
    return m;
}

std::string m2BasePath(const std::string& path) {
    size_t pos = path.find_last_of("\\/");
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

}  // namespace tavi

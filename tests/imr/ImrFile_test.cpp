// IMR files written and read back. Files for the reader are spelled out byte by byte with the
// small ImrBytes builder below (written from the file layout, not with the library's writer);
// files from the writer are taken apart with the section walker below.
#include "imr/ImrFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/TestSupport.h"

using imrcpp::Model;

namespace {

// One section payload, little-endian, byte after byte.
struct Payload {
    // Bytes in write order. Tests read this directly to embed the payload in a section.
    std::vector<uint8_t> b;
    // Appends the object representation of the value, so the number of bytes follows from the
    // deduced type and the byte order from the host; the result is little-endian only on a
    // little-endian machine. A bare literal would deduce int, which is why tests go through the
    // named helpers below: i16(-1) adds two bytes where put(-1) would add four.
    template <typename T>
    Payload& put(T v) {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        b.insert(b.end(), p, p + sizeof v);
        return *this;
    }
    Payload& u32(uint32_t v) { return put(v); }
    Payload& i32(int32_t v) { return put(v); }
    Payload& i16(int16_t v) { return put(v); }
    Payload& f32(float v) { return put(v); }
    // Writes a 32-bit byte count and then the characters, with no terminator: "Kept" becomes 8
    // bytes, the empty string just a zero word.
    Payload& str(const std::string& s) {
        u32(uint32_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    // Adds bytes without a length word; where the layout wants one, the caller writes it first,
    // truthful or not.
    Payload& raw(std::vector<uint8_t> bytes) {
        b.insert(b.end(), bytes.begin(), bytes.end());
        return *this;
    }
};

// A whole file: header, then sections; `declaredLength` lets a section lie about its size.
struct ImrBytes {
    std::vector<uint8_t> b;
    // The defaults give a valid 12-byte header: three magic characters, a zero byte, the version
    // and a zero flags word. The magic needs at least three characters, because exactly three are
    // copied.
    explicit ImrBytes(uint32_t version = 1, const char* magic = "IMR") {
        b.insert(b.end(), magic, magic + 3);
        b.push_back(0);
        Payload p;
        p.u32(version).u32(0);
        b.insert(b.end(), p.b.begin(), p.b.end());
    }
    // Writes four tag characters, the length word and the whole payload. A negative declaredLength
    // means the real size; another value changes only the length word, never the bytes that
    // follow.
    ImrBytes& section(const char* tag, const Payload& p, int64_t declaredLength = -1) {
        b.insert(b.end(), tag, tag + 4);
        Payload len;
        len.u32(declaredLength < 0 ? uint32_t(p.b.size()) : uint32_t(declaredLength));
        b.insert(b.end(), len.b.begin(), len.b.end());
        b.insert(b.end(), p.b.begin(), p.b.end());
        return *this;
    }
    // Adds filler that has no section header. With n below 8 it is too short to be taken for
    // another tag and length.
    ImrBytes& trailing(size_t n) {
        b.insert(b.end(), n, 0xAB);
        return *this;
    }
};

struct SectionInfo {
    std::string tag;
    // Payload size as stated in the section header, without the 8 bytes of tag and length.
    uint32_t length;
};

// Tags and payload lengths of a written file, checking that the sections tile it exactly.
std::vector<SectionInfo> walk(const std::vector<uint8_t>& file) {
    std::vector<SectionInfo> out;
    // The first section starts right after the 12-byte file header.
    size_t pos = 12;
    while (pos + 8 <= file.size()) {
        uint32_t len;
        // Copied rather than read through a cast pointer, since strings and 16-bit fields of
        // earlier sections can leave this offset unaligned.
        std::memcpy(&len, &file[pos + 4], 4);
        out.push_back({std::string(reinterpret_cast<const char*>(&file[pos]), 4), len});
        // A length that is too long carries pos past the end, which stops the loop and fails the
        // check below; one that is too short leaves pos on bytes that get misread as a header or
        // remain as a tail.
        pos += 8 + size_t(len);
    }
    // This has to be an EXPECT: gtest's ASSERT macros return without a value and do not compile in
    // a function that returns one.
    EXPECT_EQ(pos, file.size()) << "sections do not end with the file";
    return out;
}

std::vector<std::string> tags(const std::vector<SectionInfo>& s) {
    std::vector<std::string> t;
    for (const auto& x : s) t.push_back(x.tag);
    return t;
}

// Builds the file in memory by writing the header by hand and leaving the sections to the library,
// so section tests need no disk. The header written by saveImr itself is checked separately in the
// empty-model test.
std::vector<uint8_t> fileOf(const Model& m) {
    imrcpp::ByteWriter w;
    w.writeBytes("IMR\0", 4);
    w.writeU32(1);
    w.writeU32(0);
    imrcpp::writeModelSections(w, m);
    return w.bytes;
}

std::optional<Model> load(const std::vector<uint8_t>& bytes) { return imrcpp::loadImrFromMemory(bytes.data(), bytes.size()); }

// Every field away from its default, and every section present.
Model fullModel() {
    Model m;
    m.name = "Wolf";
    for (int i = 0; i < 5; ++i) {
        imrcpp::Vertex v;
        v.position[0] = float(i);
        v.position[2] = -1.5f;
        v.normal[1] = 1;
        v.uv[0] = 0.25f * float(i);
        v.uv[1] = 0.75f;
        v.boneIndices[0] = uint8_t(i);
        v.boneIndices[3] = 200;
        // The weights 155 and 100 add up to 255, and slots 0 and 3 are used so that a reader
        // mixing up the four slots is noticed.
        v.boneWeights[0] = 155;
        v.boneWeights[3] = 100;
        m.vertices.push_back(v);
    }
    m.indices = {0, 1, 2, 2, 3, 4};
    m.submeshes = {{0, 3, 0, 3, 1}, {3, 3, 2, 3, -1}};
    // The middle material has no image while its neighbours do. Texture entries therefore have to
    // be matched by material index: matched by position, the second entry would land on material 1
    // instead of material 2.
    m.materials.resize(3);
    m.materials[0] = {"tex_0", {1, 0.5f, 0.25f, 0.125f}, true, {0x89, 'P', 'N', 'G'}, "extra"};
    m.materials[1].name = "untextured";
    m.materials[2] = {"tex_2", {0, 0, 0, 1}, false, {1, 2, 3}, ""};
    m.bones = {{-1, {0, 0, 0}, "root"}, {0, {1, 2, 3}, "bone_1"}};
    imrcpp::AnimationClip walk;
    walk.name = "Walk";
    walk.duration = 2;
    walk.fps = 30;
    // One track on bone 1 with keys at 0 and 2, the ends of the clip. The rotation (0, 0.6, 0,
    // 0.8) has unit length, as 0.36 + 0.64 = 1.
    walk.tracks = {{1, {{0, {1, 2, 3}, {0, 0.6f, 0, 0.8f}, {1, 2, 1}}, {2, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}}}}};
    imrcpp::AnimationClip placeholder;  // a second clip: written although it is a bare "Clip"
    m.clips = {walk, placeholder};
    m.bounds = {{-1, -2, -3}, {4, 5, 6}};
    return m;
}

}  // namespace

TEST(ImrWriter, EmptyModelWritesExactlyTheSixSections) {
    qvtest::TempDir dir;
    const std::string path = dir.str() + "/empty.imr";
    ASSERT_TRUE(imrcpp::saveImr(path, Model{}));
    const std::string text = qvtest::readFile(path);
    const std::vector<uint8_t> file(text.begin(), text.end());
    // Guards the memcmp below, which reads 12 bytes whatever the file holds.
    ASSERT_GE(file.size(), 12u);
    const uint8_t header[12] = {'I', 'M', 'R', 0, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(file.data(), header, 12), 0);
    const auto sections = walk(file);
    EXPECT_EQ(tags(sections), (std::vector<std::string>{"META", "VERT", "INDX", "SUBM", "MATL", "BBOX"}));
    // Apart from the box with its six floats, each payload is a single zero word: an empty name's
    // length or a count of no entries.
    for (const auto& s : sections) EXPECT_EQ(s.length, s.tag == "BBOX" ? 24u : 4u) << s.tag;
    // Comes to 12 + 60 + 32 = 104 bytes.
    EXPECT_EQ(file.size(), 12u + 5 * (8 + 4) + 8 + 24);
}

// The clip section is dropped only when the model's sole clip has exactly the default name and no
// tracks. The cases change one of these conditions at a time.
TEST(ImrWriter, PlaceholderClipAloneIsLeftOut) {
    imrcpp::AnimationClip bare;
    imrcpp::AnimationClip tracked;
    // A track for bone 0 without keyframes is already enough to make the clip worth writing.
    tracked.tracks.push_back({0, {}});
    imrcpp::AnimationClip named;
    named.name = "Stand";
    imrcpp::AnimationClip longerName;
    longerName.name = "Clip ";
    struct Case {
        const char* what;
        std::vector<imrcpp::AnimationClip> clips;
        bool written;
    } cases[] = {
        {"no clips", {}, false},
        {"default Clip alone", {bare}, false},
        {"Clip with a track", {tracked}, true},
        {"another name", {named}, true},
        {"a name that only starts with Clip", {longerName}, true},
        {"two placeholders", {bare, bare}, true},
    };
    for (const Case& c : cases) {
        Model m;
        m.clips = c.clips;
        const auto t = tags(walk(fileOf(m)));
        const bool hasClip = std::find(t.begin(), t.end(), "CLIP") != t.end();
        EXPECT_EQ(hasClip, c.written) << c.what;
        auto back = load(fileOf(m));
        ASSERT_TRUE(back) << c.what;
        // A dropped placeholder is not recreated on reading: the model comes back with no clips,
        // so it does not round-trip. That is why fullModel adds its placeholder beside a real
        // clip.
        EXPECT_EQ(back->clips.size(), c.written ? c.clips.size() : 0u) << c.what;
    }
}

TEST(ImrWriter, OptionalSectionsAppearInTheirPlaces) {
    const auto t = tags(walk(fileOf(fullModel())));
    // TXIM has to follow MATL, because the reader attaches images only to materials it has already
    // read.
    EXPECT_EQ(t, (std::vector<std::string>{"META", "VERT", "INDX", "SUBM", "MATL", "TXIM", "BBOX", "BONE", "CLIP"}));
}

TEST(ImrReader, HeaderChecks) {
    const std::vector<uint8_t> nothing;
    std::vector<uint8_t> good = ImrBytes().b;
    std::vector<uint8_t> eleven(good.begin(), good.end() - 1);
    std::vector<uint8_t> badMagic = ImrBytes(1, "IMX").b;
    std::vector<uint8_t> version2 = ImrBytes(2).b;
    std::vector<uint8_t> version0 = ImrBytes(0).b;
    std::vector<uint8_t> flagsSet = good;
    flagsSet[8] = 0xFF;  // flags are ignored
    struct Case {
        const char* what;
        // A reference, so the vectors above must be named locals that outlive the table.
        const std::vector<uint8_t>& bytes;
        bool loads;
        const char* message;
    } cases[] = {
        {"11 bytes", eleven, false, "[imrcpp] IMR data too small (11 bytes)\n"},
        {"nothing", nothing, false, "[imrcpp] IMR data too small (0 bytes)\n"},
        {"12-byte header", good, true, ""},
        {"flags set", flagsSet, true, ""},
        {"wrong magic", badMagic, false, "[imrcpp] Invalid IMR magic\n"},
        {"version 2", version2, false, "[imrcpp] Unsupported IMR version 2 (expected 1)\n"},
        {"version 0", version0, false, "[imrcpp] Unsupported IMR version 0 (expected 1)\n"},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case keeps one case's message out of the next comparison.
        qvtest::StderrCapture err;
        auto m = load(c.bytes);
        EXPECT_EQ(m.has_value(), c.loads) << c.what;
        if (m) {
            // A header without sections is a valid file and yields a default model.
            EXPECT_EQ(*m, Model{}) << c.what;
        }
        // Compares the whole output, so files that load must also print nothing.
        EXPECT_EQ(err.text(), c.message) << c.what;
    }
}

TEST(ImrReader, SectionRunningPastTheEndStopsReadingAndKeepsTheEarlierOnes) {
    Payload name;
    name.str("Kept");
    Payload subm;
    subm.u32(1).u32(0).u32(3).u32(0).u32(3).i32(-1);
    Payload bones;
    bones.u32(1).i16(-1).f32(0).f32(0).f32(0).str("lost");
    // BONE declares 1000 bytes but only 26 follow. The bone itself is complete in those bytes, so
    // the empty list below shows that the section is dropped, not read as far as it goes.
    auto bytes = ImrBytes().section("META", name).section("SUBM", subm).section("BONE", bones, 1000).b;
    auto m = load(bytes);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->name, "Kept");
    ASSERT_EQ(m->submeshes.size(), 1u);
    EXPECT_EQ(m->submeshes[0].indexCount, 3u);
    EXPECT_TRUE(m->bones.empty());

    // Seven stray bytes after the last section, and a section of an unknown tag, change nothing.
    auto tail = ImrBytes().section("META", name).section("XTRA", subm).trailing(7).b;
    auto t = load(tail);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->name, "Kept");
    // XTRA carries the same bytes as the valid SUBM payload above, so an empty list shows that it
    // was skipped by its tag.
    EXPECT_TRUE(t->submeshes.empty());
}

TEST(ImrReader, TextureEntriesApplyOnlyToExistingMaterials) {
    Payload matl;
    matl.u32(3);
    for (const char* n : {"a", "b", "c"}) matl.str(n).f32(1).f32(1).f32(1).f32(1).u32(0).str("");
    Payload txim;
    // Two entries of index, length and bytes. Index 5 has no material, yet its two bytes must
    // still be stepped over, or the entry for material 1 would be read from the wrong place.
    txim.u32(2).u32(5).u32(2).raw({9, 9}).u32(1).u32(3).raw({7, 8, 9});
    // The first TXIM comes before any material exists; it must neither fail the load nor create
    // materials.
    auto m = load(ImrBytes().section("TXIM", txim).section("MATL", matl).section("TXIM", txim).b);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->materials.size(), 3u);
    EXPECT_TRUE(m->materials[0].textureData.empty());
    EXPECT_EQ(m->materials[1].textureData, (std::vector<uint8_t>{7, 8, 9}));
    EXPECT_TRUE(m->materials[2].textureData.empty());
}

TEST(ImrRoundTrip, FullModelComesBackEqual) {
    const Model m = fullModel();
    auto back = load(fileOf(m));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, m);

    qvtest::TempDir dir;
    ASSERT_TRUE(imrcpp::saveImr(dir.str() + "/wolf.imr", m));
    auto fromFile = imrcpp::loadImr(dir.str() + "/wolf.imr");
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(*fromFile, m);
}

// A damaged count must not be trusted: a 12-byte section declaring four billion entries used to
// allocate them all before reading. Counts are now cut to the entries that can begin in the
// payload; an entry cut short keeps its leading fields and reads the rest as 0 or empty.
TEST(ImrReader, DeclaredCountsAreBoundedByThePayload) {
    const uint32_t HUGE_COUNT = 0xFFFFFFFFu;
    struct Case {
        const char* what;
        const char* tag;
        Payload payload;
        // A plain function pointer is enough because the lambdas capture nothing. A failed ASSERT
        // inside one leaves only that lambda, and the loop goes on with the next case.
        void (*check)(const Model&);
    } cases[] = {
        {"submeshes", "SUBM", Payload().u32(HUGE_COUNT).u32(7).u32(9),
         [](const Model& m) {
             // An entry takes 20 bytes and 8 follow the count, so exactly one can begin.
             ASSERT_EQ(m.submeshes.size(), 1u);
             EXPECT_EQ(m.submeshes[0], (imrcpp::Submesh{7, 9, 0, 0, 0}));
         }},
        {"submeshes, one whole and one cut short", "SUBM",
         Payload().u32(HUGE_COUNT).u32(1).u32(2).u32(3).u32(4).i32(-1).u32(5).u32(6),
         [](const Model& m) {
             // 28 bytes follow the count: one entry of 20 and a second that begins with the
             // remaining 8.
             ASSERT_EQ(m.submeshes.size(), 2u);
             EXPECT_EQ(m.submeshes[0], (imrcpp::Submesh{1, 2, 3, 4, -1}));
             EXPECT_EQ(m.submeshes[1], (imrcpp::Submesh{5, 6, 0, 0, 0}));
         }},
        {"materials", "MATL", Payload().u32(HUGE_COUNT).str("m").f32(0.5f),
         [](const Model& m) {
             ASSERT_EQ(m.materials.size(), 1u);
             EXPECT_EQ(m.materials[0].name, "m");
             EXPECT_EQ(m.materials[0].color[0], 0.5f);
             EXPECT_EQ(m.materials[0].color[1], 0.0f);
         }},
        {"material name longer than the payload", "MATL", Payload().u32(1).u32(HUGE_COUNT).f32(0.5f),
         [](const Model& m) {
             ASSERT_EQ(m.materials.size(), 1u);
             EXPECT_EQ(m.materials[0].name, "");
             EXPECT_EQ(m.materials[0].color[0], 0.5f);  // read on just after the length word
         }},
        {"bones", "BONE", Payload().u32(HUGE_COUNT).i16(-1).f32(2),
         [](const Model& m) {
             ASSERT_EQ(m.bones.size(), 1u);
             EXPECT_EQ(m.bones[0].parent, -1);
             EXPECT_EQ(m.bones[0].pivot[0], 2.0f);
         }},
        {"clips", "CLIP", Payload().u32(HUGE_COUNT).str("c").f32(1),
         [](const Model& m) {
             ASSERT_EQ(m.clips.size(), 1u);
             // The payload ends after the duration, so the track count reads as 0.
             EXPECT_EQ(m.clips[0].name, "c");
             EXPECT_TRUE(m.clips[0].tracks.empty());
         }},
        {"tracks", "CLIP", Payload().u32(1).str("c").f32(1).f32(30).u32(HUGE_COUNT).u32(4),
         [](const Model& m) {
             ASSERT_EQ(m.clips.size(), 1u);
             // The clip count is honest here; the bound has to hold for nested counts too.
             ASSERT_EQ(m.clips[0].tracks.size(), 1u);
             EXPECT_EQ(m.clips[0].tracks[0].boneIndex, 4u);
         }},
        {"keyframes", "CLIP", Payload().u32(1).str("c").f32(1).f32(30).u32(1).u32(0).u32(HUGE_COUNT).f32(0.5f).f32(3),
         [](const Model& m) {
             ASSERT_EQ(m.clips.size(), 1u);
             ASSERT_EQ(m.clips[0].tracks.size(), 1u);
             const auto& k = m.clips[0].tracks[0].keyframes;
             ASSERT_EQ(k.size(), 1u);
             EXPECT_EQ(k[0].time, 0.5f);
             EXPECT_EQ(k[0].translation[0], 3.0f);
             EXPECT_EQ(k[0].rotation[3], 0.0f);  // missing fields read as 0, not as the defaults
         }},
        {"texture entries", "TXIM", Payload().u32(HUGE_COUNT).u32(0).u32(2).raw({1, 2}),
         [](const Model& m) { EXPECT_TRUE(m.materials.empty()); }},
        {"vertices", "VERT", Payload().u32(HUGE_COUNT).f32(1).f32(2).f32(3),
         [](const Model& m) { EXPECT_TRUE(m.vertices.empty()); }},
        {"indices", "INDX", Payload().u32(0x40000001u).u32(1),  // 4 x count wraps to 4 in 32 bits
         [](const Model& m) { EXPECT_TRUE(m.indices.empty()); }},
    };
    // Vertices and indices follow a stricter rule than the other lists: if the declared count does
    // not fit, the list stays empty and no partial entry is kept. In the index case the wrapped
    // size of 4 equals the bytes present, so a size check done in 32 bits would accept it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The section length is truthful here; only counts and lengths inside the payload lie.
        auto m = load(ImrBytes().section(c.tag, c.payload).b);
        ASSERT_TRUE(m);
        c.check(*m);
    }
}

TEST(ImrReader, ShortSectionsReadAsZeroOrEmpty) {
    auto m = load(ImrBytes()
                      .section("META", Payload().u32(50).raw({'a', 'b'}))  // name runs past its payload
                      .section("BBOX", Payload().f32(1).f32(2).f32(3).f32(4).f32(5))
                      .section("SUBM", Payload().u32(3))  // count alone: nothing can begin
                      .section("VERT", Payload())
                      .b);
    ASSERT_TRUE(m);
    // The name is dropped whole, not cut to "ab".
    EXPECT_EQ(m->name, "");
    // Five of the six floats are there, but the box keeps its defaults instead of being partly
    // filled.
    EXPECT_EQ(m->bounds, imrcpp::Bounds{});
    EXPECT_TRUE(m->submeshes.empty());
    EXPECT_TRUE(m->vertices.empty());
}

TEST(ImrReader, EveryPrefixOfAFileLoadsOrFailsCleanly) {
    const std::vector<uint8_t> file = fileOf(fullModel());
    // Runs up to and including the full size, so both the empty input and the whole file are
    // covered.
    for (size_t n = 0; n <= file.size(); ++n) {
        // Each prefix gets its own copy, so a read past its end leaves the vector instead of
        // quietly finding the rest of the file.
        std::vector<uint8_t> prefix(file.begin(), file.begin() + n);
        qvtest::StderrCapture err;
        auto m = load(prefix);
        // Once the header is complete, a cut at any point, even inside a section header, still
        // gives a model.
        EXPECT_EQ(m.has_value(), n >= 12) << n;
    }
}

TEST(ImrFiles, OpenAndWriteFailuresAreReported) {
    qvtest::TempDir dir;
    struct Case {
        std::string path;
        const char* message;
    } saves[] = {
        {dir.str() + "/missing/x.imr", "[imrcpp] Could not open file for writing: "},
        {"/dev/full", "[imrcpp] Could not write file: "},  // opens, then the write fails
    };
    for (const Case& c : saves) {
        qvtest::StderrCapture err;
        EXPECT_FALSE(imrcpp::saveImr(c.path, fullModel())) << c.path;
        EXPECT_EQ(err.text(), std::string(c.message) + c.path + "\n");
    }
    // The second path is the temporary folder itself: it exists, yet must be reported like a
    // missing file.
    for (const std::string& path : {dir.str() + "/absent.imr", dir.str()}) {
        qvtest::StderrCapture err;
        EXPECT_FALSE(imrcpp::loadImr(path)) << path;
        EXPECT_EQ(err.text(), "[imrcpp] Could not open IMR file: " + path + "\n");
    }
}

/*
 * Tests the M2 parser on files that M2Builder makes in memory, whole or deliberately damaged. Many
 * tests build a sound byte array, overwrite header fields at fixed offsets or cut the array short,
 * and parse it again. The rule they check is that a bad header rejects the file with a logged
 * error, while an array that does not fit in the file only leaves its own member empty. The parsed
 * model keeps the file's bytes, because animation tracks are held as counts and offsets into them.
 */
#include "engine/M2Model.h"

#include <gtest/gtest.h>

#include <cstring>

#include "builders/M2Builder.h"
#include "engine/BoneCalculator.h"
#include "support/TestSupport.h"

using qvtest::M2Builder;
using tavi::parseM2;

namespace {

// Copies the bytes because a field may sit at an unaligned offset. There is no range check: at + 4
// must not pass the end of the array.
uint32_t u32At(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void setU32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// A model that uses every part of the builder.
std::vector<uint8_t> fullModel() {
    // The two submeshes give their triangle corners relative to their own first vertex. Bone 1 is
    // the child of bone 0 and takes its scale from global sequence 0, so both kinds of clock occur
    // in one file.
    return M2Builder()
        .name("Wolf")
        .globalSequence(1000)
        .sequence(0, 0, 1000)
        .sequence(4, 1000, 1800, 1)
        .bone(-1, {0, 0, 0}, 0)
        .translation(0, {{0, {0, 0, 0}}, {1000, {0, 0, 1}}})
        .rotation(1, {{0, {0, 0, 0, 1}}, {800, {0, 0, 1, 0}}}, qvtest::M2Interp::Linear)
        .bone(0, {0, 0, 1})
        .scale(qvtest::GlobalSeq{0}, {{0, {1, 1, 1}}, {500, {2, 2, 2}}}, qvtest::M2Interp::Hermite)
        .submesh(0)
        .vertex({0, 0, 0}, {0, 0, 1}, {0, 0}, {0, 1, 0, 0}, {128, 127, 0, 0})
        .vertex({1, 0, 0})
        .vertex({0, 1, 0})
        .triangle(0, 1, 2)
        .submesh(401)
        .vertex({0, 0, 2})
        .vertex({1, 0, 2})
        .vertex({0, 1, 2})
        .triangle(0, 2, 1)
        .texture(0, "Creature\\Wolf\\Wolf.blp")
        .texture(2, "Ignored.blp", 3)
        .renderFlags(0x4, 2)
        .texUnit(0, 0)
        .texUnit(1, 1, 0, 0)
        .color({{0, {1, 0.5f, 0}}}, {{0, 0x7FFF}})
        .transparency({{0, 0x4000}})
        .attachment(11, 1, {0, 0, 3})
        .build();
}

}  // namespace

TEST(M2Model, HeaderRejections) {
    std::vector<uint8_t> good = M2Builder().build();
    std::vector<uint8_t> badMagic = good;
    badMagic[3] = '1';
    std::vector<uint8_t> badVersion = good;
    setU32(badVersion, 4, 264);
    // The two short files fail at different checks: 11 bytes is reported with its size, while 323
    // is one byte less than the 324-byte header and fails as the header is read.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string message;
    } cases[] = {
        {"11 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 11), "File too small for M2 header (11 bytes)"},
        {"magic", badMagic, "Invalid M2 magic: MD21"},
        {"version", badVersion, "Unsupported M2 version 264 (expected 256-257 for Vanilla)"},
        {"323 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 323), "Failed to parse M2 header"},
    };
    for (const Case& c : cases) {
        qvtest::StderrCapture cap;
        EXPECT_FALSE(parseM2(c.bytes).has_value()) << c.what;
        std::string log = cap.text();
        EXPECT_NE(log.find("[ERROR][M2Model] " + c.message + "\n"), std::string::npos) << c.what << ": " << log;
    }
}

TEST(M2Model, AllZeroHeaderGivesEmptyModel) {
    // 324 bytes is the smallest size accepted. With the counts at zero no array is read, so a
    // header alone is a valid empty model.
    std::vector<uint8_t> bytes(324, 0);
    std::memcpy(bytes.data(), "MD20", 4);
    setU32(bytes, 4, 257);
    auto m = parseM2(bytes);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->version, 257u);
    EXPECT_EQ(m->data, bytes);
    EXPECT_TRUE(m->name.empty());
    EXPECT_TRUE(m->sequences.empty() && m->bones.empty() && m->vertices.empty() && m->views.empty() &&
                m->textures.empty() && m->globalSequences.empty() && m->attachments.empty() &&
                m->colors.empty() && m->transparency.empty() && m->particleEmitters.empty());
}

TEST(M2Model, ReadsEveryBuiltPart) {
    std::vector<uint8_t> bytes = fullModel();
    auto parsed = parseM2(bytes);
    ASSERT_TRUE(parsed.has_value());
    const tavi::M2Model& m = *parsed;
    EXPECT_EQ(m.data, bytes);
    EXPECT_EQ(m.version, 256u);
    EXPECT_EQ(m.name, "Wolf");
    EXPECT_EQ(m.globalSequences, std::vector<uint32_t>{1000});

    ASSERT_EQ(m.sequences.size(), 2u);
    EXPECT_EQ(m.sequences[1].id, 4);
    EXPECT_EQ(m.sequences[1].subId, 1);
    EXPECT_EQ(m.sequences[1].start, 1000u);
    EXPECT_EQ(m.sequences[1].end, 1800u);
    // The lookup is indexed by animation id, so the highest id, 4, makes five entries. An id
    // without a sequence, such as 1, holds -1.
    ASSERT_EQ(m.sequenceLookup.size(), 5u);
    EXPECT_EQ(m.sequenceLookup[0], 0);
    EXPECT_EQ(m.sequenceLookup[1], -1);
    EXPECT_EQ(m.sequenceLookup[4], 1);

    ASSERT_EQ(m.bones.size(), 2u);
    EXPECT_EQ(m.bones[0].parent, -1);
    EXPECT_EQ(m.bones[0].keyBoneId, 0);
    EXPECT_EQ(m.bones[1].parent, 0);
    EXPECT_EQ(m.bones[1].pivot.z, 1.0f);
    EXPECT_EQ(m.bones[0].translation.interpolationType, 1);
    EXPECT_EQ(m.bones[0].translation.timestamps.count, 2u);
    EXPECT_EQ(m.bones[1].scale.globalSequence, 0);
    EXPECT_EQ(m.bones[1].scale.interpolationType, 2);
    EXPECT_EQ(m.keyBoneLookup, std::vector<int16_t>{0});
    EXPECT_EQ(m.boneLookup, (std::vector<int16_t>{0, 1}));

    ASSERT_EQ(m.vertices.size(), 6u);
    EXPECT_EQ(m.vertices[0].boneIndices[1], 1);
    EXPECT_EQ(m.vertices[0].boneWeights[0], 128);
    EXPECT_EQ(m.vertices[4].position.x, 1.0f);
    EXPECT_EQ(m.vertices[4].position.z, 2.0f);

    ASSERT_EQ(m.views.size(), 1u);
    const tavi::M2Model::View& v = m.views[0];
    EXPECT_EQ(v.indices.size(), 6u);
    // Corners are counted in the view's index list: the second submesh starts at 3, so its 0, 2, 1
    // becomes 3, 5, 4.
    EXPECT_EQ(v.triangles, (std::vector<uint16_t>{0, 1, 2, 3, 5, 4}));
    ASSERT_EQ(v.submeshes.size(), 2u);
    EXPECT_EQ(v.submeshes[1].id, 401);
    EXPECT_EQ(v.submeshes[1].vertexStart, 3);
    EXPECT_EQ(v.submeshes[1].vertexCount, 3);
    EXPECT_EQ(v.submeshes[1].indexStart, 3);
    EXPECT_EQ(v.submeshes[1].indexCount, 3);
    ASSERT_EQ(v.texUnits.size(), 2u);
    EXPECT_EQ(v.texUnits[1].submeshIndex, 1);
    EXPECT_EQ(v.texUnits[1].textureIndex, 1);
    EXPECT_EQ(v.texUnits[1].colorIndex, 0);
    EXPECT_EQ(v.texUnits[0].colorIndex, -1);

    ASSERT_EQ(m.textures.size(), 2u);
    EXPECT_EQ(m.textures[0].type, 0u);
    EXPECT_EQ(m.textures[0].filename, "Creature\\Wolf\\Wolf.blp");
    EXPECT_EQ(m.textures[1].type, 2u);  // replaceable: the name in the file is not read
    EXPECT_EQ(m.textures[1].flags, 3u);
    EXPECT_EQ(m.textures[1].filename, "");
    EXPECT_EQ(m.textureLookup, (std::vector<int16_t>{0, 1}));
    ASSERT_EQ(m.renderFlags.size(), 1u);
    EXPECT_EQ(m.renderFlags[0].flags, 4);
    EXPECT_EQ(m.renderFlags[0].blendMode, 2);
    EXPECT_EQ(m.colors.size(), 1u);
    EXPECT_EQ(m.transparency.size(), 1u);
    EXPECT_EQ(m.transparencyLookup, std::vector<int16_t>{0});

    ASSERT_EQ(m.attachments.size(), 1u);
    EXPECT_EQ(m.attachments[0].id, 11u);
    EXPECT_EQ(m.attachments[0].bone, 1);
    EXPECT_EQ(m.attachments[0].position.z, 3.0f);
    ASSERT_EQ(m.attachmentLookup.size(), 12u);
    EXPECT_EQ(m.attachmentLookup[11], 0);
    EXPECT_EQ(m.attachmentLookup[10], -1);
    EXPECT_GT(m.boundingRadius, 2.0f);
    EXPECT_EQ(m.boundingBox.max.z, 2.0f);
}

TEST(M2Model, ArrayOnePastTheEndStaysEmpty) {
    std::vector<uint8_t> bytes = fullModel();
    // Bytes 28 and 32 hold the count and offset of the sequences, whose records are 68 bytes long.
    // Two of them take 136 bytes, so an offset of size - 136 + 1 makes them overrun by one.
    uint32_t count = u32At(bytes, 28);
    setU32(bytes, 32, uint32_t(bytes.size() - count * 68 + 1));  // last record ends 1 byte past the file
    auto m = parseM2(bytes);
    ASSERT_TRUE(m.has_value());
    EXPECT_TRUE(m->sequences.empty());
    EXPECT_EQ(m->bones.size(), 2u);
    EXPECT_EQ(m->vertices.size(), 6u);

    setU32(bytes, 32, uint32_t(bytes.size() - count * 68));  // ends exactly at the end: read
    EXPECT_EQ(parseM2(bytes)->sequences.size(), 2u);
}

TEST(M2Model, HugeCountsLeaveMembersEmpty) {
    std::vector<uint8_t> bytes = fullModel();
    // Count fields are 8 bytes apart because each is followed by its 4-byte offset. A size check
    // must not multiply counts like these in 32 bits, where the product would wrap.
    for (size_t field = 20; field < 180; field += 8) setU32(bytes, field, 0xFFFFFFFFu);  // every array count
    auto m = parseM2(bytes);
    ASSERT_TRUE(m.has_value());
    EXPECT_TRUE(m->vertices.empty() && m->views.empty() && m->bones.empty() && m->sequences.empty());
}

TEST(M2Model, StringRule) {
    std::vector<uint8_t> bytes = M2Builder().name("abcdefghi").build();  // 9 characters and a zero
    uint32_t offset = u32At(bytes, 12);
    // Count and offset are the header fields at bytes 8 and 12. The count is an upper limit and
    // not a promise, so even the largest one is cut at the zero byte or at the end of the file.
    struct Case {
        uint32_t count, offset;
        std::string expected;
    } cases[] = {
        {12, offset, "abcdefghi"},  // zero at 9 ends it
        {4, offset, "abcd"},        // at most count characters
        {0, offset, ""},
        {5, uint32_t(bytes.size()), ""},  // offset at the end
        {0xFFFFFFFFu, offset, "abcdefghi"},
    };
    for (const Case& c : cases) {
        setU32(bytes, 8, c.count);
        setU32(bytes, 12, c.offset);
        EXPECT_EQ(parseM2(bytes)->name, c.expected) << c.count;
    }
    // A name running into the end of the file stops there.
    bytes.back() = 'x';
    // The name now starts at the last byte and claims 100 characters, but with no zero left to
    // stop it, only the file's end does.
    setU32(bytes, 8, 100);
    setU32(bytes, 12, uint32_t(bytes.size() - 1));
    EXPECT_EQ(parseM2(bytes)->name, "x");
}

TEST(M2Model, ViewsSharingOneBlockAreBounded) {
    // 2000 view records all pointing at the same 4000-byte triangle block.
    std::vector<uint8_t> bytes = M2Builder().build();
    size_t tris = bytes.size();
    bytes.resize(tris + 4000, 1);
    size_t views = bytes.size();
    for (int i = 0; i < 2000; ++i) {
        // A view record has 44 bytes, with the triangle count at 8 and the triangle offset at 12;
        // the zeros leave its other arrays empty.
        uint8_t rec[44] = {};
        uint32_t count = 2000, offset = uint32_t(tris);
        std::memcpy(rec + 8, &count, 4);
        std::memcpy(rec + 12, &offset, 4);
        bytes.insert(bytes.end(), rec, rec + 44);
    }
    setU32(bytes, 76, 2000);
    setU32(bytes, 80, uint32_t(views));
    auto m = parseM2(bytes);
    ASSERT_TRUE(m.has_value());
    ASSERT_EQ(m->views.size(), 2000u);
    size_t copied = 0;
    for (const auto& v : m->views) copied += v.triangles.size() * 2;
    EXPECT_EQ(m->views[0].triangles.size(), 2000u);
    // Copied without a limit, 2000 views of 4000 bytes would take 8,000,000 bytes, though the
    // shared block and the records add only 92,000 to the file. The first view is still complete,
    // because the limit applies to the total.
    EXPECT_LE(copied, 4 * bytes.size());
}

TEST(M2Model, EveryPrefixParsesOrIsRejectedCleanly) {
    std::vector<uint8_t> bytes = fullModel();
    qvtest::StderrCapture quiet;
    for (size_t n = 0; n <= bytes.size(); ++n) {
        // The copy holds exactly n bytes, so a read past the cut leaves the allocation, where a
        // memory checker can see it.
        auto m = parseM2(std::vector<uint8_t>(bytes.begin(), bytes.begin() + n));
        ASSERT_EQ(m.has_value(), n >= 324) << n;
        if (!m) continue;
        // Animation numbers run from -1 to one past the last, and 5000 ms is later than either
        // sequence ends. One state per bone must come back even if the cut took the track data
        // away.
        for (int anim = -1; anim <= int(m->sequences.size()); ++anim)
            for (uint32_t t : {0u, 400u, 5000u}) {
                auto states = tavi::BoneCalculator::calculate(*m, anim, t, t);
                ASSERT_EQ(states.size(), m->bones.size());
            }
    }
}

TEST(M2Model, EventsAreReadWithTheirFortyFourByteStride) {
    // The events are the last block of the file, so a longer stride would not fit at all.
    auto m = parseM2(M2Builder()
                         .bone(-1, {0, 0, 0})
                         .bone(0, {0, 0, 1})
                         .event("$CSD", 7, 0, {0, 0, 0})
                         .event("$BTH", 9, 1, {0, 0, 2})
                         .build());
    ASSERT_TRUE(m.has_value());
    ASSERT_EQ(m->events.size(), 2u);
    // The event record is kept as raw bytes: a 4-character tag, then the data value at 4 and the
    // bone at 8.
    const uint8_t* second = m->events[1].bytes;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(second), 4), "$BTH");
    EXPECT_EQ(u32At(std::vector<uint8_t>(second, second + 44), 4), 9u);  // data
    EXPECT_EQ(second[8], 1);                                            // bone
}

TEST(M2Model, TracksWithKeysOutOfOrderAreCountedInOneWarning) {
    const std::string message = "animated tracks have key times out of order";
    auto warningFor = [&](const M2Builder& b) {
        qvtest::StderrCapture capture;
        auto m = parseM2(b.build());
        EXPECT_TRUE(m.has_value());
        std::string log = capture.text();
        size_t at = log.find(message);
        if (at == std::string::npos) return std::string("none");
        // In "] 2 animated tracks" the count starts two characters after the bracket, and the
        // length leaves out the space before the message, which gives "2".
        size_t lineStart = log.rfind(']', at);
        return log.substr(lineStart + 2, at - lineStart - 3);  // the count before the message
    };
    auto model = [] { return M2Builder().globalSequence(1000).sequence(0, 0, 1000).sequence(1, 2000, 3000); };
    const std::vector<qvtest::Vec3Key> ordered = {{0, {0, 0, 0}}, {500, {1, 0, 0}}, {1000, {2, 0, 0}}};
    const std::vector<qvtest::Vec3Key> backwards = {{0, {0, 0, 0}}, {700, {1, 0, 0}}, {300, {2, 0, 0}}};
    // Order is judged inside one animation's keys, so animations stored out of timeline order
    // count as none. Tracks are counted by use: two bones that share the same damaged keys give 2.
    const struct {
        const char* what;
        M2Builder builder;
        std::string count;
    } cases[] = {
        {"sorted keys in two animations", model().bone(-1, {0, 0, 0}).translation(0, ordered).translation(1, ordered),
         "none"},
        {"animations out of timeline order, each one sorted",
         M2Builder().sequence(0, 2000, 3000).sequence(1, 0, 1000).bone(-1, {0, 0, 0}).translation(0, ordered)
             .translation(1, ordered),
         "none"},
        {"one animation's keys run backwards", model().bone(-1, {0, 0, 0}).translation(0, ordered).translation(1, backwards),
         "1"},
        {"a global-sequence track", model().bone(-1, {0, 0, 0}).scale(qvtest::GlobalSeq{0}, backwards), "1"},
        {"two bones naming one damaged track",
         model().bone(-1, {0, 0, 0}).rotation(1, {{0, {0, 0, 0, 1}}, {900, {0, 0, 0, 1}}, {100, {0, 0, 0, 1}}})
             .bone(0, {0, 0, 0}).sameTracksAs(0),
         "2"},
        {"a colour keyed backwards", model().color(1, {{500, {1, 1, 1}}, {100, {0, 0, 0}}}, {}), "1"},
        {"a transparency track keyed backwards", model().transparency({{800, 0x7FFF}, {200, 0}}), "1"},
    };
    for (const auto& c : cases) EXPECT_EQ(warningFor(c.builder), c.count) << c.what;
}

TEST(M2Model, BasePath) {
    // Everything up to and including the last backslash is kept; a path without a separator gives
    // an empty base.
    EXPECT_EQ(tavi::m2BasePath("Creature\\Wolf\\Wolf.m2"), "Creature\\Wolf\\");
    EXPECT_EQ(tavi::m2BasePath("Wolf.m2"), "");
    EXPECT_EQ(tavi::m2BasePath("a/b\\c.m2"), "a/b\\");
    EXPECT_EQ(tavi::m2BasePath(""), "");
}

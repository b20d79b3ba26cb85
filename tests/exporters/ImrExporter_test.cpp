// The skeleton and clip half of the IMR exporter, which needs no GL context: animation-only
// exports of builder models, read back with the IMR library.
#include "exporters/ImrExporter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "imr/ImrFile.h"
#include "support/ExportFixtures.h"
#include "support/TestSupport.h"

using qvtest::M2Builder;
using qvtest::parseBuilt;
using tavi::AnimationPlayer;
using tavi::exporters::ImrExporter;

namespace {

// Sine and cosine of 45 degrees, so the quaternion {0, 0, S, S} is a quarter turn about +Z.
const float S = std::sqrt(0.5f);

// Sequences of 1000 ms, 20 ms and 400 s; four bones that show each part of a keyframe.
M2Builder skeleton() {
    // Each bone track holds a single key at time 0, so the pose stays the same over the whole clip
    // and a test may read whichever keyframe it likes. Tests select sequences by index (0, 1, 2),
    // while the first argument of sequence() is the id (0, 4, 5) that unnamed clips are numbered
    // by.
    return M2Builder()
        .name("Rig")
        .sequence(0, 0, 1000)
        .sequence(4, 2000, 2020)
        .sequence(5, 3000, 403000)
        .bone(-1, {1, 2, 3})  // 0: root that never moves, away from the origin
        .bone(-1, {1, 0, 0})  // 1: quarter turn about the file's +Z (up) axis, about its pivot
        .rotation(0, {{0, {0, 0, S, S}}})
        .bone(1, {2, 0, 0})  // 2: child of 1, lifted one unit along the file's +Z
        .translation(0, {{0, {0, 0, 1}}})
        .bone(-1, {0, 0, 0})  // 3: scaled (x, y, z) in file axes
        .scale(0, {{0, {2, 3, 4}}});
}

// Reads the file straight back, so the tests judge what was stored rather than what the exporter
// held in memory. The player may be null. A failed export or load is recorded without ending the
// test; the empty model returned then fails the callers' size checks instead of an empty optional
// being read.
imrcpp::Model exportAnim(const tavi::M2Model& model, const AnimationPlayer* player, const std::string& path) {
    ImrExporter exporter;
    EXPECT_TRUE(exporter.exportAnimOnly(path, model, player));
    auto back = imrcpp::loadImr(path);
    EXPECT_TRUE(back.has_value());
    return back ? *back : imrcpp::Model{};
}

// Compares as many floats as want lists, so got must point to at least that many. The message is
// streamed after got[i++] has run, hence i - 1 names the component just compared.
void expectFloats(const float* got, std::initializer_list<float> want, const char* what) {
    size_t i = 0;
    for (float w : want) EXPECT_NEAR(got[i++], w, 1e-5f) << what << " component " << i - 1;
}

}  // namespace

// The expected values follow from frameCount = duration x 30 / 1000, at least 1, with keyframe j
// at j x duration / frameCount. For 1000 ms that is 30 frames, and keyframe 1 falls at 33.3, cut
// to 33 ms. For 400000 ms it is 12000 frames, and from j = 10738 the product needs more than 32
// bits: 4295200000 would wrap to 232704 and put that keyframe at 19 ms.
TEST(ImrExporterClip, SampledAtThirtyFramesPerSecondOverBothEnds) {
    const tavi::M2Model model = parseBuilt(skeleton());
    qvtest::TempDir dir;
    struct Case {
        int animation;
        uint32_t durationMs;
        size_t keyframes;  // frameCount + 1
        std::vector<float> firstTimes;  // seconds; whole milliseconds, truncated
    } cases[] = {
        {0, 1000, 31, {0, 0.033f, 0.066f, 0.1f, 0.133f}},
        {1, 20, 2, {0, 0.02f}},  // 0.6 frames make frameCount 1
        {2, 400000, 12001, {0, 0.033f, 0.066f}},  // j x duration passes 2^32 on the way to the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.durationMs);
        AnimationPlayer player(&model);
        player.setAnimation(c.animation);
        const imrcpp::Model m = exportAnim(model, &player, dir.str() + "/clip.imr");
        ASSERT_EQ(m.clips.size(), 1u);
        const imrcpp::AnimationClip& clip = m.clips[0];
        EXPECT_FLOAT_EQ(clip.duration, float(c.durationMs) / 1000.0f);
        EXPECT_EQ(clip.fps, 30.0f);
        ASSERT_EQ(clip.tracks.size(), 4u);
        for (const imrcpp::BoneTrack& t : clip.tracks) {
            ASSERT_EQ(t.keyframes.size(), c.keyframes) << "bone " << t.boneIndex;
            // Exact equality is meant: 33 divided by 1000.0f rounds to the same float as the
            // literal 0.033f, while multiplying by 0.001f could differ in the last bit.
            for (size_t j = 0; j < c.firstTimes.size(); ++j) EXPECT_EQ(t.keyframes[j].time, c.firstTimes[j]) << j;
            // Strictly rising times expose a wrapped product in the middle of the long clip, which
            // the first few times would not show. The check is fatal so that one bad clip does not
            // print thousands of failures.
            for (size_t j = 1; j < t.keyframes.size(); ++j)
                ASSERT_GT(t.keyframes[j].time, t.keyframes[j - 1].time) << "keyframe " << j;
            EXPECT_EQ(t.keyframes.back().time, float(c.durationMs) / 1000.0f);
        }
    }
}

// Bone 1 shows why the pivot matters. Its pivot p is world (1, 0, 0), which the quarter turn about
// +Y takes to (0, 0, -1), so a plain matrix about the origin would carry the translation p - Rp =
// (1, 0, 1). The keyframe is expected to hold zero instead. Going from file to world axes, a
// rotation's vector part maps as (x, z, -y), but a scale only swaps y and z without a sign: (2, 3,
// 4) becomes (2, 4, 3).
TEST(ImrExporterClip, KeyframesAreLocalToTheParentAndTakenAboutThePivot) {
    const tavi::M2Model model = parseBuilt(skeleton());
    AnimationPlayer player(&model);
    player.setAnimation(0);
    qvtest::TempDir dir;
    const imrcpp::Model m = exportAnim(model, &player, dir.str() + "/rig.imr");
    ASSERT_EQ(m.clips.size(), 1u);
    ASSERT_EQ(m.clips[0].tracks.size(), 4u);
    struct Case {
        const char* what;
        std::initializer_list<float> translation, rotation, scale;
    } cases[] = {
        {"identity root, whatever its pivot", {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}},
        // File +Z is world +Y: the quarter turn is about world +Y and leaves the pivot in place.
        {"rotation about the pivot", {0, 0, 0}, {0, S, 0, S}, {1, 1, 1}},
        {"child's own lift, not its parent's turn", {0, 1, 0}, {0, 0, 0, 1}, {1, 1, 1}},
        {"scale in world axes", {0, 0, 0}, {0, 0, 0, 1}, {2, 4, 3}},
    };
    for (uint32_t b = 0; b < 4; ++b) {
        const imrcpp::BoneTrack& t = m.clips[0].tracks[b];
        EXPECT_EQ(t.boneIndex, b);
        const imrcpp::Keyframe& k = t.keyframes.back();
        expectFloats(k.translation, cases[b].translation, cases[b].what);
        expectFloats(k.rotation, cases[b].rotation, cases[b].what);
        expectFloats(k.scale, cases[b].scale, cases[b].what);
    }
    // Pivots are stored in world axes too: file (1, 2, 3) is world (1, 3, -2).
    expectFloats(m.bones[0].pivot, {1, 3, -2}, "pivot");
    EXPECT_EQ(m.bones[2].parent, 1);
}

// The bones form a chain in which bone i has parent i - 1 and the root has -1. Only five names are
// given for twelve bones and the third is empty, so both an empty name and an index past the end
// of the list must fall back to the bone's own number.
TEST(ImrExporterClip, BonesWithoutNamesAreNumbered) {
    M2Builder b;
    for (int i = 0; i < 12; ++i) b.bone(int16_t(i - 1), {0, 0, 0});
    tavi::M2Model model = parseBuilt(b);
    model.boneNames = {"Root", "Spine", "", "Head", "Jaw"};
    qvtest::TempDir dir;
    qvtest::StderrCapture err;
    const imrcpp::Model m = exportAnim(model, nullptr, dir.str() + "/names.imr");
    ASSERT_EQ(m.bones.size(), 12u);
    const char* want[12] = {"Root",   "Spine",  "bone_2", "Head",   "Jaw",     "bone_5",
                            "bone_6", "bone_7", "bone_8", "bone_9", "bone_10", "bone_11"};
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(m.bones[i].name, want[i]);
    EXPECT_EQ(m.bones[11].parent, 10);
}

// The added sequence has index 3 and starts and ends at the same time. It is a current animation,
// so no warning is expected, yet it has no length to sample and yields no clip. The other two
// cases warn, and all three still succeed with the full skeleton.
TEST(ImrExporterClip, AnimationOnlyExportWithoutAClip) {
    const tavi::M2Model rig = parseBuilt(skeleton().sequence(9, 500000, 500000));  // a zero-length sequence
    const tavi::M2Model boneless = parseBuilt(M2Builder().name("Rock").vertex({0, 0, 0}));
    qvtest::TempDir dir;
    const std::string path = dir.str() + "/anim.imr";

    AnimationPlayer none(&rig);
    none.animIndex = -1;
    AnimationPlayer zeroLength(&rig);
    zeroLength.setAnimation(3);
    struct Case {
        const char* what;
        const AnimationPlayer* player;
        const char* warning;  // empty: none
    } cases[] = {
        {"no player", nullptr, "No animation playing -- exporting skeleton only with no clips"},
        {"no current animation", &none, "No animation playing -- exporting skeleton only with no clips"},
        {"zero duration", &zeroLength, ""},
    };
    for (const Case& c : cases) {
        qvtest::StderrCapture err;
        const imrcpp::Model m = exportAnim(rig, c.player, path);
        const std::string log = err.text();
        EXPECT_TRUE(m.clips.empty()) << c.what;
        EXPECT_EQ(m.bones.size(), 4u) << c.what;
        EXPECT_TRUE(m.vertices.empty() && m.submeshes.empty() && m.materials.empty()) << c.what;
        EXPECT_EQ(m.name, "Rig");
        // An empty warning string means the log must not contain the message, so the search result
        // is compared with whether the string has a first character.
        EXPECT_EQ(log.find("No animation playing") != std::string::npos, *c.warning != 0) << c.what << log;
        EXPECT_NE(log.find("Exported IMR (anim only): " + path + " (4 bones, 0 clips)"), std::string::npos) << log;
    }

    qvtest::StderrCapture err;
    ImrExporter exporter;
    EXPECT_EQ(exporter.exportAnimOnly(dir.str() + "/rock.imr", boneless, nullptr).message(), "the model has no bones");
    EXPECT_NE(err.text().find("No bones in model for animation-only export"), std::string::npos);
    // A model without bones is refused before a file is created, unlike a missing clip, which is
    // only a warning.
    EXPECT_FALSE(std::filesystem::exists(dir.str() + "/rock.imr"));

    EXPECT_EQ(exporter.exportAnimOnly(dir.str() + "/missing/rig.imr", rig, nullptr).message(),
              "could not write the file");
    EXPECT_NE(err.text().find("Failed to save IMR (anim only): " + dir.str() + "/missing/rig.imr"), std::string::npos);
}

// The sequence at index 1 has id 4, and it is the id that appears in the fallback name and reaches
// the resolver. The second export follows without another setAnimation call, so a resolver set
// after the animation was chosen must still take effect.
TEST(ImrExporterClip, ClipIsNamedAfterTheAnimation) {
    const tavi::M2Model model = parseBuilt(skeleton());
    AnimationPlayer player(&model);
    qvtest::TempDir dir;
    player.setAnimation(1);
    EXPECT_EQ(exportAnim(model, &player, dir.str() + "/a.imr").clips.at(0).name, "Anim 4");
    player.nameResolver = [](uint16_t id) { return id == 4 ? std::string("Walk") : std::string(); };
    EXPECT_EQ(exportAnim(model, &player, dir.str() + "/b.imr").clips.at(0).name, "Walk");
}

#include "engine/AnimationPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>

#include "builders/M2Builder.h"
#include "support/BoundedChild.h"

using qvtest::M2Builder;
using tavi::AnimationPlayer;

namespace {

// Animations: 0 = id 0 (1000 ms), 1 = id 5 variation 1 (1200 ms), 2 = id 9 (empty), 3 = id 7,
// which the lookup does not list. One bone moving along file x in animation 1.
class AnimationPlayerTest : public ::testing::Test {
protected:
    AnimationPlayerTest() {
        model = *tavi::parseM2(M2Builder()
                                   .sequence(0, 0, 1000)
                                   .sequence(5, 2000, 3200, 1)
                                   .sequence(9, 4000, 4000)
                                   .sequence(7, 5000, 6000)
                                   .sequenceLookup({0, -1, -1, -1, -1, 1, -1, -1, -1, 2, 40})
                                   .bone(-1, {0, 0, 0})
                                   .translation(1, {{0, {0, 0, 0}}, {1200, {12, 0, 0}}})
                                   .build());
    }
    tavi::M2Model model;
};

}  // namespace

TEST_F(AnimationPlayerTest, LoopingWrapsBothWays) {
    AnimationPlayer p(&model);
    p.setCurrentTimeMs(900);
    p.update(250);
    EXPECT_FLOAT_EQ(p.currentTime, 150);
    EXPECT_EQ(p.currentTimeMs, 150u);
    p.setCurrentTimeMs(100);
    p.speed = -1;
    p.update(250);
    EXPECT_FLOAT_EQ(p.currentTime, 850);
    EXPECT_EQ(p.currentTimeMs, 850u);
    p.update(1e9f);  // a huge step still lands inside the animation
    EXPECT_GE(p.currentTime, 0.0f);
    EXPECT_LT(p.currentTime, 1000.0f);
}

TEST_F(AnimationPlayerTest, ClampsWithoutLooping) {
    AnimationPlayer p(&model);
    p.looping = false;
    p.update(1500);
    EXPECT_FLOAT_EQ(p.currentTime, 1000);
    EXPECT_EQ(p.currentTimeMs, 1000u);
    p.update(16);
    EXPECT_EQ(p.currentTimeMs, 1000u);
    p.speed = -3;
    p.update(1000);
    EXPECT_EQ(p.currentTimeMs, 0u);
    EXPECT_FLOAT_EQ(p.currentTime, 0);
}

TEST_F(AnimationPlayerTest, PauseSpeedAndGlobalTime) {
    AnimationPlayer p(&model);
    p.paused = true;
    p.update(100);
    EXPECT_EQ(p.currentTime, 0.0f);
    EXPECT_EQ(p.globalTime, 0.0f);
    EXPECT_TRUE(p.boneStates.empty());

    p.paused = false;
    p.speed = 2;
    p.update(100);
    EXPECT_FLOAT_EQ(p.currentTime, 200);
    EXPECT_FLOAT_EQ(p.globalTime, 100);
    EXPECT_EQ(p.globalTimeMs, 100u);
    EXPECT_FALSE(p.dirty);
    EXPECT_EQ(p.boneStates.size(), 1u);

    p.setAnimation(2);  // zero duration: the animation's time stays, the global clock runs
    p.update(100);
    EXPECT_FLOAT_EQ(p.globalTime, 200);
    EXPECT_EQ(p.globalTimeMs, 200u);
    EXPECT_EQ(p.currentTimeMs, 0u);
}

TEST_F(AnimationPlayerTest, SetCurrentTimeClampsAndRecomputesAtOnce) {
    AnimationPlayer p(&model);
    p.setAnimation(1);
    EXPECT_TRUE(p.dirty);
    p.setCurrentTimeMs(5000);
    EXPECT_EQ(p.currentTimeMs, 1200u);
    EXPECT_FLOAT_EQ(p.currentTime, 1200);
    EXPECT_FALSE(p.dirty);
    ASSERT_EQ(p.boneStates.size(), 1u);
    EXPECT_FLOAT_EQ(p.boneStates[0].matrix.m[12], 12.0f);

    AnimationPlayer none(nullptr);
    none.setCurrentTimeMs(300);
    EXPECT_EQ(none.currentTimeMs, 0u);
    EXPECT_TRUE(none.dirty);
}

TEST(AnimationPlayer, SequenceEndingBeforeItsStartHasLengthZero) {
    const tavi::M2Model m = *tavi::parseM2(M2Builder().sequence(0, 3000, 1000).bone(-1, {0, 0, 0}).build());
    AnimationPlayer p(&m);
    p.setAnimation(0);
    EXPECT_EQ(p.animationDurationMs(), 0u);
    p.update(5000);
    EXPECT_EQ(p.currentTimeMs, 0u);
}

TEST_F(AnimationPlayerTest, SetAnimationById) {
    AnimationPlayer p(&model);
    EXPECT_TRUE(p.setAnimationById(5));  // through the lookup
    EXPECT_EQ(p.animIndex, 1);
    EXPECT_TRUE(p.setAnimationById(7));  // lookup says -1: found by search
    EXPECT_EQ(p.animIndex, 3);
    p.setCurrentTimeMs(300);
    EXPECT_FALSE(p.setAnimationById(3));  // nowhere
    EXPECT_EQ(p.animIndex, 3);
    EXPECT_EQ(p.currentTimeMs, 300u);
    EXPECT_TRUE(p.setAnimationById(10));  // lookup entry past the animations: kept as is
    EXPECT_EQ(p.animIndex, 3);
    EXPECT_EQ(p.currentTimeMs, 300u);
    EXPECT_FALSE(AnimationPlayer(nullptr).setAnimationById(0));

    p.setAnimation(-1);
    p.setAnimation(4);
    EXPECT_EQ(p.animIndex, 3);
}

TEST_F(AnimationPlayerTest, NamesAndCounts) {
    AnimationPlayer p(&model);
    EXPECT_EQ(p.animationName(1), "Anim 5");  // no resolver
    p.nameResolver = [](uint16_t id) { return id == 5 ? std::string("Stand") : std::string(); };
    EXPECT_EQ(p.animationName(1), "Stand (var 1)");
    EXPECT_EQ(p.animationName(0), "Anim 0");
    EXPECT_EQ(p.animationName(4), "");
    EXPECT_EQ(p.animationId(3), 7);
    EXPECT_EQ(p.animationId(-1), 0);
    EXPECT_EQ(p.animationCount(), 4);
    EXPECT_EQ(p.animationDurationMs(), 1000u);

    p.update(300);
    p.setModel(nullptr);
    EXPECT_EQ(p.animationCount(), 0);
    EXPECT_EQ(p.animationDurationMs(), 0u);
    EXPECT_EQ(p.globalTime, 0.0f);
    EXPECT_TRUE(p.boneStates.empty());
    EXPECT_TRUE(p.dirty);
}

TEST(AnimationPlayer, GlobalSequenceBonesFollowTheGlobalClockThroughEveryAnimation) {
    // Bone 0 slides along file x on global sequence 0 (1000 ms, 10 units); bone 1 along file
    // z in animation 0 only. Animation 1 has length 0.
    tavi::M2Model model = *tavi::parseM2(M2Builder()
                                             .globalSequence(1000)
                                             .sequence(0, 0, 600)
                                             .sequence(1, 1000, 1000)
                                             .sequence(2, 2000, 3000)
                                             .bone(-1, {0, 0, 0})
                                             .translation(qvtest::GlobalSeq{0}, {{0, {0, 0, 0}}, {1000, {10, 0, 0}}})
                                             .bone(-1, {0, 0, 0})
                                             .translation(0, {{0, {0, 0, 0}}, {600, {0, 0, 6}}})
                                             .build());
    AnimationPlayer p(&model);
    // Each step: switch to an animation (or stay), advance, then where both bones are.
    const struct {
        int animation;  // -1: keep playing
        float deltaMs;
        uint32_t globalMs, animMs;
        float globalBoneX, animBoneY;
    } steps[] = {
        {-1, 400, 400, 400, 4, 4},
        {-1, 400, 800, 200, 8, 2},   // the animation looped; the global clock did not
        {2, 100, 900, 100, 9, 0},    // a new animation restarts its own time only
        {1, 300, 1200, 0, 2, 0},     // length 0: the global clock still runs, and wraps at 1000
        {0, 50, 1250, 50, 2.5f, 0.5f},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.globalMs);
        if (s.animation >= 0) p.setAnimation(s.animation);
        p.update(s.deltaMs);
        EXPECT_EQ(p.globalTimeMs, s.globalMs);
        EXPECT_EQ(p.currentTimeMs, s.animMs);
        ASSERT_EQ(p.boneStates.size(), 2u);
        EXPECT_NEAR(p.boneStates[0].matrix.m[12], s.globalBoneX, 1e-3f);
        EXPECT_NEAR(p.boneStates[1].matrix.m[13], s.animBoneY, 1e-3f);  // file z is world y
    }
    p.setCurrentTimeMs(300);  // scrubbing keeps the global clock where it is
    EXPECT_NEAR(p.boneStates[0].matrix.m[12], 2.5f, 1e-3f);
    EXPECT_NEAR(p.boneStates[1].matrix.m[13], 3.0f, 1e-3f);
}

TEST(AnimationPlayer, ManyBonesOnOneLongTrackPlayWithinBoundedTimeAndMemory) {
    // 8,000 bones whose translation tracks all name one 200,000-key range (a 4 MB file). Each
    // key's value is its time, so a bone's x is the animation time it was evaluated at.
    const uint32_t keys = 200000;
    const int bones = 8000;
    std::vector<qvtest::Vec3Key> slide;
    slide.reserve(keys);
    for (uint32_t i = 0; i < keys; ++i) slide.push_back({i, {float(i), 0, 0}});
    M2Builder b;
    b.sequence(0, 0, keys - 1).bone(-1, {0, 0, 0}).translation(0, slide);
    for (int i = 1; i < bones; ++i) b.bone(-1, {0, 0, 0}).sameTracksAs(0);
    std::vector<uint8_t> file = b.build();
    ASSERT_GT(file.size(), 4000000u);

    const int frames = 60;
    qvtest::ChildResult r = qvtest::runBounded(512ull << 20, 20.0, [&]() -> std::string {
        std::optional<tavi::M2Model> model = tavi::parseM2(file);
        if (!model) return "the model was refused";
        AnimationPlayer p(&*model);
        p.setCurrentTimeMs(keys - 1000);
        for (int f = 0; f < frames; ++f) p.update(10.0f);
        const float expected = float(keys - 1000 + 10 * frames);
        if (p.boneStates.size() != size_t(bones)) return "wrong bone count";
        for (const tavi::BoneState& s : p.boneStates)
            if (std::fabs(s.matrix.m[12] - expected) > 0.5f) return "a bone is not at the animation time";
        return "";
    });
    std::printf("[ figures  ] %d frames of %d bones on a %u-key track: %.3f s, peak memory growth %ld KB\n", frames,
                bones, keys, r.seconds, long(r.peakBytes / 1024));
    EXPECT_TRUE(r.finished) << r.failure;
    EXPECT_EQ(r.exitCode, 0) << r.failure;
    EXPECT_EQ(r.failure, "");
}

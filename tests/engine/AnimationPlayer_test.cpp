#include "engine/AnimationPlayer.h"

#include <gtest/gtest.h>

#include "builders/M2Builder.h"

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

    p.setAnimation(2);  // zero duration: nothing advances, global time included
    p.update(100);
    EXPECT_FLOAT_EQ(p.globalTime, 100);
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

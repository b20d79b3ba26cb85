// What makes the viewer keep drawing: the shown model moves while its player runs an animation
// with length or a global sequence; a paused player, or a model with neither, stands still.
// (A part turning on a global sequence used to stop whenever the mouse did.)
#include "core/ShownModel.h"

#include <gtest/gtest.h>

#include "builders/M2Builder.h"
#include "engine/AnimationPlayer.h"
#include "engine/M2Model.h"
#include "engine/ModelRenderer.h"

using kesto::core::ShownModel;

TEST(ShownModel, MovesWhileAnAnimationOrAGlobalSequenceRuns) {
    const struct {
        const char* what;
        uint32_t animationMs;  // 0: a zero-length animation
        uint32_t globalMs;     // 0: no global sequence
        bool paused;
        bool moving;
    } cases[] = {
        {"animation", 1000, 0, false, true},
        {"global sequence only", 0, 3000, false, true},
        {"zero-length global sequence", 0, 0, false, false},
        {"paused", 1000, 3000, true, false},
    };
    for (const auto& c : cases) {
        qvtest::M2Builder b;
        b.name("Crystal").sequence(0, 0, c.animationMs).bone(-1, {0, 0, 0});
        if (c.globalMs) b.globalSequence(c.globalMs);
        auto parsed = tavi::parseM2(b.build());
        ASSERT_TRUE(parsed) << c.what;
        ShownModel shown;
        EXPECT_FALSE(shown.moving());
        auto model = std::make_unique<tavi::M2Model>(std::move(*parsed));
        auto player = std::make_unique<tavi::AnimationPlayer>(model.get());
        player->setAnimation(0);
        player->paused = c.paused;
        shown.setPlain({std::move(model), nullptr, std::move(player), "Crystal.m2"});
        EXPECT_EQ(shown.moving(), c.moving) << c.what;
    }
}

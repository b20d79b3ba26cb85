// parseM2 on arbitrary bytes; when it accepts them, every bone for every animation at a few
// times inside it and at its ends (the global clock elsewhere), the colour and transparency
// tracks, and the animation player over the model.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/AnimBlockEvaluator.h"
#include "engine/AnimationPlayer.h"
#include "engine/BoneCalculator.h"
#include "engine/M2Model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto model = tavi::parseM2(std::vector<uint8_t>(data, data + size));
    if (!model) return 0;
    const tavi::M2Model& m = *model;
    const uint32_t bytes = uint32_t(m.data.size());
    volatile float sink = 0;
    const int anims = m.sequences.size() < 64 ? int(m.sequences.size()) : 64;
    for (int anim = -1; anim <= anims; ++anim) {
        uint32_t duration = 0;
        if (anim >= 0 && anim < int(m.sequences.size())) duration = m.sequences[anim].end - m.sequences[anim].start;
        for (uint32_t t : {0u, 1u, duration / 4, duration / 2, duration - duration / 4, duration, 0xFFFFFFFFu}) {
            const uint32_t global = t * 2654435761u + 12345u;  // a global clock apart from the animation's
            for (const tavi::BoneState& b : tavi::BoneCalculator::calculate(m, anim, t, global))
                sink = sink + b.matrix.m[12];
            const tavi::TrackTime when = tavi::trackTime(m, anim, t, global);
            for (const tavi::M2Color& c : m.colors) {
                sink = sink + tavi::AnimBlockEvaluator<mg_vec3>::evaluate(c.color, m.data.data(), bytes, when,
                                                                          m.globalSequences, {1, 1, 1}).x;
                sink = sink + tavi::AnimBlockEvaluator<short>::evaluate(c.alpha, m.data.data(), bytes, when,
                                                                        m.globalSequences, 0x7FFF);
            }
            for (const tavi::M2AnimBlock& a : m.transparency)
                sink = sink + tavi::AnimBlockEvaluator<short>::evaluate(a, m.data.data(), bytes, when,
                                                                        m.globalSequences, 0x7FFF);
        }
    }
    tavi::AnimationPlayer player(&m);
    player.setAnimation(anims > 0 ? anims - 1 : 0);
    player.update(16.6f);
    player.speed = -2.5f;
    player.update(1e7f);
    player.looping = false;
    player.update(33.0f);
    player.setCurrentTimeMs(0xFFFFFFFFu);
    sink = sink + float(player.animationName(0).size());
    return 0;
}

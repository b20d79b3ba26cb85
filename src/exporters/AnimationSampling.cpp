#include "exporters/AnimationSampling.h"

namespace tavi::exporters {

uint32_t sampledDurationMs(const AnimationPlayer& player, int index, const tavi::util::Logger* log) {
    if (!player.model || index < 0 || size_t(index) >= player.model->sequences.size()) return 0;
    const M2Sequence& s = player.model->sequences[size_t(index)];
    if (s.end < s.start) {
        if (log) log->warn("Animation %d ends before it starts (%u..%u ms); exported without length", index, s.start, s.end);
        return 0;
    }
    const uint32_t length = s.end - s.start;
    if (length > MAX_SAMPLED_DURATION_MS) {
        if (log) log->warn("Animation %d lasts %u ms; only its first %u ms are exported", index, length, MAX_SAMPLED_DURATION_MS);
        return MAX_SAMPLED_DURATION_MS;
    }
    return length;
}

}  // namespace tavi::exporters

#include "engine/AnimBlockEvaluator.h"

#include <gtest/gtest.h>

#include <cstring>

using tavi::AnimBlockEvaluator;
using tavi::M2AnimBlock;
using tavi::TrackTime;

namespace {

// Lays out one track's ranges, key times and values in a byte buffer the way a file does.
struct TrackData {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(16, 0);  // offset 0 is never an array
    M2AnimBlock block{};

    template <typename T>
    tavi::M2Array add(const std::vector<T>& items) {
        tavi::M2Array a{uint32_t(items.size()), uint32_t(bytes.size())};
        bytes.resize(bytes.size() + items.size() * sizeof(T));
        if (!items.empty()) std::memcpy(bytes.data() + a.offset, items.data(), items.size() * sizeof(T));
        return a;
    }
};

template <typename T>
TrackData track(uint16_t type, std::vector<uint32_t> ranges, std::vector<uint32_t> times, std::vector<T> values,
                int16_t globalSequence = -1) {
    TrackData d;
    d.block.interpolationType = type;
    d.block.globalSequence = globalSequence;
    d.block.ranges = d.add(ranges);
    d.block.timestamps = d.add(times);
    d.block.values = d.add(values);
    return d;
}

template <typename T>
T eval(const TrackData& d, const TrackTime& when, T def, const std::vector<uint32_t>& gs = {}) {
    return AnimBlockEvaluator<T>::evaluate(d.block, d.bytes.data(), uint32_t(d.bytes.size()), when, gs, def);
}
// `t` ms into an animation that starts at 0 on the shared timeline, global clock at 0.
template <typename T>
T eval(const TrackData& d, int anim, uint32_t t, T def, const std::vector<uint32_t>& gs = {}) {
    return eval<T>(d, TrackTime{anim, 0, t, 0}, def, gs);
}

std::vector<float> keyNumbers(int n) {
    std::vector<float> v;
    for (int i = 0; i < n; ++i) v.push_back(float(i));
    return v;
}

}  // namespace

TEST(AnimBlockEvaluator, FloatTrackTable) {
    // Animation 0 uses keys 0..3, animation 1 (starting at 1000 ms) keys 4..7 at 1000, 1200,
    // 1500, 2000 ms on the model timeline; key k has value k.
    const std::vector<uint32_t> times = {0, 100, 200, 300, 1000, 1200, 1500, 2000};
    TrackData ranged = track<float>(1, {0, 3, 4, 7}, times, keyNumbers(8));
    TrackData single = track<float>(1, {}, {40}, {7.0f});
    TrackData global = track<float>(1, {0, 3}, {0, 1000}, {0.0f, 10.0f}, 0);
    // Animation 0 spans 1000..3000 ms, but its first key comes 500 ms in.
    TrackData lateFirstKey = track<float>(1, {0, 1}, {1500, 2000}, {0.0f, 10.0f});
    TrackData noTimes = track<float>(1, {0, 3}, {}, {1.0f});
    TrackData stepped = track<float>(0, {}, {0, 100}, {3.0f, 5.0f});
    TrackData emptyRange = track<float>(1, {1, 0}, {0, 100}, {3.0f, 5.0f});
    TrackData oneKeyRange = track<float>(1, {0, 0, 1, 1}, {0, 100}, {3.0f, 5.0f});
    TrackData clippedRange = track<float>(1, {0, 99}, {0, 100}, {3.0f, 5.0f});  // last key past n
    TrackData fewerValues = track<float>(1, {}, {0, 100, 200}, {3.0f, 5.0f});
    TrackData unordered = track<float>(1, {}, {0, 500, 200, 1000}, {0.0f, 1.0f, 2.0f, 3.0f});
    TrackData unorderedRange = track<float>(1, {0, 4}, {0, 300, 100, 200, 400}, keyNumbers(5));
    TrackData valuesPastEnd = track<float>(1, {}, {0, 100}, {3.0f, 5.0f});
    valuesPastEnd.block.values.count = 3;
    TrackData timesPastEnd = track<float>(1, {}, {0, 100}, {3.0f, 5.0f});
    timesPastEnd.block.timestamps.offset = uint32_t(timesPastEnd.bytes.size() - 4);
    TrackData rangesPastEnd = track<float>(1, {0, 0}, {0, 100}, {3.0f, 5.0f});
    rangesPastEnd.block.ranges.count = 1000;  // unusable ranges: the whole track

    struct Case {
        const char* what;
        const TrackData* d;
        TrackTime when;  // animation, its start, time inside it, global clock
        float expected;
    } cases[] = {
        {"anim 1 at 0 is key 4", &ranged, {1, 1000, 0, 0}, 4.0f},
        {"anim 1 at 350 is halfway 5..6", &ranged, {1, 1000, 350, 0}, 5.5f},
        {"anim 1 at 1000 is key 7", &ranged, {1, 1000, 1000, 0}, 7.0f},
        {"anim 1 past its end is key 7", &ranged, {1, 1000, 99999, 0}, 7.0f},
        {"anim 0 at 150", &ranged, {0, 0, 150, 0}, 1.5f},
        {"anim outside the ranges uses the whole track", &ranged, {5, 0, 1100, 0}, 4.5f},
        {"negative anim uses the whole track", &ranged, {-1, 0, 1100, 0}, 4.5f},
        {"single key at 0", &single, {0, 0, 0, 0}, 7.0f},
        {"single key later", &single, {3, 0, 12345, 0}, 7.0f},
        {"global sequence at 250", &global, {0, 0, 0, 250}, 2.5f},
        {"global sequence at 1250 wraps", &global, {0, 0, 0, 1250}, 2.5f},
        {"global sequence ignores the animation's time", &global, {1, 3000, 700, 250}, 2.5f},
        {"before a late first key its value holds", &lateFirstKey, {0, 1000, 250, 0}, 0.0f},
        {"a late first key is met at its own time", &lateFirstKey, {0, 1000, 500, 0}, 0.0f},
        {"between late keys", &lateFirstKey, {0, 1000, 750, 0}, 5.0f},
        {"after the last key its value holds", &lateFirstKey, {0, 1000, 1800, 0}, 10.0f},
        {"no timestamps", &noTimes, {0, 0, 10, 0}, -1.0f},
        {"type 0 holds the key", &stepped, {0, 0, 90, 0}, 3.0f},
        {"empty range", &emptyRange, {0, 0, 50, 0}, -1.0f},
        {"range of one key", &oneKeyRange, {1, 0, 50, 0}, 5.0f},
        {"range clipped to the keys", &clippedRange, {0, 0, 50, 0}, 4.0f},
        {"last key without a value", &fewerValues, {0, 0, 500, 0}, -1.0f},
        {"pair without a second value", &fewerValues, {0, 0, 150, 0}, -1.0f},
        // Out of order: the search ends on neighbours whose times enclose t and blends them.
        {"unordered keys: 200 .. 1000 encloses 600", &unordered, {0, 0, 600, 0}, 2.5f},
        {"unordered range: 100 .. 200 encloses 150", &unorderedRange, {0, 0, 150, 0}, 2.5f},
        {"values past the data", &valuesPastEnd, {0, 0, 50, 0}, -1.0f},
        {"timestamps past the data", &timesPastEnd, {0, 0, 50, 0}, -1.0f},
        {"ranges past the data", &rangesPastEnd, {0, 0, 50, 0}, 4.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(eval<float>(*c.d, c.when, -1.0f, {1000}), c.expected) << c.what;
}

TEST(AnimBlockEvaluator, TrackTimeTakesTheAnimationStartFromTheModel) {
    tavi::M2Model m;
    m.sequences.resize(2);
    m.sequences[1].start = 3000;
    const struct {
        int anim;
        uint32_t start;
    } cases[] = {{1, 3000}, {0, 0}, {2, 0}, {-1, 0}};
    for (const auto& c : cases) {
        TrackTime t = tavi::trackTime(m, c.anim, 40, 70);
        EXPECT_EQ(t.animStartMs, c.start) << c.anim;
        EXPECT_EQ(t.animIndex, c.anim);
        EXPECT_EQ(t.animTimeMs, 40u);
        EXPECT_EQ(t.globalTimeMs, 70u);
    }
}

TEST(AnimBlockEvaluator, SearchFindsTheEnclosingKeysInALongRange) {
    // One million keys in one range, value = time: a time between two keys blends those two.
    const uint32_t n = 1000000;
    std::vector<uint32_t> times(n);
    std::vector<float> values(n);
    for (uint32_t i = 0; i < n; ++i) {
        times[i] = 2 * i;
        values[i] = float(2 * i);
    }
    TrackData d = track<float>(1, {0, n - 1}, times, values);
    for (uint32_t t : {1u, 777777u, 1999997u}) EXPECT_FLOAT_EQ(eval<float>(d, 0, t, -1.0f), float(t)) << t;
}

TEST(AnimBlockEvaluator, ShortLinearTruncates) {
    TrackData d = track<short>(1, {}, {0, 1000}, {0, 0x7FFF});
    EXPECT_EQ(eval<short>(d, 0, 500, short(-1)), 16383);
    TrackData down = track<short>(1, {}, {0, 1000}, {0x7FFF, -0x8000});
    EXPECT_EQ(eval<short>(down, 0, 500, short(0)), 0);  // 32767 + int(-65535 * 0.5) = 32767 - 32767
}

TEST(AnimBlockEvaluator, QuaternionTakesTheShortWay) {
    const float s = std::sqrt(0.5f);
    mg_quat q = {0, 0, s, s}, negQ = {0, 0, -s, -s};
    TrackData d = track<mg_quat>(1, {}, {0, 1000}, {q, negQ});
    mg_quat r = eval<mg_quat>(d, 0, 500, mg_quat_identity());
    EXPECT_NEAR(std::fabs(mg_quat_dot(r, q)), 1.0f, 1e-5f);
    EXPECT_NEAR(mg_quat_dot(r, r), 1.0f, 1e-5f);
}

TEST(AnimBlockEvaluator, SplinesUseTriples) {
    // Two keys stored as (value, in-tangent, out-tangent) triples: 0 at 0 ms and 1 at 1000 ms.
    // The segment uses the out-tangent of key 0 (element 2) and the in-tangent of key 1
    // (element 4); the 9s are the tangents that lie outside it.
    std::vector<float> triples = {0.0f, 9.0f, 2.0f, 1.0f, 4.0f, 9.0f};
    TrackData hermite = track<float>(2, {}, {0, 1000}, triples);
    hermite.block.values.count = 2;
    TrackData bezier = hermite;
    bezier.block.interpolationType = 3;
    const float f = 0.25f, f2 = f * f, f3 = f2 * f, g = 1 - f;
    EXPECT_FLOAT_EQ(eval<float>(hermite, 0, 250, -1.0f), (3 * f2 - 2 * f3) + 2.0f * (f3 - 2 * f2 + f) + 4.0f * (f3 - f2));
    EXPECT_FLOAT_EQ(eval<float>(bezier, 0, 250, -1.0f), 3 * g * g * f * 2.0f + 3 * g * f2 * 4.0f + f3);
    EXPECT_FLOAT_EQ(eval<float>(hermite, 0, 0, -1.0f), 0.0f);      // key 0's value, not a tangent
    EXPECT_FLOAT_EQ(eval<float>(hermite, 0, 5000, -1.0f), 1.0f);   // key 1's value is element 3

    // Rotations ignore the tangents.
    const float s = std::sqrt(0.5f);
    std::vector<mg_quat> quats = {{0, 0, 0, 1}, {9, 9, 9, 9}, {9, 9, 9, 9}, {0, 0, s, s}, {9, 9, 9, 9}, {9, 9, 9, 9}};
    TrackData qh = track<mg_quat>(2, {}, {0, 1000}, quats);
    qh.block.values.count = 2;
    mg_quat half = eval<mg_quat>(qh, 0, 500, mg_quat_identity());
    mg_quat expected = mg_quat_slerp({0, 0, 0, 1}, {0, 0, s, s}, 0.5f);
    EXPECT_NEAR(mg_quat_dot(half, expected), 1.0f, 1e-5f);
}

TEST(AnimBlockEvaluator, HermiteWithoutRoomForTriplesBlendsLinearly) {
    // Three keys but only three stored elements: the data cannot hold the triples, so the
    // elements are read as plain values and blended linearly.
    TrackData d = track<mg_vec3>(2, {}, {0, 100, 200}, {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
    EXPECT_FLOAT_EQ(eval<mg_vec3>(d, 0, 150, {}).x, 15.0f);
    EXPECT_FLOAT_EQ(eval<mg_vec3>(d, 0, 0, {}).x, 0.0f);
    EXPECT_FLOAT_EQ(eval<mg_vec3>(d, 0, 300, {}).x, 20.0f);
}

TEST(AnimBlockEvaluator, InterpolateTable) {
    std::vector<mg_vec3> v = {{0, 0, 0}, {10, 20, 30}};
    const uint8_t* p = reinterpret_cast<const uint8_t*>(v.data());
    EXPECT_FLOAT_EQ(AnimBlockEvaluator<mg_vec3>::interpolate(1, 0.5f, p, 0, 2).y, 10.0f);
    EXPECT_FLOAT_EQ(AnimBlockEvaluator<mg_vec3>::interpolate(0, 0.5f, p, 0, 2).y, 0.0f);
    EXPECT_FLOAT_EQ(AnimBlockEvaluator<mg_vec3>::interpolate(7, 0.5f, p, 0, 2).y, 0.0f);  // unknown type holds
    EXPECT_FLOAT_EQ(AnimBlockEvaluator<mg_vec3>::interpolate(1, 0.5f, p, 1, 2).y, 20.0f);  // last key holds
}

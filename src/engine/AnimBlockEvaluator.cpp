#include "engine/AnimBlockEvaluator.h"

#include <algorithm>
#include <cstring>

namespace tavi {
namespace {

// File values may sit at any byte offset; every load is a byte copy.
template <typename T>
T load(const uint8_t* base, uint64_t element) {
    T v;
    std::memcpy(&v, base + element * sizeof(T), sizeof(T));
    return v;
}

bool fits(const M2Array& a, uint64_t elementSize, uint32_t dataSize) {
    return a.count > 0 && a.offset < dataSize && uint64_t(a.offset) + uint64_t(a.count) * elementSize <= dataSize;
}

// --- per-type blends ---------------------------------------------------------------------

mg_vec3 linear(mg_vec3 a, mg_vec3 b, float f) { return mg_vec3_lerp(a, b, f); }
float linear(float a, float b, float f) { return a + (b - a) * f; }
mg_quat linear(mg_quat a, mg_quat b, float f) { return mg_quat_slerp(a, b, f); }
// Truncated toward zero after the multiplication, in int so that 0x7FFF - (-0x8000) fits.
// A fraction outside 0..1 (only possible through a direct `interpolate` call) is clamped to
// the short range instead of overflowing the conversion.
short linear(short a, short b, float f) {
    float step = float(int(b) - int(a)) * f;
    if (!(step > -65536.0f && step < 65536.0f)) step = step > 0.0f ? 65535.0f : -65535.0f;
    return short(std::clamp(int(a) + int(step), -32768, 32767));
}

mg_vec3 weighted(mg_vec3 v0, float w0, mg_vec3 v1, float w1, mg_vec3 v2, float w2, mg_vec3 v3, float w3) {
    return {v0.x * w0 + v1.x * w1 + v2.x * w2 + v3.x * w3, v0.y * w0 + v1.y * w1 + v2.y * w2 + v3.y * w3,
            v0.z * w0 + v1.z * w1 + v2.z * w2 + v3.z * w3};
}
float weighted(float v0, float w0, float v1, float w1, float v2, float w2, float v3, float w3) {
    return v0 * w0 + v1 * w1 + v2 * w2 + v3 * w3;
}

// p0, p1: the key values; t0: out-tangent of key k; t1: in-tangent of key k + 1.
template <typename T>
T hermite(T p0, T p1, T t0, T t1, float f) {
    float f2 = f * f, f3 = f2 * f;
    return weighted(p0, 2 * f3 - 3 * f2 + 1, p1, 3 * f2 - 2 * f3, t0, f3 - 2 * f2 + f, t1, f3 - f2);
}
template <typename T>
T bezier(T p0, T p1, T t0, T t1, float f) {
    float g = 1.0f - f;
    return weighted(p0, g * g * g, t0, 3 * g * g * f, t1, 3 * g * f * f, p1, f * f * f);
}
// Rotations and shorts ignore the tangents.
template <>
mg_quat hermite(mg_quat p0, mg_quat p1, mg_quat, mg_quat, float f) { return linear(p0, p1, f); }
template <>
mg_quat bezier(mg_quat p0, mg_quat p1, mg_quat, mg_quat, float f) { return linear(p0, p1, f); }
template <>
short hermite(short p0, short p1, short, short, float f) { return linear(p0, p1, f); }
template <>
short bezier(short p0, short p1, short, short, float f) { return linear(p0, p1, f); }

bool isSpline(uint16_t type) { return type == M2_INTERP_HERMITE || type == M2_INTERP_BEZIER; }

}  // namespace

TrackTime trackTime(const M2Model& model, int animIndex, uint32_t animTimeMs, uint32_t globalTimeMs) {
    TrackTime t;
    t.animIndex = animIndex;
    if (animIndex >= 0 && size_t(animIndex) < model.sequences.size())
        t.animStartMs = model.sequences[size_t(animIndex)].start;
    t.animTimeMs = animTimeMs;
    t.globalTimeMs = globalTimeMs;
    return t;
}

TrackKeyTimes trackKeyTimes(const M2AnimBlock& block, const uint8_t* data, uint32_t dataSize, uint32_t valueSize,
                            const TrackTime& time, const std::vector<uint32_t>& globalSequences) {
    TrackKeyTimes keys;
    if (!data || !fits(block.timestamps, 4, dataSize) || !fits(block.values, valueSize, dataSize)) return keys;
    const uint8_t* times = data + block.timestamps.offset;
    // The keys in use and the clock they are read on, as evaluate() picks them.
    uint32_t first = 0, lastBound = block.timestamps.count;
    const bool global = block.globalSequence >= 0 && size_t(block.globalSequence) < globalSequences.size();
    uint64_t start = 0;  // the clock's reading at the first moment of the animation
    if (global) {
        keys.period = globalSequences[size_t(block.globalSequence)];
    } else {
        start = time.animStartMs;
        if (fits(block.ranges, 8, dataSize) && time.animIndex >= 0 && uint32_t(time.animIndex) < block.ranges.count) {
            const uint8_t* range = data + block.ranges.offset + uint64_t(time.animIndex) * 8;
            first = load<uint32_t>(range, 0);
            lastBound = uint32_t(std::min<uint64_t>(uint64_t(load<uint32_t>(range, 1)) + 1, lastBound));
            if (first >= lastBound) return keys;
        }
    }
    for (uint32_t k = first; k < lastBound; ++k) {
        const uint32_t t = load<uint32_t>(times, k);
        if (t < start || (keys.period != 0 && t >= keys.period)) continue;  // never read as this key
        keys.times.push_back(uint32_t(t - start));
    }
    std::sort(keys.times.begin(), keys.times.end());
    keys.times.erase(std::unique(keys.times.begin(), keys.times.end()), keys.times.end());
    return keys;
}

template <typename T>
T AnimBlockEvaluator<T>::interpolate(uint16_t type, float f, const uint8_t* values, uint32_t k, uint32_t m) {
    const uint64_t key = k;
    if (key + 1 >= m) return load<T>(values, isSpline(type) ? 3 * key : key);
    switch (type) {
        case M2_INTERP_LINEAR:
            return linear(load<T>(values, key), load<T>(values, key + 1), f);
        case M2_INTERP_HERMITE:
        case M2_INTERP_BEZIER: {
            // Triples (value, in-tangent, out-tangent); key + 1 < m, so 3 key + 4 < 3 m.
            T p0 = load<T>(values, 3 * key), p1 = load<T>(values, 3 * key + 3);
            T t0 = load<T>(values, 3 * key + 2), t1 = load<T>(values, 3 * key + 4);
            return type == M2_INTERP_HERMITE ? hermite(p0, p1, t0, t1, f) : bezier(p0, p1, t0, t1, f);
        }
        default:
            return load<T>(values, key);
    }
}

template <typename T>
T AnimBlockEvaluator<T>::evaluate(const M2AnimBlock& block, const uint8_t* data, uint32_t dataSize,
                                  const TrackTime& time, const std::vector<uint32_t>& globalSequences,
                                  T defaultValue) {
    if (!data || !fits(block.timestamps, 4, dataSize) || !fits(block.values, sizeof(T), dataSize))
        return defaultValue;
    const uint32_t n = block.timestamps.count;
    const uint32_t m = block.values.count;
    const uint8_t* times = data + block.timestamps.offset;
    const uint8_t* values = data + block.values.offset;

    // A spline track stores m triples. When the data cannot hold them all, the values are read
    // as a plain array and blended linearly, so nothing past the checked bytes is touched.
    uint16_t type = block.interpolationType;
    bool triples = isSpline(type);
    if (triples && !fits(block.values, 3 * sizeof(T), dataSize)) {
        type = M2_INTERP_LINEAR;
        triples = false;
    }
    auto valueOf = [&](uint32_t key) -> T {
        if (key >= m) return defaultValue;
        return load<T>(values, triples ? 3 * uint64_t(key) : uint64_t(key));
    };
    auto timeOf = [&](uint32_t key) { return load<uint32_t>(times, key); };

    // The keys used, [first, lastBound), and the time on their timeline. A global-sequence
    // track uses all its keys; an animation's track the keys of its range, or all of them
    // when the track has no usable range for that animation.
    uint32_t first = 0;
    uint32_t lastBound = n;
    uint64_t t;
    if (block.globalSequence >= 0 && size_t(block.globalSequence) < globalSequences.size()) {
        uint32_t duration = globalSequences[size_t(block.globalSequence)];
        t = duration != 0 ? time.globalTimeMs % duration : time.globalTimeMs;
    } else {
        t = uint64_t(time.animStartMs) + time.animTimeMs;
        if (fits(block.ranges, 8, dataSize) && time.animIndex >= 0 && uint32_t(time.animIndex) < block.ranges.count) {
            const uint8_t* range = data + block.ranges.offset + uint64_t(time.animIndex) * 8;
            uint32_t rangeFirst = load<uint32_t>(range, 0);
            uint64_t bound = std::min<uint64_t>(uint64_t(load<uint32_t>(range, 1)) + 1, n);
            if (rangeFirst >= bound) return defaultValue;
            first = rangeFirst;
            lastBound = uint32_t(bound);
        }
    }

    if (t <= timeOf(first)) return valueOf(first);
    if (t >= timeOf(lastBound - 1)) return valueOf(lastBound - 1);

    // Here time[lo] < t < time[hi]. Each step keeps time[lo] <= t < time[hi], so even keys out
    // of order end on a neighbouring pair that encloses t, in log2(range) steps.
    uint32_t lo = first, hi = lastBound - 1;
    while (hi - lo > 1) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (timeOf(mid) <= t)
            lo = mid;
        else
            hi = mid;
    }
    if (uint64_t(lo) + 1 >= m) return defaultValue;
    uint32_t t0 = timeOf(lo), t1 = timeOf(hi);
    float f = float(t - t0) / float(t1 - t0);
    return interpolate(type, f, values, lo, m);
}

template struct AnimBlockEvaluator<mg_vec3>;
template struct AnimBlockEvaluator<mg_quat>;
template struct AnimBlockEvaluator<float>;
template struct AnimBlockEvaluator<short>;

}  // namespace tavi

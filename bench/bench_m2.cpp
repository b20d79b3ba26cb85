// BoneCalculator::calculate for a character-sized skeleton near the end of an animation and
// for 8,000 bones sharing one 200,000-key track (a hostile 4 MB file: keys are searched, not
// walked, so a frame stays in the milliseconds), and parseM2 of a model of about 4 MB.
#include <benchmark/benchmark.h>

#include "builders/M2Builder.h"
#include "engine/BoneCalculator.h"
#include "engine/M2Model.h"

using qvtest::M2Builder;

namespace {

constexpr int BONES = 120;
constexpr int KEYS = 30;
constexpr uint32_t ANIMATIONS = 3;
constexpr uint32_t DURATION_MS = 3000;

// Every bone has 30-key translation, rotation and scale tracks in each of three animations;
// bone i hangs from bone i / 2, so the skeleton is a few levels deep like a character's.
tavi::M2Model skeleton() {
    M2Builder b;
    for (uint32_t a = 0; a < ANIMATIONS; ++a) b.sequence(uint16_t(a), a * 10000, a * 10000 + DURATION_MS);
    for (int i = 0; i < BONES; ++i) {
        b.bone(int16_t(i == 0 ? -1 : i / 2), {0.01f * i, 0, 0.02f * i});
        for (uint32_t a = 0; a < ANIMATIONS; ++a) {
            std::vector<qvtest::Vec3Key> moves, scales;
            std::vector<qvtest::QuatKey> turns;
            for (int k = 0; k < KEYS; ++k) {
                uint32_t t = uint32_t(k) * DURATION_MS / (KEYS - 1);
                float f = float(k) / KEYS;
                moves.push_back({t, {f, 0.5f * f, 0}});
                turns.push_back({t, mg_quat_from_axis_angle({0, 0, 1}, f)});
                scales.push_back({t, {1 + f, 1, 1}});
            }
            b.translation(int(a), moves).rotation(int(a), turns).scale(int(a), scales);
        }
    }
    return *tavi::parseM2(b.build());
}

void BM_CalculateSkeleton(benchmark::State& state) {
    tavi::M2Model m = skeleton();
    for (auto _ : state) {
        auto states = tavi::BoneCalculator::calculate(m, 2, DURATION_MS - 40, DURATION_MS - 40);
        benchmark::DoNotOptimize(states.data());
    }
}
BENCHMARK(BM_CalculateSkeleton)->Unit(benchmark::kMicrosecond);

void BM_CalculateManyBonesOnOneLongTrack(benchmark::State& state) {
    const uint32_t keys = 200000;
    std::vector<qvtest::Vec3Key> slide;
    for (uint32_t i = 0; i < keys; ++i) slide.push_back({i, {float(i), 0, 0}});
    M2Builder b;
    b.sequence(0, 0, keys - 1).bone(-1, {0, 0, 0}).translation(0, slide);
    for (int i = 1; i < 8000; ++i) b.bone(-1, {0, 0, 0}).sameTracksAs(0);
    tavi::M2Model m = *tavi::parseM2(b.build());
    for (auto _ : state) {
        auto states = tavi::BoneCalculator::calculate(m, 0, keys - 40, 0);
        benchmark::DoNotOptimize(states.data());
    }
}
BENCHMARK(BM_CalculateManyBonesOnOneLongTrack)->Unit(benchmark::kMillisecond);

void BM_ParseLargeModel(benchmark::State& state) {
    M2Builder b;
    b.sequence(0, 0, 1000).bone(-1, {0, 0, 0}).submesh(0);
    const int vertices = 65000;  // close to the 16-bit limit of a view
    for (int i = 0; i < vertices; ++i) b.vertex({float(i % 300), float(i / 300), 0});
    for (int i = 0; i + 2 < vertices; ++i)
        b.triangle(uint16_t(i), uint16_t(i + 1), uint16_t(i + 2)).triangle(uint16_t(i + 2), uint16_t(i + 1), uint16_t(i));
    const std::vector<uint8_t> bytes = b.build();
    state.counters["MB"] = double(bytes.size()) / (1024.0 * 1024.0);
    for (auto _ : state) {
        state.PauseTiming();  // the caller moves its file in; the copy is not the parser's
        std::vector<uint8_t> file = bytes;
        state.ResumeTiming();
        auto m = tavi::parseM2(std::move(file));
        benchmark::DoNotOptimize(m->vertices.data());
    }
}
BENCHMARK(BM_ParseLargeModel)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// DXT1 and DXT5 decoding of a 1024 x 1024 image: our decoder beside libsquish's (reference
// only). Our decoder also allocates and zero-fills its output each call; libsquish writes into
// a buffer kept across iterations. The goal is ours / libsquish time <= 1. Debian's libsquish
// decodes with OpenMP threads, whose spinning workers also slow the benchmarks run after
// them; ours runs on the program's one thread, so libsquish gets one thread too.
#include <benchmark/benchmark.h>
#include <omp.h>
#include <squish.h>

#include <cstdint>
#include <vector>

#include "builders/BlpBuilder.h"
#include "wow/DxtDecoder.h"

namespace {

constexpr uint32_t SIZE = 1024;

// Smooth colour ramps with noise and an alpha ramp, so blocks use all indices and modes.
const std::vector<uint8_t>& sourcePixels() {
    static const std::vector<uint8_t> px = [] {
        std::vector<uint8_t> p(static_cast<size_t>(SIZE) * SIZE * 4);
        uint32_t seed = 12345;
        for (uint32_t y = 0; y < SIZE; ++y)
            for (uint32_t x = 0; x < SIZE; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const size_t i = (static_cast<size_t>(y) * SIZE + x) * 4;
                p[i] = static_cast<uint8_t>(x / 4 + (seed >> 28));
                p[i + 1] = static_cast<uint8_t>(y / 4 + (seed >> 24 & 15));
                p[i + 2] = static_cast<uint8_t>((x + y) / 8);
                p[i + 3] = static_cast<uint8_t>((x * 7 + y * 3) & 0xFF);
            }
        return p;
    }();
    return px;
}

const std::vector<uint8_t>& blocks(qvtest::DxtFormat f) {
    static const std::vector<uint8_t> dxt1 = qvtest::encodeDxt(qvtest::DxtFormat::Dxt1, SIZE, SIZE, sourcePixels());
    static const std::vector<uint8_t> dxt5 = qvtest::encodeDxt(qvtest::DxtFormat::Dxt5, SIZE, SIZE, sourcePixels());
    return f == qvtest::DxtFormat::Dxt1 ? dxt1 : dxt5;
}

void BM_Dxt1_Ours(benchmark::State& state) {
    const std::vector<uint8_t>& data = blocks(qvtest::DxtFormat::Dxt1);
    for (auto _ : state) {
        std::vector<uint8_t> out = kesto::wow::DxtDecoder::decompressDxt1(data.data(), data.size(), SIZE, SIZE);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * SIZE * SIZE);
}

void BM_Dxt1_Squish(benchmark::State& state) {
    const std::vector<uint8_t>& data = blocks(qvtest::DxtFormat::Dxt1);
    std::vector<uint8_t> out(static_cast<size_t>(SIZE) * SIZE * 4);
    for (auto _ : state) {
        squish::DecompressImage(out.data(), SIZE, SIZE, data.data(), squish::kDxt1);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * SIZE * SIZE);
}

void BM_Dxt5_Ours(benchmark::State& state) {
    const std::vector<uint8_t>& data = blocks(qvtest::DxtFormat::Dxt5);
    for (auto _ : state) {
        std::vector<uint8_t> out = kesto::wow::DxtDecoder::decompressDxt5(data.data(), data.size(), SIZE, SIZE);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * SIZE * SIZE);
}

void BM_Dxt5_Squish(benchmark::State& state) {
    const std::vector<uint8_t>& data = blocks(qvtest::DxtFormat::Dxt5);
    std::vector<uint8_t> out(static_cast<size_t>(SIZE) * SIZE * 4);
    for (auto _ : state) {
        squish::DecompressImage(out.data(), SIZE, SIZE, data.data(), squish::kDxt5);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * SIZE * SIZE);
}

}  // namespace

BENCHMARK(BM_Dxt1_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dxt1_Squish)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dxt5_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dxt5_Squish)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    omp_set_num_threads(1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

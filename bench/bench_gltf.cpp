// glTF export of a creature-sized model: 10,000 vertices with four influences each, one
// 256 x 256 texture, 120 bones with rotation and translation keys in every sequence.
// BM_ExportAnimated bakes one 2-second animation (60 samples); BM_ExportAllAnimations bakes
// 30 sequences of 2 seconds each into one file (target: under 2 s). Both include writing the
// .bin, .gltf and PNG files. Needs an OpenGL 3.3 display (DISPLAY, e.g. Xvfb).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <fcntl.h>
#include <unistd.h>

#include "builders/M2Builder.h"
#include "engine/AnimationPlayer.h"
#include "engine/ModelRenderer.h"
#include "exporters/GltfExporter.h"
#include "minigl/mg_window.h"

namespace {

// Bone indices are stored in a uint8_t per influence, so this must not exceed 256.
constexpr int BONES = 120;
// Triangle corners are cast to uint16_t, so this must not exceed 65,536.
constexpr int VERTICES = 10000;
constexpr int SEQUENCES = 30;
constexpr uint32_t SEQUENCE_MS = 2000;
constexpr int TEXTURE_SIZE = 256;

// Rotation quaternion for an angle in degrees. A quaternion holds the sine and cosine of half the
// angle, hence the division by 360 instead of 180: 90 degrees gives h = 0.785 and w = 0.707.
mg_quat turn(float degrees, mg_vec3 axis) {
    const float h = degrees * float(M_PI) / 360.0f;
    return {axis.x * std::sin(h), axis.y * std::sin(h), axis.z * std::sin(h), std::cos(h)};
}

tavi::M2Model creature() {
    qvtest::M2Builder b;
    b.name("BenchCreature");
    // The sequences lie end to end on one timeline: sequence 2 runs from 4,000 to 6,000 ms.
    for (int s = 0; s < SEQUENCES; ++s) b.sequence(uint16_t(s), uint32_t(s) * SEQUENCE_MS, uint32_t(s + 1) * SEQUENCE_MS);
    for (int i = 0; i < BONES; ++i) {
        // The bones form a binary tree: 1 and 2 hang from 0, and 119 hangs from 59. A parent's
        // index is always lower than its child's, and the tree is seven levels deep.
        b.bone(int16_t(i == 0 ? -1 : (i - 1) / 2), {0.01f * float(i), 0.0f, 0.02f * float(i % 17)});
        for (int s = 0; s < SEQUENCES; ++s) {
            // The swing is 5 to 34 degrees and differs between neighbouring bones and sequences.
            // It peaks at 1,000 ms and returns to the identity at the end, so the first and last
            // rotation keys agree.
            const float a = float(5 + (i + s) % 30);
            b.rotation(s, {{0, {0, 0, 0, 1}}, {SEQUENCE_MS / 2, turn(a, {0.3f, 0.2f, 0.9f})}, {SEQUENCE_MS, {0, 0, 0, 1}}});
            b.translation(s, {{0, {0, 0, 0}}, {SEQUENCE_MS, {0, 0, 0.01f * float(s % 5)}}});
        }
    }
    b.submesh(0);
    for (int v = 0; v < VERTICES; ++v) {
        // The offsets 0, 1, 7 and 30 modulo 120 give each vertex four different bones; vertex 119
        // gets 119, 0, 6 and 29.
        const uint8_t bone = uint8_t(v % BONES);
        // Positions form a 100 x 100 grid in the plane z = 0.5. The four weights add up to 255,
        // the full weight in a byte.
        b.vertex({float(v % 100) * 0.01f, float(v / 100) * 0.01f, 0.5f}, {0, 0.6f, 0.8f},
                 {float(v % 100) / 100.0f, float(v / 100) / 100.0f},
                 {bone, uint8_t((bone + 1) % BONES), uint8_t((bone + 7) % BONES), uint8_t((bone + 30) % BONES)},
                 {100, 70, 50, 35});
    }
    // Each vertex is used by at most one triangle. 10,000 is not a multiple of three, so there are
    // 3,333 triangles and vertex 9999 is in none.
    for (int t = 0; t + 2 < VERTICES; t += 3) b.triangle(uint16_t(t), uint16_t(t + 1), uint16_t(t + 2));
    b.texture(0, "BenchCreature.blp").texUnit(0, 0);
    auto model = tavi::parseM2(b.build());
    // A failed parse returns an empty model; its bone count of zero then makes exportLoop skip the
    // benchmark with an error.
    return model ? std::move(*model) : tavi::M2Model{};
}

std::shared_ptr<tavi::OwnedTexture> texture() {
    std::vector<uint8_t> rgba(size_t(TEXTURE_SIZE) * TEXTURE_SIZE * 4);
    // The bytes vary along a row, and the shifted term changes every 512 bytes, which is half a
    // row, so the image is not one flat colour for the PNG encoder.
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t((i * 37) ^ (i >> 9));
    mg_texture_t t = {};
    mg_texture_create(&t, TEXTURE_SIZE, TEXTURE_SIZE, 4, rgba.data(), MG_FILTER_LINEAR, MG_WRAP_REPEAT);
    return std::make_shared<tavi::OwnedTexture>(t);
}

// Body of both benchmarks, which differ only in allAnimations. Model, texture, renderer and player
// are made before the loop and are not timed. An OpenGL context must already exist, which main
// sees to.
void exportLoop(benchmark::State& state, bool allAnimations) {
    const tavi::M2Model model = creature();
    tavi::ModelRenderer renderer;
    if (model.bones.size() != BONES || !renderer.load(model, {texture()})) {
        state.SkipWithError("the benchmark model did not load");
        return;
    }
    // The player takes the model by address, so the model is declared first and destroyed last.
    tavi::AnimationPlayer player(&model);
    player.setAnimation(1);
    tavi::exporters::GltfExportOptions options;
    options.allAnimations = allAnimations;
    const std::string dir = "/tmp/quorvane-bench-gltf-" + std::to_string(::getpid());
    // The exporter logs one info line per export; keep them out of the report.
    const int savedStderr = ::dup(2);
    // The redirection works on descriptor 2 itself, so it catches output however it is written.
    // The saved duplicate puts the old target back after the loop.
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, 2);
    for (auto _ : state) {
        if (!tavi::exporters::GltfExporter().exportGltf(dir, "BenchCreature", model, renderer, &player,
                                                        tavi::exporters::GltfMode::Animated, options))
            state.SkipWithError("export failed");
    }
    ::dup2(savedStderr, 2);
    ::close(savedStderr);
    ::close(devNull);
    std::error_code ignored;
    // The sizes have to be read before the folder is removed below; they describe the files of the
    // last export.
    state.counters["bin_MB"] = double(std::filesystem::file_size(dir + "/BenchCreature.bin", ignored)) / (1024.0 * 1024.0);
    state.counters["gltf_MB"] = double(std::filesystem::file_size(dir + "/BenchCreature.gltf", ignored)) / (1024.0 * 1024.0);
    std::filesystem::remove_all(dir, ignored);
}

void BM_ExportAnimated(benchmark::State& state) { exportLoop(state, false); }
BENCHMARK(BM_ExportAnimated)->Unit(benchmark::kMillisecond);

void BM_ExportAllAnimations(benchmark::State& state) { exportLoop(state, true); }
BENCHMARK(BM_ExportAllAnimations)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "bench_gltf needs an OpenGL display: set DISPLAY (for example run it under Xvfb)\n");
        return 1;
    }
    // The window must be open before any benchmark runs, since texture and renderer need its
    // context. They are locals of exportLoop, so they are gone again before mg_window_shutdown.
    mg_window_config_t config = {};
    config.title = "bench_gltf";
    config.width = 64;
    config.height = 64;
    if (!mg_window_init(&config)) {
        std::fprintf(stderr, "bench_gltf: could not open an OpenGL 3.3 window on '%s'\n", display);
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    mg_window_shutdown();
    return 0;
}

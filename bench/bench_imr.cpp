// saveImr and loadImrFromMemory for a creature-sized export: 50,000 vertices, 100,000
// triangles in 8 submeshes, 3 materials with 64 KiB images, 120 bones and one 2-second clip
// sampled at 30 fps (61 keyframes per bone). Loading is reported in MB/s of file bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "imr/ImrFile.h"

namespace {

constexpr uint32_t VERTICES = 50000;
// Divides evenly by SUBMESHES, giving 12,500 triangles each; a remainder would be left out of the
// submeshes.
constexpr uint32_t TRIANGLES = 100000;
constexpr uint32_t SUBMESHES = 8;
constexpr uint32_t BONES = 120;
// Two seconds at 30 fps is 60 steps, plus one key to close the clip: key 60 falls at 2.0 s, the
// clip's duration.
constexpr uint32_t KEYFRAMES = 61;

// Builds the same model on every call, so the benchmarks below measure the same data. They call it
// outside their timed loops.
imrcpp::Model model() {
    imrcpp::Model m;
    m.name = "BenchCreature";
    m.vertices.resize(VERTICES);
    for (uint32_t i = 0; i < VERTICES; ++i) {
        imrcpp::Vertex& v = m.vertices[i];
        // The vertices form a grid 250 wide and 200 high, with x from 0 to 249 and y from 0 to
        // 199, which lies inside the bounds set at the end.
        v.position[0] = float(i % 250);
        v.position[1] = float(i / 250);
        v.normal[2] = 1;
        v.uv[0] = float(i % 250) / 250.0f;
        // BONES must stay at 256 or below for the index to survive the cast. The whole weight of
        // 255 goes to this one bone.
        v.boneIndices[0] = uint8_t(i % BONES);
        v.boneWeights[0] = 255;
    }
    m.indices.resize(size_t(TRIANGLES) * 3);
    // Triangle n uses vertices n, n + 1 and n + 2, wrapping at the end: triangle 49,999 uses
    // 49,999, 0 and 1. Without the modulo the second half of the triangles would point past the
    // vertices; with it they repeat the first half.
    for (size_t i = 0; i < m.indices.size(); ++i) m.indices[i] = uint32_t((i / 3 + i % 3) % VERTICES);
    for (uint32_t s = 0; s < SUBMESHES; ++s) {
        const uint32_t tris = TRIANGLES / SUBMESHES;
        // Submesh 1 starts at index 37,500 and spans 37,500 indices. The material number cycles
        // through 0, 1 and 2, so it must follow the number of materials added below.
        m.submeshes.push_back({s * tris * 3, tris * 3, s * (VERTICES / SUBMESHES), VERTICES / SUBMESHES, int32_t(s % 3)});
    }
    for (int i = 0; i < 3; ++i) {
        imrcpp::Material mat;
        mat.name = "tex_" + std::to_string(i);
        mat.textureData.assign(64 * 1024, uint8_t(i));
        m.materials.push_back(mat);
    }
    imrcpp::AnimationClip clip;
    clip.name = "Run";
    clip.duration = 2;
    for (uint32_t b = 0; b < BONES; ++b) {
        // Bone b hangs from b / 2: bone 1 from 0, bones 2 and 3 from 1. Bone 0 would be its own
        // parent by that rule, so it gets -1 as the root.
        m.bones.push_back({int16_t(b == 0 ? -1 : int(b) / 2), {0, 0, float(b) * 0.01f}, "bone_" + std::to_string(b)});
        imrcpp::BoneTrack t;
        t.boneIndex = b;
        for (uint32_t k = 0; k < KEYFRAMES; ++k) {
            imrcpp::Keyframe key;
            key.time = float(k) / 30.0f;
            key.translation[0] = float(k) * 0.01f;
            t.keyframes.push_back(key);
        }
        clip.tracks.push_back(std::move(t));
    }
    m.clips.push_back(std::move(clip));
    m.bounds = {{0, 0, 0}, {250, 200, 0}};
    return m;
}

void BM_SaveImr(benchmark::State& state) {
    const imrcpp::Model m = model();
    const std::string path = "/tmp/quorvane-bench-" + std::to_string(::getpid()) + ".imr";
    // The byte count for the rate comes from serialising once in memory, before timing starts.
    const size_t bytes = imrcpp::saveImrToMemory(m).size();
    for (auto _ : state) {
        // Each iteration saves to the same path, so from the second one on the file already
        // exists.
        if (!imrcpp::saveImr(path, m)) state.SkipWithError("saveImr failed");
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["MB"] = double(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_SaveImr)->Unit(benchmark::kMillisecond);

// The in-memory half of saveImr, without the file system.
void BM_WriteModelSections(benchmark::State& state) {
    const imrcpp::Model m = model();
    size_t bytes = 0;
    for (auto _ : state) {
        // A fresh writer per iteration makes the growth of its buffer part of the measured time.
        imrcpp::ByteWriter w;
        imrcpp::writeModelSections(w, m);
        bytes = w.bytes.size();
        benchmark::DoNotOptimize(w.bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_WriteModelSections)->Unit(benchmark::kMillisecond);

void BM_LoadImrFromMemory(benchmark::State& state) {
    const std::vector<uint8_t> file = imrcpp::saveImrToMemory(model());
    for (auto _ : state) {
        auto m = imrcpp::loadImrFromMemory(file.data(), file.size());
        // The pointer-like result is tested before it is used; the vertex count then catches a
        // load that succeeds with the wrong content.
        if (!m || m->vertices.size() != VERTICES) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(m);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
    state.counters["MB"] = double(file.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_LoadImrFromMemory)->Unit(benchmark::kMillisecond);

// What a plain copy of the same bytes costs on this machine, for comparison.
void BM_CopyFileImage(benchmark::State& state) {
    const std::vector<uint8_t> file = imrcpp::saveImrToMemory(model());
    for (auto _ : state) {
        // Allocating and freeing the copy is timed too, as a load also has to allocate its result.
        std::vector<uint8_t> copy(file);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_CopyFileImage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

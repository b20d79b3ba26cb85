// CPU skinning of the model renderer: updateSkinning on a 10,000-vertex geoset with four
// influences per vertex on a 120-bone skeleton, including the re-upload of the vertex buffer.
// Target: under 1 ms per call. Needs an OpenGL 3.3 display (DISPLAY, e.g. Xvfb).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/ModelRenderer.h"
#include "minigl/mg_window.h"

namespace {

// Must fit in 16 bits, because the view's indices, the triangle corners and the submesh's vertex
// count are all cast to uint16_t.
constexpr int VERTEX_COUNT = 10000;
constexpr int BONE_COUNT = 120;

// Fills the model structure directly instead of parsing a file, so a field the renderer comes to
// depend on has to be set here by hand.
tavi::M2Model skinnedModel() {
    tavi::M2Model m;
    m.version = 256;
    m.views.resize(1);
    tavi::M2Model::View& view = m.views[0];
    m.vertices.resize(VERTEX_COUNT);
    for (int v = 0; v < VERTEX_COUNT; ++v) {
        tavi::M2Vertex& x = m.vertices[v];
        x = {};
        x.position = {(float)(v % 100) * 0.01f, (float)(v / 100) * 0.01f, 0.5f};
        x.normal = {0.0f, 0.6f, 0.8f};
        const uint8_t weights[4] = {100, 70, 50, 35};  // sums to 255
        for (int k = 0; k < 4; ++k) {
            // The offsets 0, 31, 62 and 93 modulo 120 always give four different bones: vertex 1
            // gets 7, 38, 69 and 100. Neighbouring vertices start seven bones apart, so
            // consecutive vertices read different matrices.
            x.boneIndices[k] = (uint8_t)((v * 7 + k * 31) % BONE_COUNT);
            x.boneWeights[k] = weights[k];
        }
        // The view maps each index to the vertex of the same number, so a triangle corner names
        // the same vertex before and after the lookup.
        view.indices.push_back((uint16_t)v);
    }
    // Makes 3,333 triangles with 9,999 corners, which still fits the 16-bit indexCount. Vertex
    // 9999 is in no triangle but counts in vertexCount.
    for (int t = 0; t + 2 < VERTEX_COUNT; t += 3)
        for (int k = 0; k < 3; ++k) view.triangles.push_back((uint16_t)(t + k));
    tavi::M2Submesh s = {};
    s.vertexCount = VERTEX_COUNT;
    s.indexCount = (uint16_t)view.triangles.size();
    view.submeshes.push_back(s);
    return m;
}

// The angle grows by 0.05 radians per bone up to 5.95 for bone 119, just short of a full turn, so
// no two bones share a matrix. Bone 0 is not the identity either, as it is moved by 0.02 in y.
std::vector<tavi::BoneState> posedSkeleton() {
    std::vector<tavi::BoneState> bones(BONE_COUNT);
    for (int b = 0; b < BONE_COUNT; ++b) {
        const float a = (float)b * 0.05f;
        bones[b].matrix = mg_mat4_mul(mg_mat4_translate({0.01f * b, 0.02f, -0.01f * b}),
                                      mg_mat4_from_quat(mg_quat_from_axis_angle({0.3f, 1.0f, 0.2f}, a)));
        // The matrices are set here without BoneCalculator, so the flag has to be set by hand too.
        bones[b].calculated = true;
    }
    return bones;
}

void BM_UpdateSkinning10kVerts120Bones(benchmark::State& state) {
    const tavi::M2Model model = skinnedModel();
    const std::vector<tavi::BoneState> bones = posedSkeleton();
    tavi::ModelRenderer renderer;
    if (!renderer.load(model, {})) {
        state.SkipWithError("renderer did not load the model");
        return;
    }
    for (auto _ : state) {
        renderer.updateSkinning(bones);
        // Index 0 is the geoset of the model's single submesh.
        benchmark::DoNotOptimize(renderer.geosets[0].vertices.data());
    }
    // Items are vertices, so the reported rate is vertices skinned per second.
    state.SetItemsProcessed(state.iterations() * VERTEX_COUNT);
}
BENCHMARK(BM_UpdateSkinning10kVerts120Bones)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "bench_renderer needs an OpenGL display: set DISPLAY (for example run it under Xvfb)\n");
        return 1;
    }
    // The renderer loads its model inside the benchmark and needs this window's context. It is a
    // local there, so it is destroyed before mg_window_shutdown ends the context.
    mg_window_config_t config = {};
    config.title = "bench_renderer";
    config.width = 64;
    config.height = 64;
    if (!mg_window_init(&config)) {
        std::fprintf(stderr, "bench_renderer: could not open an OpenGL 3.3 window on '%s'\n", display);
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    mg_window_shutdown();
    return 0;
}

// The model renderer's CPU set-up on arbitrary bytes: parseM2, then what ModelRenderer::load
// and updateSkinning do before their GL uploads: the geosets of view 0, and every geoset
// skinned by the bones of a few animations at a few times.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/BoneCalculator.h"
#include "engine/GeosetBuilder.h"
#include "engine/M2Model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto model = tavi::parseM2(std::vector<uint8_t>(data, data + size));
    if (!model) return 0;
    const tavi::M2Model& m = *model;
    std::vector<tavi::GeosetMesh> geosets = tavi::buildGeosets(m);
    volatile float sink = 0;
    const int anims = m.sequences.size() < 4 ? int(m.sequences.size()) : 4;
    for (int anim = -1; anim <= anims; ++anim) {
        for (uint32_t t : {0u, 333u, 0xFFFFFFFFu}) {
            const std::vector<tavi::BoneState> bones = tavi::BoneCalculator::calculate(m, anim, t, t / 2);
            for (tavi::GeosetMesh& g : geosets) {
                tavi::skinGeoset(g, bones);
                for (const tavi::GpuVertex& v : g.vertices) sink = sink + v.position[0] + v.normal[1];
            }
        }
    }
    for (const tavi::GeosetMesh& g : geosets)
        for (uint32_t i : g.indices) sink = sink + float(i < g.vertices.size());
    return 0;
}

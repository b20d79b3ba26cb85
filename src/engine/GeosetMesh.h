// GeosetMesh: one submesh (geoset) of a model's view 0 as the renderer keeps it: the GPU mesh,
// the CPU copy of what was last uploaded, and the bind pose and bone influences that skinning
// starts from each frame. The CPU side is made by buildGeosets (GeosetBuilder.h); a
// ModelRenderer owns the geosets it draws and creates and destroys `mesh`; the exporters
// read the CPU side. Main thread only once a mesh is uploaded.
#pragma once

#include <cstdint>
#include <vector>

#include "minigl/mg_gpu.h"

namespace tavi {

// The vertex exactly as the GPU reads it: 44 bytes, attributes 0..3 at offsets 0, 12, 24, 32.
struct GpuVertex {
    float position[3];  // world axes
    float normal[3];    // unit length, world axes
    float texCoord[2];
    float color[3];     // (1, 1, 1), or the weight ramp while weights are shown
};
static_assert(sizeof(GpuVertex) == 44, "GpuVertex must match the 44-byte GPU layout");

struct GeosetMesh {
    struct VertexSkin {
        uint8_t boneIndices[4];  // straight indices into the model's bones
        uint8_t boneWeights[4];  // weight = byte / 255
    };

    mg_mesh_t mesh = {};  // dynamic: 44-byte vertices, u32 indices
    bool uploaded = false;
    bool visible = false;
    uint16_t id = 0;  // geoset id from the submesh
    int32_t vertexCount = 0;
    int32_t indexCount = 0;
    std::vector<GpuVertex> vertices;    // as last uploaded
    std::vector<uint32_t> indices;      // triangle list, 0-based within this geoset
    std::vector<float> basePositions;   // 3 per vertex, bind pose, world axes
    std::vector<float> baseNormals;     // 3 per vertex, unit, world axes
    std::vector<VertexSkin> skins;      // one per vertex
};

}  // namespace tavi

#include "engine/GeosetBuilder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "util/Logger.h"

namespace tavi {

namespace {

// The renderer's messages: this is its CPU half.
const tavi::util::Logger s_log{"ModelRenderer", 0};

// File axes are Z-up; world axes are Y-up: (x, y, z) -> (x, z, -y).
mg_vec3 toWorld(mg_vec3 v) { return {v.x, v.z, -v.y}; }

// Four floats in one SIMD register where the target has one (GCC/Clang vector extension).
typedef float Vec4 __attribute__((vector_size(16)));

}  // namespace

std::vector<GeosetMesh> buildGeosets(const M2Model& m) {
    std::vector<GeosetMesh> geosets;
    if (m.views.empty()) return geosets;
    const M2Model::View& view = m.views[0];
    geosets.reserve(view.submeshes.size());
    uint64_t vertexBudget = GEOSET_COPY_FACTOR * m.vertices.size();
    uint64_t indexBudget = GEOSET_COPY_FACTOR * view.triangles.size();
    size_t dropped = 0;

    for (size_t s = 0; s < view.submeshes.size(); ++s) {
        const M2Submesh& sub = view.submeshes[s];
        GeosetMesh g;
        g.id = sub.id;

        // The file promises that a submesh's ranges lie inside the view's lists; a damaged file
        // can break that, so both ranges are cut to what the lists hold (whole triangles only).
        size_t vertexCount = sub.vertexCount;
        if ((size_t)sub.vertexStart + vertexCount > view.indices.size()) {
            size_t avail = sub.vertexStart < view.indices.size() ? view.indices.size() - sub.vertexStart : 0;
            s_log.warn("Submesh %zu vertex range %u+%u runs past the view's %zu vertex indices, clamped to %zu", s,
                       (unsigned)sub.vertexStart, (unsigned)sub.vertexCount, view.indices.size(), avail);
            vertexCount = avail;
        }
        size_t indexCount = sub.indexCount;
        if ((size_t)sub.indexStart + indexCount > view.triangles.size()) {
            size_t avail = sub.indexStart < view.triangles.size() ? view.triangles.size() - sub.indexStart : 0;
            avail -= avail % 3;
            s_log.warn("Submesh %zu index range %u+%u runs past the view's %zu triangle indices, clamped to %zu", s,
                       (unsigned)sub.indexStart, (unsigned)sub.indexCount, view.triangles.size(), avail);
            indexCount = avail;
        }

        if (indexCount <= 2 || vertexCount == 0) {
            geosets.push_back(std::move(g));
            continue;
        }
        if (vertexCount > vertexBudget || indexCount > indexBudget) {
            ++dropped;
            geosets.push_back(std::move(g));
            continue;
        }
        vertexBudget -= vertexCount;
        indexBudget -= indexCount;

        g.vertexCount = (int32_t)vertexCount;
        g.indexCount = (int32_t)indexCount;
        g.vertices.resize(vertexCount);
        g.basePositions.resize(vertexCount * 3);
        g.baseNormals.resize(vertexCount * 3);
        g.skins.resize(vertexCount);
        for (size_t j = 0; j < vertexCount; ++j) {
            uint32_t mv = view.indices[sub.vertexStart + j];
            if (mv >= m.vertices.size()) {
                s_log.warn("Vertex index %u out of range (%zu verts)", mv, m.vertices.size());
                mv = 0;
            }
            // The bound above is 0 for a model without vertices, so vertex 0 exists here.
            GpuVertex& out = g.vertices[j];
            const M2Vertex& in = m.vertices[mv];
            const mg_vec3 p = toWorld(in.position);
            const mg_vec3 n = mg_vec3_normalize(toWorld(in.normal));
            out = GpuVertex{{p.x, p.y, p.z}, {n.x, n.y, n.z}, {in.texCoords[0].x, in.texCoords[0].y}, {1, 1, 1}};
            for (int k = 0; k < 4; ++k) {
                g.skins[j].boneIndices[k] = in.boneIndices[k];
                g.skins[j].boneWeights[k] = in.boneWeights[k];
            }
            std::copy(out.position, out.position + 3, &g.basePositions[j * 3]);
            std::copy(out.normal, out.normal + 3, &g.baseNormals[j * 3]);
        }

        g.indices.resize(indexCount);
        for (size_t k = 0; k < indexCount; ++k) {
            int local = (int)view.triangles[sub.indexStart + k] - (int)sub.vertexStart;
            if (local < 0 || local >= g.vertexCount) {
                s_log.warn("Triangle index %d out of geoset range [0..%d)", local, g.vertexCount);
                local = 0;
            }
            g.indices[k] = (uint32_t)local;
        }

        geosets.push_back(std::move(g));
    }

    if (dropped > 0)
        s_log.warn("%zu submeshes dropped: together they name more than %llu vertices or %llu triangle indices "
                   "(%llu times the model's)",
                   dropped, (unsigned long long)(GEOSET_COPY_FACTOR * m.vertices.size()),
                   (unsigned long long)(GEOSET_COPY_FACTOR * view.triangles.size()),
                   (unsigned long long)GEOSET_COPY_FACTOR);
    return geosets;
}

void skinGeoset(GeosetMesh& g, const std::vector<BoneState>& bones) {
    if (bones.empty()) return;
    const size_t boneCount = bones.size();
    // byte / 255 exactly as a division would give it, without a division per influence.
    static const std::array<float, 256> WEIGHTS = [] {
        std::array<float, 256> w{};
        for (int i = 0; i < 256; ++i) w[i] = (float)i / 255.0f;
        return w;
    }();
    static const mg_mat4 IDENTITY = mg_mat4_identity();
    constexpr float EPS2 = MG_EPSILON_LENGTH * MG_EPSILON_LENGTH;

    const size_t n = std::min({g.skins.size(), g.vertices.size(), g.basePositions.size() / 3,
                               g.baseNormals.size() / 3});
    const float* __restrict bp = g.basePositions.data();
    const float* __restrict bn = g.baseNormals.data();
    const GeosetMesh::VertexSkin* __restrict skins = g.skins.data();
    GpuVertex* __restrict outv = g.vertices.data();
    for (size_t v = 0; v < n; ++v) {
        const GeosetMesh::VertexSkin& s = skins[v];
        const float px = bp[v * 3], py = bp[v * 3 + 1], pz = bp[v * 3 + 2];
        const float nx = bn[v * 3], ny = bn[v * 3 + 1], nz = bn[v * 3 + 2];
        // The matrix columns are used as 4-wide vectors: M x p = c0 px + c1 py + c2 pz + c3.
        // Unusable influences (weight 0, missing bone) run through the identity with weight
        // 0 so that all four take the same branch-free path.
        Vec4 pos = {0, 0, 0, 0};
        Vec4 t[4];
        float w[4], len2[4];
        for (int k = 0; k < 4; ++k) {
            const uint8_t wb = s.boneWeights[k];
            const uint8_t b = s.boneIndices[k];
            const bool usable = wb != 0 && b < boneCount;
            w[k] = usable ? WEIGHTS[wb] : 0.0f;
            const float* m = usable ? bones[b].matrix.m : IDENTITY.m;
            Vec4 c0, c1, c2, c3;
            std::memcpy(&c0, m, 16);
            std::memcpy(&c1, m + 4, 16);
            std::memcpy(&c2, m + 8, 16);
            std::memcpy(&c3, m + 12, 16);
            pos += (c0 * px + c1 * py + c2 * pz + c3) * w[k];
            t[k] = c0 * nx + c1 * ny + c2 * nz;
            len2[k] = t[k][0] * t[k][0] + t[k][1] * t[k][1] + t[k][2] * t[k][2];
        }
        Vec4 nsum = {0, 0, 0, 0};
        for (int k = 0; k < 4; ++k) {
            if (len2[k] < EPS2) continue;  // a degenerate normal adds nothing
            nsum += t[k] * (w[k] / std::sqrt(len2[k]));
        }
        const float ox = pos[0], oy = pos[1], oz = pos[2];
        const float qx = nsum[0], qy = nsum[1], qz = nsum[2];
        GpuVertex& out = outv[v];
        out.position[0] = ox;
        out.position[1] = oy;
        out.position[2] = oz;
        const float sum2 = qx * qx + qy * qy + qz * qz;
        const float inv = sum2 < EPS2 ? 0.0f : 1.0f / std::sqrt(sum2);
        out.normal[0] = qx * inv;
        out.normal[1] = qy * inv;
        out.normal[2] = qz * inv;
    }
}

}  // namespace tavi

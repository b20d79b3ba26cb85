// GeosetBuilder: the CPU side of the model renderer. Builds one GeosetMesh per submesh of a
// model's view 0 (bind pose in world axes, bone influences, a triangle list local to the
// geoset) and skins a geoset's vertices by bone matrices. No GL call: ModelRenderer uploads
// what these produce; tests and the fuzz target drive them without a context.
// Stateless; the geosets returned belong to the caller. Any thread, one model each.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/BoneCalculator.h"
#include "engine/GeosetMesh.h"
#include "engine/M2Model.h"

namespace tavi {

// In a sound file the submeshes of a view partition its vertices and triangles; a damaged one
// may name the same large ranges over and over. All geosets together copy at most this many
// times the model's vertex count and the view's triangle-index count; a submesh that would
// pass either bound is dropped (an empty entry, with one warning for all of them).
constexpr uint64_t GEOSET_COPY_FACTOR = 4;

// One entry per submesh of view 0, in order; `uploaded` and `visible` stay false. A submesh
// with no vertices, at most two triangle indices, or past the copy bound is an empty entry
// that keeps its id. Out-of-range references are logged and replaced by 0. An empty vector
// when the model has no views.
std::vector<GeosetMesh> buildGeosets(const M2Model& model);

// Rewrites `vertices` (positions and normals) from the bind pose and the bone influences:
// each usable influence (weight > 0, bone index inside `bones`) adds weight x (matrix x base).
// A vertex without one ends at the origin. Nothing happens when `bones` is empty.
void skinGeoset(GeosetMesh& geoset, const std::vector<BoneState>& bones);

}  // namespace tavi

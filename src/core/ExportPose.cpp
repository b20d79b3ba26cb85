/*
 * Poses the model for one export frame after another and then returns it to its earlier state. A
 * PoseSnapshot copies that state when constructed, poseAt moves player and renderer to a frame's
 * time, and restore writes the copies back. It must therefore be constructed before the first
 * poseAt.
 */
#include "core/ExportPose.h"

#include "engine/AnimationPlayer.h"
#include "engine/ModelRenderer.h"

namespace kesto::app {

uint32_t stripDurationMs(const tavi::AnimationPlayer& player) {
    const uint32_t d = player.animationDurationMs();
    return d == 0 ? DEFAULT_STRIP_DURATION_MS : d;
}

uint32_t frameTimeMs(int frame, int frames, uint32_t durationMs) {
    if (frames < 2) return 0;
    // The product is taken in 64 bits, as it can exceed 32. Frame 3 of 16 over 1000 ms is 187; the
    // last is 937, short of the end, so a loop does not show its first pose twice.
    return (uint32_t)((uint64_t)frame * durationMs / (uint64_t)frames);
}

void poseModelAt(tavi::AnimationPlayer& player, tavi::ModelRenderer* renderer, uint32_t ms) {
    player.setCurrentTimeMs(ms);
    // Before updateSkinning, which takes the bones computed here.
    player.recalculateBones();
    if (renderer) {
        renderer->updateSkinning(player.boneStates);
        renderer->setAnimState(player.animIndex, player.currentTimeMs, player.globalTimeMs);
    }
}

PoseSnapshot::PoseSnapshot(tavi::AnimationPlayer* player, tavi::ModelRenderer* renderer)
    : player(player), renderer(renderer) {
    if (player) {
        currentTime = player->currentTime;
        currentTimeMs = player->currentTimeMs;
        globalTime = player->globalTime;
        globalTimeMs = player->globalTimeMs;
        dirty = player->dirty;
        boneStates = player->boneStates;
    }
    if (renderer) {
        // Kept apart from the player's values because poseModelAt overwrites the renderer's with
        // them.
        animIndex = renderer->animIndex;
        animTimeMs = renderer->animTimeMs;
        rendererGlobalTimeMs = renderer->globalTimeMs;
        vertices.reserve(renderer->geosets.size());
        for (const tavi::GeosetMesh& g : renderer->geosets) vertices.push_back(g.vertices);
    }
}

void PoseSnapshot::poseAt(uint32_t ms) const {
    // Set before poseModelAt, which passes the global time on to the renderer.
    player->globalTime = float(ms);
    player->globalTimeMs = ms;
    poseModelAt(*player, renderer, ms);
}

void PoseSnapshot::restore() {
    if (player) {
        player->currentTime = currentTime;
        player->currentTimeMs = currentTimeMs;
        player->globalTime = globalTime;
        player->globalTimeMs = globalTimeMs;
        player->dirty = dirty;
        player->boneStates = boneStates;
    }
    if (renderer) {
        renderer->setAnimState(animIndex, animTimeMs, rendererGlobalTimeMs);
        for (size_t i = 0; i < vertices.size() && i < renderer->geosets.size(); ++i) {
            tavi::GeosetMesh& g = renderer->geosets[i];
            // Copied back instead of skinned again, and not moved, so the snapshot stays whole.
            g.vertices = vertices[i];
            if (g.uploaded)
                mg_mesh_update_vertices(&g.mesh, g.vertices.data(), (int)g.vertices.size(), (int)sizeof(tavi::GpuVertex));
        }
    }
}

}  // namespace kesto::app

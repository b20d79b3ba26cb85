// ExportPose: moving the shown model through the poses of an export and putting it back. A 2D
// export renders frame i of n at i * duration / n (whole ms); a PoseSnapshot keeps the
// player's times and bones and the renderer's skinned vertices as they stood, so that after
// the export the viewport shows exactly what it showed before, even a fractional time or
// vertices skinned from bones the player no longer holds.
// Borrows the player and renderer for its lifetime. Main thread, GL context current (restoring
// re-uploads the skinned vertices).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/BoneCalculator.h"
#include "engine/GeosetMesh.h"

namespace tavi {
class AnimationPlayer;
class ModelRenderer;
}  // namespace tavi

namespace kesto::app {

// The duration a strip or sheet spreads its frames over: the animation's, or one second for
// an animation without length (or no animation).
inline constexpr uint32_t DEFAULT_STRIP_DURATION_MS = 1000;
uint32_t stripDurationMs(const tavi::AnimationPlayer& player);

// Frame i of n spread evenly over the animation: i * duration / n in whole ms, 0 below 2 frames.
uint32_t frameTimeMs(int frame, int frames, uint32_t durationMs);

// Moves the player to `ms`, recomputes its bones and skins the renderer (when given) there,
// as the main loop does after advancing the time.
void poseModelAt(tavi::AnimationPlayer& player, tavi::ModelRenderer* renderer, uint32_t ms);

class PoseSnapshot {
public:
    // Either may be null (then nothing of it is kept or restored; poseAt needs the player).
    PoseSnapshot(tavi::AnimationPlayer* player, tavi::ModelRenderer* renderer);
    PoseSnapshot(const PoseSnapshot&) = delete;
    PoseSnapshot& operator=(const PoseSnapshot&) = delete;

    // The frame at `ms`. The global clock runs with the frame time (as the 3D exporters sample
    // it), so that tracks on global sequences move across the frames instead of standing where
    // the viewer's clock was.
    void poseAt(uint32_t ms) const;
    void restore();

private:
    tavi::AnimationPlayer* player;
    tavi::ModelRenderer* renderer;
    float currentTime = 0.0f;
    uint32_t currentTimeMs = 0;
    float globalTime = 0.0f;
    uint32_t globalTimeMs = 0;
    bool dirty = true;
    std::vector<tavi::BoneState> boneStates;
    int animIndex = 0;
    uint32_t animTimeMs = 0;
    uint32_t rendererGlobalTimeMs = 0;
    std::vector<std::vector<tavi::GpuVertex>> vertices;
};

}  // namespace kesto::app

// AnimationPlayer: playback state of one model (animation index, time inside it, a global
// clock, speed, pause and loop flags) and the bone matrices for the current time, recomputed
// through BoneCalculator whenever the time or animation changes. Also names animations.
// Does not own the model; the owner keeps it alive while the player points at it. Main thread.
//
// Times are ms. `currentTime` is the time inside the current animation (0 .. its duration);
// `globalTime` runs unscaled by speed, keeps running across animation changes and through
// animations of length 0, and drives every track on a global sequence (bones, colours,
// transparency); the renderer gets both times through setAnimState.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/BoneCalculator.h"
#include "engine/M2Model.h"

namespace tavi {

class AnimationPlayer {
public:
    explicit AnimationPlayer(const M2Model* model);

    void setModel(const M2Model* model);
    void setAnimation(int index);
    // Plays the animation with this id (through `sequenceLookup`, else by search); false when
    // there is no model or no such animation.
    bool setAnimationById(uint16_t id);
    void reset();
    // Jumps to `ms` (clamped to the duration) and recomputes the bones at once.
    void setCurrentTimeMs(uint32_t ms);
    uint32_t animationDurationMs() const;
    int animationCount() const;
    // "Stand", "Stand (var 1)", or "Anim 12" when the resolver knows no name.
    std::string animationName(int index) const;
    int animationId(int index) const;
    void recalculateBones();
    // Advances playback by `deltaMs` of real time.
    void update(float deltaMs);

    const M2Model* model = nullptr;
    std::function<std::string(uint16_t)> nameResolver;  // animation id -> name
    int animIndex = 0;
    float currentTime = 0.0f;
    uint32_t currentTimeMs = 0;
    float globalTime = 0.0f;
    uint32_t globalTimeMs = 0;
    float speed = 1.0f;
    bool paused = false;
    bool looping = true;
    bool dirty = true;  // boneStates are stale
    std::vector<BoneState> boneStates;

private:
    bool validIndex(int index) const;
};

}  // namespace tavi

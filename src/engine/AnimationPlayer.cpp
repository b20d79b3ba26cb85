#include "engine/AnimationPlayer.h"

#include <algorithm>
#include <cmath>

namespace tavi {

namespace {

// float -> u32 without the undefined behaviour of converting an out-of-range value.
uint32_t truncateMs(float t) {
    if (!(t > 0.0f)) return 0;
    if (t >= 4294967040.0f) return 4294967040u;  // largest float below 2^32
    return uint32_t(t);
}

}  // namespace

AnimationPlayer::AnimationPlayer(const M2Model* model) : model(model) {}

bool AnimationPlayer::validIndex(int index) const {
    return model && index >= 0 && size_t(index) < model->sequences.size();
}

void AnimationPlayer::setModel(const M2Model* newModel) {
    model = newModel;
    animIndex = 0;
    currentTime = 0.0f;
    currentTimeMs = 0;
    globalTime = 0.0f;
    globalTimeMs = 0;
    boneStates.clear();
    dirty = true;
}

void AnimationPlayer::setAnimation(int index) {
    if (!validIndex(index)) return;
    animIndex = index;
    currentTime = 0.0f;
    currentTimeMs = 0;
    dirty = true;
}

bool AnimationPlayer::setAnimationById(uint16_t id) {
    if (!model) return false;
    int index = -1;
    if (id < model->sequenceLookup.size() && model->sequenceLookup[id] >= 0) {
        int entry = model->sequenceLookup[id];
        if (size_t(entry) >= model->sequences.size()) return true;  // stale lookup entry: keep playing
        index = entry;
    } else {
        for (size_t i = 0; i < model->sequences.size(); ++i)
            if (model->sequences[i].id == id) {
                index = int(i);
                break;
            }
        if (index < 0) return false;
    }
    animIndex = index;
    currentTime = 0.0f;
    currentTimeMs = 0;
    dirty = true;
    return true;
}

void AnimationPlayer::reset() {
    currentTime = 0.0f;
    currentTimeMs = 0;
    dirty = true;
}

void AnimationPlayer::setCurrentTimeMs(uint32_t ms) {
    if (!model) {
        currentTime = 0.0f;
        currentTimeMs = 0;
        dirty = true;
        return;
    }
    currentTimeMs = validIndex(animIndex) ? std::min(ms, animationDurationMs()) : 0;
    currentTime = float(currentTimeMs);
    boneStates = BoneCalculator::calculate(*model, animIndex, currentTimeMs, globalTimeMs);
    dirty = false;
}

uint32_t AnimationPlayer::animationDurationMs() const {
    if (!validIndex(animIndex)) return 0;
    const M2Sequence& s = model->sequences[size_t(animIndex)];
    // A damaged sequence may end before it starts; unsigned subtraction would make that a
    // 49-day animation, so it plays as one of length 0.
    return s.end > s.start ? s.end - s.start : 0;
}

int AnimationPlayer::animationCount() const { return model ? int(model->sequences.size()) : 0; }

std::string AnimationPlayer::animationName(int index) const {
    if (!validIndex(index)) return {};
    const M2Sequence& s = model->sequences[size_t(index)];
    if (nameResolver) {
        std::string name = nameResolver(s.id);
        if (!name.empty()) {
            if (s.subId != 0) name += " (var " + std::to_string(s.subId) + ")";
            return name;
        }
    }
    return "Anim " + std::to_string(s.id);
}

int AnimationPlayer::animationId(int index) const {
    return validIndex(index) ? model->sequences[size_t(index)].id : 0;
}

void AnimationPlayer::recalculateBones() {
    if (!model || !dirty) return;
    boneStates = BoneCalculator::calculate(*model, animIndex, currentTimeMs, globalTimeMs);
    dirty = false;
}

void AnimationPlayer::update(float deltaMs) {
    if (!model || paused) return;
    // The global clock runs whatever is shown, a zero-length or missing animation included:
    // tracks on global sequences keep moving. Only the animation's own time needs a length.
    globalTime += deltaMs;
    if (!std::isfinite(globalTime)) globalTime = 0.0f;
    globalTimeMs = truncateMs(globalTime);
    dirty = true;
    const uint32_t duration = animationDurationMs();
    if (duration == 0) {
        recalculateBones();
        return;
    }

    currentTime += speed * deltaMs;
    if (!std::isfinite(currentTime)) currentTime = 0.0f;

    const float d = float(duration);
    if (looping) {
        // fmod instead of repeated subtraction: a huge delta or speed cannot spin the loop.
        if (currentTime >= d || currentTime < 0.0f) {
            currentTime = std::fmod(currentTime, d);
            if (currentTime < 0.0f) currentTime += d;
            if (currentTime >= d) currentTime = 0.0f;  // -tiny + d rounds up to d
        }
        currentTimeMs = truncateMs(currentTime);
    } else if (currentTime < 0.0f) {
        currentTime = 0.0f;
        currentTimeMs = 0;
    } else if (currentTime > d) {
        currentTime = d;
        currentTimeMs = duration;
    } else {
        currentTimeMs = truncateMs(currentTime);
    }
    if (currentTimeMs > duration) currentTimeMs = duration;
    recalculateBones();
}

}  // namespace tavi

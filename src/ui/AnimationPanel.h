// AnimationPanel: the inspector section "Animation". Play/pause, reset, speed, scrubbing and
// looping of the active AnimationPlayer, and a searchable list of the model's animations.
// Holds non-owning pointers set by the main interface (null shows "No model loaded").
// Main thread only, inside an interface frame.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/Panel.h"
#include "ui/Widgets.h"

namespace kesto::wow {
class GameDatabase;
}
namespace tavi {
class AnimationPlayer;
}

namespace kesto::ui {

// At most this many rows are listed, so a search on a huge model stays cheap per frame.
inline constexpr int MAX_ANIMATION_ROWS = 200;
// Height of the list region in pixels at interface scale 1: the sections below it stay in reach.
inline constexpr float ANIMATION_LIST_HEIGHT = 200.0f;

// Animation indices whose names contain `search` (case-insensitive), in order, at most
// MAX_ANIMATION_ROWS of them.
std::vector<int> matchingAnimations(const tavi::AnimationPlayer& player, const std::string& search);

// What an edit of the "Frame ms" field does: clamp to 0..duration, pause, set the time.
void applyFrameMsEdit(tavi::AnimationPlayer& player, int ms);

class AnimationPanel : public Panel {
public:
    AnimationPanel();
    void drawContents() override;

    tavi::AnimationPlayer* player = nullptr;
    const kesto::wow::GameDatabase* database = nullptr;
    std::function<void(int)> onAnimationSelected;
    std::string search;
    char searchBuffer[64] = {};

private:
    void drawPlaybackControls();
    void drawAnimationList();

    tavi::ui::NumberEdit<int> frameMsEdit;
};

}  // namespace kesto::ui

// LoadingScreen: the full-window progress screen shown while a game folder is loaded, one
// step per frame: the product name, a progress bar, the percentage and the current step's
// message with animated dots. Plain state owned by the App; draw() runs inside an ImGui
// frame. Main thread only.
#pragma once

#include <string>

namespace kesto::ui {

class LoadingScreen {
public:
    void reset();
    // At least one step; restarts the count.
    void setTotalSteps(int n);
    // One step done; `text` becomes the message.
    void advance(const std::string& text);
    void finish();
    void draw() const;

    // Number of dots after the message at `seconds` of interface time: 0..3, three changes a
    // second.
    static int dotCount(double seconds);

    int totalSteps = 1;
    int currentStep = 0;
    float progress = 0.0f;  // 0..1
    std::string message = "Initializing...";
    bool finished = false;
};

}  // namespace kesto::ui

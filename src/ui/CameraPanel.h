// CameraPanel: the inspector section "Camera". Snaps the CameraController to its presets,
// edits angles, distance and target by hand, and asks the owner to save or load camera files
// through callbacks. Holds a non-owning camera pointer (null shows "No camera").
// Main thread only, inside an interface frame.
#pragma once

#include <functional>

#include "engine/CameraController.h"
#include "ui/Panel.h"
#include "ui/Widgets.h"

namespace kesto::ui {

// "Exact Dist" accepts 0.1 .. 500 and ignores anything else; true when the distance changed.
bool applyExactDistance(tavi::CameraController& camera, float value);

// Label column, then "-" / value / "+" (steps of 0.01); true when the value changed.
bool targetAxisControl(const char* label, float* value);

class CameraPanel : public Panel {
public:
    CameraPanel();
    void drawContents() override;

    tavi::CameraController* camera = nullptr;
    std::function<void(tavi::CameraPresetType)> onPresetSelected;
    std::function<void()> onSaveCamera;
    std::function<void()> onLoadCamera;

private:
    void drawPresetGrid();
    void drawManualControls();
    void presetButton(const char* label, tavi::CameraPresetType preset, float width);
    void resetTargetButton();

    tavi::ui::NumberEdit<float> exactDistEdit;
};

}  // namespace kesto::ui

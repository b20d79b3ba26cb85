// ExportPanel: the inspector section "Export". Edits one ExportSettings record through two
// levels of tabs (2D: Image, Strip, Batch, Animated; 3D: OBJ, glTF, IMR) and hands it to onExport when
// the export button is pressed; it exports nothing itself. The open tab (and on the glTF and
// IMR tabs the chosen mode) rewrites `settings.format` every frame it is drawn. The main
// interface reads `previewCell` and the record's format and cell size for the viewport's
// preview frame.
//
// Owns only its record and plain widget state; `hasModel` is set by the application. A member
// of MainUI; main thread, inside an interface frame.
#pragma once

#include <functional>
#include <string>

#include "core/ExportRequest.h"
#include "ui/Panel.h"
#include "ui/Widgets.h"

namespace kesto::ui {

// Cell sizes offered as buttons, and the range of the custom field (pixels).
inline constexpr int CELL_SIZE_PRESETS[4] = {64, 128, 256, 512};
inline constexpr int MIN_CELL_SIZE = 8;
inline constexpr int MAX_CELL_SIZE = 2048;

// The "Output Size" texts of the 2D tabs.
std::string imageOutputSize(int cellSize);
// In a grid: ceil(sqrt(frames)) columns (single precision) and as many rows as the frames need.
std::string stripOutputSize(int frames, int cellSize, bool grid);
std::string batchOutputSize(int frames, int cellSize, int directions);
// The frame size and the frames of the file, or of each of `files` above 1.
std::string animatedOutputSize(int frames, int cellSize, int files);

class ExportPanel : public Panel {
public:
    ExportPanel();
    void drawContents() override;

    // True while the 2D preview frame is shown: "Preview Cell" on an image, strip, batch or
    // animated tab.
    bool previewShown() const;

    ExportSettings settings;
    std::function<void(const ExportSettings&)> onExport;  // empty until the application sets it
    bool hasModel = false;
    bool previewCell = false;
    int customCellSize = 256;  // what the custom cell-size field shows

private:
    void draw2D();
    void draw3D();
    void drawPngSettings();
    void drawSpriteSettings();
    void drawBatchSettings();
    void drawAnimatedSettings();
    void drawAnimatedViews();
    void drawSmoothEdgesAndSheetFile(bool sheet);
    void drawGltfSettings();
    void drawImrSettings();
    // Presets row and custom field; `presetSuffix` and `customId` keep each tab's ids apart,
    // `edit` is that tab's field while it is being typed in.
    void drawCellSizeChooser(const char* presetSuffix, const char* customId, tavi::ui::NumberEdit<int>& edit);

    tavi::ui::NumberEdit<int> pngCellEdit, stripCellEdit, batchCellEdit, animatedCellEdit;
};

}  // namespace kesto::ui

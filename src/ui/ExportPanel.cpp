/*
 * Draws the export settings as nested tabs and passes the record to a callback. The tabs edit one
 * shared settings record in place, so frame count, cell size, scale and supersampling carry over
 * between them, while each 2D tab keeps its own state for a half-typed cell size. The body of the
 * open tab writes its format into the record, and the export button is drawn after the tabs, so
 * what it hands over already has the format on screen. The size texts are plain functions of their
 * arguments.
 */
#include "ui/ExportPanel.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ui/Theme.h"
#include "ui/Widgets.h"

namespace kesto::ui {

//-----------------------------------------------------------------------------
// [SECTION] Texts
//-----------------------------------------------------------------------------

namespace {

constexpr float EXPORT_BUTTON_HEIGHT = 26.0f;

// A format may use fewer than four values: printf ignores surplus arguments, which is why c and d
// can default to 0. It must not ask for more than four ints. Text past 95 characters is cut.
std::string formatted(const char* format, int a, int b, int c = 0, int d = 0) {
    char text[96];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

// Lowers the text to the baseline of framed widgets, so that a field placed beside it with
// SameLine, as after "Custom:", lines up.
void label(const char* text) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(tavi::ui::colors::textSecondary, "%s", text);
}

void description(const char* text) {
    ImGui::Spacing();
    ImGui::PushStyleColor(ImGuiCol_Text, tavi::ui::colors::textSecondary);
    ImGui::TextWrapped("%s", text);
    ImGui::PopStyleColor();
}

// Speaks of the item submitted last, so it has to follow its widget directly. After a row of radio
// buttons it belongs to the last one, such as "4x" or "Frontal".
void tooltip(const char* text) {
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

bool isPreset(int cellSize) {
    return std::find(std::begin(CELL_SIZE_PRESETS), std::end(CELL_SIZE_PRESETS), cellSize) !=
           std::end(CELL_SIZE_PRESETS);
}

}  // namespace

std::string imageOutputSize(int cellSize) { return formatted("%d x %d px", cellSize, cellSize); }

// Needs at least one frame: with 0 there would be 0 columns to divide by. Ten frames of 128 px
// give ceil(3.16) = 4 columns and (10 + 3) / 4 = 3 rows, so "512 x 384 px  (4x3)"; without the
// grid, "1280 x 128 px".
std::string stripOutputSize(int frames, int cellSize, bool grid) {
    if (!grid) return formatted("%d x %d px", cellSize * frames, cellSize);
    const int columns = (int)std::ceil(std::sqrt((float)frames));
    const int rows = (frames + columns - 1) / columns;
    return formatted("%d x %d px  (%dx%d)", columns * cellSize, rows * cellSize, columns, rows);
}

// Frames run across and directions down: 8 frames of 64 px in 4 directions give "512 x 256 px  (4
// dirs x 8 frames)".
std::string batchOutputSize(int frames, int cellSize, int directions) {
    return formatted("%d x %d px  (%d dirs x %d frames)", cellSize * frames, cellSize * directions, directions,
                     frames);
}

// Eight frames of 128 px read "128 x 128 px, 8 frames" for one file and "128 px, 4 files x 8
// frames" for four; the frames follow each other in time and do not widen the picture.
std::string animatedOutputSize(int frames, int cellSize, int files) {
    if (files > 1) return formatted("%d px, %d files x %d frames", cellSize, files, frames);
    return formatted("%d x %d px, %d frames", cellSize, cellSize, frames);
}

//-----------------------------------------------------------------------------
// [SECTION] Panel
//-----------------------------------------------------------------------------

ExportPanel::ExportPanel() { title = "Export"; }

// Leans on the numeric order of ExportFormat: the values 0 to 2 must stay the image, strip and
// batch formats, while Animated is asked for by name. Reordering the enumerators would change
// which tabs show the preview.
bool ExportPanel::previewShown() const {
    const int format = (int)settings.format;
    return previewCell && ((format >= 0 && format < 3) || settings.format == ExportFormat::Animated);
}

// The tabs go first because drawing them settles settings.format, which the button below passes on
// in the same frame. A tab bar or tab whose Begin returns false gets no End.
void ExportPanel::drawContents() {
    if (ImGui::BeginTabBar("##exportMainTabs")) {
        if (ImGui::BeginTabItem("2D")) {
            draw2D();
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("3D")) {
            draw3D();
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }
    tavi::ui::separator();
    const ImVec2 size(ImGui::GetContentRegionAvail().x, EXPORT_BUTTON_HEIGHT);
    if (hasModel) {
        ImGui::PushStyleColor(ImGuiCol_Button, tavi::ui::colors::success);
        const bool pressed = ImGui::Button("Export##run", size);
        ImGui::PopStyleColor();
        if (pressed && onExport) onExport(settings);
    } else {
        ImGui::BeginDisabled();
        ImGui::Button("Export (no model)", size);
        ImGui::EndDisabled();
    }
}

//-----------------------------------------------------------------------------
// [SECTION] 2D tabs
//-----------------------------------------------------------------------------

void ExportPanel::draw2D() {
    if (!ImGui::BeginTabBar("##export2dSubs")) return;
    if (ImGui::BeginTabItem("Image")) {
        settings.format = ExportFormat::Png;
        description("Export the current view as a single PNG image with transparent background.");
        drawPngSettings();
        ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem("Strip")) {
        settings.format = ExportFormat::Strip;
        description("Render each animation frame to a horizontal PNG sprite strip with transparent background.");
        drawSpriteSettings();
        ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem("Batch")) {
        settings.format = ExportFormat::Batch;
        description(
            "Render all directions into a single spritesheet. Each row is one direction, columns are animation "
            "frames.");
        drawBatchSettings();
        ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem("Animated")) {
        settings.format = ExportFormat::Animated;
        description("Render the strip's frames into one animated image that plays them, or one per direction.");
        drawAnimatedSettings();
        ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
}

void ExportPanel::drawCellSizeChooser(const char* presetSuffix, const char* customId,
                                      tavi::ui::NumberEdit<int>& edit) {
    label("Cell Size");

    const ImGuiStyle& style = ImGui::GetStyle();
    char ids[4][32];
    // Width of the whole row, so that it can be centred: three gaps between four buttons, plus
    // each caption with padding on both sides. In 300 px of room a 180 px row is moved in by 60.
    float total = 3.0f * style.ItemSpacing.x;
    for (int i = 0; i < 4; ++i) {
        // The string is both caption and id. The part after ## is not drawn, and the true passed
        // to CalcTextSize below leaves it out of the width too.
        std::snprintf(ids[i], sizeof ids[i], "%d##%s", CELL_SIZE_PRESETS[i], presetSuffix);
        total += ImGui::CalcTextSize(ids[i], nullptr, true).x + 2.0f * style.FramePadding.x;
    }
    const float indent = (ImGui::GetContentRegionAvail().x - total) / 2.0f;
    if (indent > 0.0f) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + indent);
    for (int i = 0; i < 4; ++i) {
        if (i > 0) ImGui::SameLine();
        // Kept in a variable because a click changes settings.cellSize between the push and the
        // pop; testing again afterwards could leave the style stack uneven.
        const bool current = settings.cellSize == CELL_SIZE_PRESETS[i];
        if (current) ImGui::PushStyleColor(ImGuiCol_Button, tavi::ui::colors::accent);
        if (ImGui::SmallButton(ids[i])) settings.cellSize = CELL_SIZE_PRESETS[i];
        if (current) ImGui::PopStyleColor();
    }

    label("Custom:");
    ImGui::SameLine();
    // Decided before the field is drawn, for the same reason as above: finishing an edit with 128
    // turns a custom size into a preset, and the pop must still match the push.
    const bool custom = !isPreset(settings.cellSize);
    if (custom) ImGui::PushStyleColor(ImGuiCol_FrameBg, tavi::ui::colors::accent);
    // Applied once the edit is finished: half-typed values (a 2 on the way to 256) never reach
    // the record, and Escape leaves both the field and the cell size as they were.
    if (tavi::ui::inputIntOnFinish(customId, edit, customCellSize, 0, 0)) {
        // Entries out of range are pulled in, 5 to 8 and 5000 to 2048, and customCellSize takes
        // the result too, so the field shows what was stored.
        customCellSize = std::clamp(edit.value, MIN_CELL_SIZE, MAX_CELL_SIZE);
        settings.cellSize = customCellSize;
    }
    if (custom) ImGui::PopStyleColor();
}

// Supersampling for every 2D export; the frame description only beside strips and sheets.
void ExportPanel::drawSmoothEdgesAndSheetFile(bool sheet) {
    label("Supersample");
    // RadioButton writes k itself into settings.supersample, and the caption is made from the same
    // k. At 4x a 256 px cell is rendered at 1024 px and averaged down.
    for (int k : {1, 2, 4}) {
        char id[16];
        std::snprintf(id, sizeof id, "%dx", k);
        if (k != 1) ImGui::SameLine();
        ImGui::RadioButton(id, &settings.supersample, k);
    }
    tooltip("Render each cell at 2 or 4 times its size and average it down:\nsmooth silhouettes, no dark fringe.");
    if (!sheet) return;
    tavi::ui::propertyCheckbox("Sheet JSON", &settings.writeSheetMetadata);
    tooltip("Also write <name>.json beside the PNG: frame rectangles, durations and one\ntag per direction row, "
            "in the layout Phaser and PixiJS load.");
}

void ExportPanel::drawPngSettings() {
    ImGui::Spacing();
    drawCellSizeChooser("pcs", "##pcustomcell", pngCellEdit);
    tavi::ui::propertyRow("Output Size", imageOutputSize(settings.cellSize).c_str());
    drawSmoothEdgesAndSheetFile(false);
    // One flag serves the four 2D tabs: ticked here, it is ticked on the others too.
    tavi::ui::propertyCheckbox("Preview Cell", &previewCell);
}

void ExportPanel::drawSpriteSettings() {
    ImGui::Spacing();
    // The frame count is shared with the Batch and Animated tabs. The lower limit of 1 keeps the
    // column count in stripOutputSize above 0.
    tavi::ui::propertyStepper("Frames", &settings.frames, 1, 128);
    drawCellSizeChooser("cs", "##customcell", stripCellEdit);
    tavi::ui::propertyCheckbox("Grid Layout", &settings.gridLayout);
    tavi::ui::propertyRow("Output Size",
                          stripOutputSize(settings.frames, settings.cellSize, settings.gridLayout).c_str());
    drawSmoothEdgesAndSheetFile(true);
    tavi::ui::propertyCheckbox("Preview Cell", &previewCell);
}

void ExportPanel::drawBatchSettings() {
    ImGui::Spacing();
    label("Directions");
    ImGui::RadioButton("4 (N/E/S/W)##bdir", &settings.directions, 4);
    ImGui::SameLine();
    ImGui::RadioButton("8 (+ diagonals)##bdir", &settings.directions, 8);
    ImGui::Spacing();
    label("Camera Style");
    // This form of RadioButton draws the given state and reports a press, but stores nothing;
    // isometric is a bool, not an int, so the assignment is made here.
    if (ImGui::RadioButton("Isometric##bstyle", settings.isometric)) settings.isometric = true;
    ImGui::SameLine();
    if (ImGui::RadioButton("Frontal##bstyle", !settings.isometric)) settings.isometric = false;
    tooltip("Isometric = 45 deg elevation.\nFrontal = 0 deg elevation (straight on).");
    tavi::ui::propertyCheckbox("Orthographic", &settings.orthographic);
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    tavi::ui::propertyStepper("Frames", &settings.frames, 1, 128);
    drawCellSizeChooser("bcs", "##bcustomcell", batchCellEdit);
    tavi::ui::propertyRow("Output Size",
                          batchOutputSize(settings.frames, settings.cellSize, settings.directions).c_str());
    drawSmoothEdgesAndSheetFile(true);
    tavi::ui::propertyCheckbox("Preview Cell", &previewCell);
}

// The sheet's views for one file per direction, as the Batch tab chooses them.
void ExportPanel::drawAnimatedViews() {
    // Uses its own count, animatedDirections, where 1 stands for the current view. Camera style
    // and projection are the same fields as on the Batch tab, so a change here shows there.
    label("Views");
    ImGui::RadioButton("Current##adir", &settings.animatedDirections, 1);
    ImGui::SameLine();
    ImGui::RadioButton("4 files##adir", &settings.animatedDirections, 4);
    ImGui::SameLine();
    ImGui::RadioButton("8 files##adir", &settings.animatedDirections, 8);
    tooltip("Current = the viewport's camera.\n4 or 8 = one file per direction of the spritesheet, named _E, _S ...");
    if (settings.animatedDirections == 1) return;
    if (ImGui::RadioButton("Isometric##astyle", settings.isometric)) settings.isometric = true;
    ImGui::SameLine();
    if (ImGui::RadioButton("Frontal##astyle", !settings.isometric)) settings.isometric = false;
    tavi::ui::propertyCheckbox("Orthographic", &settings.orthographic);
}

void ExportPanel::drawAnimatedSettings() {
    ImGui::Spacing();
    label("Format");
    // RadioButton writes through an int pointer, so the enum passes through a local int and is
    // cast back once both buttons have been drawn.
    int type = (int)settings.animatedType;
    ImGui::RadioButton("WebP##atype", &type, (int)AnimatedType::WebP);
    tooltip("Lossless with full alpha: every frame exactly as the strip's cell.");
    ImGui::SameLine();
    ImGui::RadioButton("GIF##atype", &type, (int)AnimatedType::Gif);
    tooltip("256 colours a frame; pixels under half coverage are transparent.\nFrames last at least 0.02 s.");
    settings.animatedType = (AnimatedType)type;
    drawAnimatedViews();
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    tavi::ui::propertyStepper("Frames", &settings.frames, 1, 128);
    drawCellSizeChooser("acs", "##acustomcell", animatedCellEdit);
    // A loopCount of 0 means without end. Unticking the box stores 1, and ticking it discards the
    // number of plays, which is not remembered.
    bool forever = settings.loopCount == 0;
    if (tavi::ui::propertyCheckbox("Loop Forever", &forever)) settings.loopCount = forever ? 0 : 1;
    if (!forever) tavi::ui::propertyStepper("Plays", &settings.loopCount, 1, 65535);
    if (settings.animatedType == AnimatedType::Gif) {
        tavi::ui::propertyCheckbox("Dither", &settings.gifDither);
        tooltip("Ordered dithering: smoother gradients in exchange for a fine pattern.");
    }
    tavi::ui::propertyRow("Output Size", animatedOutputSize(settings.frames, settings.cellSize,
                                                            settings.animatedDirections).c_str());
    drawSmoothEdgesAndSheetFile(false);
    tavi::ui::propertyCheckbox("Preview Cell", &previewCell);
}

//-----------------------------------------------------------------------------
// [SECTION] 3D tabs
//-----------------------------------------------------------------------------

void ExportPanel::draw3D() {
    if (!ImGui::BeginTabBar("##export3dSubs")) return;
    if (ImGui::BeginTabItem("OBJ")) {
        settings.format = ExportFormat::Obj;
        description("Export the current pose as Wavefront OBJ + MTL with separate texture files.");
        ImGui::Spacing();
        tavi::ui::propertySlider("Scale", &settings.scale, 0.1f, 10.0f);
        ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem("glTF")) {
        drawGltfSettings();
        ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem("IMR")) {
        settings.format = ExportFormat::ImrFull;
        drawImrSettings();
        ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
}

void ExportPanel::drawGltfSettings() {
    ImGui::Spacing();
    description("Select glTF export mode:");
    ImGui::Spacing();
    ImGui::RadioButton("Static (bind pose)", &settings.gltfMode, 0);
    tooltip("Skinned mesh + full skeleton in bind pose, no animation data.");
    ImGui::RadioButton("Animated (mesh + anim)", &settings.gltfMode, 1);
    tooltip("Mesh + skeleton + current animation baked at 30 FPS.");
    ImGui::RadioButton("Animation only (retarget)", &settings.gltfMode, 2);
    tooltip("Skeleton + current animation only (no mesh), for retargeting.");
    // Worked out after the radio buttons, so that a click counts for the export button drawn later
    // in the same frame. A mode other than 1 or 2 falls back to static.
    settings.format = settings.gltfMode == 1   ? ExportFormat::GltfAnimated
                      : settings.gltfMode == 2 ? ExportFormat::GltfAnimOnly
                                               : ExportFormat::GltfStatic;
    // A static export carries no animation, so the choice of animations means nothing there.
    ImGui::BeginDisabled(settings.gltfMode != 1 && settings.gltfMode != 2);
    // Disabling the box does not clear it: the tick is back when the mode returns to 1 or 2, and
    // the record may say true during a static export.
    tavi::ui::propertyCheckbox("All animations", &settings.gltfAllAnimations);
    ImGui::EndDisabled();
    tooltip("Every animation of the model, each as its own clip, instead of the current one only.");
    ImGui::Spacing();
    tavi::ui::propertySlider("Scale", &settings.scale, 0.1f, 10.0f);
}

void ExportPanel::drawImrSettings() {
    ImGui::Spacing();
    ImGui::RadioButton("Full model", &settings.imrMode, 0);
    tooltip("Mesh + skeleton + textures + current animation.");
    ImGui::RadioButton("Static (bind pose)", &settings.imrMode, 1);
    tooltip("Mesh + skeleton + textures in bind pose (no animation).");
    ImGui::RadioButton("Animation only", &settings.imrMode, 2);
    tooltip("Skeleton + current animation only (no mesh/textures).\nFor merging into a model with a compatible rig.");
    // Replaces the ImrFull that draw3D set before the call. A mode other than 1 or 2 counts as the
    // full model, here and in the text chosen below.
    settings.format = settings.imrMode == 2   ? ExportFormat::ImrAnimOnly
                      : settings.imrMode == 1 ? ExportFormat::ImrStatic
                                              : ExportFormat::ImrFull;
    ImGui::Spacing();
    switch (settings.imrMode) {
        case 1: description("Export mesh, skeleton, and textures in bind pose without animation data."); break;
        case 2:
            description(
                "Export skeleton and current animation only, for merging into an existing model with a compatible "
                "rig.");
            break;
        default:
            description(
                "Export as IMR (Intermediate Model Representation) with mesh, skeleton, textures, and current "
                "animation.");
            break;
    }
}

}  // namespace kesto::ui

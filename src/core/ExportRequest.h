// ExportSettings: the record the export panel hands to the export dispatcher when its button
// is pressed — which export to run and the options of the 2D and 3D exports. A plain copyable
// value: the panel owns one and passes it by const reference; nothing here owns resources.
// Any thread.
#pragma once

#include <cstdint>

namespace kesto::ui {

// The dispatcher switches on these numbers; a record may carry any other value (refused there).
enum class ExportFormat : int32_t {
    Png = 0,
    Strip = 1,
    Batch = 2,
    Obj = 3,
    GltfStatic = 4,
    GltfAnimated = 5,
    GltfAnimOnly = 6,
    ImrFull = 7,
    ImrStatic = 8,
    ImrAnimOnly = 9,
    Animated = 10,  // the strip's frames as one animated WebP or GIF (AnimatedType)
};

enum class AnimatedType : int32_t {
    WebP = 0,  // lossless, full alpha
    Gif = 1,   // 256 colours a frame, one-bit alpha
};

struct ExportSettings {
    ExportFormat format = ExportFormat::Strip;  // rewritten every frame from the open tab
    int gltfMode = 0;                           // 0 static, 1 animated, 2 animation only
    int imrMode = 0;                            // 0 full model, 1 static, 2 animation only
    int frames = 16;                            // strip, batch or animated frames, 1 .. 128
    int cellSize = 128;                         // edge of one image or cell in pixels, 8 .. 2048
    bool gridLayout = false;                    // strip as a near-square grid instead of one row
    int directions = 4;                         // batch view directions, 4 or 8
    bool isometric = true;                      // batch at 45 degrees elevation; false: 0 degrees
    bool orthographic = false;                  // batch with an orthographic projection
    float scale = 1.0f;                         // "Scale" of the OBJ and glTF tabs, 0.1 .. 10: every
                                                // exported length times this
    // Each 2D cell rendered at supersample times its size and reduced by averaging blocks of
    // that many pixels squared: 1 (no smoothing), 2 or 4. The size limits apply to the
    // enlarged render.
    int supersample = 1;
    // A JSON description of the frames (sprite-sheet "hash" layout) beside every strip and
    // spritesheet PNG, same name with ".json".
    bool writeSheetMetadata = true;
    bool gltfAllAnimations = false;             // glTF animated / animation only: every animation, not
                                                // only the current one ("All animations")
    // Animated: `frames` cells as a strip renders them, in one file that plays them.
    AnimatedType animatedType = AnimatedType::WebP;
    // 1: from the current view; 4 or 8: one file per spritesheet row, the views of `isometric`.
    int animatedDirections = 1;
    int loopCount = 0;       // Animated: times the file plays, 0 forever (0 .. 65535)
    bool gifDither = false;  // Animated GIF: ordered dithering instead of each pixel's nearest colour
};

}  // namespace kesto::ui

// The start-up splash image: a 750 x 500 RGBA PNG with a transparent background, drawn at
// build time by tools/splash_image_gen and compiled in. Read-only data; any thread.
#pragma once

namespace kesto::app {

extern const unsigned int splash_png_size;
extern const unsigned char splash_png_data[];

}  // namespace kesto::app

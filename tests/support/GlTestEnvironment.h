// GL test support: gl_test_main.cpp opens one small window with an OpenGL 3.3 core context
// before any test runs (through mg_window_init) and closes it after the last. Without a
// display the executable fails at once with a message saying so; nothing is skipped.
#pragma once

#include <cstdint>
#include <vector>

namespace qvtest {

// Opens the shared context window; false (with a message on stderr) when it cannot.
bool openGlTestWindow(int width, int height);
void closeGlTestWindow();

// RGBA8 pixels of the bound read framebuffer, bottom row first (OpenGL's order).
std::vector<uint8_t> readPixels(int x, int y, int width, int height);

}  // namespace qvtest

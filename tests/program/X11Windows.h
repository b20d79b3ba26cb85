// Finding the program's top-level windows on the X display, reading their pixels, and asking
// one to close the way a window manager does (a WM_DELETE_WINDOW client message). Test thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvtest {

struct X11WindowInfo {
    unsigned long id = 0;
    int width = 0;
    int height = 0;
};

// The first mapped window, anywhere below the root, whose WM_NAME is `title` and whose size
// is width x height (0 accepts any size).
std::optional<X11WindowInfo> findWindow(const std::string& title, int width = 0, int height = 0);

// The window's pixels as RGB bytes, top row first; empty when it cannot be read.
std::vector<uint8_t> captureWindow(unsigned long window, int* width, int* height);

// Sends WM_PROTOCOLS / WM_DELETE_WINDOW to the window; false when the display cannot be opened.
bool sendDeleteWindow(unsigned long window);

}  // namespace qvtest

// Finding the program's top-level windows on the X display and asking one to close the way a
// window manager does (a WM_DELETE_WINDOW client message). Test thread only.
#pragma once

#include <optional>
#include <string>

namespace qvtest {

struct X11WindowInfo {
    unsigned long id = 0;
    int width = 0;
    int height = 0;
};

// The first mapped window, anywhere below the root, whose WM_NAME is `title` and whose size
// is width x height (0 accepts any size).
std::optional<X11WindowInfo> findWindow(const std::string& title, int width = 0, int height = 0);

// Sends WM_PROTOCOLS / WM_DELETE_WINDOW to the window; false when the display cannot be opened.
bool sendDeleteWindow(unsigned long window);

}  // namespace qvtest

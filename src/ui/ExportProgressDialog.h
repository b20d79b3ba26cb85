// ExportProgressDialog: the modal "Exporting" dialog shown while an export runs: the file it
// writes (the name, and the folder under it in the dimmed colour, each cut with the whole path
// in a tooltip), what it does now, a bar of the units done with their count ("37 of 128
// cells"), the time since it began, and "Cancel", which calls onCancel. It opens in the first
// frame its record says an export runs and closes in the first frame it says none does (drawn
// a last time then, as it stood); being modal, it keeps the rest of the interface from input
// meanwhile.
//
// Draws the record the App fills from the running export each frame and keeps nothing of its
// own; the App owns what the callback acts on. A member of MainUI; main thread, inside an
// interface frame. A frame with the dialog up allocates nothing.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace kesto::ui {

struct ExportProgress {
    bool running = false;
    std::string target;    // the main file being written, an absolute path
    std::string activity;  // "Rendering cells"
    int done = 0, total = 0;
    const char* units = "cells";
    double elapsedSeconds = 0.0;
};

// "0.4 s", "12.0 s", "1 min 05 s": the time an export has run, into `out`.
void formatElapsed(double seconds, char* out, size_t size);

class ExportProgressDialog {
public:
    static constexpr const char* TITLE = "Exporting";
    static constexpr float WIDTH = 440.0f;  // at interface scale 1, in a window wide enough
    static constexpr float MARGIN = 10.0f;  // from the window's sides in a narrower one
    static constexpr float CANCEL_WIDTH = 120.0f;

    void draw();

    ExportProgress progress;
    std::function<void()> onCancel;

private:
    void drawContents();
};

}  // namespace kesto::ui

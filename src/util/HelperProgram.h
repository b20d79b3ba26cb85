// HelperProgram: the desktop's helper programs (file pickers, xdg-open) found on PATH and
// started from an argument vector, never through a shell, so that a path or title reaches the
// program unchanged whatever characters it holds. openWithDesktop hands a file or folder to
// the desktop's default application (the file manager for a folder) and returns at once: the
// helper runs on, and a thread of its own waits for it to end (a failure it reports is logged).
// Owns nothing the caller sees. Any thread.
#pragma once

#include <string>
#include <vector>

#include "util/Outcome.h"

namespace tavi::util {

// Absolute path of the first executable regular file `name` in the folders of PATH; empty
// when there is none. Empty entries of PATH (which would mean the working directory) are
// skipped.
std::string findOnPath(const char* name);

// Starts `executable` with argv (argv[0] first), its standard streams on /dev/null, and
// returns without waiting; fails only when it cannot be started.
Outcome startDetached(const std::string& executable, const std::vector<std::string>& argv);

// `path` opened with xdg-open; fails when xdg-open is not on PATH or does not start.
Outcome openWithDesktop(const std::string& path);

}  // namespace tavi::util

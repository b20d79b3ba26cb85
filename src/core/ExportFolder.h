// ExportFolder: where the exports go, as the user is told and shown it. Export paths are
// absolute: a relative export folder, and the default "exports", are relative to the working
// directory (the folder the viewer or the batch tool was started from). Also the check of an
// export folder the user chooses. Free functions that read the file system (never write it);
// any thread.
#pragma once

#include <string>

#include "util/Outcome.h"

namespace kesto::app {

struct Settings;

// The export folder used when the settings name none.
inline constexpr const char* DEFAULT_EXPORT_FOLDER = "exports";

// `path` made absolute against the working directory and normalised ("a/./b/" -> "/cwd/a/b");
// an empty path is the working directory.
std::string absoluteExportPath(const std::string& path);
// The working directory; empty when it cannot be read.
std::string workingFolder();
// The folder every export goes into or below: the settings' folder, or the default one.
std::string exportRoot(const Settings& appSettings);

// Whether exports can go to `dir` (empty: the default folder): it is a writable folder, or the
// nearest existing folder above it is a writable folder to make it in. A failure says why in a
// few words ("it is a file, not a folder", "cannot be made: /srv is not writable").
tavi::util::Outcome checkExportFolder(const std::string& dir);

}  // namespace kesto::app

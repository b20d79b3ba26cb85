// AtomicFile: replacing a file so that it is never seen half-written, for the settings, the
// last-path file and saved characters (the exporters' PNG files go through mg_file_write_atomic
// directly, which does the work here too). Any thread; concurrent writers of one path each
// leave a whole file, the last rename wins.
#pragma once

#include <string>

namespace tavi::util {

// The bytes go to a fresh temporary file in the same folder, which is renamed over the old
// file only once it is complete (mg_file_write_atomic). Parent folders are created first
// (failure ignored; the write then fails). False when anything failed; the old file, if any,
// is then untouched.
bool writeFileAtomically(const std::string& path, const std::string& bytes);

}  // namespace tavi::util

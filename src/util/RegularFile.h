// RegularFile: the whole of a file the user named (a saved character, a job file) read only when
// it is a regular file. Its type is checked before it is opened and again on the open
// descriptor, and the open itself never waits: a FIFO (which would block the open until a
// writer comes), a device or a folder is refused at once. Plain function; any thread.
#pragma once

#include <cstddef>
#include <string>

#include "util/Outcome.h"

namespace tavi::util {

// The file's bytes into `bytes`. A failure in a few words, fit to follow the path in a message:
// "does not exist", "is not a regular file", "cannot be read" or "is larger than N bytes"
// (more than `maxBytes`); `bytes` is then empty. Logs nothing.
Outcome readRegularFile(const std::string& path, size_t maxBytes, std::string& bytes);

}  // namespace tavi::util

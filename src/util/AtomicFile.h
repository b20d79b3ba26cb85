// AtomicFile: a file that appears under its final name only once it is whole. It is written
// under a temporary name in the same folder ("<name>.qvtmp~<host>~<pid>~XXXXXX", mg_file.h) and
// renamed over the final path by commit(); an AtomicFile that is destroyed or aborted without a
// commit removes what it wrote. Every file the program writes goes through it (or through
// writeFileAtomically, its one-call form, or mg_file_write_atomic below the C++ layer).
// One object, one file; not copyable. Any thread, one thread at a time per object (a file
// written by several threads in turn, as StreamedPng does, orders their calls with a lock).
#pragma once

#include <cstddef>
#include <string>

#include "minigl/mg_file.h"

namespace tavi::util {

class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile() { abort(); }
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Opens the temporary file beside `path` (whose folder must exist); false when it cannot.
    bool open(const std::string& path);
    // False once any write failed (the commit then fails too).
    bool write(const void* data, size_t size);
    bool write(const std::string& bytes) { return write(bytes.data(), bytes.size()); }
    // Renames the whole file into place (with fsync first when `sync`); false, with nothing left
    // under either name, when anything failed.
    bool commit(bool sync = true);
    void abort();
    bool isOpen() const { return file.fd >= 0; }

private:
    mg_file_atomic_t file = {-1, 0, 0, nullptr, nullptr};
};

// The bytes as one whole file at `path`: parent folders are created first (failure ignored;
// the write then fails). False when anything failed; the old file, if any, is then untouched.
bool writeFileAtomically(const std::string& path, const std::string& bytes);
bool writeFileAtomically(const std::string& path, const void* data, size_t size);

// Removes the temporary files that writers of this host left in `dir`, and in the folders
// directly inside it, when they died before their commit (mg_file_temporary_abandoned): names
// of other patterns, of other hosts and of live processes stay. Symbolic links are not
// followed. Returns how many were removed.
size_t removeAbandonedTemporaryFiles(const std::string& dir);

}  // namespace tavi::util

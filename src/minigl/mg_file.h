// mg_file: small host file-system helpers (whole-file reads, a write that replaces a file only
// once it is complete, and path splitting on '/' or '\').
//
// The read functions return heap memory that the caller frees with std::free; null arguments
// give null, 0, -1 or "" as stated. Pure functions apart from the reads and the write; any
// thread.
#pragma once

#include <cstddef>

char* mg_file_read(const char* path, size_t* out_size);           // text with a terminating zero
unsigned char* mg_file_read_binary(const char* path, size_t* out_size);
int mg_file_exists(const char* path);
long long mg_file_size(const char* path);                         // -1 if it cannot be opened

// A file written in pieces under a temporary name in its final folder and renamed over its
// path once complete, so that the path holds the old file or the whole new one, never a part
// (also when the process dies on the way; a leftover then has the temporary name). Temporary
// names are "<file name>.qvtmp~<host>~<pid>~<6 characters>" (mg_file_temporary_owner reads them
// back), made with mode 0644. The folder must exist. A path that names a device or pipe is
// written through instead (renaming would replace the node); a folder is refused.
// Call order: begin, any number of writes, then commit or abort (either releases everything;
// a failed write makes the commit fail). Zero-initialise the record.
typedef struct mg_file_atomic_t {
    int fd;              // -1 (or 0 in a zeroed record) when nothing is open
    int failed;          // a write failed; commit will fail
    int through;         // written to a device or pipe directly, nothing to rename
    char* path;          // malloc'ed copies
    char* temp_path;
} mg_file_atomic_t;
int mg_file_atomic_begin(mg_file_atomic_t* f, const char* path);  // 1, or 0 with nothing left
int mg_file_atomic_write(mg_file_atomic_t* f, const void* data, size_t size);  // 1 or 0
// Closes (after fsync when `sync` is set) and renames into place; 1 on success, 0 with the
// temporary file removed.
int mg_file_atomic_commit(mg_file_atomic_t* f, int sync);
void mg_file_atomic_abort(mg_file_atomic_t* f);  // removes the temporary file; safe to repeat
// The writer's host and process id from a temporary file's name (no folder), copied to `host`
// (cut to host_capacity - 1 characters); 1 when `name` is such a name, else 0.
int mg_file_temporary_owner(const char* name, char* host, size_t host_capacity, long* pid);
// 1 when `name` (no folder) is a temporary name of this host whose writing process no longer
// exists, a leftover of a writer that died before its commit; 0 for every other name,
// including those of other hosts (their processes cannot be asked) and of live processes.
int mg_file_temporary_abandoned(const char* name);

// begin, write and commit (with fsync) in one call: 1 on success; 0 on any failure, with the
// temporary file removed.
int mg_file_write_atomic(const char* path, const void* data, size_t size);
const char* mg_file_ext(const char* path);   // after the last '.' of the last component, or ""
const char* mg_file_name(const char* path);  // after the last separator
// The text before the last separator: "/" when that is the first character, "." without one;
// cut to capacity - 1 characters. Returns buffer (or null when it is null or capacity < 1).
char* mg_file_dir(const char* path, char* buffer, size_t capacity);

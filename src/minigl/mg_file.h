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
// Writes size bytes to a fresh temporary file in the target's folder and renames it over path
// once written, flushed and closed: path holds the old file or the complete new one, never a
// part (also when the process dies on the way). The folder must exist. A path that names a
// device or pipe is written through instead (renaming would replace the node); a folder is
// refused. 1 on success; 0 on any failure, with the temporary file removed.
int mg_file_write_atomic(const char* path, const void* data, size_t size);
const char* mg_file_ext(const char* path);   // after the last '.' of the last component, or ""
const char* mg_file_name(const char* path);  // after the last separator
// The text before the last separator: "/" when that is the first character, "." without one;
// cut to capacity - 1 characters. Returns buffer (or null when it is null or capacity < 1).
char* mg_file_dir(const char* path, char* buffer, size_t capacity);

// mg_file: small host file-system helpers (whole-file reads and path splitting on '/' or '\').
//
// The read functions return heap memory that the caller frees with std::free; null arguments
// give null, 0, -1 or "" as stated. Pure functions apart from the reads; any thread.
#pragma once

#include <cstddef>

char* mg_file_read(const char* path, size_t* out_size);           // text with a terminating zero
unsigned char* mg_file_read_binary(const char* path, size_t* out_size);
int mg_file_exists(const char* path);
long long mg_file_size(const char* path);                         // -1 if it cannot be opened
const char* mg_file_ext(const char* path);   // after the last '.' of the last component, or ""
const char* mg_file_name(const char* path);  // after the last separator
// The text before the last separator: "/" when that is the first character, "." without one;
// cut to capacity - 1 characters. Returns buffer (or null when it is null or capacity < 1).
char* mg_file_dir(const char* path, char* buffer, size_t capacity);
